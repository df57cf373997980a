/*
 * Keeps every Internet object in one process-wide table keyed by a counter-issued handle, plus a
 * map from each parent handle to the handles created under it. InetRegister stores an object and
 * links it to its parent, and InetLookup hands out shared ownership of a live object.
 * InetUnregister removes a handle together with its whole subtree under the table lock. The
 * time-out getters walk an object's parent chain, then the process-wide values, then a default.
 */
#include "inet/InetHandle.h"

#include <algorithm>
#include <unordered_map>

namespace platform::inet {

// -1 means unset; these are used only when no handle in an object's chain has its own value.
std::atomic<int64_t> g_inetReceiveTimeout{-1};
std::atomic<int64_t> g_inetConnectTimeout{-1};
std::atomic<int64_t> g_inetHeadersTimeout{-1};

namespace {

// Long enough that a silent server is noticed, short enough for a person.
constexpr uint32_t kDefaultTimeoutMs = 60000;

struct Table {
    std::mutex mutex;
    // Handle values start at 0x10000 and only count up, so none is issued twice.
    uintptr_t next = 0x10000;
    std::unordered_map<uintptr_t, std::shared_ptr<InetObject>> objects;
    // Maps each parent handle to the handles registered under it, in registration order.
    std::unordered_map<uintptr_t, std::vector<uintptr_t>> children;
};

// Never destroyed: engine threads may still close handles while the process
// ends.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

uint32_t Resolve(const InetObject* o, std::atomic<int64_t> InetObject::*field,
                 const std::atomic<int64_t>& global, uint32_t fallback = kDefaultTimeoutMs) {
    // The nearest handle with a value of zero or more wins. For example, a request at -1 under a
    // connection set to 5000 resolves to 5000.
    for (; o; o = o->parent.get()) {
        int64_t v = (o->*field).load();
        if (v >= 0) return static_cast<uint32_t>(v);
    }
    int64_t v = global.load();
    return v >= 0 ? static_cast<uint32_t>(v) : fallback;
}

}  // namespace

const InetObject& InetObject::Session() const {
    const InetObject* o = this;
    while (o->parent) o = o->parent.get();
    return *o;
}

uint32_t InetObject::ReceiveTimeoutMs() const {
    return Resolve(this, &InetObject::receiveTimeout, g_inetReceiveTimeout);
}

uint32_t InetObject::ConnectTimeoutMs() const {
    return Resolve(this, &InetObject::connectTimeout, g_inetConnectTimeout);
}

uint32_t InetObject::HeadersTimeoutMs() const {
    // Headers fall back to 0 rather than the 60-second default when nothing sets them.
    return Resolve(this, &InetObject::headersTimeout, g_inetHeadersTimeout, 0);
}

HINTERNET InetRegister(const std::shared_ptr<InetObject>& object) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = t.next++;
    object->handle = reinterpret_cast<HINTERNET>(id);
    t.objects.emplace(id, object);
    // The parent's handle is the key, so the parent must be registered before its children.
    if (object->parent)
        t.children[reinterpret_cast<uintptr_t>(object->parent->handle)].push_back(id);
    return object->handle;
}

std::shared_ptr<InetObject> InetLookup(HINTERNET handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<InetObject>> InetUnregister(HINTERNET handle) {
    Table& t = TheTable();
    std::vector<std::shared_ptr<InetObject>> removed;
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    auto it = t.objects.find(id);
    if (it == t.objects.end()) return removed;
    // The removed handle is detached from its parent's child list first; the entries of its
    // descendants are erased by the walk.
    if (it->second->parent) {
        auto sib = t.children.find(reinterpret_cast<uintptr_t>(it->second->parent->handle));
        if (sib != t.children.end())
            sib->second.erase(std::remove(sib->second.begin(), sib->second.end(), id),
                              sib->second.end());
    }
    // Depth first, so children come before their parent.
    struct Walker {
        Table& t;
        std::vector<std::shared_ptr<InetObject>>& out;
        void Take(uintptr_t h) {
            auto kids = t.children.find(h);
            if (kids != t.children.end()) {
                std::vector<uintptr_t> list = std::move(kids->second);
                t.children.erase(kids);
                for (uintptr_t k : list) Take(k);
            }
            auto obj = t.objects.find(h);
            if (obj != t.objects.end()) {
                // Objects are moved into the result, so their table references are released only
                // when the caller drops the vector, outside the table lock.
                out.push_back(std::move(obj->second));
                t.objects.erase(obj);
            }
        }
    } walker{t, removed};
    walker.Take(id);
    return removed;
}

}  // namespace platform::inet
