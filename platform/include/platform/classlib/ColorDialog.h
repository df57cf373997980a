// CColorDialog: the 48 basic colours, the initial colour selected, OK and
// Cancel (no custom-colour editor). Modal on the caller's queue like every
// dialog; arrows move the selection, Enter is OK, Esc is Cancel.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/classlib/Wnd.h"

#ifndef CC_RGBINIT
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_ANYCOLOR 0x00000100
#endif

class PLATFORM_API CColorDialog : public CWnd {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

    // IDOK or IDCANCEL; -1 when the window cannot be made.
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }
    void SetCurrentColor(COLORREF color) { m_color = color; }

    static constexpr int kColumns = 8;
    static constexpr int kRows = 6;
    static const COLORREF kBasicColors[kColumns * kRows];
    // Where swatch `index` and the buttons sit, in client coordinates.
    static RECT SwatchRect(int index);
    static RECT OkRect();
    static RECT CancelRect();

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnClose();
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    void End(int result);
    void Select(int index);

    COLORREF m_color;
    CWnd* m_pParentWnd;
    int m_selected = -1;
    bool m_ended = false;
    int m_result = IDCANCEL;
};
