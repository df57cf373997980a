// The room as a user meets it. The lobby's main frame runs on this thread
// in a scratch copy of the installation, logs in from its command line
// through the fake balance and main servers, whose tree holds the test game
// "cards" with one room on the fake game server; avatars come from nginx.
// Everything after the login is done with injected input on the real
// windows: double clicks in the game tree, a click on a seat of the table
// grid, text typed into the in-game chat (read back by selecting the chat
// page), the start button and a card of the game window, the in-game
// frame's close button and the room's exit button. At the end the module
// is released and its library is gone from the process. Time is the manual
// clock, and it stands still while the servers and the downloader answer:
// each tick of the in-game frame counts its ready and idle countdowns down
// and the downloads' time-outs run on the same clock, so ticks taken while
// a server's thread is slow would cost the seat or the pictures. The clock
// moves only by the single ticks that draw the game window.
#include "GameServerScript.h"
#include "LobbyServer.h"
#include "LoopbackNginx.h"

#include "CWndGame.h"
#include "GameCreator.h"
#include "GameHallView.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallResources.h"
#include "HallText.h"
#include "WebChatWnd.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameHallView.h"
#include "WndGameRightFrame.h"
#include "WndHallFrame.h"
#include "WndMain.h"
#include "WndMain_TreeCtrl.h"

#include "controls/CODBBMsg.h"
#include "support/ImageCompare.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include "image/ZImageArgb.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vpeer::Bytes;

constexpr uint32_t kMe = 4711;
constexpr uint16_t kCardsGame = 7;
constexpr uint16_t kTable = 3;
constexpr uint32_t kStockMine = 0x2080F8, kStockAda = 0x20C040, kUploadMine = 0x3060C0, kUploadAda = 0xD06020;

// The frame's parts with the lobby's own panes; what would open a modal
// box, a program or a browser outside is recorded instead.
class UserParts : public HallFrameDefaults {
public:
    int ShowBox(const char* text, const char*, DWORD, bool) override {
        boxes.push_back(platform::GbkToUtf8(text ? text : ""));
        return IDOK;
    }
    bool RunProgram(const std::string& program, const std::vector<std::string>&) override {
        programs.push_back(program);
        return false;
    }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    void UpdateGameList(NetCore2::ServerDataList& tree) override {
        ++treeBuilds;
        HallFrameDefaults::UpdateGameList(tree);
    }
    std::vector<std::string> boxes, programs, urls;
    int treeBuilds = 0;  // one per main-server login
};

// Whether `server` got a message of main id `mainId` and assistant `id`
// whose text at `at` is `text` (any body for an empty text).
bool Got(vpeer::LobbyServer& server, uint8_t mainId, uint8_t id, size_t at = 0, const std::string& text = "") {
    for (const Bytes& m : server.Received()) {
        if (m.size() < 4 || (m[2] >> 2) != mainId || m[3] != id) continue;
        if (text.empty()) return true;
        if (m.size() >= at + text.size() && std::string(m.begin() + long(at), m.begin() + long(at + text.size())) == text)
            return true;
    }
    return false;
}

// The serial blocks of the room logins (LoginEx29) `server` got, in order.
std::vector<vpeer::Serial> RoomLoginBlocks(vpeer::LobbyServer& server) {
    std::vector<vpeer::Serial> blocks;
    for (const Bytes& m : server.Received()) {
        if (m.size() < 46 || (m[2] >> 2) != 4 || m[3] != 107) continue;
        vpeer::Serial block;
        std::copy(m.begin() + 29, m.begin() + 45, block.begin());
        blocks.push_back(block);
    }
    return blocks;
}

bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

// Runs this thread's queue as the lobby's message loop does: each message
// first goes through the pre-translation of its window and the window's
// parents (where the chat input turns Enter into its send command).
int Pump() {
    int ran = 0;
    MSG msg;
    while (ran < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ++ran;
    }
    return ran;
}

testsupport::Image Solid(int size, uint32_t colour) { return testsupport::Image::Solid(size, size, colour); }

class RoomAsUser : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetVirtualScreen(1024, 768);
        platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
        platform::SetBrowserImageDecoder([](const uint8_t* data, size_t size, platform::BrowserImage* out) {
            return ZImageDecodeArgb(data, size, out->width, out->height, out->pixels);
        });
        for (const char* part : {"Reslist.ini", "client.ini", "WinMain", "common", "res", "login", "Hall", "chat", "images",
                                 "cards"})
            if (fs::exists(fs::path(HALL_INSTALL_DIR) / part)) Install(part);
        fs::create_directories(HALL_SNAPSHOT_DIR);

        // The web server: nginx behind the web-jump address, made a path
        // per page and user so that each has a file of its own. Ada and I
        // have uploaded pictures; the guests show their stock pictures.
        const std::string docroot = m_dir.Path("web");
        fs::create_directories(docroot);
        std::string error;
        ASSERT_TRUE(m_nginx.Start(docroot, &error)) << error;
        fs::create_directories(m_dir.Path("avatar"));
        ASSERT_TRUE(testsupport::WritePng(m_dir.Path("avatar/0.png"), Solid(48, kStockMine)));
        ASSERT_TRUE(testsupport::WritePng(m_dir.Path("avatar/3.png"), Solid(48, kStockAda)));

        StartServers();
        std::string reslist = testsupport::ReadFile("Reslist.ini");
        Replace(reslist, "http://127.0.0.1/jump/GameClient.aspx?sort=%d&part=%d&x=%d&y=%d",
                "http://127.0.0.1:" + std::to_string(m_nginx.Port()) + "/jump/%d/%d/%d/%d");
        ASSERT_TRUE(testsupport::WriteFile("Reslist.ini", reslist));
        ASSERT_TRUE(testsupport::WriteFile("client.ini", "[bserver]\nbaln_name=localhost\nbaln_ip=127.0.0.1\nbaln_port=" +
                                                             std::to_string(m_balance->Port()) + "\n"));
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
        const HallConfig& config = *GetHallConfig();
        auto file = [&](const std::string& address) {
            const size_t host = address.find("127.0.0.1:");
            const size_t path = address.find('/', host == std::string::npos ? 0 : host);
            const std::string out = docroot + (path == std::string::npos ? std::string("/none") : address.substr(path));
            fs::create_directories(fs::path(out).parent_path());
            return out;
        };
        for (const std::string& page : {config.GetIndexUrl(), config.GetAdUrl(true), config.GetAdUrl(false)})
            ASSERT_TRUE(testsupport::WriteFile(file(page), "<html><body><p>Kestova</p></body></html>"));
        ASSERT_TRUE(testsupport::WritePng(file(config.GetAvatarDownloadUrl(int(kMe))), Solid(48, kUploadMine)));
        ASSERT_TRUE(testsupport::WritePng(file(config.GetAvatarDownloadUrl(5001)), Solid(48, kUploadAda)));
        RegisterHallResources();
        // A box of the room's (a refused login's, say) waits for a hand that
        // never comes: it is noted and closed, so the test fails instead.
        platform::SetModalHook([this](HWND modal) {
            auto* box = dynamic_cast<COD::CODBBMsg*>(CWnd::FromHandlePermanent(modal));
            if (!box) return;
            m_roomBoxes.push_back(platform::GbkToUtf8(box->FormatText()));
            box->EndDialog(IDOK);
        });
    }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        Pump();
        m_balance.reset();
        m_main.reset();
        m_game.reset();
        m_nginx.Stop();
    }

    void Install(const std::string& relative) {
        std::error_code ec;
        fs::copy(fs::path(HALL_INSTALL_DIR) / relative, fs::path(m_dir.Path()) / relative, fs::copy_options::recursive,
                 ec);
        ASSERT_FALSE(ec) << relative << ": " << ec.message();
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
    }

    // The game server with Ada standing in the room (she sits beside me when
    // I sit down) and two guests at table 2; the main server whose tree
    // holds "Cards" with its room on that server, and which gives me a new
    // serial block at each login that the game server asks of my room
    // login; the balance server.
    void StartServers() {
        vpeer::GameOptions game;
        game.myId = kMe;
        game.serials = m_serials;
        vpeer::UserRec ada;
        ada.id = 5001;
        ada.nick = "Ada";
        ada.money = 1200;
        ada.score = 40;
        ada.b50 = 1;  // an uploaded picture
        ada.w52 = 3;
        ada.room = 0;  // standing in the room
        ada.seat = 0;
        game.users = {ada};
        for (const vpeer::UserRec& u : vpeer::SeatedUsers(2, 2, 5101, "guest")) game.users.push_back(u);
        game.hand = "7H QS 3D 9C AS";
        game.resultAfterPlay = true;
        game.result = "win 10";
        m_game = std::make_unique<vpeer::LobbyServer>(vpeer::GameScript(game));

        vpeer::MainOptions main;
        main.userId = kMe;
        main.serials = m_serials;
        main.bulkTree = vpeer::OneGameTree(m_game->Port(), kCardsGame, "Cards", "cards", "Cards room", 3);
        m_main = std::make_unique<vpeer::LobbyServer>(vpeer::MainScript(main));
        m_balance = std::make_unique<vpeer::LobbyServer>(vpeer::BalanceScript(0x7F000001, m_main->Port()));
    }

    // Opens the folders down to the room and double-clicks it, as the user
    // does, and runs the queue until the room has logged in at its game
    // server (true) or put up a box (false: a refused login's, after which
    // the frame releases the module and the room with it).
    bool EnterRoom(WndHallFrame& frame, WndMain_TreeCtrl& tree) {
        for (const char* folder : {"Card games", "Cards"}) {
            HTREEITEM item = FindItem(tree, tree.GetRootItem(), folder);
            if (!item) return false;
            if (!(tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) DoubleClick(ItemPoint(tree, item));
        }
        HTREEITEM item = FindItem(tree, tree.GetRootItem(), "Cards room");
        if (!item) return false;
        const size_t boxes = m_roomBoxes.size();
        DoubleClick(ItemPoint(tree, item));
        auto room = [&]() -> WndGameHall* {
            GameCreator* creator = frame.GetModuleTable().GetCount() == 1 ? frame.GetModuleTable().GetRunningCreator()
                                                                          : nullptr;
            return creator ? creator->GetWndHall() : nullptr;
        };
        return PumpUntil([&] { return m_roomBoxes.size() > boxes || (room() && !room()->NoReconnect()); }) &&
               m_roomBoxes.size() == boxes;
    }
    // Leaves the room by its exit button, as the user does.
    bool LeaveRoom(WndHallFrame& frame) {
        GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
        auto* top = creator && creator->GetWndHall()
                        ? dynamic_cast<WndGameHallView*>(creator->GetWndHall()->GetParts().GetHallViewWnd())
                        : nullptr;
        if (!top) return false;
        Click(Middle(top->GetButton(WndGameHallView::kIdExit)));
        return PumpUntil([&] { return frame.GetModuleTable().GetCount() == 0; });
    }

    // One step of time: the manual clock moves by one tick of the in-game
    // frame (its countdowns count and it draws) and the queue runs.
    void Tick() {
        m_clock->Advance(WndGameFrame::kTickMs);
        Pump();
    }
    // Runs the queue with the clock still until `done`: whatever is awaited
    // comes from the servers' threads or the downloader, never from a time
    // step. A real-time watchdog of a minute guards against a hung run
    // only.
    template <class Done>
    bool PumpUntil(Done done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static POINT ScreenPoint(HWND window, POINT client) {
        ::ClientToScreen(window, &client);
        return client;
    }
    static POINT Middle(CWnd& window) {
        CRect r;
        window.GetWindowRect(&r);
        return POINT{r.CenterPoint().x, r.CenterPoint().y};
    }
    // A click as a hand makes it: the pointer moves there, then presses.
    static void Click(POINT screen) {
        platform::InjectMouse(platform::MouseAction::Move, screen);
        Pump();
        platform::InjectClick(screen);
        Pump();
    }
    // Two clicks at one instant of the clock: a double click.
    static void DoubleClick(POINT screen) {
        Click(screen);
        platform::InjectClick(screen);
        Pump();
    }
    static void Snapshot(HWND window, const std::string& name) {
        EXPECT_TRUE(platform::SnapshotWindowPng(window, std::string(HALL_SNAPSHOT_DIR) + "/" + name)) << name;
    }

    // The tree item whose text starts with `text` (UTF-8), or null.
    static HTREEITEM FindItem(CTreeCtrl& tree, HTREEITEM from, const std::string& text) {
        for (HTREEITEM item = from; item; item = tree.GetNextSiblingItem(item)) {
            WCHAR buffer[256] = {};
            TVITEMW it{};
            it.mask = TVIF_TEXT;
            it.hItem = item;
            it.pszText = buffer;
            it.cchTextMax = 255;
            tree.GetItem(&it);
            const std::string shown = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer));
            if (shown.compare(0, text.size(), text) == 0) return item;
            if (HTREEITEM child = tree.GetChildItem(item))
                if (HTREEITEM found = FindItem(tree, child, text)) return found;
        }
        return nullptr;
    }
    static POINT ItemPoint(CTreeCtrl& tree, HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, TRUE);
        return ScreenPoint(tree.GetSafeHwnd(), POINT{r.left + 8, r.CenterPoint().y});
    }

    // The chat page's text as a user gets it: a drag over the whole page
    // selects it.
    static std::string PageText(HWND page) {
        RECT r{};
        ::GetClientRect(page, &r);
        const POINT from = ScreenPoint(page, POINT{1, 1}), to = ScreenPoint(page, POINT{r.right - 2, r.bottom - 2});
        platform::InjectMouse(platform::MouseAction::Move, from);
        platform::InjectMouse(platform::MouseAction::LeftDown, from);
        platform::InjectMouse(platform::MouseAction::Move, to);
        platform::InjectMouse(platform::MouseAction::LeftUp, to);
        Pump();
        std::u16string selected;
        if (platform::BrowserCall(page, u"GetSelectedText", {}, &selected) != platform::BrowserCallResult::Done)
            return "<no page>";
        return platform::Utf16ToUtf8(selected);
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    // The test game's own reading of its table window (exported by the module).
    struct CardReader {
        int (*state)(CWndGame*, char*, int) = nullptr;
        int (*point)(CWndGame*, int, POINT*) = nullptr;
    };
    CardReader Reader() const {
        CardReader r;
        // Found in the loaded module without adding a reference to it.
        void* module = ::dlopen(m_dir.Path("cards/cards.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!module) return r;
        r.state = reinterpret_cast<int (*)(CWndGame*, char*, int)>(::dlsym(module, "CardGame_State"));
        r.point = reinterpret_cast<int (*)(CWndGame*, int, POINT*)>(::dlsym(module, "CardGame_Point"));
        ::dlclose(module);
        return r;
    }
    std::string TableState(CWndGame* game) const {
        char text[512] = {};
        CardReader r = Reader();
        return r.state && r.state(game, text, sizeof text) ? platform::GbkToUtf8(text) : std::string("<none>");
    }

    testsupport::ScratchDir m_dir{"roomuser", testsupport::ScratchDir::Enter::Yes};
    inet_test::LoopbackNginx m_nginx;
    std::shared_ptr<vpeer::SerialBook> m_serials = std::make_shared<vpeer::SerialBook>();
    std::vector<std::string> m_roomBoxes;  // UTF-8
    std::unique_ptr<vpeer::LobbyServer> m_game, m_main, m_balance;
    platform::ScopedManualClock m_clock;
};

TEST_F(RoomAsUser, EntersSitsPlaysChatsAndLeaves) {
    UserParts parts;
    WndHallFrame frame("WinMain\\WndMain.ini", &parts);
    frame.SetCommandLineAccount("player", "secret");
    ASSERT_TRUE(frame.Create(GetHallConfig()->szHallDlgName, CRect(0, 0, 1024, 740), nullptr, 0, 0));
    frame.ShowWindow(SW_SHOW);

    // Logged in: the game tree holds the room.
    WndMain_TreeCtrl* tree = parts.GetMainPane() ? parts.GetMainPane()->GetTreeCtrl() : nullptr;
    ASSERT_NE(nullptr, tree);
    ASSERT_TRUE(PumpUntil([&] { return FindItem(*tree, tree->GetRootItem(), "Cards room") != nullptr; }));
    // Open the folders down to the room, as the user does.
    for (const char* folder : {"Card games", "Cards"}) {
        HTREEITEM item = FindItem(*tree, tree->GetRootItem(), folder);
        ASSERT_NE(nullptr, item) << folder;
        if (!(tree->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) DoubleClick(ItemPoint(*tree, item));
        EXPECT_TRUE(tree->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) << folder;
    }
    HTREEITEM roomItem = FindItem(*tree, tree->GetRootItem(), "Cards room");
    ASSERT_NE(nullptr, roomItem);
    Snapshot(frame.GetSafeHwnd(), "roomuser-1-tree.png");

    // A double click on the room: the version check, the module loaded
    // from "cards\", the room's tab, its connection and login.
    const std::string modulePath = m_dir.Path("cards/cards.dll");
    EXPECT_FALSE(Mapped(modulePath));
    DoubleClick(ItemPoint(*tree, roomItem));
    ASSERT_TRUE(PumpUntil([&] { return frame.GetModuleTable().GetCount() == 1; }))
        << "no module started; boxes: " << ::testing::PrintToString(parts.boxes) << "\n"
        << testsupport::ReadFile("debug.log");
    EXPECT_TRUE(Mapped(modulePath));
    GameCreator* creator = frame.GetModuleTable().GetRunningCreator();
    ASSERT_NE(nullptr, creator);
    WndGameHall* room = creator->GetWndHall();
    ASSERT_TRUE(room && room->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect(); })) << "the room did not log in";
    EXPECT_TRUE(frame.GetButton(IDC_HALL_MODULETAB).IsWindowVisible());
    auto* top = dynamic_cast<WndGameHallView*>(room->GetParts().GetHallViewWnd());
    ASSERT_NE(nullptr, top);
    GameHallView& grid = top->GetHallView();
    ASSERT_TRUE(PumpUntil([&] { return grid.GetGrid().tables > 0; }));
    Pump();
    Snapshot(frame.GetSafeHwnd(), "roomuser-2-room.png");

    // A click on the first seat of table 3: the server seats me, Ada sits
    // beside me, and the in-game frame opens.
    const CPoint cell = grid.GetGrid().CellOrigin(kTable);
    const CRect seat = grid.GetSeatLayout().seat[0];
    POINT seatPoint{cell.x + seat.CenterPoint().x, cell.y + seat.CenterPoint().y - grid.GetScrollPosition()};
    Click(ScreenPoint(grid.GetSafeHwnd(), seatPoint));
    ASSERT_TRUE(PumpUntil([&] {
        WndGameFrame* f = creator->GetWndGameFrame();
        return f && f->GetSafeHwnd() && f->IsWindowVisible() && f->GetUserData(2) != nullptr;
    })) << "no in-game frame";
    WndGameFrame* gameFrame = creator->GetWndGameFrame();
    CWndGame* game = gameFrame->GetGameWnd();
    ASSERT_TRUE(game && game->GetSafeHwnd());
    EXPECT_TRUE(Got(*m_game, 4, 2) || Got(*m_game, 4, 6));
    // The frame's first drawing asks for both seats' pictures; they come
    // from the downloader's thread while the clock stands still.
    Tick();
    ASSERT_TRUE(PumpUntil([&] { return game->HasAvatar(1) && game->HasAvatar(2); })) << "avatars";
    Tick();
    Snapshot(gameFrame->GetSafeHwnd(), "roomuser-3-seated.png");

    // Chat: a line typed into the in-game chat and sent with Enter goes out
    // as table chat and shows on the page at once; the server's copy of it
    // adds no second line.
    WndGameRightFrame* right = gameFrame->GetRightFrame();
    ASSERT_TRUE(right && right->GetChatWnd());
    WebChatWnd* chat = right->GetChatWnd();
    const HWND page = chat->GetWebChat().GetSafeHwnd();
    Click(Middle(chat->GetInput()));
    platform::InjectText(u"good luck");
    Pump();
    testsupport::PressKey(VK_RETURN);
    Pump();
    EXPECT_EQ("", chat->GetInputText());
    EXPECT_EQ(1, Count(PageText(page), "player 说：")) << PageText(page);
    ASSERT_TRUE(PumpUntil([&] { return Got(*m_game, 4, 98, 7, std::string("good luck") + '\0'); }))
        << "the line did not reach the server";
    int sent = 0;
    for (const Bytes& m : m_game->Received()) sent += (m[2] >> 2) == 4 && (m[3] == 98 || m[3] == 3);
    EXPECT_EQ(1, sent) << "chat messages sent";

    // The start button: the server begins the game and deals. The deal
    // comes after the server's copy of the chat line on the connection, so
    // once the hand shows (no clock step: it arrives as an event) the copy
    // has been handled too.
    CardReader reader = Reader();
    ASSERT_TRUE(reader.state && reader.point);
    POINT start{};
    ASSERT_TRUE(reader.point(game, -1, &start)) << TableState(game);
    Click(ScreenPoint(game->GetSafeHwnd(), start));
    ASSERT_TRUE(PumpUntil([&] { return TableState(game).rfind("7H QS 3D 9C AS|", 0) == 0; })) << TableState(game);
    EXPECT_TRUE(Got(*m_game, 4, 96));
    const std::string text = PageText(page);
    EXPECT_EQ(1, Count(text, "player 说：")) << text;
    EXPECT_EQ(1, Count(text, "good luck")) << text;
    Tick();
    Snapshot(gameFrame->GetSafeHwnd(), "roomuser-4-chat-and-deal.png");

    // A click on the second card plays it; the server's echo lands in the
    // middle with the result line.
    POINT card{};
    ASSERT_TRUE(reader.point(game, 1, &card));
    Click(ScreenPoint(game->GetSafeHwnd(), card));
    ASSERT_TRUE(PumpUntil([&] { return TableState(game).find("|QS|") != std::string::npos; })) << TableState(game);
    EXPECT_TRUE(Got(*m_game, 9, 5, 4, std::string("play QS") + '\0'));
    ASSERT_TRUE(PumpUntil([&] { return TableState(game).find("win 10") != std::string::npos; })) << TableState(game);
    EXPECT_EQ("7H 3D 9C AS|QS|本局结果：win 10", TableState(game));
    Tick();
    Snapshot(gameFrame->GetSafeHwnd(), "roomuser-5-played.png");

    // Leave: the in-game frame's close button (the game is over: no
    // question), then the room's exit button.
    COD::CODCaptionButton* close = gameFrame->GetCaptionButton(COD::kIdCaptionClose);
    ASSERT_TRUE(close && close->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return !creator->GetGameServerClient()->IsPlaying(); }));
    Click(Middle(*close));
    ASSERT_TRUE(PumpUntil([&] { return creator->GetWndGameFrame() == nullptr || !creator->GetWndGameFrame()->GetSafeHwnd(); }));
    ASSERT_TRUE(PumpUntil([&] { return Got(*m_game, 4, 97); })) << "the table was not left";
    Pump();
    Snapshot(frame.GetSafeHwnd(), "roomuser-6-back-in-room.png");

    Click(Middle(top->GetButton(WndGameHallView::kIdExit)));
    ASSERT_TRUE(PumpUntil([&] { return frame.GetModuleTable().GetCount() == 0; })) << "the module was not released";
    EXPECT_EQ(-1, frame.GetRuningModule());
    EXPECT_FALSE(frame.GetButton(IDC_HALL_MODULETAB).IsWindowVisible());
    EXPECT_FALSE(Mapped(modulePath)) << "the module's library is still loaded";
    Snapshot(frame.GetSafeHwnd(), "roomuser-7-left.png");
    EXPECT_TRUE(parts.boxes.empty()) << parts.boxes.front();
    frame.DestroyWindow();
}

// The block the main server gives with my data at login goes with every
// room login until the next main-server login: the room entered after the
// main server's connection was cut and the lobby logged in again carries
// the new block, and the game server, which asks for the latest, lets it in.
TEST_F(RoomAsUser, TheRoomLoginCarriesTheSerialOfTheLatestMainServerLogin) {
    UserParts parts;
    WndHallFrame frame("WinMain\\WndMain.ini", &parts);
    frame.SetCommandLineAccount("player", "secret");
    ASSERT_TRUE(frame.Create(GetHallConfig()->szHallDlgName, CRect(0, 0, 1024, 740), nullptr, 0, 0));
    frame.ShowWindow(SW_SHOW);
    WndMain_TreeCtrl* tree = parts.GetMainPane() ? parts.GetMainPane()->GetTreeCtrl() : nullptr;
    ASSERT_NE(nullptr, tree);
    ASSERT_TRUE(PumpUntil([&] { return parts.treeBuilds == 1; }));
    const vpeer::Serial first = m_serials->Current(kMe);
    ASSERT_NE(vpeer::Serial{}, first);

    // In the room: its login carried the block, and the server let it in.
    ASSERT_TRUE(EnterRoom(frame, *tree)) << "the room did not log in: " << ::testing::PrintToString(m_roomBoxes);
    EXPECT_EQ(std::vector<vpeer::Serial>{first}, RoomLoginBlocks(*m_game));
    ASSERT_TRUE(LeaveRoom(frame));

    // The main server's connection ends; choosing the room logs in again,
    // and the main server hands out a new block.
    frame.GetSession()->GetMainServer()->Release();
    ASSERT_TRUE(PumpUntil([&] { return frame.GetSession()->IsCut(); }));
    HTREEITEM item = FindItem(*tree, tree->GetRootItem(), "Cards room");
    ASSERT_NE(nullptr, item);
    DoubleClick(ItemPoint(*tree, item));
    ASSERT_TRUE(PumpUntil([&] { return parts.treeBuilds == 2; })) << "no second login";
    const vpeer::Serial second = m_serials->Current(kMe);
    ASSERT_NE(first, second);
    EXPECT_EQ(0, frame.GetModuleTable().GetCount());

    // The room entered now carries the new block.
    ASSERT_TRUE(EnterRoom(frame, *tree)) << "the room did not log in again: "
                                         << ::testing::PrintToString(m_roomBoxes);
    EXPECT_EQ((std::vector<vpeer::Serial>{first, second}), RoomLoginBlocks(*m_game));
    ASSERT_TRUE(LeaveRoom(frame));
    EXPECT_TRUE(parts.boxes.empty()) << parts.boxes.front();
    EXPECT_TRUE(m_roomBoxes.empty()) << m_roomBoxes.front();
    frame.DestroyWindow();
}

}  // namespace
