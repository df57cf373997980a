// ZWndButton: a skinned push button with four state images (0 normal,
// 1 mouse over, 2 disabled, 3 pushed) that notifies its parent window with
// the button's message (WM_COMMAND by default), wParam = its id and lParam
// one of the ZWND_NOTIFY codes:
//  - PRESS when the second mouse button goes down while the other is held;
//  - CLICK on a left release to the parent when the press started on the
//    button, and to the grandparent window on every left release;
//  - RCLICK on every right release.
// Ostrel3::LoadButton builds one from an image strip or a state table.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

class VirtualOstrelWnd;

// Button state bits.
constexpr DWORD ZWNDBTN_KEYED = 0x1;
constexpr DWORD ZWNDBTN_CAPTION = 0x2;
constexpr DWORD ZWNDBTN_SPRITES = 0x4;
constexpr DWORD ZWNDBTN_PUSHED = 0x400;
constexpr DWORD ZWNDBTN_OVER = 0x800;
constexpr DWORD ZWNDBTN_LDOWN = 0x1000;
constexpr DWORD ZWNDBTN_RDOWN = 0x2000;

class OSTREL_API ZWndButton : public OstrelWnd {
public:
    ZWndButton() = default;
    ~ZWndButton() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    // The widget window (1x1 at the corner) and the logical rect (x, y, w, h).
    // 0, or 0x80004005 when the window cannot be made.
    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id);

    // Four frames stacked top to bottom: normal, select, disable, push.
    LONG LoadBitmapW(const char* file, bool key, LONG kx, LONG ky);
    // Four frames side by side: normal, select, push, disable; creates the
    // window under `parent` and joins its children.
    LONG LoadEx(ZGraph* graph, const char* file, int x, int y, DWORD id, OstrelWnd* parent, DWORD message);
    void SetSprite(ZSprite* skin, int index, RECT& r, bool key);
    LONG Load(const char*) {
        AddState(ZWNDBTN_SPRITES);
        return 0;
    }
    void SetTextColor(DWORD colour) { m_dwTextColor = colour; }
    void SetMessage(DWORD message) { m_dwMessage = message; }
    DWORD GetMessage() const { return m_dwMessage; }
    ZSprite* GetSprite(int index) const { return index >= 0 && index < 4 ? m_pSpr[index] : nullptr; }
    LONG GetWidth() const;
    LONG GetHeight() const;
    void Release();

    void DrawWndItem(RECT* rect) override;
    bool IsIn(LONG x, LONG y) override;

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnLButtonUp(DWORD wParam, DWORD lParam);
    int OnRButtonDown(DWORD wParam, DWORD lParam);
    int OnRButtonUp(DWORD wParam, DWORD lParam);
    int OnLButtonDblClk(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnMouseLeave(DWORD wParam, DWORD lParam);
    int OnTimer(DWORD wParam, DWORD lParam);
    int OnDestroy(DWORD wParam, DWORD lParam);

private:
    // Cuts four frames of `image` into the sprites in `order`.
    void CutFrames(ZSprite* image, bool vertical, const int order[4]);
    ZSprite* ChosenSprite() const;
    void Notify(HWND target, DWORD code);

    ZSprite* m_pSpr[4] = {};
    DWORD m_dwTextColor = 0;
    DWORD m_dwMessage = WM_COMMAND;
};

namespace Ostrel3 {
// Fills `button` from `file` (a ".txt" state table, else a four-frame strip
// side by side), creates its window under `parentWindow`, adds it to
// `parent` and sets its rect at pos's corner with the size of its normal
// image. 0, or 0x80004005 (logged; no window) when an image, a table row or
// a rectangle cell is missing or bad.
OSTREL_API LONG LoadButton(ZWndButton& button, const char* file, ZGraph* graph, DWORD loadFlags, bool key, const char* name,
                DWORD style, const RECT& pos, HWND parentWindow, VirtualOstrelWnd& parent, DWORD id,
                DWORD message);
}  // namespace Ostrel3
