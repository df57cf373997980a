// ZGameMap: layers, the ".MAP" reader and writer and the layer table.
#include "map/ZGameMap.h"

#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Base/ZFile.h"
#include "Base/ZWordParser.h"
#include "map/ZGameMapLayers.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Stored at offset 4 and required on load; the header written is 28 bytes: the 4-byte magic and
// six little-endian 32-bit fields.
constexpr DWORD kHeaderSize = 20;
constexpr DWORD kVersion = 0x10000;
// Each layer entry is a 32-byte name, the state at offset 32 and the cell size at offset 36.
constexpr size_t kEntrySize = 40;

// Byte order is fixed little-endian whatever the host uses.
uint32 GetLe32(const BYTE* p) {
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16 |
           static_cast<uint32>(p[3]) << 24;
}

void PutLe32(BYTE* p, uint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A short read or write counts as failure.
bool ReadAll(ZFile& file, void* buffer, DWORD bytes) { return file.Read(buffer, bytes) == bytes; }
bool WriteAll(ZFile& file, const void* data, DWORD bytes) { return file.Write(data, bytes) == bytes; }

// A table cell as an unsigned decimal number; false for anything else.
bool ParseNumber(const char* text, uint32& value) {
    ZWordParser parser;
    ZParserObject out{};
    if (!text || parser.Parse(out, text) != ZPARSE_UINT) return false;
    value = out.u32;
    return true;
}

}  // namespace

ZGameMapLayer::ZGameMapLayer(const char* name, DWORD state) : m_dwState(state) {
    // At most size - 1 bytes are copied, so the field's last byte is never written here.
    if (name) strncpy(m_szName, name, sizeof m_szName - 1);
}

ZGameMap::ZGameMap(const char* file, bool map) {
    // The load result is discarded; a failed load shows only as a map without layers, since each
    // loader releases on failure.
    if (map)
        LoadMap(file);
    else
        LoadLayer(file);
}

// Allocates each layer's grid at one common size; the first failure releases every layer, so the
// map is left empty.
LONG ZGameMap::Init(LONG width, LONG height) {
    for (int i = 0; i < m_nLayers; ++i) {
        if (m_ppLayers[i]->Create(width, height) != ZOK) {
            Release();
            return ZRet(ZFAIL, "ZGameMap::Init() %d Layer Init Fail!", i);
        }
    }
    return ZOK;
}

void ZGameMap::Release() {
    for (int i = 0; i < m_nLayers; ++i) delete m_ppLayers[i];
    delete[] m_ppLayers;
    m_ppLayers = nullptr;
    m_nLayers = 0;
}

ZGameMapLayer* ZGameMap::GetLayer(int index) {
    return index >= 0 && index < m_nLayers ? m_ppLayers[index] : nullptr;
}

// The map's size is layer 0's; SaveMap refuses layers that differ from it.
LONG ZGameMap::GetWidth() { return m_nLayers > 0 ? m_ppLayers[0]->GetWidth() : 0; }
LONG ZGameMap::GetHeight() { return m_nLayers > 0 ? m_ppLayers[0]->GetHeight() : 0; }

// States 3 to 5 always get a 32-bit layer, whatever cellSize says; states 1, 2 and 6 need a cell
// size of 1, 2 or 4, and 7 makes an edge layer. A null result with stateError false means an
// unsupported cell size.
ZGameMapLayer* ZGameMap::MakeLayer(const char* name, DWORD state, DWORD cellSize, bool& stateError) {
    stateError = false;
    switch (state) {
    case 3:
    case 4:
    case 5:
        return new ZGameMapLayer32(name, state);
    case 1:
    case 2:
    case 6:
        if (cellSize == 1) return new ZGameMapLayer8(name, state);
        if (cellSize == 2) return new ZGameMapLayer16(name, state);
        if (cellSize == 4) return new ZGameMapLayer32(name, state);
        return nullptr;
    case 7:
        if (cellSize == 1) return new ZGameMapEdgeLayer8(name, state);
        if (cellSize == 2) return new ZGameMapEdgeLayer16(name, state);
        if (cellSize == 4) return new ZGameMapEdgeLayer32(name, state);
        return nullptr;
    default:
        stateError = true;
        return nullptr;
    }
}

LONG ZGameMap::SaveMap(const char* file) {
    const LONG width = GetWidth(), height = GetHeight();
    // An empty map would give a file no reader takes; refuse it before the
    // file is truncated.
    if (m_nLayers <= 0 || width <= 0 || height <= 0)
        return ZRet(ZFAIL, "ZGameMap::SaveMap(%s) layer size error!", file ? file : "");
    for (int i = 0; i < m_nLayers; ++i) {
        const DWORD state = m_ppLayers[i]->GetState();
        if (state < ZGAMEMAP_STATE_MIN || state > ZGAMEMAP_STATE_EDGE)
            return ZRet(ZFAIL, "ZGameMap::SaveMap(%s) layer state error!", file ? file : "");
        if (m_ppLayers[i]->GetWidth() != width || m_ppLayers[i]->GetHeight() != height)
            return ZRet(ZFAIL, "ZGameMap::SaveMap(%s) layer size error!", file ? file : "");
    }

    ZFile out;
    if (!file || out.Open(file, 2) != ZOK) return ZRet(ZFAIL, "ZGameMap::SaveMap(%s) open file fail!", file ? file : "");
    // Magic, header size, version, layer count, tile size, width and height, each field 4 bytes.
    BYTE header[28];
    memcpy(header, ".MAP", 4);
    PutLe32(header + 4, kHeaderSize);
    PutLe32(header + 8, kVersion);
    PutLe32(header + 12, static_cast<uint32>(m_nLayers));
    PutLe32(header + 16, static_cast<uint32>(m_nTileSize));
    PutLe32(header + 20, static_cast<uint32>(width));
    PutLe32(header + 24, static_cast<uint32>(height));
    bool ok = WriteAll(out, header, sizeof header);
    for (int i = 0; ok && i < m_nLayers; ++i) {
        BYTE entry[kEntrySize] = {};
        // The name field is zero-padded; a name is at most 31 bytes.
        const char* layerName = m_ppLayers[i]->GetName();
        // Capping at 31 leaves at least one zero byte in the 32-byte field, which the reader
        // forces in anyway.
        memcpy(entry, layerName, strnlen(layerName, 31));
        PutLe32(entry + 32, m_ppLayers[i]->GetState());
        PutLe32(entry + 36, static_cast<uint32>(m_ppLayers[i]->GetCellSize()));
        ok = WriteAll(out, entry, kEntrySize);
    }
    // All grids follow all entries, in layer order, which is the order Read creates and loads them
    // in.
    for (int i = 0; ok && i < m_nLayers; ++i) ok = m_ppLayers[i]->Save(&out) == ZOK;
    out.Close();
    // A write failure leaves the partly written file in place.
    if (!ok) return ZRet(ZFAIL, "ZGameMap::SaveMap(%s) write file fail!", file);
    return ZOK;
}

LONG ZGameMap::LoadMap(const char* file) {
    Release();
    ZFile in;
    if (!file || in.Open(file, 1) != ZOK) return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) open file fail!", file ? file : "");
    return Read(in, file);
}

// Reads the same format from a memory block; name is used only in messages.
LONG ZGameMap::LoadMap(const void* data, size_t size, const char* name) {
    Release();
    ZFile in;
    in.OpenMemory(data, size);
    return Read(in, name ? name : "");
}

LONG ZGameMap::Read(ZFile& in, const char* name) {
    BYTE header[28];
    // Only magic, header size and version are read first, so the version test needs 12 bytes.
    if (!ReadAll(in, header, 12)) return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) file error!", name);
    // A file of another version is not ours to read, yet it is no failure:
    // callers take it as an empty map (result 0, no layers, the tile size
    // as it was). The version is looked at before anything else of the
    // header, whose size and fields another version may lay out otherwise.
    if (GetLe32(header + 8) != kVersion) return ZOK;
    if (!ReadAll(in, header + 12, sizeof header - 12)) return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) file error!", name);
    // The magic is not checked: files of other tools carry other texts.
    if (GetLe32(header + 4) != kHeaderSize) return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) header error!", name);
    // Fields are read as signed, so a stored value of 0x80000000 or more turns negative and fails
    // the checks below.
    const int32 count = static_cast<int32>(GetLe32(header + 12));
    const int32 tileSize = static_cast<int32>(GetLe32(header + 16));
    const int32 width = static_cast<int32>(GetLe32(header + 20));
    const int32 height = static_cast<int32>(GetLe32(header + 24));
    if (count <= 0 || count > kMaxLayers || tileSize <= 0 || width <= 0 || height <= 0 ||
        width > ZGameMapLayer::kMaxSide || height > ZGameMapLayer::kMaxSide)
        return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) header error!", name);

    // Slots are filled one by one with m_nLayers counting them, so Release on a partial load
    // deletes just the layers made so far.
    m_ppLayers = new ZGameMapLayer*[static_cast<size_t>(count)]();
    for (int i = 0; i < count; ++i) {
        BYTE entry[kEntrySize];
        if (!ReadAll(in, entry, kEntrySize)) {
            Release();
            return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) file error!", name);
        }
        entry[31] = 0;  // an unterminated name ends at its field
        bool stateError = false;
        ZGameMapLayer* layer =
            MakeLayer(reinterpret_cast<const char*>(entry), GetLe32(entry + 32), GetLe32(entry + 36), stateError);
        if (!layer) {
            Release();
            return stateError ? ZRet(ZFAIL, "ZGameMap::LoadMap(%s) layer state error!", name)
                              : ZRet(ZFAIL, "ZGameMap::LoadMap(%s) layer size error!", name);
        }
        m_ppLayers[m_nLayers++] = layer;
    }

    // Every grid must be in the file before any is allocated.
    uint64 need = 0;
    // With width 100, height 50 and cell sizes 1 and 4, need is 5000 + 20000 = 25000 bytes, which
    // must remain after the entries.
    const uint64 cells = static_cast<uint64>(width) * static_cast<uint64>(height);
    for (int i = 0; i < m_nLayers; ++i) need += cells * static_cast<uint64>(m_ppLayers[i]->GetCellSize());
    const uint64 size = in.GetSize(), at = in.GetFilePointer();
    // Checking at > size first keeps size - at from wrapping around.
    if (cells > ZGameMapLayer::kMaxCells || at > size || need > size - at) {
        Release();
        return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) file size error!", name);
    }
    // Init releases the layers itself when it fails.
    if (Init(width, height) != ZOK) return ZFAIL;
    for (int i = 0; i < m_nLayers; ++i) {
        if (m_ppLayers[i]->Load(&in) != ZOK) {
            Release();
            return ZRet(ZFAIL, "ZGameMap::LoadMap(%s) file error!", name);
        }
    }
    // The tile size changes only on full success.
    m_nTileSize = tileSize;
    return ZOK;
}

// Builds layers from a table, one row per layer: column 0 the name, column 1 the state and column
// 2 the cell size for sized states. The layers get no grid here, so Init must follow, and the tile
// size is left unchanged.
LONG ZGameMap::LoadLayer(const char* file) {
    Release();
    ZExcelTable table;
    if (!file || table.Load(file) != ZOK || table.GetRow() <= 0 || table.GetCol() < 2)
        return ZRet(ZFAIL, "ZGameMap::LoadLayer(%s) file error!", file ? file : "");
    const int rows = table.GetRow();
    if (rows > kMaxLayers) return ZRet(ZFAIL, "ZGameMap::LoadLayer(%s) file error!", file);
    m_ppLayers = new ZGameMapLayer*[static_cast<size_t>(rows)]();
    for (int y = 0; y < rows; ++y) {
        uint32 state = 0;
        if (!ParseNumber(table.GetData(1, y), state) || state < ZGAMEMAP_STATE_MIN || state > ZGAMEMAP_STATE_EDGE) {
            Release();
            return ZRet(ZFAIL, "ZGameMap::LoadLayer(%s) layer state error!", file);
        }
        uint32 cellSize = 4;
        const bool sized = state == 1 || state == 2 || state == 6 || state == 7;
        // A sized state with no third column or an unparsable one gets cell size 0, which
        // MakeLayer turns down; states 3 to 5 keep the default 4, which MakeLayer does not look
        // at.
        if (sized && (table.GetCol() < 3 || !ParseNumber(table.GetData(2, y), cellSize))) cellSize = 0;
        bool stateError = false;
        ZGameMapLayer* layer = MakeLayer(table.GetData(0, y), state, cellSize, stateError);
        // A null layer here is reported as a size error, whatever MakeLayer set in stateError.
        if (!layer) {
            Release();
            return ZRet(ZFAIL, "ZGameMap::LoadLayer(%s) layer size error!", file);
        }
        m_ppLayers[m_nLayers++] = layer;
    }
    return ZOK;
}
