// Background builders (not windows): a back sprite composed to a size from
// nine skin pieces (ZWndBack_Ex) or one tiled piece (ZWndBack_Ex2), read
// from TAB tables whose rows are: image file or "null", left, top, right,
// bottom.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

class ZGraph;
class ZSprite;

class OSTREL_API ZWndBack {
public:
    explicit ZWndBack(ZGraph* graph) : m_pGraph(graph) {}
    virtual ~ZWndBack();
    ZWndBack(const ZWndBack&) = delete;
    ZWndBack& operator=(const ZWndBack&) = delete;

    virtual LONG Load(const char* file) = 0;
    virtual LONG Update(LONG w, LONG h) = 0;
    virtual LONG GetTitleHeight() { return 0; }
    virtual LONG GetLBorderWidth() { return 0; }
    virtual LONG GetRBorderWidth() { return 0; }
    virtual LONG GetDBorderHeight() { return 0; }

    LONG Create(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags);
    void Release();
    ZSprite* GetBackSpr() const { return m_pBackSpr; }

protected:
    // Sets the back sprite to (0, 0, w, h), growing its buffer when needed.
    LONG Resize(LONG w, LONG h);

    ZSprite* m_pBackSpr = nullptr;
    ZGraph* m_pGraph = nullptr;
};

class OSTREL_API ZWndBack_Ex : public ZWndBack {
public:
    // Pieces in table order: 0 top-left, 1 top, 2 top-right, 3 left border,
    // 4 middle, 5 right border, 6 bottom-left, 7 bottom, 8 bottom-right.
    ZWndBack_Ex(ZGraph* graph, const char* file);
    ~ZWndBack_Ex() override;

    // 0, or 0x80004005 after "ZWndBack_Ex::Load(%s) fail!" when the table
    // is short, an image does not load, a cell is not a number or a piece
    // is empty (the pieces read before stay).
    LONG Load(const char* file) override;
    LONG Update(LONG w, LONG h) override;
    LONG GetTitleHeight() override;
    LONG GetLBorderWidth() override;
    LONG GetRBorderWidth() override;
    LONG GetDBorderHeight() override;
    ZSprite* GetPiece(int i) const { return i >= 0 && i < 9 ? m_pPieces[i] : nullptr; }
    void Release();

private:
    ZSprite* m_pPieces[9] = {};
};

class OSTREL_API ZWndBack_Ex2 : public ZWndBack {
public:
    ZWndBack_Ex2(ZGraph* graph, const char* file);
    ~ZWndBack_Ex2() override;

    LONG Load(const char* file) override;
    LONG Update(LONG w, LONG h) override;
    void Release();

private:
    ZSprite* m_pTile = nullptr;
};
