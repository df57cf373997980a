// The caption and message box buttons of the kit's frame, dialog and
// message box: kit push buttons (CODNormalButton) made visible at once,
// drawing one cell of a four-cell strip into their parent at their place
//
//   cell 0 normal, 1 mouse over, 2 mouse over and pressed,
//   3 selected while the mouse is elsewhere (or disabled)
//
// with an optional black caption, and a tooltip ("关闭", "最小化", ...).
// A click sends WM_COMMAND (id, BN_CLICKED) to the parent.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODButton.h"

#include <string>

namespace COD {

class COD_API CODCaptionButton : public CODNormalButton {
public:
    CODCaptionButton() = default;
    ~CODCaptionButton() override;

    using CODNormalButton::LoadButton;
    // Loads the strip and creates the visible button at (x, y) with the
    // cell size. 0 when the strip cannot be loaded or the window made; a
    // button that exists takes the new strip at the new place.
    int LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key);
    // The tooltip's text (code page 936); one tool however often it changes.
    int SetToolTipText(const char* text);
    const std::string& GetToolTipText() const { return m_tip; }
    void SetSelected(int selected);
    // Re-tints the strip for `theme` and repaints.
    void RenderTheme(DWORD theme);
    // The cell shown now.
    int CurrentCell() const;

private:
    std::string m_tip;
};

}  // namespace COD
