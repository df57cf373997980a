// The frame's module table with fake modules in a scratch installation:
// the three version checks, the start with its parameter block, refusals,
// the release, and the paths a server or a config file may not reach.
#include "GameModuleTable.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameHallView.h"
#include "platform/CodePage.h"
#include "platform/Module.h"
#include "platform/User.h"
#include "platform/classlib/ClassLib.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

// Maps a fake build's name to its shared object under FAKE_MODULE_DIR, so "fake_v7" becomes
// "<dir>/fake_v7.so". Each name is one build of FakeModule.cpp; the tests expect fake_v9 to answer
// 9 from export 2.
std::string FakeModule(const char* name) { return std::string(FAKE_MODULE_DIR) + "/" + name + ".so"; }

void Install(const std::string& module, const std::string& target) {
    // copy_file does not make missing folders, so the target's parent comes first;
    // overwrite_existing lets a loop case replace the copy an earlier case left, and any failure
    // throws and fails the test.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(module, target, std::filesystem::copy_options::overwrite_existing);
}

// The table and the site see GBK bytes, so expected texts written in UTF-8 here are converted
// before comparing.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The parameter block as a module author declares it from the contract's
// table, apart from the lobby's header: what a module built that way reads.
struct ContractParam {
    uint32_t serverIp;
    uint16_t serverPort;
    uint32_t roomId;
    // The test checks that the user record starts right after these 36 bytes.
    char configPath[36];
    // Tests mark bytes 0 and 507 of this record to see that the whole record was copied.
    uint8_t user[512];
    void* threads;
    void* frame;
    void* login;
    uint32_t gameKind;
    uint32_t matchServer;
    char moneyName[7];
    char moneyUnit[7];
    uint32_t reserved;
    uint32_t gameId;
    char gameName[128];
    char roomName[128];
};

// One CheckGameVer call as the site saw it; operator== and the stream operator let EXPECT_EQ
// compare and print it.
struct Check {
    uint32 port;
    uint32 version;
    bool operator==(const Check& o) const { return port == o.port && version == o.version; }
};
std::ostream& operator<<(std::ostream& out, const Check& c) { return out << "(" << c.port << ", " << c.version << ")"; }

// A site that records every callback in a vector for the tests to compare, and owns a popup frame
// window that room windows are created under.
class RecordingSite : public GameModuleSite {
public:
    RecordingSite() {
        // The frame must exist before any start, as CreateRoomWindow parents rooms to it; the user
        // record is zeroed so the block copied from it holds only bytes a test set.
        frame.CreateEx(0, nullptr, u"frame", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr);
        std::memset(&user, 0, sizeof user);
    }
    ~RecordingSite() override { frame.DestroyWindow(); }

    void CheckGameVer(uint32 port, uint32 version) override { checks.push_back({port, version}); }
    // A null text is kept as nullopt, which the first test's "hidden" case expects as the last
    // info.
    void ShowInfomation(const char* text) override { infos.push_back(text ? std::optional<std::string>(text) : std::nullopt); }
    // With defaultSort 0 and n 12 this gives (1 << 16) + 12 = 65548, kPort12; n 143 gives 65679,
    // the shared-module port.
    uint32 GetPortID(uint32 n) const override { return ((defaultSort + 1) << 16) + n; }
    void SetMainStatus(int status) override { statuses.push_back(status); }
    bool IsLoginValid() const override { return loginValid; }
    // Fixed pointer values that nothing dereferences; they let a test see that the frame's part of
    // the block reaches the module unchanged, as 0x2000 does below.
    void FillFrameParam(GameCreator::_Param& param) override {
        param.userData = user;
        param.pThreadSystem = reinterpret_cast<ZThreadSystem*>(0x1000);
        param.pHallFrame = reinterpret_cast<WndHallFrame*>(0x2000);
        param.pLoginInfo = reinterpret_cast<_LOGIN_ACCOUNT_INFO*>(0x3000);
    }
    // Records title and id before creating, so refused or failed creations still show what was
    // asked; the result is the room's own Create.
    bool CreateRoomWindow(WndGameHall* room, const std::u16string& title, UINT id) override {
        titles.push_back(title);
        ids.push_back(id);
        RECT rect{0, 0, 800, 560};
        return room->Create(nullptr, title.c_str(), WS_CHILD | WS_VISIBLE, rect, &frame, id);
    }
    void ShowModuleTab(int index, const char* text, bool show) override {
        // The text is read only when the tab is shown; a hidden tab is recorded with empty text.
        tabs.push_back({index, show ? std::string(text) : std::string(), show});
    }
    void RunGameModule(int index) override { shown.push_back(index); }
    void PushRecentGame(uint16 id) override { recent.push_back(id); }
    // An id missing from the tree gives an empty name, which the titles test uses for a game that
    // left the tree.
    std::string GetGameName(uint32 id) const override {
        auto it = games.find(id);
        return it == games.end() ? std::string() : it->second;
    }

    struct Tab {
        int index;
        std::string text;
        bool show;
    };
    CWnd frame;
    NetCore2::BaseUserData user;
    uint32 defaultSort = 0;
    // Set false to make StartGame refuse the start.
    bool loginValid = true;
    std::vector<Check> checks;
    std::vector<std::optional<std::string>> infos;
    std::vector<int> statuses;
    std::vector<std::u16string> titles;
    std::vector<UINT> ids;
    std::vector<Tab> tabs;
    std::vector<int> shown;
    std::vector<uint16> recent;
    std::map<uint32, std::string> games;  // the tree's games by id
};

// A game folder: "config.txt" with the given rows (key TAB value CR LF),
// the files it names, and a module.
struct GameFolder {
    // By default a complete folder whose SoftVer 7 matches the fake_v7 module, so each case
    // changes one thing.
    std::string dir = "cards";
    std::string softVer = "7";
    std::string main = "cards\\cards.dll";
    const char* module = "fake_v7";
    // Each false flag leaves out that file; config false leaves out config.txt only.
    bool config = true, icon = true, level = true, table = true, playing = true;
};

// Lays the folder under the scratch root; the module is always copied as "cards.dll" whatever main
// says, and the other files hold placeholder text.
void Lay(const ScratchDir& root, const GameFolder& g) {
    const std::string d = root.Path(g.dir) + "/";
    std::filesystem::create_directories(d);
    if (g.module) Install(FakeModule(g.module), d + "cards.dll");
    if (g.icon) WriteFile(d + "cards.ico", "icon");
    if (g.level) WriteFile(d + "level.txt", "level");
    if (g.table) WriteFile(d + "table.txt", "table");
    if (g.playing) WriteFile(d + "playing.txt", "playing");
    // Without a config the other files are still laid, so only its absence differs.
    if (!g.config) return;
    // Paths in config.txt are relative to the installation and use backslashes, e.g.
    // "cards\cards.ico".
    const std::string p = g.dir + "\\";
    WriteFile(d + "config.txt", "icon\t" + p + "cards.ico\r\nSoftVer\t" + g.softVer + "\r\nmain\t" + g.main +
                                    "\r\nlevel\t" + p + "level.txt\r\ntable_data\t" + p + "table.txt\r\nplaying\t" +
                                    p + "playing.txt\r\n");
}

GameListData Record(const std::string& dir, uint32 gameId = 12) {
    GameListData data;
    std::memset(&data, 0, sizeof data);
    // The record is zeroed first, so copying at most size - 1 bytes leaves it terminated even for
    // a directory name that is too long.
    std::strncpy(data.szGameDir, dir.c_str(), sizeof data.szGameDir - 1);
    std::strcpy(data.szName, Gbk("斗地主").c_str());
    std::strcpy(data.szSecondName, "room-a");
    data.dwGameID = gameId;
    data.dwServerIP = 0x7F000001;
    data.wServerPort = 6000;
    data.wNodeID = 301;
    return data;
}

// The loaded-library count is taken at SetUp and must be back to it at TearDown, so every load a
// test makes has to be undone. The root is entered, so relative paths such as "cards\config.txt"
// resolve inside it.
class GameModuleTableTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = platform::LoadedModuleCount(); }
    void TearDown() override { EXPECT_EQ(platform::LoadedModuleCount(), baseline) << "a library stayed loaded"; }

    ScratchDir root{"modules", ScratchDir::Enter::Yes};
    size_t baseline = 0;
};

const uint32 kPort12 = (1u << 16) + 12;

// Each case reports exactly one check; only a complete folder whose module answers 7 reports 7,
// any other gap reports 0. The last info shows how far the check got.
TEST_F(GameModuleTableTest, ComeInGameHallReportsTheInstalledVersionOnlyWhenEverythingIsThere) {
    struct Case {
        const char* what;
        GameFolder folder;
        uint32 version;
        const char* lastInfo;  // null: hidden
    } cases[] = {
        {"all present, module matches", {}, 7, "验证客户端游戏模块版本......"},
        {"no config.txt", [] { GameFolder g; g.config = false; return g; }(), 0, "获取新游戏......"},
        {"SoftVer 12a", [] { GameFolder g; g.softVer = "12a"; return g; }(), 0, "获取新游戏......"},
        {"SoftVer empty", [] { GameFolder g; g.softVer = ""; return g; }(), 0, "获取新游戏......"},
        {"icon missing", [] { GameFolder g; g.icon = false; return g; }(), 0, "验证客户端游戏模块版本......"},
        {"playing missing", [] { GameFolder g; g.playing = false; return g; }(), 0, "验证客户端游戏模块版本......"},
        {"level missing", [] { GameFolder g; g.level = false; return g; }(), 0, "验证客户端游戏模块版本......"},
        {"module is newer", [] { GameFolder g; g.module = "fake_v9"; return g; }(), 0, "验证客户端游戏模块版本......"},
        {"no export 2", [] { GameFolder g; g.module = "fake_noversion"; return g; }(), 0,
         "验证客户端游戏模块版本......"},
        {"library missing", [] { GameFolder g; g.module = nullptr; return g; }(), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh entered folder per case, so no file of an earlier case is seen.
        ScratchDir install{"game", ScratchDir::Enter::Yes};
        Lay(install, c.folder);
        RecordingSite site;
        GameModuleTable table(site);
        GameListData data = Record("cards");
        EXPECT_EQ(table.ComeInGameHall(&data), 1);
        ASSERT_EQ(site.checks.size(), 1u);
        EXPECT_EQ(site.checks[0], (Check{kPort12, c.version}));
        ASSERT_FALSE(site.infos.empty());
        if (c.lastInfo) {
            EXPECT_EQ(site.infos.back(), Gbk(c.lastInfo));
        } else {
            EXPECT_EQ(site.infos.back(), std::nullopt);
            // Only a library that does not load is logged, with the system's code (126).
            EXPECT_NE(testsupport::ReadFile(install.Path("debug.log")).find(Gbk("ComeInGameHall() 启动游戏模块失败1！(0x7e)")),
                      std::string::npos);
        }
        // A version check reads export 2 and must unload the library before returning.
        EXPECT_EQ(platform::LoadedModuleCount(), baseline);
    }
}

TEST_F(GameModuleTableTest, ServerAndConfigPathsOutsideTheInstallationCountAsMissing) {
    // The installation is a folder below the scratch root; a module sits
    // beside it, reachable only by leaving the installation.
    Install(FakeModule("fake_v7"), root.Path("outside.dll"));
    std::filesystem::create_directories(root.Path("install"));
    // Working inside "install" makes ".." leave the installation, where outside.dll would load if
    // a path were followed.
    ASSERT_EQ(chdir(root.Path("install").c_str()), 0);
    const std::string outside = root.Path("outside.dll");
    struct Case {
        const char* what;
        std::string dir;      // as the tree gives it
        std::string main;     // as config.txt gives it
    } cases[] = {
        {"dir ..", "..", "cards\\cards.dll"},
        {"dir with a separator", "cards\\sub", "cards\\cards.dll"},
        {"dir with a slash", "cards/sub", "cards\\cards.dll"},
        {"dir absolute", root.Path("install/cards"), "cards\\cards.dll"},
        {"dir of 17 characters", "cardscardscardsca", "cards\\cards.dll"},
        {"dir wildcard", "car*", "cards\\cards.dll"},
        {"main above the installation", "cards", "..\\outside.dll"},
        {"main through ..", "cards", "cards\\..\\..\\outside.dll"},
        {"main absolute", "cards", outside},
        {"main drive", "cards", "C:\\outside.dll"},
        {"main wildcard", "cards", "cards\\*.dll"},
        {"main over 127 characters", "cards", "cards\\" + std::string(122, 'x') + ".dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt each case, so one case's files never serve another.
        std::filesystem::remove_all("cards");
        std::filesystem::create_directories("cards");
        // A long-named copy too, so the last case would load if it were not refused.
        Install(FakeModule("fake_v7"), "cards/cards.dll");
        Install(FakeModule("fake_v7"), "cards/" + std::string(122, 'x') + ".dll");
        for (const char* f : {"cards/cards.ico", "cards/level.txt", "cards/table.txt", "cards/playing.txt"})
            WriteFile(f, "x");
        WriteFile("cards/config.txt", "icon\tcards\\cards.ico\r\nSoftVer\t7\r\nmain\t" + c.main +
                                          "\r\nlevel\tcards\\level.txt\r\ntable_data\tcards\\table.txt\r\n"
                                          "playing\tcards\\playing.txt\r\n");
        RecordingSite site;
        GameModuleTable table(site);
        GameListData data = Record(c.dir);
        table.ComeInGameHall(&data);
        ASSERT_EQ(site.checks.size(), 1u);
        // A refused path counts as a missing module, version 0, not as an error of its own.
        EXPECT_EQ(site.checks[0].version, 0u);
        // The start is refused too, and nothing stays registered.
        EXPECT_EQ(table.StartGame(&data), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
    // The fixture above is sound: with a plain directory and name it loads.
    RecordingSite site;
    GameModuleTable table(site);
    WriteFile("cards/config.txt", "icon\tcards\\cards.ico\r\nSoftVer\t7\r\nmain\tcards\\cards.dll\r\nlevel\t"
                                  "cards\\level.txt\r\ntable_data\tcards\\table.txt\r\nplaying\tcards\\playing.txt\r\n");
    GameListData data = Record("cards");
    table.ComeInGameHall(&data);
    EXPECT_EQ(site.checks.at(0).version, 7u);
    // Back to the root the fixture entered, before its cleanup.
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
}

// VerifyPublicModule checks newgame\newgame.dll under port 143; any failure reports version 0.
TEST_F(GameModuleTableTest, SharedModuleCheck) {
    struct Case {
        const char* what;
        const char* module;  // installed as newgame\newgame.dll, or none
        uint32 version;
        const char* lastInfo;
    } cases[] = {
        {"missing", nullptr, 0, "获取新游戏......"},
        {"present", "fake_v9", 9, "验证客户端通用模块版本......"},
        {"no export 2", "fake_noversion", 0, "获取新游戏......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir install{"shared", ScratchDir::Enter::Yes};
        if (c.module) Install(FakeModule(c.module), install.Path("newgame/newgame.dll"));
        RecordingSite site;
        GameModuleTable table(site);
        EXPECT_EQ(table.VerifyPublicModule(nullptr), 1);
        // DefaultSort 0: ((0 + 1) << 16) + 143.
        ASSERT_EQ(site.checks.size(), 1u);
        EXPECT_EQ(site.checks[0], (Check{65679, c.version}));
        // The info names the shared module only when its version was read.
        EXPECT_EQ(site.infos.back(), Gbk(c.lastInfo));
    }
}

// ComeInGameHallEx checks the folder's own files and SoftVer with no library present; the
// fixture's count check shows nothing was loaded.
TEST_F(GameModuleTableTest, OwnFilesCheckOnTheSharedModuleLoadsNothing) {
    struct Case {
        const char* what;
        GameFolder folder;
        uint32 version;
    } cases[] = {
        {"all present", [] { GameFolder g; g.module = nullptr; g.softVer = "5"; return g; }(), 5},
        {"table missing", [] { GameFolder g; g.module = nullptr; g.table = false; return g; }(), 0},
        {"icon missing", [] { GameFolder g; g.module = nullptr; g.icon = false; return g; }(), 0},
        {"SoftVer x", [] { GameFolder g; g.module = nullptr; g.softVer = "x"; return g; }(), 0},
        {"no config", [] { GameFolder g; g.module = nullptr; g.config = false; return g; }(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir install{"own", ScratchDir::Enter::Yes};
        Lay(install, c.folder);
        RecordingSite site;
        GameModuleTable table(site);
        GameListData data = Record("cards");
        EXPECT_EQ(table.ComeInGameHallEx(&data), 1);
        // The main status is set once, to 3, whatever the files.
        EXPECT_EQ(site.statuses, std::vector<int>{3});
        ASSERT_EQ(site.checks.size(), 1u);
        EXPECT_EQ(site.checks[0], (Check{kPort12, c.version}));
    }
}

TEST_F(GameModuleTableTest, TitlesNameTheGameAndTheRoomOfTheEnteredRoom) {
    // The tree's record of a room holds the room's name and the room's
    // folder on the server. The block, the room window, the tab and the
    // title lines name the game (from the tree) and the room.
    struct Case {
        const char* what;
        uint32 type;       // the record's node type
        bool treeKnowsGame;
        const char* game;  // expected names (UTF-8)
        const char* room;
    } cases[] = {
        {"a room of a game in the tree", 5, true, "斗地主", "欢乐一区"},
        {"a room whose game left the tree", 5, false, "欢乐一区", "欢乐一区"},
        {"a record of another kind keeps its two names", 4, true, "欢乐一区", "cards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir install{"titles", ScratchDir::Enter::Yes};
        Lay(install, GameFolder{});
        RecordingSite site;
        if (c.treeKnowsGame) site.games[12] = Gbk("斗地主");
        GameModuleTable table(site);
        GameListData data = Record("cards");
        // Node type 5 marks a room; with another type both names are kept as the record gives
        // them.
        data.dwType = c.type;
        std::strcpy(data.szName, Gbk("欢乐一区").c_str());
        std::strcpy(data.szSecondName, "cards");
        ASSERT_EQ(table.StartGame(&data), 1);
        GameCreator* creator = table.GetRunningCreator();
        ASSERT_NE(creator, nullptr);
        EXPECT_EQ(std::string(creator->GetParam().szGameName), Gbk(c.game));
        EXPECT_EQ(std::string(creator->GetParam().szRoomName), Gbk(c.room));
        // The room window's title is the game name, converted from GBK to UTF-16.
        EXPECT_EQ(site.titles, std::vector<std::u16string>{platform::GbkToUtf16(Gbk(c.game))});
        ASSERT_EQ(site.tabs.size(), 1u);
        EXPECT_EQ(site.tabs[0].text, Gbk(c.game));
        const std::string title = std::string(c.game) + " >>> " + c.room + " [房间]";
        EXPECT_EQ(WndGameHallView(creator).GetTitleText(), Gbk(title.c_str()));
        // Both title lines are built from the creator's block alone.
        EXPECT_EQ(WndGameFrame("hall\\gameframe\\gameframe.ini", creator).GetTitleText(), Gbk(title.c_str()));
        // Released so the fixture's count check passes.
        EXPECT_EQ(table.ReleaseGameModule(nullptr), 1);
    }
}

TEST_F(GameModuleTableTest, StartFillsTheBlockShowsTheTabAndReleaseUnloads) {
    Lay(root, GameFolder{});
    RecordingSite site;
    // Marking both ends of the record shows the whole record is copied, not a prefix.
    site.user.data[0] = 0x67;
    site.user.data[507] = 0x12;
    GameModuleTable table(site);
    GameListData data = Record("cards");
    // With these flags the block carries dwGameKind 1 and dwMatchServer 1.
    data.wFlags = GAMEFLAG_MONEY | GAMEFLAG_QUEUE | GAMEFLAG_MATCH;

    // The test's own load keeps the module's counters alive across the table's unload.
    HMODULE keep = LoadLibraryA("cards\\cards.dll");
    ASSERT_NE(keep, nullptr);
    // Reads the module's copy of the last block export 1 got, so the block is checked as the
    // module saw it.
    auto lastParam = reinterpret_cast<const GameCreator::_Param* (*)()>(GetProcAddress(keep, "FakeModule_LastParam"));
    auto counts = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(keep, "FakeModule_Counts"));
    ASSERT_TRUE(lastParam && counts);

    ASSERT_EQ(table.StartGame(&data), 1);
    EXPECT_EQ(table.GetCount(), 1);
    const GameCreator::_Param& p = *lastParam();
    EXPECT_EQ(p.dwServerIP, 0x7F000001u);
    EXPECT_EQ(p.wServerPort, 6000);
    EXPECT_EQ(p.dwRoomID, 301u);
    EXPECT_STREQ(p.szConfigPath, "cards\\config.txt");
    EXPECT_EQ(p.userData.data[0], 0x67);
    EXPECT_EQ(p.userData.data[507], 0x12);
    EXPECT_EQ(p.userData.zero[0], 0);
    EXPECT_EQ(p.pHallFrame, reinterpret_cast<WndHallFrame*>(0x2000));
    EXPECT_EQ(p.dwGameKind, 1u);
    EXPECT_EQ(p.dwMatchServer, 1u);
    EXPECT_EQ(p.dwGameID, 12u);
    EXPECT_EQ(std::string(p.szGameName), Gbk("斗地主"));
    EXPECT_STREQ(p.szRoomName, "room-a");
    // A module declared from the contract's table finds every field where
    // the lobby put it, the user record after a 36-byte path above all.
    ContractParam seen;
    // Sizes only; the field-by-field reads after the copy check each offset.
    static_assert(sizeof seen == sizeof p, "the contract's block and the lobby's are one size");
    std::memcpy(&seen, &p, sizeof seen);
    EXPECT_EQ(seen.serverIp, 0x7F000001u);
    EXPECT_EQ(seen.roomId, 301u);
    EXPECT_STREQ(seen.configPath, "cards\\config.txt");
    EXPECT_EQ(seen.user[0], 0x67);
    EXPECT_EQ(seen.user[507], 0x12);
    EXPECT_EQ(seen.frame, reinterpret_cast<void*>(0x2000));
    EXPECT_EQ(seen.gameKind, 1u);
    EXPECT_EQ(seen.gameId, 12u);
    EXPECT_STREQ(seen.roomName, "room-a");
    EXPECT_EQ(site.titles, std::vector<std::u16string>{u"斗地主"});
    // The first room window gets id 1280.
    EXPECT_EQ(site.ids, std::vector<UINT>{1280});
    ASSERT_EQ(site.tabs.size(), 1u);
    EXPECT_TRUE(site.tabs[0].show);
    EXPECT_EQ(site.tabs[0].text, Gbk("斗地主"));
    // RunGameModule(0) shows the started module; -1 is appended on release.
    EXPECT_EQ(site.shown, std::vector<int>{0});
    // The game id 12 is pushed to the recent list.
    EXPECT_EQ(site.recent, std::vector<uint16>{12});
    GameCreator* creator = table.GetRunningCreator();
    ASSERT_NE(creator, nullptr);
    ASSERT_NE(creator->GetWndHall(), nullptr);
    EXPECT_TRUE(::IsWindow(creator->GetWndHall()->GetSafeHwnd()));

    // One module at a time.
    EXPECT_EQ(table.StartGame(&data), 0);
    // The refused second start leaves the count and the ids unchanged.
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_EQ(site.ids.size(), 1u);

    // Another creator releases nothing.
    EXPECT_EQ(table.ReleaseGameModule(reinterpret_cast<GameCreator*>(0x10)), 1);
    // A creator that is not the running one is ignored, yet the call still returns 1.
    EXPECT_EQ(table.GetCount(), 1);

    // Null releases whatever is running.
    EXPECT_EQ(table.ReleaseGameModule(nullptr), 1);
    EXPECT_EQ(table.GetCount(), 0);
    // Releasing hides the tab and runs -1.
    EXPECT_EQ(site.shown, (std::vector<int>{0, -1}));
    EXPECT_FALSE(site.tabs.back().show);
    int created = 0, released = 0;
    // One creator made and one deleted, through export 3's Release then delete.
    counts(&created, &released);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(released, 1);
    // Nothing left to release.
    EXPECT_EQ(table.ReleaseGameModule(nullptr), 1);
    // A second release with nothing running calls the site no further.
    EXPECT_EQ(site.shown.size(), 2u);

    // Room windows count on through the process: the next start gets 1281.
    ASSERT_EQ(table.StartGame(&data), 1);
    // Ids keep counting across starts within the process.
    EXPECT_EQ(site.ids, (std::vector<UINT>{1280, 1281}));
    EXPECT_EQ(table.ReleaseGameModule(table.GetRunningCreator()), 1);
    EXPECT_EQ(table.GetCount(), 0);
    // Freed last, so the count is back to the baseline at TearDown.
    EXPECT_TRUE(FreeLibrary(keep));
}

// Each refusal must leave no module counted, no tab and no shown index; only a module whose
// creator exists but makes no room window deletes a creator.
TEST_F(GameModuleTableTest, RefusedStartsLeaveNothingLoadedOrRunning) {
    struct Case {
        const char* what;
        const char* module;
        bool loginValid;
        bool nullRecord;
        int created, released;  // creators the module made and deleted
    } cases[] = {
        {"invalid login", "fake_v7", false, false, 0, 0},
        {"no record", "fake_v7", true, true, 0, 0},
        {"null creator", "fake_nullcreator", true, false, 0, 0},
        {"no room window", "fake_nullroom", true, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir install{"refused", ScratchDir::Enter::Yes};
        GameFolder g;
        g.module = c.module;
        Lay(install, g);
        // The test's own load keeps the module's counters readable after the table has unloaded
        // its copy.
        HMODULE keep = LoadLibraryA("cards\\cards.dll");
        ASSERT_NE(keep, nullptr);
        auto counts = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(keep, "FakeModule_Counts"));
        RecordingSite site;
        site.loginValid = c.loginValid;
        GameModuleTable table(site);
        GameListData data = Record("cards");
        // A null record is refused before anything is loaded.
        EXPECT_EQ(table.StartGame(c.nullRecord ? nullptr : &data), 0);
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_TRUE(site.tabs.empty());
        EXPECT_TRUE(site.shown.empty());
        int created = -1, released = -1;
        counts(&created, &released);
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(platform::LoadedModuleCount(), baseline + 1);  // only the test's own load
        // Undoes the test's load before the next case.
        EXPECT_TRUE(FreeLibrary(keep));
    }
}

TEST_F(GameModuleTableTest, LeavingTheRoomAsksTheFrameToReleaseTheModule) {
    Lay(root, GameFolder{});
    RecordingSite site;
    GameModuleTable table(site);
    GameListData data = Record("cards");
    ASSERT_EQ(table.StartGame(&data), 1);
    WndGameHall* room = table.GetRunningCreator()->GetWndHall();
    ::SendMessageW(room->GetSafeHwnd(), WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_LEAVE, 0);
    MSG msg;
    // The room posts the request to the frame's queue rather than handling it, so it is found by
    // peeking the frame's messages.
    ASSERT_TRUE(::PeekMessageW(&msg, site.frame.GetSafeHwnd(), WM_HALL_GAMEMODULEMSG, WM_HALL_GAMEMODULEMSG, PM_REMOVE));
    EXPECT_EQ(msg.wParam, ROOM_TO_FRAME_LEAVE);
    // lParam carries the creator the frame should release, the one running.
    EXPECT_EQ(reinterpret_cast<GameCreator*>(msg.lParam), table.GetRunningCreator());
    EXPECT_FALSE(room->IsBusy());
    // Released with the creator from the message, as the frame would on receiving it.
    table.ReleaseGameModule(reinterpret_cast<GameCreator*>(msg.lParam));
    EXPECT_EQ(table.GetCount(), 0);
}

}  // namespace
