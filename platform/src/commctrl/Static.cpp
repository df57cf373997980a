// The static control: a label, a frame or rectangle in a system colour, or
// an image. Transparent to the mouse unless SS_NOTIFY.
#include "commctrl/Common.h"

#include "platform/GdiExtras.h"

#include <algorithm>
#include <string>

namespace platform::commctrl {

namespace {

// Per-window state of a static control, made on WM_NCCREATE and freed on WM_NCDESTROY. Style bits
// are not cached here; they are read from the window each time, so a style change shows on the
// next paint.
struct Static {
    HWND hwnd = nullptr;
    // Font from WM_SETFONT; painting passes it through FontOr, so a null value is never selected
    // as is.
    HFONT font = nullptr;
    // Image from STM_SETIMAGE or STM_SETICON. Replacing it hands the previous handle back to the
    // sender; this code never deletes it.
    HANDLE image = nullptr;
    // Decides how `image` is measured and drawn: IMAGE_BITMAP is blitted from a memory DC, and any
    // other type goes through DrawIcon.
    UINT imageType = IMAGE_BITMAP;

    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
    // The SS_TYPEMASK bits pick exactly one drawing kind (text alignment, solid rectangle, frame,
    // etched line, image or owner draw), and Paint switches on this value.
    DWORD Kind() const { return Style() & SS_TYPEMASK; }
};

// The buffer gets one extra unit for the terminator GetWindowTextW writes. The string is then cut
// to the count actually copied, so no trailing nulls remain if the text got shorter between the
// two calls or the call fails.
std::u16string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
    n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

// WM_COMMAND carries the control id in the low word of wParam and the STN_ code in the high word,
// with the control in lParam. A static with no parent sends nothing.
void NotifyParent(HWND hwnd, UINT code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    const int id = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// A bitmap reports its pixel size through GetObjectW, and one GetObjectW cannot read measures 0 by
// 0. Any other image type is measured as a fixed 32 by 32.
SIZE ImageSize(const Static& s) {
    if (!s.image) return SIZE{0, 0};
    if (s.imageType == IMAGE_BITMAP) {
        BITMAP bm{};
        if (GetObjectW(s.image, sizeof bm, &bm)) return SIZE{bm.bmWidth, bm.bmHeight};
        return SIZE{0, 0};
    }
    return SIZE{32, 32};
}

// An image control takes its image's size (not with SS_CENTERIMAGE, which
// centres the image in the control as laid out).
void FitToImage(const Static& s) {
    if (s.Style() & SS_CENTERIMAGE) return;
    SIZE size = ImageSize(s);
    // An empty or unreadable image leaves the control's size alone.
    if (size.cx <= 0 || size.cy <= 0) return;
    RECT client, window;
    GetClientRect(s.hwnd, &client);
    GetWindowRect(s.hwnd, &window);
    // Window size minus client size is the non-client thickness, which is added back so that the
    // client area matches the image. For example, a 48 by 32 bitmap in a window with a one-pixel
    // border on every side gives a 50 by 34 window.
    const int extraX = (window.right - window.left) - client.right;
    const int extraY = (window.bottom - window.top) - client.bottom;
    SetWindowPos(s.hwnd, nullptr, 0, 0, size.cx + extraX, size.cy + extraY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Asks the parent for a brush with WM_CTLCOLORSTATIC and passes the paint DC, so the parent can
// also set colours on it. A null answer, or having no parent, falls back to the button-face system
// brush. The brush is used but never deleted here.
HBRUSH Background(const Static& s, HDC dc) {
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(s.hwnd))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(s.hwnd)));
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

void PaintImage(const Static& s, HDC dc, const RECT& client) {
    // The whole client is cleared first, so an image smaller than the control, or no image at all,
    // shows the background around it.
    FillRect(dc, &client, Background(s, dc));
    if (!s.image) return;
    const SIZE size = ImageSize(s);
    int x = client.left, y = client.top;
    if (s.Style() & SS_CENTERIMAGE) {
        // An image larger than the client gets a negative offset and is cut off on both sides; a
        // 40-wide bitmap in a 30-wide client starts at x = -5.
        x = (client.right - client.left - size.cx) / 2;
        y = (client.bottom - client.top - size.cy) / 2;
    }
    if (s.imageType == IMAGE_BITMAP) {
        // BitBlt needs the bitmap selected into a DC, so a memory DC compatible with the paint DC
        // holds it for the length of this block.
        platform::UniqueMemoryDc mem(CreateCompatibleDC(dc));
        platform::SelectedObject image(mem.get(), s.image);
        BitBlt(dc, x, y, size.cx, size.cy, mem.get(), 0, 0, SRCCOPY);
    } else {
        DrawIcon(dc, x, y, static_cast<HICON>(s.image));
    }
}

void PaintText(const Static& s, HDC dc, const RECT& client) {
    const DWORD style = s.Style();
    // The parent's WM_CTLCOLORSTATIC may set the DC's colours.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // Background runs after the default colours are set, so a parent that changes the text colour
    // wins. When the control is disabled, the shadow and grey colours below replace the text
    // colour anyway.
    HBRUSH brush = Background(s, dc);
    FillRect(dc, &client, brush);
    const std::u16string text = TextOf(s.hwnd);
    // With no text, only the background is painted.
    if (text.empty()) return;
    UINT format = DT_EXPANDTABS | DT_NOCLIP;
    // Alignment and wrapping follow the kind. SS_CENTER and SS_RIGHT wrap at words, SS_SIMPLE
    // draws one unwrapped left line, and every kind not listed here (SS_LEFT included) wraps
    // left-aligned.
    switch (s.Kind()) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: format |= DT_SINGLELINE | DT_LEFT; break;
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    // Without SS_NOPREFIX, an ampersand is not drawn; it underlines the character after it.
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // Centred vertically means one line.
    if (style & SS_CENTERIMAGE) format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
    // An end ellipsis needs one clipped line, so word wrap and DT_NOCLIP are both removed. This
    // test runs last and overrides the flags set earlier.
    if (style & SS_ENDELLIPSIS) {
        format = (format & ~static_cast<UINT>(DT_WORDBREAK | DT_NOCLIP)) | DT_SINGLELINE | DT_END_ELLIPSIS;
    }
    platform::SelectedObject font(dc, FontOr(s.font));
    // Transparent mode lets the brush filled above show behind the glyphs instead of the DC's
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    RECT r = client;
    // Disabled text is drawn twice: a highlight-coloured copy offset one pixel down and right,
    // then grey text on top, which gives an embossed look.
    if (!IsWindowEnabled(s.hwnd)) {
        RECT shadow = r;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

void Paint(const Static& s, HDC dc) {
    RECT client;
    GetClientRect(s.hwnd, &client);
    RECT r = client;
    switch (s.Kind()) {
    case SS_BITMAP:
    case SS_ICON:
        PaintImage(s, dc, client);
        break;
    // Solid rectangles fill the whole client with a system colour, and the parent's background is
    // never asked for.
    case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    // Frames clear the client with the parent's background first, then draw a one-pixel outline
    // inside the client.
    case SS_BLACKFRAME:
        FillRect(dc, &r, Background(s, dc));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        break;
    case SS_GRAYFRAME:
        FillRect(dc, &r, Background(s, dc));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        break;
    case SS_WHITEFRAME:
        FillRect(dc, &r, Background(s, dc));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        break;
    // An etched line is DrawEdge on one side only. A horizontal one runs along the top edge
    // whatever the control's height, and a vertical one runs down the left edge.
    case SS_ETCHEDHORZ:
        FillRect(dc, &r, Background(s, dc));
        DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        break;
    case SS_ETCHEDVERT:
        FillRect(dc, &r, Background(s, dc));
        DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
        break;
    case SS_ETCHEDFRAME:
        FillRect(dc, &r, Background(s, dc));
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        break;
    case SS_OWNERDRAW: {
        // For owner draw, the parent gets WM_DRAWITEM with the paint DC and the client rectangle
        // and does all the drawing. Apart from the optional sunken edge, the control draws nothing
        // itself.
        DRAWITEMSTRUCT item{};
        item.CtlType = 5;  // ODT_STATIC
        item.CtlID = static_cast<UINT>(GetWindowLongPtrW(s.hwnd, GWLP_ID));
        item.itemAction = ODA_DRAWENTIRE;
        if (!IsWindowEnabled(s.hwnd)) item.itemState |= ODS_DISABLED;
        item.hwndItem = s.hwnd;
        item.hDC = dc;
        item.rcItem = client;
        if (HWND parent = GetParent(s.hwnd))
            SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        break;
    }
    default:
        PaintText(s, dc, client);
        break;
    }
    // The sunken edge is drawn inside the client after the content, so it covers the outer pixel
    // of every kind.
    if (s.Style() & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Static* s = StateOf<Static>(hwnd);
    // Messages that arrive before WM_NCCREATE has attached state go straight to the default
    // procedure.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        s = new Static;
        s->hwnd = hwnd;
        AttachState(hwnd, s);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, s);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Returning 1 reports the background as erased. Every paint path fills the client itself, so
    // skipping the erase avoids a flash.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(*s, dc); });
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // Repaints only if the low word of lParam asks for a redraw.
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        // The default procedure stores the text, and the invalidation then makes the new text
        // appear.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        // STN_ENABLE and STN_DISABLE are sent only with SS_NOTIFY, just like the click
        // notifications.
        if (s->Style() & SS_NOTIFY) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control is transparent to hit testing, so clicks go to the window
        // beneath it and the button cases below are not reached through the mouse.
        if (!(s->Style() & SS_NOTIFY)) return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (s->Style() & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (s->Style() & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        // STM_SETICON carries the icon in wParam and implies IMAGE_ICON. STM_SETIMAGE carries the
        // type in wParam and the handle in lParam.
        const UINT type = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
        HANDLE given = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
        HANDLE old = s->image;
        s->image = given;
        s->imageType = type;
        // The resize comes before the invalidation, so the repaint covers the new size.
        FitToImage(*s);
        InvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        // Answers only when the requested type matches the stored one; asking for IMAGE_BITMAP
        // while an icon is set returns null.
        return reinterpret_cast<LRESULT>(wParam == s->imageType ? s->image : nullptr);
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->imageType == IMAGE_ICON ? s->image : nullptr);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
