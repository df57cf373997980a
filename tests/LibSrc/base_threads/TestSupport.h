// Helpers of the engine thread tests: bounded waits that never hang, and a
// window that records the timer ticks posted to it.
#pragma once

#include "Base/ZTimer.h"
#include "platform/Clock.h"
#include "platform/Message.h"

#include <functional>
#include <string>
#include <vector>

namespace threadtest {

// Polls `done` until it holds, calling `nudge` (for example advancing a
// manual clock or pumping messages) between polls. A watchdog of real time
// ends the process with a message if it never holds, so a broken wait fails
// the test instead of hanging it; no result depends on how long this takes.
void Await(const std::function<bool()>& done, const char* what,
           const std::function<void()>& nudge = {});

// Runs `fn` on a helper thread and waits (as Await) until it returned.
void RunToEnd(const std::function<void()>& fn, const char* what,
              const std::function<void()>& nudge = {});

// Everything "debug.log" of the current directory holds.
std::string ReadDebugLog();

// A window of the test's thread that records each WM_USER+13 it handles
// (its wParam) and, when `ack` is set, acknowledges it to `record`.
class TickWindow {
public:
    TickWindow();
    ~TickWindow();
    TickWindow(const TickWindow&) = delete;
    TickWindow& operator=(const TickWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    // Dispatches every message waiting for this thread.
    void Pump();
    const std::vector<WPARAM>& Ticks() const { return m_ticks; }
    void AckTo(_zwndTimer* record) { m_ackTo = record; }
    void Destroy();

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::vector<WPARAM> m_ticks;
    _zwndTimer* m_ackTo = nullptr;
};

}  // namespace threadtest
