// The sprite cache of a GDI device.
#include "graphics/GdiSpriteManager.h"

#include "Base/ZDebug.h"
#include "graphics/ZGraph.h"
#include "platform/File.h"
#include "platform/Handles.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Compares the start of text with prefix, lowering only text, so prefix must be lower case; text
// may run on past it, so "PNGx" matches "png".
bool HasPrefixNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

}  // namespace

GdiSpriteManager::GdiSpriteManager(ZGraph* graph) : m_pGraph(graph) {}

GdiSpriteManager::~GdiSpriteManager() {
    // m_created holds the buffers given to AddCreated; those still used are counted for the log
    // line only.
    size_t inUse = 0;
    for (SPRITE_DATA* p : m_created)
        if (p->dwUseCount > 0) ++inUse;
    if (inUse) Debug("GdiSpriteManager: %d buffers still in use when the device was released", static_cast<int>(inUse));
    // Every buffer goes once, whatever its counts.
    std::vector<SPRITE_DATA*> all(m_created.begin(), m_created.end());
    // The three containers are emptied before the frees; the buffers are then reached only through
    // the copy.
    m_created.clear();
    m_byName.clear();
    m_byBuffer.clear();
    for (SPRITE_DATA* p : all) {
        p->dwUseCount = 0;
        p->dwPendingCount = 0;
        SpriteData_Free(p);
    }
}

bool GdiSpriteManager::ReaderForName(const char* name, ZImageReader& reader) {
    if (!name || !*name) return false;
    const char* dot = std::strrchr(name, '.');
    // Without a dot the extension is read from the second character: "xbmp" gives "bmp" and picks
    // Bmp.
    const char* ext = dot ? dot + 1 : name + 1;
    // The tests are prefix tests in this order; "jpg" is not a prefix of "jpeg", so that spelling
    // needs its own test.
    if (HasPrefixNoCase(ext, "bmp")) {
        reader = ZImageReader::Bmp;
    } else if (HasPrefixNoCase(ext, "jpg") || HasPrefixNoCase(ext, "jpeg")) {
        reader = ZImageReader::Jpg;
    } else if (HasPrefixNoCase(ext, "zpc")) {
        reader = ZImageReader::Zpc;
    } else if (HasPrefixNoCase(ext, "tga")) {
        reader = ZImageReader::Tga;
    } else if (HasPrefixNoCase(ext, "png")) {
        reader = ZImageReader::Png;
    } else if (HasPrefixNoCase(ext, "gif")) {
        reader = ZImageReader::Gif;
    } else {
        return false;
    }
    return true;
}

// known takes part, so an unreadable file never equals a readable one; Lookup compares only when
// the current stamp is known.
bool GdiSpriteManager::FileStamp::operator==(const FileStamp& o) const {
    return known == o.known && volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow &&
           sizeHigh == o.sizeHigh && sizeLow == o.sizeLow && writtenLow == o.writtenLow && writtenHigh == o.writtenHigh;
}

// known is set only when the file opens and can be queried; volume serial and file index then name
// the file, and size and last write time change when it is written.
GdiSpriteManager::FileStamp GdiSpriteManager::StampOf(const char* name) {
    FileStamp stamp;
    // No access asked and every sharing allowed: stamping never stands in
    // the way of a program that writes, moves or deletes the file.
    platform::UniqueHandle file(CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return stamp;
    stamp.known = true;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.indexHigh = info.nFileIndexHigh;
    stamp.indexLow = info.nFileIndexLow;
    stamp.sizeHigh = info.nFileSizeHigh;
    stamp.sizeLow = info.nFileSizeLow;
    stamp.writtenLow = info.ftLastWriteTime.dwLowDateTime;
    stamp.writtenHigh = info.ftLastWriteTime.dwHighDateTime;
    return stamp;
}

// Removes the record and the reverse entries of its buffer and plane; the buffers themselves are
// not freed here.
void GdiSpriteManager::Drop(std::map<Key, Record>::iterator it) {
    m_byBuffer.erase(it->second.buffer);
    if (it->second.alpha) m_byBuffer.erase(it->second.alpha);
    m_byName.erase(it);
}

// Returns null on a miss. A known stamp that differs from the stored one drops the entry, so the
// caller reads the file again; an unknown stamp, e.g. a file now missing, still serves the cached
// image. A hit adds one use to the buffer, and to the plane when one exists and the caller asked;
// *alpha is not written when the entry has no plane.
SPRITE_DATA* GdiSpriteManager::Lookup(const Key& key, const FileStamp& now, SPRITE_DATA** alpha) {
    auto it = m_byName.find(key);
    if (it == m_byName.end()) return nullptr;
    if (now.known && !(now == it->second.stamp)) {
        Drop(it);
        return nullptr;
    }
    ++it->second.buffer->dwUseCount;
    if (alpha && it->second.alpha) {
        ++it->second.alpha->dwUseCount;
        *alpha = it->second.alpha;
    }
    return it->second.buffer;
}

// Only the format picks the ZGraph loader; each gets the same plane pointer, name, mode and flags.
SPRITE_DATA* GdiSpriteManager::Read(ZImageReader reader, SPRITE_DATA** alpha, const char* name,
                                    OSTREL_COLOR_MODE mode, DWORD flags) {
    switch (reader) {
    case ZImageReader::Bmp:
        return m_pGraph->_loadbmp(alpha, name, mode, flags);
    case ZImageReader::Jpg:
        return m_pGraph->_loadjpg(alpha, name, mode, flags);
    case ZImageReader::Zpc:
        return m_pGraph->_loadzpc(alpha, name, mode, flags);
    case ZImageReader::Tga:
        return m_pGraph->_loadtga(alpha, name, mode, flags);
    case ZImageReader::Png:
        return m_pGraph->_loadpng(alpha, name, mode, flags);
    case ZImageReader::Gif:
        return m_pGraph->_loadgif(alpha, name, mode, flags);
    }
    return nullptr;
}

// Overwrites any record under key; the buffer and the plane both map back to key so Forget can
// reach the record from either.
void GdiSpriteManager::Insert(const Key& key, SPRITE_DATA* buffer, SPRITE_DATA* alpha, const FileStamp& stamp) {
    m_byName[key] = Record{buffer, alpha, stamp};
    m_byBuffer[buffer] = key;
    if (alpha) m_byBuffer[alpha] = key;
}

SPRITE_DATA* GdiSpriteManager::Load(ZImageReader reader, const Key& key, SPRITE_DATA** alpha, const char* name,
                                    OSTREL_COLOR_MODE mode, DWORD flags, bool checkPng) {
    // Stamped before the read: a file changed while it is read is read
    // again next time rather than served with a stamp newer than its pixels.
    const FileStamp stamp = StampOf(name);
    if (SPRITE_DATA* hit = Lookup(key, stamp, alpha)) return hit;
    // The content check for PNG names runs only on a miss; failing it returns null and caches
    // nothing.
    if (checkPng && !m_pGraph->IsPNG(name)) return nullptr;
    SPRITE_DATA* plane = nullptr;
    SPRITE_DATA* buffer = Read(reader, &plane, name, mode, flags);
    // A failed read leaves the cache unchanged and *alpha unwritten.
    if (!buffer) return nullptr;
    Insert(key, buffer, plane, stamp);
    // *alpha receives the plane even when it is null, unlike on a hit.
    if (alpha) *alpha = plane;
    return buffer;
}

SPRITE_DATA* GdiSpriteManager::LoadByName(SPRITE_DATA** alpha, const char* name, OSTREL_COLOR_MODE mode,
                                          DWORD flags) {
    // Null, empty or over-long names give null; the log shows at most the first 64 characters.
    if (!name || !*name) return nullptr;
    if (std::strlen(name) > kMaxName) {
        Debug("GdiSpriteManager::LoadByName() name too long: %.64s...", name);
        return nullptr;
    }
    ZImageReader reader;
    if (!ReaderForName(name, reader)) return nullptr;
    // Only a name picked as PNG by its extension gets the IsPNG check before reading.
    return Load(reader, Key(name, flags, reader), alpha, name, mode, flags, reader == ZImageReader::Png);
}

SPRITE_DATA* GdiSpriteManager::LoadByFormat(ZImageReader reader, SPRITE_DATA** alpha, const char* name,
                                            OSTREL_COLOR_MODE mode, DWORD flags) {
    if (!name || !*name) return nullptr;
    if (std::strlen(name) > kMaxName) {
        Debug("GdiSpriteManager::LoadByFormat() name too long: %.64s...", name);
        return nullptr;
    }
    // The caller names the format, so there is no extension test and no content check.
    return Load(reader, Key(name, flags, reader), alpha, name, mode, flags, false);
}

void GdiSpriteManager::AddCreated(SPRITE_DATA* buffer) {
    // Only buffers added here are freed by the destructor.
    if (buffer) m_created.insert(buffer);
}

void GdiSpriteManager::Forget(SPRITE_DATA* buffer) {
    // Unknown buffers are ignored. Forgetting the main buffer drops the whole record, plane entry
    // included; forgetting the plane keeps the image cached without it.
    auto it = m_byBuffer.find(buffer);
    if (it == m_byBuffer.end()) return;
    const Key key = it->second;
    m_byBuffer.erase(it);
    auto rec = m_byName.find(key);
    if (rec == m_byName.end()) return;
    if (rec->second.buffer == buffer) {
        if (rec->second.alpha) m_byBuffer.erase(rec->second.alpha);
        m_byName.erase(rec);
    } else if (rec->second.alpha == buffer) {
        // The plane went first: the image stays cached without it.
        rec->second.alpha = nullptr;
    }
}

// Leaves the cache maps alone; those go through Forget.
void GdiSpriteManager::RemoveCreated(SPRITE_DATA* buffer) { m_created.erase(buffer); }
