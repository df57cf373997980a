/*
 * Shows a popup grid of the swatch colours and reports the one picked to its parent window. The
 * constructor sizes, places and creates the window, then takes the focus and the mouse capture so
 * every key and click comes here. Mouse moves and arrow keys go through Select, which keeps
 * m_current and m_chosen in step and repaints the cells involved. Clicks, Enter, Space, Esc and
 * the program losing activation all end in EndSelection, which sends or drops the colour and
 * destroys the window, after which PostNcDestroy deletes the object.
 */
#include "ColorPickerPopup.h"

#include "platform/Handles.h"

#include <cstdio>

const ColorPickerPopup::Swatch ColorPickerPopup::kSwatches[kCells] = {
    {0x000000, u"原始色"}, {0x00FF80, u"浅绿"},     {0xFFFF00, u"宝石绿"},   {0xC08000, u"普蓝"},
    {0x400080, u"深粉红"}, {0xFF0000, u"钴蓝"},     {0x800080, u"紫罗兰红"}, {0xFF0080, u"深紫罗兰"},
    {0x004080, u"沙棕色"}, {0x00FFFF, u"中黄"},     {0x0000FF, u"深红色"},   {0x00976F, u"黄绿色"},
};

BEGIN_MESSAGE_MAP(ColorPickerPopup, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_KILLFOCUS()
    ON_WM_ACTIVATEAPP()
    ON_WM_QUERYNEWPALETTE()
    ON_WM_PALETTECHANGED()
END_MESSAGE_MAP()

ColorPickerPopup::ColorPickerPopup(int x, int y, COLORREF initial, CWnd* parent, LPCWSTR, LPCWSTR)
    : m_parent(parent ? parent->GetSafeHwnd() : nullptr), m_initialColour(initial), m_chosen(initial) {
    m_margin = GetSystemMetrics(SM_CXEDGE);
    // Keeps at least five pixels of swatch inside each cell's edges: with a margin of 7, 18 - 14 -
    // 2 = 2 is too small and the cell grows to 21.
    if (m_size - 2 * m_margin - 2 < 5) m_size = 2 * m_margin + 7;
    // The first swatch with exactly the initial colour is marked as the starting cell; with no
    // match m_initial stays -1 and no cell is drawn as the starting one.
    for (int i = 0; i < kCells; ++i)
        if (kSwatches[i].colour == initial) {
            m_initial = i;
            break;
        }
    // With the default 18-pixel cells and a 2-pixel margin this is 3 * 18 + 4 = 58 wide and 4 * 18
    // + 4 = 76 high.
    const int width = kColumns * m_size + 2 * m_margin, height = kRows * m_size + 2 * m_margin;
    RECT parentRect{};
    // Without a parent the rectangle stays empty, so a popup pushed past the bottom moves up by
    // its own height only.
    if (m_parent) ::GetWindowRect(m_parent, &parentRect);
    const RECT place = Place(x, y, width, height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             parentRect.bottom - parentRect.top);
    LPCWSTR cls = AfxRegisterWndClass(CS_CLASSDC | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // On failure the object is left without a window, which Open detects through GetSafeHwnd.
    if (!CreateEx(0, cls, u"", WS_POPUP | WS_VISIBLE, place.left, place.top, width, height, m_parent, nullptr))
        return;
    if (m_toolTip.Create(this)) {
        for (int i = 0; i < kCells; ++i) {
            const RECT cell = CellRect(i);
            m_toolTip.AddTool(this, kSwatches[i].name, &cell, UINT_PTR(i + 1));
        }
        m_toolTip.Activate(TRUE);
    }
    SetFocus();
    // With the capture, a click outside the popup still reaches OnLButtonUp, which then closes it
    // without sending.
    SetCapture();
}

// Once created, the popup deletes itself when its window is destroyed, so a caller must not delete
// the returned pointer; only a popup without a window is deleted here.
ColorPickerPopup* ColorPickerPopup::Open(int x, int y, COLORREF initial, CWnd* parent) {
    auto* popup = new ColorPickerPopup(x, y, initial, parent);
    if (popup->GetSafeHwnd()) return popup;
    delete popup;
    return nullptr;
}

// Moves wrap around the twelve cells: Right from 11 gives 0, Left from 0 gives 11, Down from 10
// gives 0 because 13 is past the last cell, and Up from 1 gives 11. With no cell yet (-1), Right
// and Down start at 0 and Left and Up at 11.
int ColorPickerPopup::NextCell(int current, UINT key) {
    const int last = kCells - 1;
    switch (key) {
    case VK_RIGHT:
        return current < 0 || current >= last ? 0 : current + 1;
    case VK_LEFT:
        return current <= 0 ? last : current - 1;
    case VK_DOWN:
        return current < 0 || current + kColumns > last ? 0 : current + kColumns;
    case VK_UP:
        return current < 0 || current - kColumns < 0 ? last : current - kColumns;
    default:
        return current;
    }
}

// A popup at x 1000, 58 wide, on a 1024-wide screen moves left by 34 to 966; a left edge still
// below 0 is then moved to 0.
RECT ColorPickerPopup::Place(int x, int y, int width, int height, int screenW, int screenH, int parentHeight) {
    RECT r{x, y, x + width, y + height};
    if (r.right > screenW) OffsetRect(&r, screenW - r.right, 0);
    if (r.left < 0) OffsetRect(&r, -r.left, 0);
    if (r.bottom > screenH) OffsetRect(&r, 0, -(height + parentHeight));
    return r;
}

RECT ColorPickerPopup::CellRect(int cell) const {
    // Cells run row by row: cell 4, with 18-pixel cells and a 2-pixel margin, is column 1, row 1,
    // spanning 20 to 38 on both axes.
    const int left = m_margin + (cell % kColumns) * m_size, top = m_margin + (cell / kColumns) * m_size;
    return RECT{left, top, left + m_size, top + m_size};
}

int ColorPickerPopup::HitTest(POINT p) const {
    // The point (21, 40) gives column 19 / 18 = 1 and row 38 / 18 = 2, which is cell 7; points in
    // the right or bottom margin give column 3 or row 4 and miss.
    if (p.x < m_margin || p.y < m_margin) return -1;
    const int column = (p.x - m_margin) / m_size, row = (p.y - m_margin) / m_size;
    if (column >= kColumns || row >= kRows) return -1;
    const int cell = row * kColumns + column;
    return cell < kCells ? cell : -1;
}

void ColorPickerPopup::DrawCell(CDC* dc, int cell) {
    RECT rect = CellRect(cell);
    // The starting cell gets the lighter background only while it is not highlighted; the
    // highlighted cell is drawn raised, the starting one sunken.
    const bool initialOnly = cell == m_initial && cell != m_current;
    dc->FillSolidRect(&rect, GetSysColor(initialOnly ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE));
    if (cell == m_current) dc->DrawEdge(&rect, BDR_RAISEDINNER, BF_RECT);
    else if (cell == m_initial) dc->DrawEdge(&rect, BDR_SUNKENOUTER, BF_RECT);
    RECT swatch = rect;
    InflateRect(&swatch, -(m_margin + 1), -(m_margin + 1));
    CPen outline(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    // Cell 0 holds colour 0, so it is drawn as a white swatch with the stroke below.
    CBrush fill(cell == 0 ? RGB(255, 255, 255) : kSwatches[cell].colour);
    // These selection objects are declared after the pen and brush they hold, so they leave scope
    // before those are destroyed.
    const platform::SelectedObject pen(dc->GetSafeHdc(), outline.GetSafeHandle());
    const platform::SelectedObject brush(dc->GetSafeHdc(), fill.GetSafeHandle());
    dc->Rectangle(&swatch);
    if (cell == 0) {
        // The untinted skin: a red stroke through a white swatch.
        CPen dashed(PS_DASH, 2, RGB(255, 0, 0));
        const platform::SelectedObject stroke(dc->GetSafeHdc(), dashed.GetSafeHandle());
        dc->MoveTo(swatch.right - 1, swatch.top);
        dc->LineTo(swatch.left, swatch.bottom - 1);
    }
}

void ColorPickerPopup::OnPaint() {
    CPaintDC dc(this);
    for (int i = 0; i < kCells; ++i) DrawCell(&dc, i);
    RECT client;
    GetClientRect(&client);
    dc.DrawEdge(&client, EDGE_RAISED, BF_RECT);
}

void ColorPickerPopup::Select(int cell) {
    // Off-grid or unchanged cells are ignored, so moving within one cell causes no repaint.
    if (cell < 0 || cell >= kCells || cell == m_current) return;
    const int old = m_current;
    m_current = cell;
    if (old >= 0) {
        const RECT r = CellRect(old);
        // FALSE skips erasing because DrawCell fills the whole cell itself.
        InvalidateRect(&r, FALSE);
    }
    const RECT r = CellRect(cell);
    InvalidateRect(&r, FALSE);
    char line[96];
    std::snprintf(line, sizeof line, "index=%d, m_nNumColor=%d, m_nCurrentSel=%d\n", cell, kCells, m_current);
    OutputDebugStringA(line);
    // m_chosen follows the highlighted cell, so EndSelection(true) sends whatever is highlighted
    // at that moment.
    m_chosen = kSwatches[cell].colour;
}

void ColorPickerPopup::EndSelection(bool send) {
    // A second call, such as one from a message handled during the send or the destruction, does
    // nothing.
    if (m_ending) return;
    m_ending = true;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Cancelling restores the initial colour as the chosen one.
    if (!send) m_chosen = m_initialColour;
    // The values are copied to locals because the parent's handler may destroy the window and with
    // it delete this object.
    const HWND parent = m_parent;
    const COLORREF chosen = m_chosen;
    const HWND self = m_hWnd;
    if (send && parent && ::IsWindow(parent)) ::SendMessageW(parent, WM_HALL_COLORPICKERMSG, kResultCode, LPARAM(chosen));
    // The parent's handler may have closed us already.
    if (::IsWindow(self)) DestroyWindow();
}

void ColorPickerPopup::OnMouseMove(UINT, CPoint point) {
    const int cell = HitTest(point);
    // Moving outside the grid keeps the last highlighted cell.
    if (cell >= 0) Select(cell);
}

void ColorPickerPopup::OnLButtonUp(UINT, CPoint point) {
    RECT client;
    GetClientRect(&client);
    // Under the capture, a release outside the client area cancels; one inside, even on the
    // margin, sends the highlighted colour, or the initial colour when nothing has been
    // highlighted.
    EndSelection(::PtInRect(&client, point) != FALSE);
}

void ColorPickerPopup::OnKeyDown(UINT key, UINT, UINT) {
    switch (key) {
    case VK_RIGHT:
    case VK_LEFT:
    case VK_UP:
    case VK_DOWN:
        Select(NextCell(m_current, key));
        break;
    case VK_RETURN:
    case VK_SPACE:
        EndSelection(true);
        break;
    case VK_ESCAPE:
        EndSelection(false);
        break;
    default:
        break;
    }
}

void ColorPickerPopup::OnKillFocus(CWnd*) {
    // Losing the focus only lets go of the mouse; the popup stays open.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void ColorPickerPopup::OnActivateApp(BOOL active, DWORD) {
    // Switching to another program closes the popup without sending.
    if (!active) EndSelection(false);
}

BOOL ColorPickerPopup::OnQueryNewPalette() {
    Invalidate();
    return TRUE;
}

void ColorPickerPopup::OnPaletteChanged(CWnd* focus) {
    if (focus != this) Invalidate();
}

BOOL ColorPickerPopup::PreTranslateMessage(MSG* msg) {
    // The tooltip only sees the mouse messages relayed to it here.
    if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// The object must live on the heap, and any pointer to it is stale once its window is destroyed.
void ColorPickerPopup::PostNcDestroy() { delete this; }
