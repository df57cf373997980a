// The kit's edit box: the system edit, with a two-line frame drawn around
// its client area after the system has painted (the theme colour inside,
// white outside), so it needs a window edge of two pixels
// (WS_EX_CLIENTEDGE) to show it.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"

namespace COD {

class COD_API CODEditBox : public CEdit {
public:
    CODEditBox() = default;

    // The frame's colour; WM_RENDERTHEME sets it the same way.
    void SetThemeColor(DWORD colour);
    DWORD GetThemeColor() const { return m_dwBorderColor; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD m_dwBorderColor = 0;
};

}  // namespace COD
