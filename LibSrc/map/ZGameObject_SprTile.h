// A still image with one byte of data per tile of a grid (type 0x10001).
#pragma once

#include "map/ZGameMapLayers.h"
#include "map/ZGameObject.h"

class ZGameObject_SprTile : public ZGameObject_Spr {
public:
    // From an open "obj." file positioned after the type field.
    ZGameObject_SprTile(ZFile& file, ZGraph* graph);

    DWORD GetRectTileSize() override { return m_dwTileSize & 0xFFFF; }
    LONG GetWidth_Tile() override { return m_grid.GetWidth(); }
    LONG GetHeight_Tile() override { return m_grid.GetHeight(); }
    void SetTileData(int x, int y, DWORD value) override { m_grid.SetCell(x, y, value); }
    DWORD GetTileData(int x, int y) override { return m_grid.GetCell(x, y); }
    // Writes the record (its grid size replaced by the object's own) and
    // then the object's grid.
    LONG Save(const char* file, void* record) override;

    // Largest grid side the file may give.
    static constexpr uint32 kMaxSide = 4096;

protected:
    LONG Load(ZFile& file, ZGraph* graph) override;

private:
    ZGameMapLayer8 m_grid{"", 0};
    DWORD m_dwTileSize = 0;
};
