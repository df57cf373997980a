// The button: push, default push, check box, three-state, radio, group box
// and owner-drawn kinds, pressed by the mouse (captured while held) or by
// Space, clicked programmatically by BM_CLICK.
#include "commctrl/Common.h"

#include "platform/GdiExtras.h"

#include <algorithm>
#include <string>

namespace platform::commctrl {

namespace {

// Per-window state, created on WM_NCCREATE and freed on WM_NCDESTROY. The kind and flags are not
// copied here: they are read from the window style each time, so a BM_SETSTYLE takes effect at the
// next query.
struct Button {
    HWND hwnd = nullptr;
    // One of BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, kept in range by SetCheck.
    UINT check = BST_UNCHECKED;
    bool pushed = false;       // drawn pressed
    bool mouseDown = false;    // the left button went down here and is held (captured)
    bool spaceDown = false;    // Space went down here and is held
    bool focused = false;
    bool ownerDefault = false; // an owner-drawn button made the default one
    HFONT font = nullptr;
    // The handle set by BM_SETIMAGE; it is drawn only while the style also has BS_BITMAP or
    // BS_ICON.
    HANDLE image = nullptr;
    // Whether `image` is a bitmap or an icon, as given in BM_SETIMAGE's wParam; BM_GETIMAGE hands
    // the image back only when asked for this same type.
    UINT imageType = IMAGE_BITMAP;

    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
    DWORD Kind() const { return Style() & BS_TYPEMASK; }
    bool IsPush() const {
        DWORD k = Kind();
        // BS_PUSHLIKE makes a check box or radio button paint as a push button, so it counts as
        // push here even though its kind is not.
        return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || (Style() & BS_PUSHLIKE);
    }
    bool IsCheck() const {
        DWORD k = Kind();
        return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
    }
    bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }
    // An owner-drawn button keeps its BS_OWNERDRAW kind, so its default status lives in
    // `ownerDefault` instead of the style.
    bool IsDefault() const { return Kind() == BS_DEFPUSHBUTTON || (Kind() == BS_OWNERDRAW && ownerDefault); }
};

// Returns the window text, or an empty string when the length query or the copy reports nothing.
std::u16string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    // One extra character leaves room for the terminator GetWindowTextW writes; the resize below
    // then trims to the count it actually copied.
    std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

// Sends WM_COMMAND with the control ID in the low word and the notification code in the high word.
// A button without a parent notifies no one.
void NotifyParent(HWND hwnd, UINT code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// Repaints only when the pressed look actually changes, so repeated WM_MOUSEMOVE messages inside
// the button cause no redraw.
void SetPushed(Button& b, bool pushed) {
    if (b.pushed == pushed) return;
    b.pushed = pushed;
    InvalidateRect(b.hwnd, nullptr, FALSE);
}

void SetCheck(Button& b, UINT check) {
    // Only three-state kinds keep BST_INDETERMINATE; the others show it as checked.
    if (b.Kind() != BS_3STATE && b.Kind() != BS_AUTO3STATE && check == BST_INDETERMINATE) check = BST_CHECKED;
    // Any other out-of-range value clears the check, for example BM_SETCHECK with 5 leaves the
    // button unchecked.
    if (check > BST_INDETERMINATE) check = BST_UNCHECKED;
    if (b.check == check) return;
    b.check = check;
    InvalidateRect(b.hwnd, nullptr, FALSE);
}

// The WS_GROUP run of siblings holding `hwnd`: from the nearest sibling at
// or before it that starts a group, up to the next one that starts another.
std::vector<HWND> GroupOf(HWND hwnd) {
    // Without a parent the sibling list stays empty, so the button forms a group by itself.
    HWND parent = GetParent(hwnd);
    std::vector<HWND> siblings;
    for (HWND c = parent ? GetWindow(parent, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    if (at == siblings.end()) return {hwnd};
    auto startsGroup = [](HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_GROUP) != 0; };
    auto first = at;
    while (first != siblings.begin() && !startsGroup(*first)) --first;
    // The search forward starts past the button itself, so the button's own WS_GROUP flag does not
    // end the run.
    auto last = at + 1;
    while (last != siblings.end() && !startsGroup(*last)) ++last;
    return std::vector<HWND>(first, last);
}

// What a completed click does: the automatic kinds change their check,
// then the parent hears BN_CLICKED.
void Click(Button& b) {
    const HWND hwnd = b.hwnd;
    switch (b.Kind()) {
    case BS_AUTOCHECKBOX:
        SetCheck(b, b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Cycles 0 to 1 to 2 and back to 0: unchecked, checked, indeterminate, unchecked.
        SetCheck(b, (b.check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        for (HWND other : GroupOf(hwnd)) {
            if (other == hwnd) continue;
            // Only automatic radio buttons in the group are cleared; plain BS_RADIOBUTTON siblings
            // keep their check.
            if ((GetWindowLongW(other, GWL_STYLE) & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
            // The WM_GETDLGCODE query also filters out windows of other classes that share the
            // style bits but do not answer as radio buttons.
            if (SendMessageW(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        // The clicked button is checked after the others are cleared, so the group never shows two
        // checks at once.
        SetCheck(b, BST_CHECKED);
        break;
    default:
        break;
    }
    // The parent is told after the check changed, so a BN_CLICKED handler that asks BM_GETCHECK
    // sees the new state.
    NotifyParent(hwnd, BN_CLICKED);
}

// Ends a press; `click` when it completes (released inside, or Space up).
void Release(Button& b, bool click) {
    // Whether a mouse or Space press was actually active. Without one, a stray button-up or key-up
    // never produces a click.
    const bool was = b.mouseDown || b.spaceDown;
    // Both flags are cleared before ReleaseCapture, so the WM_CAPTURECHANGED it triggers finds no
    // mouse press to cancel.
    b.mouseDown = false;
    b.spaceDown = false;
    SetPushed(b, false);
    if (GetCapture() == b.hwnd) ReleaseCapture();
    // A button that was disabled while it was held does not click.
    if (was && click && IsWindowEnabled(b.hwnd)) Click(b);
}

// Asks the parent for a background brush through `msg`, as dialogs expect from static-like
// controls; if the parent returns none, the button face colour is used.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg) {
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

// Maps the BS_ alignment bits to DrawText flags. BS_CENTER is BS_LEFT together with BS_RIGHT, so
// masking with it picks out both bits at once; when neither is set, push buttons center and the
// rest align left.
UINT TextFormat(DWORD style, bool push) {
    UINT format = DT_NOCLIP;
    switch (style & BS_CENTER) {
    case BS_LEFT: format |= DT_LEFT; break;
    case BS_RIGHT: format |= DT_RIGHT; break;
    case BS_CENTER: format |= DT_CENTER; break;
    default: format |= push ? DT_CENTER : DT_LEFT; break;
    }
    // A multiline label word-wraps and drops the vertical flags, since DrawText applies DT_VCENTER
    // and DT_BOTTOM only to single lines.
    if (style & BS_MULTILINE) {
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
        switch (style & BS_VCENTER) {
        case BS_TOP: format |= DT_TOP; break;
        case BS_BOTTOM: format |= DT_BOTTOM; break;
        default: format |= DT_VCENTER; break;
        }
    }
    return format;
}

// Draws the label (or the BS_BITMAP / BS_ICON image) into `r`; returns the
// rectangle the text took, for the focus frame.
RECT DrawLabel(const Button& b, HDC dc, RECT r, bool push) {
    const DWORD style = b.Style();
    const bool enabled = IsWindowEnabled(b.hwnd) != FALSE;
    // An image replaces the text entirely, but only when both the handle and a BS_BITMAP or
    // BS_ICON style are present.
    if (b.image && (style & (BS_BITMAP | BS_ICON))) {
        int w = 0, h = 0;
        if (b.imageType == IMAGE_BITMAP) {
            BITMAP bm{};
            // If the bitmap size cannot be read, w and h stay 0 and the blit below draws nothing.
            if (GetObjectW(b.image, sizeof bm, &bm)) {
                w = bm.bmWidth;
                h = bm.bmHeight;
            }
        } else {
            // Icons are drawn by DrawIcon at a fixed 32 by 32 size.
            w = h = 32;
        }
        // Centers the image. For example, a 100-pixel-wide area with a 40-pixel bitmap puts it at
        // r.left + 30; an image larger than the area gets a negative offset and overhangs on both
        // sides.
        const int x = r.left + (r.right - r.left - w) / 2;
        const int y = r.top + (r.bottom - r.top - h) / 2;
        if (b.imageType == IMAGE_BITMAP) {
            platform::UniqueMemoryDc mem(CreateCompatibleDC(dc));
            platform::SelectedObject image(mem.get(), b.image);
            BitBlt(dc, x, y, w, h, mem.get(), 0, 0, SRCCOPY);
        } else {
            DrawIcon(dc, x, y, static_cast<HICON>(b.image));
        }
        return RECT{x, y, x + w, y + h};
    }
    const std::u16string text = TextOf(b.hwnd);
    platform::SelectedObject font(dc, FontOr(b.font));
    SetBkMode(dc, TRANSPARENT);
    const UINT format = TextFormat(style, push);
    // Measure first so the focus frame hugs the text.
    RECT measured = r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              (format & ~static_cast<UINT>(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    const int tw = measured.right - measured.left, th = measured.bottom - measured.top;
    RECT used = r;
    // Same centering as the image. With r from 10 to 110 and tw of 40, used spans 40 to 80.
    if (format & DT_CENTER) used.left = r.left + (r.right - r.left - tw) / 2;
    else if (format & DT_RIGHT) used.left = r.right - tw;
    used.right = used.left + tw;
    if (format & DT_VCENTER) used.top = r.top + (r.bottom - r.top - th) / 2;
    else if (format & DT_BOTTOM) used.top = r.bottom - th;
    used.bottom = used.top + th;
    if (enabled) {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    } else {
        // The classic engraved look: a highlight copy one pixel down-right
        // under the grey text.
        RECT shadow = r;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    }
    return used;
}

void PaintPush(const Button& b, HDC dc, const RECT& client) {
    RECT r = client;
    // The whole face is filled first; WM_ERASEBKGND does no erasing, so anything left unpainted
    // would show stale pixels.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // A checked BS_PUSHLIKE button stays drawn sunken even when it is not pressed.
    const bool down = b.pushed || (b.check == BST_CHECKED && (b.Style() & BS_PUSHLIKE));
    if (b.IsDefault()) {
        // A default button gets an extra one-pixel dark frame, and the edges below are drawn one
        // pixel further in.
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (b.pushed && b.IsDefault()) {
        // A pressed default button: a flat shadow frame.
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        InflateRect(&r, -1, -1);
    } else if (down) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    } else if (b.Style() & BS_FLAT) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    RECT label = r;
    // Keeps the label clear of the 3D edge; a pressed button shifts it by one pixel so the text
    // appears to sink.
    InflateRect(&label, -2, -1);
    if (down) OffsetRect(&label, 1, 1);
    DrawLabel(b, dc, label, true);
    if (b.focused) {
        RECT focus = r;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
}

// Side in pixels of the check box square and of the radio circle.
constexpr int kBox = 13;

void DrawCheckMark(HDC dc, int x, int y, COLORREF colour) {
    // A 7x7 tick, three pixels thick, as the classic box draws it.
    for (int i = 0; i < 7; ++i) {
        // Column i runs down for the first three columns and then up. From y, the tops are +2, +3,
        // +4, +3, +2, +1, +0, and each column is three pixels tall.
        const int yy = i <= 2 ? y + 2 + i : y + 4 - (i - 2);
        for (int k = 0; k < 3; ++k) SetPixelV(dc, x + i, yy + k, colour);
    }
}

void PaintCheckOrRadio(const Button& b, HDC dc, const RECT& client) {
    const DWORD style = b.Style();
    // Check boxes and radio buttons take the parent's WM_CTLCOLORSTATIC background so they blend
    // into the dialog.
    FillRect(dc, &client, ParentBrush(b.hwnd, dc, WM_CTLCOLORSTATIC));
    const bool enabled = IsWindowEnabled(b.hwnd) != FALSE;
    const bool left = (style & BS_LEFTTEXT) != 0;
    const int by = client.top + (client.bottom - client.top - kBox) / 2;
    // BS_LEFTTEXT puts the box at the right edge, with the label to its left.
    const int bx = left ? client.right - kBox : client.left;
    RECT box{bx, by, bx + kBox, by + kBox};
    // The box interior turns to the face colour while the button is pressed or disabled.
    const COLORREF inside = GetSysColor(b.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (b.IsRadio()) {
        // A sunken circle: shadow arcs top-left, highlight bottom-right.
        {
            platform::UniqueGdiObject<HBRUSH> fill(CreateSolidBrush(inside));
            platform::UniqueGdiObject<HPEN> shadow(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
            platform::UniqueGdiObject<HPEN> light(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
            platform::SelectedObject brush(dc, fill.get());
            platform::SelectedObject pen(dc, shadow.get());
            // Ellipse excludes the right and bottom edges, so the circle is shrunk by one pixel to
            // leave room for the highlight lines drawn next.
            Ellipse(dc, box.left, box.top, box.right - 1, box.bottom - 1);
            SelectObject(dc, light.get());
            MoveToEx(dc, box.left + 3, box.bottom - 1, nullptr);
            LineTo(dc, box.right - 4, box.bottom - 1);
            MoveToEx(dc, box.right - 1, box.top + 3, nullptr);
            LineTo(dc, box.right - 1, box.bottom - 4);
        }
        // Any nonzero check draws the dot, so a radio button given BST_INDETERMINATE looks the
        // same as a checked one.
        if (b.check) {
            platform::UniqueGdiObject<HBRUSH> dot(CreateSolidBrush(mark));
            platform::UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, mark));
            platform::SelectedObject brush(dc, dot.get());
            platform::SelectedObject selected(dc, pen.get());
            Ellipse(dc, box.left + 4, box.top + 4, box.left + 8, box.top + 8);
        }
    } else {
        RECT well = box;
        // BF_ADJUST shrinks `well` to the inside of the sunken edge, and the interior fill and the
        // tick are placed in that smaller area.
        DrawEdge(dc, &well, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillColor(dc, well, inside);
        if (b.check == BST_CHECKED) {
            DrawCheckMark(dc, well.left + 1, well.top + 1, mark);
        } else if (b.check == BST_INDETERMINATE) {
            // An indeterminate box shows the same tick in the shadow colour.
            DrawCheckMark(dc, well.left + 1, well.top + 1, GetSysColor(COLOR_BTNSHADOW));
        }
    }
    RECT label = client;
    // Leaves a 4-pixel gap between the box and the label.
    if (left) label.right = box.left - 4;
    else label.left = box.right + 4;
    RECT used = DrawLabel(b, dc, label, false);
    if (b.focused) {
        // The focus frame hugs the text with a 1-pixel margin but is clipped to the client area.
        InflateRect(&used, 1, 1);
        IntersectRect(&used, &used, &client);
        DrawFocusRect(dc, &used);
    }
}

void PaintGroupBox(const Button& b, HDC dc, const RECT& client) {
    FillRect(dc, &client, ParentBrush(b.hwnd, dc, WM_CTLCOLORSTATIC));
    const std::u16string text = TextOf(b.hwnd);
    platform::SelectedObject font(dc, FontOr(b.font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT frame = client;
    // Lowers the frame by half a line of text, so the etched line runs through the middle of the
    // caption.
    frame.top += tm.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // The caption sits 8 pixels from the left, with 2 pixels of padding on each side. Filling
        // this rectangle with the background hides the frame line behind the text.
        RECT label{client.left + 8, client.top, client.left + 8 + size.cx + 4, client.top + tm.tmHeight};
        FillRect(dc, &label, ParentBrush(b.hwnd, dc, WM_CTLCOLORSTATIC));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(b.hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        RECT at = label;
        at.left += 2;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP);
    }
}

void PaintOwnerDraw(const Button& b, HDC dc, const RECT& client) {
    HWND parent = GetParent(b.hwnd);
    if (!parent) return;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetWindowLongPtrW(b.hwnd, GWLP_ID));
    item.itemAction = ODA_DRAWENTIRE;
    // Only the pressed, focus, disabled and default states are passed on; the owner does all the
    // drawing.
    if (b.pushed) item.itemState |= ODS_SELECTED;
    if (b.focused) item.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(b.hwnd)) item.itemState |= ODS_DISABLED;
    if (b.ownerDefault) item.itemState |= ODS_DEFAULT;
    item.hwndItem = b.hwnd;
    item.hDC = dc;
    item.rcItem = client;
    // The owner may change anything in the DC; the button's next paint
    // must not inherit it.
    platform::SavedDc saved(dc);
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void Paint(const Button& b, HDC dc) {
    RECT client;
    GetClientRect(b.hwnd, &client);
    if (b.Kind() == BS_OWNERDRAW) PaintOwnerDraw(b, dc, client);
    else if (b.Kind() == BS_GROUPBOX) PaintGroupBox(b, dc, client);
    else if (b.IsPush()) PaintPush(b, dc, client);
    else PaintCheckOrRadio(b, dc, client);
}

}  // namespace

// Window procedure for the button class. Mouse, Space and BM_CLICK all end in Click, while the
// painting path picks one of four painters from the kind.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Button* b = StateOf<Button>(hwnd);
    // Messages that arrive before WM_NCCREATE, or after the state is freed, get default handling.
    if (!b && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        b = new Button;
        b->hwnd = hwnd;
        AttachState(hwnd, b);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, b);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Reports the background as erased; every painter fills its whole client area itself.
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(*b, dc); });
    case WM_SETFONT:
        b->font = reinterpret_cast<HFONT>(wParam);
        // The low word of lParam asks for an immediate redraw.
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(b->font);
    case WM_SETTEXT: {
        // The default handler stores the new text, and the invalidate then redraws the label with
        // it.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE:
        // Disabling cancels any press without clicking.
        if (!wParam) Release(*b, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        switch (b->Kind()) {
        case BS_GROUPBOX: return DLGC_STATIC;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_OWNERDRAW:
            return DLGC_BUTTON | (b->ownerDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        default: return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // A group box is only a frame: clicks go to what lies beneath.
        if (b->Kind() == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
        b->focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->focused = false;
        // Losing focus cancels a held mouse or Space press without a click.
        Release(*b, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK:
        // Owner-drawn and radio buttons (and BS_NOTIFY ones) report double
        // clicks; the others take them as another press.
        if (b->Kind() == BS_OWNERDRAW || b->IsRadio() || (b->Style() & BS_NOTIFY)) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (b->Kind() == BS_GROUPBOX) return 0;
        // A mouse press takes the focus so the button shows the focus frame and can receive Space.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        b->mouseDown = true;
        // Capture keeps mouse messages coming while the pointer is outside, so a release anywhere
        // still ends the press.
        SetCapture(hwnd);
        SetPushed(*b, true);
        return 0;
    case WM_MOUSEMOVE:
        if (b->mouseDown && GetCapture() == hwnd) {
            RECT r;
            GetClientRect(hwnd, &r);
            POINT p{XOf(lParam), YOf(lParam)};
            // While held, the button looks pressed only when the pointer is inside it, which shows
            // the user whether letting go will click.
            SetPushed(*b, PtInRect(&r, p) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (b->mouseDown) {
            RECT r;
            GetClientRect(hwnd, &r);
            POINT p{XOf(lParam), YOf(lParam)};
            // The click happens only if the pointer is released inside the client area; a release
            // outside just cancels.
            Release(*b, PtInRect(&r, p) != FALSE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the mouse press is dropped. The button stays pressed
        // only if Space is still held, and no click follows.
        if (b->mouseDown && reinterpret_cast<HWND>(lParam) != hwnd) {
            b->mouseDown = false;
            SetPushed(*b, b->spaceDown);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && b->Kind() != BS_GROUPBOX) {
            // Auto-repeat key-downs, and a Space press during a mouse press, are ignored.
            if (!b->spaceDown && !b->mouseDown) {
                b->spaceDown = true;
                SetPushed(*b, true);
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->spaceDown) {
            // Space up completes the press as a click, wherever the mouse is.
            Release(*b, true);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        // Space already acts through the key-down and key-up messages, so its character is
        // consumed here.
        if (wParam == u' ') return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case BM_GETCHECK:
        // Push buttons always report unchecked, even if a check value was stored for them.
        return (b->IsCheck() || b->IsRadio()) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK:
        // Plain push buttons ignore BM_SETCHECK; push-like check boxes and radio buttons keep a
        // check that PaintPush shows as sunken.
        if (b->IsCheck() || b->IsRadio() || (b->Style() & BS_PUSHLIKE)) SetCheck(*b, static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        // The check value shares the low bits, with BST_PUSHED and BST_FOCUS added on top.
        return static_cast<LRESULT>(b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
        // Changes only the drawn look; it neither clicks nor starts a press.
        SetPushed(*b, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // Only the kind and the flags change; owner-drawn buttons keep their
        // kind and remember whether they are the default.
        DWORD style = b->Style();
        DWORD kind = static_cast<DWORD>(wParam) & BS_TYPEMASK;
        if ((style & BS_TYPEMASK) == BS_OWNERDRAW && (kind == BS_DEFPUSHBUTTON || kind == BS_PUSHBUTTON)) {
            b->ownerDefault = kind == BS_DEFPUSHBUTTON;
        } else {
            // Keeps the window style bits in the high word and replaces the whole low word of
            // button style bits with wParam's.
            style = (style & 0xFFFF0000u) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
        }
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case BM_CLICK:
        // A programmatic click needs no press state, so it goes straight to Click; disabled
        // buttons and group boxes ignore it.
        if (IsWindowEnabled(hwnd) && b->Kind() != BS_GROUPBOX) Click(*b);
        return 0;
    case BM_GETIMAGE:
        // Returns the image only if wParam names the type it was stored as.
        return reinterpret_cast<LRESULT>(wParam == b->imageType ? b->image : nullptr);
    case BM_SETIMAGE: {
        HANDLE old = b->image;
        b->image = reinterpret_cast<HANDLE>(lParam);
        b->imageType = static_cast<UINT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        // Hands the previous handle back to the caller.
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl

namespace {

// Returns the first direct child with the given ID, or null when the dialog is null or no child
// matches.
HWND ChildWithId(HWND dialog, int id) {
    for (HWND c = dialog ? GetWindow(dialog, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongPtrW(c, GWLP_ID) == id) return c;
    return nullptr;
}

}  // namespace

// Returns FALSE only when no child has the ID; whether the check was accepted depends on the
// button's kind.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = ChildWithId(dialog, id);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = ChildWithId(dialog, id);
    // A missing control reads as 0, the same as unchecked.
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Every direct child whose ID lies in the range from first to last is set: checked if its ID
// equals `check`, unchecked otherwise. If `check` lies outside the range, all of them end up
// unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (!dialog) return FALSE;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = static_cast<int>(GetWindowLongPtrW(c, GWLP_ID));
        if (id >= first && id <= last) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}
