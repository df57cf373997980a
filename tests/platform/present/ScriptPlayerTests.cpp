// The input-script player against a small window of this process: the
// script runs on a thread of its own while the test's thread runs the
// window's message loop, as in a lobby started with a script.
#include "present/ScriptPlayer.h"

#include "platform/Clock.h"
#include "platform/CommCtrl.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kScriptDone = WM_APP + 1;
// Posted to the window from another thread, as a server's answer arrives:
// control 200 says "answered" and the list (300) gets its rows.
constexpr UINT kAnswer = WM_APP + 2;
// Posted to the window (on F2): it asks its question in a system message
// box and keeps the answer.
constexpr UINT kAsk = WM_APP + 3;
int g_asked = -1;
std::thread g_answering;  // started by a click on control 400
HWND g_text = nullptr;    // control 200
HWND g_list = nullptr;    // control 300

void Answer() {
    HWND list = g_list;
    SetWindowTextW(g_text, u"answered");
    const char16_t* rows[][2] = {{u"Ada", u"1200"}, {u"Bruno", u"1500"}};
    for (int i = 0; i < 2; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(rows[i][0]);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = const_cast<LPWSTR>(rows[i][1]);
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

struct Seen {
    LONG_PTR id;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;  // the test thread's only

LRESULT TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LONG_PTR id = GetWindowLongPtrW(hwnd, GWLP_ID);
    switch (msg) {
    case kAnswer:
        Answer();
        return 0;
    case kAsk:
        g_asked = MessageBoxW(hwnd, u"安装尚未完成，您是否确认需要退出？", u"游戏大厅下载", MB_OKCANCEL | MB_ICONQUESTION);
        return 0;
    case WM_LBUTTONUP:
        if (id == 400) {
            // The answer comes from elsewhere, whenever it comes.
            HWND top = GetParent(hwnd);
            g_answering = std::thread([top] { PostMessageW(top, kAnswer, 0, 0); });
        }
        g_seen.push_back(Seen{GetParent(hwnd) ? id : -1, msg, wParam, lParam});
        return 0;
    case WM_KEYDOWN:
        // F2 has the window ask its question: a script's step asks it, so
        // the box comes while the script plays.
        if (wParam == VK_F2) PostMessageW(GetParent(hwnd) ? GetParent(hwnd) : hwnd, kAsk, 0, 0);
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_CHAR:
        g_seen.push_back(Seen{GetParent(hwnd) ? id : -1, msg, wParam, lParam});
        if (msg == WM_LBUTTONDOWN) SetFocus(hwnd);
        return 0;
    case WM_CLOSE:
        g_seen.push_back(Seen{-1, msg, wParam, lParam});
        return 0;  // stays, so the next case finds it
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const COLORREF colors[] = {RGB(240, 240, 230), RGB(70, 110, 180), RGB(220, 120, 40), RGB(255, 255, 255)};
        HBRUSH brush = CreateSolidBrush(colors[id == 10 ? 1 : id == 100 ? 2 : id == 200 ? 3 : 0]);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

struct Case {
    const char* name;
    std::string script;
    bool ok;
    int failedLine;           // when it fails
    const char* messagePart;  // when it fails
    // What the window must have seen: control id (-1 the window), message,
    // and for WM_CHAR/WM_KEYDOWN the code, for buttons the client point.
    std::vector<Seen> expected;
    bool advanceClock = false;  // the clock runs on while the script waits
};

const std::string kOpen = "wait \"Script target\" 1000\n";

std::vector<Case> Cases() {
    const LPARAM centre = MAKELPARAM(40, 15);  // of control 100 (80 x 30)
    return {
        {"click at the centre of a control by path", kOpen + "click \"Script target\" 10/100\n", true, 0, "",
         {{100, WM_LBUTTONDOWN, MK_LBUTTON, centre}, {100, WM_LBUTTONUP, 0, centre}}},
        {"double click at a point", kOpen + "dblclick \"Script target\" 10/100 5 6\n", true, 0, "",
         {{100, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)},
          {100, WM_LBUTTONUP, 0, MAKELPARAM(5, 6)},
          {100, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 6)},
          {100, WM_LBUTTONUP, 0, MAKELPARAM(5, 6)}}},
        {"right click on the window itself", kOpen + "rclick \"Script target\" . 290 190\n", true, 0, "",
         {{-1, WM_RBUTTONUP, 0, MAKELPARAM(290, 190)}}},
        {"type into a control", kOpen + "type \"Script target\" 200 \"h\xC3\xA9!\"\n", true, 0, "",
         {{200, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 15)},
          {200, WM_LBUTTONUP, 0, MAKELPARAM(60, 15)},
          {200, WM_CHAR, u'h', 0},
          {200, WM_CHAR, u'\u00E9', 0},
          {200, WM_CHAR, u'!', 0}}},
        {"press a key in a control", kOpen + "key \"Script target\" 200 2 3 RETURN\n", true, 0, "",
         {{200, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3)},
          {200, WM_LBUTTONUP, 0, MAKELPARAM(2, 3)},
          {200, WM_KEYDOWN, VK_RETURN, 0},
          {200, WM_CHAR, u'\r', 0}}},
        {"close, with comments and blank lines", "# the window\n\n" + kOpen + "  # close it\nclose \"Script target\"\n",
         true, 0, "", {{-1, WM_CLOSE, 0, 0}}},
        {"a quote left open", kOpen + "click \"Script target 10/100\n", false, 2, "not closed", {}},
        {"an unknown step", kOpen + "\njump \"Script target\" .\nclick \"Script target\" 10/100\n", false, 3,
         "unknown step", {}},
        {"a point with x only", kOpen + "click \"Script target\" 10/100 5\n", false, 2, "x and y", {}},
        {"a key name that is none", kOpen + "key \"Script target\" 200 FROB\n", false, 2, "not a key", {}},
        {"a snapshot name that leaves the folder", kOpen + "snapshot \"Script target\" ../escape\n", false, 2,
         "not a snapshot name", {}},
        {"an unknown window", "click \"Nowhere\" .\n", false, 1, "no window \"Nowhere\"", {}},
        {"an unknown control", kOpen + "click \"Script target\" 10/999\n", false, 2, "no control 999", {}},
        {"a control outside the path", kOpen + "click \"Script target\" 200/100\n", false, 2, "no control 100", {}},
        {"a point off the control", kOpen + "click \"Script target\" 10/100 500 10\n", false, 2, "not on the target",
         {}},
        {"a window that never comes", kOpen + "wait \"Later\" 5000\nclose \"Script target\"\n", false, 2,
         "no window \"Later\" came in time", {}, true},
        {"a window that never goes", "gone \"Script target\" 5000\n", false, 1, "stayed", {}, true},
        // Waiting for what an answer changes; the clock stands still, so only
        // the state can end these waits.
        {"until a control's text and a list's rows",
         kOpen + "until \"Script target\" . text \"Script target\"\nclick \"Script target\" 400\n"
                 "until \"Script target\" 200 text \"answered\"\nuntil \"Script target\" 300 count 2\n"
                 "until \"Script target\" 300 has \"Bruno\t1500\"\n",
         true, 0, "",
         {{400, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 15)}, {400, WM_LBUTTONUP, 0, MAKELPARAM(20, 15)}}},
        {"until with an unknown test", kOpen + "until \"Script target\" 200 size 3\n", false, 2,
         "until takes text, has, count or gone", {}},
        {"until a count that is no number", kOpen + "until \"Script target\" 300 count many\n", false, 2,
         "not a count", {}},
        {"until without a value", kOpen + "until \"Script target\" 200 text\n", false, 2, "wrong number of words",
         {}},
        {"until in an unknown window", "until \"Nowhere\" . text \"x\" 5000\n", false, 1, "no window \"Nowhere\"",
         {}, true},
        {"until in an unknown control", kOpen + "until \"Script target\" 999 text \"x\" 5000\n", false, 2,
         "no control 999", {}, true},
        {"until a state that never comes",
         kOpen + "until \"Script target\" 300 has \"Carla\" 5000\n", false, 2,
         "did not reach has \"Carla\" in time (text \"\", 0 items)", {}, true},
        {"until a control is gone", kOpen + "until \"Script target\" 10/555 gone\nuntil \"Nowhere\" . gone\n", true,
         0, "", {}},
        {"until a control that stays is gone", kOpen + "until \"Script target\" 10/100 gone 5000\n", false, 2,
         "the control 10/100 in \"Script target\" stayed", {}, true},
        {"until gone with a value", kOpen + "until \"Script target\" 10/100 gone \"x\"\n", false, 2,
         "not a time", {}},
        {"until a count of a control without items", kOpen + "until \"Script target\" 200 count 1 5000\n", false, 2,
         "no items to count", {}, true},
    };
}

class ScriptPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::RegisterTestClass(u"ScriptTarget", TargetProc, nullptr, CS_DBLCLKS);
    }
    void SetUp() override {
        g_seen.clear();
        m_window = CreateWindowExW(0, u"ScriptTarget", u"Script target", WS_POPUP | WS_VISIBLE, 20, 30, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr);
        HWND panel = CreateWindowExW(0, u"ScriptTarget", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, m_window,
                                     reinterpret_cast<HMENU>(10), nullptr, nullptr);
        CreateWindowExW(0, u"ScriptTarget", u"", WS_CHILD | WS_VISIBLE, 20, 20, 80, 30, panel,
                        reinterpret_cast<HMENU>(100), nullptr, nullptr);
        g_text = CreateWindowExW(0, u"ScriptTarget", u"", WS_CHILD | WS_VISIBLE, 10, 150, 120, 30, m_window,
                                 reinterpret_cast<HMENU>(200), nullptr, nullptr);
        HWND list = g_list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 220, 10, 70, 100,
                                    m_window, reinterpret_cast<HMENU>(300), nullptr, nullptr);
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNW column{};
            column.mask = LVCF_WIDTH;
            column.cx = 35;
            SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        }
        CreateWindowExW(0, u"ScriptTarget", u"", WS_CHILD | WS_VISIBLE, 150, 150, 40, 30, m_window,
                        reinterpret_cast<HMENU>(400), nullptr, nullptr);
        platform::PumpMessages();
    }
    void TearDown() override {
        if (g_answering.joinable()) g_answering.join();
        DestroyWindow(m_window);
        platform::PumpMessages();
        SetFocus(nullptr);
    }

    // Plays the script on a thread of its own while this thread runs the
    // window's loop; the clock stands still unless `advance`.
    platform::present::ScriptResult Play(const std::string& script, const std::string& dir, bool advance,
                                         std::vector<std::string>* log) {
        platform::ScopedManualClock clock;
        platform::present::ScriptOptions options;
        options.snapshotDir = dir;
        options.timeoutMs = 600000;  // the thread's settling never runs out, even with the clock running
        std::mutex logMutex;
        options.log = [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log->push_back(line);
        };
        platform::present::ScriptResult result;
        std::atomic<bool> done{false};
        const DWORD self = GetCurrentThreadId();
        std::thread player([&] {
            result = platform::present::Script_Play(script, options);
            done = true;
            PostThreadMessageW(self, kScriptDone, 0, 0);
        });
        // Time passes only for the waits that are meant to run out.
        std::thread ticker([&] {
            while (advance && !done) {
                clock->Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kScriptDone) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        player.join();
        ticker.join();
        return result;
    }

    HWND m_window = nullptr;
};

class ScriptSteps : public ScriptPlayerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ScriptSteps, PlaysOrStopsAtTheFaultyStep) {
    const Case& c = GetParam();
    testsupport::ScratchDir dir("script");
    std::vector<std::string> log;
    const platform::present::ScriptResult result = Play(c.script, dir.Path(), c.advanceClock, &log);
    ASSERT_EQ(result.ok, c.ok) << result.message;
    if (!c.ok) {
        EXPECT_EQ(result.failedLine, c.failedLine);
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find("step " + std::to_string(c.failedLine) + " failed"), std::string::npos)
            << log.back();
    } else {
        EXPECT_EQ(log.back(), "done: " + std::to_string(result.stepsPlayed) + " steps");
    }
    ASSERT_EQ(g_seen.size(), c.expected.size());
    for (size_t i = 0; i < g_seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].id, c.expected[i].id);
        EXPECT_EQ(g_seen[i].message, c.expected[i].message);
        if (c.expected[i].message == WM_CHAR || c.expected[i].message == WM_KEYDOWN) {
            EXPECT_EQ(g_seen[i].wParam, c.expected[i].wParam);
        } else {
            EXPECT_EQ(g_seen[i].lParam, c.expected[i].lParam);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ScriptSteps, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                             return n;
                         });

// The rows of the list (300) whose texts were asked for, in order: its
// procedure is wrapped by the test below. The test thread's only.
std::vector<int> g_rowsRead;
WNDPROC g_listProc = nullptr;

LRESULT RowCountingListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == LVM_GETITEMTEXTW) g_rowsRead.push_back(static_cast<int>(wParam));
    return CallWindowProcW(g_listProc, hwnd, msg, wParam, lParam);
}

// `until` reads only what its step asks for on each look: a count reads no
// row, and `has` stops at the first row that holds the value.
TEST_F(ScriptPlayerTest, UntilReadsOnlyWhatItsStepAsksFor) {
    Answer();  // Ada 1200, Bruno 1500
    g_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RowCountingListProc)));
    ASSERT_NE(g_listProc, nullptr);
    struct Step {
        std::string line;
        std::vector<int> rowsRead;  // each row's two columns
    } steps[] = {
        {"until \"Script target\" 300 count 2\n", {}},
        {"until \"Script target\" 300 has \"Ada\"\n", {0, 0}},
        {"until \"Script target\" 300 has \"1500\"\n", {0, 0, 1, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        g_rowsRead.clear();
        testsupport::ScratchDir dir("script");
        std::vector<std::string> log;
        const auto result = Play(kOpen + step.line, dir.Path(), false, &log);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(g_rowsRead, step.rowsRead);
    }
}

// Snapshots of a window and of the screen land under their names; each
// step is logged as it is played.
TEST_F(ScriptPlayerTest, SnapshotsTheWindowAndTheScreen) {
    const std::string dir = std::string(SNAPSHOT_DIR) + "/script-player";
    std::filesystem::create_directories(dir);
    std::vector<std::string> log;
    const auto result = Play(kOpen + "snapshot \"Script target\" 01-target\nsnapshot screen 02-screen\n", dir, false, &log);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.stepsPlayed, 3);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "step 2: snapshot \"Script target\" 01-target");
    testsupport::Image window, screen;
    ASSERT_TRUE(testsupport::ReadPng(dir + "/01-target.png", &window));
    ASSERT_TRUE(testsupport::ReadPng(dir + "/02-screen.png", &screen));
    ASSERT_EQ(window.width, 300);
    ASSERT_EQ(window.height, 200);
    EXPECT_EQ(window.at(5, 5), 0xF0F0E6u);
    EXPECT_EQ(window.at(15, 15), 0x466EB4u) << "the panel";
    EXPECT_EQ(window.at(40, 40), 0xDC7828u) << "the button inside it";
    EXPECT_EQ(screen.at(20 + 40, 30 + 40), 0xDC7828u) << "the window where it is on the screen";
}

// A system message box is a window like any other to a script: it is
// waited for by its title, its text read (control 65535), snapshotted and
// answered with a click on its Cancel (control 2).
TEST_F(ScriptPlayerTest, AnswersAMessageBoxLikeAnyWindow) {
    platform::ClearMessageBoxLog();
    g_asked = -1;
    testsupport::ScratchDir dir("script");
    std::vector<std::string> log;
    const auto result = Play("key \"Script target\" 200 F2\n"
                             "wait \"游戏大厅下载\"\n"
                             "until \"游戏大厅下载\" 65535 text \"安装尚未完成，您是否确认需要退出？\"\n"
                             "snapshot \"游戏大厅下载\" box\n"
                             "click \"游戏大厅下载\" 2\n"
                             "gone \"游戏大厅下载\"\n",
                             dir.Path(), false, &log);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(g_asked, IDCANCEL);
    testsupport::Image box;
    ASSERT_TRUE(testsupport::ReadPng(dir.Path("box.png"), &box));
    EXPECT_GT(box.width, 200);
    ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::MessageBoxLog()[0].answer, IDCANCEL);
}

// Headless, a box waits for a script while it plays, as a window one of
// its steps may answer; a script that ends without answering it leaves it
// to nobody, and its default button answers it (OK here, where Escape
// would cancel), so the program goes on.
TEST_F(ScriptPlayerTest, ABoxTheScriptLeavesIsAnsweredWithItsDefaultButtonWhenTheScriptEnds) {
    platform::ClearMessageBoxLog();
    g_asked = -1;
    testsupport::ScratchDir dir("script");
    std::vector<std::string> log;
    platform::present::ScriptResult result;
    {
        const testsupport::ModalWatchdog watchdog;
        result = Play("key \"Script target\" 200 F2\n"
                      "wait \"游戏大厅下载\"\n",
                      dir.Path(), false, &log);
    }
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(g_asked, IDOK);
    EXPECT_EQ(FindWindowW(nullptr, u"游戏大厅下载"), nullptr);
    ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::MessageBoxLog()[0].answer, IDOK);
}

}  // namespace
