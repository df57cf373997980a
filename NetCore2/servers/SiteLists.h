// Site lists of a list server: per-site views of the server tree, by which
// each site gets its own directories and servers under its own names.
//
// Each list is an array of fixed records guarded by its own lock. The first
// two are kept ordered by (site id, then directory or node id) as records
// arrive - records with equal keys keep their arrival order - so a lookup is
// a binary search whatever order a sender used. They also keep an exclusive
// set: ids that only sites with a record of their own may see.
//
// Rules (the record's rule byte): 0 shown under the record's name; 1 hidden;
// 2 shown under the record's name and hidden from every site without a
// record; 3 (directories) shown, and a second time under the record's second
// parent; 4 as 3, and exclusive as 2; others as if there were no record.
// Site 30000 stands for all sites.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"

#include <set>
#include <vector>

namespace NetCore2 {

struct VARNICK25_API ServerTypeDiyRecord {
    uint16 wSiteID;
    uint16 wDirID;
    uint8 byRule;
    uint16 wParent2;
    char szName[32];
};

struct VARNICK25_API ServerDiyRecord {
    uint16 wSiteID;
    uint16 wNodeID;
    uint8 byRule;
    char szName[33];
};

struct VARNICK25_API GameUpdateInfoRecord {
    uint16 wFirstID;
    uint16 wSecondID;
    uint32 dwFirst;
    uint32 dwSecond;
    uint8 byFlag;
    char szText[27];
};

// Directories by site.
class VARNICK25_API CServerTypeDiyList {
public:
    CServerTypeDiyList() = default;
    CServerTypeDiyList(const CServerTypeDiyList&) = delete;
    CServerTypeDiyList& operator=(const CServerTypeDiyList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    // The name is cut to 31 bytes.
    void Add(uint16 site, uint16 dirId, uint8 rule, uint16 parent2, const char* name);
    void Clear();
    int GetCount();
    // Calls fn for each record in order, under the lock.
    template <class Fn>
    void ForEach(Fn fn) {
        ZAutoLock hold(m_lock);
        for (const ServerTypeDiyRecord& r : m_items) fn(r);
    }

    // How `site` sees directory `dirId`: 0 hidden; 1 shown (name replaced
    // by the record's when it has one); 2 shown, and shown a second time
    // under *parent2. `name` holds nameSize bytes and comes in with the
    // directory's own name.
    int FilterDir(uint16 site, uint16 dirId, char* name, size_t nameSize, uint16* parent2);

private:
    ZCriticalSection m_lock;
    std::vector<ServerTypeDiyRecord> m_items;
    std::set<uint16> m_exclusive;
};

// Servers by site.
class VARNICK25_API CServerDiyList {
public:
    CServerDiyList() = default;
    CServerDiyList(const CServerDiyList&) = delete;
    CServerDiyList& operator=(const CServerDiyList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    // The name is cut to 32 bytes.
    void Add(uint16 site, uint16 nodeId, uint8 rule, const char* name);
    void Clear();
    int GetCount();
    template <class Fn>
    void ForEach(Fn fn) {
        ZAutoLock hold(m_lock);
        for (const ServerDiyRecord& r : m_items) fn(r);
    }

    // How `site` sees a server leaf: 0 hidden; 1 shown; 2 shown, and a
    // second time under *parentOut (the parent id + 30000). `name` comes in
    // with the leaf's own name and may be replaced. `dirs` judges the
    // leaf's parent directory (may be null: every directory shown).
    int FilterServer(CServerTypeDiyList* dirs, uint16 site, uint16 nameId, uint16 nodeId, uint16 parent,
                     char* name, size_t nameSize, uint16* parentOut);

private:
    ZCriticalSection m_lock;
    std::vector<ServerDiyRecord> m_items;
    std::set<uint16> m_exclusive;
};

// Game-update records: stored and forwarded as they come.
class VARNICK25_API CGameUpdateInfoList {
public:
    CGameUpdateInfoList() = default;
    CGameUpdateInfoList(const CGameUpdateInfoList&) = delete;
    CGameUpdateInfoList& operator=(const CGameUpdateInfoList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    // The text is cut to 26 bytes.
    void Add(const GameUpdateInfoRecord& record);
    void Clear();
    int GetCount();
    template <class Fn>
    void ForEach(Fn fn) {
        ZAutoLock hold(m_lock);
        for (const GameUpdateInfoRecord& r : m_items) fn(r);
    }

private:
    ZCriticalSection m_lock;
    std::vector<GameUpdateInfoRecord> m_items;
};

}  // namespace NetCore2
