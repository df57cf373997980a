// The kit's list header: every item is the cell picture stretched over it,
// its text in white (cut with "..." when too wide), and the sort column
// carries an arrow from a two-cell strip (ascending, descending) keyed on
// magenta. An item pressed under the mouse gets a one-pixel sunken edge.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODFont.h"

namespace COD {

class COD_API CODHeaderCtrl : public CHeaderCtrl {
public:
    CODHeaderCtrl() = default;

    // The cell picture (required), the arrow strip (the sort arrow is left
    // out without it) and the kit's default font. 0 when the cell or the
    // font cannot be had.
    int InitHeader(const char* cellPath, const char* arrowPath, DWORD theme);

    // Column 3 is the sort column until this is called; an ascending column
    // shows the arrow's first cell, a descending one its second.
    void SetSortColumn(int column, int ascending);
    int GetSortColumn() const { return m_nSortCol; }
    int IsAscending() const { return m_bSortAsc; }

    CODThemeBitmap& GetCellBitmap() { return m_cell; }
    CODThemeBitmap& GetArrowBitmap() { return m_arrow; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);
    // The item under the cursor while the left button is down, else -1.
    int PressedItem();

    CODThemeBitmap m_cell;
    CODThemeBitmap m_arrow;
    CODFont m_font;
    int m_nSortCol = 3;
    int m_bSortAsc = 0;
    int m_bMouseDown = 0;
};

}  // namespace COD
