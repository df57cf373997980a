/*
 * Makes a push button owner-drawn. Attach stores a heap CGradientButton on the window as a
 * property and swaps in Proc, which tracks hover and leave. On WM_NCDESTROY, Proc restores the old
 * procedure and frees the object. The parent forwards WM_DRAWITEM to Draw, which finds the object
 * by the same property. Draw paints the outline, a gradient row by row from brushes made on first
 * use for each look, an edge frame and the centred caption.
 */
#include "GradientButton.h"

#include "platform/CommCtrl.h"
#include "platform/GdiExtras.h"

#include <algorithm>

namespace skellan {

namespace {

// Property name linking a button window to its CGradientButton; Of, Attach and Proc all depend on
// it.
const char16_t* const kProperty = u"SkellanGradientButton";

}  // namespace

// The channels fade at different rates as i grows: at i = 63, c = 234, e = 240 and f = 243, so the
// plain look gives RGB(234, 234, 243) and hovered-down gives RGB(240, 240, 234), while i = 0 is
// white in every look.
COLORREF GradientColor(int i, bool hovered, bool down) {
    const int c = 255 - i / 3, e = 255 - i / 4, f = 255 - i / 5;
    if (hovered) return RGB(e, e, down ? c : f);
    return RGB(c, c, down ? e : f);
}

CGradientButton::CGradientButton()
    : m_outline(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))),
      m_normal{CreatePen(PS_SOLID, 3, RGB(250, 196, 88)), CreatePen(PS_INSIDEFRAME, 3, RGB(251, 202, 106)),
               CreatePen(PS_SOLID, 2, RGB(252, 210, 121)), CreatePen(PS_SOLID, 2, RGB(229, 151, 0))},
      m_hot{CreatePen(PS_SOLID, 3, RGB(153, 198, 252)), CreatePen(PS_SOLID, 3, RGB(162, 189, 252)),
            CreatePen(PS_SOLID, 2, RGB(162, 201, 255)), CreatePen(PS_INSIDEFRAME, 2, RGB(162, 201, 255))} {}

CGradientButton::~CGradientButton() {
    DeleteObject(m_outline);
    for (HPEN pen : m_normal) DeleteObject(pen);
    for (HPEN pen : m_hot) DeleteObject(pen);
}

const CGradientButton::Brush* CGradientButton::Gradient(bool hovered, bool down) {
    // The slot is hovered * 2 + down, and a set is filled only while its first brush is null, so
    // each look is built once and reused on later paints.
    Brush* brushes = m_gradients[(hovered ? 2 : 0) + (down ? 1 : 0)];
    if (!brushes[0])
        for (int i = 0; i < kGradientSteps; ++i) brushes[i].reset(CreateSolidBrush(GradientColor(i, hovered, down)));
    return brushes;
}

CGradientButton* CGradientButton::Of(HWND hwnd) {
    return hwnd ? static_cast<CGradientButton*>(GetPropW(hwnd, kProperty)) : nullptr;
}

// Refuses null and already attached windows. The property is set before the procedure is swapped,
// so Proc finds the object from its first message; if storing fails, the object is freed and the
// button is left untouched.
bool CGradientButton::Attach(HWND button) {
    if (!button || Of(button)) return false;
    auto* self = new CGradientButton;
    self->m_base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button, GWLP_WNDPROC));
    if (!self->m_base || !SetPropW(button, kProperty, self)) {
        delete self;
        return false;
    }
    const LONG style = GetWindowLongW(button, GWL_STYLE);
    // Clearing the type bits before adding BS_OWNERDRAW is what makes the parent receive
    // WM_DRAWITEM for this button.
    SetWindowLongW(button, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~BS_TYPEMASK) | BS_OWNERDRAW));
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CGradientButton::Proc));
    InvalidateRect(button, nullptr, TRUE);
    return true;
}

bool CGradientButton::Hovered(HWND button) {
    const CGradientButton* self = Of(button);
    return self && self->m_hover;
}

LRESULT CGradientButton::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CGradientButton* self = Of(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Copied before the switch because WM_NCDESTROY deletes the object, yet the original procedure
    // must still be called.
    const WNDPROC base = self->m_base;
    switch (msg) {
    case WM_MOUSEMOVE:
        // Armed once per entry with a 1 ms hover time; WM_MOUSELEAVE clears the flag so the next
        // move arms it again.
        if (!self->m_tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_HOVER | TME_LEAVE, hwnd, 1};
            self->m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSEHOVER:
        self->m_hover = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_MOUSELEAVE:
        self->m_hover = false;
        self->m_tracking = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        // The property is removed and the old procedure restored before the delete, so no later
        // message reaches Proc with a freed object.
        RemovePropW(hwnd, kProperty);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        delete self;
        break;
    default:
        break;
    }
    // Nothing of `self` is used after this: the call may destroy the window.
    return CallWindowProcW(base, hwnd, msg, wParam, lParam);
}

bool CGradientButton::Draw(const DRAWITEMSTRUCT& item) {
    CGradientButton* self = Of(item.hwndItem);
    if (!self || item.CtlType != ODT_BUTTON) return false;
    HDC dc = item.hDC;
    const RECT whole = item.rcItem;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    // Focus and the default state count as down, so the default button shows the down gradient
    // even when not pressed.
    const bool down = focused || (item.itemState & (ODS_SELECTED | ODS_DEFAULT)) != 0;
    const bool hovered = self->m_hover;

    HGDIOBJ oldPen = SelectObject(dc, self->m_outline);
    RoundRect(dc, whole.left, whole.top, whole.right, whole.bottom, 5, 5);

    RECT area = whole;
    InflateRect(&area, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (height > 0 && width > 0) {
        const Brush* brushes = self->Gradient(hovered, down);
        constexpr int last = kGradientSteps - 1;
        // Two rows and columns past the area: the gradient meets the outline.
        for (int y = 0; y < height + 2; ++y) {
            RECT row{area.left, area.top + y, area.left + width + 2, area.top + y + 1};
            // The row index is y * 63 / height, capped at 63: for height 20, row 10 uses brush 31
            // and the extra rows 20 and 21 use brush 63.
            FillRect(dc, &row, brushes[std::min(last, y * last / height)].get());
        }
    }

    if (hovered || focused) {
        // The hot pens are used only when the button is focused and not hovered; hovering always
        // gets the normal set.
        HPEN const* pens = (!focused || hovered) ? self->m_normal : self->m_hot;
        auto line = [&](HPEN pen, int x0, int y0, int x1, int y1) {
            SelectObject(dc, pen);
            MoveToEx(dc, x0, y0, nullptr);
            LineTo(dc, x1, y1);
        };
        line(pens[0], area.left, area.bottom - 1, area.left, area.top + 1);
        line(pens[1], area.right - 1, area.bottom - 1, area.right - 1, area.top);
        line(pens[2], area.left - 1, area.top, area.right - 1, area.top);
        line(pens[3], area.left, area.bottom, area.right - 1, area.bottom);
        if (focused && !hovered) DrawFocusRect(dc, &area);
    }
    SelectObject(dc, oldPen);

    WCHAR text[261] = {};
    const int length = GetWindowTextW(item.hwndItem, text, 260);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    int x = whole.left + (whole.right - whole.left - extent.cx) / 2;
    int y = whole.top + (whole.bottom - whole.top - extent.cy) / 2;
    if (item.itemState & ODS_SELECTED) {
        ++x;
        ++y;
    }
    SetBkMode(dc, TRANSPARENT);
    // DST_PREFIXTEXT lets an ampersand mark a mnemonic, and a disabled button is drawn with
    // DSS_DISABLED.
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text), static_cast<WPARAM>(length), x, y, extent.cx,
               extent.cy, DST_PREFIXTEXT | ((item.itemState & ODS_DISABLED) ? DSS_DISABLED : 0));
    SelectObject(dc, oldFont);
    return true;
}

}  // namespace skellan
