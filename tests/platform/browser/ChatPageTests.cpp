// The chat page's native model through the built-in back end: its six
// functions, the lines it keeps, selection and copying, the ticker on the
// platform clock, and what its lines may not do.
#include "BrowserTestSupport.h"

#include "browser/Backend.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Shell.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using browsertest::Event;
using browsertest::Events;
using platform::BrowserCallResult;

// The page as the chat issue ships it: GBK, its functions in a script we
// never run, and its own style sheet.
const char* kPage =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
    "<title>聊天</title>\n"
    "<style>\nbody { margin: 4px; font-size: 12px; background-color: #ffffff; }\n"
    "img { vertical-align: middle; }\n</style>\n"
    "<script>function addChat(s) { document.body.insertAdjacentHTML('beforeEnd', s); }</script>\n"
    "</head><body></body></html>\n";

class ChatPageTest : public browsertest::BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        std::filesystem::create_directories(m_dir.Path("chat"));
        std::filesystem::create_directories(m_dir.Path("images"));
        std::filesystem::create_directories(m_dir.Path("snap"));
        for (const char* name : {"bugle.gif", "face01.gif", "gm.bmp"})
            std::filesystem::copy_file(std::string(BROWSER_FIXTURES) + "/images/" + name,
                                       m_dir.Path(std::string("images/") + name));
        testsupport::WriteFile(m_dir.Path("chat/msg.htm"), platform::Utf8ToGbk(kPage));
        platform::SetBrowserInstallationDirectory(m_dir.Path());
        testsupport::WriteFile(m_dir.Path("opener"),
                               "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$0.tmp\"\n"
                               "mv \"$0.tmp\" \"$0.out\"\n");
        chmod(m_dir.Path("opener").c_str(), 0755);
        platform::SetUrlOpenerProgram(m_dir.Path("opener"));
    }
    void TearDown() override {
        platform::SetUrlOpenerProgram("");
        BrowserTest::TearDown();
    }
    std::u16string PageUrl() const { return platform::Utf8ToUtf16("file:///" + m_dir.Path("chat/msg.htm")); }
    HWND OpenPage() {
        HWND b = Browser();
        EXPECT_TRUE(platform::BrowserNavigate(b, PageUrl()));
        platform::PumpMessages();
        return b;
    }
    static void AddLine(HWND b, const std::string& html) { Call(b, u"addChat", {platform::Utf8ToUtf16(html)}); }
    testsupport::Image Snapshot(HWND b, const std::string& name) {
        platform::PumpMessages();
        const std::string path = m_dir.Path(name);
        EXPECT_TRUE(platform::SnapshotWindowPng(b, path));
        testsupport::Image image;
        EXPECT_TRUE(testsupport::ReadPng(path, &image));
        return image;
    }
    static int Count(const testsupport::Image& image, uint32_t rgb, int top = 0, int bottom = -1) {
        if (bottom < 0) bottom = image.height;
        int n = 0;
        for (int y = top; y < bottom && y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) n += (image.at(x, y) & 0xFFFFFF) == rgb;
        return n;
    }
    std::string Opened() {
        const std::string out = m_dir.Path("opener.out");
        for (int i = 0; i < 6000 && access(out.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testsupport::ReadFile(out);
    }
    testsupport::ScratchDir m_dir{"browser-chat"};
};

TEST_F(ChatPageTest, LoadsWithEventsCarryingTheAddressAsGivenAndOffersItsFunctions) {
    HWND b = Browser();
    std::u16string result;
    EXPECT_EQ(BrowserCallResult::NoDocument, platform::BrowserCall(b, u"clear", {}, &result));
    ASSERT_TRUE(platform::BrowserNavigate(b, PageUrl()));
    EXPECT_TRUE(Events().empty()) << "events come from the message loop";
    platform::PumpMessages();
    const std::vector<Event> want{{DISPID_NAVIGATECOMPLETE2, PageUrl()}, {DISPID_DOCUMENTCOMPLETE, PageUrl()}};
    EXPECT_EQ(want, Events());
    for (const char16_t* name : {u"clear", u"SetbScroll", u"GetSelectedText", u"addADItem", u"addChat"})
        EXPECT_EQ(BrowserCallResult::Done, platform::BrowserCall(b, name, {u"true"}, &result));
    EXPECT_EQ(BrowserCallResult::NoSuchFunction, platform::BrowserCall(b, u"eval", {u"1"}, &result));
    EXPECT_EQ(BrowserCallResult::NoSuchFunction, platform::BrowserCall(b, u"addchat", {u"x"}, &result));
}

TEST_F(ChatPageTest, PagesOutsideTheInstallationAreRefused) {
    HWND b = Browser();
    testsupport::ScratchDir elsewhere{"browser-elsewhere"};
    testsupport::WriteFile(elsewhere.Path("msg.htm"), kPage);
    const std::u16string url = platform::Utf8ToUtf16("file://" + elsewhere.Path("msg.htm"));
    ASSERT_TRUE(platform::BrowserNavigate(b, url));
    platform::PumpMessages();
    EXPECT_EQ((std::vector<Event>{{DISPID_NAVIGATEERROR, url}}), Events());
    std::u16string result;
    EXPECT_EQ(BrowserCallResult::NoSuchFunction, platform::BrowserCall(b, u"addChat", {u"x"}, &result));
    EXPECT_FALSE(platform::BrowserLog().empty());
}

TEST_F(ChatPageTest, KeepsTheLast500OfAThousandLines) {
    HWND b = OpenPage();
    for (int i = 0; i < 1000; ++i) AddLine(b, "line " + std::to_string(i) + "<br>");
    SetFocus(b);
    for (int i = 0; i < 4; ++i) platform::InjectMouse(platform::MouseAction::Wheel, Screen(b, 100, 100), 30000);
    platform::PumpMessages();
    Drag(b, POINT{1, 6}, POINT{300, 8});
    EXPECT_EQ(u"line 500", Call(b, u"GetSelectedText"));
}

// A line of the flood tests: numbered, coloured, every fifth one long
// enough to wrap, so lines differ in height (the page's text joins the rows
// of a line, so the long part wraps where it has no blank).
const char* kLongTail = "：大家好今天的比赛真精彩我们再来一局吧大家好今天的比赛真精彩我们再来一局吧";
std::string FloodLine(int i) {
    static const char* kColours[] = {"#c00000", "#0067a0", "#000000", "#0f7e00"};
    std::string line = "<font color=\"" + std::string(kColours[i % 4]) + "\">line " + std::to_string(i);
    if (i % 5 == 0) line += kLongTail;
    return line + "</font><br>";
}
std::u16string FloodText(int i) {
    std::u16string text = u"line " + platform::Utf8ToUtf16(std::to_string(i));
    if (i % 5 == 0) text += platform::Utf8ToUtf16(kLongTail);
    return text;
}

// Lines given faster than the page lays them out end up as the same page as
// lines given one at a time, each laid out before the next: the same text
// line by line, the same picture (scroll position included), and a line
// that the page's cap pushes out within the batch is never laid out.
TEST_F(ChatPageTest, ABatchOfLinesShowsWhatTheSameLinesAddedOneByOneShow) {
    struct Case {
        const char* name;
        int count;
        size_t perCall;  // lines in one addChat call
        bool autoScroll;
    } const cases[] = {
        {"forty lines in one call", 40, 40, true},
        {"more than the page keeps, a line a call", 530, 1, true},
        {"more than the page keeps, in calls of seven, not scrolling", 530, 7, false},
    };
    HWND b = Browser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t kept = std::min<size_t>(size_t(c.count), 500);
        std::vector<std::u16string> wanted;
        for (int i = c.count - int(kept); i < c.count; ++i) wanted.push_back(FloodText(i));

        // One by one: the page runs its queue after every line.
        ASSERT_TRUE(platform::BrowserNavigate(b, PageUrl()));
        platform::PumpMessages();
        if (!c.autoScroll) Call(b, u"SetbScroll", {u"false"});
        for (int i = 0; i < c.count; ++i) {
            AddLine(b, FloodLine(i));
            platform::PumpMessages();
        }
        EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), uint64_t(c.count));
        const testsupport::Image oneByOne = Snapshot(b, "one-by-one.png");
        EXPECT_EQ(wanted, platform::browser::PageText(b));

        // The same lines given before the page's thread runs its queue.
        ASSERT_TRUE(platform::BrowserNavigate(b, PageUrl()));
        platform::PumpMessages();
        if (!c.autoScroll) Call(b, u"SetbScroll", {u"false"});
        for (int i = 0; i < c.count; i += int(c.perCall)) {
            std::vector<std::u16string> lines;
            for (int j = i; j < c.count && j < i + int(c.perCall); ++j) lines.push_back(platform::Utf8ToUtf16(FloodLine(j)));
            Call(b, u"addChat", lines);
        }
        EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), 0u) << "laid out on the page's wake-up, not in the call";
        const testsupport::Image batch = Snapshot(b, "batch.png");
        EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), uint64_t(kept)) << "only the lines the page keeps";
        EXPECT_TRUE(testsupport::ImagesMatch(std::string("chat-batch-") + std::to_string(&c - cases), batch, oneByOne));
        EXPECT_EQ(wanted, platform::browser::PageText(b));
    }
}

// A flood given all at once is laid out in slices: input that arrives after
// it is handled before the whole flood is laid out, and what the page keeps
// in the end is the last 500 lines, in order, none twice.
TEST_F(ChatPageTest, InputIsHandledBetweenSlicesOfAFlood) {
    HWND b = OpenPage();
    struct Seen {
        HWND page = nullptr;
        std::vector<uint64_t> laidOutAtKey;
    };
    static Seen seen;
    seen = Seen{b, {}};
    testsupport::RegisterTestClass(u"KeyRecorder", [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_KEYDOWN) seen.laidOutAtKey.push_back(platform::browser::ChatLinesLaidOut(seen.page));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    });
    HWND input = CreateWindowExW(0, u"KeyRecorder", u"input", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_host, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(input, nullptr);
    SetFocus(input);

    const int kFlood = 2000;
    for (int i = 0; i < kFlood; ++i) AddLine(b, FloodLine(i));
    platform::InjectKey('A', true);
    platform::InjectKey('A', false);
    platform::PumpMessages();

    ASSERT_EQ(seen.laidOutAtKey.size(), 1u);
    EXPECT_GT(seen.laidOutAtKey[0], 0u);
    EXPECT_LT(seen.laidOutAtKey[0], 500u) << "the key waited for the whole flood";
    EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), 500u) << "lines pushed out within the flood are laid out";
    std::vector<std::u16string> wanted;
    for (int i = kFlood - 500; i < kFlood; ++i) wanted.push_back(FloodText(i));
    EXPECT_EQ(wanted, platform::browser::PageText(b));
    DestroyWindow(input);
}

// The page's wake-up is an ordinary post: with the window's queue full it
// cannot be posted, and the lines are laid out at once rather than lost.
TEST_F(ChatPageTest, LinesGivenWhileTheQueueIsFullAreShownAtOnce) {
    HWND b = OpenPage();
    int posted = 0;
    while (PostMessageW(m_host, WM_APP, 0, 0) && posted < 100000) ++posted;
    ASSERT_LT(posted, 100000) << "the queue has a limit";
    AddLine(b, "first<br>");
    AddLine(b, "second<br>");
    EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), 2u);
    platform::PumpMessages(posted + 100);
    EXPECT_EQ((std::vector<std::u16string>{u"first", u"second"}), platform::browser::PageText(b));
    EXPECT_EQ(platform::browser::ChatLinesLaidOut(b), 2u) << "no line twice";
}

// The lines as text, for a script that waits for a line to arrive: asked
// on the browser's thread or from another one while it pumps.
TEST_F(ChatPageTest, PageTextGivesEachLineToAnyThread) {
    HWND b = OpenPage();
    EXPECT_TRUE(platform::browser::PageText(b).empty());
    AddLine(b, "<font color=\"#c00000\">alpha beta</font><br>");
    AddLine(b, "gamma 你好<br>");
    const std::vector<std::u16string> lines{u"alpha beta", u"gamma 你好"};
    EXPECT_EQ(lines, platform::browser::PageText(b));

    std::vector<std::u16string> fromOther;
    const DWORD self = GetCurrentThreadId();
    std::thread other([&] {
        fromOther = platform::browser::PageText(b);
        PostThreadMessageW(self, WM_APP, 0, 0);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP) DispatchMessageW(&msg);
    other.join();
    EXPECT_EQ(lines, fromOther);

    Call(b, u"clear");
    EXPECT_TRUE(platform::browser::PageText(b).empty());
    EXPECT_TRUE(platform::browser::PageText(m_host).empty()) << "not a browser";
}

TEST_F(ChatPageTest, AutoScrollFollowsNewLinesUntilSwitchedOff) {
    HWND b = OpenPage();
    Call(b, u"SetbScroll", {u"false"});
    for (int i = 0; i < 100; ++i) AddLine(b, "line " + std::to_string(i) + "<br>");
    Drag(b, POINT{1, 6}, POINT{300, 8});
    EXPECT_EQ(u"line 0", Call(b, u"GetSelectedText"));

    Call(b, u"SetbScroll", {u"true"});
    AddLine(b, "last<br>");
    Drag(b, POINT{1, 6}, POINT{300, 8});
    const std::u16string top = Call(b, u"GetSelectedText");
    EXPECT_NE(u"line 0", top);
    EXPECT_FALSE(top.empty());
}

TEST_F(ChatPageTest, DragSelectsAcrossLinesAndCtrlCCopiesIt) {
    HWND b = OpenPage();
    AddLine(b, "<font color=\"#c00000\">alpha beta</font><br>");
    AddLine(b, "gamma 你好<br>");
    EXPECT_EQ(u"", Call(b, u"GetSelectedText"));

    // Nothing selected: Ctrl+C leaves the clipboard alone.
    ASSERT_TRUE(OpenClipboard(m_host));
    EmptyClipboard();
    CloseClipboard();
    platform::InjectKey(VK_CONTROL, true);
    MSG key{b, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
    EXPECT_FALSE(platform::BrowserTranslateAccelerator(b, &key));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    platform::InjectKey(VK_CONTROL, false);

    Drag(b, POINT{1, 8}, POINT{370, 22});
    EXPECT_EQ(u"alpha beta\r\ngamma 你好", Call(b, u"GetSelectedText"));
    platform::InjectKey(VK_CONTROL, true);
    EXPECT_TRUE(platform::BrowserTranslateAccelerator(b, &key));
    platform::InjectKey(VK_CONTROL, false);
    ASSERT_TRUE(OpenClipboard(m_host));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(u"alpha beta\r\ngamma 你好", std::u16string(static_cast<const char16_t*>(GlobalLock(data))));
    GlobalUnlock(data);
    CloseClipboard();

    // A click without a drag drops the selection; clearing removes the lines.
    Click(b, 30, 10);
    EXPECT_EQ(u"", Call(b, u"GetSelectedText"));
    Call(b, u"clear");
    Drag(b, POINT{1, 8}, POINT{370, 22});
    EXPECT_EQ(u"", Call(b, u"GetSelectedText"));
}

TEST_F(ChatPageTest, TickerRotatesOnThePlatformClock) {
    platform::ScopedManualClock clock;
    HWND b = OpenPage();
    const uint32_t red = 0xFF0000, green = 0x00A000;
    Call(b, u"addADItem", {u"<span style=\"background-color:#ff0000\">红色广告 red</span>"});
    Call(b, u"addADItem", {u"<span style=\"background-color:#00a000\">green item</span>"});
    auto strip = Snapshot(b, "t0.png");
    EXPECT_EQ(0, Count(strip, red) + Count(strip, green)) << "not shown before it is played";

    Call(b, u"playADItems", {u"10000", u"1000"});
    strip = Snapshot(b, "t1.png");
    EXPECT_GT(Count(strip, red, 0, 30), 0);
    EXPECT_EQ(0, Count(strip, green));

    clock->Advance(9999);
    EXPECT_EQ(0, Count(Snapshot(b, "t2.png"), green));
    clock->Advance(1);
    strip = Snapshot(b, "t3.png");
    EXPECT_GT(Count(strip, green, 0, 30), 0);
    EXPECT_EQ(0, Count(strip, red));
    clock->Advance(10000);
    EXPECT_GT(Count(Snapshot(b, "t4.png"), red, 0, 30), 0);
}

TEST_F(ChatPageTest, ScriptsOutsideLinksAndOtherSchemesDoNothing) {
    HWND b = OpenPage();
    // Script text is never run nor shown.
    AddLine(b, "before<script>document.title='SCRIPT';alert(1)</script>after<br>");
    Drag(b, POINT{1, 8}, POINT{370, 10});
    EXPECT_EQ(u"beforeafter", Call(b, u"GetSelectedText"));

    const std::string outside = "file:///etc";
    const char* refused[] = {
        "<a href=\"javascript:alert(1)\">XXXXXXXXXXXX</a>",
        "<a href=\"file:///etc\">XXXXXXXXXXXX</a>",
        "<a href=\"file:///etc/passwd\">XXXXXXXXXXXX</a>",
        "<a href=\"ftp://127.0.0.1/x\">XXXXXXXXXXXX</a>",
        "<a href=\"mailto:a@b\">XXXXXXXXXXXX</a>",
        "<a href=\"../../chat/msg.htm\">XXXXXXXXXXXX</a>",
        "<a href=\"#\" onclick=\"alert(1)\">XXXXXXXXXXXX</a>",
    };
    for (const char* line : refused) {
        Call(b, u"clear");
        platform::ClearBrowserLog();
        AddLine(b, line);
        Click(b, 12, 10);
        EXPECT_FALSE(platform::BrowserLog().empty()) << line;
    }
    // Pictures come only from files inside the installation.
    platform::ClearBrowserLog();
    AddLine(b, "<img src=\"file:///etc/hostname\"><img src=\"http://127.0.0.1:9/x.gif\"><br>");
    platform::PumpMessages();
    EXPECT_EQ(2u, platform::BrowserLog().size());

    // What is allowed: a web address in the user's browser, and a folder of
    // the installation (the screenshot notice's link, backslashes and all).
    Call(b, u"clear");
    AddLine(b, "<a href=\"file:///\\" + m_dir.Path() + "\\snap\" target=blank>XXXXXXXXXXXX</a>");
    Click(b, 12, 10);
    EXPECT_EQ(m_dir.Path("snap") + "\n", Opened());
    std::filesystem::remove(m_dir.Path("opener.out"));
    Call(b, u"clear");
    AddLine(b, "<a href=\"http://127.0.0.1/pay?a=1&amp;b=2\">XXXXXXXXXXXX</a>");
    Click(b, 12, 10);
    EXPECT_EQ("http://127.0.0.1/pay?a=1&b=2\n", Opened()) << "only the web address, nothing refused before it";
}

TEST_F(ChatPageTest, SnapshotShowsChineseLinesColoursFacesAndTheTicker) {
    HWND b = OpenPage();
    Call(b, u"addADItem", {u"<img src=\"../images/bugle.gif\"><font color=\"#c00000\">喇叭：今晚八点比赛开始！</font>"});
    Call(b, u"playADItems", {u"10000", u"1000"});
    AddLine(b, "<font color=\"#ff0000\">【系统】欢迎来到游戏大厅！</font><br>");
    AddLine(b, "<font color=\"#000000\">张三 说：<br>　大家好 <img src=\"../images/face01.gif\"></font><br>");
    AddLine(b, "<font color=\"#0067a0\">李四 拿起了茶杯</font><br>");
    AddLine(b, "<img border=0 src=\"../images/gm.bmp\">【管理员】<font color=\"#0f7e00\">请文明聊天</font><br>");
    const testsupport::Image shot = Snapshot(b, "chat.png");
    const char* keep = std::getenv("OSTREL_BROWSER_SNAPSHOTS");
    if (keep && *keep) testsupport::WritePng(std::string(keep) + "/chat-page.png", shot);
    EXPECT_GT(Count(shot, 0xE07000), 10) << "the loudspeaker picture";
    EXPECT_GT(Count(shot, 0xFFD700), 20) << "the face";
    EXPECT_GT(Count(shot, 0x2060C0), 20) << "the game master's badge";
    EXPECT_GT(Count(shot, 0xFF0000), 10) << "the red system line";
}

}  // namespace
