#include "ServerDataList.h"

#include "Base/ZDebug.h"

#include <cstring>
#include <new>
#include <unordered_map>

namespace NetCore2 {

ServerDataList::~ServerDataList() {
    for (ServerData* d : m_dirs) delete d;
    for (auto& leaf : m_leaves) delete leaf.second;
}

void ServerDataList::Retire(ServerData* record) {
    m_retired.emplace_back(record);
}

int32 ServerDataList::AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name) {
    ZAutoLock hold(m_lock);
    for (ServerData* d : m_dirs) {
        if (d->GetDirID() == id) {
            d->SetDirectory(parent, id, kind, nameId, name);
            return 0;
        }
    }
    ServerData* d = new (std::nothrow) ServerData;
    if (!d) return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    d->SetDirectory(parent, id, kind, nameId, name);
    m_dirs.push_back(d);
    return 0;
}

ServerData* ServerDataList::AddLeaf(const ServerData& data) {
    ZAutoLock hold(m_lock);
    auto range = m_leaves.equal_range(data.GetServerID());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetParent() == data.GetParent()) {
            *it->second = data;
            return it->second;
        }
    }
    ServerData* d = new (std::nothrow) ServerData(data);
    if (!d) {
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    m_leaves.emplace_hint(range.second, data.GetServerID(), d);
    return d;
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
    LeafMap::iterator it;
    if (!p) {
        it = m_leaves.begin();
    } else if (m_leafCursorValid && m_leafCursor != m_leaves.end() && m_leafCursor->second == p) {
        it = std::next(m_leafCursor);
    } else {
        // Not the cursor: find p by its id (records stay readable, even
        // retired). A leaf removed under the walker continues with the next id.
        auto range = m_leaves.equal_range(p->GetServerID());
        it = range.second;
        for (auto i = range.first; i != range.second; ++i)
            if (i->second == p) it = std::next(i);
    }
    if (it == m_leaves.end()) {
        p = nullptr;
        m_leafCursorValid = false;
        return;
    }
    m_leafCursor = it;
    m_leafCursorValid = true;
    p = it->second;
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
    for (ServerData* d : m_dirs)
        if (d->GetDirID() == id) return d;
    return nullptr;
}

ServerData* ServerDataList::GetLeafById(uint16 id) {
    ZAutoLock hold(m_lock);
    auto it = m_leaves.lower_bound(id);
    return it == m_leaves.end() || it->first != id ? nullptr : it->second;
}

int ServerDataList::SetUsersById(uint16 id, uint32 users) {
    ZAutoLock hold(m_lock);
    int n = 0;
    auto range = m_leaves.equal_range(id);
    for (auto it = range.first; it != range.second; ++it, ++n) it->second->SetUsers(users);
    return n;
}

bool ServerDataList::DelLeaf(uint16 nodeId) {
    ZAutoLock hold(m_lock);
    auto it = m_leaves.lower_bound(nodeId);
    if (it == m_leaves.end() || it->first != nodeId) return false;
    if (m_leafCursorValid && m_leafCursor == it) m_leafCursorValid = false;
    ServerData* record = it->second;
    m_leaves.erase(it);
    Retire(record);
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
    for (ServerData* d : m_dirs) Retire(d);
    m_dirs.clear();
    m_dirCursor = 0;
    return 0;
}

void ServerDataList::Clear() {
    ZAutoLock hold(m_lock);
    ClearDirectory();
    for (auto& leaf : m_leaves) Retire(leaf.second);
    m_leaves.clear();
    m_leafCursorValid = false;
}

void ServerDataList::PurgeRetired() {
    ZAutoLock hold(m_lock);
    m_retired.clear();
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
