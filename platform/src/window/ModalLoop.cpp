// The layer's own message loops: the nested modal loop and the pump tests
// drive windows with. Both run the class library's pre-translation through
// its hook, so a dialog's keys work in them as in the library's own loops.
#include "window/WindowHooks.h"

#include "platform/Message.h"
#include "platform/ModalLoop.h"
#include "platform/TestHooks.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex g_hookMutex;
ModalHook g_hook;

ModalHook CurrentHook() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_hook;
}

constexpr int kMaxIdleHookCalls = 10000;

}  // namespace

void SetModalHook(ModalHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool ModalHookInstalled() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return static_cast<bool>(g_hook);
}

ModalEnd RunModalLoop(HWND modal, const std::function<bool()>& done, const ModalFilter& filter) {
    int idle = 0;
    while (!done()) {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ModalHook hook = CurrentHook();
            if (!hook) {
                ::WaitMessage();
                continue;
            }
            if (++idle > kMaxIdleHookCalls) return ModalEnd::Abandoned;
            hook(modal);
            continue;
        }
        idle = 0;
        if (msg.message == WM_QUIT) {
            // The outer loop must see the quit too.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return ModalEnd::Quit;
        }
        if (filter && filter(msg)) continue;
        if (!window::Window_ClassLib().preTranslate(modal, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return ModalEnd::Done;
}

int PumpMessages(int limit) {
    int ran = 0;
    MSG msg;
    while (ran < limit && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the caller's loop
            break;
        }
        ++ran;
        // The class library's step first, as its own loops run it.
        if (window::Window_ClassLib().preTranslate(nullptr, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ran;
}

}  // namespace platform
