#include "ServerDataList.h"

#include "Base/ZDebug.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>

namespace NetCore2 {

ServerDataList::~ServerDataList() {
    for (ServerData* d : m_dirs) delete d;
}

int32 ServerDataList::AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name) {
    ZAutoLock hold(m_lock);
    auto known = m_dirIndex.find(id);
    if (known != m_dirIndex.end()) {
        known->second->SetDirectory(parent, id, kind, nameId, name);
        return 0;
    }
    ServerData* d = new (std::nothrow) ServerData;
    if (!d) return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    d->SetDirectory(parent, id, kind, nameId, name);
    m_dirs.push_back(d);
    m_dirIndex.emplace(id, d);
    return 0;
}

ServerData* ServerDataList::NewLeafRecord(const ServerData& data) {
    static_assert(std::is_trivially_destructible<ServerData>::value, "pool records are never destroyed");
    if (m_poolUsed == POOL_BLOCK) {
        void* block = ::operator new(sizeof(ServerData) * POOL_BLOCK, std::nothrow);
        if (!block) return nullptr;
        m_pool.emplace_back(block);
        m_poolUsed = 0;
    }
    void* slot = static_cast<ServerData*>(m_pool.back().get()) + m_poolUsed++;
    return new (slot) ServerData(data);
}

std::pair<size_t, size_t> ServerDataList::LeafRange(uint16 id) const {
    auto less = [](const std::pair<uint16, ServerData*>& e, uint16 v) { return e.first < v; };
    auto greater = [](uint16 v, const std::pair<uint16, ServerData*>& e) { return v < e.first; };
    auto first = std::lower_bound(m_leaves.begin(), m_leaves.end(), id, less);
    auto last = std::upper_bound(first, m_leaves.end(), id, greater);
    return {static_cast<size_t>(first - m_leaves.begin()), static_cast<size_t>(last - m_leaves.begin())};
}

ServerData* ServerDataList::AddLeaf(const ServerData& data) {
    ZAutoLock hold(m_lock);
    const uint16 id = data.GetServerID();
    size_t at = m_leaves.size();
    if (!m_leaves.empty() && m_leaves.back().first >= id) {
        auto range = LeafRange(id);
        for (size_t i = range.first; i < range.second; ++i) {
            if (m_leaves[i].second->GetParent() == data.GetParent()) {
                *m_leaves[i].second = data;
                return m_leaves[i].second;
            }
        }
        at = range.second;
    }
    ServerData* record = NewLeafRecord(data);
    if (!record) {
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    m_leaves.insert(m_leaves.begin() + static_cast<std::ptrdiff_t>(at), {id, record});
    if (m_leafCursorValid && at <= m_leafCursor) ++m_leafCursor;
    return record;
}

ServerData* ServerDataList::AddLeafEx(const ServerData& data, void*& addr) {
    ServerData copy(data);
    copy.SetAddr(addr);
    return AddLeaf(copy);
}

void ServerDataList::GetDirData(ServerData*& p) {
    size_t next = 0;
    if (p) {
        if (m_dirCursor < m_dirs.size() && m_dirs[m_dirCursor] == p) {
            next = m_dirCursor + 1;
        } else {
            next = m_dirs.size();
            for (size_t i = 0; i < m_dirs.size(); ++i)
                if (m_dirs[i] == p) next = i + 1;
        }
    }
    if (next >= m_dirs.size()) {
        p = nullptr;
        m_dirCursor = m_dirs.size();
        return;
    }
    m_dirCursor = next;
    p = m_dirs[next];
}

void ServerDataList::GetLeafData(ServerData*& p) {
    size_t next = 0;
    if (p) {
        if (m_leafCursorValid && m_leafCursor < m_leaves.size() && m_leaves[m_leafCursor].second == p) {
            next = m_leafCursor + 1;
        } else {
            // Not the cursor: find p by its id (records stay readable, even
            // retired). A leaf removed under the walker continues with the next id.
            auto range = LeafRange(p->GetServerID());
            next = range.second;
            for (size_t i = range.first; i < range.second; ++i)
                if (m_leaves[i].second == p) next = i + 1;
        }
    }
    if (next >= m_leaves.size()) {
        p = nullptr;
        m_leafCursorValid = false;
        return;
    }
    m_leafCursor = next;
    m_leafCursorValid = true;
    p = m_leaves[next].second;
}

void ServerDataList::ForEachDir(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (ServerData* d : m_dirs) fn(*d);
}

void ServerDataList::ForEachLeaf(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (auto& leaf : m_leaves) fn(*leaf.second);
}

ServerData* ServerDataList::GetDirById(uint16 id) {
    ZAutoLock hold(m_lock);
    auto it = m_dirIndex.find(id);
    return it == m_dirIndex.end() ? nullptr : it->second;
}

ServerData* ServerDataList::GetLeafById(uint16 id) {
    ZAutoLock hold(m_lock);
    auto range = LeafRange(id);
    return range.first < range.second ? m_leaves[range.first].second : nullptr;
}

int ServerDataList::SetUsersById(uint16 id, uint32 users) {
    ZAutoLock hold(m_lock);
    auto range = LeafRange(id);
    for (size_t i = range.first; i < range.second; ++i) m_leaves[i].second->SetUsers(users);
    return static_cast<int>(range.second - range.first);
}

bool ServerDataList::DelLeaf(uint16 nodeId) {
    ZAutoLock hold(m_lock);
    auto range = LeafRange(nodeId);
    if (range.first == range.second) return false;
    // The record stays in the pool, retired.
    m_leaves.erase(m_leaves.begin() + static_cast<std::ptrdiff_t>(range.first));
    if (m_leafCursorValid) {
        if (m_leafCursor == range.first)
            m_leafCursorValid = false;
        else if (m_leafCursor > range.first)
            --m_leafCursor;
    }
    return true;
}

int ServerDataList::GetNodeNums() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leaves.size() + m_dirs.size());
}

int ServerDataList::GetDirCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_dirs.size());
}

int ServerDataList::GetLeafCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leaves.size());
}

int32 ServerDataList::ClearDirectory() {
    ZAutoLock hold(m_lock);
    for (ServerData* d : m_dirs) m_retired.emplace_back(d);
    m_dirs.clear();
    m_dirIndex.clear();
    m_dirCursor = 0;
    return 0;
}

void ServerDataList::Clear() {
    ZAutoLock hold(m_lock);
    ClearDirectory();
    m_leaves.clear();
    m_leafCursorValid = false;
}

void ServerDataList::PurgeRetired() {
    ZAutoLock hold(m_lock);
    m_retired.clear();
    if (m_leaves.empty()) {
        m_pool.clear();
        m_poolUsed = POOL_BLOCK;
    }
}

void ServerDataList::UpdateListFlagIdByGameType() {
    ZAutoLock hold(m_lock);
    for (auto& leaf : m_leaves) {
        ServerData& d = *leaf.second;
        bool casino = std::strcmp(d.GetGameType(), "CasinoType") == 0;
        uint16 kept = static_cast<uint16>(d.GetGameFlags() & ~(ServerData::FLAG_SCORE | ServerData::FLAG_MONEY));
        d.SetGameFlags(static_cast<uint16>(kept | (casino ? ServerData::FLAG_MONEY : ServerData::FLAG_SCORE)));
    }
}

void ServerDataList::UpdateListUsers() {
    ZAutoLock hold(m_lock);
    std::unordered_map<uint16, ServerData*> byId;
    byId.reserve(m_dirs.size());
    for (ServerData* d : m_dirs) {
        d->SetUsers(0);
        byId.emplace(d->GetDirID(), d);
    }
    // A directory chain can loop when the server names a cycle; no chain is
    // longer than the number of directories.
    const size_t maxDepth = m_dirs.size();
    for (auto& leaf : m_leaves) {
        uint32 users = leaf.second->GetUsers();
        uint16 parent = leaf.second->GetParent();
        for (size_t depth = 0; depth < maxDepth; ++depth) {
            auto it = byId.find(parent);
            if (it == byId.end()) break;
            it->second->SetUsers(it->second->GetUsers() + users);
            if (it->second->GetParent() == parent) break;
            parent = it->second->GetParent();
        }
    }
}

}  // namespace NetCore2
