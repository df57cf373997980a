// The system message box as a window, answered by input as a user answers
// it: the buttons of each type with their ids, Return, Escape, closing,
// Tab and clicks; modality to the owner; a box of a worker thread; the
// layout of long texts; the box's look.
#include "UiTestSupport.h"

#include "platform/CommCtrl.h"
#include "platform/classlib/Dialog.h"
#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace uitest;

namespace {

using Step = std::function<void(HWND box)>;

// Shows a box on this thread and runs one step each time its modal loop
// goes idle, with the box. A box still open after the last step ends
// without an answer once the loop gives up (0), so a wrong step fails the
// test rather than hanging it.
int Drive(HWND owner, const std::u16string& text, const char16_t* caption, UINT type, const std::vector<Step>& steps) {
    size_t next = 0;
    platform::SetModalHook([&](HWND modal) {
        if (next < steps.size()) steps[next++](modal);
    });
    const int answer = MessageBoxW(owner, text.c_str(), caption, type);
    platform::SetModalHook(nullptr);
    EXPECT_EQ(next, steps.size()) << "the box ended before its last step";
    return answer;
}

HWND Item(HWND box, int id) {
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongPtrW(c, GWLP_ID) == id) return c;
    return nullptr;
}

std::u16string TextOf(HWND hwnd) {
    char16_t buffer[8192] = {};
    GetWindowTextW(hwnd, buffer, 8192);
    return buffer;
}

// The ids of the box's push buttons, left to right.
std::vector<int> ButtonIds(HWND box) {
    std::vector<std::pair<LONG, int>> found;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char16_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        if (std::u16string(cls) != WC_BUTTONW) continue;
        RECT r{};
        GetWindowRect(c, &r);
        found.emplace_back(r.left, static_cast<int>(GetWindowLongPtrW(c, GWLP_ID)));
    }
    std::sort(found.begin(), found.end());
    std::vector<int> ids;
    for (const auto& f : found) ids.push_back(f.second);
    return ids;
}

bool IsDefault(HWND button) { return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }

Step Key(UINT vk) {
    return [vk](HWND) { testsupport::PressKey(vk); };
}

// A key pressed with Shift held; Shift comes up at the next step, so the
// box reads the key state as it was when the key went down.
Step ShiftKey(UINT vk) {
    return [vk](HWND) {
        platform::InjectKey(VK_SHIFT, true);
        testsupport::PressKey(vk);
    };
}

Step ReleaseShiftThen(UINT vk) {
    return [vk](HWND) {
        platform::InjectKey(VK_SHIFT, false);
        testsupport::PressKey(vk);
    };
}

Step Click(int id) {
    return [id](HWND box) {
        HWND button = Item(box, id);
        ASSERT_NE(button, nullptr) << id;
        platform::InjectClick(testsupport::CenterOf(button));
    };
}

// The middle of the caption's close button, on the screen.
POINT CloseButtonOf(HWND box) {
    RECT client{};
    GetClientRect(box, &client);
    POINT origin{0, 0};
    ClientToScreen(box, &origin);
    return POINT{origin.x + client.right - 9, origin.y - 10};
}

struct TypeCase {
    const char* name;
    UINT type;
    std::vector<int> ids;
    std::vector<std::u16string> labels;
    int escape;  // what Escape and closing answer; 0: they do nothing
};

const TypeCase kTypes[] = {
    {"OK", MB_OK, {IDOK}, {u"确定"}, IDOK},
    {"OK Cancel", MB_OKCANCEL, {IDOK, IDCANCEL}, {u"确定", u"取消"}, IDCANCEL},
    {"Abort Retry Ignore", MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {u"中止(&A)", u"重试(&R)", u"忽略(&I)"}, 0},
    {"Yes No Cancel", MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {u"是(&Y)", u"否(&N)", u"取消"}, IDCANCEL},
    {"Yes No", MB_YESNO, {IDYES, IDNO}, {u"是(&Y)", u"否(&N)"}, 0},
    {"Retry Cancel", MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {u"重试(&R)", u"取消"}, IDCANCEL},
};

class MessageBoxTest : public UiTest {
protected:
    void SetUp() override { platform::ClearMessageBoxLog(); }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        UiTest::TearDown();
    }
};

// Every type with every default: its buttons in order with their ids and
// labels, the default one drawn so and focused; Return presses the default,
// Escape and closing answer where the type can be closed and otherwise do
// nothing; Tab and Shift+Tab move the focus, and the default with it; Space
// presses the focused button.
TEST_F(MessageBoxTest, EachTypeAnswersReturnEscapeClosingTabAndSpace) {
    for (const TypeCase& t : kTypes) {
        const int count = static_cast<int>(t.ids.size());
        for (int wanted = 0; wanted < 4; ++wanted) {
            SCOPED_TRACE(testing::Message() << t.name << ", MB_DEFBUTTON" << wanted + 1);
            const UINT type = t.type | static_cast<UINT>(wanted << 8);
            const int def = wanted < count ? wanted : 0;
            const Step looks = [&](HWND box) {
                EXPECT_EQ(TextOf(box), u"标题");
                EXPECT_EQ(ButtonIds(box), t.ids);
                for (int i = 0; i < count; ++i) {
                    HWND button = Item(box, t.ids[size_t(i)]);
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(TextOf(button), t.labels[size_t(i)]);
                    EXPECT_EQ(IsDefault(button), i == def) << i;
                }
                EXPECT_EQ(GetFocus(), Item(box, t.ids[size_t(def)]));
            };
            // Escape or closing left the box up: Return then answers the default.
            const Step stayed = [](HWND box) {
                EXPECT_TRUE(IsWindowVisible(box));
                testsupport::PressKey(VK_RETURN);
            };
            const Step close = [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); };
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, {looks, Key(VK_RETURN)}), t.ids[size_t(def)]);
            std::vector<Step> escape{Key(VK_ESCAPE)}, closing{close};
            if (!t.escape) {
                escape.push_back(stayed);
                closing.push_back(stayed);
            }
            const int unclosable = t.escape ? t.escape : t.ids[size_t(def)];
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, escape), unclosable);
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, closing), unclosable);
            const int next = (def + 1) % count, previous = (def + count - 1) % count;
            const Step movedToNext = [&](HWND box) {
                EXPECT_EQ(GetFocus(), Item(box, t.ids[size_t(next)]));
                EXPECT_TRUE(IsDefault(Item(box, t.ids[size_t(next)])));
                EXPECT_EQ(IsDefault(Item(box, t.ids[size_t(def)])), next == def);
                testsupport::PressKey(VK_RETURN);
            };
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, {Key(VK_TAB), movedToNext}), t.ids[size_t(next)]);
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, {ShiftKey(VK_TAB), ReleaseShiftThen(VK_RETURN)}),
                      t.ids[size_t(previous)]);
            EXPECT_EQ(Drive(nullptr, u"正文", u"标题", type, {Key(VK_SPACE)}), t.ids[size_t(def)]);
        }
    }
}

// A click on a button answers its id; the caption's close button answers
// as Escape does, and does nothing on a box that cannot be closed; a
// button's access key presses it.
TEST_F(MessageBoxTest, ClicksAndAccessKeysAnswer) {
    EXPECT_EQ(Drive(nullptr, u"保存吗？", u"提示", MB_YESNOCANCEL, {Click(IDNO)}), IDNO);
    EXPECT_EQ(Drive(nullptr, u"保存吗？", u"提示", MB_YESNOCANCEL | MB_DEFBUTTON3, {Click(IDYES)}), IDYES);
    const Step closeButton = [](HWND box) { platform::InjectClick(CloseButtonOf(box)); };
    EXPECT_EQ(Drive(nullptr, u"退出吗？", u"提示", MB_OKCANCEL, {closeButton}), IDCANCEL);
    EXPECT_EQ(Drive(nullptr, u"继续吗？", u"提示", MB_YESNO, {closeButton, Click(IDYES)}), IDYES);
    const Step typeN = [](HWND) { platform::InjectText(u"n"); };
    EXPECT_EQ(Drive(nullptr, u"继续吗？", u"提示", MB_YESNO, {typeN}), IDNO);
    // As a key the user presses, or as text.
    EXPECT_EQ(Drive(nullptr, u"磁盘错误", u"提示", MB_ABORTRETRYIGNORE, {Key('R')}), IDRETRY);
    const Step typeI = [](HWND) { platform::InjectText(u"I"); };
    EXPECT_EQ(Drive(nullptr, u"磁盘错误", u"提示", MB_ABORTRETRYIGNORE, {typeI}), IDIGNORE);
    // The log has every box with the answer the user gave.
    const auto log = platform::MessageBoxLog();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].text, u"保存吗？");
    EXPECT_EQ(log[0].caption, u"提示");
    EXPECT_EQ(log[0].answer, IDNO);
    EXPECT_EQ(log[3].answer, IDYES);
}

// The box is a dialog owned by the owner's top-level window (a child given
// as owner stands for it), centred on it; the owner takes no input while
// the box shows (a child holding the mouse lets it go), and afterwards it
// is enabled and active again with the focus where it was. An owner that was disabled stays so; a box without
// an owner disables nothing and stands in the middle of the work area.
TEST_F(MessageBoxTest, ModalToItsOwnerWhichIsActiveAgainAfter) {
    platform::SetVirtualScreen(1024, 768);
    Probe ownerProbe, childProbe, otherProbe;
    HWND owner = Make(&ownerProbe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 500, 400, nullptr, u"UiProbe", u"大厅");
    HWND child = Make(&childProbe, WS_CHILD | WS_VISIBLE, 10, 10, 100, 30, owner);
    HWND other = Make(&otherProbe, WS_POPUP | WS_VISIBLE, 700, 600, 100, 100, nullptr, u"UiProbe", u"别的");
    platform::PumpMessages();
    struct Case {
        const char* name;
        bool owned;
        bool ownerDisabled;
    } cases[] = {{"owned", true, false}, {"owner disabled before", true, true}, {"without an owner", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWindow(owner, c.ownerDisabled ? FALSE : TRUE);
        SetActiveWindow(owner);
        SetFocus(child);
        if (c.owned) SetCapture(child);
        HWND seen = nullptr;
        const Step during = [&](HWND box) {
            seen = box;
            EXPECT_FALSE(IsWindowEnabled(owner) && c.owned);
            EXPECT_TRUE(IsWindowEnabled(other));
            EXPECT_EQ(GetActiveWindow(), box);
            EXPECT_EQ(GetWindow(box, GW_OWNER), c.owned ? owner : nullptr);
            const DWORD style = static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE));
            EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CHILD), DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU));
            EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
            RECT r{}, around{};
            GetWindowRect(box, &r);
            if (c.owned) GetWindowRect(owner, &around);
            else SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
            EXPECT_NEAR((r.left + r.right) / 2, (around.left + around.right) / 2, 1);
            EXPECT_NEAR((r.top + r.bottom) / 2, (around.top + around.bottom) / 2, 1);
            if (c.owned) {
                EXPECT_EQ(GetCapture(), nullptr);
                // A click on the owner goes nowhere.
                EXPECT_EQ(platform::InjectMouse(platform::MouseAction::Move, testsupport::CenterOf(child)), nullptr);
            }
            testsupport::PressKey(VK_RETURN);
        };
        EXPECT_EQ(Drive(c.owned ? child : nullptr, u"网络已断开", u"提示", MB_OK | MB_ICONWARNING, {during}), IDOK);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_EQ(IsWindowEnabled(owner) != FALSE, !c.ownerDisabled);
        if (c.owned && !c.ownerDisabled) {
            EXPECT_EQ(GetActiveWindow(), owner);
            EXPECT_EQ(GetFocus(), child);
        }
    }
    EnableWindow(owner, TRUE);
    // Kept above other windows, and brought to the front, when asked.
    const Step topmost = [&](HWND box) {
        EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(GetForegroundWindow(), box);
        testsupport::PressKey(VK_RETURN);
    };
    EXPECT_EQ(Drive(owner, u"置顶", u"提示", MB_OK | MB_TOPMOST | MB_SETFOREGROUND, {topmost}), IDOK);
    EXPECT_EQ(Drive(nullptr, u"置顶", u"提示", MB_OK | MB_SYSTEMMODAL, {topmost}), IDOK);
}

// A box asked for on a worker thread is a window of that thread with a
// loop of its own; the owner's thread goes on running its windows, the
// owner disabled meanwhile, and input from elsewhere answers the box.
TEST_F(MessageBoxTest, AWorkerThreadsBoxIsItsOwnWindowAndLoop) {
    Probe ownerProbe;
    HWND owner = Make(&ownerProbe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, u"UiProbe", u"大厅");
    SetActiveWindow(owner);
    platform::PumpMessages();
    // Headless, a box waits only for someone who drives it: this thread
    // does, so a hook is installed, which lets the box's loop wait for input.
    platform::SetModalHook([](HWND) { WaitMessage(); });
    std::promise<DWORD> workerId;
    std::future<int> answer = std::async(std::launch::async, [&] {
        workerId.set_value(GetCurrentThreadId());
        return MessageBoxW(owner, u"服务器连接已中断", u"来自工作线程", MB_RETRYCANCEL | MB_ICONERROR);
    });
    const DWORD worker = workerId.get_future().get();
    HWND box = nullptr;
    // The worker shows its box and puts the focus on a button of it; this
    // thread meanwhile answers the worker's sends (the owner's WM_ENABLE).
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        box = FindWindowW(u"#32770", u"来自工作线程");
        HWND focus = GetFocus();
        return box && focus && GetParent(focus) == box;
    }));
    EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), worker);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
    testsupport::PressKey(VK_TAB);
    testsupport::PressKey(VK_RETURN);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), IDCANCEL);
    platform::PumpMessages();
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
}

// Headless, with no hook and no script to drive it, nobody can answer a
// box: rather than wait for ever it is answered at once with what Return
// would press, the type's default button (the one MB_DEFBUTTON2, 3 or 4
// names where the type has that many, else the first), whatever Escape
// would answer. No window shows, so the owner is never disabled.
TEST_F(MessageBoxTest, WithNobodyToAnswerItItsDefaultButtonAnswersAtOnce) {
    const struct {
        const char* name;
        UINT type;
        int answer;
    } cases[] = {
        {"OK", MB_OK | MB_ICONINFORMATION, IDOK},
        {"OK Cancel, where Escape cancels", MB_OKCANCEL, IDOK},
        {"OK Cancel, the second the default", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"Yes No, the second the default", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"Yes No Cancel, the third the default", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {"Abort Retry Ignore, the second the default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {"Retry Cancel, a third default it lacks", MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},
        {"Yes No, a fourth default it lacks", MB_YESNO | MB_DEFBUTTON4, IDYES},
    };
    Probe ownerProbe;
    HWND owner = Make(&ownerProbe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, u"UiProbe", u"大厅");
    ASSERT_FALSE(platform::ModalHookInstalled());
    const testsupport::ModalWatchdog watchdog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageBoxW(owner, u"网络连接已中断", u"提示", c.type), c.answer);
        EXPECT_EQ(FindWindowW(u"#32770", u"提示"), nullptr);
        ASSERT_FALSE(platform::MessageBoxLog().empty());
        EXPECT_EQ(platform::MessageBoxLog().back().answer, c.answer);
    }
    EXPECT_FALSE(watchdog.fired()) << "a box waited for an answer";
    EXPECT_EQ(ownerProbe.Count(WM_ENABLE), 0);
    EXPECT_EQ(platform::MessageBoxLog().size(), std::size(cases));
}

// Lines wrap at the box's widest text, between Chinese characters (there
// are no spaces), and the box grows downwards; a text taller than the work
// area scrolls in its pane, so all of it can be read; a word wider than a
// line is cut rather than clipped; the text is the pane's window text.
TEST_F(MessageBoxTest, LongTextsWrapAndGrowDownwardsAndTheTallestScroll) {
    platform::SetVirtualScreen(1024, 768);
    std::u16string sentence = u"网络连接已中断，请检查您的网络设置，然后重新登录游戏大厅。";
    std::u16string longText;
    for (int i = 0; i < 12; ++i) longText += sentence;
    RECT shortBox{}, longBox{}, pane{};
    const Step measureShort = [&](HWND box) {
        GetWindowRect(box, &shortBox);
        testsupport::PressKey(VK_RETURN);
    };
    const Step measureLong = [&](HWND box) {
        GetWindowRect(box, &longBox);
        HWND text = Item(box, 0xFFFF);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(TextOf(text), longText);
        EXPECT_FALSE(GetWindowLongW(text, GWL_STYLE) & WS_VSCROLL);
        GetWindowRect(text, &pane);
        testsupport::PressKey(VK_RETURN);
    };
    EXPECT_EQ(Drive(nullptr, sentence, u"提示", MB_OK | MB_ICONINFORMATION, {measureShort}), IDOK);
    EXPECT_EQ(Drive(nullptr, longText, u"提示", MB_OK | MB_ICONINFORMATION, {measureLong}), IDOK);
    const int line = 12;  // the dialog font's height, at least
    EXPECT_GT(pane.right - pane.left, 400);
    EXPECT_LE(pane.right - pane.left, 480);
    EXPECT_GE(pane.bottom - pane.top, 8 * line);
    EXPECT_LE(longBox.right - longBox.left, 600);
    EXPECT_GE((longBox.bottom - longBox.top) - (shortBox.bottom - shortBox.top), 5 * line);
    EXPECT_GE(longBox.right - longBox.left, shortBox.right - shortBox.left);

    // Taller than the screen: it fits the work area, and its pane scrolls.
    std::u16string tallest;
    for (int i = 0; i < 40; ++i) tallest += longText;
    const Step scrolls = [&](HWND box) {
        RECT r{};
        GetWindowRect(box, &r);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, 768);
        HWND text = Item(box, 0xFFFF);
        EXPECT_TRUE(GetWindowLongW(text, GWL_STYLE) & WS_VSCROLL);
        EXPECT_EQ(GetScrollPos(text, SB_VERT), 0);
        testsupport::PressKey(VK_NEXT);
    };
    const Step scrolled = [&](HWND box) {
        HWND text = Item(box, 0xFFFF);
        const int page = GetScrollPos(text, SB_VERT);
        EXPECT_GT(page, 0);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(text, SB_VERT, &info);
        EXPECT_GE(info.nMax, 40 * 8 * line);
        testsupport::PressKey(VK_END);
    };
    const Step atTheEnd = [&](HWND box) {
        HWND text = Item(box, 0xFFFF);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(text, SB_VERT, &info);
        EXPECT_EQ(info.nPos, info.nMax + 1 - static_cast<int>(info.nPage));
        testsupport::PressKey(VK_RETURN);
    };
    EXPECT_EQ(Drive(nullptr, tallest, u"提示", MB_OK, {scrolls, scrolled, atTheEnd}), IDOK);

    // A word wider than a line is cut at the line's end.
    const std::u16string address = u"http://download.example.com/" + std::u16string(200, u'a') + u"/hallpack.zip";
    const Step cut = [&](HWND box) {
        GetWindowRect(Item(box, 0xFFFF), &pane);
        GetWindowRect(box, &longBox);
        testsupport::PressKey(VK_RETURN);
    };
    EXPECT_EQ(Drive(nullptr, address, nullptr, MB_OK, {cut}), IDOK);
    EXPECT_LE(pane.right - pane.left, 480);
    EXPECT_LE(longBox.right - longBox.left, 600);
    // Without a caption the box says "Error", as the system's does.
    ASSERT_FALSE(platform::MessageBoxLog().empty());
    EXPECT_EQ(platform::MessageBoxLog().back().caption, u"Error");
}

// A box ends without an answer (0) when its thread is told to quit (the
// quit stays for the thread's own loop), when its owner goes (and the box
// with it), and for a type the system does not know (no box at all).
TEST_F(MessageBoxTest, ItEndsWithoutAnAnswerWhenItCannotBeAnswered) {
    const Step quit = [](HWND) { PostQuitMessage(7); };
    EXPECT_EQ(Drive(nullptr, u"退出", u"提示", MB_OKCANCEL, {quit}), 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);

    Probe ownerProbe;
    HWND owner = Make(&ownerProbe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, u"UiProbe", u"大厅");
    HWND seen = nullptr;
    const Step ownerGoes = [&](HWND box) {
        seen = box;
        DestroyWindow(owner);
    };
    EXPECT_EQ(Drive(owner, u"房间已关闭", u"提示", MB_OK, {ownerGoes}), 0);
    EXPECT_FALSE(IsWindow(seen));

    EXPECT_EQ(Drive(nullptr, u"未知", u"提示", 7, {}), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    const auto log = platform::MessageBoxLog();
    ASSERT_EQ(log.size(), 3u);
    for (const auto& record : log) EXPECT_EQ(record.answer, 0);
}

// The box as the user sees it: caption, icon, wrapped text and buttons in
// the layer's look. One box of each icon is saved (build/snapshots/msgbox);
// two are compared with the pictures they were reviewed as.
TEST_F(MessageBoxTest, TheBoxesAsTheUserSeesThem) {
    platform::SetVirtualScreen(1024, 768);
    const std::string folder = std::string(SNAPSHOT_DIR) + "/msgbox";
    std::u16string tallest;
    for (int i = 0; i < 120; ++i) tallest += u"网络连接已中断，请检查您的网络设置，然后重新登录游戏大厅。";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* caption;
        UINT type;
        bool compared;
    } cases[] = {
        {"msgbox-error", u"游戏大厅的文件 Reslist.ini 缺失或已损坏，请重新安装游戏大厅！", nullptr,
         MB_OK | MB_ICONERROR, true},
        {"msgbox-warning", u"xvidcore.dll not found!", u"Error!", MB_OK | MB_ICONWARNING, false},
        {"msgbox-information", u"已经安装完成", u"游戏大厅下载", MB_OK | MB_ICONINFORMATION, false},
        {"msgbox-question", u"安装尚未完成，您是否确认需要退出？", u"游戏大厅下载",
         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, true},
        {"msgbox-plain", u"您的网络已中断,请重新连接!\n系统维护，请稍后再来。", u"提示", MB_OKCANCEL, false},
        {"msgbox-long",
         u"无法与服务器正常连接，可能有以下原因：\n 1、您的计算机还没有连接到互联网，请先拨号上网 \n 2、您可以重新选择服务器进行登录 \n"
         u" 3、您使用了无效代理服务器，建议您使用“自动选择最快的服务器”选项，我们会为您自动选择合适的代理服务器！"
         u"网络连接已中断，请检查您的网络设置，然后重新登录游戏大厅。网络连接已中断，请检查您的网络设置，然后重新登录游戏大厅。",
         u"提示", MB_RETRYCANCEL | MB_ICONWARNING, false},
        {"msgbox-scrolling", tallest.c_str(), u"提示", MB_OK | MB_ICONINFORMATION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step look = [&](HWND box) {
            EXPECT_TRUE(platform::SnapshotWindowPng(box, folder + "/" + c.name + ".png"));
            if (c.compared) {
                EXPECT_TRUE(testsupport::WindowMatchesPng(
                    c.name, box, std::string(OSTREL_TEST_DIR) + "/fixtures/" + c.name + ".png", 2));
            }
            testsupport::PressKey(VK_ESCAPE);
        };
        EXPECT_NE(Drive(nullptr, c.text, c.caption, c.type, {look}), 0);
    }
}

}  // namespace
