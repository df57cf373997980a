// An answer the back end's thread gives a waiting caller, once. Shared
// between them, so a caller that stopped waiting leaves nothing dangling:
// the thread still sets it, and nobody reads it.
#pragma once

#include "platform/ClockWait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::desktopshell::x11 {

template <class T>
class Reply {
public:
    // The first answer counts; later ones are dropped.
    void Set(T value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_value) return;
            m_value = std::move(value);
        }
        m_ready.notify_all();
    }

    // The answer, or nothing when none came before the clock in force
    // (Connection::NowMs) reached `until`.
    std::optional<T> WaitUntil(int64_t until) {
        std::unique_lock<std::mutex> lock(m_mutex);
        platform::WaitUntil(m_ready, lock, until < 0 ? 0 : uint64_t(until), [this] { return m_value.has_value(); });
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_ready;
    std::optional<T> m_value;
};

}  // namespace platform::desktopshell::x11
