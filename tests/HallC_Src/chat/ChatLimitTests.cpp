// A chat line on its whole way out, for each kind of chat: typed into its
// input as a user types, through the chat panel and the right frame (or
// the private chat dialog, or the loudspeaker dialog) to the game-server
// client, which is connected over the real transport to the fake game
// server on loopback. The server records what arrives and the test checks
// each message as the server would (size, fields, one terminated text
// within the kind's limit). A line either goes out whole and is echoed, or
// is refused where the user sees it and neither echoed nor sent.
#include "ChatFixture.h"

#include "DlgPrivateChat.h"
#include "DlgPropBugle.h"
#include "GameServerScript.h"
#include "HallResources.h"
#include "LobbyServer.h"
#include "UserTableLock.h"
#include "WebChat.h"
#include "WebChatWndForGame.h"
#include "WebChatWndForHall.h"
#include "WndGameRightFrame.h"
#include "WndHallRightFrame.h"

#include "Base/ZThreadSystem.h"
#include "platform/TestHooks.h"
#include "support/TestWindow.h"

#include <filesystem>
#include <functional>

namespace {

using chattest::ChatTest;
using vpeer::Bytes;

constexpr uint32_t kMe = 1000, kPeer = 7;
constexpr uint16_t kTable = 3;

// A private chat dialog that records its message boxes instead of showing them.
class RecordingPrivateChat : public DlgPrivateChat {
public:
    using DlgPrivateChat::DlgPrivateChat;
    std::vector<std::string> messages;  // code page 936

protected:
    void ShowMessage(const char* text) override { messages.push_back(text); }
};

// A module's client: tables of four seats, as a game module sets them.
class TableClient : public NetCore2::GameServerClient {
public:
    explicit TableClient(const NetCore2::BaseUserData& me) : GameServerClient(vpeer::FakeWindow(), WM_USER + 206, me) {
        SetServerInfo(4, 0, 8, true);
    }
};

// The fixture's client is replaced by one logged in at the fake game server
// and seated at a table, so table chat has its room session.
class ChatOnTheWire : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // The in-game frame's pictures too.
        for (const char* part : {"res", "WinMain"})
            if (std::filesystem::exists(std::filesystem::path(HALL_INSTALL_DIR) / part)) Install(part);
        RegisterHallResources();
        ASSERT_EQ(0, m_threads.Init());
        vpeer::GameOptions options;
        options.myId = kMe;
        options.companion = false;
        vpeer::UserRec peer;
        peer.id = kPeer;
        peer.nick = "seven";
        options.users = {peer};
        m_server = std::make_unique<vpeer::LobbyServer>(vpeer::GameScript(options));
        NetCore2::BaseUserData me{};
        std::memcpy(me.data, &kMe, 4);
        std::memcpy(me.data + 16, "Me", 2);
        m_live = new TableClient(me);
        m_live->SetEventSink(&m_events);
        sockaddr_in addr = m_server->Addr();
        ASSERT_EQ(0, m_live->Init(&m_threads, addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        const BYTE block[16] = {};
        ASSERT_EQ(m_live->LoginEx29("player", block, 0), ZOK);
        for (WPARAM step : {NetCore2::EV_GS_LOGIN_OK, NetCore2::EV_GS_USERLIST_DONE, NetCore2::EV_GS_MYGAMEDATA})
            ASSERT_EQ(m_events.WaitFor(step).w, step);
        ASSERT_EQ(m_live->ComeInRoom(kTable, 1), ZOK);
        ASSERT_EQ(m_events.WaitFor(NetCore2::EV_GS_I_ENTERED_ROOM).w, NetCore2::EV_GS_I_ENTERED_ROOM);
        m_creator->SetGameServerClient(m_live);
    }
    void TearDown() override {
        m_frame.reset();
        m_private.reset();
        m_creator->SetGameServerClient(m_client.get());
        if (m_live) {
            m_live->Wait_Release();
            delete m_live;
        }
        m_server.reset();
        m_threads.Release();
        ChatTest::TearDown();
    }

    template <typename Frame>
    Frame* MakeFrame() {
        auto frame = std::make_unique<Frame>(m_creator.get());
        EXPECT_TRUE(frame->Create(nullptr, u"RightFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &m_host, 11));
        Pump();
        Frame* raw = frame.get();
        m_frame = std::move(frame);
        Page(*raw->GetChatWnd());
        return raw;
    }
    // Types `text` into the chat panel's input and presses Enter.
    void TypeIntoPanel(WebChatWnd& panel, const std::u16string& text) {
        HWND edit = ::GetWindow(panel.GetInput().GetSafeHwnd(), GW_CHILD);
        ASSERT_NE(edit, nullptr);
        panel.SetInputText("");  // a refused line stays: the user clears it first
        ::SetFocus(edit);
        platform::InjectText(text);
        Pump();
        testsupport::PressKey(VK_RETURN);
        Pump();
    }

    // The messages of one kind the server received.
    std::vector<Bytes> Arrived(uint8_t mainId, uint8_t id) {
        std::vector<Bytes> out;
        for (const Bytes& m : m_server->Received())
            if (m.size() >= 4 && (m[2] >> 2) == mainId && m[3] == id) out.push_back(m);
        return out;
    }
    // Waits (pumping this thread) until `count` messages of the kind arrived.
    bool WaitArrived(uint8_t mainId, uint8_t id, size_t count) {
        return testsupport::PumpUntil([&] { return Arrived(mainId, id).size() >= count; });
    }

    ZThreadSystem m_threads;
    std::unique_ptr<vpeer::LobbyServer> m_server;
    vpeer::RecordingSink m_events;
    NetCore2::GameServerClient* m_live = nullptr;
    std::unique_ptr<WndRightFrame> m_frame;
    std::unique_ptr<RecordingPrivateChat> m_private;
};

// What the server checks of a chat request: the head's size is the
// message's, the fixed fields are what this kind carries, and the text
// runs from `textAt` to one zero that ends the message, within `limit`.
std::string CheckedText(const Bytes& m, const Bytes& fields, size_t textAt, size_t limit) {
    EXPECT_EQ(size_t(m[0] | ((m[1] & 0x7F) << 8)), m.size());
    EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + long(textAt)), fields);
    EXPECT_EQ(m.back(), 0);
    const std::string text(m.begin() + long(textAt), m.end() - 1);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_LE(text.size(), limit);
    return text;
}

TEST_F(ChatOnTheWire, AChatLineGoesOutWholeAndEchoedOrIsRefusedAndNeitherSentNorEchoed) {
    const std::string tooLongChat = chattest::SystemLine(WebChatWnd::TooLongText(NetCore2::GS_CHAT_MAX_TEXT).c_str());

    // Each kind: how the user writes a line, what the user sees afterwards
    // (lines and boxes, UTF-8), and where the line arrives.
    struct Kind {
        const char* name;
        size_t limit;
        uint8_t mainId, id;
        Bytes fields;  // the bytes between the head and the text
        size_t textAt;
        std::function<void()> open;
        std::function<void(const std::u16string&)> write;
        std::function<std::vector<std::string>()> seen;
        std::function<std::string(const std::string& gbk)> echo;  // how the echo of a sent line ends
        std::string refusal;                                       // shown for a line too long
    };
    WebChatWnd* panel = nullptr;
    auto panelLines = [&] { return Lines(*panel); };
    const Kind kinds[] = {
        {"table chat", NetCore2::GS_CHAT_MAX_TEXT, 4, 98, Bytes{0, 0, 0}, 7,
         [&] { panel = MakeFrame<WndGameRightFrame>()->GetChatWnd(); },
         [&](const std::u16string& text) {
             Tick(2);
             TypeIntoPanel(*panel, text);
         },
         panelLines, [&](const std::string& gbk) { return " 说：<br>　" + platform::GbkToUtf8(gbk) + "</font><br>"; },
         tooLongChat},
        {"room chat (a game master's line)", NetCore2::GS_CHAT_MAX_TEXT, 4, 3, Bytes{0, 0, 0}, 7,
         [&] {
             auto* frame = MakeFrame<WndHallRightFrame>();
             static_cast<WebChatWndForHall*>(frame->GetChatWnd())->SwitchChatSystem(1);
             panel = frame->GetChatWnd();
         },
         [&](const std::u16string& text) { TypeIntoPanel(*panel, text); }, panelLines,
         [&](const std::string& gbk) { return "】 说：<br>　" + platform::GbkToUtf8(gbk) + "</font><br>"; },
         tooLongChat},
        {"private chat", NetCore2::GS_PRIVATECHAT_MAX_TEXT, 4, 128,
         Bytes{kMe & 0xFF, kMe >> 8, 0, 0, kPeer, 0, 0, 0, 255, 0, 0}, 15,
         [&] {
             m_private = std::make_unique<RecordingPrivateChat>(m_creator.get(), nullptr, 0);
             {
                 UserTableLock lock(m_live);
                 m_private->SetDestUser(m_live->FindUser(kPeer));
             }
             ASSERT_TRUE(m_private->Create(nullptr));
             m_private->ShowWindow(SW_SHOW);
             platform::RecordingBrowser* page = platform::RecordingBrowserOf(m_private->GetChatPage()->GetSafeHwnd());
             ASSERT_NE(page, nullptr);
             page->SetHasDocument(true);
             page->SetFunction(u"addChat");
             page->FireNavigateComplete(u"file:///hall/chat/msg.htm");
             Pump();
         },
         [&](const std::u16string& text) {
             HWND input = ::GetDlgItem(m_private->m_hWnd, DlgPrivateChat::kIdInput);
             ::SetWindowTextW(input, u"");  // a refused line stays: the user clears it first
             ::SetFocus(input);
             platform::InjectText(text);
             Pump();
             m_private->SendMessage(WM_COMMAND, MAKEWPARAM(DlgPrivateChat::kIdSend, BN_CLICKED), 0);
             Pump();
         },
         [&] {
             // The dialog's boxes first (only refusals), then its page.
             std::vector<std::string> seen;
             for (const std::string& box : m_private->messages) seen.push_back(platform::GbkToUtf8(box));
             auto* page = platform::RecordingBrowserOf(m_private->GetChatPage()->GetSafeHwnd());
             for (const auto& call : page->Calls())
                 if (call.name == u"addChat" && !call.args.empty()) seen.push_back(platform::Utf16ToUtf8(call.args[0]));
             return seen;
         },
         [&](const std::string& gbk) { return "我说：" + platform::GbkToUtf8(gbk) + "<br>"; },
         platform::GbkToUtf8(DlgPrivateChat::TooLongText())},
    };

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.open();
        // 150 double-byte characters: the edits take them (they count
        // characters), the protocol does not (300 bytes).
        const std::u16string over(150, u'好');
        // Exactly the limit: double-byte characters and one more byte when odd.
        std::u16string exact(kind.limit / 2, u'好');
        if (kind.limit % 2) exact += u'x';
        const std::string exactGbk = platform::Utf16ToGbk(exact);
        ASSERT_EQ(exactGbk.size(), kind.limit);

        kind.write(over);
        EXPECT_EQ(kind.seen(), std::vector<std::string>{kind.refusal}) << "refused, not echoed";
        if (panel) {
            EXPECT_EQ(panel->GetInputText(), platform::Utf16ToGbk(over)) << "kept for the user";
        }

        // The line at the limit goes out after it; once it has arrived, the
        // refused one has not (one connection, in order).
        kind.write(exact);
        ASSERT_TRUE(WaitArrived(kind.mainId, kind.id, 1));
        const std::vector<Bytes> arrived = Arrived(kind.mainId, kind.id);
        ASSERT_EQ(arrived.size(), 1u) << "only the line at the limit reached the server";
        EXPECT_EQ(CheckedText(arrived[0], kind.fields, kind.textAt, kind.limit), exactGbk) << "whole";
        const std::vector<std::string> seen = kind.seen();
        ASSERT_EQ(seen.size(), 2u);
        const std::string echo = kind.echo(exactGbk);
        EXPECT_EQ(seen[1].substr(seen[1].size() - std::min(seen[1].size(), echo.size())), echo) << "echoed whole";
        m_frame.reset();
        m_private.reset();
        panel = nullptr;
    }
}

// The loudspeaker's dialog stops typing at the protocol's limit, so what
// the box shows is what goes out, whole; a line the frame cannot send is
// said so on the room's chat page rather than vanish with the dialog.
TEST_F(ChatOnTheWire, ALoudspeakerLineIsSentAsTheBoxShowsItOrItsRefusalIsShown) {
    constexpr uint8_t kPropMain = 8, kLoudspeaker = 11;
    auto* frame = MakeFrame<WndHallRightFrame>();
    {
        UserTableLock lock(m_live);
        m_live->GetMyData().props.InitProp(3, 2, 0);  // two loudspeakers held
    }
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 1, 0);
    std::u16string typed;
    platform::SetModalHook([&](HWND modal) {
        if (!dynamic_cast<DlgPropBugle*>(CWnd::FromHandlePermanent(modal))) return;
        platform::InjectClick(testsupport::CenterOf(::GetDlgItem(modal, DlgPropBugle::kIdMessage)));
        platform::PumpMessages();
        platform::InjectText(typed);
        testsupport::PressKey(VK_RETURN);
    });
    const size_t limit = PropCore::PROP_SPEAKER_MAX_TEXT;
    // 300 bytes typed: the box keeps whole characters up to the limit.
    typed = std::u16string(150, u'好');
    frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
    ASSERT_TRUE(WaitArrived(kPropMain, kLoudspeaker, 1));
    const std::string kept = platform::Utf16ToGbk(std::u16string(limit / 2, u'好'));
    // Then exactly the limit.
    typed = std::u16string(limit / 2, u'好') + u"x";
    frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
    ASSERT_TRUE(WaitArrived(kPropMain, kLoudspeaker, 2));
    const std::vector<Bytes> arrived = Arrived(kPropMain, kLoudspeaker);
    ASSERT_EQ(arrived.size(), 2u);
    const Bytes fields{0, 0, 0, 0, 3, 0, 0, 0, 0};
    EXPECT_EQ(CheckedText(arrived[0], fields, 13, limit), kept);
    EXPECT_EQ(CheckedText(arrived[1], fields, 13, limit), kept + "x");
    EXPECT_TRUE(Lines(*frame->GetChatWnd()).empty()) << "no refusal for lines that went out";

    // Without a connection the line cannot go out: the room's page says so.
    NetCore2::BaseUserData base{};
    std::memcpy(base.data, &kMe, 4);
    NetCore2::GameServerClient offline(nullptr, WM_USER + 206, base, nullptr);
    {
        UserTableLock lock(&offline);
        offline.GetMyData().props.InitProp(3, 1, 0);
    }
    m_creator->SetGameServerClient(&offline);
    typed = u"hello";
    frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
    m_creator->SetGameServerClient(m_live);
    platform::SetModalHook(nullptr);
    EXPECT_EQ(Lines(*frame->GetChatWnd()), std::vector<std::string>{chattest::SystemLine(WebChatWnd::kNotSentText)});
    EXPECT_EQ(Arrived(kPropMain, kLoudspeaker).size(), 2u);
}

}  // namespace
