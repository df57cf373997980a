// The layer classes behind ZGameMapLayer: plain grids of 8-, 16- and 32-bit
// cells, and edge layers, which keep a terrain grid and show terrain + the
// edge-transition mask of each cell.
#pragma once

#include "Base/ZFile.h"
#include "map/ZGameMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Failing the build on a big-endian target keeps files written here byte-for-byte identical to
// what every build reads back.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "map files are read and written as memory images");

// A width by height grid of T stored row by row. Reads outside the grid give 0, and writes outside
// it change nothing and return 0.
template <class T>
class ZGameMapLayerT : public ZGameMapLayer {
public:
    ZGameMapLayerT(const char* name, DWORD state) : ZGameMapLayer(name, state) {}

    LONG Create(LONG width, LONG height) override {
        // Negative sizes, a side over kMaxSide, or more than kMaxCells cells are refused. The
        // product is taken in 64 bits so it cannot wrap before the check. On failure the old grid
        // and its size stay as they were.
        if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
            static_cast<uint64>(width) * static_cast<uint64>(height) > kMaxCells)
            return ZFAIL;
        // A zero side makes both sides zero, so Create(5, 0) gives a 0×0 grid rather than width 5
        // with no rows.
        if (width == 0 || height == 0) width = height = 0;
        // assign drops every old cell and zero-fills the new ones, so a re-Create never keeps old
        // data.
        m_cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), T{0});
        m_nWidth = width;
        m_nHeight = height;
        return ZOK;
    }
    DWORD GetCell(LONG x, LONG y) override { return Inside(x, y) ? m_cells[Index(x, y)] : 0; }
    DWORD SetCell(LONG x, LONG y, DWORD value) override {
        if (!Inside(x, y)) return 0;
        // The value is cut to T's width and the cut value is returned: on an 8-bit layer,
        // SetCell(0, 0, 0x1234) stores and returns 0x34.
        m_cells[Index(x, y)] = static_cast<T>(value);
        return static_cast<T>(value);
    }
    int GetCellSize() override { return static_cast<int>(sizeof(T)); }
    LONG Save(ZFile* file) override { return SaveCells(file, m_cells); }
    LONG Load(ZFile* file) override { return LoadCells(file, m_cells); }

    bool Inside(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
    // Raw and SetRaw do no bounds check, so callers must have checked Inside first.
    T Raw(LONG x, LONG y) const { return m_cells[Index(x, y)]; }
    void SetRaw(LONG x, LONG y, T value) { m_cells[Index(x, y)] = value; }

protected:
    size_t Index(LONG x, LONG y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x);
    }
    // The file holds only the cell bytes and no size, so a Load must follow a Create with the same
    // width and height. An empty grid writes nothing and succeeds.
    static LONG SaveCells(ZFile* file, const std::vector<T>& cells) {
        const size_t bytes = cells.size() * sizeof(T);
        if (!file) return ZFAIL;
        if (bytes == 0) return ZOK;
        return file->Write(cells.data(), static_cast<DWORD>(bytes)) == bytes ? ZOK : ZFAIL;
    }
    static LONG LoadCells(ZFile* file, std::vector<T>& cells) {
        const size_t bytes = cells.size() * sizeof(T);
        if (!file) return ZFAIL;
        if (bytes == 0) return ZOK;
        // A short read zeroes every cell, so a failed load never leaves a half-filled grid.
        if (file->Read(cells.data(), static_cast<DWORD>(bytes)) == bytes) return ZOK;
        std::fill(cells.begin(), cells.end(), T{0});
        return ZFAIL;
    }

    std::vector<T> m_cells;
};

using ZGameMapLayer8 = ZGameMapLayerT<BYTE>;
using ZGameMapLayer16 = ZGameMapLayerT<uint16>;
using ZGameMapLayer32 = ZGameMapLayerT<uint32>;

// The base grid holds the visible cells and m_terrain holds what callers set. Only m_terrain is
// saved and loaded, and the visible cells are recomputed from it.
template <class T>
class ZGameMapEdgeLayerT : public ZGameMapLayerT<T> {
    using Base = ZGameMapLayerT<T>;

public:
    ZGameMapEdgeLayerT(const char* name, DWORD state) : Base(name, state), m_terrain("", state) {}

    LONG Create(LONG width, LONG height) override {
        // If the terrain grid cannot be made, the visible grid drops to 0×0 rather than differing
        // in size from the terrain.
        if (Base::Create(width, height) != ZOK) return ZFAIL;
        if (m_terrain.Create(width, height) != ZOK) {
            Base::Create(0, 0);
            return ZFAIL;
        }
        return ZOK;
    }
    // Writes the terrain, then brings the cell and its eight neighbours to
    // terrain + mask, as a reload of the map would show them.
    DWORD SetCell(LONG x, LONG y, DWORD value) override {
        if (!this->Inside(x, y)) return 0;
        m_terrain.SetRaw(x, y, static_cast<T>(value));
        for (LONG dy = -1; dy <= 1; ++dy)
            for (LONG dx = -1; dx <= 1; ++dx)
                if (this->Inside(x + dx, y + dy)) Refresh(x + dx, y + dy);
        // Returns the visible value, terrain plus mask, which may differ from the value passed in.
        return this->Raw(x, y);
    }
    LONG Save(ZFile* file) override { return m_terrain.Save(file); }
    LONG Load(ZFile* file) override {
        // Every cell is recomputed even after a failed load (which left the terrain zeroed), so
        // the visible grid always matches the terrain.
        const LONG result = m_terrain.Load(file);
        for (LONG y = 0; y < this->m_nHeight; ++y)
            for (LONG x = 0; x < this->m_nWidth; ++x) Refresh(x, y);
        return result;
    }

    // Bits 8, 4, 2, 1 for the upper-left, upper-right, lower-left and
    // lower-right corners: set when the three neighbours toward that corner
    // hold the cell's own (non-zero) terrain.
    DWORD Mask(LONG x, LONG y) const {
        const T t = m_terrain.Raw(x, y);
        // Terrain 0 counts as empty and never gets a mask.
        if (t == 0) return 0;
        const LONG w = this->m_nWidth, h = this->m_nHeight;
        auto same = [&](LONG cx, LONG cy) { return m_terrain.Raw(cx, cy) == t; };
        DWORD mask = 0;
        // For a 3×3 block all of terrain 5, the centre gets 8|4|2|1 = 15 and shows 20. The corner
        // (0,0) has only its lower-right trio inside the grid, so it shows 5 + 1 = 6.
        if (x > 0 && y > 0 && same(x - 1, y - 1) && same(x, y - 1) && same(x - 1, y)) mask |= 8;
        if (x < w - 1 && y > 0 && same(x + 1, y - 1) && same(x, y - 1) && same(x + 1, y)) mask |= 4;
        if (x > 0 && y < h - 1 && same(x - 1, y + 1) && same(x - 1, y) && same(x, y + 1)) mask |= 2;
        if (x < w - 1 && y < h - 1 && same(x + 1, y + 1) && same(x + 1, y) && same(x, y + 1)) mask |= 1;
        return mask;
    }

private:
    // The sum is taken in T's range: on an 8-bit layer, terrain 250 with mask 15 shows 9.
    void Refresh(LONG x, LONG y) { this->SetRaw(x, y, static_cast<T>(m_terrain.Raw(x, y) + Mask(x, y))); }

    // Always the same size as the visible grid, because Create keeps the two in step.
    ZGameMapLayerT<T> m_terrain;
};

using ZGameMapEdgeLayer8 = ZGameMapEdgeLayerT<BYTE>;
using ZGameMapEdgeLayer16 = ZGameMapEdgeLayerT<uint16>;
using ZGameMapEdgeLayer32 = ZGameMapEdgeLayerT<uint32>;
