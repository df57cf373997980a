// Waiter bookkeeping shared by every waitable kernel object.
#include "kernel/KernelObject.h"

#include <algorithm>

namespace platform::kernel {

std::mutex& WaitMutex() {
    // Never destroyed: detached threads may still end (and signal) at exit.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void KernelObject::AddWaiterLocked(Waiter* w) {
    m_waiters.push_back(w);
    m_lockedWaiters.fetch_add(1);
}

void KernelObject::RemoveWaiterLocked(Waiter* w) {
    auto it = std::find(m_waiters.begin(), m_waiters.end(), w);
    if (it == m_waiters.end()) return;
    m_waiters.erase(it);
    m_lockedWaiters.fetch_sub(1);
}

void KernelObject::WakeWaitersLocked() {
    for (Waiter* w : m_waiters) w->cv.notify_all();
}

}  // namespace platform::kernel
