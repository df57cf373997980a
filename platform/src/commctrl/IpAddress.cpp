// The IP address control: four digit fields in one sunken box, typed into
// with a caret, each kept within its range.
#include "commctrl/Common.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform::commctrl {

namespace {

// Per-window state, made on WM_NCCREATE and freed on WM_NCDESTROY. Each field holds up to three
// digits, and an empty string is a blank field. low and high are inclusive per-field ranges,
// 0..255 until IPM_SETRANGE changes them. active is the field that has the caret, and caret and
// anchor are offsets into that field only, from 0 to its length.
struct IpAddress {
    HWND hwnd = nullptr;
    std::array<std::u16string, 4> fields;
    std::array<int, 4> low{0, 0, 0, 0};
    std::array<int, 4> high{255, 255, 255, 255};
    int active = 0;
    size_t caret = 0;
    size_t anchor = 0;  // selection from anchor to caret within the active field
    bool focused = false;
    HFONT font = nullptr;

    // Ordering the two ends makes a selection dragged right-to-left read the same as one made
    // left-to-right; equal ends mean no selection.
    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }
    // A field holds at most three digits.
    int Value(int i) const {
        // Digits accumulate left to right, e.g. "192" gives 1, 19, 192. A blank field reads 0,
        // which is why callers test empty() before treating a value as entered.
        int v = 0;
        for (char16_t d : fields[static_cast<size_t>(i)]) v = v * 10 + (d - u'0');
        return v;
    }
};

// Sends EN_CHANGE inside WM_COMMAND with the control's id, as an edit control does; without a
// parent nothing is sent.
void NotifyChange(IpAddress& ip) {
    HWND parent = GetParent(ip.hwnd);
    if (!parent) return;
    const int id = static_cast<int>(GetWindowLongPtrW(ip.hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(ip.hwnd));
}

void NotifyField(IpAddress& ip, int field) {
    NMIPADDRESS nm{};
    nm.iField = field;
    nm.iValue = ip.fields[static_cast<size_t>(field)].empty() ? -1 : ip.Value(field);
    Notify(ip.hwnd, &nm.hdr, IPN_FIELDCHANGED);
    // The parent may answer a new value within the range.
    if (!ip.fields[static_cast<size_t>(field)].empty() && nm.iValue != ip.Value(field)) {
        // An answer outside the range is pulled in, e.g. 300 written into a 0..255 field is stored
        // as "255". A blank field keeps no answer.
        const int v = std::clamp(nm.iValue, ip.low[static_cast<size_t>(field)], ip.high[static_cast<size_t>(field)]);
        const std::string digits = std::to_string(v);
        ip.fields[static_cast<size_t>(field)] = std::u16string(digits.begin(), digits.end());
    }
}

// Brings a field's value within its range; true when it had to change.
bool Clamp(IpAddress& ip, int field) {
    // The value is written back as plain decimal digits, so besides out-of-range values this also
    // strips leading zeros. "300" becomes "255" and "05" becomes "5", both returning true, while
    // "42" in 0..255 stays and returns false. A blank field stays blank.
    std::u16string& f = ip.fields[static_cast<size_t>(field)];
    if (f.empty()) return false;
    const int v = ip.Value(field);
    const int c = std::clamp(v, ip.low[static_cast<size_t>(field)], ip.high[static_cast<size_t>(field)]);
    const std::string digits = std::to_string(c);
    const std::u16string text(digits.begin(), digits.end());
    if (text == f) return false;
    f = text;
    return true;
}

// The font is the one from WM_SETFONT, null until the parent sends one; FontOr picks what to use
// then.
HFONT FontOf(const IpAddress& ip) { return FontOr(ip.font); }

// Without WS_EX_CLIENTEDGE, Paint draws its own sunken edge, so the usable area is inset 2 px on
// each side. With it, the window frame supplies the edge and the whole client area is used.
RECT Inner(const IpAddress& ip) {
    RECT r;
    GetClientRect(ip.hwnd, &r);
    const LONG ex = GetWindowLongW(ip.hwnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_CLIENTEDGE)) InflateRect(&r, -2, -2);
    return r;
}

// The inner width is split four ways by integer division. For example, 103 px gives 25 px per
// field, field 2 spans 50..75 from the inner left, and the leftover 3 px lie unused past field 3.
RECT FieldRect(const IpAddress& ip, int field) {
    const RECT in = Inner(ip);
    const int width = (in.right - in.left) / 4;
    return RECT{in.left + field * width, in.top, in.left + (field + 1) * width, in.bottom};
}

// Measures with the control's font on a window DC. Empty text returns 0 without taking a DC, which
// is the usual case for a caret at offset 0.
int TextWidth(const IpAddress& ip, const std::u16string& text) {
    if (text.empty()) return 0;
    platform::WindowDc dc(ip.hwnd);
    platform::SelectedObject font(dc.get(), FontOf(ip));
    SIZE size{};
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// At least 1, so the caret created from this height always has one.
int LineHeight(const IpAddress& ip) {
    platform::WindowDc dc(ip.hwnd);
    platform::SelectedObject font(dc.get(), FontOf(ip));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

// Where a field's text starts: centred in its part of the box.
int TextLeft(const IpAddress& ip, int field) {
    // Example: a 25 px field leaves a 21 px slot, so "12" measuring 11 px starts at the field's
    // left + 5.
    const RECT f = FieldRect(ip, field);
    const int slot = f.right - f.left - 4;  // the dot takes the right edge
    return f.left + (slot - TextWidth(ip, ip.fields[static_cast<size_t>(field)])) / 2;
}

// x is where the field's text starts plus the width of the digits before the caret, and y centres
// one line in the inner area. It does nothing without focus, since the caret exists only between
// WM_SETFOCUS and WM_KILLFOCUS.
void PlaceCaret(IpAddress& ip) {
    if (!ip.focused) return;
    const std::u16string& f = ip.fields[static_cast<size_t>(ip.active)];
    const int x = TextLeft(ip, ip.active) + TextWidth(ip, f.substr(0, ip.caret));
    const RECT in = Inner(ip);
    const int y = in.top + (in.bottom - in.top - LineHeight(ip)) / 2;
    SetCaretPos(x, y);
}

// Invalidates without erasing, since WM_ERASEBKGND is swallowed and Paint fills the whole client
// area itself; the caret follows the new state.
void Redraw(IpAddress& ip) {
    InvalidateRect(ip.hwnd, nullptr, FALSE);
    PlaceCaret(ip);
}

// Moves to `field`, leaving the one before within its range. `selectAll`
// selects the new field's digits (typing then replaces them), else the
// caret goes to `caret` (clamped to the field's length).
void Enter(IpAddress& ip, int field, bool selectAll, size_t caret) {
    // A target outside 0..3 is pulled in. Only a real change of field clamps and reports the field
    // being left, so moving the caret inside one field skips that. Clamp runs before NotifyField
    // so the parent sees the final value, and EN_CHANGE follows only when clamping changed the
    // text.
    field = std::clamp(field, 0, 3);
    if (field != ip.active) {
        const int left = ip.active;
        const bool clamped = Clamp(ip, left);
        NotifyField(ip, left);
        if (clamped) NotifyChange(ip);
        ip.active = field;
    }
    const size_t n = ip.fields[static_cast<size_t>(field)].size();
    if (selectAll) {
        ip.anchor = 0;
        ip.caret = n;
    } else {
        // A plain move collapses any selection. The offset is capped at the field's length, so
        // callers pass 3 to mean the end of any field.
        ip.caret = ip.anchor = std::min(caret, n);
    }
    Redraw(ip);
}

// Removes the selected digits and leaves both ends at the selection start; the caller sends any
// notification and redraws.
void DeleteSelection(IpAddress& ip) {
    std::u16string& f = ip.fields[static_cast<size_t>(ip.active)];
    const size_t a = ip.SelStart(), b = ip.SelEnd();
    f.erase(a, b - a);
    ip.caret = ip.anchor = a;
}

void TypeChar(IpAddress& ip, char16_t ch) {
    std::u16string& f = ip.fields[static_cast<size_t>(ip.active)];
    // A digit first replaces any selection, then goes in at the caret. A full field refuses it
    // after the selection is already gone, so typing over "123" with "12" selected leaves "3".
    if (ch >= u'0' && ch <= u'9') {
        if (ip.SelEnd() > ip.SelStart()) DeleteSelection(ip);
        if (f.size() >= 3) return;  // a full field takes no more
        f.insert(ip.caret, 1, ch);
        // Clamping straight after each digit keeps the field canonical. In a 100..255 field,
        // typing "1" becomes "100", the caret jumps to the end, and IPN_FIELDCHANGED reports the
        // new value.
        ip.caret = ip.anchor = ip.caret + 1;
        // A leading zero stays alone ("0" then "5" is "05" -> 5 on leaving).
        if (Clamp(ip, ip.active)) {
            ip.caret = ip.anchor = f.size();
            NotifyField(ip, ip.active);
        }
        NotifyChange(ip);
        // A third digit at the field's end moves on to the next field with its digits selected, so
        // the next digits replace them. The clamped "100" above advances too, since its length and
        // caret are both 3.
        if (f.size() == 3 && ip.caret == 3 && ip.active < 3) Enter(ip, ip.active + 1, true, 0);
        else Redraw(ip);
        return;
    }
    // A dot or space advances only from a non-blank field whose caret is past its first digit, and
    // never beyond field 3.
    if (ch == u'.' || ch == u' ') {
        if (!f.empty() && ip.active < 3 && ip.caret > 0) Enter(ip, ip.active + 1, true, 0);
        return;
    }
    // Backspace removes the selection or the digit before the caret. At a field's start it moves
    // to the end of the previous field without deleting anything there.
    if (ch == 8) {  // Backspace
        if (ip.SelEnd() > ip.SelStart()) {
            DeleteSelection(ip);
            NotifyChange(ip);
            Redraw(ip);
        } else if (ip.caret > 0) {
            f.erase(ip.caret - 1, 1);
            ip.caret = ip.anchor = ip.caret - 1;
            NotifyChange(ip);
            Redraw(ip);
        } else if (ip.active > 0) {
            Enter(ip, ip.active - 1, false, 3);
        }
    }
}

// FIRST_IPADDRESS reads the highest byte, so 0x0A000001 fills "10", "0", "0", "1". Each field is
// then clamped to its range, so no field is left blank.
void SetAddress(IpAddress& ip, DWORD address) {
    const DWORD parts[4] = {FIRST_IPADDRESS(address), SECOND_IPADDRESS(address), THIRD_IPADDRESS(address),
                            FOURTH_IPADDRESS(address)};
    for (size_t i = 0; i < 4; ++i) {
        const std::string digits = std::to_string(parts[i]);
        ip.fields[i] = std::u16string(digits.begin(), digits.end());
        Clamp(ip, static_cast<int>(i));
    }
    // The caret offset survives but is capped at the active field's new length, and the selection
    // collapses.
    ip.caret = ip.anchor = std::min(ip.caret, ip.fields[static_cast<size_t>(ip.active)].size());
    Redraw(ip);
}

// Blanks all four fields while the active field stays the same; no notification goes out.
void Clear(IpAddress& ip) {
    for (auto& f : ip.fields) f.clear();
    ip.caret = ip.anchor = 0;
    Redraw(ip);
}

std::u16string Text(const IpAddress& ip) {
    std::u16string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += u'.';
        const std::string digits = std::to_string(ip.Value(i));
        text += std::u16string(digits.begin(), digits.end());
    }
    return text;
}

// Reads "a.b.c.d" (missing or empty parts stay blank).
void SetText(IpAddress& ip, const std::u16string& text) {
    // One pass over the input: each dot moves to the next field, digits past a field's third are
    // dropped, and any other character is skipped. For example, "1.22.3333.x4" fills "1", "22",
    // "333", "4". A fourth dot ends the scan, and clamping afterwards turns "300" into "255" under
    // the default range.
    for (auto& f : ip.fields) f.clear();
    size_t field = 0;
    for (char16_t ch : text) {
        if (ch == u'.') {
            if (++field == 4) break;
        } else if (ch >= u'0' && ch <= u'9') {
            auto& f = ip.fields[field];
            if (f.size() < 3) f += ch;
        }
    }
    for (int i = 0; i < 4; ++i) Clamp(ip, i);
    ip.caret = ip.anchor = 0;
    Redraw(ip);
}

// The background follows the enabled state. Each field is centred in its slot, with a dot drawn at
// the right edge of fields 0..2.
void Paint(IpAddress& ip, HDC dc) {
    RECT client;
    GetClientRect(ip.hwnd, &client);
    const bool enabled = IsWindowEnabled(ip.hwnd) != FALSE;
    FillColor(dc, client, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    if (!(GetWindowLongW(ip.hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
        RECT edge = client;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    platform::SelectedObject font(dc, FontOf(ip));
    SetBkMode(dc, TRANSPARENT);
    const RECT in = Inner(ip);
    const int lineHeight = LineHeight(ip);
    const int y = in.top + (in.bottom - in.top - lineHeight) / 2;
    const COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    for (int i = 0; i < 4; ++i) {
        const std::u16string& f = ip.fields[static_cast<size_t>(i)];
        const int x = TextLeft(ip, i);
        // Only the focused control shows a selection. It is drawn as three runs: plain text before
        // it, highlighted digits over a filled box, and plain text after it, each run starting
        // where the previous run's measured width ends.
        const bool selected = ip.focused && i == ip.active && ip.SelEnd() > ip.SelStart();
        if (selected) {
            const int a = x + TextWidth(ip, f.substr(0, ip.SelStart()));
            const int b = x + TextWidth(ip, f.substr(0, ip.SelEnd()));
            FillColor(dc, RECT{a, y, b, y + lineHeight}, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, text);
            TextOutW(dc, x, y, f.c_str(), static_cast<int>(ip.SelStart()));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutW(dc, a, y, f.c_str() + ip.SelStart(), static_cast<int>(ip.SelEnd() - ip.SelStart()));
            SetTextColor(dc, text);
            TextOutW(dc, b, y, f.c_str() + ip.SelEnd(), static_cast<int>(f.size() - ip.SelEnd()));
        } else {
            SetTextColor(dc, text);
            TextOutW(dc, x, y, f.c_str(), static_cast<int>(f.size()));
        }
        if (i < 3) {
            const RECT fr = FieldRect(ip, i);
            SetTextColor(dc, text);
            TextOutW(dc, fr.right - 4, y, u".", 1);
        }
    }
}

// The field under a client x coordinate.
int FieldAt(const IpAddress& ip, int x) {
    // Returns the first field whose right edge lies past x. Points left of field 0 map to field 0,
    // and points at or past field 3's right edge map to field 3.
    for (int i = 0; i < 4; ++i) {
        const RECT f = FieldRect(ip, i);
        if (x < f.right) return i;
    }
    return 3;
}

}  // namespace

LRESULT IpAddressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    IpAddress* ip = StateOf<IpAddress>(hwnd);
    // Messages that arrive before WM_NCCREATE has attached state go straight to the default
    // procedure.
    if (!ip && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        ip = new IpAddress;
        ip->hwnd = hwnd;
        AttachState(hwnd, ip);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        // The caret is destroyed only if this control still has focus as it goes.
        if (ip->focused) DestroyCaret();
        FreeState(hwnd, ip);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Returning 1 skips erasing, since Paint fills the whole client area.
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(*ip, dc); });
    case WM_SETFONT:
        ip->font = reinterpret_cast<HFONT>(wParam);
        // The caret's height follows the font, so a focused control recreates it at the new line
        // height.
        if (ip->focused) {
            CreateCaret(hwnd, nullptr, 1, LineHeight(*ip));
            ShowCaret(hwnd);
            PlaceCaret(*ip);
        }
        // LOWORD(lParam) is WM_SETFONT's redraw flag.
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(ip->font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog manager for characters and arrow keys, so typing and moving between
        // fields reach the control.
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        ip->focused = true;
        CreateCaret(hwnd, nullptr, 1, LineHeight(*ip));
        ShowCaret(hwnd);
        Redraw(*ip);
        return 0;
    case WM_KILLFOCUS: {
        ip->focused = false;
        DestroyCaret();
        // Losing focus clamps only the active field, sends EN_CHANGE if that changed it, and
        // collapses the selection; no IPN_FIELDCHANGED is sent here.
        if (Clamp(*ip, ip->active)) NotifyChange(*ip);
        ip->anchor = ip->caret;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A click focuses the control first, then enters the field under the pointer with the
        // caret at its end; a double click selects that field's digits instead.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        const int field = FieldAt(*ip, XOf(lParam));
        Enter(*ip, field, msg == WM_LBUTTONDBLCLK, ip->fields[static_cast<size_t>(field)].size());
        return 0;
    }
    case WM_CHAR:
        // Under ES_READONLY characters are ignored, while clicks and arrow keys still move the
        // caret.
        if (!(GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY)) TypeChar(*ip, static_cast<char16_t>(wParam));
        return 0;
    case WM_KEYDOWN: {
        const size_t n = ip->fields[static_cast<size_t>(ip->active)].size();
        switch (wParam) {
        // Left and right step one digit and cross into the neighbouring field at either end. Home
        // and End jump to the start of field 0 and the end of field 3.
        case VK_LEFT:
            if (ip->caret > 0) Enter(*ip, ip->active, false, ip->caret - 1);
            else if (ip->active > 0) Enter(*ip, ip->active - 1, false, 3);
            return 0;
        case VK_RIGHT:
            if (ip->caret < n) Enter(*ip, ip->active, false, ip->caret + 1);
            else if (ip->active < 3) Enter(*ip, ip->active + 1, false, 0);
            return 0;
        case VK_HOME: Enter(*ip, 0, false, 0); return 0;
        case VK_END: Enter(*ip, 3, false, 3); return 0;
        // Delete removes the selection or the digit after the caret. At a field's end it changes
        // nothing and sends nothing.
        case VK_DELETE: {
            std::u16string& f = ip->fields[static_cast<size_t>(ip->active)];
            if (ip->SelEnd() > ip->SelStart()) DeleteSelection(*ip);
            else if (ip->caret < f.size()) f.erase(ip->caret, 1);
            else return 0;
            NotifyChange(*ip);
            Redraw(*ip);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Text(*ip).size());
    case WM_GETTEXT: {
        const std::u16string text = Text(*ip);
        CopyOut(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        // The count returned is the text length capped at the buffer size less one for the
        // terminator, and 0 for a zero-size buffer.
        return wParam ? static_cast<LRESULT>(std::min<size_t>(text.size(), wParam - 1)) : 0;
    }
    case WM_SETTEXT:
        SetText(*ip, TextIn(reinterpret_cast<LPCWSTR>(lParam)));
        return TRUE;
    case IPM_CLEARADDRESS:
        Clear(*ip);
        return 0;
    case IPM_SETADDRESS:
        SetAddress(*ip, static_cast<DWORD>(lParam));
        return TRUE;
    case IPM_GETADDRESS: {
        int filled = 0;
        DWORD address = 0;
        for (int i = 0; i < 4; ++i) {
            filled += !ip->fields[static_cast<size_t>(i)].empty();
            // Fields pack first to last from the high byte down, each clamped to 0..255, with
            // blanks packed as 0. The count of non-blank fields is returned even when no output
            // pointer is given.
            address = (address << 8) | static_cast<DWORD>(std::clamp(ip->Value(i), 0, 255));
        }
        if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = address;
        return filled;
    }
    case IPM_SETRANGE: {
        const int field = static_cast<int>(wParam);
        // The range packs low in the low byte and high in the next byte, so 0xC80A sets 10..200.
        // Reversed bounds or a field outside 0..3 are refused with FALSE.
        const int low = LOWORD(lParam) & 0xFF, high = (LOWORD(lParam) >> 8) & 0xFF;
        if (field < 0 || field > 3 || low > high) return FALSE;
        ip->low[static_cast<size_t>(field)] = low;
        ip->high[static_cast<size_t>(field)] = high;
        Clamp(*ip, field);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case IPM_SETFOCUS: {
        const int field = static_cast<int>(wParam);
        SetFocus(hwnd);
        // A field index outside 0..3 enters field 0, and the entered field's digits are selected.
        Enter(*ip, field >= 0 && field <= 3 ? field : 0, true, 0);
        return 0;
    }
    case IPM_ISBLANK:
        // Blank means every field is empty; after IPM_SETADDRESS none is.
        return std::all_of(ip->fields.begin(), ip->fields.end(), [](const std::u16string& f) { return f.empty(); });
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
