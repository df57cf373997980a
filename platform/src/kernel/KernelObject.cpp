// Waiter bookkeeping shared by every waitable kernel object.
#include "kernel/KernelObject.h"

#include <algorithm>

namespace platform::kernel {

std::mutex& WaitMutex() {
    // Never destroyed: detached threads may still end (and signal) at exit.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void KernelObject::RemoveWaiterLocked(Waiter* w) {
    auto it = std::find(m_waiters.begin(), m_waiters.end(), w);
    if (it != m_waiters.end()) m_waiters.erase(it);
}

void KernelObject::WakeWaitersLocked() {
    for (Waiter* w : m_waiters) w->cv.notify_all();
}

}  // namespace platform::kernel
