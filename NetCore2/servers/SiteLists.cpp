/*
 * Keeps the site lists that decide how each site sees the server tree. Add places directory and
 * server records in (site, id) order and notes which ids are exclusive. FilterDir and FilterServer
 * binary-search that order for a matching record and turn its rule into 0, 1 or 2. FilterServer
 * asks the directory list about the leaf's parent before it takes its own lock. Game-update
 * records are only stored, in arrival order.
 */
#include "SiteLists.h"

#include "ServerData.h"

#include <algorithm>
#include <cstring>

namespace NetCore2 {

namespace {

// Both filters return before any search for this site, so it sees every directory and every server
// outside name ids 1 to 5.
constexpr uint16 kAllSites = 30000;

// Needs items sorted by (wSiteID, key), as InsertOrdered keeps them. lower_bound lands on the
// earliest-arrived of equal keys, so with duplicates only the first decides. Returns null when the
// site has no record for the id.
template <class Rec, class Key>
const Rec* FindFirst(const std::vector<Rec>& items, uint16 site, uint16 id, Key key) {
    auto less = [&](const Rec& r, std::pair<uint16, uint16> k) {
        return std::make_pair(r.wSiteID, key(r)) < k;
    };
    auto it = std::lower_bound(items.begin(), items.end(), std::make_pair(site, id), less);
    if (it == items.end() || it->wSiteID != site || key(*it) != id) return nullptr;
    return &*it;
}

// Inserts after every record whose key is not greater (stable by arrival).
template <class Rec, class Key>
void InsertOrdered(std::vector<Rec>& items, const Rec& rec, Key key) {
    auto greater = [&](std::pair<uint16, uint16> k, const Rec& r) {
        return k < std::make_pair(r.wSiteID, key(r));
    };
    // upper_bound places the record after its equals. With keys (1,5),(1,5),(2,3), a new (1,5)
    // goes to index 2.
    auto it = std::upper_bound(items.begin(), items.end(), std::make_pair(rec.wSiteID, key(rec)), greater);
    items.insert(it, rec);
}

}  // namespace

void CServerTypeDiyList::Add(uint16 site, uint16 dirId, uint8 rule, uint16 parent2, const char* name) {
    ServerTypeDiyRecord r{};
    r.wSiteID = site;
    r.wDirID = dirId;
    r.byRule = rule;
    r.wParent2 = parent2;
    CopyField(r.szName, sizeof r.szName, name);
    ZAutoLock hold(m_lock);
    InsertOrdered(m_items, r, [](const ServerTypeDiyRecord& x) { return x.wDirID; });
    // The exclusive set has no site. Once any site has a rule-2 or rule-4 record for dirId, every
    // site without a deciding record of its own loses that directory.
    if (rule == 2 || rule == 4) m_exclusive.insert(dirId);
}

void CServerTypeDiyList::Clear() {
    ZAutoLock hold(m_lock);
    m_items.clear();
    m_exclusive.clear();
}

int CServerTypeDiyList::GetCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_items.size());
}

int CServerTypeDiyList::FilterDir(uint16 site, uint16 dirId, char* name, size_t nameSize, uint16* parent2) {
    // Returns without the lock and leaves name as it came in.
    if (site == kAllSites) return 1;
    ZAutoLock hold(m_lock);
    const ServerTypeDiyRecord* r =
        FindFirst(m_items, site, dirId, [](const ServerTypeDiyRecord& x) { return x.wDirID; });
    if (r) {
        switch (r->byRule) {
        case 1:
            return 0;
        case 0:
        case 2:
            CopyField(name, nameSize, r->szName);
            return 1;
        case 3:
        case 4:
            CopyField(name, nameSize, r->szName);
            if (parent2) *parent2 = r->wParent2;
            return 2;
        default:
            break;
        }
    }
    // Example: site 7 has dir 12 with rule 2. Site 8 asks for dir 12 and finds no record; 12 is
    // exclusive, so the result is 0.
    return m_exclusive.count(dirId) ? 0 : 1;
}

void CServerDiyList::Add(uint16 site, uint16 nodeId, uint8 rule, const char* name) {
    ServerDiyRecord r{};
    r.wSiteID = site;
    r.wNodeID = nodeId;
    r.byRule = rule;
    CopyField(r.szName, sizeof r.szName, name);
    ZAutoLock hold(m_lock);
    InsertOrdered(m_items, r, [](const ServerDiyRecord& x) { return x.wNodeID; });
    if (rule == 2) m_exclusive.insert(nodeId);
}

void CServerDiyList::Clear() {
    ZAutoLock hold(m_lock);
    m_items.clear();
    m_exclusive.clear();
}

int CServerDiyList::GetCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_items.size());
}

int CServerDiyList::FilterServer(CServerTypeDiyList* dirs, uint16 site, uint16 nameId, uint16 nodeId,
                                 uint16 parent, char* name, size_t nameSize, uint16* parentOut) {
    // Comes before the all-sites check, so name ids 1 to 5 are hidden from site 30000 too.
    if (nameId >= 1 && nameId <= 5) return 0;
    if (site == kAllSites) return 1;
    int dirResult = 1;
    if (dirs) {
        // Only FilterDir's verdict is used; the directory name lands in this scratch buffer and is
        // dropped. FilterDir releases its lock before m_lock is taken, so the two locks are never
        // held together.
        char dirName[64] = {};
        uint16 unused = 0;
        dirResult = dirs->FilterDir(site, parent, dirName, sizeof dirName, &unused);
        if (dirResult == 0) return 0;
        // Example: parent 12 gives 30012.
        if (dirResult == 2 && parentOut) *parentOut = static_cast<uint16>(parent + kAllSites);
    }
    ZAutoLock hold(m_lock);
    const ServerDiyRecord* r = FindFirst(m_items, site, nodeId, [](const ServerDiyRecord& x) { return x.wNodeID; });
    bool found = false;
    if (r) {
        if (r->byRule == 1) return 0;
        if (r->byRule == 0 || r->byRule == 2) {
            CopyField(name, nameSize, r->szName);
            found = true;
        }
    }
    // Rules other than 0, 1 and 2 don't count as found, so an exclusive node id still hides the
    // leaf. Add makes only rule-2 ids exclusive.
    if (!found && m_exclusive.count(nodeId)) return 0;
    // A server record never yields 2 itself; a second listing comes only from the parent
    // directory's rule 3 or 4.
    return dirResult == 2 ? 2 : 1;
}

void CGameUpdateInfoList::Add(const GameUpdateInfoRecord& record) {
    GameUpdateInfoRecord r = record;
    // The last byte becomes a terminator whatever the sender wrote. Records are appended unsorted.
    r.szText[sizeof r.szText - 1] = '\0';
    ZAutoLock hold(m_lock);
    m_items.push_back(r);
}

void CGameUpdateInfoList::Clear() {
    ZAutoLock hold(m_lock);
    m_items.clear();
}

int CGameUpdateInfoList::GetCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_items.size());
}

}  // namespace NetCore2
