// A two-dimensional array of cells, `width` columns by `height` rows.
//
// Cells outside the table are never read or written: GetData out of range
// logs the call and hands back a scratch cell holding the fill value, and
// SetData out of range does nothing.
#pragma once

#include "Base/ZDebug.h"
#include "Base/ZType.h"

#include <cstddef>
#include <new>
#include <vector>

template <class T>
class ZTable {
public:
    ZTable() = default;
    virtual ~ZTable() { Free(); }
    ZTable(const ZTable&) = delete;
    ZTable& operator=(const ZTable&) = delete;

    // Makes a width x height table with every cell set to `fill`, dropping
    // any previous one. Returns 0, or 0x80004005 for a size below 1 or one
    // too large to allocate.
    int32 Init(int width, int height, const T& fill = T()) {
        Free();
        if (width <= 0 || height <= 0 || static_cast<size_t>(width) > kMaxCells / static_cast<size_t>(height))
            return ZRet(ZFAIL, "ZTable::Init(%d, %d) invalid size!", width, height);
        try {
            m_cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
        } catch (const std::bad_alloc&) {
            return ZRet(ZFAIL, "ZTable::Init(%d, %d) out of memory!", width, height);
        }
        m_width = width;
        m_height = height;
        m_fill = fill;
        return ZOK;
    }

    bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    T& GetData(int x, int y) {
        if (InRange(x, y)) return m_cells[Index(x, y)];
        Debug("ZTable::GetData(%d, %d) outside %d x %d!", x, y, m_width, m_height);
        m_outside = m_fill;
        return m_outside;
    }
    const T& GetData(int x, int y) const {
        if (InRange(x, y)) return m_cells[Index(x, y)];
        Debug("ZTable::GetData(%d, %d) outside %d x %d!", x, y, m_width, m_height);
        return m_fill;
    }
    void SetData(int x, int y, const T& value) {
        if (InRange(x, y)) m_cells[Index(x, y)] = value;
    }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Frees the cells; the table is 0 x 0 afterwards and cells outside it
    // read as T() (the fill may have pointed into storage that goes too).
    void Free() {
        std::vector<T>().swap(m_cells);
        m_width = 0;
        m_height = 0;
        m_fill = T();
        m_outside = T();
    }

private:
    static constexpr size_t kMaxCells = size_t{1} << 28;
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(m_width) + x; }

    std::vector<T> m_cells;
    int m_width = 0;
    int m_height = 0;
    T m_fill{};
    T m_outside{};
};
