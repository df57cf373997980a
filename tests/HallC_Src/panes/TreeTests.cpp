// The game and service tree built from a server tree made in code: shape,
// order, texts, icons and what it asks of the main pane.
#include "PaneFixture.h"
#include "TreeFixture.h"

#include "WndMain_TreeCtrl.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"

#include <filesystem>

namespace {

using panetest::AddDir;
using panetest::AddRoom;
using panetest::DumpTree;
using panetest::NotifyHost;

// Encodes the low `bytes` bytes of v, least significant first, so Le(7, 2) gives 07 00. Higher
// bytes are dropped.
std::string Le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
    return out;
}

class TreeTest : public panetest::PaneTest {
protected:
    // A fatal failure here skips the test body. The list starts empty, so each test must fill it
    // before building.
    void SetUp() override {
        PaneTest::SetUp();
        host = static_cast<NotifyHost*>(Host(400, 600));
        ASSERT_TRUE(tree.CreateTree(CRect(0, 0, 300, 600), host, 81));
        // The tree keeps a pointer to this fixture's list. Members are destroyed in reverse order,
        // so list outlives tree.
        tree.SetServerList(&list);
    }

    // Directories (one arrives before its parent, one has none), a game
    // past id 500, a match and an area node, a service node, and rooms.
    void Fill() {
        AddDir(list, 0, 1, 0, 0, "大厅");
        // Shows as icon 2, which fits GetLevel2TypeIconID giving 1 for 200 and 8 for 207.
        AddDir(list, 1, 2, 201, 0, "棋牌游戏");
        AddDir(list, 2, 10, 0, 7, "象棋");
        // Name id 600 puts this game past 500, and it appears in no dump.
        AddDir(list, 2, 11, 0, 600, "新游戏");
        // Kind 82 falls in the match range 80 to 89 and kind 95 in the area range 90 to 109; the
        // dumps show them with icons 11 and 10.
        AddDir(list, 1, 12, 82, 0, "比赛专区");
        AddDir(list, 2, 13, 95, 0, "华东区");
        // Both service entries carry name id 0x400, but only the one with nonzero kind reaches the
        // service list.
        AddDir(list, 1, 20, 5, 0x400, "客服中心");
        AddDir(list, 1, 21, 0, 0x400, "无类别服务");
        // Directory 15 comes before its parent 14 yet ends up under it. Directory 16's parent 99
        // never exists, so it and room 104 are left out of the tree.
        AddDir(list, 14, 15, 0, 8, "围棋");
        AddDir(list, 1, 14, 0, 3, "休闲");
        AddDir(list, 99, 16, 0, 9, "孤儿");
        // RoomSpec order is id, game directory, game id, name, folder, tag, order byte, users, max
        // users, flags. The dump lists 101 (order 1) before 100 and 102 (order 2).
        AddRoom(list, {100, 10, 7, "一号房", "chess", "", 2, 4, 30});
        AddRoom(list, {101, 10, 7, "二号房", "chess2", "", 1, 30, 30});
        AddRoom(list, {102, 10, 7, "三号房", "", "", 2, 18, 30, 0x80});
        // The only room with a tag; its flags 0x801 give icon 13, the same as 0x0001.
        AddRoom(list, {103, 15, 8, "围棋房", "../go", "New", 0, 19, 30, 0x801});
        AddRoom(list, {104, 16, 9, "孤儿房", "orphan", "", 0, 1, 30});
    }

    // The config names an icon inside the game's folder, and copying a picture there marks chess
    // installed with its own icon, index 24.
    void InstallChess() {
        ASSERT_TRUE(testsupport::WriteFile(m_dir->Path("chess/config.txt"), "icon\tchess\\chess.ico\r\nSoftVer\t3\r\n"));
        std::filesystem::copy_file(m_dir->Path("res/icon/138.ico"), m_dir->Path("chess/chess.ico"));
    }

    // Recent(7, 3) writes the ten bytes 01 00 00 00 07 00 03 00 00 00, and the load must report
    // one entry.
    void Recent(uint16 game, uint32 count) {
        ASSERT_TRUE(testsupport::WriteFile(m_dir->Path("user/player/gamelist.dat"),
                                           Le(1, 4) + Le(game, 2) + Le(count, 4)));
        ASSERT_EQ(tree.LoadRecentGame("player"), 1);
    }

    // Depth-first search with a stack of sibling chains. A whole chain is checked before its
    // children, and the chain pushed last is searched first. So with a recent game, "象棋" matches
    // the copy under its directory, not under the recent node. "围棋" matches the game before its
    // room.
    HTREEITEM Find(const char* utf8Prefix) {
        const std::u16string prefix = platform::Utf8ToUtf16(utf8Prefix);
        std::vector<HTREEITEM> stack{tree.GetRootItem()};
        while (!stack.empty()) {
            HTREEITEM item = stack.back();
            stack.pop_back();
            for (; item; item = tree.GetNextSiblingItem(item)) {
                const GameListData* record = tree.FindRecord(item);
                if (record && platform::GbkToUtf16(record->szName).rfind(prefix, 0) == 0) return item;
                stack.push_back(tree.GetChildItem(item));
            }
        }
        return nullptr;
    }

    // A point 4 pixels inside the item's text, halfway down, in screen coordinates for injected
    // input. GetItemRect fails for items scrolled out of view.
    POINT ScreenPoint(HTREEITEM item) {
        RECT rect{};
        EXPECT_TRUE(tree.GetItemRect(item, &rect, TRUE));
        POINT p{rect.left + 4, (rect.top + rect.bottom) / 2};
        ::ClientToScreen(tree.GetSafeHwnd(), &p);
        return p;
    }

    std::vector<testsupport::RecordedMessage> TakePosted() {
        platform::PumpMessages();
        return host->Take();
    }

    NotifyHost* host = nullptr;
    NetCore2::ServerDataList list;
    WndMain_TreeCtrl tree;
};

TEST_F(TreeTest, GameListShapeOrderAndFillTexts) {
    Fill();
    // A recent game id 7 adds the extra second-level node. Without it that node is absent, as
    // dump[1] in the next test shows.
    Recent(7, 3);
    InstallChess();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    // The installed game shows its own icon, appended after the 24.
    const std::vector<std::string> expected = {
        "Kestova游戏列表 #0",
        "  我的游戏 #9",
        "    象棋 #24",
        "      二号房(满座) #12",
        "      一号房(空闲) #12",
        "      三号房(普通) #17",
        "  棋牌游戏 #2",
        "    象棋 #24",
        "      二号房(满座) #12",
        "      一号房(空闲) #12",
        "      三号房(普通) #17",
        "    华东区 #10",
        "  比赛专区 #11",
        "  休闲 #0",
        "    围棋 #22",
        "      围棋房(拥挤) #13",
    };
    // Fill texts follow users against max users, as in RoomFillTexts. Room icons follow flags: 12
    // for none, 17 for 0x80, 13 for 0x801.
    EXPECT_EQ(DumpTree(tree), expected);

    // The root's title lives in the tree, not in the server tree's node.
    EXPECT_STREQ(list.GetDirById(1)->GetName(), platform::Utf8ToGbk("大厅").c_str());

    const GameListData* chess = tree.FindRecord(Find("象棋"));
    ASSERT_NE(chess, nullptr);
    EXPECT_EQ(chess->dwType, uint32(GameListData::TYPE_GAME));
    EXPECT_STREQ(chess->szGameDir, "chess");  // from its first room by node id
    EXPECT_EQ(chess->bInstalled, 1u);
    const GameListData* go = tree.FindRecord(Find("围棋"));
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->szGameDir, "");  // "../go" is no plain directory name
    EXPECT_EQ(go->bInstalled, 0u);
    EXPECT_EQ(go->wHighlight, WndMain_TreeCtrl::HIGHLIGHT_GREEN);
    EXPECT_EQ(go->bNewGame, 1u);
    const GameListData* top = tree.FindRecord(Find("棋牌"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->wHighlight, WndMain_TreeCtrl::HIGHLIGHT_BOLD);
    const GameListData* room = tree.FindRecord(Find("一号房"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->dwType, uint32(GameListData::TYPE_ROOM));
    // The address and port are RoomSpec's defaults.
    EXPECT_EQ(room->dwServerIP, 0x7F000001u);
    EXPECT_EQ(room->wServerPort, 19100);
    EXPECT_EQ(room->wNodeID, 100);
    EXPECT_EQ(room->dwGameID, 7u);
    EXPECT_STREQ(room->szSecondName, "chess");
    EXPECT_STREQ(room->szGameDir, "chess");
    EXPECT_EQ(room->bInstalled, 1u);
}

TEST_F(TreeTest, WithoutRecentGamesOrAListTheTreeIsPlainOrEmpty) {
    // With no list attached, building returns 0 and leaves the tree empty.
    tree.ResetList();
    EXPECT_EQ(tree.UpdateGameList(), 0);
    EXPECT_EQ(tree.GetCount(), 0u);
    tree.SetServerList(&list);
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    const std::vector<std::string> dump = DumpTree(tree);
    ASSERT_GE(dump.size(), 2u);
    EXPECT_EQ(dump[1], "  棋牌游戏 #2");
    EXPECT_EQ(dump[2], "    象棋 #22");  // not installed: the game icon
    tree.ResetList();
    EXPECT_EQ(tree.GetCount(), 0u);
    // After ResetList the filled list is no longer rebuilt; SetServerList must be called again
    // first.
    EXPECT_EQ(tree.UpdateGameList(), 0);
}

TEST_F(TreeTest, UserCountsFollowTheServerTree) {
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    // Room 100 becomes full and room 101 nearly empty. Their fill texts swap, but their places,
    // set by the order byte, stay.
    list.SetUsersById(100, 30);
    list.SetUsersById(101, 2);
    EXPECT_GT(tree.UpdateGameUser(), 0u);
    std::vector<std::string> dump = DumpTree(tree);
    EXPECT_EQ(dump[3], "      二号房(空闲) #12");
    EXPECT_EQ(dump[4], "      一号房(满座) #12");

    // With counts shown: every item with its users, directories summed,
    // full rooms marked.
    tree.SetShowServerUsers(1);
    tree.UpdateGameUser();
    dump = DumpTree(tree);
    const std::vector<std::string> expected = {
        "Kestova游戏列表(69) #0",  "  棋牌游戏(50) #2",         "    象棋(50) #22",
        "      二号房(2) #12",      "      一号房(30)<满> #12", "      三号房(18) #17",
        "    华东区(0) #10",        "  比赛专区(0) #11",        "  休闲(19) #0",
        "    围棋(19) #22",         "      围棋房(19) #13",
    };
    // Worked totals: chess is 2 + 30 + 18 = 50, go is 19, and the root is 50 + 0 + 19 = 69. Only
    // the room at 30 of 30 gets the mark.
    EXPECT_EQ(dump, expected);

    // The service list takes no counts.
    ASSERT_EQ(tree.UpdateServiceList(), 1);
    EXPECT_EQ(tree.UpdateGameUser(), 0u);
}

TEST_F(TreeTest, ServiceListHoldsOnlyKindedServiceNodes) {
    Fill();
    ASSERT_EQ(tree.UpdateServiceList(), 1);
    EXPECT_EQ(DumpTree(tree), (std::vector<std::string>{"Kestova服务列表 #0", "  客服中心 #16"}));
    // Switching lists also switches the shown-list state, and the service root is left expanded.
    EXPECT_EQ(tree.GetShownList(), WndMain_TreeCtrl::ShownList::Service);
    EXPECT_TRUE(tree.GetItemState(tree.GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TreeTest, SelectionChoosesThePageAndTellsThePane) {
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    // Drops what building posted, so each case sees only what its own selection posts.
    TakePosted();
    struct Case {
        const char* item;
        const char* url;
    } const cases[] = {
        {"Kestova", "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=1&x=0&y=0"},
        {"比赛专区", "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=20&x=0&y=82"},
        {"象棋", "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=3&x=0&y=7"},
        {"一号房", "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=3&x=0&y=7"},
        // A directory keeps the page shown before.
        {"棋牌游戏", "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=3&x=0&y=7"},
    };
    // In each URL, y is 82 for the match node of kind 82 and 7 for chess and its room, whose game
    // id is 7. The directory case follows the room, so the page it keeps is the chess one.
    for (const Case& c : cases) {
        ASSERT_TRUE(tree.SelectItem(Find(c.item))) << c.item;
        EXPECT_STREQ(tree.GetNavigateUrl(), c.url) << c.item;
        // Each selection posts exactly one navigate request with lParam 0, even when the URL is
        // unchanged.
        EXPECT_EQ(TakePosted(), (std::vector<testsupport::RecordedMessage>{{WM_TREEMAIN_MSG, TREEMAIN_NAVIGATE, 0}})) << c.item;
    }
    ASSERT_EQ(tree.UpdateServiceList(), 1);
    ASSERT_TRUE(tree.SelectItem(Find("客服中心")));
    EXPECT_STREQ(tree.GetNavigateUrl(), "http://127.0.0.1/jump/GameClient.aspx?sort=0&part=5&x=0&y=0");
}

TEST_F(TreeTest, DoubleClickAsksToEnterARoomOrFetchAGame) {
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    struct Case {
        const char* item;
        std::vector<testsupport::RecordedMessage> posted;
    } const cases[] = {
        {"一号房", {{WM_TREEMAIN_MSG, TREEMAIN_ENTER_GAME, 0}}},
        {"围棋", {{WM_TREEMAIN_MSG, TREEMAIN_UPDATE_GAME, 0}}},  // a game not installed
        {"棋牌游戏", {}},                     // a directory: game id 0
    };
    for (const Case& c : cases) {
        HTREEITEM item = Find(c.item);
        ASSERT_TRUE(tree.SelectItem(item)) << c.item;
        // GetItemRect below fails for hidden items, so the item is scrolled into view first.
        tree.EnsureVisible(item);
        TakePosted();
        RECT rect{};
        ASSERT_TRUE(tree.GetItemRect(item, &rect, TRUE));
        // Sent straight to the tree, so the point is in tree client coordinates.
        tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 4, (rect.top + rect.bottom) / 2));
        std::vector<testsupport::RecordedMessage> posted = TakePosted();
        // Posts with wParam 2 are dropped before comparing, so only the other requests are
        // checked.
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [](const testsupport::RecordedMessage& p) { return p.wParam == 2; }),
                     posted.end());
        EXPECT_EQ(posted, c.posted) << c.item;
        GameListData current{};
        tree.GetGameListData(&current);
        EXPECT_EQ(current.hItem, item) << c.item;
    }
    InstallChess();
    // Refreshes the node with game id 7 after its files appear, with no full rebuild.
    tree.UpdateOneGameNode(7);
    HTREEITEM chess = Find("象棋");
    EXPECT_EQ(tree.FindRecord(chess)->bInstalled, 1u);
    tree.SelectItem(chess);
    TakePosted();
    RECT rect{};
    ASSERT_TRUE(tree.GetItemRect(chess, &rect, TRUE));
    tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rect.left + 4, (rect.top + rect.bottom) / 2));
    for (const testsupport::RecordedMessage& p : TakePosted()) EXPECT_EQ(p.wParam, 2u);  // installed: nothing to fetch
}

TEST_F(TreeTest, ContextMenuByNodeType) {
    struct Case {
        uint32 type;
        std::vector<UINT> commands;
    } const table[] = {
        {GameListData::TYPE_ROOT, {32808, 32807}}, {GameListData::TYPE_DIRECTORY, {32807}},
        {GameListData::TYPE_MATCH, {}},            {GameListData::TYPE_GAME, {32808, 32807}},
        {GameListData::TYPE_ROOM, {32806}},        {0, {}},
    };
    // Each type maps to a fixed list of command ids in menu order. A match node and type 0 get
    // none.
    for (const Case& c : table) EXPECT_EQ(WndMain_TreeCtrl::MenuCommandsForType(c.type), c.commands) << c.type;

    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    struct Click {
        const char* item;
        UINT answer;
        std::vector<testsupport::RecordedMessage> posted;
    } const clicks[] = {
        {"一号房", 32806, {{WM_TREEMAIN_MSG, TREEMAIN_ENTER_GAME, 0}}},
        {"象棋", 32808, {{WM_TREEMAIN_MSG, TREEMAIN_UPDATE_GAME, 1}}},
        {"象棋", 0, {}},
    };
    for (const Click& c : clicks) {
        HTREEITEM item = Find(c.item);
        tree.EnsureVisible(item);
        platform::PumpMessages();
        TakePosted();
        // The popup returns this queued answer. 0 means closed without a choice, which posts
        // nothing.
        platform::SetTrackPopupMenuAnswers({c.answer});
        // A real right press and release over the item, so the tree's own handling selects it, as
        // checked below.
        platform::InjectMouse(platform::MouseAction::RightDown, ScreenPoint(item));
        platform::InjectMouse(platform::MouseAction::RightUp, ScreenPoint(item));
        std::vector<testsupport::RecordedMessage> posted = TakePosted();
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [](const testsupport::RecordedMessage& p) { return p.wParam == 2; }),
                     posted.end());
        // Choosing 32808 on chess posts the update request with lParam 1, while a double click on
        // a game not installed posts lParam 0.
        EXPECT_EQ(posted, c.posted) << c.item << " " << c.answer;
        EXPECT_EQ(tree.GetSelectedItem(), item) << c.item;
    }
    // The open/close entry toggles the item.
    HTREEITEM game = Find("象棋");
    const bool open = tree.GetItemState(game, TVIS_EXPANDED) & TVIS_EXPANDED;
    platform::SetTrackPopupMenuAnswers({32807});
    platform::InjectMouse(platform::MouseAction::RightDown, ScreenPoint(game));
    platform::InjectMouse(platform::MouseAction::RightUp, ScreenPoint(game));
    platform::PumpMessages();
    EXPECT_NE(bool(tree.GetItemState(game, TVIS_EXPANDED) & TVIS_EXPANDED), open);
}

TEST_F(TreeTest, AGamesNameIsFoundByItsIdForTheRoomTitles) {
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    EXPECT_EQ(tree.GetGameName(7), platform::Utf8ToGbk("象棋"));
    EXPECT_EQ(tree.GetGameName(8), platform::Utf8ToGbk("围棋"));
    EXPECT_EQ(tree.GetGameName(600), "") << "a game past id 500 is not in the tree";
    EXPECT_EQ(tree.GetGameName(42), "");
    // A room's record names the room and its folder, not the game.
    const GameListData* room = tree.FindRecord(Find("一号房"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(std::string(room->szName), platform::Utf8ToGbk("一号房"));
    EXPECT_EQ(tree.GetGameName(room->dwGameID), platform::Utf8ToGbk("象棋"));
}

TEST_F(TreeTest, TheSelectedRowKeepsItsExpandButtonAndIcon) {
    // With the focus the selected row is filled in the selection colour
    // from its icon to the right edge; the expand button and the lines to
    // its left stay as the tree drew them, and the icon is drawn again.
    Fill();
    ASSERT_EQ(tree.UpdateGameList(), 1);
    const HTREEITEM chess = Find("象棋");
    ASSERT_NE(chess, nullptr);
    // The parent is expanded so the row is visible, and chess collapsed so its button shows a plus
    // sign.
    tree.Expand(tree.GetParentItem(chess), TVE_EXPAND);
    tree.Expand(chess, TVE_COLLAPSE);
    ASSERT_TRUE(tree.SelectItem(chess));
    tree.SetFocus();
    platform::PumpMessages();
    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots";
    std::filesystem::create_directories(folder);
    const std::string png = folder + "/hall_tree_selected.png";
    ASSERT_TRUE(platform::SnapshotWindowPng(tree.GetSafeHwnd(), png));
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::ReadPng(png, &shot));
    // COLORREF keeps red in the low byte, so it is rebuilt as 0xRRGGBB to match the masked pixel.
    // For example, RGB(1, 2, 3) is 0x030201 and becomes 0x010203.
    auto count = [&](const RECT& r, COLORREF colour) {
        const uint32_t rgb = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += (shot.at(x, y) & 0xFFFFFF) == rgb;
        return n;
    };
    RECT text{};
    ASSERT_TRUE(tree.GetItemRect(chess, &text, TRUE));
    // Allows a 16-pixel icon plus 3 pixels before the text. With the text at x 60, the icon strip
    // is 41 to 60.
    const int iconLeft = text.left - 16 - 3;
    const RECT left{0, text.top, iconLeft, text.bottom};
    const RECT icon{iconLeft, text.top, text.left, text.bottom};
    RECT client{};
    tree.GetClientRect(&client);
    // Starts 4 pixels past the text, and every pixel up to the client edge must be the selection
    // colour.
    const RECT right{text.right + 4, text.top, client.right, text.bottom};
    const COLORREF selection = tree.GetSelectionColor();
    EXPECT_GE(count(left, ::GetSysColor(COLOR_BTNSHADOW)), 32) << "the button's frame (and the lines)";
    EXPECT_GT(count(left, ::GetSysColor(COLOR_WINDOWTEXT)), 3) << "the button's plus sign";
    EXPECT_EQ(count(left, selection), 0) << "no fill left of the icon";
    EXPECT_EQ(count(right, selection), (right.right - right.left) * (right.bottom - right.top))
        << "the row filled to the right edge";
    // Fewer fill pixels than a full 16-wide strip means the icon covers part of the fill.
    EXPECT_LT(count(icon, selection), 16 * (text.bottom - text.top)) << "the icon drawn over the fill";
}

TEST(TreeRules, RoomFillTexts) {
    struct Case {
        uint32 maxUsers, users;
        const char16_t* text;
    } const cases[] = {
        {30, 30, u"(满座)"}, {30, 31, u"(满座)"}, {30, 4, u"(空闲)"}, {30, 5, u"(普通)"},
        {30, 18, u"(普通)"}, {30, 19, u"(拥挤)"}, {0, 0, u"(满座)"}, {6, 0, u"(空闲)"},
    };
    // At or above the maximum is full, including 0 of 0. Below it, the text changes between 4 and
    // 5 and between 18 and 19 of 30. With maximum 6, 0 users gives the same text as 4 of 30.
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(WndMain_TreeCtrl::GetRoomUserDes(c.maxUsers, c.users)), c.text)
            << c.users << "/" << c.maxUsers;
}

TEST(TreeRules, StatusIconsAndKinds) {
    struct Case {
        uint16 flags;
        int icon;
    } const icons[] = {
        {0x0000, 12}, {0x0001, 13}, {0x0004, 14}, {0x0008, 15}, {0x000C, 15}, {0x0009, 13},
        {0x0400, 16}, {0x0480, 16}, {0x0080, 17}, {0x0081, 18}, {0x0084, 19}, {0x0088, 20},
    };
    // 0x0001 wins over 0x0008, so 0x0009 gives 13, and 0x0008 wins over 0x0004, so 0x000C gives
    // 15. 0x0400 gives 16 even with 0x0080. 0x0080 gives 17 alone, and 18, 19 or 20 with 0x01,
    // 0x04 or 0x08.
    for (const Case& c : icons) EXPECT_EQ(WndMain_TreeCtrl::TranslateFlag2IconID(c.flags), c.icon) << c.flags;
    // Kinds 200 and 207 give icons 1 and 8, and the neighbours 199 and 208 give 0.
    EXPECT_EQ(WndMain_TreeCtrl::GetLevel2TypeIconID(199), 0);
    EXPECT_EQ(WndMain_TreeCtrl::GetLevel2TypeIconID(200), 1);
    EXPECT_EQ(WndMain_TreeCtrl::GetLevel2TypeIconID(207), 8);
    EXPECT_EQ(WndMain_TreeCtrl::GetLevel2TypeIconID(208), 0);
    EXPECT_TRUE(WndMain_TreeCtrl::IsMatchNode(80) && WndMain_TreeCtrl::IsMatchNode(89));
    EXPECT_FALSE(WndMain_TreeCtrl::IsMatchNode(90) || WndMain_TreeCtrl::IsMatchNode(79));
    EXPECT_TRUE(WndMain_TreeCtrl::IsAreaNode(90) && WndMain_TreeCtrl::IsAreaNode(109));
    EXPECT_FALSE(WndMain_TreeCtrl::IsAreaNode(110));
    EXPECT_TRUE(WndMain_TreeCtrl::IsSpecialNode(204));
}

}  // namespace
