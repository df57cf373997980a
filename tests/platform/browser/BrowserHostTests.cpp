// The browser host window with the recording back end: navigation, events
// to the parent, script calls and their answers.
#include "BrowserTestSupport.h"

namespace {

using browsertest::Event;
using browsertest::Events;
using platform::BrowserCallResult;

class BrowserHostTest : public browsertest::BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // Set after the base SetUp, so every browser made in these tests is a recording one. The
        // base TearDown sets Litehtml again.
        platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    }
};

TEST_F(BrowserHostTest, RecordsNavigationsAndFiresEventsWithTheAddressGiven) {
    HWND b = Browser();
    platform::RecordingBrowser* rec = platform::RecordingBrowserOf(b);
    ASSERT_NE(rec, nullptr);
    const std::u16string page = u"file:///home/u/hall/chat/msg.htm";
    EXPECT_TRUE(platform::BrowserNavigate(b, page));
    // An empty address is refused and, as the next check shows, not recorded. The location stays
    // the page.
    EXPECT_FALSE(platform::BrowserNavigate(b, u""));
    EXPECT_EQ(std::vector<std::u16string>{page}, rec->Navigations());
    EXPECT_EQ(page, platform::BrowserLocation(b));

    // Events fired by the recorder reach the host window's HostProc in firing order, each with its
    // address unchanged.
    rec->FireNavigateComplete(page);
    rec->FireDocumentComplete(u"http://127.0.0.1/index.htm");
    const std::vector<Event> want{{DISPID_NAVIGATECOMPLETE2, page},
                                  {DISPID_DOCUMENTCOMPLETE, u"http://127.0.0.1/index.htm"}};
    EXPECT_EQ(want, Events());
}

TEST_F(BrowserHostTest, CallsAnswerNoDocumentThenScriptedResultsOrNoSuchFunction) {
    HWND b = Browser();
    platform::RecordingBrowser* rec = platform::RecordingBrowserOf(b);
    ASSERT_NE(rec, nullptr);
    std::u16string result = u"untouched";
    // Before any document completes, a call answers NoDocument. It still counts as the first of
    // the three recorded calls.
    EXPECT_EQ(BrowserCallResult::NoDocument, platform::BrowserCall(b, u"GetSelectedText", {}, &result));

    rec->SetFunction(u"GetSelectedText", u"你好");
    rec->FireDocumentComplete(u"about:blank");
    EXPECT_EQ(BrowserCallResult::Done, platform::BrowserCall(b, u"GetSelectedText", {}, &result));
    EXPECT_EQ(u"你好", result);
    // A name with no scripted result answers NoSuchFunction. Its arguments are still recorded, as
    // checked below.
    EXPECT_EQ(BrowserCallResult::NoSuchFunction, platform::BrowserCall(b, u"f", {u"a", u"b"}, &result));

    // Every call is recorded with its arguments in order, answered or not.
    ASSERT_EQ(3u, rec->Calls().size());
    EXPECT_EQ(u"f", rec->Calls()[2].name);
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), rec->Calls()[2].args);
    EXPECT_TRUE(platform::BrowserScrollToEnd(b));
    EXPECT_EQ(1, rec->ScrollsToEnd());
}

TEST_F(BrowserHostTest, OtherWindowsAreNoBrowser) {
    std::u16string result;
    // The plain host window and a destroyed browser handle both answer like a browser with no
    // document.
    EXPECT_EQ(BrowserCallResult::NoDocument, platform::BrowserCall(m_host, u"clear", {}, &result));
    EXPECT_FALSE(platform::BrowserNavigate(m_host, u"about:blank"));
    EXPECT_EQ(nullptr, platform::RecordingBrowserOf(m_host));
    HWND b = Browser();
    DestroyWindow(b);
    EXPECT_EQ(BrowserCallResult::NoDocument, platform::BrowserCall(b, u"clear", {}, &result));
    EXPECT_FALSE(platform::BrowserScrollToEnd(b));
}

}  // namespace
