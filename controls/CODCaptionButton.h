// The caption and message box buttons of the kit's frame, dialog and
// message box: a child window showing one cell of a four-cell strip
//
//   cell 0 normal, 1 mouse over, 2 mouse over and pressed,
//   3 selected while the mouse is elsewhere
//
// with an optional black caption centred over it. A click (button down
// and up over it) sends WM_COMMAND (id, BN_CLICKED) to the parent.
#pragma once

#include "controls/CODBitmap.h"
#include "controls/CODFont.h"

#include <string>

namespace COD {

class CODCaptionButton : public CWnd {
public:
    CODCaptionButton() = default;
    ~CODCaptionButton() override;

    // Loads the strip and creates the (visible) child at (x, y) with the
    // cell size. 0 when the strip cannot be loaded or the window made.
    int LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key);
    // A new strip with the current theme; the window takes its cell size.
    int ChangeBitmap(const char* stripPath, DWORD key);
    void SetBtnText(const char* text);
    void SetToolTipText(const char* text) { m_tip = text ? text : ""; }
    const std::string& GetToolTipText() const { return m_tip; }
    void SetSelected(int selected);
    int GetSelected() const { return m_selected; }
    void SetPlace(int x, int y);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Re-tints the strip for `theme` and repaints.
    void RenderTheme(DWORD theme);
    CODThemeBitmap& GetStrip() { return m_strip; }
    // The cell shown now.
    int CurrentCell() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);

    CODThemeBitmap m_strip;
    CODFont m_font;
    std::string m_caption;
    std::string m_tip;
    int m_width = 0, m_height = 0;
    int m_selected = 0;
    bool m_hover = false, m_pressed = false;
};

}  // namespace COD
