// The chat page window: what it asks of the page (ticker, clear, scrolling,
// private lines), its right-click menu, copying the selection, and the
// panel with faces drawn through the built-in browser.
#include "ChatFixture.h"

#include "ChatTables.h"
#include "WebChatWndForGame.h"
#include "WebChatWndForHall.h"

#include "tools/skins/SkinPicture.h"
#include "platform/browser/BrowserTestSupport.h"
#include "support/ImageCompare.h"

#include "platform/TestHooks.h"

#include <cstring>
#include <filesystem>

namespace {

using chattest::ChatTest;
using chattest::G;
using platform::RecordingBrowser;

class ChatPageTest : public ChatTest {
protected:
    // Creates m_page as child 1 of m_host and looks up the recording browser bound to its window.
    // It marks that browser as having a document and registers the five script functions these
    // tests expect. Call it once per test before Calls(), since m_recorder starts null.
    WebChat& Page(int width = 300, int height = 200) {
        EXPECT_TRUE(m_page.Create(nullptr, u"Hall Chat", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &m_host, 1));
        m_recorder = platform::RecordingBrowserOf(m_page.GetSafeHwnd());
        EXPECT_NE(m_recorder, nullptr);
        m_recorder->SetHasDocument(true);
        for (const char16_t* name : {u"addChat", u"clear", u"SetbScroll", u"addADItem", u"playADItems"})
            m_recorder->SetFunction(name);
        return m_page;
    }
    // Dereferences m_recorder, so Page() must already have run.
    std::vector<RecordingBrowser::Call> Calls() const { return m_recorder->Calls(); }
    // Right-clicks the page and picks `command` from the menu (0: dismiss).
    void RightClick(UINT command) {
        // The queued answer is what the menu returns, so the chosen command reaches the window as
        // if picked by hand; 0 closes the menu with no command. The press and release go to client
        // point (20, 20) in screen coordinates, and Pump() delivers them.
        platform::SetTrackPopupMenuAnswers({command});
        POINT at{20, 20};
        ::ClientToScreen(m_page.GetSafeHwnd(), &at);
        platform::InjectMouse(platform::MouseAction::RightDown, at);
        platform::InjectMouse(platform::MouseAction::RightUp, at);
        Pump();
    }
    // Reads the menu entry at position 1 of the window's context menu. It returns a marker instead
    // when the window has no menu, for example before any right-click.
    std::u16string AutoScrollItem() {
        CMenu* menu = m_page.GetContextMenu();
        if (!menu) return u"(no menu)";
        CString text;
        menu->GetMenuString(1, text, MF_BYPOSITION);
        return text.GetString();
    }

    // m_page is owned by the fixture; m_recorder is only looked up from its window and is not
    // owned.
    WebChat m_page;
    RecordingBrowser* m_recorder = nullptr;
};

// Both the name and the whole argument list must match, in order.
bool SameCall(const RecordingBrowser::Call& call, const std::u16string& name, std::vector<std::u16string> args) {
    return call.name == name && call.args == args;
}

// An empty advertisement makes no call. The first non-empty one is added and then starts playback
// with 10000 and 1000. Later ones are only added, so exactly three calls come out of three items.
TEST_F(ChatPageTest, TheTickerStartsOnceOverSeveralAdvertisements) {
    WebChat& page = Page();
    page.AddADItem("");
    page.AddADItem(G("第一条").c_str());
    page.AddADItem("second");
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(SameCall(calls[0], u"addADItem", {u"第一条"}));
    EXPECT_TRUE(SameCall(calls[1], u"playADItems", {u"10000", u"1000"}));
    EXPECT_TRUE(SameCall(calls[2], u"addADItem", {u"second"}));
    EXPECT_EQ(page.IsADPlaying(), 1);
}

// Empty or null chat text makes no call, and HTML in the text reaches the page unescaped. Private
// lines of 1 to 1024 bytes get "<br>" appended, while 0 and 1025 bytes are dropped. That leaves
// four calls, counting the clear.
TEST_F(ChatPageTest, LinesAndPrivateLinesWithinTheirBounds) {
    WebChat& page = Page();
    page.AddChat("", "x");
    page.AddChat(nullptr, nullptr);
    page.AddChat(G("<b>甲</b>").c_str(), nullptr);
    struct Case {
        size_t bytes;
        bool shown;
    } const cases[] = {{0, false}, {1, true}, {1024, true}, {1025, false}};
    for (const Case& c : cases) page.AddPrivateChat(std::string(c.bytes, 'p').c_str());
    page.ClearChatList();
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(SameCall(calls[0], u"addChat", {u"<b>甲</b>"}));
    EXPECT_TRUE(SameCall(calls[1], u"addChat", {u"p<br>"}));
    // 1024 bytes of 'p' plus the four characters of "<br>".
    EXPECT_EQ(calls[2].args.at(0).size(), 1024u + 4u);
    EXPECT_TRUE(SameCall(calls[3], u"clear", {}));
}

// Auto-scroll starts on. Only dismissing the menu makes no script call. The item ends in "√" when
// on and two spaces when off, and each toggle sends SetbScroll with the new state.
TEST_F(ChatPageTest, MenuTogglesAutoScrollAndShowsItsState) {
    WebChat& page = Page();
    EXPECT_EQ(page.GetAutoScroll(), 1);
    RightClick(0);
    EXPECT_EQ(AutoScrollItem(), u"自动滚屏 √");
    EXPECT_TRUE(Calls().empty());

    RightClick(WebChat::kIdAutoScroll);
    EXPECT_EQ(page.GetAutoScroll(), 0);
    RightClick(0);
    EXPECT_EQ(AutoScrollItem(), u"自动滚屏  ");
    RightClick(WebChat::kIdAutoScroll);
    EXPECT_EQ(page.GetAutoScroll(), 1);
    RightClick(WebChat::kIdClear);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(SameCall(calls[0], u"SetbScroll", {u"false"}));
    EXPECT_TRUE(SameCall(calls[1], u"SetbScroll", {u"true"}));
    EXPECT_TRUE(SameCall(calls[2], u"clear", {}));

    // Destroying the window turns scrolling back on for the next one.
    RightClick(WebChat::kIdAutoScroll);
    EXPECT_EQ(page.GetAutoScroll(), 0);
    // Destroying the window resets auto-scroll to 1 even though it was last turned off.
    page.DestroyWindow();
    EXPECT_EQ(page.GetAutoScroll(), 1);
}

// Returns "(closed)" when the clipboard cannot be opened and an empty string when there is no
// CF_TEXT data. Otherwise it copies the text up to its terminating zero.
std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return "(closed)";
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) {
            text = bytes;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    // Size + 1 keeps the terminating zero. After SetClipboardData the clipboard owns the block, so
    // it is not freed here.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
}

// Limits are counted in bytes after the GBK conversion. For example, 511 double-byte characters
// plus "x" is 1023 bytes and is copied, while 512 of them is 1024 bytes and is refused. Each case
// first puts "untouched" on the clipboard, so a refused copy shows up as that text left in place.
TEST_F(ChatPageTest, CopiesOnlySelectionsOfOneTo1023Bytes) {
    Page();
    struct Case {
        const char* name;
        std::u16string selected;
        bool copied;
    } const cases[] = {
        {"nothing selected", u"", false},
        {"one byte", u"a", true},
        {"1023 bytes", std::u16string(1023, u'c'), true},
        {"1023 bytes of double-byte text", std::u16string(511, u'字') + u"x", true},
        {"1024 bytes", std::u16string(1024, u'c'), false},
        {"1024 bytes of double-byte text", std::u16string(512, u'字'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboardText("untouched");
        // The recording browser answers the page's GetSelectedText call with this case's string.
        m_recorder->SetFunction(u"GetSelectedText", c.selected);
        RightClick(WebChat::kIdCopy);
        EXPECT_EQ(ClipboardText(), c.copied ? platform::Utf16ToGbk(c.selected) : std::string("untouched"));
    }
}

// The chat panel through the built-in browser: its installed page, faces as
// pictures, a game master's badge and escaped names. Saved as a snapshot.
class ChatSnapshotTest : public ChatTest {
protected:
    // Switches to the Litehtml backend with a real image decoder, and points the installation
    // directory at the scratch folder so chat pages and images resolve there. The face table lines
    // are tab-separated code and HTML, ended by CRLF, and the table is loaded into the shared
    // global used by the panels.
    void SetUp() override {
        ChatTest::SetUp();
        platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
        platform::SetBrowserImageDecoder(browsertest::DecodeWithImageLibrary);
        platform::SetBrowserInstallationDirectory(m_dir->Path());
        // Two faces whose codes share a start, drawn in colours found
        // nowhere else on the panel.
        skintools::Picture smile(16, 16, skintools::Rgb(255, 0, 200));
        skintools::Picture laugh(16, 16, skintools::Rgb(0, 200, 255));
        ASSERT_TRUE(skintools::WriteBmp(m_dir->Path("chat/images/f1.bmp"), smile));
        ASSERT_TRUE(skintools::WriteBmp(m_dir->Path("chat/images/f2.bmp"), laugh));
        testsupport::WriteFile(m_dir->Path("chat/Face.txt"),
                               "/wx\t<img src=images/f1.bmp>\r\n/wxx\t<img src=images/f2.bmp>\r\n");
        ASSERT_TRUE(GetChatFaceTable().Load("chat\\Face.txt"));
    }
    // Resets the decoder and the directory before the base teardown so later tests do not pick
    // them up.
    void TearDown() override {
        platform::SetBrowserImageDecoder(nullptr);
        platform::SetBrowserInstallationDirectory("");
        ChatTest::TearDown();
    }
    // Compares only the low 24 bits of each pixel, ignoring the top byte, and counts those equal
    // to rgb.
    static int Count(const testsupport::Image& image, uint32_t rgb) {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) n += (image.at(x, y) & 0xFFFFFF) == rgb;
        return n;
    }
};

// Builds both panel kinds and fills each one with every kind of speaker: system, user, game
// master, bugle and none. It then saves a PNG snapshot under HALL_SNAPSHOT_DIR and counts the face
// colours in it.
TEST_F(ChatSnapshotTest, PanelWithFacesThroughTheBuiltInBrowser) {
    SetMyName(G("<b>小明</b>"));
    struct Panel {
        const char* file;
        std::unique_ptr<WebChatWnd> panel;
    } panels[] = {
        {"hall_chat_game_panel.png", std::make_unique<WebChatWndForGame>(m_creator.get())},
        {"hall_chat_room_panel.png", std::make_unique<WebChatWndForHall>(m_creator.get())},
    };
    for (Panel& p : panels) {
        SCOPED_TRACE(p.file);
        WebChatWnd& panel = *p.panel;
        Create(panel, 340, 280);
        // Waits until the browser is idle and pumps messages, so the page is loaded before lines
        // are added.
        platform::BrowserWaitIdle(panel.GetWebChat().GetSafeHwnd());
        Pump();
        panel.AddChatData(G("欢迎来到本房间！").c_str(), 255, 0, 0, G("【系统】").c_str());
        panel.AddChatData(G("大家好 /wx 再来一个 /wxx").c_str(), 0, 0, 0, G("<b>小明</b>").c_str());
        panel.AddChatData(G("系统里的 /wx 不换").c_str(), 0, 0, 160, G("【系统】").c_str());
        panel.AddChatData(G("请文明聊天").c_str(), 15, 126, 0, ChatHtml::Speaker::GameMaster(G("管理员")));
        panel.AddChatData(G("今晚八点比赛！").c_str(), 0, 128, 255, ChatHtml::Speaker::Bugle(G("喇叭手")));
        panel.AddChatData(G("小明 向大家挥手").c_str(), 0, 103, 153, nullptr);
        // Only the room panel has SwitchChatSystem. Passing 1 enables its input controls, which
        // start disabled, so the snapshot shows them on.
        if (auto* hall = dynamic_cast<WebChatWndForHall*>(&panel)) hall->SwitchChatSystem(1);
        panel.SetInputText(G("一起玩吧").c_str());
        Pump();
        const std::string path = std::string(HALL_SNAPSHOT_DIR) + "/" + p.file;
        std::filesystem::create_directories(HALL_SNAPSHOT_DIR);
        ASSERT_TRUE(platform::SnapshotWindowPng(panel.GetSafeHwnd(), path));
        testsupport::Image image;
        ASSERT_TRUE(testsupport::ReadPng(path, &image));
        // The table lists "/wx" before "/wxx": both codes of the user's line
        // become smiles (the second leaves an "x"), no laugh is drawn, and
        // the system line keeps its code as text.
        EXPECT_GT(Count(image, skintools::Rgb(255, 0, 200)), 100);
        EXPECT_EQ(Count(image, skintools::Rgb(0, 200, 255)), 0);
        panel.DestroyWindow();
    }
}

}  // namespace
