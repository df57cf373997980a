// ColorPickerPopup: the grid of twelve theme colours that the main frame
// opens under the mouse for its change-skin button. Picking a cell (click,
// Enter or Space) sends the colour to the parent as WM_HALL_COLORPICKERMSG with wParam
// 2028, then the popup closes; Esc, a click outside it or switching to
// another program close it without sending. Cell 0 is the untinted skin
// (colour 0). The popup lives on the heap and deletes itself when its
// window goes.
#pragma once

#include "HallMessages.h"

#include "platform/classlib/ClassLib.h"

#include <string>


class ColorPickerPopup : public CWnd {
public:
    static constexpr WPARAM kResultCode = 2028;
    static constexpr int kCells = 12;
    static constexpr int kColumns = 3;
    static constexpr int kRows = (kCells + kColumns - 1) / kColumns;
    struct Swatch {
        COLORREF colour;
        const char16_t* name;
    };
    static const Swatch kSwatches[kCells];

    // Creates the popup at (x, y) (moved to stay on the screen), owned by
    // `parent`, with the mouse captured and the keyboard focus. The two
    // texts of the class's other uses are accepted and not shown. When the
    // window cannot be created GetSafeHwnd() is null and the caller deletes
    // the object.
    ColorPickerPopup(int x, int y, COLORREF initial, CWnd* parent, LPCWSTR defaultText = nullptr,
                     LPCWSTR customText = nullptr);
    // The same on the heap; null (nothing left over) when it cannot open.
    static ColorPickerPopup* Open(int x, int y, COLORREF initial, CWnd* parent);

    int GetCurrentSel() const { return m_current; }
    int GetInitialSel() const { return m_initial; }
    COLORREF GetChosenColour() const { return m_chosen; }
    int GetCellSize() const { return m_size; }
    int GetMargin() const { return m_margin; }

    // ---- The popup's rules ----------------------------------------------------------
    // The cell a key moves to from `current` (-1: none).
    static int NextCell(int current, UINT key);
    // The popup's rectangle for a top-left of (x, y) and the given size,
    // kept on a screen of screenW x screenH: pushed left of the right edge,
    // right of 0, and up by its height plus the parent's height when its
    // bottom passes the screen.
    static RECT Place(int x, int y, int width, int height, int screenW, int screenH, int parentHeight);
    // The cell under a client point, or -1.
    int HitTest(POINT client) const;
    RECT CellRect(int cell) const;

protected:
    DECLARE_MESSAGE_MAP()
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKillFocus(CWnd* next);
    void OnActivateApp(BOOL active, DWORD threadId);
    BOOL OnQueryNewPalette();
    void OnPaletteChanged(CWnd* focus);
    void PostNcDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void Select(int cell);
    void EndSelection(bool send);
    void DrawCell(CDC* dc, int cell);

    HWND m_parent = nullptr;
    int m_size = 18;
    int m_margin = 2;
    int m_current = -1;
    int m_initial = -1;
    COLORREF m_initialColour = 0;
    COLORREF m_chosen = 0;
    bool m_ending = false;
    CToolTipCtrl m_toolTip;
};
