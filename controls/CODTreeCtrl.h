// The kit's tree: the system tree view double-buffered on its own
// background colour, with an 18 x 18 image list, and, while it has the
// keyboard focus, selected (or drop-highlighted) rows filled from their
// image to the right edge in the selection colour with their image and text
// redrawn (the expand button and lines left of the image stay as drawn).
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODFont.h"

namespace COD {

class COD_API CODTreeCtrl : public CTreeCtrl {
public:
    CODTreeCtrl() = default;

    void SetCtrlColor(DWORD selection, DWORD background);
    DWORD GetSelectionColor() const { return m_dwSelColor; }
    DWORD GetBackgroundColor() const { return m_dwBkColor; }
    // The tree's normal image list (18 x 18 pictures), made on creation.
    CImageList& GetImages() { return m_imageList; }

protected:
    // Makes the image list and the font as soon as the object holds the
    // window, however it was made.
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // 0 when set up, -1 when the image list or the font cannot be made.
    int SetUp();
    void Paint(CDC* dc);

    CImageList m_imageList;
    CODFont m_font;
    DWORD m_dwSelColor = 0xFFEBE2;
    DWORD m_dwBkColor = 0xFFFFFF;
};

}  // namespace COD
