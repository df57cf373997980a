// The tray icon in a real tray host (trayer) under openbox, driven through
// the X server: docked and drawn at the tray's size with its transparency,
// its tip on hover, clicks reaching the window as Windows sends them (with
// the cursor where the click was, so a menu opens by the icon), changed and
// removed, and a tray host that comes later, or again, gets the icon.
#include "ShellDesktop.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Shell.h"
#include "platform/TestHooks.h"
#include "platform/classlib/Dialog.h"
#include "platform/classlib/Menu.h"
#include "support/MessageRecorder.h"
#include "support/TestWindow.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace shelltest {
namespace {

constexpr UINT kTrayMessage = WM_USER + 217;
constexpr UINT kIconId = 8192;
const std::u16string kTip = u"游戏大厅 Kestova";

// The window the icon reports to, recording where the cursor was at each
// report.
class IconOwner : public testsupport::MessageRecorder {
public:
    IconOwner() : MessageRecorder(testsupport::Only({kTrayMessage})) {
        onRecord = [this](const testsupport::RecordedMessage&) {
            POINT at{};
            GetCursorPos(&at);
            cursor.push_back(at);
        };
        Make();
    }
    // The mouse messages reported, moves left out.
    std::vector<LPARAM> Clicks() const {
        std::vector<LPARAM> out;
        for (const auto& m : All())
            if (m.lParam != WM_MOUSEMOVE) out.push_back(m.lParam);
        return out;
    }
    std::vector<POINT> cursor;
};

NOTIFYICONDATAW IconData(HWND owner, HICON icon, const std::u16string& tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    std::copy(tip.begin(), tip.end(), data.szTip);
    return data;
}

struct QuadrantCheck;

class TrayTest : public ShellDesktopTest {
protected:
    void TearDown() override {
        if (m_added) Shell_NotifyIconW(NIM_DELETE, &m_data);
        if (m_icon) DestroyIcon(m_icon);
        ShellDesktopTest::TearDown();
    }
    // The quadrant icon with the tip, added for `owner`; when a tray runs,
    // docked in it (what the tray shows of it then).
    Shown AddIcon(IconOwner& owner, bool trayRunning = true) {
        m_icon = QuadrantIcon();
        m_data = IconData(owner.GetSafeHwnd(), m_icon, kTip);
        m_added = Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
        EXPECT_TRUE(m_added);
        return trayRunning ? WaitDocked() : Shown{};
    }
    Shown WaitDocked() {
        std::optional<Shown> docked;
        EXPECT_TRUE(PumpUntil([&] { return (docked = DockedIcon()).has_value(); }))
            << "the icon never docked; windows of ours: " << OurIcons().size();
        return docked.value_or(Shown{});
    }
    static POINT Middle(const Shown& w) { return POINT{w.x + w.width / 2, w.y + w.height / 2}; }
    // Whether the icon's window comes to show the quadrant picture whole at
    // `width` x `height`, over `background` where it is transparent.
    bool DrawnAt(::Window icon, int width, int height, uint32_t background, QuadrantCheck* check);
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_EQ(0, m_desktop.Tool(args).status) << args[1];
    }
    void MoveTo(POINT p) { Xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}); }

    HICON m_icon = nullptr;
    NOTIFYICONDATAW m_data{};
    bool m_added = false;
};

// What the icon window shows at the quadrants' middles, against what the
// picture holds there (the transparent quadrant shows the tray behind it).
struct QuadrantCheck {
    bool drawn = false;
    std::string mismatch;
};
QuadrantCheck CheckQuadrants(const std::vector<uint32_t>& pixels, int width, int height, uint32_t trayBackground) {
    QuadrantCheck check;
    if (pixels.empty() || width <= 0 || height <= 0) return check;
    // The picture is fitted into the window keeping its square shape.
    const int side = std::min(width, height), left = (width - side) / 2, top = (height - side) / 2;
    const struct {
        const char* name;
        int x, y;
        uint32_t rgb;
    } quadrants[] = {
        {"transparent", left + side / 4, top + side / 4, trayBackground},
        {"red", left + side * 3 / 4, top + side / 4, 0xFF0000},
        {"green", left + side / 4, top + side * 3 / 4, 0x00FF00},
        {"blue", left + side * 3 / 4, top + side * 3 / 4, 0x0000FF},
    };
    check.drawn = true;
    for (const auto& q : quadrants) {
        const uint32_t got = pixels[size_t(q.y) * size_t(width) + size_t(q.x)];
        if (got != q.rgb) {
            char line[96];
            std::snprintf(line, sizeof line, "%s at (%d, %d): %06x, wanted %06x", q.name, q.x, q.y, got, q.rgb);
            check.mismatch = line;
            check.drawn = false;
            return check;
        }
    }
    return check;
}

bool TrayTest::DrawnAt(::Window icon, int width, int height, uint32_t background, QuadrantCheck* check) {
    return PumpUntil([&] {
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = Pixels(icon, &w, &h);
        *check = CheckQuadrants(pixels, w, h, background);
        if (check->drawn && (w != width || h != height)) {
            check->drawn = false;
            check->mismatch = "drawn at " + std::to_string(w) + " x " + std::to_string(h);
        }
        return check->drawn;
    });
}

TEST_F(TrayTest, IconDocksInTheTrayDrawnAtItsSizeWithItsTransparencyAndGoesWhenDeleted) {
    ASSERT_TRUE(m_desktop.StartTray());
    IconOwner owner;
    const Shown docked = AddIcon(owner);
    ASSERT_NE(0u, docked.window);
    // Windows copies the picture: the program may let its icon go.
    DestroyIcon(m_icon);
    m_icon = nullptr;
    EXPECT_EQ(platform::Utf16ToUtf8(kTip), docked.title);

    // The tray's background where no icon is: beside ours, which the tray
    // packs at its right end.
    const uint32_t background = ScreenPixel(docked.x - 2, docked.y + docked.height / 2);
    QuadrantCheck check;
    int width = 0, height = 0;
    EXPECT_TRUE(PumpUntil([&] {
        check = CheckQuadrants(Pixels(Window(docked.window), &width, &height), width, height, background);
        return check.drawn;
    })) << check.mismatch;
    EXPECT_GE(width, 16);
    EXPECT_GE(height, 16);
    SaveScreen("shell_tray_icon.png");

    // A new tip reaches the docked window.
    m_data.uFlags = NIF_TIP;
    const std::u16string tip = u"大厅 2";
    std::fill(std::begin(m_data.szTip), std::end(m_data.szTip), u'\0');
    std::copy(tip.begin(), tip.end(), m_data.szTip);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &m_data));
    EXPECT_TRUE(PumpUntil([&] {
        const std::optional<Shown> now = DockedIcon();
        return now && now->title == platform::Utf16ToUtf8(tip);
    }));

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &m_data));
    m_added = false;
    EXPECT_TRUE(PumpUntil([&] { return OurIcons().empty(); }));
}

TEST_F(TrayTest, ClicksReachTheWindowAsWindowsSendsThemWithTheCursorAtTheClick) {
    ASSERT_TRUE(m_desktop.StartTray());
    IconOwner owner;
    const Shown docked = AddIcon(owner);
    ASSERT_NE(0u, docked.window);
    const POINT at = Middle(docked);
    MoveTo(at);
    EXPECT_TRUE(PumpUntil([&] { return owner.Count(kTrayMessage) > 0; })) << "no move reported";
    owner.Clear();

    // Double clicks are told on the clock in force: held still here, so a
    // second press is one however long the X server and the window manager
    // take between the two. Each click is sent once the one before arrived
    // (the window manager takes a press of a docked window in and gives it
    // back), and each case presses another button than the one before, so
    // no press pairs with the last case's.
    platform::ScopedManualClock clock;
    const struct {
        const char* what;
        std::vector<const char*> buttons;  // one click each
        std::vector<LPARAM> reported;
    } cases[] = {
        {"left", {"1"}, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"right", {"3"}, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        // A double click, and a third press that starts over.
        {"left thrice",
         {"1", "1", "1"},
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"middle", {"2"}, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
    };
    for (const auto& c : cases) {
        owner.Clear();
        owner.cursor.clear();
        for (const char* button : c.buttons) {
            const size_t before = owner.Clicks().size();
            Xdotool({"click", button});
            EXPECT_TRUE(PumpUntil([&] { return owner.Clicks().size() >= before + 2; })) << c.what;
        }
        EXPECT_EQ(c.reported, owner.Clicks()) << c.what;
        for (const auto& m : owner.All()) EXPECT_EQ(kIconId, m.wParam) << c.what;
        for (const POINT& p : owner.cursor) {
            EXPECT_EQ(at.x, p.x) << c.what;
            EXPECT_EQ(at.y, p.y) << c.what;
        }
    }
}

// As the lobby does: a right button press opens a menu at the cursor.
TEST_F(TrayTest, RightClickOpensTheMenuByTheIcon) {
    ASSERT_TRUE(m_desktop.StartTray());
    IconOwner owner;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"显示大厅");
    AppendMenuW(menu, MF_STRING, 102, u"关于");
    AppendMenuW(menu, MF_STRING, 103, u"退出");
    owner.answer = [&](const testsupport::RecordedMessage& m) -> std::optional<LRESULT> {
        if (m.lParam != WM_RBUTTONDOWN) return std::nullopt;
        POINT at{};
        GetCursorPos(&at);
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner.GetSafeHwnd(), nullptr);
        return 0;
    };
    RECT shown{};
    platform::SetModalHook([&](HWND) {
        const std::vector<HWND> open = platform::OpenMenuWindows();
        if (open.empty() || shown.right > shown.left) return;
        GetWindowRect(open.front(), &shown);
        platform::SnapshotScreenPng(std::string(SNAPSHOT_DIR) + "/shell_tray_menu.png");
        // Keys go to the focus window's thread, where the menu's loop takes them.
        SetFocus(owner.GetSafeHwnd());
        testsupport::PressKey(VK_ESCAPE);
    });
    const Shown docked = AddIcon(owner);
    ASSERT_NE(0u, docked.window);
    const POINT at = Middle(docked);
    MoveTo(at);
    Xdotool({"click", "3"});
    EXPECT_TRUE(PumpUntil([&] { return shown.right > shown.left; })) << "no menu opened";
    platform::SetModalHook(nullptr);
    // At the click, kept on the screen (the tray is in its corner).
    EXPECT_TRUE(at.x >= shown.left && at.x <= shown.right && at.y >= shown.top && at.y <= shown.bottom)
        << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom << " for " << at.x << ","
        << at.y;
    EXPECT_GE(shown.left, 0);
    EXPECT_LE(shown.right, 1024);
    EXPECT_LE(shown.bottom, 768);
    EXPECT_TRUE(platform::OpenMenuWindows().empty());
    DestroyMenu(menu);
}

TEST_F(TrayTest, RestingOnTheIconShowsItsTipByTheIconUntilThePointerLeaves) {
    ASSERT_TRUE(m_desktop.StartTray());
    IconOwner owner;
    const Shown docked = AddIcon(owner);
    ASSERT_NE(0u, docked.window);
    MoveTo(Middle(docked));
    const std::string tip = platform::Utf16ToUtf8(kTip);
    std::optional<Shown> shown;
    ASSERT_TRUE(PumpUntil([&] { return (shown = ShownPopup(tip)).has_value(); })) << "no tip";
    // Above the icon of a tray at the screen's foot, over it sideways.
    EXPECT_LE(shown->y + shown->height, docked.y);
    EXPECT_GE(shown->y, docked.y - 60);
    EXPECT_LT(shown->x, docked.x + docked.width);
    EXPECT_GT(shown->x + shown->width, docked.x);
    EXPECT_LE(shown->x + shown->width, 1024);
    SaveScreen("shell_tray_tip.png");

    MoveTo(POINT{100, 100});
    EXPECT_TRUE(PumpUntil([&] { return !ShownPopup(tip); })) << "the tip stayed";
}

// The peak of this process's memory since the last ResetPeakMemory, in kB.
long PeakMemoryKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Another program may send the icon's window a ConfigureNotify of any
// size: the icon stays drawn at the size the tray gave it, and a size told
// costs no memory of its own (a picture of 4096 x 4096 would take 64 MiB).
TEST_F(TrayTest, ASizeAnotherProgramTellsTheIconNeitherBlanksItNorCostsMemory) {
    ASSERT_TRUE(m_desktop.StartTray());
    IconOwner owner;
    const Shown docked = AddIcon(owner);
    ASSERT_NE(0u, docked.window);
    const ::Window icon = ::Window(docked.window);
    const uint32_t background = ScreenPixel(docked.x - 2, docked.y + docked.height / 2);
    QuadrantCheck check;
    ASSERT_TRUE(DrawnAt(icon, docked.width, docked.height, background, &check)) << check.mismatch;

    GC black = XCreateGC(m_x, icon, 0, nullptr);
    XSetForeground(m_x, black, BlackPixel(m_x, DefaultScreen(m_x)));
    for (const int side : {4096, 1}) {
        const std::string what = "told " + std::to_string(side) + " x " + std::to_string(side);
        ResetPeakMemory();
        const long before = PeakMemoryKb();
        // Blacked out first, then told the size, then exposed: the icon
        // drawn again shows both events were taken, in that order.
        XFillRectangle(m_x, icon, black, 0, 0, unsigned(docked.width), unsigned(docked.height));
        XEvent told{};
        told.xconfigure.type = ConfigureNotify;
        told.xconfigure.event = icon;
        told.xconfigure.window = icon;
        told.xconfigure.width = side;
        told.xconfigure.height = side;
        XSendEvent(m_x, icon, False, StructureNotifyMask, &told);
        XEvent exposed{};
        exposed.xexpose.type = Expose;
        exposed.xexpose.window = icon;
        exposed.xexpose.width = docked.width;
        exposed.xexpose.height = docked.height;
        XSendEvent(m_x, icon, False, ExposureMask, &exposed);
        XSync(m_x, False);
        EXPECT_TRUE(DrawnAt(icon, docked.width, docked.height, background, &check)) << what << ": " << check.mismatch;
        const long after = PeakMemoryKb();
        EXPECT_LT(after - before, 16 * 1024) << what << ": kB more at the peak, " << before << " -> " << after;
    }
    XFreeGC(m_x, black);
    SaveScreen("shell_tray_told_sizes.png");
}

// A tray host of the test's own (any program may be one) that makes the
// icon's window 4096 x 4096 for real: the icon is drawn at a bounded size,
// costing no memory by the window's, and drawn whole again at the size the
// host gives it next.
TEST_F(TrayTest, ATrayThatMakesTheIconHugeCostsNoMemoryByItsSize) {
    const ::Window root = DefaultRootWindow(m_x);
    constexpr uint32_t kHostBackground = 0x336699;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = kHostBackground;
    const ::Window host = XCreateWindow(m_x, root, 100, 100, 64, 64, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attrs);
    XMapWindow(m_x, host);
    const Atom selection = XInternAtom(m_x, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(m_x, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(m_x, selection, host, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(m_x, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = long(selection);
    manager.xclient.data.l[2] = long(host);
    XSendEvent(m_x, root, False, StructureNotifyMask, &manager);
    XSync(m_x, False);

    IconOwner owner;
    AddIcon(owner, false);
    ::Window icon = 0;
    ASSERT_TRUE(PumpUntil([&] {
        XEvent ev;
        while (XCheckTypedWindowEvent(m_x, host, ClientMessage, &ev))
            if (ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0) icon = ::Window(ev.xclient.data.l[2]);
        return icon != 0;
    })) << "no request to dock";
    // Taken in and shown at a tray's size.
    XReparentWindow(m_x, icon, host, 0, 0);
    XResizeWindow(m_x, icon, 24, 24);
    XMapWindow(m_x, icon);
    XSync(m_x, False);
    QuadrantCheck check;
    ASSERT_TRUE(DrawnAt(icon, 24, 24, kHostBackground, &check)) << check.mismatch;

    ResetPeakMemory();
    const long before = PeakMemoryKb();
    XResizeWindow(m_x, icon, 4096, 4096);
    XSync(m_x, False);
    XResizeWindow(m_x, icon, 32, 32);
    XSync(m_x, False);
    // The server clears a window it resizes: drawn at 32 again, the icon
    // has taken both sizes.
    EXPECT_TRUE(DrawnAt(icon, 32, 32, kHostBackground, &check)) << check.mismatch;
    const long after = PeakMemoryKb();
    EXPECT_LT(after - before, 16 * 1024) << "kB more at the peak, " << before << " -> " << after;
    XDestroyWindow(m_x, host);
    XSync(m_x, False);
}

TEST_F(TrayTest, ATrayHostStartedLaterOrAgainGetsTheIcon) {
    IconOwner owner;
    // No tray yet: the icon is the program's and waits.
    AddIcon(owner, false);
    EXPECT_EQ(1u, platform::TrayIcons().size());
    EXPECT_TRUE(OurIcons().empty());

    ASSERT_TRUE(m_desktop.StartTray());
    EXPECT_NE(0u, WaitDocked().window);
    // The tray host quits: nothing of ours is left on the screen.
    ASSERT_TRUE(m_desktop.StopTray());
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<Shown> ours = OurIcons();
        return std::none_of(ours.begin(), ours.end(), [](const Shown& w) { return w.viewable; });
    }));
    // And comes back.
    ASSERT_TRUE(m_desktop.StartTray());
    EXPECT_NE(0u, WaitDocked().window);
    SaveScreen("shell_tray_again.png");
}

}  // namespace
}  // namespace shelltest
