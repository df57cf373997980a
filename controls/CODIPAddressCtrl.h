// The kit's IP address box: the system control, framed after it has
// painted: red one pixel around the client area, the theme colour one
// further out (a WS_EX_CLIENTEDGE window shows both).
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"

namespace COD {

class COD_API CODIPAddressCtrl : public CIPAddressCtrl {
public:
    CODIPAddressCtrl() = default;

    // The outer frame's colour; WM_RENDERTHEME sets it the same way.
    void SetThemeColor(DWORD colour);
    DWORD GetThemeColor() const { return m_dwBorderColor; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD m_dwBorderColor = 0;
};

}  // namespace COD
