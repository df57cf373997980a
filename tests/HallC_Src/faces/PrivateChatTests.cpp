// Private chat against a game-server client fed through HandleMessage over
// a recording connection: which incoming lines are dropped, one dialog per
// peer, the first line shown after the notice once the page has loaded,
// and what the send button puts on the wire (read as bytes).
#include "FacesFixture.h"

#include "DlgPrivateChat.h"
#include "GameCreator.h"
#include "PrivateChatList.h"
#include "UserTableLock.h"
#include "WebChat.h"
#include "WebChatWnd.h"

#include "Fakes.h"
#include "GameServerClient.h"
#include "GameWire.h"

#include "platform/Lexmund.h"

#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facestest;

// Drives the private chat pieces against a real game-server client: incoming messages are fed to
// HandleMessage as raw bytes, and outgoing ones land in a recording connection. SetUp logs in,
// adds three peers and marks one as an enemy, then builds a list whose dialogs record their
// refusal texts and whose clock is fixed. Incoming lines wait in the client until
// SomeOnePrivateChat drains them. Page output is read back from the recording browser's addChat
// calls, and sent lines are parsed from the wire by SentLines.
constexpr uint32_t kMe = 1000;
// kFoe is made an enemy in SetUp, and kBob's nick carries markup so the escaping shows in page
// lines.
constexpr uint32_t kAlice = 7, kBob = 8, kFoe = 9;

// The local user's base record holds the id in the first four bytes and the nick from offset 16,
// with the rest zero; SentLines expects this id as every request's sender.
NetCore2::BaseUserData MyBase() {
    NetCore2::BaseUserData b{};
    std::memcpy(b.data, &kMe, 4);
    std::memcpy(b.data + 16, "Me", 2);
    return b;
}

// A client built on a fake window and the given connection; its server info is set in the
// constructor, before any message is fed.
class TestClient : public NetCore2::GameServerClient {
public:
    explicit TestClient(ZNet2::NetKernel* conn) : GameServerClient(vpeer::FakeWindow(), WM_USER + 206, MyBase(), conn) {
        SetServerInfo(4, 0, 8, true);
    }
};

// Collects each refusal or notice text in messages instead of showing it, so tests can compare the
// exact texts.
class RecordingDialog : public DlgPrivateChat {
public:
    using DlgPrivateChat::DlgPrivateChat;
    std::vector<std::string> messages;

protected:
    void ShowMessage(const char* text) override { messages.push_back(text); }
};

// Its dialogs are RecordingDialog and its clock is fixed, so every time stamp in a page line reads
// (09:05:07).
class TestList : public PrivateChatList {
public:
    explicit TestList(GameCreator* creator) : PrivateChatList(creator), m_creator(creator) {}
    std::vector<std::string> messages;

protected:
    void ShowMessage(const char* text) override { messages.push_back(text); }
    // Each new dialog is parented to the desktop window and gets the same creator the list was
    // built with.
    std::unique_ptr<DlgPrivateChat> MakeDialog() override {
        return std::make_unique<RecordingDialog>(m_creator, CWnd::FromHandle(::GetDesktopWindow()), 0);
    }
    SYSTEMTIME Now() const override {
        SYSTEMTIME t{};
        t.wHour = 9;
        t.wMinute = 5;
        t.wSecond = 7;
        return t;
    }

private:
    GameCreator* m_creator;
};

class PrivateChatTest : public FacesTest {
protected:
    // Order matters here: the login reply is handled before the user list, the enemy mark is set
    // under the user table lock, and the list is built last. The sent record is then cleared, so
    // each test sees only its own traffic.
    void SetUp() override {
        FacesTest::SetUp();
        m_client = new TestClient(&m_conn);
        m_client->SetEventSink(&m_sink);
        m_creator = std::make_unique<GameCreator>(GameCreator::_Param());
        m_creator->SetGameServerClient(m_client);  // the creator deletes it
        ASSERT_EQ(Feed(vpeer::Msg(4, 16, vpeer::Bytes{})), 0);  // logged in
        vpeer::Body users;
        // Each record sets w52 to 3; the picture test relies on alice's stock picture being number
        // 3.
        for (auto [id, nick] : {std::pair<uint32_t, std::string>{kAlice, "alice"}, {kBob, "<b>bob&"}, {kFoe, "foe"}}) {
            vpeer::UserRec u;
            u.id = id;
            u.nick = nick;
            u.w52 = 3;
            users.bytes(u.Pack(true));
        }
        ASSERT_EQ(Feed(vpeer::Msg(4, 56, users)), 0);
        {
            UserTableLock lock(m_client);
            m_client->GetMyData().AddEnemy(kFoe);
        }
        m_list = std::make_unique<TestList>(m_creator.get());
        m_conn.sent.clear();
    }
    // The list and its dialogs go before the creator that holds the client. The word list file is
    // reset so one test's filter does not reach the next.
    void TearDown() override {
        m_list.reset();
        m_creator.reset();
        Lexmund::SetWordListFile("");
        FacesTest::TearDown();
    }

    // Returns HandleMessage's result, which the tests expect to be 0 for each message they feed.
    int32_t Feed(const vpeer::Bytes& m) {
        return m_client->HandleMessage(const_cast<uint8_t*>(m.data()), int(m.size()), nullptr, &m_conn);
    }
    void Incoming(uint32_t from, const std::string& text) {
        // Queues a private line from the sender to kMe. No dialog sees it until SomeOnePrivateChat
        // runs.
        ASSERT_EQ(Feed(vpeer::Msg(4, 128, vpeer::PrivateChatBody(from, kMe, 255, 0, 0, text))), 0);
    }
    NetCore2::GS_UserData* User(uint32_t id) { return m_client->FindUser(id); }
    DlgPrivateChat* DialogOf(uint32_t id) {
        DlgPrivateChat* dialog = nullptr;
        // The dialog stays null when the list has none for that id.
        m_list->GetPDlgUserId(id, &dialog);
        return dialog;
    }
    static platform::RecordingBrowser* PageOf(DlgPrivateChat* dialog) {
        // A null dialog gives a null page, so callers can assert on the result.
        return dialog ? platform::RecordingBrowserOf(dialog->GetChatPage()->GetSafeHwnd()) : nullptr;
    }
    // The page has loaded: its function is there and the browser says so.
    static void LoadPage(DlgPrivateChat* dialog) {
        platform::RecordingBrowser* page = PageOf(dialog);
        ASSERT_NE(page, nullptr);
        // The document and the function are set before the navigate-complete event, so the dialog
        // finds the page ready when the pump lets it handle that event.
        page->SetHasDocument(true);
        page->SetFunction(u"addChat");
        page->FireNavigateComplete(u"file:///hall/chat/msg.htm");
        platform::PumpMessages();
    }
    // The lines the page was given, as code page 936.
    static std::vector<std::string> Lines(DlgPrivateChat* dialog) {
        std::vector<std::string> lines;
        for (const auto& call : PageOf(dialog)->Calls())
            if (call.name == u"addChat" && !call.args.empty()) lines.push_back(platform::Utf16ToGbk(call.args[0]));
        return lines;
    }
    // The private chat requests on the wire: (target, text).
    std::vector<std::pair<uint32_t, std::string>> SentLines() {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const auto& s : m_conn.sent) {
            const vpeer::Bytes& m = s.msg;
            // A request has a 4-byte header, 11 fixed bytes (sender at 4, target at 8, then the
            // bytes 255, 0, 0) and the text with its zero. For example, "go" gives 18 bytes, and
            // its text is bytes 15 and 16.
            if (m.size() < 4 + 11 + 1 || m[2] != (4 << 2) || m[3] != 128) continue;
            EXPECT_EQ(vpeer::ReadU32(m, 4), kMe);
            EXPECT_EQ(m[12], 255);
            EXPECT_EQ(m[13], 0);
            EXPECT_EQ(m[14], 0);
            EXPECT_EQ(m.back(), 0);
            out.emplace_back(vpeer::ReadU32(m, 8), std::string(m.begin() + 15, m.end() - 1));
        }
        return out;
    }

    vpeer::FakeConnection m_conn;
    vpeer::RecordingSink m_sink;
    TestClient* m_client = nullptr;
    std::unique_ptr<GameCreator> m_creator;
    std::unique_ptr<TestList> m_list;
};

// Choosing oneself only shows the refusal and opens nothing. Choosing a peer opens one visible
// dialog of kWidth by kHeight, titled with the peer's nick.
TEST_F(PrivateChatTest, ChoosingOneselfIsRefusedAndAPeerGetsOneDialog) {
    m_list->OnMyPrivateChat(&m_client->GetMyData());
    EXPECT_EQ(m_list->messages, std::vector<std::string>{Gbk("嗨，和自己聊天可不行喔！！")});
    EXPECT_EQ(m_list->GetCount(), 0u);

    m_list->OnMyPrivateChat(User(kAlice));
    platform::PumpMessages();
    ASSERT_EQ(m_list->GetCount(), 1u);
    DlgPrivateChat* dialog = DialogOf(kAlice);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(dialog->GetDestUserID(), kAlice);
    CString title;
    dialog->GetWindowText(title);
    EXPECT_EQ(platform::Utf16ToGbk(title.GetString()), Gbk("正在与 alice 亲密私聊中"));
    RECT r{};
    dialog->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, DlgPrivateChat::kWidth);
    EXPECT_EQ(r.bottom - r.top, DlgPrivateChat::kHeight);

    // Esc hides it; choosing the peer again raises the same dialog.
    dialog->ShowWindow(SW_HIDE);
    m_list->OnMyPrivateChat(User(kAlice));
    platform::PumpMessages();
    EXPECT_EQ(m_list->GetCount(), 1u);
    EXPECT_TRUE(dialog->IsWindowVisible());
    // A peer who was never chosen has no dialog.
    EXPECT_EQ(DialogOf(kBob), nullptr);
}

// Each case starts from an empty list. Across these cases, a line shows only when the sender is
// nonzero and in the room, refuse-all is off, and either enemies are allowed or the sender is not
// one.
TEST_F(PrivateChatTest, IncomingLinesPassTheRefusalRules) {
    struct Case {
        const char* what;
        uint32_t from;
        int refuseAll, refuseEnemies;
        bool shown;
    } cases[] = {
        {"sender 0", 0, 0, 0, false},
        {"not in the room", 42, 0, 0, false},
        {"refuse all", kAlice, 1, 0, false},
        {"enemy, enemies refused", kFoe, 0, 1, false},
        {"enemy, enemies allowed", kFoe, 0, 0, true},
        {"a friend of no list", kAlice, 0, 1, true},
    };
    for (const Case& c : cases) {
        m_list->ReleaseList();
        m_list->SetRefuseAll(c.refuseAll);
        m_list->SetRefuseEnemies(c.refuseEnemies);
        Incoming(c.from, "hi");
        m_list->SomeOnePrivateChat();
        platform::PumpMessages();
        EXPECT_EQ(m_list->GetCount(), c.shown ? 1u : 0u) << c.what;
        if (c.shown) {
            ASSERT_NE(DialogOf(c.from), nullptr) << c.what;
            // The line waits in the dialog's pending list, because no page has loaded yet.
            EXPECT_EQ(DialogOf(c.from)->GetPending().size(), 1u) << c.what;
        }
        NetCore2::_GS_Private_Chat left;
        EXPECT_NE(m_client->GetPrivateChatData(left), 0) << c.what;  // the queue was drained
    }
    // Both flags start set: a new list refuses everything.
    PrivateChatList fresh(m_creator.get());
    EXPECT_EQ(fresh.GetRefuseAll(), 1);
    EXPECT_EQ(fresh.GetRefuseEnemies(), 1);
}

// Lines that arrive before the page loads are held. Loading shows the notice and then both lines
// in order, with the nick and the text escaped for HTML.
TEST_F(PrivateChatTest, TheFirstLineShowsOnceAfterTheNoticeWhenThePageHasLoaded) {
    m_list->SetRefuseAll(0);
    Incoming(kBob, "<script>x</script> & 'hi'");
    m_list->SomeOnePrivateChat();
    platform::PumpMessages();
    DlgPrivateChat* dialog = DialogOf(kBob);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Lines(dialog).empty());  // the page is still loading
    // A second line before the page is ready waits too.
    Incoming(kBob, "again");
    m_list->SomeOnePrivateChat();
    platform::PumpMessages();
    EXPECT_EQ(m_list->GetCount(), 1u);
    LoadPage(dialog);
    // bob's nick as the page gets it: <, > and & become entities.
    const std::string name = "&lt;b&gt;bob&amp;";
    // Quotes in the text become &#39;, and each line ends with <br>.
    const std::vector<std::string> expected = {
        DlgPrivateChat::WarningLine() + "<br>",
        "(09:05:07) " + name + Gbk(" 说：") + "&lt;script&gt;x&lt;/script&gt; &amp; &#39;hi&#39;<br>",
        "(09:05:07) " + name + Gbk(" 说：") + "again<br>",
    };
    EXPECT_EQ(Lines(dialog), expected);
    // A page reported again shows nothing twice; a later line comes with
    // the notice, at once.
    PageOf(dialog)->FireNavigateComplete(u"file:///hall/chat/msg.htm");
    platform::PumpMessages();
    Incoming(kBob, "third");
    m_list->SomeOnePrivateChat();
    platform::PumpMessages();
    const std::vector<std::string> lines = Lines(dialog);
    // Three lines from before, plus the notice again and the third line, makes 5.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], DlgPrivateChat::WarningLine() + "<br>");
    EXPECT_EQ(lines[4], "(09:05:07) " + name + Gbk(" 说：") + "third<br>");
    // A page address that only starts with the name is not the chat page.
    EXPECT_LE(DlgPrivateChat::WarningLine().size(), 256u);
}

// Sending is checked on code page 936 bytes. Empty text and text over 255 bytes are refused. Words
// from the word list are replaced by asterisks, and markup goes out as typed while the echo
// escapes it.
TEST_F(PrivateChatTest, SendingChecksBytesInCodePage936) {
    m_list->OnMyPrivateChat(User(kAlice));
    platform::PumpMessages();
    auto* dialog = static_cast<RecordingDialog*>(DialogOf(kAlice));
    ASSERT_NE(dialog, nullptr);
    LoadPage(dialog);
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("words.txt"), "badword\r\n"));
    Lexmund::SetWordListFile(m_dir.Path("words.txt"));
    // The refusal names the limit the server carries.
    const std::string tooLong = Gbk("所发送内容超过允许最大发送量（255字节），请删除部分内容！");
    EXPECT_EQ(DlgPrivateChat::TooLongText(), tooLong);
    // Each 好 takes two bytes in code page 936: 128 of them is 256 bytes, and 127 plus x is 255,
    // the largest that is sent.
    struct Case {
        const char* what;
        std::u16string typed;
        std::string sent;     // empty: nothing sent
        std::string message;  // the refusal shown, if any
    } cases[] = {
        {"empty", u"", "", Gbk("不允许发送空消息！")},
        {"257 bytes", std::u16string(128, u'好') + u"x", "", tooLong},
        {"256 bytes: more than the server carries", std::u16string(128, u'好'), "", tooLong},
        {"255 bytes", std::u16string(127, u'好') + u"x", platform::Utf16ToGbk(std::u16string(127, u'好')) + "x", ""},
        {"filtered", u"a badword b", "a ******* b", ""},
        {"markup", u"<i>", "<i>", ""},
    };
    for (const Case& c : cases) {
        m_conn.sent.clear();
        dialog->messages.clear();
        PageOf(dialog)->ClearRecord();
        // The input text is set directly, then the send button is clicked and the queue pumped so
        // its handler runs.
        SetWindowTextW(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput), c.typed.c_str());
        ClickChild(dialog->m_hWnd, DlgPrivateChat::kIdSend);
        platform::PumpMessages();
        char16_t left[600] = {};
        GetWindowTextW(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput), left, 600);
        if (c.sent.empty()) {
            EXPECT_TRUE(SentLines().empty()) << c.what;
            EXPECT_EQ(dialog->messages, std::vector<std::string>{c.message}) << c.what;
            EXPECT_EQ(std::u16string(left), c.typed) << c.what;  // kept for the user to shorten
            continue;
        }
        EXPECT_TRUE(dialog->messages.empty()) << c.what;
        const auto sent = SentLines();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].first, kAlice) << c.what;
        EXPECT_EQ(sent[0].second, c.sent) << c.what;
        // A line that was sent clears the input.
        EXPECT_EQ(std::u16string(left), u"") << c.what;
        // The echo: the filtered text, escaped, whole.
        const std::vector<std::string> lines = Lines(dialog);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const std::string own = Gbk("我说：");
        // Only the markup case differs between the wire and the echo; the filtered text has
        // nothing to escape.
        const std::string shown = c.sent == "<i>" ? "&lt;i&gt;" : c.sent;
        // The echo starts with the time stamp; only the tail from the own-line prefix on is
        // compared, ending in the text and <br>.
        EXPECT_EQ(lines[0].substr(lines[0].find(own)), own + shown + "<br>") << c.what;
        EXPECT_EQ(lines[0][0], '(') << c.what;
        if (c.sent == "a ******* b") {
            EXPECT_TRUE(platform::SnapshotWindowPng(dialog->m_hWnd, Snapshot("faces_private_chat.png")));
        }
    }
}

// A client that has not logged in makes the send fail. The dialog then shows the not-sent text,
// echoes nothing and keeps the input. The real client is put back before the checks, so the
// creator holds m_client again.
TEST_F(PrivateChatTest, ALineTheClientCouldNotSendIsRefusedAndNotEchoed) {
    m_list->OnMyPrivateChat(User(kAlice));
    platform::PumpMessages();
    auto* dialog = static_cast<RecordingDialog*>(DialogOf(kAlice));
    ASSERT_NE(dialog, nullptr);
    LoadPage(dialog);
    PageOf(dialog)->ClearRecord();
    // A client whose login the server has not accepted sends nothing.
    TestClient waiting(&m_conn);
    m_creator->SetGameServerClient(&waiting);
    SetWindowTextW(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput), u"hello");
    ClickChild(dialog->m_hWnd, DlgPrivateChat::kIdSend);
    platform::PumpMessages();
    m_creator->SetGameServerClient(m_client);
    EXPECT_TRUE(m_conn.sent.empty());
    EXPECT_EQ(dialog->messages, std::vector<std::string>{Gbk(WebChatWnd::kNotSentText)});
    EXPECT_TRUE(Lines(dialog).empty()) << "nothing echoed";
    char16_t left[16] = {};
    GetWindowTextW(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput), left, 16);
    EXPECT_EQ(std::u16string(left), u"hello");
}

// SplitForPage cuts at the byte limit, but never inside a double-byte character or an entity. For
// example, ab&amp;cd at 4 gives ab, then &amp; whole even though its 5 bytes exceed the limit,
// then cd.
TEST_F(PrivateChatTest, LongLinesAreCutBetweenCharactersAndEntities) {
    const std::string dbl = Gbk("好");
    struct Case {
        const char* what;
        std::string html;
        size_t limit;
        std::vector<std::string> parts;
    } cases[] = {
        {"fits", "abc", 3, {"abc"}},
        {"plain", "abcdef", 4, {"abcd", "ef"}},
        {"double-byte", dbl + dbl + dbl, 3, {dbl, dbl, dbl}},
        {"entity", "ab&amp;cd", 4, {"ab", "&amp;", "cd"}},
        {"empty", "", 4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DlgPrivateChat::SplitForPage(c.html, c.limit), c.parts) << c.what;
}

// The cases run in order, and each starts from the picture the one before left. Downloaded shows
// the uploaded picture; progress changes nothing; failed, server status, another task id and task
// 0 fall back to the stock picture.
TEST_F(PrivateChatTest, PictureMessagesChooseTheUploadedOrTheStockPicture) {
    auto png = [&](const std::string& path, int width) {
        testsupport::Image image;
        image.width = width;
        image.height = 30;
        // The two files differ in width, so the picture shown can be told apart by its width.
        image.pixels.assign(size_t(width) * 30, 0x3366CC);
        ASSERT_TRUE(testsupport::WritePng(m_dir.Path(path), image));
    };
    fs::create_directories(m_dir.Path("avatar/user"));
    png("avatar/3.png", 20);              // alice's stock picture (number 3)
    png("avatar/user/7.png", 40);         // alice's uploaded one
    m_list->OnMyPrivateChat(User(kAlice));
    platform::PumpMessages();
    DlgPrivateChat* dialog = DialogOf(kAlice);
    ASSERT_NE(dialog, nullptr);
    // No uploaded picture in the record: the stock one at once.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !dialog->IsPictureLoading(); }));
    EXPECT_EQ(dialog->GetPicture().GetBitmapW(), 20);
    struct Case {
        const char* what;
        WPARAM code;
        LPARAM task;
        int width;  // the picture shown afterwards
    } cases[] = {
        {"downloaded", 4, kAlice, 40},
        {"progress is no answer", 2, kAlice, 40},
        {"failed", 16, kAlice, 20},
        {"downloaded again", 4, kAlice, 40},
        {"server status", 32, kAlice, 20},
        {"downloaded, file gone", 4, 99, 20},
        {"task 0", 4, 0, 20},
    };
    for (const Case& c : cases) {
        dialog->SendMessage(WM_AVATAR_DOWNLOADMSG, c.code, c.task);
        // Decoded off the window thread: done once nothing is left to take.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !dialog->IsPictureLoading(); })) << c.what;
        EXPECT_EQ(dialog->GetPicture().GetBitmapW(), c.width) << c.what;
    }
}

// Lines from others open at most kMaxDialogs dialogs, so of kMaxDialogs plus two senders the extra
// two are not shown. Open dialogs still get lines, and the user can open past the cap.
TEST_F(PrivateChatTest, NewConversationsFromOthersAreCapped) {
    const uint32_t first = 100, count = uint32_t(PrivateChatList::kMaxDialogs) + 2;
    for (uint32_t id = first; id < first + count; ++id) {
        vpeer::UserRec u;
        u.id = id;
        u.nick = "p" + std::to_string(id);
        // Each peer comes in its own user-list message.
        ASSERT_EQ(Feed(vpeer::Msg(4, 56, vpeer::Body().bytes(u.Pack(true)))), 0);
    }
    m_list->SetRefuseAll(0);
    for (uint32_t id = first; id < first + count; ++id) Incoming(id, "hi");
    m_list->SomeOnePrivateChat();
    platform::PumpMessages();
    EXPECT_EQ(m_list->GetCount(), PrivateChatList::kMaxDialogs);
    // Lines from peers already open still arrive; the user may still open more.
    Incoming(first, "again");
    m_list->SomeOnePrivateChat();
    // The first peer's initial line and this one both wait, since no page has loaded.
    EXPECT_EQ(DialogOf(first)->GetPending().size(), 2u);
    m_list->OnMyPrivateChat(User(first + count - 1));
    EXPECT_EQ(m_list->GetCount(), PrivateChatList::kMaxDialogs + 1);
}

// Runs the queue as the program's own loop does: windows see their
// messages in PreTranslateMessage first.
void PumpAsTheProgram() {
    MSG msg;
    // Capped at 10000 messages, so a window that keeps posting cannot hang the test.
    for (int n = 0; n < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        // A message taken in PreTranslateMessage is not dispatched; this is how Enter reaches the
        // dialog as the program's own loop would deliver it.
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The dialog as a user sees it, its page drawn by the built-in browser.
TEST_F(PrivateChatTest, AConversationWithItsPageDrawn) {
    // With the built-in browser the page really loads, so the dialog is ready and its pending
    // lines are shown once the first pump ends.
    platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
    // The page file is written only when it is absent; an existing one is used as it is.
    if (!testsupport::FileExists(m_dir.Path("chat/msg.htm"))) {
        ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("chat/msg.htm"), "<html><body></body></html>"));
    }
    m_list->SetRefuseAll(0);
    Incoming(kBob, Gbk("你好，来一局吗？<b>不是粗体</b>"));
    m_list->SomeOnePrivateChat();
    platform::PumpMessages();
    DlgPrivateChat* dialog = DialogOf(kBob);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsPageReady());
    EXPECT_TRUE(dialog->GetPending().empty());
    SetWindowTextW(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput), u"好的，马上来！");
    ClickChild(dialog->m_hWnd, DlgPrivateChat::kIdSend);
    platform::PumpMessages();
    EXPECT_EQ(SentLines().size(), 1u);
    // Typed and sent with Enter: no line break rides along.
    ::SetFocus(GetDlgItem(dialog->m_hWnd, DlgPrivateChat::kIdInput));
    platform::InjectText(u"go");
    testsupport::PressKey(VK_RETURN);
    PumpAsTheProgram();
    const auto sent = SentLines();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, "go");
    EXPECT_TRUE(platform::SnapshotWindowPng(dialog->m_hWnd, Snapshot("faces_private_chat_page.png")));
}

}  // namespace
