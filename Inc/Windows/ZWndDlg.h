// ZWndDlg: a sub-dialog drawn from its back sprite, which the user drags
// with the left button (bit 7) together with all its children.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

// ZWNDDLG_DRAGGABLE (0x80) lets the user drag the dialog; ZWNDDLG_DRAGGING (0x400) is a separate
// bit from it.
constexpr DWORD ZWNDDLG_KEYED = 0x1;
constexpr DWORD ZWNDDLG_DRAGGABLE = 0x80;
constexpr DWORD ZWNDDLG_DRAGGING = 0x400;

class OSTREL_API ZWndDlg : public OstrelWnd {
public:
    ZWndDlg() = default;
    // Defaulted, unlike the other widgets' destructors: the dialog frees nothing of its own here.
    ~ZWndDlg() override = default;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    LONG LoadBitmapW(const char* file, bool key, LONG kx, LONG ky);
    void SetSprite(ZSprite* skin, RECT& r, bool key);
    LONG GetWidth() const;
    LONG GetHeight() const;

    void DrawWndItem(RECT* rect) override;
    bool IsIn(LONG x, LONG y) override;
    // Does nothing in this class; because it is virtual, a derived dialog can give it a body.
    virtual void Active(bool) {}

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnLButtonUp(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnMouseLeave(DWORD wParam, DWORD lParam);

private:
    void StopDrag();
    // Both start at 0 and are kept only by the dialog itself.
    LONG m_nAnchorX = 0;
    LONG m_nAnchorY = 0;
};
