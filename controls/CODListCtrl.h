// The kit's report list: the system list view with the kit's header, a
// background colour of its own, double-buffered painting, and selected
// rows drawn in the kit's colours (text 0xA57B73 on 0xE5E5E5) instead of
// the system highlight. To get that, custom draw takes the selected state
// off a row just before the system draws it and puts it back right after:
// the row is selected again whenever the list is not painting (the parent
// hears both changes as LVN_ITEMCHANGED, as with any state change).
#pragma once

#include "controls/CODApi.h"
#include "controls/CODHeaderCtrl.h"

namespace COD {

class COD_API CODListCtrl : public CListCtrl {
public:
    CODListCtrl() = default;
    ~CODListCtrl() override;

    // Keeps the header's two picture paths (each under 128 bytes) and the
    // theme, then creates the list; 0 (and no window) when the header
    // cannot load its pictures.
    int CreateList(const char* headerCellPath, const char* arrowPath, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, DWORD theme);

    CODHeaderCtrl* GetHeadCtrl() { return &m_header; }
    // The colour behind the rows (the system list is given it too).
    void SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColor; }

    // Sets or clears the row's selected state.
    static void EnableHighlighting(HWND list, int row, bool on);
    // Both answer whether the row is selected.
    static bool IsRowSelected(HWND list, int row);
    static bool IsRowHighlighted(HWND list, int row);

    static constexpr COLORREF kSelectedText = 0xA57B73;
    static constexpr COLORREF kSelectedBack = 0xE5E5E5;

protected:
    // The list's own set-up (header pictures, full-row selection, the
    // header taken over) as soon as the object holds the window, however
    // it was made; a window subclassed without CreateList keeps the
    // system header.
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // 0 when set up, -1 when the header pictures cannot be loaded.
    int SetUp();
    void Paint(CDC* dc);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);

    DWORD m_dwTheme = 0;
    COLORREF m_bkColor = RGB(255, 255, 255);
    CODHeaderCtrl m_header;
    char m_szHeaderCell[128] = {};
    char m_szSortArrow[128] = {};
    int m_nSetUp = 1;  // the answer of the last SetUp (1: not run)
    // The row whose selection custom draw took off, -1 when none.
    int m_nClearedRow = -1;
};

}  // namespace COD
