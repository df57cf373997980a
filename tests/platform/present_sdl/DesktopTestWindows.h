// The windows the desktop presenter's suite shows: top-level windows that
// record what reaches them and answer as a skinned window of the lobby
// would (a caption of their own, a cursor of their own, tracking the
// pointer's leaving), made and destroyed by one fixture.
#pragma once

#include "support/DesktopWindows.h"
#include "support/PresenterDesktop.h"
#include "support/TestWindow.h"

#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace desktoptest {

// A message a window got.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// How a test window answers, beyond recording.
struct Behaviour {
    int captionHeight = 0;      // the top rows answer HTCAPTION (a skinned caption)
    HCURSOR cursor = nullptr;   // shown over the client area (WM_SETCURSOR)
    bool trackLeave = false;    // asks for WM_MOUSELEAVE on each move
    COLORREF colour = RGB(40, 110, 190);
};

// Every message of `hwnd` recorded so far.
std::vector<Seen>& SeenBy(HWND hwnd);
// How many of them were `message` (with `wParam`, when given).
int CountOf(HWND hwnd, UINT message);
int CountOf(HWND hwnd, UINT message, WPARAM wParam);
// The characters WM_CHAR brought, in order.
std::u16string CharsOf(HWND hwnd);

// A number as xdotool takes it.
inline std::string At(LONG value) { return std::to_string(value); }
// A click at a point of the screen, as the person's pointer makes it.
inline void ClickAt(POINT p) { testsupport::Xdotool(testsupport::PointerTo(p.x, p.y, {"click", "1"})); }

class DesktopWindowsTest : public ::testing::Test {
protected:
    DesktopWindowsTest();
    ~DesktopWindowsTest() override;

    // A top-level window of the recording class, shown.
    HWND Window(const char16_t* title, const RECT& rect, DWORD style = WS_POPUP, DWORD exStyle = 0,
                HWND owner = nullptr, const Behaviour& behaviour = Behaviour{});
    // Keeps a window made otherwise, to destroy it with the test's.
    HWND Keep(HWND hwnd);

    // The X window showing `hwnd` once it is on the screen (mapped), or 0
    // when the watchdog ended the wait.
    unsigned long Shown(HWND hwnd);
    // Runs this thread's messages until `done` holds (a watchdog only ends
    // a hung run).
    static bool PumpUntil(const std::function<bool()>& done);

    testsupport::DesktopWindows m_x;
    std::vector<HWND> m_windows;
};

}  // namespace desktoptest
