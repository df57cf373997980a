// ZGameMapView_Tile: tile sheets and drawing a layer through them.
#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Base/ZWordParser.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "map/ZGameMap.h"

#include <climits>
#include <new>

namespace {

// A table cell as a non-negative decimal number that fits a LONG.
bool ParseCoordinate(const char* text, LONG& value) {
    ZWordParser parser;
    ZParserObject out{};
    // A null cell, text that is not an unsigned number, or a number over INT32_MAX fails the whole
    // row.
    if (!text || parser.Parse(out, text) != ZPARSE_UINT || out.u32 > static_cast<uint32>(INT32_MAX)) return false;
    value = static_cast<LONG>(out.u32);
    return true;
}

}  // namespace

LONG ZGameMapView_Tile::Init(const char* file) {
    // Releasing first drops the sheets of any earlier Init, so a failed call leaves none loaded.
    Release();
    const char* name = file ? file : "";
    ZExcelTable table;
    if (file) table.Load(file);
    // Seven columns (the state, the image and four coordinates) before any
    // cell is read.
    ZWordParser parser;
    ZParserObject state{};
    // GetData takes the column first: the state is column 1 of row 0. It must parse as an unsigned
    // number and equal 1.
    if (table.GetRow() <= 0 || table.GetCol() < 7 || parser.Parse(state, table.GetData(1, 0)) != ZPARSE_UINT)
        return ZRet(ZFAIL, "ZGameMapView_Tile::Init(%s) file error!", name);
    if (state.u32 != 1) return ZRet(ZFAIL, "ZGameMapView_Tile::Init(%s) state error!", name);
    if (!m_pGraph) return ZRet(ZFAIL, "ZGameMapView_Tile::Init(%s) file error!", name);

    const int rows = table.GetRow();
    // Both arrays are sized for every row and zero-filled. m_nSheets counts only the sheets loaded
    // so far, so Release after a mid-way failure frees just those.
    m_ppSheets = new ZSprite*[static_cast<size_t>(rows)]();
    m_pTileCounts = new DWORD[static_cast<size_t>(rows)]();
    const int64 tileArea = static_cast<int64>(m_nTileSize) * m_nTileSize;
    for (int y = 0; y < rows; ++y) {
        LONG l = 0, t = 0, r = 0, b = 0;
        if (!ParseCoordinate(table.GetData(3, y), l) || !ParseCoordinate(table.GetData(4, y), t) ||
            !ParseCoordinate(table.GetData(5, y), r) || !ParseCoordinate(table.GetData(6, y), b) || r < l ||
            b < t) {
            Release();
            return ZRet(ZFAIL, "ZGameMapView_Tile::Init(%s) rect error!", name);
        }
        ZSprite* sheet = m_pGraph->Load(table.GetData(2, y), 1);
        if (!sheet) {
            Release();
            return ZRet(ZFAIL, "ZGameMapView_Tile::Init(%s) file error!", name);
        }
        sheet->SetRect(l, t, r, b);
        m_ppSheets[y] = sheet;
        // The tile count is the rect area divided by the tile area, rounded down. A 256×128 rect
        // with 32-pixel tiles holds 32768 / 1024 = 32 tiles, and partial edge tiles are dropped.
        m_pTileCounts[y] = static_cast<DWORD>(static_cast<int64>(r - l) * (b - t) / tileArea);
        m_nSheets = y + 1;
    }
    return ZOK;
}

void ZGameMapView_Tile::Release() {
    for (int i = 0; i < m_nSheets; ++i) {
        if (m_pGraph)
            m_pGraph->ReleaseZSprite(m_ppSheets[i]);
        else
            delete m_ppSheets[i];
    }
    delete[] m_ppSheets;
    delete[] m_pTileCounts;
    m_ppSheets = nullptr;
    m_pTileCounts = nullptr;
    m_nSheets = 0;
}

// A sheet's first tile value is the sum of the counts of all sheets before it. An index past the
// last sheet gives the total.
DWORD ZGameMapView_Tile::GetBeginTileData(int sheet) {
    DWORD first = 0;
    for (int i = 0; i < sheet && i < m_nSheets; ++i) first += m_pTileCounts[i];
    return first;
}

LONG ZGameMapView_Tile::GetTileNums_W(int sheet) {
    if (sheet < 0 || sheet >= m_nSheets) return 0;
    const RECT& r = m_ppSheets[sheet]->GetRect();
    return (r.right - r.left) / m_nTileSize;
}

// Subtracts each sheet's count in order until the value falls inside a sheet, then splits the rest
// by tiles per row. With counts {32, 16} and 8 tiles per row in sheet 1, value 45 leaves 13 in
// sheet 1, which is row 1, column 5. A value past every tile gives -1.
int ZGameMapView_Tile::GetTileSrc(DWORD value, LONG& x, LONG& y) {
    for (int i = 0; i < m_nSheets; ++i) {
        if (value >= m_pTileCounts[i]) {
            value -= m_pTileCounts[i];
            continue;
        }
        // A sheet narrower than a tile holds no tiles, so a value never
        // stops in it.
        const LONG perRow = GetTileNums_W(i);
        if (perRow <= 0) return -1;
        y = static_cast<LONG>(value / static_cast<DWORD>(perRow));
        x = static_cast<LONG>(value % static_cast<DWORD>(perRow));
        return i;
    }
    return -1;
}

// Layer cell (column, row) is drawn at area's top-left, and each further cell steps one tile size.
// Drawing stops at the area's edge or the layer's edge. Negative cells draw nothing but still
// advance the position, and a cell with no tile leaves the target untouched.
void ZGameMapView_Tile::Draw(ZSprite& target, ZGameMapLayer& layer, RECT& area, LONG, LONG, LONG column, LONG row,
                             bool colourKey) {
    const LONG ts = m_nTileSize;
    const LONG width = layer.GetWidth(), height = layer.GetHeight();
    LONG cy = row;
    for (LONG dy = area.top; dy < area.bottom && cy < height; dy += ts, ++cy) {
        if (cy < 0) continue;
        LONG cx = column;
        for (LONG dx = area.left; dx < area.right && cx < width; dx += ts, ++cx) {
            if (cx < 0) continue;
            LONG tx = 0, ty = 0;
            const int sheet = GetTileSrc(layer.GetCell(cx, cy), tx, ty);
            if (sheet < 0) continue;
            ZSprite* src = m_ppSheets[sheet];
            const RECT& r = src->GetRect();
            // The tile's source square is offset inside the sheet's rect by its column and row in
            // tiles.
            const LONG sl = r.left + ts * tx, st = r.top + ts * ty;
            if (colourKey)
                target.Blt_ck(dx, dy, src, sl, st, sl + ts, st + ts);
            else
                target.Blt(dx, dy, src, sl, st, sl + ts, st + ts);
        }
    }
}
