// Tile maps for game modules.
//
// A ZGameMap is an ordered set of layers of equal width and height in cells.
// Each layer (ZGameMapLayer) has 1-, 2- or 4-byte cells, a name, a kind
// ("state" 1 to 7) and a shown flag. Kind 7 layers are edge layers: they
// keep a terrain grid and show, in each cell, the terrain value plus an
// edge-transition mask (0-15) computed from the neighbours.
//
// Maps are stored in the binary ".MAP" format (little-endian):
//   0  ".MAP"            4  header size, 20      8  version 0x10000
//   12 layer count       16 tile size in pixels  20 width  24 height (cells)
//   28 count x 40-byte entries {name[32] NUL-terminated, u32 state, u32 cell size}
//   then each layer's rows in layer order (the terrain grid of edge layers).
// or described, without cells, by a TAB table (name, state, cell size) that
// LoadLayer reads.
//
// The files come with game packages downloaded from servers, so the reader
// trusts nothing: every size is checked against what the file holds before
// anything is allocated, and a file that fails any check leaves an empty map
// and returns 0x80004005 after logging why.
//
// ZGameMapView_Tile turns cell values into tiles of tile-sheet images and
// records a window of a layer onto a sprite through the render engine.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>

class ZFile;
class ZGraph;
class ZSprite;

// Layer kinds. 1, 2, 6 and 7 take their cell size from the file or table;
// 3, 4 and 5 always hold 4-byte cells.
constexpr DWORD ZGAMEMAP_STATE_MIN = 1;
constexpr DWORD ZGAMEMAP_STATE_EDGE = 7;

class OSTREL_API ZGameMapLayer {
public:
    // Size 0 x 0, shown. The name is cut to 31 bytes.
    ZGameMapLayer(const char* name, DWORD state);
    virtual ~ZGameMapLayer() = default;
    // Not copyable. The grid belongs to the layer class behind this one, so a
    // copy made here could take the width, height, name and kind but never
    // the cells: assigning one layer to another through this class would
    // leave a layer whose size names cells its grid does not have, and every
    // cell access past its own grid would run off the allocation.
    ZGameMapLayer(const ZGameMapLayer&) = delete;
    ZGameMapLayer& operator=(const ZGameMapLayer&) = delete;

    // Allocates a zeroed grid of width x height cells (0 x 0 frees it).
    // 0, or 0x80004005 for a negative or too large size.
    virtual LONG Create(LONG width, LONG height) = 0;
    // Cells outside the grid read 0; writes there are ignored and give 0.
    virtual DWORD GetCell(LONG x, LONG y) = 0;
    // The value stored (cut to the cell width).
    virtual DWORD SetCell(LONG x, LONG y, DWORD value) = 0;
    virtual int GetCellSize() = 0;
    // Rows of width x cell size bytes. 0, or 0x80004005 when the file moves
    // fewer bytes than that (a short read leaves the grid zeroed).
    virtual LONG Save(ZFile* file) = 0;
    virtual LONG Load(ZFile* file) = 0;

    void SetShow(bool show) { m_bShow = show ? 1 : 0; }
    bool IsShow() const { return m_bShow != 0; }
    const char* GetName() const { return m_szName; }
    LONG GetWidth() const { return m_nWidth; }
    LONG GetHeight() const { return m_nHeight; }
    DWORD GetState() const { return m_dwState; }

    // Largest width or height a layer takes, and the most cells.
    static constexpr LONG kMaxSide = 32768;
    static constexpr uint64 kMaxCells = uint64{1} << 26;

protected:
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    BYTE m_bShow = 1;
    char m_szName[32] = {};
    DWORD m_dwState = 0;
};

class OSTREL_API ZGameMap {
public:
    ZGameMap() = default;
    // LoadMap(file) when `map` is true, else LoadLayer(file).
    ZGameMap(const char* file, bool map);
    ~ZGameMap() { Release(); }
    ZGameMap(const ZGameMap&) = delete;
    ZGameMap& operator=(const ZGameMap&) = delete;

    // Gives every layer a zeroed width x height grid. The first layer that
    // fails releases the map and logs "ZGameMap::Init() %d Layer Init Fail!".
    LONG Init(LONG width, LONG height);
    // Deletes every layer; the count becomes 0.
    void Release();
    // Writes the map. A map without layers or grids is refused before the
    // file is touched.
    LONG SaveMap(const char* file);
    // Replaces the map with the file's layers; 0 on success. A file whose
    // version is not 0x10000 gives 0 too, and an empty map: no layers and
    // the tile size as it was. On failure the map is empty as well.
    LONG LoadMap(const char* file);
    // The same reader over a file's bytes held in memory (`name` names it in
    // the log only).
    LONG LoadMap(const void* data, size_t size, const char* name);
    // Layers from a TAB table; no grids (Init follows).
    LONG LoadLayer(const char* file);

    // Null outside 0 .. count-1.
    ZGameMapLayer* GetLayer(int index);
    int GetLayerCount() const { return m_nLayers; }
    // Of layer 0; 0 without layers.
    LONG GetWidth();
    LONG GetHeight();
    // Tile size in pixels (16 by default); 0 or less is refused.
    void SetTileSize(int size) {
        if (size > 0) m_nTileSize = size;
    }
    int GetTileSize() const { return m_nTileSize; }

    // Most layers a map takes.
    static constexpr int kMaxLayers = 256;

private:
    LONG Read(ZFile& file, const char* name);
    // Appends a layer of the kind `state` and `cellSize` select; null for an
    // unknown state (`stateError` set) or cell size.
    static ZGameMapLayer* MakeLayer(const char* name, DWORD state, DWORD cellSize, bool& stateError);

    ZGameMapLayer** m_ppLayers = nullptr;
    int m_nLayers = 0;
    int m_nTileSize = 16;
};

class OSTREL_API ZGameMapView_Tile {
public:
    ZGameMapView_Tile() = default;
    ~ZGameMapView_Tile() { Release(); }
    ZGameMapView_Tile(const ZGameMapView_Tile&) = delete;
    ZGameMapView_Tile& operator=(const ZGameMapView_Tile&) = delete;

    void SetGraph(ZGraph* graph) { m_pGraph = graph; }
    ZGraph* GetGraph() const { return m_pGraph; }
    // Tile size in pixels (16 by default), used by the next Init; 0 or less
    // is refused.
    void SetTileSize(int size) {
        if (size > 0) m_nTileSize = size;
    }
    int GetTileSize() const { return m_nTileSize; }

    // Reads the tile-sheet table: one row per sheet; column 1 of row 0 the
    // number 1; column 2 the image; columns 3-6 the sheet's rectangle in it.
    // Images load through the device set by SetGraph. Any failure releases
    // the sheets read so far and returns 0x80004005.
    LONG Init(const char* file);
    void Release();

    int GetSheetCount() const { return m_nSheets; }
    // The first cell value of a sheet (0 for sheet 0 or below).
    DWORD GetBeginTileData(int sheet);
    // Tiles per row of a sheet (0 outside the sheets).
    LONG GetTileNums_W(int sheet);

    // Records the layer's cells from (column, row) on into `area` of the
    // target, one tile every tile size pixels, with Blt_ck when `colourKey`
    // is true, else Blt. Cells outside the layer and values no sheet holds
    // are skipped. The fourth and fifth arguments are not used.
    void Draw(ZSprite& target, ZGameMapLayer& layer, RECT& area, LONG, LONG, LONG column, LONG row,
              bool colourKey);

protected:
    // The sheet holding a cell value and the tile's column (x) and row (y)
    // in it; -1 when no sheet does.
    int GetTileSrc(DWORD value, LONG& x, LONG& y);

private:
    ZGraph* m_pGraph = nullptr;
    ZSprite** m_ppSheets = nullptr;
    DWORD* m_pTileCounts = nullptr;
    int m_nSheets = 0;
    int m_nTileSize = 16;
};
