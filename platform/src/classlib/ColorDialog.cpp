// The colour dialog: a grid of the basic colours and two buttons, drawn by
// the window itself.
#include "platform/classlib/ColorDialog.h"

#include "platform/classlib/App.h"
#include "platform/classlib/DC.h"
#include "platform/classlib/Dialog.h"

namespace {
// Client-area layout in pixels. The swatch grid starts kMargin in from the top-left corner, and
// each cell is a swatch followed by a kGap gap. The two buttons sit in the bottom-right corner.
constexpr int kMargin = 12, kSwatchW = 22, kSwatchH = 18, kGap = 6;
constexpr int kButtonW = 72, kButtonH = 24;
// The grid covers every cell but leaves off the trailing gap. For example, 8 columns would give 8
// * 28 - 6 = 218 pixels.
constexpr int kGridW = CColorDialog::kColumns * (kSwatchW + kGap) - kGap;
constexpr int kGridH = CColorDialog::kRows * (kSwatchH + kGap) - kGap;
constexpr int kClientW = kGridW + 2 * kMargin;
// OkRect places the buttons kMargin above the bottom edge. That leaves kMargin + 16 = 28 pixels
// between the grid and the buttons.
constexpr int kClientH = kGridH + 3 * kMargin + kButtonH + 16;
}  // namespace

// The basic colours of the system's colour dialog, row by row.
const COLORREF CColorDialog::kBasicColors[kColumns * kRows] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// The CS_DBLCLKS style registered in DoModal is what lets the double clicks handled here arrive at
// all.
BEGIN_MESSAGE_MAP(CColorDialog, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : m_color(initial), m_pParentWnd(parent) {}

// Cells are numbered row by row, in the same order as kBasicColors. For example, column 2, row 1
// starts at x = 12 + 2 * 28 = 68 and y = 12 + 24 = 36, giving 68,36 to 90,54.
RECT CColorDialog::SwatchRect(int index) {
    int col = index % kColumns, row = index / kColumns;
    int x = kMargin + col * (kSwatchW + kGap), y = kMargin + row * (kSwatchH + kGap);
    return RECT{x, y, x + kSwatchW, y + kSwatchH};
}

// The two buttons, with kGap between them, end exactly kMargin from the right edge. OK is the left
// one.
RECT CColorDialog::OkRect() {
    int y = kClientH - kMargin - kButtonH;
    int x = kClientW - kMargin - 2 * kButtonW - kGap;
    return RECT{x, y, x + kButtonW, y + kButtonH};
}

RECT CColorDialog::CancelRect() {
    RECT ok = OkRect();
    return RECT{ok.right + kGap, ok.top, ok.right + kGap + kButtonW, ok.bottom};
}

// Preselects the swatch equal to the initial colour, or none (-1) when the colour is not in the
// table. With no selection, IDOK keeps the initial colour.
INT_PTR CColorDialog::DoModal() {
    m_selected = -1;
    for (int i = 0; i < kColumns * kRows; ++i)
        if (kBasicColors[i] == m_color) {
            m_selected = i;
            break;
        }
    // Falls back to the main window, then climbs out of child windows. This way the window that is
    // disabled and centred on is a top-level one.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    while (owner && (::GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    CRect frame(0, 0, kClientW, kClientH);
    ::AdjustWindowRectEx(frame, style, FALSE, WS_EX_DLGMODALFRAME);
    CRect area;
    if (owner)
        ::GetWindowRect(owner, area);
    else
        area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    int x = area.left + (area.Width() - frame.Width()) / 2, y = area.top + (area.Height() - frame.Height()) / 2;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
    // Reset before the window exists so a previous run cannot leak in. Closing without choosing
    // reports IDCANCEL.
    m_ended = false;
    m_result = IDCANCEL;
    if (!CreateEx(WS_EX_DLGMODALFRAME, cls, u"颜色", style, x, y, frame.Width(), frame.Height(), owner, nullptr)) return -1;
    // Only an owner that was enabled gets disabled and later re-enabled, so an owner disabled
    // elsewhere stays disabled.
    bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner) ::EnableWindow(owner, FALSE);
    ShowWindow(SW_SHOW);
    ::SetFocus(m_hWnd);
    HWND self = m_hWnd;
    // The loop stops once End sets m_ended or the window is gone. The handle is captured by value
    // so the test still works if m_hWnd is cleared.
    platform::ModalEnd end = platform::RunModalLoop(self, [this, self] { return m_ended || !::IsWindow(self); });
    // Any end of the loop other than Done counts as a cancel, whatever End recorded.
    if (end != platform::ModalEnd::Done) m_result = IDCANCEL;
    if (disabledOwner) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
    if (m_hWnd) DestroyWindow();
    return m_result;
}

// Only IDOK with a selected swatch copies the colour. The window is destroyed later by DoModal,
// after its loop sees m_ended.
void CColorDialog::End(int result) {
    if (result == IDOK && m_selected >= 0) m_color = kBasicColors[m_selected];
    m_result = result;
    m_ended = true;
}

void CColorDialog::Select(int index) {
    if (index == m_selected) return;
    m_selected = index;
    // No background erase is needed, because OnPaint fills the whole client area itself.
    Invalidate(FALSE);
}

void CColorDialog::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    dc.FillSolidRect(client, ::GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < kColumns * kRows; ++i) {
        CRect r = SwatchRect(i);
        // The sunken edge goes on a rectangle 2 pixels larger than the swatch, and the swatch is
        // then filled inside it.
        CRect sunk = r;
        sunk.InflateRect(2, 2);
        dc.DrawEdge(sunk, EDGE_SUNKEN, BF_RECT);
        dc.FillSolidRect(r, kBasicColors[i]);
        // The selected swatch gets a double black frame, 3 and 2 pixels outside it, over the outer
        // part of the sunken edge.
        if (i == m_selected) {
            CRect mark = r;
            mark.InflateRect(3, 3);
            dc.Draw3dRect(mark, RGB(0, 0, 0), RGB(0, 0, 0));
            mark.DeflateRect(1, 1);
            dc.Draw3dRect(mark, RGB(0, 0, 0), RGB(0, 0, 0));
        }
    }
    // Made on each paint and deleted by CFont's destructor. The old font is selected back in
    // first, at the end of the method.
    CFont font;
    font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    struct Button { RECT r; const char16_t* text; bool isDefault; };
    for (const Button& b : {Button{OkRect(), u"确定", true}, Button{CancelRect(), u"取消", false}}) {
        CRect r = b.r;
        dc.FillSolidRect(r, ::GetSysColor(COLOR_BTNFACE));
        // The default button gets an extra black frame, and its raised edge and text move in by
        // one pixel.
        if (b.isDefault) {
            dc.Draw3dRect(r, RGB(0, 0, 0), RGB(0, 0, 0));
            r.DeflateRect(1, 1);
        }
        CRect edge = r;
        dc.DrawEdge(edge, EDGE_RAISED, BF_RECT);
        dc.DrawText(CString(b.text), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(old);
}

// Swatches are tested first, and a click outside every swatch and both buttons does nothing. The
// buttons act on the press, not on release.
void CColorDialog::OnLButtonDown(UINT, CPoint point) {
    for (int i = 0; i < kColumns * kRows; ++i)
        if (CRect(SwatchRect(i)).PtInRect(point)) {
            Select(i);
            return;
        }
    if (CRect(OkRect()).PtInRect(point)) End(IDOK);
    else if (CRect(CancelRect()).PtInRect(point)) End(IDCANCEL);
}

// The second click of a double click arrives as this message instead of a button-down, so it is
// passed on first. On a swatch it then also confirms.
void CColorDialog::OnLButtonDblClk(UINT flags, CPoint point) {
    OnLButtonDown(flags, point);
    for (int i = 0; i < kColumns * kRows; ++i)
        if (CRect(SwatchRect(i)).PtInRect(point)) End(IDOK);
}

void CColorDialog::OnClose() { End(IDCANCEL); }

// Only key presses sent to this window itself are handled. With no selection the arrows move from
// swatch 0, and at the grid's edge they do not wrap.
BOOL CColorDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd) return FALSE;
    int s = m_selected < 0 ? 0 : m_selected;
    switch (msg->wParam) {
    case VK_RETURN: End(IDOK); return TRUE;
    case VK_ESCAPE: End(IDCANCEL); return TRUE;
    case VK_LEFT: Select(s % kColumns ? s - 1 : s); return TRUE;
    case VK_RIGHT: Select(s % kColumns != kColumns - 1 ? s + 1 : s); return TRUE;
    case VK_UP: Select(s >= kColumns ? s - kColumns : s); return TRUE;
    case VK_DOWN: Select(s + kColumns < kColumns * kRows ? s + kColumns : s); return TRUE;
    default: return FALSE;
    }
}
