// The kit's skinned top-level frame: a borderless pop-up painted from a
// skin INI (section "GeneralInfo"): a title bar with up to three caption
// buttons (maximise 16, minimise 17, close 18), a 3-pixel border drawn in
// the non-client area, and maximising to the desktop work area. A missing
// INI gives an unskinned frame; a missing required key or picture fails
// creation.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODCaptionButton.h"
#include "controls/CODINIScript.h"

namespace COD {

constexpr UINT kIdCaptionMax = 16;
constexpr UINT kIdCaptionMin = 17;
constexpr UINT kIdCaptionClose = 18;

class COD_API CODWndFrame : public CWnd {
public:
    // The skin INI path (code page 936, relative to the current directory);
    // one over 127 bytes is logged and the frame stays unskinned.
    explicit CODWndFrame(const char* skinIniPath);
    ~CODWndFrame() override;

    using CWnd::Create;
    // A WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_THICKFRAME |
    // WS_MINIMIZEBOX | WS_MAXIMIZEBOX window (name in code page 936);
    // non-zero on success.
    virtual int Create(const char* windowName, CRect rect, CWnd* parent, UINT id, DWORD theme);
    // Sends WM_CLOSE to the frame.
    virtual void ExitWindow();
    // Places the title rectangle and the caption buttons. Always 1.
    virtual int RecaculateCtl();
    // The 3-pixel border from the border picture, in window coordinates
    // (only with WS_THICKFRAME). Always 1.
    virtual int DrawTitleBar(CDC* windowDC);

    // The client rectangle below the title bar.
    void GetClientRect(LPRECT rect) const;

    DWORD GetThemeColor() const { return m_theme; }
    const CRect& GetTitleRect() const { return m_rcTitle; }
    CODCaptionButton* GetCaptionButton(UINT id);
    const char* GetSkinPath() const { return m_szIni; }

protected:
    // The skin's handlers, in the message map: a derived window that maps
    // these messages itself calls them first (CODWndFrame::OnCreate loads
    // the skin and makes the caption buttons, -1 when it fails; OnSize
    // places them; OnEraseBkgnd draws the title bar).
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_CREATE after default handling: 0, or -1 when the skin fails.
    int LoadSkin();
    void DrawTitle(CDC* dc);

    CODThemeBitmap m_bmpTitle;
    CODThemeBitmap m_bmpFrame;
    CODINIScript m_ini;
    CODCaptionButton m_btnClose;
    CODCaptionButton m_btnMax;
    CODCaptionButton m_btnMin;
    int m_bCloseExist = 0, m_bMaxExist = 0, m_bMinExist = 0;
    int m_bTitleRect = 0;
    int m_nT1 = 0, m_nT2 = 0;
    int m_nIconX = 0, m_nIconY = 0;
    CRect m_rcTitle;
    int m_bMaximized = 0;
    DWORD m_theme = 0;
    char m_szIni[128] = {};
    HICON m_hIcon = nullptr;
};

// Draws the title picture over `width` pixels at the top of `dc`: as a bar
// ([0, t1) left, [t2, w) right-aligned, [t1, t2) stretched between) or,
// when not a bar, whole at (0, 0).
void DrawTitlePicture(CODThemeBitmap& title, CDC* dc, int width, bool bar, int t1, int t2);

}  // namespace COD
