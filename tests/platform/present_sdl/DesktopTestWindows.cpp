/*
 * Records the messages that reach each test window and lets each window paint, hit-test, set its
 * cursor and track mouse leaving according to a Behaviour stored under its handle. Proc, the
 * window procedure of the registered class, appends recorded messages to a log keyed by handle
 * before handling them, and SeenBy, CountOf and CharsOf read that log. The fixture's Window
 * registers the class, creates and shows the window and stores its Behaviour, and Keep adds
 * windows made elsewhere to the same list. The destructor destroys the listed windows, pumps
 * messages, and only then drops their log and behaviour entries.
 */
#include "platform/present_sdl/DesktopTestWindows.h"

#include "platform/TestHooks.h"

#include <map>

namespace desktoptest {

namespace {

// One desktop for the suite's process, started before its first test.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop);

// The windows live on the test's thread: what they saw is its alone.
std::map<HWND, std::vector<Seen>>& Log() {
    static std::map<HWND, std::vector<Seen>> log;
    return log;
}
std::map<HWND, Behaviour>& Behaviours() {
    static std::map<HWND, Behaviour> behaviours;
    return behaviours;
}

// Windows with no stored entry, such as kept ones or any during CreateWindowExW, get a default
// Behaviour: no caption, no cursor, no leave tracking.
Behaviour BehaviourOf(HWND hwnd) {
    auto found = Behaviours().find(hwnd);
    return found == Behaviours().end() ? Behaviour{} : found->second;
}

bool Recorded(UINT message) {
    switch (message) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR:
    case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_SIZE: case WM_MOVE:
    case WM_PAINT: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MOUSELEAVE: case WM_CLOSE: case WM_SYSCOMMAND:
    case WM_CANCELMODE: case WM_NCLBUTTONDOWN: case WM_MOUSEMOVE:
        return true;
    default:
        return false;
    }
}

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before handling, so messages that are answered without DefWindowProcW, like
    // WM_CLOSE, are still counted.
    if (Recorded(message)) Log()[hwnd].push_back(Seen{message, wParam, lParam});
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT all;
        GetClientRect(hwnd, &all);
        HBRUSH fill = CreateSolidBrush(BehaviourOf(hwnd).colour);
        FillRect(dc, &all, fill);
        DeleteObject(fill);
        const int caption = BehaviourOf(hwnd).captionHeight;
        if (caption > 0) {
            // A skinned caption the window draws itself, with its title.
            RECT bar{0, 0, all.right, caption};
            HBRUSH dark = CreateSolidBrush(RGB(20, 40, 80));
            FillRect(dc, &bar, dark);
            DeleteObject(dark);
            WCHAR title[128] = {};
            GetWindowTextW(hwnd, title, 128);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            RECT text{8, 0, all.right, caption};
            DrawTextW(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCHITTEST: {
        const int caption = BehaviourOf(hwnd).captionHeight;
        if (caption > 0) {
            // The screen point is signed 16-bit per coordinate, so a LOWORD of 0xFFF6 becomes x =
            // -10 instead of 65526.
            POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            ScreenToClient(hwnd, &p);
            // With captionHeight 28, client rows 0 to 27 answer HTCAPTION; any other point falls
            // through to DefWindowProcW.
            if (p.y >= 0 && p.y < caption) return HTCAPTION;
        }
        break;
    }
    case WM_SETCURSOR:
        // Only the client area takes the behaviour's cursor; other hit codes, or a null cursor,
        // leave the choice to DefWindowProcW.
        if (HCURSOR cursor = BehaviourOf(hwnd).cursor; cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(cursor);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (BehaviourOf(hwnd).trackLeave) {
            // Tracking ends once WM_MOUSELEAVE is posted, so each move asks again.
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
        return 0;
    case WM_CLOSE:
        return 0;  // the test decides when its windows go
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<Seen>& SeenBy(HWND hwnd) { return Log()[hwnd]; }

int CountOf(HWND hwnd, UINT message) {
    int count = 0;
    // The comparison adds 0 or 1.
    for (const Seen& s : SeenBy(hwnd)) count += s.message == message;
    return count;
}

int CountOf(HWND hwnd, UINT message, WPARAM wParam) {
    int count = 0;
    for (const Seen& s : SeenBy(hwnd)) count += s.message == message && s.wParam == wParam;
    return count;
}

std::u16string CharsOf(HWND hwnd) {
    std::u16string chars;
    for (const Seen& s : SeenBy(hwnd))
        if (s.message == WM_CHAR) chars.push_back(static_cast<char16_t>(s.wParam));
    return chars;
}

DesktopWindowsTest::DesktopWindowsTest() : m_x(testsupport::TheDesktop().display()) {}

DesktopWindowsTest::~DesktopWindowsTest() {
    for (HWND h : m_windows)
        if (IsWindow(h)) DestroyWindow(h);
    // Destruction sends messages that Proc logs under these handles, so pumping first lets the
    // erasures below remove those entries too.
    platform::PumpMessages();
    for (HWND h : m_windows) {
        Log().erase(h);
        Behaviours().erase(h);
    }
}

HWND DesktopWindowsTest::Window(const char16_t* title, const RECT& rect, DWORD style, DWORD exStyle, HWND owner,
                                const Behaviour& behaviour) {
    if (!testsupport::RegisterTestClass(u"DesktopTestWindow", Proc, nullptr, CS_DBLCLKS)) {
        ADD_FAILURE() << "the test window class cannot be registered";
        return nullptr;
    }
    HWND hwnd = CreateWindowExW(exStyle, u"DesktopTestWindow", title, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
    if (!hwnd) {
        ADD_FAILURE() << "a test window cannot be made";
        return nullptr;
    }
    // Stored only after creation returns, so messages sent during CreateWindowExW see the default
    // Behaviour.
    Behaviours()[hwnd] = behaviour;
    m_windows.push_back(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return hwnd;
}

HWND DesktopWindowsTest::Keep(HWND hwnd) {
    if (hwnd) m_windows.push_back(hwnd);
    return hwnd;
}

unsigned long DesktopWindowsTest::Shown(HWND hwnd) {
    unsigned long x = 0;
    // The predicate assigns x as it checks, so on success x holds the X window it found viewable.
    if (!PumpUntil([&] { return (x = m_x.WindowOf(hwnd)) != 0 && m_x.Viewable(x); })) {
        ADD_FAILURE() << "the window never showed on the desktop";
        return 0;
    }
    return x;
}

bool DesktopWindowsTest::PumpUntil(const std::function<bool()>& done) {
    // Queued messages are run once before the condition is first tested.
    platform::PumpMessages();
    return testsupport::PumpUntil(done);
}

}  // namespace desktoptest
