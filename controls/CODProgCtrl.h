// The kit's progress bar: drawn from one picture of two stacked halves,
// the empty track on top and the full bar below; the filled share of the
// client width shows the bar. It keeps its colours on a theme change.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"

namespace COD {

class COD_API CODProgCtrl : public CProgressCtrl {
public:
    CODProgCtrl() = default;

    // Loads the bar picture and creates the control at (x, y), two pixels
    // larger than a half of the picture. 0 on failure.
    int CreateProgCtrl(const char* barPath, DWORD style, int x, int y, CWnd* parent, UINT id);
    // Moves to `pos` and redraws; a value equal to the current one, outside
    // the range, or any value while the range is empty or reversed changes
    // nothing. Answers the position before.
    int SetPos(int pos);
    void SetBKColor(DWORD colour);
    DWORD GetBKColor() const { return m_dwBkColor; }
    CODThemeBitmap& GetBar() { return m_bar; }

    // The width of the filled part for a client `width` (truncated).
    static int FilledWidth(int pos, int lower, int upper, int width);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);

    CODThemeBitmap m_bar;
    DWORD m_dwBkColor = 0xFFFFFF;
};

}  // namespace COD
