#include "platform/Secret.h"

#include "platform/TestHooks.h"

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Wipes happen on any thread, to the end of the process (a secret in a
// static goes last): the record is never freed, and a wipe takes its lock
// only while a test watches.
struct Watch {
    std::atomic<bool> on{false};
    std::mutex lock;
    std::condition_variable idle;
    std::shared_ptr<const WipeObserver> observer;
    int calls = 0;  // observer calls under way
};

Watch& TheWatch() {
    static Watch* watch = new Watch;
    return *watch;
}

}  // namespace

void SetWipeObserver(WipeObserver observer) {
    Watch& watch = TheWatch();
    std::unique_lock<std::mutex> hold(watch.lock);
    watch.observer = observer ? std::make_shared<const WipeObserver>(std::move(observer)) : nullptr;
    watch.on.store(watch.observer != nullptr, std::memory_order_release);
    // A call of the observer replaced may be under way on another thread:
    // once this returns, the caller may free what that observer uses.
    watch.idle.wait(hold, [&] { return watch.calls == 0; });
}

void WipeSecret(void* block, std::size_t bytes) {
    if (!block || bytes == 0) return;
    Watch& watch = TheWatch();
    std::shared_ptr<const WipeObserver> observer;
    if (watch.on.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(watch.lock);
        observer = watch.observer;
        if (observer) ++watch.calls;
    }
    if (observer) (*observer)(block, bytes, WipeStep::Before);
    explicit_bzero(block, bytes);
    if (observer) {
        (*observer)(block, bytes, WipeStep::After);
        bool last;
        {
            std::lock_guard<std::mutex> hold(watch.lock);
            last = --watch.calls == 0;
        }
        if (last) watch.idle.notify_all();
    }
}

}  // namespace platform
