#include "metafile/MetafileStore.h"

#include <mutex>
#include <unordered_map>

namespace platform::metafile {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<const Metafile>> entries;
    // Handle values count up from a high base and are never given twice.
    uintptr_t next = 0x4D460000u;
};

Table& TheTable() {
    static Table* table = new Table();  // outlives every static destructor that might delete a handle
    return *table;
}

}  // namespace

HENHMETAFILE Add(std::shared_ptr<const Metafile> metafile) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const uintptr_t value = ++t.next;
    t.entries.emplace(value, std::move(metafile));
    return reinterpret_cast<HENHMETAFILE>(value);
}

std::shared_ptr<const Metafile> Find(HENHMETAFILE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.entries.end() ? nullptr : it->second;
}

bool Remove(HENHMETAFILE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

}  // namespace platform::metafile
