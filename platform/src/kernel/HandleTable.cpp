// The process's kernel handle table.
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"

#include "kernel/ThreadObject.h"
#include "platform/Kernel.h"

#include <shared_mutex>
#include <unordered_map>

namespace platform::kernel {

class HandleTable {
public:
    static HandleTable& Instance() {
        // Never destroyed: handles may be closed by threads still running at exit.
        static HandleTable* table = new HandleTable;
        return *table;
    }

    HANDLE Add(std::shared_ptr<KernelObject> object) {
        std::unique_lock lock(m_mutex);
        if (m_entries.size() >= kMaxHandles) return nullptr;
        // Multiples of 4 from a high start, as Windows hands them out, and
        // never reused: 2^62 handles outlast any process.
        uintptr_t value = m_next;
        m_next += 4;
        object->m_handleCount.fetch_add(1);
        m_entries.emplace(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<KernelObject> Find(HANDLE h) {
        std::shared_lock lock(m_mutex);
        auto it = m_entries.find(reinterpret_cast<uintptr_t>(h));
        return it == m_entries.end() ? nullptr : it->second;
    }

    bool Remove(HANDLE h) {
        std::shared_ptr<KernelObject> object;
        {
            std::unique_lock lock(m_mutex);
            auto it = m_entries.find(reinterpret_cast<uintptr_t>(h));
            if (it == m_entries.end()) return false;
            object = std::move(it->second);
            m_entries.erase(it);
        }
        // Outside the lock: the hook and the destructor may close handles too.
        if (object->m_handleCount.fetch_sub(1) == 1) object->OnLastHandleClosed();
        return true;
    }

private:
    static constexpr size_t kMaxHandles = size_t{1} << 24;
    std::shared_mutex m_mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> m_entries;
    uintptr_t m_next = 0x10000;
};

namespace {
// The process as a waitable object: never signalled while we run.
class ProcessSelf final : public KernelObject {
public:
    bool IsWaitable() const override { return true; }
    bool UnsignalledNow() const override { return true; }
};
}  // namespace

std::shared_ptr<KernelObject> CurrentProcessObject() {
    static auto* self = new std::shared_ptr<KernelObject>(std::make_shared<ProcessSelf>());
    return *self;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    HANDLE h = HandleTable::Instance().Add(std::move(object));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

std::shared_ptr<KernelObject> ResolveHandle(HANDLE h) {
    if (h == CurrentThreadPseudoHandle()) return CurrentThreadObject();
    if (h == CurrentProcessPseudoHandle()) return CurrentProcessObject();
    if (!h) return nullptr;
    return HandleTable::Instance().Find(h);
}

bool UnregisterHandle(HANDLE h) {
    if (!h || IsPseudoHandle(h)) return false;
    return HandleTable::Instance().Remove(h);
}

}  // namespace platform::kernel
