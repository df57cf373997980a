// The room's user lists: the sort order (a property test over seeded random
// rooms, and the precedence rules as a table), rows added, changed and
// removed, cell texts, anonymous rooms, the money column's place, custom
// draw colours and icons, the right-click menus and the double click.
#include "ListFixture.h"

#include "HallText.h"
#include "ListGameUserForGameWnd.h"
#include "ListGameUserForHall.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "support/ImageCompare.h"

#include <algorithm>
#include <random>

using NetCore2::GS_UserData;

namespace liststest {
namespace {

// Collapses a comparator result to -1, 0 or 1 so tests compare signs and not magnitudes; e.g.
// Sign(-7) is (0) - (1) = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// ---- the order ----

// A room of `n` users drawn from a seeded generator: few distinct values,
// so ties in every key are common; the own user is one of them.
struct RandomRoom {
    // Records built from UserSpec by RoomTest::Record, with the run-away, cut and net-speed bytes
    // then set on the record directly.
    std::vector<GS_UserData> users;
    // A copy of one entry of users, so its id is in the room, with friend and enemy arrays filled
    // in afterwards.
    NetCore2::GS_MyData own;
};

// The same seed gives the same room, because mt19937 is deterministic and every draw comes in a
// fixed order. Ids run from 100 to 100 + n - 1, so no two users share one, which the tie-breaking
// checks rely on.
RandomRoom MakeRoom(uint32_t seed, int n) {
    std::mt19937 rng(seed);
    // Inclusive at both ends, e.g. pick(0, 3) yields 0 to 3; each call makes a fresh distribution
    // over the shared generator.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomRoom room;
    // "b" is a prefix of "bb", so string keys meet both ties and prefix comparisons.
    const char* names[] = {"a", "b", "bb", "c"};
    for (int i = 0; i < n; ++i) {
        UserSpec s;
        s.id = uint32(100 + i);
        s.nick = names[pick(0, 3)];
        s.family = names[pick(0, 3)];
        s.title = names[pick(0, 3)];
        // Money is one of -200, -100, 0, 100 or 200, so negatives and zero are covered.
        s.money = pick(-2, 2) * 100;
        s.score = pick(0, 3);
        s.games = pick(0, 4);
        // Wins are at most games and losses at most games - wins, so the record never exceeds
        // games; e.g. games 4 and wins 3 leave losses 0 or 1.
        s.wins = pick(0, s.games);
        s.losses = pick(0, s.games - s.wins);
        // About one user in three becomes a member of type 1 to 8; the rest have type 0.
        s.member = uint8(pick(0, 2) == 0 ? pick(1, 8) : 0);
        // About one user in six gets the rights value that the precedence table treats as a game
        // master.
        s.rights = pick(0, 5) == 0 ? 0x00800000u : 0;
        s.table = uint16(pick(0, 3));
        GS_UserData u = RoomTest::Record(s);
        u.byRunAwayRate = uint8(pick(0, 2));
        u.byCutRate = uint8(pick(0, 2));
        u.wNetSpeed = uint16(pick(0, 2));
        room.users.push_back(u);
    }
    // The own user is chosen after all users are drawn, and its copy carries that user's id.
    room.own = room.users[size_t(pick(0, n - 1))];
    // Friends and black-listed users among the others (a few are both).
    for (const GS_UserData& u : room.users) {
        // The two checks draw independently, so a user can be both friend and black-listed, and
        // the own user can land in its own lists; each count stops at its array's maximum.
        if (pick(0, 3) == 0 && room.own.nFriendCount < NetCore2::MAX_FRIENDS)
            room.own.dwFriends[room.own.nFriendCount++] = u.dwUserID;
        if (pick(0, 3) == 0 && room.own.nEnemyCount < NetCore2::MAX_ENEMIES)
            room.own.dwEnemies[room.own.nEnemyCount++] = u.dwUserID;
    }
    return room;
}

// For 3 seeds, both game kinds, every column and both directions, CompareUsers must be a strict
// total order with the own user least.
TEST(UserListOrder, IsATotalOrderForEveryColumnAndDirection) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        const RandomRoom room = MakeRoom(seed, 26);
        for (bool money : {false, true}) {
            for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
                for (bool ascending : {true, false}) {
                    ListGameUser::SortContext c;
                    c.own = &room.own;
                    c.moneyGame = money;
                    c.column = column;
                    c.ascending = ascending;
                    const auto& u = room.users;
                    const size_t n = u.size();
                    // All 26 x 26 = 676 signs are computed once, so the cubic transitivity loop
                    // only reads the table.
                    std::vector<std::vector<int>> cmp(n, std::vector<int>(n));
                    for (size_t i = 0; i < n; ++i)
                        for (size_t j = 0; j < n; ++j) cmp[i][j] = Sign(ListGameUser::CompareUsers(u[i], u[j], c));
                    // Names the seed, column, direction and game kind in any failure reported
                    // below.
                    SCOPED_TRACE(::testing::Message() << "seed " << seed << " column " << column
                                                      << (ascending ? " ascending" : " descending")
                                                      << (money ? " money" : " score"));
                    for (size_t i = 0; i < n; ++i) {
                        for (size_t j = 0; j < n; ++j) {
                            // Antisymmetric, and equal only to itself.
                            ASSERT_EQ(cmp[i][j], -cmp[j][i]) << i << " " << j;
                            // Zero only on the diagonal: with unique ids this needs a final
                            // tie-break that distinct users never share.
                            ASSERT_EQ(cmp[i][j] == 0, i == j) << i << " " << j;
                            for (size_t k = 0; k < n; ++k) {
                                // Transitivity of "less": i before j and j before k must put i
                                // before k; with the two checks above this makes a strict total
                                // order.
                                if (cmp[i][j] < 0 && cmp[j][k] < 0) {
                                    ASSERT_LT(cmp[i][k], 0) << i << " " << j << " " << k;
                                }
                            }
                        }
                        // The own user first, whichever side it is on.
                        if (u[i].dwUserID != room.own.dwUserID) {
                            // Found by id, because room.own is a separate copy and its address
                            // matches no entry of users.
                            const size_t me = size_t(std::find_if(u.begin(), u.end(), [&](const GS_UserData& x) {
                                                         return x.dwUserID == room.own.dwUserID;
                                                     }) - u.begin());
                            // Both directions are checked under ascending and descending alike, so
                            // the own-user rule must not flip with the sort direction.
                            ASSERT_LT(cmp[me][i], 0);
                            ASSERT_GT(cmp[i][me], 0);
                        }
                    }
                }
            }
        }
    }
}

// In each case the higher-ranked rule must decide even though the sort column points the other
// way, e.g. nickname "z" must still come before "a".
TEST(UserListOrder, PrecedenceComesBeforeTheSortColumn) {
    // The own user has id 1; ids 11 and 12 go into its friend and black lists and are matched by
    // user(11, ...) and user(12, ...) below.
    NetCore2::GS_MyData own(RoomTest::Record({1}));
    own.dwFriends[own.nFriendCount++] = 11;
    own.dwEnemies[own.nEnemyCount++] = 12;
    auto user = [](uint32 id, const char* nick, uint8 member = 0, uint32 rights = 0, int32 money = 0) {
        UserSpec s;
        s.id = id;
        s.nick = nick;
        s.member = member;
        s.rights = rights;
        s.money = money;
        return RoomTest::Record(s);
    };
    struct Case {
        const char* name;
        GS_UserData a, b;
        int column;
        bool ascending;
        // -1 means a sorts before b, 1 means after.
        int expected;  // sign of compare(a, b)
    };
    const Case cases[] = {
        {"own user before a game master", own, user(2, "a", 0, 0x00800000), LIST_COLUMN_NICKNAME, true, -1},
        {"game master before a friend", user(3, "z", 0, 0x00800000), user(11, "a"), LIST_COLUMN_NICKNAME, true, -1},
        {"friend before a member", user(11, "z"), user(4, "a", 8), LIST_COLUMN_NICKNAME, true, -1},
        {"black-listed after a plain user", user(12, "a"), user(5, "z"), LIST_COLUMN_NICKNAME, true, 1},
        {"higher member type first", user(6, "z", 2), user(7, "a", 1), LIST_COLUMN_NICKNAME, true, -1},
        {"member before a non-member", user(6, "z", 1), user(7, "a"), LIST_COLUMN_NICKNAME, false, -1},
        {"nickname ascending", user(8, "a"), user(9, "b"), LIST_COLUMN_NICKNAME, true, -1},
        {"nickname descending", user(8, "a"), user(9, "b"), LIST_COLUMN_NICKNAME, false, 1},
        {"money column ascending", user(8, "x", 0, 0, 5), user(9, "x", 0, 0, 7), LIST_COLUMN_MONEY, true, -1},
        {"equal keys: user id, whatever the direction", user(9, "x"), user(8, "x"), LIST_COLUMN_NICKNAME, false, 1},
        {"columns without a key: user id", user(8, "b"), user(9, "a"), LIST_COLUMN_USERID, false, -1},
    };
    // moneyGame is true in every case, so the money column compares money.
    for (const Case& c : cases) {
        ListGameUser::SortContext context;
        context.own = &own;
        context.moneyGame = true;
        context.column = c.column;
        context.ascending = c.ascending;
        EXPECT_EQ(Sign(ListGameUser::CompareUsers(c.a, c.b, context)), c.expected) << c.name;
        // The swapped call checks that each case is antisymmetric.
        EXPECT_EQ(Sign(ListGameUser::CompareUsers(c.b, c.a, context)), -c.expected) << c.name << " (swapped)";
    }
}

// Zero games ranks below 0 wins of 5 when ascending, although CellTexts shows "0%" for both.
TEST(UserListOrder, NoGamesSortsBeforeEveryWinRateAscending) {
    // none keeps the default game count; zero has 0 of 5 wins, full 5 of 5.
    UserSpec none{2, "none"}, zero{3, "zero"}, full{4, "full"};
    zero.games = 5;
    full.games = 5;
    full.wins = 5;
    ListGameUser::SortContext c;
    c.column = LIST_COLUMN_WINRATE;
    c.ascending = true;
    EXPECT_LT(ListGameUser::CompareUsers(RoomTest::Record(none), RoomTest::Record(zero), c), 0);
    EXPECT_LT(ListGameUser::CompareUsers(RoomTest::Record(zero), RoomTest::Record(full), c), 0);
    c.ascending = false;
    // Descending reverses the first pair: none now comes after zero.
    EXPECT_GT(ListGameUser::CompareUsers(RoomTest::Record(none), RoomTest::Record(zero), c), 0);
}

// ---- the list window ----

class TestHallList : public ListGameUserForHall {
public:
    using ListGameUserForHall::ListGameUserForHall;
    using ListGameUser::GetLobbyMenu;
};

// Like the hall subclass, it only re-exports the protected GetLobbyMenu so tests can read the menu
// that was built.
class TestGameList : public ListGameUserForGameWnd {
public:
    using ListGameUserForGameWnd::ListGameUserForGameWnd;
    using ListGameUser::GetLobbyMenu;
};

// Builds lists inside a RoomTest host window, with helpers to read cells, click rows and collect
// the commands posted to the host.
class UserList : public RoomTest {
protected:
    // Control id 18 is the idFrom the custom-draw test sends; the style makes a single-selection
    // report view.
    template <typename List>
    std::unique_ptr<List> Make(int width = 600, int height = 260) {
        CWnd* host = Host(width, height);
        auto list = std::make_unique<List>(m_creator.get());
        const RECT rect{0, 0, width, height};
        // EXPECT, not ASSERT, because gtest's fatal assertions only compile in functions returning
        // void; the list is returned even on failure.
        EXPECT_TRUE(list->CreateList("common\\listhead.bmp", "common\\listarrow.bmp",
                                     WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, rect,
                                     host, 18, 0));
        return list;
    }
    // Reads the cell as UTF-16 into a 256-unit buffer and converts it to UTF-8, so tests compare
    // it with plain string literals.
    static std::string Text(ListGameUser& list, int row, int column) {
        char16_t buffer[256] = {};
        list.GetItemText(row, column, buffer, 256);
        return platform::Utf16ToUtf8(buffer);
    }
    // Sets selected and focused together, with the mask equal to the state bits.
    void Select(ListGameUser& list, int row) { list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
    // The middle of a row, in the list's client coordinates.
    static LPARAM RowPoint(ListGameUser& list, int row, int x = 40) {
        // LVIR_BOUNDS gives the whole row; the point is x and the row's vertical middle, e.g. top
        // 18 and bottom 36 give y 27.
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        return MAKELPARAM(x, (r.top + r.bottom) / 2);
    }
    // The right button on a row (the list selects it and opens its menu).
    static void RightClick(ListGameUser& list, int row) {
        // Down and up at the same point; the menu's answer comes from SetTrackPopupMenuAnswers, so
        // no real popup waits for input.
        list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(list, row));
        list.SendMessage(WM_RBUTTONUP, 0, RowPoint(list, row));
    }
    std::vector<testsupport::RecordedMessage> ListCommands() {
        // Commands are posted, not sent, so the queue is pumped before the host's record is
        // filtered to WM_ROOM_USERLISTMSG.
        platform::PumpMessages();
        return m_host->Of(WM_ROOM_USERLISTMSG);
    }
};

// Add ignores a user already listed, change updates or appends, append always adds a row, and
// delete removes one row.
TEST_F(UserList, OperationsAddChangeRemoveAndAppend) {
    auto list = Make<TestHallList>();
    GS_UserData* a = AddUser({2, "alpha"});
    GS_UserData* b = AddUser({3, "beta"});
    list->UserOpertion(a, USER_OPERATION_ADD);
    // The same pointer a second time.
    list->UserOpertion(a, USER_OPERATION_ADD);
    EXPECT_EQ(list->GetItemCount(), 1) << "adding twice keeps one row";
    // b has no row yet when it changes.
    list->UserOpertion(b, USER_OPERATION_CHANGE);
    EXPECT_EQ(list->GetItemCount(), 2) << "a change of an unlisted user appends it";
    a->nMoney = 4321;
    list->UserOpertion(a, USER_OPERATION_CHANGE);
    // Row 0 is a's row; the change re-reads the record it points to, so the new money shows.
    EXPECT_EQ(Text(*list, 0, LIST_COLUMN_MONEY), "4321");
    // b now has two rows.
    list->UserOpertion(b, USER_OPERATION_APPEND);
    EXPECT_EQ(list->GetItemCount(), 3) << "append never looks for a row";
    list->UserOpertion(b, USER_OPERATION_DELETE);
    // From 3 rows to 2: one of b's rows remains.
    EXPECT_EQ(list->GetItemCount(), 2) << "remove takes the first row of the user";
    GS_UserData* absent = AddUser({4, "gamma"});
    list->UserOpertion(absent, USER_OPERATION_DELETE);
    // An unlisted user and a null pointer both leave the count at 2.
    list->UserOpertion(nullptr, USER_OPERATION_ADD);
    EXPECT_EQ(list->GetItemCount(), 2) << "an absent or null user changes nothing";
    // The row stores the record pointer, so row 0 still maps to a itself.
    EXPECT_EQ(list->GetRowUser(0), a);
}

TEST_F(UserList, CellTexts) {
    auto list = Make<TestHallList>();
    UserSpec s{77, "nick"};
    s.money = -5;
    s.score = 12;
    s.wins = 3;
    s.losses = 2;
    s.games = 8;
    s.table = 4;
    s.family = "fam";
    s.title = "boss";
    // Fields that UserSpec lacks are set on the stored record before it is added.
    GS_UserData* u = AddUser(s);
    u->byRunAwayRate = 9;
    u->byCutRate = 1;
    u->wNetSpeed = 250;
    GS_UserData* fresh = AddUser({78, "fresh"});
    list->UserOpertion(u, USER_OPERATION_ADD);
    list->UserOpertion(fresh, USER_OPERATION_ADD);
    // Draws are games - wins - losses = 8 - 3 - 2 = 3. The win rate is 3 / 8 = 37.5%, shown as
    // "37%", so it is truncated, not rounded.
    const std::vector<std::pair<int, std::string>> expected = {
        {LIST_COLUMN_TABLE, "4"},      {LIST_COLUMN_USERID, "77"},   {LIST_COLUMN_NICKNAME, "nick"},
        {LIST_COLUMN_MONEY, "-5"},     {LIST_COLUMN_SCORE, "12"},    {LIST_COLUMN_FAMILY, "fam"},
        {LIST_COLUMN_TITLE, "boss"},   {LIST_COLUMN_WIN, "3"},       {LIST_COLUMN_DRAW, "3"},
        {LIST_COLUMN_LOSE, "2"},       {LIST_COLUMN_WINRATE, "37%"}, {LIST_COLUMN_RUNAWAYRATE, "9%"},
        {LIST_COLUMN_CUTRATE, "1%"},   {LIST_COLUMN_NETSPEED, "250"}, {LIST_COLUMN_WATCHING, ""},
    };
    for (const auto& [column, text] : expected) EXPECT_EQ(Text(*list, 0, column), text) << "column " << column;
    // The default record shows no table and, without games, "0%".
    EXPECT_EQ(Text(*list, 1, LIST_COLUMN_TABLE), "") << "no table";
    EXPECT_EQ(Text(*list, 1, LIST_COLUMN_WINRATE), "0%") << "no games";
    // A nickname that fills its whole field without a terminator is read
    // within the field.
    std::memset(fresh->szNickName, 'x', sizeof fresh->szNickName);
    list->UserOpertion(fresh, USER_OPERATION_CHANGE);
    EXPECT_EQ(Text(*list, 1, LIST_COLUMN_NICKNAME), std::string(sizeof fresh->szNickName, 'x'));
}

TEST_F(UserList, LevelNamesFromTheGamesLevelTable) {
    // Two tab-separated rows with thresholds 0 and 100, CRLF-ended; Init reports 1 once loaded.
    ASSERT_TRUE(testsupport::WriteFile(m_dir->Path("levels.txt"), "novice\t0\r\nexpert\t100\r\n"));
    auto levels = std::make_unique<UserLevel>();
    ASSERT_EQ(levels->Init("levels.txt", 0), 1);
    auto list = Make<TestHallList>();
    UserSpec s{5, "ranked"};
    // Score 150 reaches 100 and ranks "expert"; money 5 stays under 100 and ranks "novice".
    s.score = 150;
    s.money = 5;
    GS_UserData* u = AddUser(s);
    list->UserOpertion(u, USER_OPERATION_ADD);
    EXPECT_EQ(Text(*list, 0, LIST_COLUMN_LEVEL), "") << "no level table";
    SetLevels(std::move(levels));
    SetMoneyGame(false);
    // A change is needed after switching the game kind to refresh the cell.
    list->UserOpertion(u, USER_OPERATION_CHANGE);
    EXPECT_EQ(Text(*list, 0, LIST_COLUMN_LEVEL), "expert") << "the score ranks a score game";
    SetMoneyGame(true);
    list->UserOpertion(u, USER_OPERATION_CHANGE);
    EXPECT_EQ(Text(*list, 0, LIST_COLUMN_LEVEL), "novice") << "the money ranks a money game";
}

TEST_F(UserList, AnonymousRoomHidesIdentitiesFromOrdinaryUsers) {
    SetServerFlags(NetCore2::GameServerInfo::FLAG_ANONYMOUS);
    auto list = Make<TestHallList>();
    GS_UserData* u = AddUser({5, "someone"});
    list->UserOpertion(u, USER_OPERATION_ADD);
    // Each column from table to net speed shows "--" to an ordinary own user.
    for (int column = LIST_COLUMN_TABLE; column <= LIST_COLUMN_NETSPEED; ++column)
        EXPECT_EQ(Text(*list, 0, column), "--") << "column " << column;
    // Double click and menus stay shut.
    Select(*list, 0);
    // An answer is queued so that a menu, if opened, would post private chat; the empty result
    // shows none opened, and the double click at (40, 30) posted nothing.
    platform::SetTrackPopupMenuAnswers({ID_LISTUSER_PRIVATECHAT});
    RightClick(*list, 0);
    list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 30));
    EXPECT_TRUE(ListCommands().empty());
    // Cleared so a leftover answer does not reach later opens.
    platform::SetTrackPopupMenuAnswers({});

    // A game master sees everything, but gets no menu either.
    UserSpec gm{1000, "gm"};
    gm.rights = 0x00800000;
    // The row needs a change after SetMe to show the real nickname.
    SetMe(gm);
    list->UserOpertion(u, USER_OPERATION_CHANGE);
    EXPECT_EQ(Text(*list, 0, LIST_COLUMN_NICKNAME), "someone");
    platform::SetTrackPopupMenuAnswers({ID_LISTUSER_GM_KICK});
    RightClick(*list, 0);
    EXPECT_TRUE(ListCommands().empty());
    platform::SetTrackPopupMenuAnswers({});
}

// Sets the money heading and a column order chosen from the game kind; calling twice gives the
// same order.
TEST_F(UserList, MoneyColumnNameAndOrderAreSetNotToggled) {
    auto list = Make<TestHallList>();
    auto order = [&] {
        std::vector<int> o(LIST_COLUMN_COUNT);
        list->GetColumnOrderArray(o.data(), LIST_COLUMN_COUNT);
        return o;
    };
    std::vector<int> identity(LIST_COLUMN_COUNT);
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) identity[size_t(i)] = i;
    std::vector<int> swapped = identity;
    // The money and score positions exchanged, so the score column shows in money's slot.
    std::swap(swapped[LIST_COLUMN_MONEY], swapped[LIST_COLUMN_SCORE]);

    SetMoneyGame(false);
    list->ChangeColumnMoneyName(HallGbk("银子"));
    EXPECT_EQ(order(), swapped) << "a score game shows the score where the money stood";
    list->ChangeColumnMoneyName(HallGbk("银子"));
    // The order is set, not toggled, so the second call keeps it.
    EXPECT_EQ(order(), swapped) << "a second call (a login after a reconnect) keeps the order";
    HDITEMW item{};
    char16_t heading[64] = {};
    item.mask = HDI_TEXT;
    item.pszText = heading;
    item.cchTextMax = 64;
    // The header item keeps the money column's index whatever the display order; its text reads
    // back in UTF-16.
    list->GetHeadCtrl()->GetItem(LIST_COLUMN_MONEY, &item);
    EXPECT_EQ(std::u16string(heading), u"银子");
    SetMoneyGame(true);
    // A money game puts the identity order back.
    list->ChangeColumnMoneyName("Gold");
    EXPECT_EQ(order(), identity);
}

// Clicking the nickname heading sorts by it; clicking again reverses every row but the own user.
TEST_F(UserList, HeaderClickSortsByTheColumnAndThenReverses) {
    auto list = Make<TestHallList>();
    // The own user "me" is the fixture's record from Me(); the others come from AddUser.
    for (const UserSpec& s : {UserSpec{2, "bob"}, UserSpec{3, "amy"}, UserSpec{4, "cat"}, UserSpec{1000, "me"}})
        list->UserOpertion(s.id == 1000 ? &Me() : AddUser(s), USER_OPERATION_ADD);
    auto names = [&] {
        std::vector<std::string> out;
        for (int row = 0; row < list->GetItemCount(); ++row) out.push_back(Text(*list, row, LIST_COLUMN_NICKNAME));
        return out;
    };
    // An HDN_ITEMCLICKW notification from the header, sent to the list itself.
    NMHEADERW click{};
    click.hdr.hwndFrom = list->GetHeaderCtrl();
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = LIST_COLUMN_NICKNAME;
    list->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    const std::vector<std::string> first = names();
    list->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    const std::vector<std::string> second = names();
    EXPECT_EQ(first.front(), "me");
    EXPECT_EQ(second.front(), "me") << "the own user stays first";
    std::vector<std::string> reversed(first.begin() + 1, first.end());
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(std::vector<std::string>(second.begin() + 1, second.end()), reversed);
    // The first click's direction is not fixed: either amy, bob, cat and then its reverse, or the
    // reverse first.
    EXPECT_TRUE(std::is_sorted(first.begin() + 1, first.end()) || std::is_sorted(second.begin() + 1, second.end()));
}

TEST_F(UserList, FriendsAndBlackListedUsersGetTheirColours) {
    auto list = Make<TestHallList>();
    GS_UserData* pal = AddUser({2, "pal"});
    GS_UserData* foe = AddUser({3, "foe"});
    GS_UserData* other = AddUser({4, "other"});
    // Id 2 is a friend and id 3 black-listed; appended in order, rows 0 to 2 are pal, foe and
    // other.
    Me().dwFriends[Me().nFriendCount++] = 2;
    Me().dwEnemies[Me().nEnemyCount++] = 3;
    for (GS_UserData* u : {pal, foe, other}) list->UserOpertion(u, USER_OPERATION_APPEND);
    struct Case {
        int row;
        COLORREF expected;
    };
    // 0x123456 is a marker: the third row must get clrText back unchanged.
    for (const Case& c : {Case{0, ListGameUser::FRIEND_COLOUR}, Case{1, ListGameUser::ENEMY_COLOUR}, Case{2, 0x123456}}) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = list->GetSafeHwnd();
        draw.nmcd.hdr.idFrom = 18;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = DWORD_PTR(c.row);
        draw.clrText = 0x123456;
        // Sent to the host with id 18, the id given in Make, so it reaches the list as a
        // notification.
        const LRESULT answer = m_host->SendMessage(WM_NOTIFY, 18, reinterpret_cast<LPARAM>(&draw));
        EXPECT_EQ(draw.clrText, c.expected) << "row " << c.row;
        // Sub-item draw stages are asked for on every row.
        EXPECT_TRUE(answer & CDRF_NOTIFYSUBITEMDRAW) << "column 0 is drawn by the list";
    }
}

// The number of pixels of exactly `colour` in a rectangle of the window.
int CountColour(HWND window, const RECT& area, COLORREF colour) {
    // A snapshot of the whole window, read back from PNG; -1 on either failure fails both
    // EXPECT_GT and EXPECT_EQ 0.
    testsupport::Image image;
    const std::string path = "probe.png";  // in the test's scratch folder
    if (!platform::SnapshotWindowPng(window, path) || !testsupport::ReadPng(path, &image)) return -1;
    // COLORREF keeps red in the low byte; this repacks it as 0xRRGGBB, e.g. RGB(30, 80, 200)
    // becomes 0x1E50C8.
    const uint32_t wanted = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
    int count = 0;
    // The area is clipped to the image, so parts outside the window add nothing.
    for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(image.height, area.bottom); ++y)
        for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(image.width, area.right); ++x)
            count += (image.at(x, y) & 0xFFFFFF) == wanted;
    return count;
}

TEST_F(UserList, StatusAndMemberIconsInColumnZero) {
    auto list = Make<TestHallList>();
    UserSpec player{2, "player"};
    player.table = 1;
    // Row 0's flags must show the cards and no cross; row 1's the cross.
    player.flags = 0x08 | 0x20;
    UserSpec cut{3, "cut"};
    cut.table = 1;
    cut.flags = 0x08 | 0x02;
    UserSpec idle{4, "idle"};
    // Appended in order, so rows 0 to 2 are player, cut and idle.
    for (const UserSpec& s : {player, cut, idle}) list->UserOpertion(AddUser(s), USER_OPERATION_APPEND);
    // Pumped so the list paints before the snapshots.
    platform::PumpMessages();
    auto cell = [&](int row) {
        RECT r{};
        list->GetSubItemRect(row, 0, LVIR_BOUNDS, r);
        // Only the leftmost 16 pixels of column 0.
        r.right = r.left + 16;
        return r;
    };
    // The status strip's playing cards are blue, the dropped cross red.
    const COLORREF cards = RGB(30, 80, 200), cross = RGB(210, 30, 30);
    EXPECT_GT(CountColour(list->GetSafeHwnd(), cell(0), cards), 0);
    EXPECT_EQ(CountColour(list->GetSafeHwnd(), cell(0), cross), 0);
    EXPECT_GT(CountColour(list->GetSafeHwnd(), cell(1), cross), 0);
    EXPECT_EQ(CountColour(list->GetSafeHwnd(), cell(2), cards), 0);
    EXPECT_EQ(CountColour(list->GetSafeHwnd(), cell(2), cross), 0);
}

TEST_F(UserList, MemberIconsOfEveryKindComeFromTheBadgeStrip) {
    // The badge strip's cells: member types 1-8 at (type - 1) * 16, a game
    // master at 128, and at 144 a cell no user selects; each is told by a
    // colour only that cell has. The rights field's top byte is the user's
    // level: whatever level a user has, the badge follows the rights word
    // (bit 23) and the member type only.
    struct Case {
        const char* name;
        uint32 rights;
        uint8 member;
        // No probe colour is 0, so a "no badge" row must show none of them.
        COLORREF colour;  // 0: no badge
    };
    const COLORREF gmSeal = RGB(190, 20, 20), unused = RGB(0, 150, 140), first = RGB(120, 160, 220),
                   third = RGB(230, 150, 30), last = RGB(250, 210, 40);
    const Case cases[] = {
        {"game master", 0x00800000, 0, gmSeal},
        {"game master and member", 0x00800000, 8, gmSeal},
        {"game master of level 3", 0x03800000, 0, gmSeal},
        {"level 2", 0x02000000, 0, 0},
        {"level 2 and member", 0x02000000, 3, third},
        {"level 1 and member", 0x01000000, 1, first},
        {"level 255", 0xFF000002, 0, 0},
        {"member type 1", 0, 1, first},
        {"member type 8", 0, 8, last},
        {"ordinary", 0, 0, 0},
    };
    auto list = Make<TestHallList>();
    // Consecutive ids from 2 keep every row a distinct user.
    uint32 id = 2;
    for (const Case& c : cases) {
        UserSpec s{id++, c.name};
        s.rights = c.rights;
        s.member = c.member;
        list->UserOpertion(AddUser(s), USER_OPERATION_APPEND);
    }
    platform::PumpMessages();
    // Rows follow the case order, since each user was appended.
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        RECT badge{};
        list->GetSubItemRect(row, 0, LVIR_BOUNDS, badge);
        // The badge is column 0's second 16-pixel strip, x 16 to 31.
        badge.left += 16;
        badge.right = badge.left + 16;
        for (COLORREF colour : {gmSeal, unused, first, third, last}) {
            const int seen = CountColour(list->GetSafeHwnd(), badge, colour);
            // The expected colour must cover more than 20 of the 256 pixels, and every other
            // probe, the unused cell's included, none.
            if (colour == c.colour)
                EXPECT_GT(seen, 20) << std::hex << colour;
            else
                EXPECT_EQ(seen, 0) << std::hex << colour;
        }
    }
    // Saved for inspection; only the snapshot's success is checked.
    EXPECT_TRUE(platform::SnapshotWindowPng(list->GetSafeHwnd(), Snapshot("hall_lists_badges.png")));
}

// Each menu item posts its code with the target's record pointer; the menu's text lines come from
// that record.
TEST_F(UserList, HallMenuShowsTheRecordAndPostsItsCommands) {
    SetMoneyGame(true);
    auto list = Make<TestHallList>();
    UserSpec s{42, "target"};
    s.money = 900;
    s.wins = 4;
    s.losses = 1;
    s.games = 6;
    s.member = 3;
    s.table = 2;
    s.flags = 0x08 | 0x20;
    GS_UserData* target = AddUser(s);
    // Making the target a friend checks the friend item.
    Me().dwFriends[Me().nFriendCount++] = 42;
    list->UserOpertion(target, USER_OPERATION_ADD);
    struct Case {
        UINT menuId;
        WPARAM code;
    };
    const Case cases[] = {
        {ID_LISTUSER_USERNAME, USERLIST_COPY_NAME},     {ID_LISTUSER_WATCH, USERLIST_WATCH_USER},
        {ID_LISTUSER_MYFRIEND, USERLIST_MY_FRIEND},     {ID_LISTUSER_MYENEMY, USERLIST_MY_ENEMY},
        {ID_LISTUSER_PRIVATECHAT, USERLIST_PRIVATE_CHAT}, {ID_LISTUSER_INVITE, USERLIST_INVITE},
        {ID_LISTUSER_PROP_ROSE, USERLIST_PRESENT_ROSE}, {ID_LISTUSER_PROP_REDBAG, USERLIST_PRESENT_REDBAG},
    };
    for (const Case& c : cases) {
        // Cleared so each case counts only its own command.
        m_host->Clear();
        platform::SetTrackPopupMenuAnswers({c.menuId});
        RightClick(*list, 0);
        const auto commands = ListCommands();
        ASSERT_EQ(commands.size(), 1u) << "menu id " << c.menuId;
        EXPECT_EQ(commands[0].wParam, c.code);
        EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(target));
    }
    platform::SetTrackPopupMenuAnswers({});
    // The submenu keeps the texts of the last opening.
    HMENU menu = ::GetSubMenu(list->GetLobbyMenu(), ListGameUserForHall::SUBMENU);
    auto item = [&](int position) {
        char16_t text[128] = {};
        ::GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
        return platform::Utf16ToUtf8(text);
    };
    EXPECT_EQ(item(0), "昵称:target  单击复制");
    EXPECT_EQ(item(1), "玩家ID:42");
    // Draws are 6 - 4 - 1 = 1.
    EXPECT_EQ(item(2), "赢:4,输:1,平:1");
    EXPECT_EQ(item(3), "Silver:900");
    EXPECT_EQ(item(5), "会员:超级会员");
    // 4 of 6 is 66.7%, shown as 66%.
    EXPECT_EQ(item(7), "胜率:66%   掉线率:0%");
    EXPECT_EQ(item(9), "游戏中");
    // Checked because id 42 is in the own friend list.
    EXPECT_EQ(item(12), "√ 我的好友");
    EXPECT_EQ(item(13), "我的黑名单");
    // The presents pop-up was added once, whatever the number of openings.
    int presents = 0;
    // Counted by text across all items: eight openings above, yet one entry.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) presents += item(i) == "赠送道具";
    EXPECT_EQ(presents, 1);
}

TEST_F(UserList, PresentsAreNotOfferedToOneself) {
    auto list = Make<TestHallList>();
    // A rose is chosen on the own user's row, yet nothing is posted.
    list->UserOpertion(&Me(), USER_OPERATION_ADD);
    platform::SetTrackPopupMenuAnswers({ID_LISTUSER_PROP_ROSE});
    RightClick(*list, 0);
    platform::SetTrackPopupMenuAnswers({});
    EXPECT_TRUE(ListCommands().empty());
}

TEST_F(UserList, GameMastersGetTheirMenu) {
    UserSpec gm{1000, "gm"};
    gm.rights = 0x00800000;
    // A game master on the game-window list; each master item must post its code.
    SetMe(gm);
    auto list = Make<TestGameList>();
    GS_UserData* u = AddUser({9, "noisy"});
    list->UserOpertion(u, USER_OPERATION_ADD);
    const std::pair<UINT, WPARAM> cases[] = {{ID_LISTUSER_GM_KICK, USERLIST_KICK},
                                             {ID_LISTUSER_GM_CUT, USERLIST_GM_CUT},
                                             {ID_LISTUSER_GM_JINYAN, USERLIST_GM_MUTE},
                                             {ID_LISTUSER_GM_ENDGAME, USERLIST_GM_END_GAME},
                                             {ID_LISTUSER_GM_FREEZE, USERLIST_GM_FREEZE}};
    for (const auto& [id, code] : cases) {
        m_host->Clear();
        platform::SetTrackPopupMenuAnswers({id});
        RightClick(*list, 0);
        const auto commands = ListCommands();
        ASSERT_EQ(commands.size(), 1u) << id;
        EXPECT_EQ(commands[0].wParam, code);
    }
    platform::SetTrackPopupMenuAnswers({});
}

// The ask-to-leave item appears only when the own user is a member, and only once.
TEST_F(UserList, GameListMenuAsksToLeaveForMembersOnly) {
    auto list = Make<TestGameList>();
    GS_UserData* u = AddUser({9, "guest"});
    list->UserOpertion(u, USER_OPERATION_ADD);
    auto menu = [&] { return ::GetSubMenu(list->GetLobbyMenu(), ListGameUserForGameWnd::SUBMENU); };
    auto open = [&](UINT answer) {
        m_host->Clear();
        platform::SetTrackPopupMenuAnswers({answer});
        RightClick(*list, 0);
        platform::SetTrackPopupMenuAnswers({});
        return ListCommands();
    };
    auto has = [&](UINT id) {
        for (int i = 0; i < ::GetMenuItemCount(menu()); ++i)
            if (::GetMenuItemID(menu(), i) == id) return true;
        return false;
    };
    auto commands = open(ID_LISTGAME_MYFRIEND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, USERLIST_MY_FRIEND);
    // The friend item works, but no ask-to-leave item is built for a non-member.
    EXPECT_FALSE(has(ID_LISTGAME_ASKLEAVE)) << "not a member";
    UserSpec member{1000, "me"};
    member.member = 2;
    SetMe(member);
    commands = open(ID_LISTGAME_ASKLEAVE);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, USERLIST_KICK);
    EXPECT_TRUE(has(ID_LISTGAME_ASKLEAVE));
    // Answer 0 chooses nothing; the extra opening checks that the ask-to-leave item is not added
    // twice.
    open(0);
    int asks = 0;
    for (int i = 0; i < ::GetMenuItemCount(menu()); ++i) asks += ::GetMenuItemID(menu(), i) == ID_LISTGAME_ASKLEAVE;
    EXPECT_EQ(asks, 1) << "added once";
}

TEST_F(UserList, DoubleClickOpensTheSelectedUser) {
    auto list = Make<TestHallList>();
    GS_UserData* u = AddUser({9, "pick"});
    list->UserOpertion(u, USER_OPERATION_ADD);
    // A full click then a double click, as a real mouse sends them: the click selects the row and
    // the double click posts USERLIST_OPEN_USER with its record.
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(*list, 0));
    list->SendMessage(WM_LBUTTONUP, 0, RowPoint(*list, 0));
    list->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(*list, 0));
    list->SendMessage(WM_LBUTTONUP, 0, RowPoint(*list, 0));
    const auto commands = ListCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, USERLIST_OPEN_USER);
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(u));
}

TEST_F(UserList, SnapshotOfUsersOfSeveralKinds) {
    SetMoneyGame(true);
    auto list = Make<TestHallList>(640, 240);
    list->ChangeColumnMoneyName(HallGbk("银子"));
    std::vector<UserSpec> users;
    UserSpec gm{2, "GameMaster"};
    gm.rights = 0x00800000;
    gm.money = 88888;
    users.push_back(gm);
    for (int member = 1; member <= 8; member += 2) {
        UserSpec s{uint32(10 + member), "member" + std::to_string(member)};
        s.member = uint8(member);
        s.money = 1000 * member;
        s.table = uint16(member);
        // Member 1 gets 0x08, 3 gets 0x28, 5 gets 0x88 and 7 gets 0x48.
        s.flags = uint8(0x08 | (member == 3 ? 0x20 : member == 5 ? 0x80 : member == 7 ? 0x40 : 0));
        s.games = 10;
        s.wins = member;
        s.losses = 10 - member;
        users.push_back(s);
    }
    UserSpec pal{30, "friend"}, foe{31, "blocked"}, cut{32, "dropped"};
    cut.flags = 0x08 | 0x02;
    cut.table = 6;
    users.push_back(pal);
    users.push_back(foe);
    users.push_back(cut);
    Me().dwFriends[Me().nFriendCount++] = 30;
    Me().dwEnemies[Me().nEnemyCount++] = 31;
    Me().nMoney = 500;
    list->UserOpertion(&Me(), USER_OPERATION_ADD);
    for (const UserSpec& s : users) list->UserOpertion(AddUser(s), USER_OPERATION_ADD);
    // Rows were added in list order; SortList orders them by the comparator, so the own user ends
    // up on row 0.
    list->SortList();
    // The selection only shows in the snapshot.
    Select(*list, 4);
    EXPECT_TRUE(platform::SnapshotWindowPng(list->GetSafeHwnd(), Snapshot("hall_lists_userlist.png")));
    EXPECT_EQ(list->GetRowUser(0), &Me());
}

}  // namespace
}  // namespace liststest
