// The kit's combo box: the system combo box, with the theme colour on its
// client edge, white one pixel inside, and the drop button replaced by the
// kit's arrow picture (taken from x = 16 of the picture, the width of a
// scroll thumb, right-aligned inside the white line).
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"

namespace COD {

class COD_API CODComboBox : public CComboBox {
public:
    // Loads "common\droparrow.bmp" (relative to the current directory, the
    // installation folder); without it the system's arrow stays visible.
    CODComboBox();

    // 0 for an empty path or a picture that cannot be loaded; the old arrow
    // is let go first.
    int LoadDropArrowFromBitmap(const char* path);
    // The edge colour; WM_RENDERTHEME sets it the same way.
    void SetThemeColor(DWORD colour);
    DWORD GetThemeColor() const { return m_dwBorderColor; }
    CODBitmap& GetDropArrow() { return m_arrow; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawSkin();

    DWORD m_dwBorderColor = 0;
    CODBitmap m_arrow;
};

}  // namespace COD
