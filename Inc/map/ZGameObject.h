// Objects a game module places on a map: a still image cut from a sprite
// (ZGameObject_Spr), an animation (ZGameObject_Ani), and a still image with a
// byte of data per tile (made by ZGameObjecManager for type 0x10001).
//
// Each is stored in a small "obj." file (little-endian):
//   0 "obj."   4 size of the type field, 4   8 type   12 the type's record
// Records:
//   0x10000 sprite, 48 bytes: image name[32] NUL-terminated, i32 left, top,
//           right, bottom (the rectangle in the image);
//   0x10001 sprite with tiles, 60 bytes: the 48 above, u32 tile size, width
//           and height in tiles; then height rows of width bytes;
//   0x10010 animation, 32 bytes: the "ZAni" file name.
//
// The files come with game packages: the manager refuses a type field that
// is not 4 bytes, tile grids larger than the file holds, and short reads,
// answering NULL. An image or animation that does not load leaves an object
// that draws nothing.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>

class ZAni;
class ZFile;
class ZGraph;
class ZSprite;

constexpr DWORD ZGAMEOBJECT_SPR = 0x10000;
constexpr DWORD ZGAMEOBJECT_SPRTILE = 0x10001;
constexpr DWORD ZGAMEOBJECT_ANI = 0x10010;

// The records Save takes, as laid out in the file.
struct ZGameObjectRecord_Spr {
    char szName[32];
    int32 left, top, right, bottom;
};
struct ZGameObjectRecord_SprTile {
    ZGameObjectRecord_Spr spr;
    uint32 dwTileSize, dwWidth, dwHeight;
};
struct ZGameObjectRecord_Ani {
    char szName[32];
};

class OSTREL_API ZGameObject {
public:
    // Flag bits.
    static constexpr DWORD kAni = 1;
    static constexpr DWORD kTileData = 2;

    virtual ~ZGameObject() = default;
    ZGameObject(const ZGameObject&) = delete;
    ZGameObject& operator=(const ZGameObject&) = delete;

    // Onto the back screen of the device that owns the image.
    virtual void Draw(LONG x, LONG y) = 0;
    virtual void Draw(ZSprite& target, LONG x, LONG y) = 0;
    // The left-top width x height part of the image.
    virtual void Draw(ZSprite& target, LONG x, LONG y, LONG width, LONG height) = 0;
    virtual LONG GetWidth() = 0;
    virtual LONG GetHeight() = 0;
    virtual DWORD GetRectTileSize() { return 0; }
    virtual LONG GetWidth_Tile() { return 0; }
    virtual LONG GetHeight_Tile() { return 0; }
    virtual void SetTileData(int, int, DWORD) {}
    virtual DWORD GetTileData(int, int) { return 0; }
    // Writes an "obj." file of this object's type from the record the caller
    // gives (a ZGameObjectRecord_* of the type). 0, or 0x80004005.
    virtual LONG Save(const char* file, void* record) = 0;

    bool IsAni() const { return (m_dwFlags & kAni) != 0; }
    bool HasTileData() const { return (m_dwFlags & kTileData) != 0; }

protected:
    ZGameObject() = default;
    // Reads the record behind the type field of an open "obj." file and
    // loads what it names. 0, or 0x80004005 on a short or invalid record.
    virtual LONG Load(ZFile& file, ZGraph* graph) = 0;

    DWORD m_dwFlags = 0;
};

class OSTREL_API ZGameObject_Spr : public ZGameObject {
public:
    // From an open "obj." file positioned after the type field.
    ZGameObject_Spr(ZFile& file, ZGraph* graph);
    // The rectangle of an image file (loaded through the device's cache).
    ZGameObject_Spr(const char* image, RECT& rect, ZGraph* graph);
    // Writes an object file naming the image and rectangle; the object
    // itself holds no image.
    ZGameObject_Spr(const char* objectFile, const char* image, RECT& rect);
    ~ZGameObject_Spr() override { Release(); }

    void Draw(LONG x, LONG y) override;
    void Draw(ZSprite& target, LONG x, LONG y) override;
    void Draw(ZSprite& target, LONG x, LONG y, LONG width, LONG height) override;
    LONG GetWidth() override;
    LONG GetHeight() override;
    LONG Save(const char* file, void* record) override;

    ZSprite* GetSprite() const { return m_pSprite; }
    // The result of construction (0, or 0x80004005).
    LONG GetResult() const { return m_nResult; }

protected:
    ZGameObject_Spr() = default;
    LONG Load(ZFile& file, ZGraph* graph) override;
    void LoadImage(const ZGameObjectRecord_Spr& record, ZGraph* graph);
    void Release();

    ZSprite* m_pSprite = nullptr;
    LONG m_nResult = 0;
};

class OSTREL_API ZGameObject_Ani : public ZGameObject {
public:
    ZGameObject_Ani(ZFile& file, ZGraph* graph);
    ZGameObject_Ani(const char* animation, ZGraph* graph, bool);
    // Writes an object file naming the animation.
    ZGameObject_Ani(const char* objectFile, const char* animation);
    ~ZGameObject_Ani() override { Release(); }

    // ZAni::Draw: steps the animation by the clock and records the frame.
    void Draw(LONG x, LONG y) override;
    // These step the animation and draw only when it shows a new frame.
    void Draw(ZSprite& target, LONG x, LONG y) override;
    void Draw(ZSprite& target, LONG x, LONG y, LONG width, LONG height) override;
    LONG GetWidth() override;
    LONG GetHeight() override;
    LONG Save(const char* file, void* record) override;

    ZAni* GetAni() const { return m_pAni; }
    LONG GetResult() const { return m_nResult; }

protected:
    LONG Load(ZFile& file, ZGraph* graph) override;
    void Release();

    ZAni* m_pAni = nullptr;
    LONG m_nResult = 0;
};

class OSTREL_API ZGameObjecManager {
public:
    explicit ZGameObjecManager(ZGraph* graph) : m_pGraph(graph) {}

    // The object stored in the file, or NULL. With `spriteOnly` 1 a sprite
    // with tiles loads as a plain sprite.
    ZGameObject* Load(const char* file, DWORD spriteOnly);
    // The same reader over a file's bytes held in memory (`name` names it in
    // the log only).
    ZGameObject* Load(const void* data, size_t size, const char* name, DWORD spriteOnly);
    // Deletes the object with its image or animation and nulls the pointer.
    void ReleaseObject(ZGameObject*& object);

private:
    ZGameObject* Read(ZFile& file, const char* name, DWORD spriteOnly);

    ZGraph* m_pGraph;
};
