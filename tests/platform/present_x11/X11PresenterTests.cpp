// The X11 presenter on an Xvfb of the test's own: a window with a button
// and a pop-up shown through OSTREL_PRESENTER=x11, looked at and driven
// from a second X connection as a user's X server would.
#include "platform/Windows.h"
#include "platform/CommCtrl.h"
#include "platform/Presenter.h"
#include "platform/TestHooks.h"
#include "support/ImageCompare.h"
#include "platform/present_x11/Xvfb.h"
#include "support/TestWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

struct Seen {
    int clicks = 0;
    std::u16string typed;
    int closes = 0;
};
Seen g_seen;

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT band{10, 50, 200, 120};
        HBRUSH brush = CreateSolidBrush(RGB(30, 120, 200));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        RECT text{10, 130, 300, 160};
        DrawTextW(dc, u"Presenter: X11 窗口", -1, &text, DT_SINGLELINE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND: ++g_seen.clicks; return 0;
    case WM_CHAR: g_seen.typed += static_cast<char16_t>(wParam); return 0;
    case WM_CLOSE: ++g_seen.closes; break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Pumps the window system until `done`; a minute of real time only ends a
// hung run (the X server may be slow to answer on a loaded machine).
bool PumpUntil(const std::function<bool()>& done) {
    platform::PumpMessages();
    return testsupport::PumpUntil(done);
}

// The X window showing `hwnd`, found by the handle the presenter puts on it.
Window XWindowOf(Display* d, HWND hwnd) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XSync(d, False);
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    const Atom atom = XInternAtom(d, "_OSTREL_HWND", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], atom, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 2) {
            const auto* words = reinterpret_cast<const unsigned long*>(data);
            const uint64_t id = (uint64_t(words[1]) << 32) | (words[0] & 0xFFFFFFFFu);
            if (id == reinterpret_cast<uintptr_t>(hwnd)) found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

testsupport::Image Grab(Display* d, Window w) {
    testsupport::Image image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return image;
    XImage* x = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = a.width;
    image.height = a.height;
    image.pixels.resize(size_t(a.width) * size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int col = 0; col < a.width; ++col) image.at(col, y) = uint32_t(XGetPixel(x, col, y)) & 0xFFFFFFu;
    XDestroyImage(x);
    return image;
}

void Tap(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

// The whole session on a display of its own. The presenter is chosen once
// per process, so each case runs in a process of its own (as ctest runs
// them); a second one in the same process is skipped.
void ShowsAndDrives(const char* withoutExtension, const std::string& snapshotName) {
    static bool used = false;
    if (used) GTEST_SKIP() << "the presenter of this process is taken: run this case alone";
    used = true;
    // Ends after the presenter has closed (at exit): a display that goes
    // away under a program ends it.
    static xvfb::Xvfb server("1024x768x24", withoutExtension);
    ASSERT_FALSE(server.display().empty()) << "Xvfb could not be started";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("OSTREL_PRESENTER", "x11", 1);

    InitCommonControls();
    ASSERT_TRUE(
        testsupport::RegisterTestClass(u"X11PresenterFrame", FrameProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)));
    HWND frame = CreateWindowExW(0, u"X11PresenterFrame", u"X11 frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                                 360, 220, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_STREQ(platform::PresenterName(), "x11");
    HWND button = CreateWindowExW(0, WC_BUTTONW, u"Enter", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 8, 90, 28, frame,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_TRUE(button);
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"X11PresenterFrame", u"tip",
                                 WS_POPUP | WS_BORDER | WS_VISIBLE, 500, 400, 120, 40, frame, nullptr, nullptr, nullptr);
    ASSERT_TRUE(popup);

    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(d);
    Window xframe = 0, xpopup = 0;
    ASSERT_TRUE(PumpUntil([&] { return (xframe = XWindowOf(d, frame)) && (xpopup = XWindowOf(d, popup)); }));

    {
        SCOPED_TRACE("the X window shows what the window drew");
        const std::string headless = std::string(SNAPSHOT_DIR) + "/" + snapshotName + "-headless.png";
        mkdir(SNAPSHOT_DIR, 0755);
        ASSERT_TRUE(platform::SnapshotWindowPng(frame, headless));
        testsupport::Image expected, shown;
        ASSERT_TRUE(testsupport::ReadPng(headless, &expected));
        PumpUntil([&] {
            shown = Grab(d, xframe);
            return shown.pixels == expected.pixels;
        });
        testsupport::WritePng(std::string(SNAPSHOT_DIR) + "/" + snapshotName + "-xgetimage.png", shown);
        EXPECT_TRUE(testsupport::ImagesMatch(snapshotName, shown, expected));
    }
    {
        SCOPED_TRACE("pop-ups place themselves; framed windows are the window manager's");
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(d, xpopup, &a));
        EXPECT_TRUE(a.override_redirect);
        ASSERT_TRUE(XGetWindowAttributes(d, xframe, &a));
        EXPECT_FALSE(a.override_redirect);
    }
    {
        SCOPED_TRACE("an X click on the button runs its command");
        RECT r;
        GetWindowRect(button, &r);
        XTestFakeMotionEvent(d, 0, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        EXPECT_TRUE(PumpUntil([] { return g_seen.clicks == 1; })) << g_seen.clicks;
    }
    {
        SCOPED_TRACE("X typing arrives as characters");
        SetFocus(frame);
        XSetInputFocus(d, xframe, RevertToParent, CurrentTime);
        Tap(d, XK_h);
        Tap(d, XK_i);
        Tap(d, XK_2);
        EXPECT_TRUE(PumpUntil([] { return g_seen.typed == u"hi2"; }));
    }
    {
        SCOPED_TRACE("the X close button closes the window");
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xframe;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, xframe, False, NoEventMask, &ev);
        XFlush(d);
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); }));
        EXPECT_EQ(g_seen.closes, 1);
        EXPECT_TRUE(PumpUntil([&] { return XWindowOf(d, frame) == 0; }));
    }
    XCloseDisplay(d);
}

TEST(X11Presenter, ShowsTheWindowsOnTheDisplayAndTurnsXInputIntoTheirMessages) {
    ShowsAndDrives(nullptr, "x11-presenter");
}

// A display without shared memory (one on another machine has none to
// share): the pixels go through the connection, the same to see.
TEST(X11Presenter, ShowsTheWindowsOnADisplayWithoutSharedMemory) {
    ShowsAndDrives("MIT-SHM", "x11-presenter-noshm");
}

}  // namespace
