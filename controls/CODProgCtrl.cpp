// The skinned progress bar.
#include "controls/CODProgCtrl.h"

namespace COD {

int CODProgCtrl::CreateProgCtrl(const char* barPath, DWORD style, int x, int y, CWnd* parent, UINT id) {
    if (!barPath || !*barPath) return 0;
    // Releasing first lets a second call load a new picture into the same object.
    m_bar.Release();
    // The bar's own colours: rendered for magenta's hue without a key, which
    // leaves a picture without pixels in the accent band as it is.
    if (!m_bar.Init(barPath, 0xFF00FF, 0)) return 0;
    // The control is two pixels larger than one half of the picture each way: a 200 by 40 picture
    // gives a 202 by 22 control.
    const CRect rect(x, y, x + m_bar.GetBitmapW() + 2, y + m_bar.GetBitmapH() / 2 + 2);
    return Create(style, rect, parent, id) ? 1 : 0;
}

int CODProgCtrl::SetPos(int pos) {
    PBRANGE range{};
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const int current = GetPos();
    // With a range of 0 to 100 and the bar at 40, a call with 40 or with 150 answers 40 and
    // changes nothing.
    if (pos == current || range.iLow >= range.iHigh || pos < range.iLow || pos > range.iHigh) return current;
    const int before = CProgressCtrl::SetPos(pos);
    Invalidate();
    return before;
}

void CODProgCtrl::SetBKColor(DWORD colour) {
    m_dwBkColor = colour;
    if (GetSafeHwnd()) Invalidate();
}

int CODProgCtrl::FilledWidth(int pos, int lower, int upper, int width) {
    if (upper <= lower) return 0;
    // At 25 in 0 to 100 over 202 pixels this gives 50.5, truncated to 50; a position below the
    // lower bound gives a negative width, which Paint skips.
    return static_cast<int>(static_cast<double>(pos - lower) / static_cast<double>(upper - lower) * width);
}

void CODProgCtrl::Paint(CDC* target) {
    CRect client;
    GetClientRect(&client);
    MemoryDC dc(target, client);
    dc.FillSolidRect(&client, m_dwBkColor);
    if (!m_bar.IsValidate()) return;
    const int half = m_bar.GetBitmapH() / 2;
    m_bar.Draw(&dc, CRect(0, 0, m_bar.GetBitmapW(), half), 0, 0, SRCCOPY);
    PBRANGE range{};
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const int filled = FilledWidth(GetPos(), range.iLow, range.iHigh, client.Width());
    // The lower half, read from row `half` of the picture, covers the track from the left up to
    // the filled width.
    if (filled > 0) m_bar.Draw(&dc, CRect(0, 0, filled, half), 0, UINT(half), SRCCOPY);
}

LRESULT CODProgCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (wParam) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        } else {
            CPaintDC dc(this);
            Paint(&dc);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return CProgressCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace COD
