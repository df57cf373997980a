// Window classes for tests: the hosts, parents and event sinks suites
// create. A class is registered once per process, however many fixtures ask
// for it. Input where a user gives it, and running this thread's messages
// until something holds.
#pragma once

#include "platform/Windows.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

// Registers `className` with `proc` (and the background brush and class
// style given) the first time it is asked for; later calls find it there.
// False when the class could not be registered.
bool RegisterTestClass(const char* className, WNDPROC proc, HBRUSH background = nullptr, UINT style = 0);
// The same for a class of UTF-16 windows (registered with RegisterClassW).
bool RegisterTestClass(const char16_t* className, WNDPROC proc, HBRUSH background = nullptr, UINT style = 0);

// A window of a class registered with RegisterTestClass, or null (a test
// failure is added then).
HWND MakeTestWindow(const char* className, WNDPROC proc, const char* title, DWORD style, int x, int y, int width,
                    int height, HINSTANCE instance = nullptr, HBRUSH background = nullptr);

// The middle of a window on the screen, where a user clicks it.
POINT CenterOf(HWND hwnd);
// A key pressed and released through the injected input (nothing pumped).
void PressKey(UINT virtualKey);

// Follows the dialogs of one title that a modal hook is called with: each
// new one is counted, and the steps a test takes in it start again at 0.
class DialogSteps {
public:
    explicit DialogSteps(std::u16string title) : m_title(std::move(title)) {}
    // True when `modal` is such a dialog; `dialogs` and `step` then say
    // which one it is and how far the test is in it.
    bool See(HWND modal);

    int dialogs = 0;
    int step = 0;

private:
    std::u16string m_title;
    HWND m_shown = nullptr;
};

// Runs this thread's messages until `done` holds; false when the watchdog
// (real time, far beyond any expected wait, never a time under test) ran
// out first.
bool PumpUntil(const std::function<bool()>& done, int watchdogMs = 60000);

// Ends the modal loops of the thread that makes it should they still run
// when the watchdog (real time, far beyond any expected wait) runs out:
// it posts WM_QUIT to the thread, which ends each loop with no answer, so a
// box nobody answers fails its test instead of hanging it. It stops
// watching as it goes; fired() says whether it had to act.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int watchdogMs = 60000);
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;
    bool fired() const { return m_fired; }

private:
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

}  // namespace testsupport
