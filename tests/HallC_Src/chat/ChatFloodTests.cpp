// Room chat under a flood, on the built-in browser's chat page: lines of
// every kind (users with faces and colours, a game master, system lines, the
// user's own echo) come from the game server's hall-chat messages through
// the client's queue and the room's right frame onto the page. However many
// arrive before the window thread runs its queue, the page ends as it would
// with each line shown before the next arrived, keeps the last of them in
// order with none twice, and never lays out a line its cap drops at once.
#include "ChatFixture.h"

#include "ChatTables.h"
#include "GameWire.h"
#include "GameServerScript.h"
#include "HallResources.h"
#include "LobbyServer.h"
#include "UserTableLock.h"
#include "WndHallRightFrame.h"

#include "Base/ZThreadSystem.h"
#include "browser/Backend.h"
#include "platform/TestHooks.h"
#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include <cstring>
#include <filesystem>

namespace {

using chattest::ChatTest;
using chattest::G;

constexpr uint8_t kGameMain = 4, kHallChat = 25;
constexpr uint32_t kMe = 1000, kMaster = 5, kFirstSpeaker = 20;
constexpr int kSpeakers = 4;
constexpr size_t kPageKeeps = 500;

// Line `i` of a flood as the server sends it: who says it and what. Each
// text carries its number as "#i#", so the page's lines can be counted.
struct FloodLine {
    uint32_t from;  // 0: a system line
    uint8_t r, g, b;
    std::string text;  // code page 936
};
FloodLine Flood(int i) {
    const std::string n = "#" + std::to_string(i) + "#";
    switch (i % 7) {
    case 0: return {0, 255, 0, 0, G("系统通知") + n};
    case 3: return {kMaster, 0, 0, 0, G("请文明聊天") + n};
    case 5: return {kMe, 0, 0, 0, "mine " + n};  // my own line coming back: not shown again
    default:
        return {kFirstSpeaker + uint32_t(i % kSpeakers), uint8_t(i % 200), 0, 160,
                "say" + n + (i % 2 ? "/wx" : "") + G("大家好") + (i % 4 == 1 ? "<b>&</b>" : "")};
    }
}
bool ShownOnThePage(int i) { return Flood(i).from != kMe; }

// The numbers of the page's lines, top to bottom (-1 for a line without one).
std::vector<int> Numbers(const std::vector<std::u16string>& lines) {
    std::vector<int> out;
    for (const std::u16string& line : lines) {
        const size_t open = line.find(u'#');
        const size_t close = open == std::u16string::npos ? open : line.find(u'#', open + 1);
        out.push_back(close == std::u16string::npos
                          ? -1
                          : std::stoi(platform::Utf16ToUtf8(line.substr(open + 1, close - open - 1))));
    }
    return out;
}

class ChatFloodTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        for (const char* part : {"res", "WinMain"})
            if (std::filesystem::exists(std::filesystem::path(HALL_INSTALL_DIR) / part)) Install(part);
        RegisterHallResources();
        // Room for the whole right frame, so its page can be photographed.
        m_host.MoveWindow(0, 0, 320, 620);
        platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
        platform::SetBrowserInstallationDirectory(m_dir->Path());
        testsupport::WriteFile(m_dir->Path("chat/Face.txt"), "/wx\t<b>[smile]</b>\r\n");
        ASSERT_TRUE(GetChatFaceTable().Load("chat\\Face.txt"));
        SetMyName("me");
        AddUser(kMaster, G("管理员"), true);
        for (int i = 0; i < kSpeakers; ++i) AddUser(kFirstSpeaker + uint32_t(i), "user" + std::to_string(kFirstSpeaker + i), false);
    }
    void TearDown() override {
        if (m_frame) m_frame->DestroyWindow();
        m_frame.reset();
        platform::SetBrowserInstallationDirectory("");
        ChatTest::TearDown();
    }
    void AddUser(uint32_t id, const std::string& gbkName, bool master) {
        NetCore2::GS_UserData user{};
        user.dwUserID = id;
        std::memcpy(user.szNickName, gbkName.data(), std::min(gbkName.size(), sizeof user.szNickName - 1));
        if (master) user.dwRights |= 0x00800000u;
        UserTableLock lock(m_client.get());
        ASSERT_NE(m_client->GetUserDataManage()->AddUser(user), nullptr);
    }
    // A fresh room right frame whose chat page has loaded.
    HWND NewFrame() {
        if (m_frame) m_frame->DestroyWindow();
        m_frame = std::make_unique<WndHallRightFrame>(m_creator.get());
        EXPECT_TRUE(m_frame->Create(nullptr, u"RightFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &m_host, 11));
        const HWND page = m_frame->GetChatWnd()->GetWebChat().GetSafeHwnd();
        EXPECT_TRUE(platform::BrowserWaitIdle(page));
        Pump();
        return page;
    }
    // The game server's hall-chat message for line `i`, as the receive
    // thread hands it to the client.
    void Arrive(int i) {
        const FloodLine line = Flood(i);
        vpeer::Bytes message =
            vpeer::Msg(kGameMain, kHallChat, vpeer::HallChatBody(line.from, line.r, line.g, line.b, line.text));
        ASSERT_EQ(m_client->HandleMessage(message.data(), int(message.size()), nullptr, &m_conn), 0);
    }
    // The numbers of the lines the page keeps after `count` lines.
    static std::vector<int> Kept(int count) {
        std::vector<int> all;
        for (int i = 0; i < count; ++i)
            if (ShownOnThePage(i)) all.push_back(i);
        if (all.size() > kPageKeeps) all.erase(all.begin(), all.end() - long(kPageKeeps));
        return all;
    }
    testsupport::Image Picture(HWND page, const std::string& name) {
        Pump();
        const std::string path = m_dir->Path(name);
        EXPECT_TRUE(platform::SnapshotWindowPng(page, path));
        testsupport::Image image;
        EXPECT_TRUE(testsupport::ReadPng(path, &image));
        return image;
    }

    std::unique_ptr<WndHallRightFrame> m_frame;
};

// The room drains the client's queue on each hall-chat event; a flood that
// arrived before the window thread got to it is drained by one event. The
// page then shows what it shows when each line had its own event and was
// laid out before the next arrived: the same lines, text and picture, the
// last 500 in order and none twice; and it laid out only those 500.
TEST_F(ChatFloodTest, AFloodDrainedAtOnceShowsWhatLinesOneByOneShow) {
    struct Case {
        const char* name;
        int count;
    } const cases[] = {{"fewer lines than the page keeps", 60}, {"more than the page keeps", 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> kept = Kept(c.count);

        HWND page = NewFrame();
        for (int i = 0; i < c.count; ++i) {
            Arrive(i);
            m_frame->UpdateChatList();
            Pump();
        }
        const testsupport::Image oneByOne = Picture(page, "one-by-one.png");
        const std::vector<std::u16string> shown = platform::browser::PageText(page);
        EXPECT_EQ(kept, Numbers(shown));

        page = NewFrame();
        for (int i = 0; i < c.count; ++i) Arrive(i);
        m_frame->UpdateChatList();
        EXPECT_EQ(platform::browser::ChatLinesLaidOut(page), 0u) << "the page lays lines out on its wake-up";
        const testsupport::Image flood = Picture(page, "flood.png");
        EXPECT_EQ(platform::browser::ChatLinesLaidOut(page), uint64_t(kept.size()))
            << "a line pushed out within the flood is never laid out";
        EXPECT_TRUE(testsupport::ImagesMatch(std::string("room-chat-flood-") + std::to_string(c.count), flood, oneByOne));
        EXPECT_EQ(shown, platform::browser::PageText(page));

    }
}

// The whole way from the wire: a game server sends 1,200 hall-chat lines in
// one go over loopback; the client's receive thread queues them and posts
// its events to the room window, which hands them to its right frame. The
// page keeps the last 500, in order, none twice.
class ChatFloodOnTheWire : public ChatFloodTest {
protected:
    static constexpr int kFlood = 1200;

    // Stands in for the room window: the client's hall-chat event drains the
    // client's queue into the right frame, as the room does.
    class RoomWindow : public CWnd {
    public:
        WndHallRightFrame* frame = nullptr;
        std::vector<WPARAM> events;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message != WM_ROOM_CLIENTMSG) return CWnd::WindowProc(message, wParam, lParam);
            events.push_back(wParam);
            if (wParam == NetCore2::EV_GS_HALLCHAT && frame) frame->UpdateChatList();
            return 0;
        }
    };

    void SetUp() override {
        ChatFloodTest::SetUp();
        ASSERT_EQ(0, m_threads.Init());
        vpeer::GameOptions options;
        options.myId = kMe;
        options.companion = false;
        vpeer::UserRec master;
        master.id = kMaster;
        master.nick = G("管理员");
        master.rights = 0x00800000u;
        options.users.push_back(master);
        for (int i = 0; i < kSpeakers; ++i) {
            vpeer::UserRec user;
            user.id = kFirstSpeaker + uint32_t(i);
            user.nick = "user" + std::to_string(user.id);
            options.users.push_back(user);
        }
        // "!flood" as room chat makes the server send the flood at once.
        vpeer::LobbyServer::Script game = vpeer::GameScript(options);
        m_server = std::make_unique<vpeer::LobbyServer>([game](vpeer::PeerConn& c, const vpeer::Bytes& m) {
            const bool hallChat = m.size() > 7 && (m[2] >> 2) == kGameMain && m[3] == 3;
            if (!hallChat || std::string(reinterpret_cast<const char*>(m.data()) + 7) != "!flood") {
                game(c, m);
                return;
            }
            for (int i = 0; i < kFlood; ++i) {
                const FloodLine line = Flood(i);
                c.Send(vpeer::Msg(kGameMain, kHallChat, vpeer::HallChatBody(line.from, line.r, line.g, line.b, line.text)));
            }
        });
        ASSERT_TRUE(m_room.CreateEx(0, AfxRegisterWndClass(0), u"room", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        NetCore2::BaseUserData me{};
        std::memcpy(me.data, &kMe, 4);
        std::memcpy(me.data + 16, "me", 2);
        m_live = new NetCore2::GameServerClient(m_room.GetSafeHwnd(), WM_ROOM_CLIENTMSG, me);
        sockaddr_in addr = m_server->Addr();
        ASSERT_EQ(0, m_live->Init(&m_threads, addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        const BYTE block[16] = {};
        ASSERT_EQ(m_live->LoginEx29("player", block, 0), ZOK);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Saw(NetCore2::EV_GS_MYGAMEDATA); }));
        m_creator->SetGameServerClient(m_live);
    }
    void TearDown() override {
        if (m_frame) m_frame->DestroyWindow();
        m_frame.reset();
        m_creator->SetGameServerClient(m_client.get());
        if (m_live) {
            m_live->Wait_Release();
            delete m_live;
        }
        m_server.reset();
        m_threads.Release();
        if (m_room.GetSafeHwnd()) m_room.DestroyWindow();
        ChatFloodTest::TearDown();
    }
    bool Saw(WPARAM event) const {
        return std::find(m_room.events.begin(), m_room.events.end(), event) != m_room.events.end();
    }

    ZThreadSystem m_threads;
    std::unique_ptr<vpeer::LobbyServer> m_server;
    RoomWindow m_room;
    NetCore2::GameServerClient* m_live = nullptr;
};

TEST_F(ChatFloodOnTheWire, ThePageKeepsTheLastLinesOfAFloodInOrder) {
    const HWND page = NewFrame();
    m_room.frame = m_frame.get();
    ASSERT_EQ(m_live->SendChatData("!flood", 0, 0, 0), ZOK);
    const std::vector<int> kept = Kept(kFlood);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const std::vector<int> numbers = Numbers(platform::browser::PageText(page));
        return !numbers.empty() && numbers.back() == kept.back();
    })) << "the flood's last line never arrived";
    EXPECT_EQ(kept, Numbers(platform::browser::PageText(page)));
}

}  // namespace
