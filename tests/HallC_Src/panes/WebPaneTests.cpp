// The web panes over the recording browser: what the framed main-pane web
// area and the script-calling browser window ask of the browser, and what
// reaches their parents.
#include "PaneFixture.h"

#include "WebMainWnd.h"
#include "WndWebExplorer.h"

#include "support/ImageCompare.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"

#include <filesystem>

namespace {

using panetest::PaneTest;
using platform::RecordingBrowser;

// The lookup goes through the window handle, so the window must already exist. A null result is
// counted as a test failure but is still handed back to the caller.
RecordingBrowser* Recorder(CWnd& browser) {
    RecordingBrowser* recorder = platform::RecordingBrowserOf(browser.GetSafeHwnd());
    EXPECT_NE(recorder, nullptr);
    return recorder;
}

class WebMainWndTest : public PaneTest {
protected:
    // Creates `pane` as a visible child of the fixture's current host, or of a new 640x480 host
    // when there is none yet, so several panes in one test share one parent.
    WebMainWnd* Pane(WebMainWnd& pane, const RECT& rect, UINT id = 82) {
        CWnd* host = m_host ? m_host.get() : Host(640, 480);
        EXPECT_TRUE(pane.Create(nullptr, u"WebMainWnd", WS_CHILD | WS_VISIBLE, rect, host, id));
        return &pane;
    }
};

// A new pane names its browser child "WebMain" and has already navigated once, to the index
// address, before any call is made.
TEST_F(WebMainWndTest, StartsOnTheIndexPageInsideItsFrame) {
    WebMainWnd pane;
    Pane(pane, CRect(10, 20, 310, 220));
    CWnd* browser = pane.GetDlgItem(WebMainWnd::kBrowserId);
    ASSERT_NE(browser, nullptr);
    CString text;
    browser->GetWindowText(text);
    EXPECT_EQ(std::u16string(text.GetString()), u"WebMain");
    RecordingBrowser* recorder = Recorder(pane.GetBrowser());
    ASSERT_EQ(recorder->Navigations().size(), 1u);
    EXPECT_EQ(recorder->Navigations()[0], u"http://127.0.0.1/jump/GameClient.aspx?sort=0&part=1&x=0&y=0");

    // The browser sits 3 pixels inside the pane on every side.
    RECT inPane;
    ::GetWindowRect(browser->GetSafeHwnd(), &inPane);
    ::MapWindowPoints(nullptr, pane.GetSafeHwnd(), reinterpret_cast<POINT*>(&inPane), 2);
    // The 300x200 pane less 3 pixels on each side gives 3..297 across and 3..197 down.
    EXPECT_EQ(CRect(inPane), CRect(3, 3, 297, 197));
    // Resizing to 100x50 must carry the inset along, giving 3..97 and 3..47.
    pane.MoveWindow(0, 0, 100, 50);
    ::GetWindowRect(browser->GetSafeHwnd(), &inPane);
    ::MapWindowPoints(nullptr, pane.GetSafeHwnd(), reinterpret_cast<POINT*>(&inPane), 2);
    EXPECT_EQ(CRect(inPane), CRect(3, 3, 97, 47));
}

// Navigate answers 1 when it handed the address to the browser and 0 when it refused it.
TEST_F(WebMainWndTest, NavigateSkipsRepeatsEmptyAndOverLongAddresses) {
    WebMainWnd pane;
    Pane(pane, CRect(0, 0, 200, 100));
    RecordingBrowser* recorder = Recorder(pane.GetBrowser());
    // Drops the index navigation made at creation, so the counts below start at zero.
    recorder->ClearRecord();

    const std::string longest = "http://127.0.0.1/" + std::string(512 - 17, 'a');
    const std::string tooLong = longest + "b";
    // The cases run in order and depend on each other. A repeat is judged only against the last
    // accepted address, so "a.htm" after "b.htm" navigates again.
    struct Case {
        const char* what;
        std::string url;
        int navigated;
    } const cases[] = {
        {"new address", "http://127.0.0.1/a.htm", 1},
        {"same address again", "http://127.0.0.1/a.htm", 0},
        {"empty", "", 0},
        {"another address", "http://127.0.0.1/b.htm", 1},
        {"back to the first", "http://127.0.0.1/a.htm", 1},
        {"512 bytes", longest, 1},
        {"513 bytes", tooLong, 0},
    };
    // Running count of the navigations the recorder should hold after each case.
    size_t expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(pane.Navigate(c.url.c_str()), c.navigated) << c.what;
        expected += size_t(c.navigated);
        ASSERT_EQ(recorder->Navigations().size(), expected) << c.what;
        if (c.navigated) {
            // Addresses go in as narrow text and reach the browser as UTF-16. For these ASCII
            // addresses, UTF-8 decoding gives the same text.
            EXPECT_EQ(recorder->Navigations().back(), platform::Utf8ToUtf16(c.url)) << c.what;
        }
    }
    // The refused address does not become the last one.
    EXPECT_EQ(pane.GetLastUrl(), longest);
    // A null address is refused, as the empty one is.
    EXPECT_EQ(pane.Navigate(nullptr), 0);
}

// The second pane takes the address the first pane just took. This succeeds only because each pane
// keeps its own last address.
TEST_F(WebMainWndTest, EachPaneKeepsItsOwnLastAddress) {
    WebMainWnd first, second;
    Pane(first, CRect(0, 0, 200, 100), 82);
    Pane(second, CRect(0, 100, 200, 200), 83);
    ASSERT_EQ(first.Navigate("http://127.0.0.1/news.htm"), 1);
    EXPECT_EQ(second.Navigate("http://127.0.0.1/news.htm"), 1);
    EXPECT_EQ(Recorder(second.GetBrowser())->Navigations().back(), u"http://127.0.0.1/news.htm");
}

// The narrow address is read as GBK: the GBK bytes of "游戏" must come out as those same characters
// in UTF-16.
TEST_F(WebMainWndTest, GbkAddressesReachTheBrowserAsText) {
    WebMainWnd pane;
    Pane(pane, CRect(0, 0, 200, 100));
    const std::string url = "http://127.0.0.1/q?name=" + platform::Utf8ToGbk("游戏");
    ASSERT_EQ(pane.Navigate(url.c_str()), 1);
    EXPECT_EQ(Recorder(pane.GetBrowser())->Navigations().back(), u"http://127.0.0.1/q?name=游戏");
}

// With the frame picture removed from the fixture's skin folder, Create fails and leaves no window
// handle behind.
TEST_F(WebMainWndTest, CreationFailsWithoutTheFramePicture) {
    std::filesystem::remove(std::filesystem::path(m_dir->Path()) / "WinMain" / "webframe.bmp");
    WebMainWnd pane;
    CWnd* host = Host(200, 100);
    EXPECT_FALSE(pane.Create(nullptr, u"WebMainWnd", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), host, 82));
    EXPECT_EQ(pane.GetSafeHwnd(), nullptr);
}

// Compares pixels of snapshots of the whole host, taken before and after the theme message.
TEST_F(WebMainWndTest, FrameFollowsTheTheme) {
    WebMainWnd pane;
    CWnd* host = Host(60, 40);
    Pane(pane, CRect(0, 0, 60, 40));
    testsupport::Image before, after;
    const std::string file = m_dir->Path("pane.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(host->GetSafeHwnd(), file));
    ASSERT_TRUE(testsupport::ReadPng(file, &before));
    // The outer line of the frame is the skin's dark accent; the browser's
    // white page starts 3 pixels in.
    EXPECT_EQ(before.at(0, 20), 0x306E26u);
    EXPECT_EQ(before.at(30, 0), 0x306E26u);
    EXPECT_EQ(before.at(59, 39), 0x306E26u);
    EXPECT_EQ(before.at(3, 3), 0xFFFFFFu);

    // A red theme moves the accent's hue.
    pane.SendMessage(WM_RENDERTHEME, RGB(255, 0, 0), 0);
    ASSERT_TRUE(platform::SnapshotWindowPng(host->GetSafeHwnd(), file));
    ASSERT_TRUE(testsupport::ReadPng(file, &after));
    const uint32_t edge = after.at(0, 20);
    EXPECT_NE(edge, before.at(0, 20));
    // Bits 16-23 of the packed pixel must exceed bits 8-15 once the red theme is applied.
    EXPECT_GT((edge >> 16) & 0xFF, (edge >> 8) & 0xFF) << std::hex << edge;
    EXPECT_EQ(after.at(3, 3), 0xFFFFFFu);
}

// Each test gets a 300x200 explorer with id 80 on a 320x240 host, together with its recorder.
class WebExplorerTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        host = Host(320, 240);
        // Id 80 is the sender id that page events carry to the host.
        ASSERT_TRUE(explorer.Create(nullptr, u"WebInside", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), host, 80));
        recorder = Recorder(explorer);
    }
    CWnd* host = nullptr;
    WndWebExplorer explorer;
    RecordingBrowser* recorder = nullptr;
};

// Empty and null addresses are dropped before they reach the browser.
TEST_F(WebExplorerTest, NavigatesToNonEmptyAddressesOnly) {
    explorer.Navigate("");
    explorer.Navigate(static_cast<const char*>(nullptr));
    EXPECT_TRUE(recorder->Navigations().empty());
    explorer.Navigate("http://127.0.0.1/a.htm");
    explorer.Navigate("http://127.0.0.1/a.htm");
    // The explorer does not skip repeats: a dialog reloads its page.
    EXPECT_EQ(recorder->Navigations(),
              (std::vector<std::u16string>{u"http://127.0.0.1/a.htm", u"http://127.0.0.1/a.htm"}));
    // GetLocationURL reports the last address navigated to.
    EXPECT_EQ(std::u16string(explorer.GetLocationURL().GetString()), u"http://127.0.0.1/a.htm");
}

// CallJScript answers 1 when the named page function ran and 0 otherwise. It writes the result
// only on success.
TEST_F(WebExplorerTest, ScriptCallsPassArgumentsInOrderAndAnswerZeroOnFailure) {
    CString result = u"untouched";
    // Nothing loaded yet.
    EXPECT_EQ(explorer.CallJScript(u"f", u"a", u"b", &result), 0);
    EXPECT_EQ(std::u16string(result.GetString()), u"untouched");

    // DocumentComplete gives the explorer a page. The recorder's page then defines "f" returning
    // "done" and "clear" returning empty; "g" stays undefined.
    recorder->FireDocumentComplete(u"http://127.0.0.1/chat.htm");
    recorder->SetFunction(u"f", u"done");
    recorder->SetFunction(u"clear", u"");
    recorder->ClearRecord();
    // Each case wraps one overload in a captureless lambda, so the table can hold a plain function
    // pointer.
    struct Case {
        const char* what;
        int (*call)(WndWebExplorer&, CString*);
        std::u16string name;
        std::vector<std::u16string> args;
        int answer;
    } const cases[] = {
        {"two arguments", [](WndWebExplorer& e, CString* r) { return e.CallJScript(u"f", u"a", u"b", r); }, u"f",
         {u"a", u"b"}, 1},
        {"one argument", [](WndWebExplorer& e, CString* r) { return e.CallJScript(u"f", u"only", r); }, u"f",
         {u"only"}, 1},
        {"none", [](WndWebExplorer& e, CString* r) { return e.CallJScript(u"clear", r); }, u"clear", {}, 1},
        {"array", [](WndWebExplorer& e, CString* r) {
             // The CStringArray overload passes its elements in index order: "1", "2", "3".
             CStringArray args;
             args.Add(u"1");
             args.Add(u"2");
             args.Add(u"3");
             return e.CallJScript(u"f", args, r);
         }, u"f", {u"1", u"2", u"3"}, 1},
        {"missing function", [](WndWebExplorer& e, CString* r) { return e.CallJScript(u"g", u"x", r); }, u"g",
         {u"x"}, 0},
    };
    for (const Case& c : cases) {
        recorder->ClearRecord();
        result = u"untouched";
        EXPECT_EQ(c.call(explorer, &result), c.answer) << c.what;
        // Every call is recorded exactly once, even the failing call to "g", so each call reaches
        // the page.
        ASSERT_EQ(recorder->Calls().size(), 1u) << c.what;
        EXPECT_EQ(recorder->Calls()[0].name, c.name) << c.what;
        EXPECT_EQ(recorder->Calls()[0].args, c.args) << c.what;
        if (c.answer == 0) {
            EXPECT_EQ(std::u16string(result.GetString()), u"untouched") << c.what;
        }
    }
    // After the table, a successful call fills the result with the function's return value,
    // "done".
    EXPECT_EQ(explorer.CallJScript(u"f", u"a", u"b", &result), 1);
    EXPECT_EQ(std::u16string(result.GetString()), u"done");
    // No result wanted.
    EXPECT_EQ(explorer.CallJScript(u"f", nullptr), 1);
}

TEST_F(WebExplorerTest, PageEventsReachTheOwningWindow) {
    // The fixture's host is a NotifyHost, which records each notification's code, sender id and
    // URL.
    auto* notified = static_cast<panetest::NotifyHost*>(host);
    recorder->FireNavigateComplete(u"http://127.0.0.1/FormClose.aspx?x=1");
    recorder->FireDocumentComplete(u"http://127.0.0.1/FormClose.aspx?x=1");
    ASSERT_EQ(notified->events.size(), 2u);
    // Notifications arrive in firing order and are coded by the browser's dispatch ids.
    EXPECT_EQ(notified->events[0].code, UINT(DISPID_NAVIGATECOMPLETE2));
    EXPECT_EQ(notified->events[1].code, UINT(DISPID_DOCUMENTCOMPLETE));
    EXPECT_EQ(notified->events[1].id, 80u);
    EXPECT_EQ(notified->events[1].url, u"http://127.0.0.1/FormClose.aspx?x=1");
}

TEST_F(WebExplorerTest, IsCreatableByClassName) {
    // Each name must be registered for dynamic creation. CreateObject builds a default-constructed
    // instance, which unique_ptr owns here.
    for (const char* name : {"CWebBrowser2", "WndWebExplorer", "WebMainWnd"}) {
        const CRuntimeClass* type = CRuntimeClass::FromName(name);
        ASSERT_NE(type, nullptr) << name;
        std::unique_ptr<CObject> object(type->CreateObject());
        EXPECT_NE(object, nullptr) << name;
    }
}

}  // namespace
