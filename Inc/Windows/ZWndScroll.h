// ZWndScroll: a scroll bar drawn with lines or skin sprites. Presses on
// its buttons, thumb or track move the thumb and send WM_VSCROLL (vertical
// bar) or WM_HSCROLL to the parent window: SB_LINEDOWN / SB_LINEUP (lParam
// 1), SB_BOTTOM (lParam 0), or SB_THUMBPOSITION with lParam = area x
// position / maximum. A bar whose track has no length ignores presses.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#endif

constexpr DWORD ZWNDSCR_KEYED = 0x1;
constexpr DWORD ZWNDSCR_ARROWS = 0x2;
constexpr DWORD ZWNDSCR_FRAME = 0x4;
constexpr DWORD ZWNDSCR_SPRITES = 0x8;
constexpr DWORD ZWNDSCR_FILL = 0x10;
constexpr DWORD ZWNDSCR_DRAG = 0x20;
constexpr DWORD ZWNDSCR_FIRST_HELD = 0x40;
constexpr DWORD ZWNDSCR_SECOND_HELD = 0x80;
constexpr DWORD ZWNDSCR_VERTICAL = 0x800;
constexpr DWORD ZWNDSCR_OWNS = 0x8000;

class OSTREL_API ZWndScroll : public OstrelWnd {
public:
    ZWndScroll() = default;
    ~ZWndScroll() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id);
    // Lines and fill; block and thumb sizes from the bar's thickness.
    void SetDefault();
    void SetSprite(ZSprite* sprite, int index, bool key);
    void SetSprite(ZSprite* skin, int index, RECT& r, bool key);
    void SetColor(DWORD background, DWORD lines) {
        m_dwColor[0] = background;
        m_dwColor[1] = lines;
    }
    void SetBlockSize(DWORD block, DWORD thumb);
    LONG GetBlockSize() const { return m_nBlock; }
    void SetArea(LONG area);
    void SetPos(LONG pos) {
        if (pos <= m_nMax) m_nPos = pos;
    }
    LONG GetPos() const { return m_nPos; }
    LONG GetMax() const { return m_nMax; }
    LONG GetStep() const { return m_nStep; }
    LONG GetArea() const { return m_nArea; }
    void SetVertical(bool vertical) { vertical ? AddState(ZWNDSCR_VERTICAL) : SubState(ZWNDSCR_VERTICAL); }
    void Down();
    void UpAll() { SubState(ZWNDSCR_DRAG | ZWNDSCR_FIRST_HELD | ZWNDSCR_SECOND_HELD); }
    LONG LoadBitmapW(const char*, bool, LONG, LONG) { return 0; }
    void Release();

    void Draw(RECT* rect) override;

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnLButtonUp(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnTimer(DWORD wParam, DWORD lParam);

private:
    bool Vertical() const { return (m_dwState & ZWNDSCR_VERTICAL) != 0; }
    LONG Length() const { return Vertical() ? GetHeight() : GetWidth(); }
    // The press's offset along the bar.
    LONG Along(DWORD lParam) const;
    void Send(WPARAM code, LPARAM lParam);
    LPARAM ThumbParam() const;
    void UpdateMax();
    void FreeSprites();

    LONG m_nBlock = 0;
    LONG m_nThumb = 0;
    DWORD m_dwColor[2] = {0xFFFFFFFF, 0};
    ZSprite* m_pSpr[6] = {};
    LONG m_nStep = 1;
    LONG m_nPos = 0;
    LONG m_nMax = 0;
    LONG m_nArea = 0;
};
