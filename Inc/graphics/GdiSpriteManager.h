// GdiSpriteManager: one per GDI device. It knows every buffer the back end
// creates, and caches loaded images by file name so that loading the same
// name twice shares one buffer (counted by the buffer's use count; the
// cache holds no use of its own).
//
// The cache key is the name (byte for byte, so a.bmp and A.bmp are two
// entries), the load flags and the reader: a buffer keyed for one flag word
// or format is never handed out for another. A TGA file's alpha plane is
// cached beside its buffer and shared on a hit as well. Names of 128 bytes
// or more are refused.
//
// Each entry also keeps the stamp of the file it was read from (volume,
// file index, size and last write time). A hit first stamps the file again;
// when the file was replaced or rewritten since, the entry is dropped (its
// holders keep their buffer) and the file is read anew, so a picture
// replaced on disk never comes back stale. A file that cannot be stamped
// now (gone, or held without sharing) is still served from the cache. A
// rewrite in place that keeps the size within the file system's timestamp
// granularity is not seen.
//
// Reader choice by extension (the letters after the last '.', any case,
// compared as prefixes in this order): "bmp", "jpg"/"jpeg", "zpc", "tga",
// "png" (only when the file starts with the PNG signature), "gif". A name
// without '.' is matched from its second character. Anything else, and
// every failed read, gives null and is not cached.
//
// Destroying the manager frees every buffer still known (logging how many
// were still in use); the device detaches its handles first.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

class ZGraph;

enum class ZImageReader { Bmp, Jpg, Zpc, Tga, Png, Gif };

class OSTREL_API GdiSpriteManager {
public:
    explicit GdiSpriteManager(ZGraph* graph);
    ~GdiSpriteManager();
    GdiSpriteManager(const GdiSpriteManager&) = delete;
    GdiSpriteManager& operator=(const GdiSpriteManager&) = delete;

    // Longest name the cache takes.
    static constexpr size_t kMaxName = 127;

    // Cache lookup, then the reader the extension names. On a hit the
    // buffer (and cached plane) gain one use.
    SPRITE_DATA* LoadByName(SPRITE_DATA** alpha, const char* name, OSTREL_COLOR_MODE mode, DWORD flags);
    // Cache lookup, then the given reader whatever the extension.
    SPRITE_DATA* LoadByFormat(ZImageReader reader, SPRITE_DATA** alpha, const char* name, OSTREL_COLOR_MODE mode,
                              DWORD flags);
    // The reader a name's extension selects; false when none does.
    static bool ReaderForName(const char* name, ZImageReader& reader);

    void AddCreated(SPRITE_DATA* buffer);
    // Drops the cache record of a buffer (or of the plane cached with it).
    void Forget(SPRITE_DATA* buffer);
    void RemoveCreated(SPRITE_DATA* buffer);
    bool IsCreated(SPRITE_DATA* buffer) const { return m_created.count(buffer) != 0; }
    size_t GetCreatedCount() const { return m_created.size(); }
    size_t GetCachedCount() const { return m_byName.size(); }

private:
    using Key = std::tuple<std::string, DWORD, ZImageReader>;
    // Which version of a file a buffer was read from.
    struct FileStamp {
        bool known = false;
        DWORD volume = 0;
        DWORD indexHigh = 0;
        DWORD indexLow = 0;
        DWORD sizeHigh = 0;
        DWORD sizeLow = 0;
        DWORD writtenLow = 0;
        DWORD writtenHigh = 0;
        bool operator==(const FileStamp& o) const;
    };
    struct Record {
        SPRITE_DATA* buffer;
        SPRITE_DATA* alpha;
        FileStamp stamp;
    };

    static FileStamp StampOf(const char* name);
    // A hit gains one use; an entry whose file changed since is dropped first.
    SPRITE_DATA* Lookup(const Key& key, const FileStamp& now, SPRITE_DATA** alpha);
    SPRITE_DATA* Load(ZImageReader reader, const Key& key, SPRITE_DATA** alpha, const char* name,
                      OSTREL_COLOR_MODE mode, DWORD flags, bool checkPng);
    SPRITE_DATA* Read(ZImageReader reader, SPRITE_DATA** alpha, const char* name, OSTREL_COLOR_MODE mode,
                      DWORD flags);
    void Insert(const Key& key, SPRITE_DATA* buffer, SPRITE_DATA* alpha, const FileStamp& stamp);
    // Takes the entry out of the cache; its buffers stay with their holders.
    void Drop(std::map<Key, Record>::iterator it);

    ZGraph* m_pGraph;
    std::map<Key, Record> m_byName;
    std::unordered_map<SPRITE_DATA*, Key> m_byBuffer;  // buffers and cached planes
    std::set<SPRITE_DATA*> m_created;
};
