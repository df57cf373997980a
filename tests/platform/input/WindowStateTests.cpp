// Geometry, visibility, enabling, enumeration, metrics, message boxes and
// the clipboard.
#include "UiTestSupport.h"

#include "platform/CodePage.h"
#include "platform/Presenter.h"
#include "platform/classlib/Dialog.h"
#include "support/TestWindow.h"

#include <cstring>

using namespace uitest;

namespace {

class WindowState : public UiTest {};

TEST_F(WindowState, FramesCaptionsAndCoordinates) {
    Probe top, child;
    HWND w = Make(&top, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, nullptr, u"UiProbe", u"标题");
    HWND c = Make(&child, WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 6, 50, 40, w);
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.right, 300 - 2 * 4);
    EXPECT_EQ(r.bottom, 200 - 2 * 4 - 18);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 14);
    EXPECT_EQ(origin.y, 42);
    ASSERT_TRUE(GetWindowRect(c, &r));
    EXPECT_EQ(r.left, 19);
    EXPECT_EQ(r.top, 48);
    ASSERT_TRUE(GetClientRect(c, &r));
    EXPECT_EQ(r.right, 48);  // a one-pixel border each side
    POINT pt{19 + 1 + 3, 48 + 1 + 4};
    ScreenToClient(c, &pt);
    EXPECT_EQ(pt.x, 3);
    EXPECT_EQ(pt.y, 4);
    POINT mapped{0, 0};
    MapWindowPoints(c, w, &mapped, 1);
    EXPECT_EQ(mapped.x, 6);
    EXPECT_EQ(mapped.y, 7);
    RECT adjusted{0, 0, 100, 100};
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adjusted.top, -22);

    // Moving and resizing tell the window in client terms.
    child.seen.clear();
    ASSERT_TRUE(MoveWindow(c, 30, 40, 60, 50, TRUE));
    ASSERT_NE(child.Last(WM_MOVE), nullptr);
    EXPECT_EQ(LOWORD(child.Last(WM_MOVE)->lParam), 31);
    ASSERT_NE(child.Last(WM_SIZE), nullptr);
    EXPECT_EQ(LOWORD(child.Last(WM_SIZE)->lParam), 58);
    child.seen.clear();
    SetWindowPos(c, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(child.Count(WM_MOVE), 0);
    EXPECT_EQ(child.Count(WM_SIZE), 1);
    ASSERT_TRUE(GetWindowRect(c, &r));
    EXPECT_EQ(r.left, 14 + 30);

    // The caption shows the title on the frame.
    platform::PumpMessages();
    EXPECT_EQ(WindowPixel(w, 290, 10), GetSysColor(COLOR_ACTIVECAPTION));

    // Far positions and sizes are pinned where nesting them cannot overflow.
    const int far = 0x7FFFFFF0;
    ASSERT_TRUE(MoveWindow(c, far, -far, far, far, TRUE));
    ASSERT_TRUE(GetWindowRect(c, &r));
    EXPECT_GT(r.left, 1 << 19);
    EXPECT_LT(r.top, -(1 << 19));
    EXPECT_GT(r.right, r.left);
    EXPECT_TRUE(SetWindowPos(w, nullptr, far, far, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    pt = POINT{0, 0};
    EXPECT_TRUE(ScreenToClient(c, &pt));
    EXPECT_LT(pt.x, 0);
    platform::PumpMessages();
}

TEST_F(WindowState, VisibilityEnablingAndEnumeration) {
    Probe top, a, b, g;
    HWND w = Make(&top, WS_POPUP, 0, 0, 100, 100);
    HWND ca = Make(&a, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w);
    HWND cb = Make(&b, WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, w);
    HWND cg = Make(&g, WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, ca);
    EXPECT_FALSE(IsWindowVisible(ca));  // the parent is hidden
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(cg));
    EXPECT_TRUE(ShowWindow(w, SW_SHOW));
    EXPECT_EQ(top.Count(WM_SHOWWINDOW), 1);

    EXPECT_FALSE(EnableWindow(cb, FALSE));
    EXPECT_FALSE(IsWindowEnabled(cb));
    EXPECT_TRUE(EnableWindow(cb, TRUE));
    EXPECT_EQ(b.Count(WM_ENABLE), 2);

    std::vector<HWND> seen;
    EnumChildWindows(
        w, [](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return TRUE; },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{ca, cg, cb}));
    seen.clear();
    EnumChildWindows(
        w, [](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return FALSE; },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen.size(), 1u);

    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    RECT r, work;
    GetWindowRect(w, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, 100);
    EXPECT_FALSE(IsZoomed(w));
}

// The desktop's word of a window comes after the fact. Word of a window
// the program has hid since (the desktop maximised and placed it just
// before) leaves it hidden, in the state and place the program has for it;
// word of a shown window is taken.
TEST_F(WindowState, TheDesktopsWordOfAWindowHiddenSinceLeavesItAsTheProgramHasIt) {
    Probe top;
    HWND w = Make(&top, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE, 100, 100, 400, 300);
    ASSERT_TRUE(platform::InjectDesktopShown(w, platform::ShowState::Maximised));
    ASSERT_TRUE(platform::InjectDesktopPlaced(w, RECT{0, 0, 640, 480}));
    ShowWindow(w, SW_HIDE);
    platform::PumpMessages();
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 500);

    ShowWindow(w, SW_SHOWNA);
    ASSERT_TRUE(platform::InjectDesktopShown(w, platform::ShowState::Minimised));
    platform::PumpMessages();
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(IsWindowVisible(w)) << "a minimised window stays on the desktop";
    ASSERT_TRUE(platform::InjectDesktopShown(w, platform::ShowState::Normal));
    ASSERT_TRUE(platform::InjectDesktopPlaced(w, RECT{20, 30, 420, 330}));
    platform::PumpMessages();
    GetWindowRect(w, &r);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 330);
}

// A window minimised while maximised comes back maximised, whether the
// program restores it or the desktop's task bar does, and keeps the place
// it had before it was maximised for the restore after that. One minimised
// from where it stood comes back there.
TEST_F(WindowState, AWindowMinimisedFromMaximisedIsRestoredMaximised) {
    struct Case {
        const char* what;
        bool maximisedFirst;
        bool byDesktop;
    } cases[] = {
        {"maximised, restored by the program", true, false},
        {"maximised, restored from the task bar", true, true},
        {"where it stood, restored by the program", false, false},
        {"where it stood, restored from the task bar", false, true},
    };
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe top;
        HWND w = Make(&top, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_VISIBLE, 100, 100, 400, 300);
        if (c.maximisedFirst) ShowWindow(w, SW_SHOWMAXIMIZED);
        // Minimised twice over: the second changes nothing.
        for (int times = 0; times < 2; ++times) SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(IsIconic(w));
        EXPECT_FALSE(IsZoomed(w));
        top.seen.clear();
        if (c.byDesktop) {
            ASSERT_TRUE(platform::InjectDesktopShown(w, platform::ShowState::Normal));
            platform::PumpMessages();
        } else {
            ShowWindow(w, SW_RESTORE);
        }
        RECT r{};
        GetWindowRect(w, &r);
        EXPECT_FALSE(IsIconic(w));
        EXPECT_EQ(IsZoomed(w) != FALSE, c.maximisedFirst);
        ASSERT_NE(top.Last(WM_SIZE), nullptr);
        EXPECT_EQ(top.Last(WM_SIZE)->wParam, WPARAM(c.maximisedFirst ? SIZE_MAXIMIZED : SIZE_RESTORED));
        if (c.maximisedFirst) {
            EXPECT_EQ(r.left, work.left);
            EXPECT_EQ(r.bottom, work.bottom);
            // The next restore is to where it stood before it was maximised.
            ShowWindow(w, SW_RESTORE);
            GetWindowRect(w, &r);
            EXPECT_FALSE(IsZoomed(w));
        }
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.right, 500);
        // Minimised from there, it comes back there.
        ShowWindow(w, SW_MINIMIZE);
        ShowWindow(w, SW_RESTORE);
        EXPECT_FALSE(IsZoomed(w));
        DestroyWindow(w);
    }
}

// Made with an empty rectangle and shown maximised at once, as the lobby
// makes its frames, a window the user may size is restored to the least
// size its limits give; one the user may not size keeps its rectangle.
TEST_F(WindowState, ARestoreGivesAWindowThatMaySizeAtLeastItsLeastSize) {
    struct Case {
        const char* what;
        DWORD style;
        LONG width, height;
    } const cases[] = {
        {"sizable", WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX, GetSystemMetrics(SM_CXMINTRACK),
         GetSystemMetrics(SM_CYMINTRACK)},
        {"fixed", WS_POPUP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe top;
        HWND w = Make(&top, c.style, 0, 0, 0, 0);
        ShowWindow(w, SW_SHOWMAXIMIZED);
        ShowWindow(w, SW_RESTORE);
        RECT r{};
        GetWindowRect(w, &r);
        EXPECT_FALSE(IsZoomed(w));
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        DestroyWindow(w);
    }
}

TEST_F(WindowState, VirtualScreenAndMetrics) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    const RECT taskbar{0, 0, 1280, 970};
    platform::SetVirtualScreen(1280, 1000, &taskbar);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 970);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1280);
    ReleaseDC(nullptr, screen);
    platform::SetVirtualScreen(1024, 768);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0));
}

TEST_F(WindowState, MessageBoxesAnswerFromTheScript) {
    platform::ClearMessageBoxLog();
    // Without a queued answer the box shows and waits for the user: Return
    // answers its default button, the first.
    platform::SetModalHook([](HWND) { testsupport::PressKey(VK_RETURN); });
    EXPECT_EQ(MessageBoxW(nullptr, u"继续吗？", u"提示", MB_YESNO), IDYES);
    platform::SetModalHook(nullptr);
    platform::SetMessageBoxAnswers({IDNO, IDCANCEL, IDOK});
    EXPECT_EQ(MessageBoxW(nullptr, u"one", u"c", MB_YESNO), IDNO);
    std::string gbk = platform::Utf8ToGbk("网络错误");
    EXPECT_EQ(MessageBoxA(nullptr, gbk.c_str(), "Hall", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "x", nullptr, MB_OK), IDOK);
    auto log = platform::MessageBoxLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].caption, u"提示");
    EXPECT_EQ(log[0].text, u"继续吗？");
    EXPECT_EQ(log[2].text, u"网络错误");
    EXPECT_EQ(log[2].answer, IDCANCEL);
}

TEST_F(WindowState, ClipboardConvertsBetweenTextForms) {
    EXPECT_EQ(SetClipboardData(CF_TEXT, GlobalAlloc(GHND, 4)), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const std::u16string text = u"房间 7";
    HGLOBAL block = GlobalAlloc(GHND, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(block);
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(narrow))), platform::Utf8ToGbk("房间 7"));
    GlobalUnlock(narrow);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed again
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // The chat's copy: a shareable movable block of 8-bit text.
    const std::string chat = platform::Utf8ToGbk("你好");
    HGLOBAL shared = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, chat.size() + 1);
    ASSERT_NE(shared, nullptr);
    std::memcpy(GlobalLock(shared), chat.c_str(), chat.size() + 1);
    GlobalUnlock(shared);
    ASSERT_EQ(SetClipboardData(CF_TEXT, shared), shared);
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"你好");
    GlobalUnlock(wide);
    CloseClipboard();
}

TEST_F(WindowState, CursorsAreRecorded) {
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    EXPECT_EQ(hand, LoadCursorW(nullptr, IDC_HAND));
    EXPECT_NE(hand, LoadCursorW(nullptr, IDC_ARROW));
    SetCursor(hand);
    EXPECT_EQ(platform::CurrentCursor(), hand);
    Probe probe;
    Make(&probe, WS_POPUP | WS_VISIBLE, 500, 500, 20, 20);
    platform::InjectMouse(platform::MouseAction::Move, POINT{505, 505});
    EXPECT_EQ(platform::CurrentCursor(), LoadCursorW(nullptr, IDC_ARROW));  // no class cursor: the arrow
    EXPECT_EQ(probe.Count(WM_SETCURSOR), 1);
}

}  // namespace
