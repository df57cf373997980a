// Background builders: nine pieces or one tile composed to a size.
#include "Windows/ZWndBack.h"

#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Windows/WndTile.h"
#include "Windows/WndWidget.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

#include <algorithm>
#include <cstring>

using wndtile::PieceH;
using wndtile::PieceW;

ZWndBack::~ZWndBack() { ZWndBack::Release(); }

// Without a device nothing is touched; otherwise the old background is freed first, so a failed
// creation leaves the handle as CreateSprite returned it.
LONG ZWndBack::Create(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) {
    if (!m_pGraph) return ZFAIL;
    wndwidget::FreeSprite(m_pGraph, m_pBackSpr);
    m_pBackSpr = m_pGraph->CreateSprite(w, h, mode, flags);
    return m_pBackSpr ? 0 : ZFAIL;
}

void ZWndBack::Release() {
    if (m_pGraph) m_pGraph->ReleaseZSprite(m_pBackSpr);
    else wndwidget::FreeSprite(nullptr, m_pBackSpr);
}

// A buffer at least w by h is reused by shrinking its rectangle: a 200x100 buffer with Resize(150,
// 80) only gets rectangle 0,0,150,80, while Resize(250, 80) allocates a 250x80 one. The new buffer
// keeps the old colour mode and flags, or the device default, and the old one is freed only after
// the new one exists.
LONG ZWndBack::Resize(LONG w, LONG h) {
    if (!m_pGraph || w <= 0 || h <= 0) return ZFAIL;
    const SPRITE_DATA* d = m_pBackSpr ? m_pBackSpr->GetData() : nullptr;
    if (d && w <= d->nWidth && h <= d->nHeight) {
        m_pBackSpr->SetRect(0, 0, w, h);
        return 0;
    }
    const OSTREL_COLOR_MODE mode = d ? d->nColorMode : m_pGraph->GetDefaultColorMode();
    const DWORD flags = d ? d->dwFlags : 0;
    ZSprite* grown = m_pGraph->CreateSprite(w, h, mode, flags);
    if (!grown) return ZFAIL;
    wndwidget::FreeSprite(m_pGraph, m_pBackSpr);
    m_pBackSpr = grown;
    m_pBackSpr->SetRect(0, 0, w, h);
    return 0;
}

namespace {

// Reads one piece row: "null" leaves it absent. 0, or ZFAIL (logged by
// the caller) for a bad cell, an empty rectangle or an image that does not
// load.
LONG LoadPiece(ZGraph* graph, ZExcelTable& table, int row, ZSprite*& piece) {
    // Column 0 holds the image name and columns 1 to 4 the left, top, right and bottom of the
    // piece; "null" returns 0 and keeps whatever piece was there.
    const char* image = table.GetData(0, row);
    if (std::strcmp(image, "null") == 0) return 0;
    LONG v[4];
    for (int c = 0; c < 4; ++c)
        if (!wndwidget::ParseUnsigned(table.GetData(1 + c, row), v[c])) return ZFAIL;
    if (v[2] <= v[0] || v[3] <= v[1]) return ZFAIL;
    ZSprite* loaded = graph ? graph->Load(image, 1) : nullptr;
    if (!loaded) return ZFAIL;
    const SPRITE_DATA* d = loaded->GetData();
    // Left and top must fall inside the image; right and bottom are clamped to it, so cells
    // 0,0,100,40 on a 64x32 image give rectangle 0,0,64,32.
    if (!d || v[0] >= d->nWidth || v[1] >= d->nHeight) {
        graph->ReleaseZSprite(loaded);
        return ZFAIL;
    }
    loaded->SetRect(v[0], v[1], std::min<LONG>(v[2], d->nWidth), std::min<LONG>(v[3], d->nHeight));
    // The previous piece is released only once the new one has loaded and been cut.
    wndwidget::FreeSprite(graph, piece);
    piece = loaded;
    return 0;
}

}  // namespace

// ---- nine pieces ------------------------------------------------------------------------

ZWndBack_Ex::ZWndBack_Ex(ZGraph* graph, const char* file) : ZWndBack(graph) {
    // The result of Load is not kept; a failed load leaves the pieces that were absent still
    // absent.
    if (file) Load(file);
}

ZWndBack_Ex::~ZWndBack_Ex() { ZWndBack_Ex::Release(); }

void ZWndBack_Ex::Release() {
    for (ZSprite*& p : m_pPieces) wndwidget::FreeSprite(m_pGraph, p);
}

LONG ZWndBack_Ex::Load(const char* file) {
    ZExcelTable table;
    table.Load(file);
    // Rows 0 to 8 are the top-left, top, top-right, left, middle, right, bottom-left, bottom and
    // bottom-right pieces, as Update places them.
    if (table.GetRow() < 9 || table.GetCol() < 5) return ZRet(ZFAIL, "ZWndBack_Ex::Load(%s) fail!", file);
    for (int i = 0; i < 9; ++i)
        if (LoadPiece(m_pGraph, table, i, m_pPieces[i]) != 0) return ZRet(ZFAIL, "ZWndBack_Ex::Load(%s) fail!", file);
    return 0;
}

LONG ZWndBack_Ex::GetTitleHeight() { return PieceH(m_pPieces[0]); }
LONG ZWndBack_Ex::GetLBorderWidth() { return PieceW(m_pPieces[3]); }
LONG ZWndBack_Ex::GetRBorderWidth() { return PieceW(m_pPieces[5]); }
LONG ZWndBack_Ex::GetDBorderHeight() { return PieceH(m_pPieces[6]); }

// Regions are listed top row, middle bands, bottom row and composed in that order with keying.
// Where pieces overlap, later ones lie over earlier ones.
LONG ZWndBack_Ex::Update(LONG w, LONG h) {
    const LONG r = Resize(w, h);
    if (r != 0) return r;
    ZSprite* const* p = m_pPieces;
    // When the middle piece is the only one present, it is tiled over the whole background.
    bool onlyMiddle = p[4] != nullptr;
    for (int i = 0; i < 9; ++i)
        if (i != 4 && p[i]) onlyMiddle = false;
    if (onlyMiddle) {
        wndtile::Compose(m_pBackSpr, {{p[4], {0, 0, w, h}}}, true);
        return 0;
    }
    // The last present piece of three.
    auto lastH = [](ZSprite* a, ZSprite* b, ZSprite* c) {
        return c ? PieceH(c) : b ? PieceH(b) : a ? PieceH(a) : 0;
    };
    // Middle bands start below the top-left piece, or below the top piece when the top-left is
    // absent.
    const LONG title = p[0] ? PieceH(p[0]) : PieceH(p[1]);
    // A band is as tall as the right piece, else the middle, else the left.
    const LONG band = lastH(p[3], p[4], p[5]);
    const LONG bottom = lastH(p[6], p[7], p[8]);
    std::vector<wndtile::Region> regions;
    // One row of three: left piece, repeated middle piece, right piece.
    auto row = [&](ZSprite* l, ZSprite* m, ZSprite* rt, LONG top, LONG height, bool ownHeights) {
        const LONG hl = ownHeights ? PieceH(l) : height;
        const LONG hm = ownHeights ? PieceH(m) : height;
        const LONG hr = ownHeights ? PieceH(rt) : height;
        if (l) regions.push_back({l, {0, top, PieceW(l), top + hl}});
        // Absent side pieces have width 0, so the middle then reaches the edge.
        if (m) regions.push_back({m, {PieceW(l), top, w - PieceW(rt), top + hm}});
        if (rt) regions.push_back({rt, {w - PieceW(rt), top, w, top + hr}});
    };
    row(p[0], p[1], p[2], 0, 0, true);
    // The band > 0 test keeps the loop from never advancing. With h 100, title 20, bottom 10 and
    // band 30, rows start at 20, 50 and 80, the last cut to 10.
    if (band > 0)
        for (LONG y = title; y < h - bottom; y += band)
            row(p[3], p[4], p[5], y, std::min<LONG>(band, h - bottom - y), false);
    // The bottom row sits on the bottom edge, each piece by its own height.
    if (p[6]) regions.push_back({p[6], {0, h - PieceH(p[6]), PieceW(p[6]), h}});
    if (p[7]) regions.push_back({p[7], {PieceW(p[6]), h - PieceH(p[7]), w - PieceW(p[8]), h}});
    if (p[8]) regions.push_back({p[8], {w - PieceW(p[8]), h - PieceH(p[8]), w, h}});
    wndtile::Compose(m_pBackSpr, regions, true);
    return 0;
}

// ---- one tile ---------------------------------------------------------------------------

ZWndBack_Ex2::ZWndBack_Ex2(ZGraph* graph, const char* file) : ZWndBack(graph) {
    // As with the nine-piece form, a failed load leaves the tile absent.
    if (file) Load(file);
}

ZWndBack_Ex2::~ZWndBack_Ex2() { ZWndBack_Ex2::Release(); }

void ZWndBack_Ex2::Release() { wndwidget::FreeSprite(m_pGraph, m_pTile); }

LONG ZWndBack_Ex2::Load(const char* file) {
    ZExcelTable table;
    table.Load(file);
    // Only row 0 is read, with the same columns as one nine-piece row.
    if (table.GetRow() < 1 || table.GetCol() < 5 || LoadPiece(m_pGraph, table, 0, m_pTile) != 0)
        return ZRet(ZFAIL, "ZWndBack_Ex::Load(%s) fail!", file);
    return 0;
}

LONG ZWndBack_Ex2::Update(LONG w, LONG h) {
    const LONG r = Resize(w, h);
    if (r != 0) return r;
    // The single tile is repeated over the whole background.
    wndtile::Compose(m_pBackSpr, {{m_pTile, {0, 0, w, h}}}, true);
    return 0;
}
