// Map objects and their "obj." files.
#include "map/ZGameObject.h"

#include "Base/ZDebug.h"
#include "Base/ZFile.h"
#include "graphics/SpriteData.h"
#include "graphics/ZAni.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "map/ZGameObject_SprTile.h"

#include <cstring>
#include <vector>

namespace {

// A file is these 4 bytes, a 32-bit field that must be 4, a 32-bit type, and then the record.
constexpr char kMagic[4] = {'o', 'b', 'j', '.'};
// A sprite record is a 32-byte name and four 32-bit rect edges. A sprite-tile record adds tile
// size, width and height at offsets 48, 52 and 56. An animation record is only the 32-byte name.
constexpr DWORD kSprRecord = 48;
constexpr DWORD kSprTileRecord = 60;
constexpr DWORD kAniRecord = 32;

// Values are assembled byte by byte, so records decode the same on any host instead of being
// copied as structs.
uint32 GetLe32(const BYTE* p) {
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16 |
           static_cast<uint32>(p[3]) << 24;
}

void PutLe32(BYTE* p, uint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A name field: the text cut to 31 bytes and zero-padded.
void PutName(BYTE* field, const char* name) {
    memset(field, 0, 32);
    // The memset leaves byte 31 zero and strncpy writes at most 31 bytes, so the field always ends
    // in a zero.
    if (name) strncpy(reinterpret_cast<char*>(field), name, 31);
}

void EncodeSpr(BYTE* out, const ZGameObjectRecord_Spr& r) {
    // The local copy forces a terminator at byte 31 even when the record's name fills its whole
    // field.
    char name[32];
    memcpy(name, r.szName, 32);
    name[31] = 0;
    PutName(out, name);
    // Edges are stored as their two's-complement bit patterns, so a negative coordinate comes back
    // unchanged through DecodeSpr.
    PutLe32(out + 32, static_cast<uint32>(r.left));
    PutLe32(out + 36, static_cast<uint32>(r.top));
    PutLe32(out + 40, static_cast<uint32>(r.right));
    PutLe32(out + 44, static_cast<uint32>(r.bottom));
}

ZGameObjectRecord_Spr DecodeSpr(const BYTE* in) {
    ZGameObjectRecord_Spr r;
    memcpy(r.szName, in, 32);
    r.szName[31] = 0;  // an unterminated name ends at its field
    r.left = static_cast<int32>(GetLe32(in + 32));
    r.top = static_cast<int32>(GetLe32(in + 36));
    r.right = static_cast<int32>(GetLe32(in + 40));
    r.bottom = static_cast<int32>(GetLe32(in + 44));
    return r;
}

// A short read counts as a failure.
bool ReadAll(ZFile& file, void* buffer, DWORD bytes) { return file.Read(buffer, bytes) == bytes; }

// Writes "obj.", 4 and the type, then `size` record bytes and `extra`.
LONG WriteObjectFile(const char* file, const char* who, DWORD type, const BYTE* record, DWORD size,
                     const BYTE* extra = nullptr, DWORD extraSize = 0) {
    ZFile out;
    // A null file name and a failed open are both reported through ZRet, and nothing is written.
    if (!file || out.Open(file, 2) != ZOK) return ZRet(ZFAIL, "%s::Save(%s) open file fail!", who, file ? file : "");
    BYTE head[12];
    memcpy(head, kMagic, 4);
    PutLe32(head + 4, 4);
    PutLe32(head + 8, type);
    // Header, record and extra are written in that order, and the first short write stops the
    // rest.
    bool ok = out.Write(head, 12) == 12 && out.Write(record, size) == size;
    if (ok && extraSize) ok = out.Write(extra, extraSize) == extraSize;
    if (!ok) return ZRet(ZFAIL, "%s::Save(%s) write file fail!", who, file);
    return ZOK;
}

void BltPart(ZSprite& target, LONG x, LONG y, ZSprite* src, const RECT& r, bool keyed) {
    if (keyed)
        target.Blt_ck(x, y, src, r.left, r.top, r.right, r.bottom);
    else
        target.Blt(x, y, src, r.left, r.top, r.right, r.bottom);
}

bool IsKeyed(const ZSprite* sprite) {
    // A sprite with no data counts as not colour-keyed.
    return sprite->GetData() && (sprite->GetData()->dwFlags & SPRITE_FLAG_COLORKEY) != 0;
}

}  // namespace

// ---- ZGameObject_Spr ----

ZGameObject_Spr::ZGameObject_Spr(ZFile& file, ZGraph* graph) { m_nResult = ZGameObject_Spr::Load(file, graph); }

// The rect goes into a record so this path shares LoadImage with loading from a file.
ZGameObject_Spr::ZGameObject_Spr(const char* image, RECT& rect, ZGraph* graph) {
    ZGameObjectRecord_Spr record{};
    if (image) strncpy(record.szName, image, 31);
    record.left = rect.left;
    record.top = rect.top;
    record.right = rect.right;
    record.bottom = rect.bottom;
    LoadImage(record, graph);
}

// This constructor only writes an object file and loads no image.
ZGameObject_Spr::ZGameObject_Spr(const char* objectFile, const char* image, RECT& rect) {
    ZGameObjectRecord_Spr record{};
    if (image) strncpy(record.szName, image, 31);
    record.left = rect.left;
    record.top = rect.top;
    record.right = rect.right;
    record.bottom = rect.bottom;
    m_nResult = ZGameObject_Spr::Save(objectFile, &record);
}

void ZGameObject_Spr::Release() {
    if (!m_pSprite) return;
    m_pSprite->Release();
    delete m_pSprite;
    m_pSprite = nullptr;
}

// With a null graph or a failed image load the object has no sprite, so the draws do nothing and
// the sizes are 0.
void ZGameObject_Spr::LoadImage(const ZGameObjectRecord_Spr& record, ZGraph* graph) {
    Release();
    if (!graph) return;
    m_pSprite = graph->Load(record.szName, 1);
    if (!m_pSprite) {
        Debug("ZGameObject_Spr::Load(%s) image load fail!", record.szName);
        return;
    }
    m_pSprite->SetRect(record.left, record.top, record.right, record.bottom);
}

LONG ZGameObject_Spr::Load(ZFile& file, ZGraph* graph) {
    // The type field again, to tell the record's length.
    BYTE type[4];
    // The manager has already read the type field, so stepping back 4 bytes rereads it. A seek
    // result of 0xFFFFFFFF is taken as failure.
    if (file.Seek(-4, ZFILE_CURRENT) == 0xFFFFFFFFu || !ReadAll(file, type, 4)) return ZFAIL;
    const DWORD kind = GetLe32(type);
    // The buffer fits the larger record. A sprite-tile file read here uses only the sprite part of
    // its record, and its grid bytes after the record stay unread.
    BYTE record[kSprTileRecord];
    if (kind == ZGAMEOBJECT_SPR) {
        if (!ReadAll(file, record, kSprRecord)) return ZFAIL;
    } else if (kind == ZGAMEOBJECT_SPRTILE) {
        if (!ReadAll(file, record, kSprTileRecord)) return ZFAIL;
    } else {
        return ZFAIL;
    }
    // Success needs only a full record of a known type; an image that fails to load still returns
    // ZOK.
    LoadImage(DecodeSpr(record), graph);
    return ZOK;
}

void ZGameObject_Spr::Draw(LONG x, LONG y) {
    if (m_pSprite) m_pSprite->Draw(x, y, IsKeyed(m_pSprite) ? 1u : 0u);
}

void ZGameObject_Spr::Draw(ZSprite& target, LONG x, LONG y) {
    if (m_pSprite) BltPart(target, x, y, m_pSprite, m_pSprite->GetRect(), IsKeyed(m_pSprite));
}

void ZGameObject_Spr::Draw(ZSprite& target, LONG x, LONG y, LONG width, LONG height) {
    if (!m_pSprite) return;
    const RECT& r = m_pSprite->GetRect();
    // Draws the width×height part that starts at the top-left of the sprite's rect.
    BltPart(target, x, y, m_pSprite, RECT{r.left, r.top, r.left + width, r.top + height}, IsKeyed(m_pSprite));
}

LONG ZGameObject_Spr::GetWidth() { return m_pSprite ? static_cast<LONG>(m_pSprite->GetRectWidth()) : 0; }
LONG ZGameObject_Spr::GetHeight() { return m_pSprite ? static_cast<LONG>(m_pSprite->GetRectHeight()) : 0; }

LONG ZGameObject_Spr::Save(const char* file, void* record) {
    if (!record) return ZRet(ZFAIL, "ZGameObject_Spr::Save(%s) no record!", file ? file : "");
    BYTE bytes[kSprRecord];
    // The record must point at a ZGameObjectRecord_Spr.
    EncodeSpr(bytes, *static_cast<const ZGameObjectRecord_Spr*>(record));
    return WriteObjectFile(file, "ZGameObject_Spr", ZGAMEOBJECT_SPR, bytes, kSprRecord);
}

// ---- ZGameObject_SprTile ----

ZGameObject_SprTile::ZGameObject_SprTile(ZFile& file, ZGraph* graph) {
    m_nResult = ZGameObject_SprTile::Load(file, graph);
}

LONG ZGameObject_SprTile::Load(ZFile& file, ZGraph* graph) {
    BYTE record[kSprTileRecord];
    // The file is already past the type field, so, unlike ZGameObject_Spr::Load, the record is
    // read straight away.
    if (!ReadAll(file, record, kSprTileRecord)) return ZFAIL;
    const uint32 width = GetLe32(record + 52), height = GetLe32(record + 56);
    // The grid must fit its cap and what is left of the file before it is
    // allocated.
    const uint64 cells = static_cast<uint64>(width) * height;
    const uint64 size = file.GetSize(), at = file.GetFilePointer();
    // A grid of 4096×4096 needs 16,777,216 unread bytes, one per cell, or it is refused before any
    // allocation. The at > size test keeps the subtraction from wrapping.
    if (width > kMaxSide || height > kMaxSide || at > size || cells > size - at) return ZFAIL;
    if (m_grid.Create(static_cast<LONG>(width), static_cast<LONG>(height)) != ZOK) return ZFAIL;
    // The grid bytes follow the record and are read row by row into the freshly zeroed grid.
    if (m_grid.Load(&file) != ZOK) return ZFAIL;
    // GetRectTileSize uses only the low 16 bits of this value.
    m_dwTileSize = GetLe32(record + 48);
    m_dwFlags |= kTileData;
    LoadImage(DecodeSpr(record), graph);
    return ZOK;
}

LONG ZGameObject_SprTile::Save(const char* file, void* record) {
    if (!record) return ZRet(ZFAIL, "ZGameObject_SprTile::Save(%s) no record!", file ? file : "");
    const auto& r = *static_cast<const ZGameObjectRecord_SprTile*>(record);
    BYTE bytes[kSprTileRecord];
    EncodeSpr(bytes, r.spr);
    PutLe32(bytes + 48, r.dwTileSize);
    // The grid written is the object's own: its size goes into the record
    // so the file stays readable.
    PutLe32(bytes + 52, static_cast<uint32>(m_grid.GetWidth()));
    PutLe32(bytes + 56, static_cast<uint32>(m_grid.GetHeight()));
    std::vector<BYTE> grid;
    // The bytes are gathered row by row, the order in which Load reads them back.
    grid.reserve(static_cast<size_t>(m_grid.GetWidth()) * static_cast<size_t>(m_grid.GetHeight()));
    for (LONG y = 0; y < m_grid.GetHeight(); ++y)
        for (LONG x = 0; x < m_grid.GetWidth(); ++x) grid.push_back(m_grid.Raw(x, y));
    return WriteObjectFile(file, "ZGameObject_SprTile", ZGAMEOBJECT_SPRTILE, bytes, kSprTileRecord, grid.data(),
                           static_cast<DWORD>(grid.size()));
}

// ---- ZGameObject_Ani ----

ZGameObject_Ani::ZGameObject_Ani(ZFile& file, ZGraph* graph) {
    // kAni is set before Load runs, so it holds whether or not the load succeeds.
    m_dwFlags |= kAni;
    m_nResult = ZGameObject_Ani::Load(file, graph);
}

ZGameObject_Ani::ZGameObject_Ani(const char* animation, ZGraph* graph, bool) {
    m_dwFlags |= kAni;
    m_pAni = new ZAni;
    // m_nResult is set only when both a name and a graph are given, and a ZAni::Load result of 0
    // counts as success.
    if (animation && graph) m_nResult = m_pAni->Load(animation, graph) == 0 ? ZOK : ZFAIL;
}

ZGameObject_Ani::ZGameObject_Ani(const char* objectFile, const char* animation) {
    m_dwFlags |= kAni;
    ZGameObjectRecord_Ani record{};
    if (animation) strncpy(record.szName, animation, 31);
    m_nResult = ZGameObject_Ani::Save(objectFile, &record);
}

void ZGameObject_Ani::Release() {
    if (!m_pAni) return;
    m_pAni->Release();
    delete m_pAni;
    m_pAni = nullptr;
}

LONG ZGameObject_Ani::Load(ZFile& file, ZGraph* graph) {
    char name[kAniRecord];
    if (!ReadAll(file, name, kAniRecord)) return ZFAIL;
    name[kAniRecord - 1] = 0;
    // The file is closed once the name is read. The animation itself is then loaded by name
    // through the graph.
    file.Close();
    Release();
    m_pAni = new ZAni;
    // An animation that does not load is an empty one, which draws nothing.
    if (graph && m_pAni->Load(name, graph) != 0) Debug("ZGameObject_Ani::Load(%s) animation load fail!", name);
    // Once the name is read this always returns ZOK.
    return ZOK;
}

void ZGameObject_Ani::Draw(LONG x, LONG y) {
    if (m_pAni) m_pAni->Draw(x, y);
}

void ZGameObject_Ani::Draw(ZSprite& target, LONG x, LONG y) {
    // Nothing is drawn while Action() returns 0.
    if (!m_pAni || m_pAni->Action() == 0) return;
    // A colour key is used when either the animation or the current frame's sprite asks for one.
    if (ZSprite* s = m_pAni->GetCurSprite()) BltPart(target, x, y, s, s->GetRect(), m_pAni->IsColorKey() || IsKeyed(s));
}

void ZGameObject_Ani::Draw(ZSprite& target, LONG x, LONG y, LONG width, LONG height) {
    if (!m_pAni || m_pAni->Action() == 0) return;
    if (ZSprite* s = m_pAni->GetCurSprite()) {
        const RECT& r = s->GetRect();
        BltPart(target, x, y, s, RECT{r.left, r.top, r.left + width, r.top + height},
                m_pAni->IsColorKey() || IsKeyed(s));
    }
}

LONG ZGameObject_Ani::GetWidth() { return m_pAni ? static_cast<LONG>(m_pAni->GetWidth()) : 0; }
LONG ZGameObject_Ani::GetHeight() { return m_pAni ? static_cast<LONG>(m_pAni->GetHeight()) : 0; }

LONG ZGameObject_Ani::Save(const char* file, void* record) {
    if (!record) return ZRet(ZFAIL, "ZGameObject_Ani::Save(%s) no record!", file ? file : "");
    BYTE bytes[kAniRecord];
    char name[32];
    memcpy(name, static_cast<const ZGameObjectRecord_Ani*>(record)->szName, 32);
    name[31] = 0;
    PutName(bytes, name);
    return WriteObjectFile(file, "ZGameObject_Ani", ZGAMEOBJECT_ANI, bytes, kAniRecord);
}

// ---- ZGameObjecManager ----

ZGameObject* ZGameObjecManager::Load(const char* file, DWORD spriteOnly) {
    ZFile in;
    if (!file || in.Open(file, 1) != ZOK) {
        ZRet(ZFAIL, "ZGameObjecManager::Load(%s) open file fail!", file ? file : "");
        return nullptr;
    }
    return Read(in, file, spriteOnly);
}

ZGameObject* ZGameObjecManager::Load(const void* data, size_t size, const char* name, DWORD spriteOnly) {
    ZFile in;
    // A memory buffer goes through the same reader as a file on disk.
    in.OpenMemory(data, size);
    return Read(in, name ? name : "", spriteOnly);
}

ZGameObject* ZGameObjecManager::Read(ZFile& in, const char* name, DWORD spriteOnly) {
    BYTE head[12];
    // Only a 4-byte type field is taken: the field is 4 bytes in every file
    // of this format.
    if (!ReadAll(in, head, 8) || memcmp(head, kMagic, 4) != 0 || GetLe32(head + 4) != 4 ||
        !ReadAll(in, head + 8, 4)) {
        ZRet(ZFAIL, "ZGameObjecManager::Load(%s) invalid file!", name);
        return nullptr;
    }
    const DWORD type = GetLe32(head + 8);
    ZGameObject* object = nullptr;
    LONG result = ZFAIL;
    // With spriteOnly equal to 1, a sprite-tile file loads as a plain sprite and its grid is
    // ignored. The seek back in ZGameObject_Spr::Load is what lets it tell the record's length.
    if (type == ZGAMEOBJECT_SPR || (type == ZGAMEOBJECT_SPRTILE && spriteOnly == 1)) {
        auto* spr = new ZGameObject_Spr(in, m_pGraph);
        result = spr->GetResult();
        object = spr;
    } else if (type == ZGAMEOBJECT_SPRTILE) {
        auto* tile = new ZGameObject_SprTile(in, m_pGraph);
        result = tile->GetResult();
        object = tile;
    } else if (type == ZGAMEOBJECT_ANI) {
        auto* ani = new ZGameObject_Ani(in, m_pGraph);
        result = ani->GetResult();
        object = ani;
    } else {
        // An unknown type gives null without a log line.
        return nullptr;
    }
    if (result != ZOK) {
        // An object whose load failed is deleted here, so callers get either a loaded object or
        // null.
        delete object;
        ZRet(ZFAIL, "ZGameObjecManager::Load(%s) invalid file!", name);
        return nullptr;
    }
    return object;
}

void ZGameObjecManager::ReleaseObject(ZGameObject*& object) {
    // Deleting null does nothing, and clearing the caller's pointer stops a second delete through
    // it.
    delete object;
    object = nullptr;
}
