// The windows the SDL presenter shows, as openbox and a person's tools see
// them: their kinds, minimising and restoring from a task bar, maximising
// into the work area a panel leaves, raising and clicking, dragging a
// skinned caption, menus closing when another program is clicked, the
// cursor, the attention hint and window shapes.
#include "platform/present_sdl/DesktopTestWindows.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/TestHooks.h"
#include "platform/GdiExtras.h"
#include "platform/classlib/Dialog.h"
#include "platform/classlib/Image.h"
#include "platform/classlib/Menu.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

namespace desktoptest {
namespace {

using testsupport::TheDesktop;
using testsupport::Xdotool;

std::string Id(unsigned long window) { return std::to_string(window); }

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    return "(" + At(r.left) + "," + At(r.top) + ")-(" + At(r.right) + "," + At(r.bottom) + ")";
}

// The whole screen as a person sees it, saved for looking at.
void SnapshotDesktop(const std::string& name) {
    const std::string path = std::string(SNAPSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(testsupport::SnapshotScreen(path)) << path;
}

using DesktopWindows = DesktopWindowsTest;

// Each kind of top-level window is what a desktop expects of it: frames,
// dialogs and message boxes are managed (a task-bar entry, no decoration of
// the desktop's: they draw their own), tool windows are managed without an
// entry, and menus, tips, drop-down lists and the information pop-up place
// themselves.
TEST_F(DesktopWindows, EachKindOfWindowIsTheKindTheDesktopKnows) {
    HWND frame = Window(u"Lobby frame 大厅", RECT{40, 40, 640, 460}, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX);
    HWND dialog = Window(u"A dialog", RECT{120, 120, 420, 300}, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, frame);
    HWND tool = Window(u"A tool window", RECT{680, 60, 900, 200}, WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW);
    HWND menu = Keep(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_COMBOLBOXW, u"",
                                     WS_POPUP | WS_BORDER | WS_VISIBLE, 460, 320, 160, 120, frame, nullptr, nullptr,
                                     nullptr));
    HWND tip = Keep(CreateWindowExW(0, TOOLTIPS_CLASSW, u"a tip", WS_POPUP | WS_VISIBLE, 700, 400, 120, 24, frame,
                                    nullptr, nullptr, nullptr));
    HWND info = Window(u"", RECT{980, 560, 1260, 760}, WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    ASSERT_TRUE(menu && tip);
    for (HWND h : {frame, dialog, tool, menu, tip, info}) ASSERT_TRUE(Shown(h));
    struct Row {
        const char* what;
        HWND hwnd;
        bool placedByProgram;
        const char* type;
        bool taskBar;
    };
    const Row rows[] = {
        {"frame", frame, false, "_NET_WM_WINDOW_TYPE_NORMAL", true},
        {"dialog", dialog, false, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        {"tool window", tool, false, "_NET_WM_WINDOW_TYPE_UTILITY", false},
        {"drop-down list", menu, true, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", false},
        {"tip", tip, true, "_NET_WM_WINDOW_TYPE_TOOLTIP", false},
        {"information pop-up", info, true, "_NET_WM_WINDOW_TYPE_NOTIFICATION", false},
    };
    const auto clients = m_x.Clients();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const unsigned long x = m_x.WindowOf(row.hwnd);
        EXPECT_EQ(m_x.OverrideRedirect(x), row.placedByProgram);
        EXPECT_TRUE(m_x.HasAtom(x, "_NET_WM_WINDOW_TYPE", row.type));
        const bool managed = std::find(clients.begin(), clients.end(), x) != clients.end();
        EXPECT_EQ(managed, !row.placedByProgram);
        if (managed) {
            EXPECT_EQ(!m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"), row.taskBar);
        }
        // No decoration of the desktop's: the window is where the program put it.
        RECT placed{}, shown{};
        GetWindowRect(row.hwnd, &placed);
        EXPECT_TRUE(PumpUntil([&] { return m_x.PlaceOf(x, &shown) && Same(shown, placed); }))
            << Show(shown) << " for " << Show(placed);
    }
    EXPECT_EQ(m_x.TransientFor(m_x.WindowOf(dialog)), m_x.WindowOf(frame));
    EXPECT_EQ(m_x.Text(m_x.WindowOf(frame), "_NET_WM_NAME"), "Lobby frame 大厅");
    SnapshotDesktop("desktop-window-kinds");
}

// The lobby's icon is the window's on the desktop (the task bar's, Alt+Tab's).
TEST_F(DesktopWindows, TheWindowsIconIsTheDesktops) {
    HWND w = Window(u"Icon frame", RECT{100, 100, 400, 300});
    // A 16x16 icon of one colour.
    std::vector<uint32_t> pixels(16 * 16, 0xFF20C040u);
    HBITMAP colour = CreateBitmap(16, 16, 1, 32, pixels.data());
    std::vector<uint8_t> maskBits(2 * 16, 0);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    ASSERT_TRUE(icon);
    SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    const unsigned long x = Shown(w);
    // _NET_WM_ICON: width, height, then the pixels.
    EXPECT_TRUE(PumpUntil([&] { return m_x.Items(x, "_NET_WM_ICON") == 2 + 16 * 16; }));
    DestroyIcon(icon);
}

// Minimise is iconify: the window stays the task bar's, and a task bar's
// restore (_NET_ACTIVE_WINDOW, as xdotool windowactivate asks) brings it
// back, in the window system too.
TEST_F(DesktopWindows, AMinimisedWindowStaysListedAndATaskBarRestoresIt) {
    HWND w = Window(u"Minimise frame", RECT{200, 150, 600, 450}, WS_POPUP | WS_MINIMIZEBOX);
    const unsigned long x = Shown(w);
    ASSERT_TRUE(x);
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(w));
    EXPECT_TRUE(PumpUntil([&] { return m_x.WmState(x) == 3 /* IconicState */; }));
    const auto clients = m_x.Clients();
    EXPECT_NE(std::find(clients.begin(), clients.end(), x), clients.end()) << "no task-bar entry";
    SnapshotDesktop("desktop-minimised");

    SeenBy(w).clear();
    Xdotool({"windowactivate", Id(x)});
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(w) && GetActiveWindow() == w; }));
    EXPECT_TRUE(PumpUntil([&] { return CountOf(w, WM_PAINT) >= 1; })) << "not repainted";
    EXPECT_EQ(CountOf(w, WM_SIZE, SIZE_RESTORED), 1);
    EXPECT_GE(CountOf(w, WM_ACTIVATE, 1 /* WA_ACTIVE */), 1);
    // The window manager's own record may follow its word to the window.
    EXPECT_TRUE(PumpUntil([&] { return m_x.WmState(x) == 1 /* NormalState */; }));
    SnapshotDesktop("desktop-restored");
}

// Maximised, minimised with its own button and restored from the task bar
// (_NET_ACTIVE_WINDOW, as wmctrl -a asks), a window is maximised again, on
// the screen and for the program, and stays so hidden and shown again (the
// boss key); its restore after that puts it where it stood before it was
// maximised, on the screen too.
TEST_F(DesktopWindows, AWindowMinimisedFromMaximisedComesBackMaximisedFromTheTaskBar) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT normal{120, 100, 620, 480};
    HWND w = Window(u"Minimised maximised", normal, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    const unsigned long x = Shown(w);
    ASSERT_TRUE(x);
    auto maximised = [&] {
        RECT shown{}, placed{};
        return m_x.Viewable(x) && m_x.WmState(x) == 1 /* NormalState */ && m_x.PlaceOf(x, &shown) &&
               Same(shown, work) && m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
               m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ") && IsZoomed(w) && !IsIconic(w) &&
               GetWindowRect(w, &placed) && Same(placed, work);
    };
    ShowWindow(w, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(PumpUntil(maximised));

    SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_x.WmState(x) == 3 /* IconicState */; }));
    Xdotool({"windowactivate", Id(x)});
    EXPECT_TRUE(PumpUntil([&] { return maximised() && GetActiveWindow() == w; })) << "restored from the task bar";
    SnapshotDesktop("desktop-restored-maximised");
    // Minimised by the desktop, the program's own restore does the same.
    Xdotool({"windowminimize", Id(x)});
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(w) && m_x.WmState(x) == 3 /* IconicState */; }));
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(PumpUntil(maximised)) << "restored by the program";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("hidden and shown, round " + std::to_string(round));
        ShowWindow(w, SW_HIDE);
        ASSERT_TRUE(PumpUntil([&] { return !m_x.Viewable(x); }));
        ShowWindow(w, SW_SHOW);
        ASSERT_TRUE(PumpUntil(maximised));
    }

    SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    RECT shown{}, placed{};
    EXPECT_TRUE(PumpUntil([&] {
        return m_x.PlaceOf(x, &shown) && Same(shown, normal) && GetWindowRect(w, &placed) && Same(placed, normal) &&
               !m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") && !IsZoomed(w);
    })) << "screen " << Show(shown) << ", window system " << Show(placed);
}

// Maximised, a window fills the work area the desktop's panel leaves (the
// tray's strut at the bottom), which SPI_GETWORKAREA answers too.
TEST_F(DesktopWindows, AMaximisedWindowFillsTheWorkAreaAPanelLeaves) {
    RECT work{};
    ASSERT_TRUE(PumpUntil([&] {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work.bottom > 0 && work.bottom < GetSystemMetrics(SM_CYSCREEN);
    })) << "the work area leaves nothing to the panel: " << Show(work);
    EXPECT_EQ(work.right - work.left, GetSystemMetrics(SM_CXSCREEN));
    HWND w = Window(u"Maximise frame", RECT{100, 100, 500, 400}, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX);
    const unsigned long x = Shown(w);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    RECT placed{};
    GetWindowRect(w, &placed);
    EXPECT_TRUE(Same(placed, work)) << Show(placed) << " in " << Show(work);
    RECT shown{};
    EXPECT_TRUE(PumpUntil([&] { return m_x.PlaceOf(x, &shown) && Same(shown, work); })) << Show(shown);
    EXPECT_TRUE(PumpUntil([&] { return m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    SnapshotDesktop("desktop-maximised");

    // Another panel comes at the top (a dock of the test's own with its
    // strut): the work area, and the maximised window with it, leave it room.
    Display* d = m_x.display();
    const ::Window panel = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1280, 40, 0, 0, 0x404040);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const long strut[12] = {0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XMapWindow(d, panel);
    XFlush(d);
    RECT smaller{};
    EXPECT_TRUE(PumpUntil([&] {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &smaller, 0);
        return smaller.top == 40 && smaller.bottom == work.bottom;
    })) << Show(smaller);
    EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(w, &placed) && Same(placed, smaller); })) << Show(placed);
    XDestroyWindow(d, panel);
    XFlush(d);
    EXPECT_TRUE(PumpUntil([&] {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &smaller, 0);
        return Same(smaller, work);
    })) << Show(smaller);
}

// The boss key hides the lobby and its game and shows them again, as often
// as the person presses it: each comes back as it was, the maximised one
// maximised over the work area, the other where it stood, the minimised one
// minimised (and while hidden, not on the task bar either), on the screen
// and in the window system alike (the desktop forgets a hidden window's
// state; Windows does not).
TEST_F(DesktopWindows, HiddenAndShownAgainEachWindowComesBackAsItWas) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND big = Window(u"Hidden maximised", RECT{100, 100, 500, 400}, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX);
    const RECT normal{150, 120, 550, 420};
    HWND other = Window(u"Hidden normal", normal);
    HWND small = Window(u"Hidden minimised", RECT{200, 160, 600, 460}, WS_POPUP | WS_MINIMIZEBOX);
    const unsigned long xBig = Shown(big), xOther = Shown(other), xSmall = Shown(small);
    ASSERT_TRUE(xBig && xOther && xSmall);
    auto listed = [&](unsigned long x) {
        const auto clients = m_x.Clients();
        return std::find(clients.begin(), clients.end(), x) != clients.end();
    };
    auto minimised = [&] {
        return IsIconic(small) && listed(xSmall) && m_x.WmState(xSmall) == 3 /* IconicState */ && !m_x.Viewable(xSmall);
    };
    ShowWindow(big, SW_SHOWMAXIMIZED);
    ShowWindow(small, SW_MINIMIZE);
    RECT shown{};
    ASSERT_TRUE(PumpUntil([&] { return m_x.PlaceOf(xBig, &shown) && Same(shown, work) && minimised(); })) << Show(shown);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (HWND h : {big, other, small}) ShowWindow(h, SW_HIDE);
        EXPECT_TRUE(PumpUntil([&] { return !listed(xBig) && !listed(xOther) && !listed(xSmall); }))
            << "hidden, yet on the task bar";
        for (HWND h : {big, other, small}) ShowWindow(h, SW_SHOW);
        EXPECT_TRUE(PumpUntil(minimised)) << "shown again, not minimised";
        RECT bigPlace{}, otherPlace{}, bigRect{}, otherRect{};
        EXPECT_TRUE(PumpUntil([&] {
            return m_x.Viewable(xBig) && m_x.Viewable(xOther) && m_x.PlaceOf(xBig, &bigPlace) &&
                   m_x.PlaceOf(xOther, &otherPlace) && GetWindowRect(big, &bigRect) &&
                   GetWindowRect(other, &otherRect) && Same(bigPlace, work) && Same(bigRect, work) &&
                   Same(otherPlace, normal) && Same(otherRect, normal) &&
                   m_x.HasAtom(xBig, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT");
        })) << "screen " << Show(bigPlace) << " " << Show(otherPlace) << ", window system " << Show(bigRect) << " "
            << Show(otherRect);
        EXPECT_TRUE(IsZoomed(big));
        EXPECT_FALSE(IsZoomed(other));
    }
}

// Two overlapping frames; the program raises the one below (as the in-game
// frame's lobby button raises the lobby): a click where they overlap goes to
// the window the person sees there.
TEST_F(DesktopWindows, AClickAfterRaisingLandsOnTheWindowTheUserSees) {
    Behaviour red;
    red.colour = RGB(190, 50, 40);
    HWND lobby = Window(u"Lobby", RECT{100, 100, 600, 500}, WS_POPUP, 0, nullptr, red);
    const unsigned long xLobby = Shown(lobby);
    ASSERT_TRUE(xLobby);
    // The lobby has the keyboard before the game shows, as the lobby had it
    // when the person sat down: the game then takes it from the lobby. (With
    // no window of the program's holding it, the desktop's word on the
    // lobby it maps and the program's on the game would race.)
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == lobby && m_x.Focus() == xLobby; }));
    HWND game = Window(u"Game", RECT{300, 250, 800, 650});
    ASSERT_TRUE(Shown(game));
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == game; }));
    const unsigned long xGame = m_x.WindowOf(game);
    auto above = [&](unsigned long top, unsigned long below) {
        const auto stack = m_x.Stacking();
        const auto a = std::find(stack.begin(), stack.end(), top), b = std::find(stack.begin(), stack.end(), below);
        return a != stack.end() && b != stack.end() && a > b;
    };
    ASSERT_TRUE(PumpUntil([&] { return above(xGame, xLobby); }));

    // As the in-game frame's lobby button brings the lobby up.
    BringWindowToTop(lobby);
    EXPECT_TRUE(PumpUntil([&] { return above(xLobby, xGame) && m_x.Focus() == xLobby; }));
    SnapshotDesktop("desktop-raised");
    ClickAt(POINT{450, 400});
    EXPECT_TRUE(PumpUntil([&] { return CountOf(lobby, WM_LBUTTONDOWN) == 1; }));
    EXPECT_EQ(CountOf(game, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(WindowFromPoint(POINT{450, 400}), lobby);

    // And the other way: the person raises the game (a click on it), the
    // window system's stacking follows.
    ClickAt(POINT{700, 600});
    EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == game && WindowFromPoint(POINT{450, 400}) == game; }));
}

// A skinned caption (the window's own WM_NCHITTEST answers HTCAPTION)
// drags its window through the window manager; the window system learns
// where it went.
TEST_F(DesktopWindows, DraggingASkinnedCaptionMovesTheWindow) {
    Behaviour skinned;
    skinned.captionHeight = 28;
    HWND w = Window(u"Skinned caption", RECT{150, 150, 550, 450}, WS_POPUP, 0, nullptr, skinned);
    const unsigned long x = Shown(w);
    ASSERT_TRUE(x);
    // The press asks the window's hit test on this thread: it keeps running.
    // The drag goes on once the window manager has taken the pointer for the
    // move (the cursor it shows for moving is the screen's).
    const auto before = m_x.CursorNow();
    ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(300, 162, {"mousedown", "1"})));
    ASSERT_TRUE(PumpUntil([&] { return m_x.CursorNow().argb != before.argb; })) << "the move never began";
    std::vector<std::string> drag;
    for (int step = 1; step <= 4; ++step) {
        for (const std::string& word : {std::string("mousemove"), std::string("--sync"), At(300 + 30 * step),
                                        At(162 + 20 * step)})
            drag.push_back(word);
    }
    drag.push_back("mouseup");
    drag.push_back("1");
    ASSERT_TRUE(testsupport::XdotoolPumping(drag));
    const RECT moved{270, 230, 670, 530};
    RECT shown{};
    EXPECT_TRUE(PumpUntil([&] { return m_x.PlaceOf(x, &shown) && Same(shown, moved); })) << Show(shown);
    RECT now{};
    EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(w, &now) && Same(now, moved); })) << Show(now);
    EXPECT_GE(CountOf(w, WM_MOVE), 1);
    EXPECT_EQ(CountOf(w, WM_NCLBUTTONDOWN), 0) << "the window system moved it, not the window manager";
    SnapshotDesktop("desktop-dragged");
}

// A double click on a skinned caption maximises the window, as on Windows,
// though the desktop takes each press there for a move.
TEST_F(DesktopWindows, ADoubleClickOnASkinnedCaptionMaximises) {
    Behaviour skinned;
    skinned.captionHeight = 28;
    HWND w = Window(u"Double click", RECT{150, 150, 550, 450}, WS_POPUP | WS_MAXIMIZEBOX | WS_THICKFRAME, 0, nullptr,
                    skinned);
    ASSERT_TRUE(Shown(w));
    // The first click moves the window through the window manager (its move
    // cursor shows while the button is held); the second, soon after, is
    // the double click.
    const auto before = m_x.CursorNow();
    ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(300, 162, {"mousedown", "1"})));
    ASSERT_TRUE(PumpUntil([&] { return m_x.CursorNow().argb != before.argb; })) << "the move never began";
    ASSERT_TRUE(testsupport::XdotoolPumping({"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return m_x.CursorNow().argb == before.argb; })) << "the move never ended";
    ASSERT_TRUE(testsupport::XdotoolPumping({"click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return IsZoomed(w) != FALSE; }));
    EXPECT_EQ(CountOf(w, WM_SYSCOMMAND, SC_MAXIMIZE), 1);
}

// A menu open in the program closes when the person clicks into another
// program's window: the program lost the keyboard.
TEST_F(DesktopWindows, AMenuClosesWhenTheUserClicksIntoAnotherProgram) {
    // Another program's window: a plain X window on a connection of the test's own.
    Display* other = XOpenDisplay(TheDesktop().display().c_str());
    ASSERT_TRUE(other);
    const ::Window stranger = XCreateSimpleWindow(other, DefaultRootWindow(other), 900, 100, 300, 200, 0, 0, 0xC0C0C0);
    XStoreName(other, stranger, "another program");
    // Where the program says (the window manager keeps a user's position),
    // clear of the windows of ours.
    XSizeHints* place = XAllocSizeHints();
    place->flags = USPosition;
    place->x = 900;
    place->y = 100;
    XSetWMNormalHints(other, stranger, place);
    XFree(place);
    XMapWindow(other, stranger);
    XFlush(other);
    RECT strangerPlace{};
    ASSERT_TRUE(PumpUntil([&] {
        return m_x.Viewable(stranger) && m_x.PlaceOf(stranger, &strangerPlace) && strangerPlace.left >= 900;
    })) << Show(strangerPlace);

    HWND owner = Window(u"Menu owner", RECT{100, 100, 500, 400});
    ASSERT_TRUE(Shown(owner));
    ClickAt(testsupport::CenterOf(owner));
    // The whole click handled, so the menu's loop sees none of it.
    ASSERT_TRUE(PumpUntil([&] { return CountOf(owner, WM_LBUTTONUP) == 1 && m_x.Focus() == m_x.WindowOf(owner); }));
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"First");
    AppendMenuW(menu, MF_STRING, 102, u"Second");
    // The menu runs its loop on this thread; the person's click is given
    // from inside it, once the menu is on the screen.
    std::atomic<bool> clicked{false};
    platform::SetModalHook([&](HWND) {
        const auto open = platform::OpenMenuWindows();
        if (clicked || open.empty() || !m_x.WindowOf(open.front()) || !m_x.Viewable(m_x.WindowOf(open.front()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return;
        }
        EXPECT_TRUE(m_x.OverrideRedirect(m_x.WindowOf(open.front())));
        SnapshotDesktop("desktop-menu-open");
        clicked = true;
        ClickAt(POINT{(strangerPlace.left + strangerPlace.right) / 2, (strangerPlace.top + strangerPlace.bottom) / 2});
    });
    const BOOL picked = TrackPopupMenu(menu, TPM_RETURNCMD, 200, 200, 0, owner, nullptr);
    platform::SetModalHook(nullptr);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(picked, 0) << "the menu ended with a pick";
    EXPECT_TRUE(platform::OpenMenuWindows().empty());
    EXPECT_TRUE(PumpUntil([&] { return CountOf(owner, WM_ACTIVATEAPP, FALSE) >= 1 && GetActiveWindow() == nullptr; }));
    EXPECT_EQ(m_x.Focus(), stranger);
    DestroyMenu(menu);
    XDestroyWindow(other, stranger);
    XCloseDisplay(other);
}

// The cursor a window sets (WM_SETCURSOR as the pointer moves over it) is
// the screen's: a system one, and a skin's colour cursor from its file.
TEST_F(DesktopWindows, TheCursorAWindowSetsIsTheScreens) {
    // A 32x32 colour cursor file: a red square with a transparent border,
    // hot spot (5, 7).
    std::vector<uint8_t> file;
    auto put16 = [&](uint16_t v) { file.push_back(uint8_t(v)); file.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
    const uint32_t imageBytes = 40 + 32 * 32 * 4 + 32 * 4;
    put16(0); put16(2); put16(1);                            // a cursor file, one image
    file.push_back(32); file.push_back(32); file.push_back(0); file.push_back(0);
    put16(5); put16(7); put32(imageBytes); put32(22);        // hot spot, size, offset
    put32(40); put32(32); put32(64); put16(1); put16(32);    // BITMAPINFOHEADER, height doubled
    put32(0); put32(0); put32(0); put32(0); put32(0); put32(0);
    for (int y = 0; y < 32; ++y)
        for (int col = 0; col < 32; ++col) {
            const bool inside = y >= 4 && y < 28 && col >= 4 && col < 28;
            put32(inside ? 0xFFE02020u : 0x00000000u);
        }
    for (int i = 0; i < 32 * 4; ++i) file.push_back(0);      // the mask: all drawn (the alpha decides)
    const std::string path = std::string(SNAPSHOT_DIR) + "/desktop-test.cur";
    mkdir(SNAPSHOT_DIR, 0755);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    HCURSOR skin = LoadCursorFromFileA(path.c_str());
    ASSERT_TRUE(skin);

    Behaviour hand, painted;
    hand.cursor = LoadCursorW(nullptr, IDC_HAND);
    painted.cursor = skin;
    HWND left = Window(u"Hand cursor", RECT{100, 100, 400, 400}, WS_POPUP, 0, nullptr, hand);
    HWND right = Window(u"Skin cursor", RECT{500, 100, 800, 400}, WS_POPUP, 0, nullptr, painted);
    ASSERT_TRUE(Shown(left) && Shown(right));

    // Over no window of ours the screen shows the desktop's own cursor.
    Xdotool(testsupport::PointerTo(1000, 600));
    const auto desktopShape = m_x.CursorNow();
    Xdotool(testsupport::PointerTo(250, 250));
    testsupport::DesktopWindows::Cursor seen;
    EXPECT_TRUE(PumpUntil([&] {
        seen = m_x.CursorNow();
        return GetCursor() == hand.cursor && seen.width > 0 && seen.argb != desktopShape.argb;
    }));
    const auto handShape = seen;
    Xdotool(testsupport::PointerTo(650, 250));
    EXPECT_TRUE(PumpUntil([&] {
        seen = m_x.CursorNow();
        return seen.width == 32 && seen.height == 32 && seen.xhot == 5 && seen.yhot == 7;
    })) << seen.width << "x" << seen.height << " hot spot " << seen.xhot << "," << seen.yhot;
    if (seen.argb.size() == 32 * 32) {
        EXPECT_EQ(seen.argb[10 * 32 + 10], 0xFFE02020u);
        EXPECT_EQ(seen.argb[0] >> 24, 0u) << "the border shows the screen";
    }
    EXPECT_NE(handShape.argb, seen.argb);
    DestroyIcon(skin);
}

// FlashWindow asks the desktop for the person's attention on a window that
// does not have the keyboard.
TEST_F(DesktopWindows, FlashWindowSetsTheAttentionHint) {
    HWND waiting = Window(u"Game starts", RECT{100, 100, 400, 300});
    const unsigned long x = Shown(waiting);
    HWND busy = Window(u"Busy elsewhere", RECT{500, 100, 800, 300});
    ASSERT_TRUE(Shown(busy));
    ASSERT_TRUE(PumpUntil([&] { return m_x.Focus() == m_x.WindowOf(busy); }));
    FlashWindow(waiting, TRUE);
    EXPECT_TRUE(PumpUntil([&] { return m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION"); }));
    FlashWindow(waiting, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return !m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION"); }));
}

// A window with a region (a skinned dialog's rounded corners) has that
// shape on the screen.
TEST_F(DesktopWindows, AWindowRegionIsTheWindowsShape) {
    HWND w = Window(u"Round dialog", RECT{200, 200, 500, 400});
    const unsigned long x = Shown(w);
    HRGN round = CreateRoundRectRgn(0, 0, 301, 200, 40, 40);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, round, nullptr, RGN_COPY);
    SetWindowRgn(w, round, TRUE);
    // The X shape holds exactly the region's points (every fourth row and
    // column of the window, corners included).
    auto shapeIs = [&] {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(m_x.display(), x, ShapeBounding, &count, &ordering);
        bool same = rects != nullptr;
        for (int py = 0; same && py < 200; py += 4) {
            for (int px = 0; same && px < 300; px += 4) {
                bool shaped = false;
                for (int i = 0; i < count && !shaped; ++i)
                    shaped = px >= rects[i].x && px < rects[i].x + rects[i].width && py >= rects[i].y &&
                             py < rects[i].y + rects[i].height;
                same = shaped == (PtInRegion(copy, px, py) != FALSE);
            }
        }
        if (rects) XFree(rects);
        return same;
    };
    EXPECT_TRUE(PumpUntil(shapeIs));
    EXPECT_FALSE(PtInRegion(copy, 1, 1)) << "the corner is cut";
    DeleteObject(copy);
    SnapshotDesktop("desktop-shaped");
}

// MessageBeep rings the desktop's bell.
TEST_F(DesktopWindows, MessageBeepRingsTheBell) {
    Display* d = m_x.display();
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(d, &opcode, &event, &error, &major, &minor));
    XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(d, False);
    HWND w = Window(u"Beeping frame", RECT{100, 100, 300, 200});
    ASSERT_TRUE(Shown(w));
    MessageBeep(MB_OK);
    bool rang = false;
    EXPECT_TRUE(PumpUntil([&] {
        while (!rang && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            rang = e.type == event && reinterpret_cast<XkbEvent&>(e).any.xkb_type == XkbBellNotify;
        }
        return rang;
    }));
}

// The X server's error for a window that went away (as SDL's wake-up
// posted to a window destroyed meanwhile draws) is no end of the program:
// Xlib's own handler would exit. The error comes on a connection of the
// process no one traps, after the presenter has opened the display.
TEST_F(DesktopWindows, AnXErrorForAWindowThatWentAwayLeavesTheProgramRunning) {
    HWND w = Window(u"Still running", RECT{100, 100, 300, 200});
    ASSERT_TRUE(Shown(w));
    Display* d = XOpenDisplay(TheDesktop().display().c_str());
    ASSERT_NE(d, nullptr);
    const ::Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = gone;
    wake.xclient.format = 32;
    wake.xclient.message_type = XInternAtom(d, "_SDL_WAKEUP", False);
    XSendEvent(d, gone, False, NoEventMask, &wake);
    XSync(d, False);
    XCloseDisplay(d);
    // And the program goes on with its windows.
    SetWindowTextW(w, u"Still running after the error");
    EXPECT_TRUE(PumpUntil([&] { return m_x.Text(m_x.WindowOf(w), "_NET_WM_NAME") == "Still running after the error"; }));
}

}  // namespace
}  // namespace desktoptest
