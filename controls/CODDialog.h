// The kit's skinned dialog base: a title bar (or a whole-dialog picture),
// close (18) and minimise (17) buttons, a 17-pixel frame and a caption,
// from a skin INI (section "GeneralInfo") loaded at construction. Neither
// Enter, Esc nor the close button ends it by itself: OnOK and OnCancel are
// empty; a derived dialog that wants them restores CDialog's. Enter posts
// WM_COMMAND with the default button id when one is set.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODCaptionButton.h"
#include "controls/CODFont.h"
#include "controls/CODINIScript.h"

namespace COD {

class COD_API CODDialog : public CDialog {
    DECLARE_DYNAMIC(CODDialog)
public:
    // A dialog from template `templateId`. The skin (path in code page 936)
    // and the caption (at most 63 bytes; a longer one is refused) are taken
    // at once.
    CODDialog(const char* skinIni, const char* caption, UINT templateId, CWnd* parent, DWORD theme);
    // The same for a dialog created later (modeless).
    CODDialog(const char* skinIni, const char* caption, DWORD theme);
    ~CODDialog() override;

    void SetDefaultButton(UINT id) { m_nDefaultBtn = id; }
    UINT GetDefaultButton() const { return m_nDefaultBtn; }
    DWORD GetThemeColor() const { return m_theme; }
    // Ignores an empty text and one over 63 bytes; repaints the title when
    // the dialog is visible.
    void SetCaption(const char* text);
    const char* GetCaption() const { return m_szCaption; }
    // The client rectangle below the title bar.
    void GetClientRect(LPRECT rect) const;
    const CRect& GetTitleRect() const { return m_rcTitle; }
    CODCaptionButton* GetCaptionButton(UINT id);
    CODThemeBitmap& GetTitleBitmap() { return m_bmpTitle; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    // The skin's handlers, in the message map: a derived dialog that maps
    // these messages itself calls them first (OnCreate makes the caption
    // buttons, -1 when the skin is broken; OnSize places them and shapes
    // the window; OnEraseBkgnd draws title, frame and caption).
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Command 18: the dialog's OnCancel.
    virtual void OnBtnClose() { OnCancel(); }
    void DrawSkin(CDC* dc);
    void LoadSkin(const char* skinIni);

    CODThemeBitmap m_bmpTitle;
    CODThemeBitmap m_bmpFrame;
    CODINIScript m_ini;
    CODCaptionButton m_btnClose;
    CODCaptionButton m_btnMin;
    int m_bCloseExist = 0, m_bMinExist = 0;
    int m_bTitleRect = 0;
    int m_nT1 = 0, m_nT2 = 0;
    CRect m_rcTitle;
    DWORD m_theme = 0;
    char m_szCaption[64] = {};
    CODFont m_captionFont;
    UINT m_nDefaultBtn = 0;
    // An INI was found but a picture it needs was not: creation fails.
    bool m_skinBroken = false;
};

}  // namespace COD
