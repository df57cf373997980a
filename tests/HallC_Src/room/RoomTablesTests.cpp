// The room window with a client fed message by message: the seat check
// before a request, the kick and invite rules, refusal texts, which events
// reach the in-game frame, invitations, the deferred bank state, prop
// texts, leaving the room and the web pages.
#include "RoomRig.h"

#include "ClientEventPost.h"
#include "ClientEventTable.h"

#include "GameServerDefs.h"
#include "PropClient.h"
#include "UrlParamCodec.h"
#include "WndRightFrame.h"

#include "platform/Clock.h"
#include "platform/Message.h"

#include <algorithm>
#include <deque>

namespace roomtest {
namespace {

using namespace NetCore2;

// The rights word every case starts from. The seat-check cases take rights away by clearing single
// bits of it: 0x06 clears 0x08 and is the case without the play right, and 0x0A clears 0x04 and is
// the case without the watch right.
constexpr uint32_t kTalkWatchPlay = 0x0E;

class RoomTablesTest : public ::testing::Test {
protected:
    // The copy has to come before the load, because the load opens "Reslist.ini" by a relative
    // path. The load has to return 1, or each test stops here.
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy(fs::path(HALL_INSTALL_DIR) / "Reslist.ini", fs::path(dir.Path()) / "Reslist.ini");
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
    }
    // Built with Enter::Yes before SetUp runs, so the folder is already the working directory when
    // the file is copied and the configuration reads it.
    testsupport::ScratchDir dir{"room", testsupport::ScratchDir::Enter::Yes};
};

// Table 2: user 20 at seat 1, idle. Table 3: user 30 at seat 1, playing.
// Table 4: user 40 (an enemy) at seat 1. Table 5: locked, user 50 playing.
void LayTables(RoomRig& rig, uint32_t rights) {
    // Seat 1 of tables 2 to 5 is always taken, so a case that wants a free seat uses table 1,
    // table 6, or a seat other than 1.
    UserRec u20, u30, u40, u50;
    u20.id = 20, u20.nick = "twenty", u20.room = 2, u20.seat = 1;
    u30.id = 30, u30.nick = "thirty", u30.room = 3, u30.seat = 1;
    u40.id = 40, u40.nick = "enemy", u40.room = 4, u40.seat = 1;
    u50.id = 50, u50.nick = "fifty", u50.room = 5, u50.seat = 1;
    // The users have to be known before my own record and the table states are set, so that Begin,
    // Lock and the enemy list find them at their tables.
    rig.Users({u20, u30, u40, u50});
    rig.MyData(rights);
    // Tables 3 and 5 are in play. Table 2 stays idle, which the "watch an idle table" cases depend
    // on.
    rig.Begin(3);
    rig.Begin(5);
    // Only table 5 needs a password. A game master sits there without being asked for it.
    rig.Lock(5);
    rig.MyEnemies({40});
}

// Table-driven: every case sends one sit command and checks the requests sent, the first box,
// whether the game frame is raised and how often the password was asked for.
TEST_F(RoomTablesTest, TheSeatCheckDecidesBetweenRequestBoxAndFrame) {
    enum class Place { Hall, IdleAtTable1Seat1, PlayingAtTable1Seat1 };
    // The values are the request ids the room sends, as rig.Requests() lists them. kLeave is the
    // request to leave the current table first.
    enum Outcome { kSit = 2, kSitPsw = 5, kWatch = 6, kLeave = 97 };
    struct Case {
        const char* name;
        Place place;
        uint32_t rights;
        uint8_t myFlags;  // extra own state bits (0x40: may move at the own table)
        uint16_t table;
        uint8_t seat;
        std::vector<int> answers;  // boxes
        // What the parts' password prompt answers. The password it hands back is "pw", which is
        // set before each case.
        bool passwordOk;
        std::vector<int> requests;
        const char* box;  // UTF-8, the first box's text (or null)
        // True when the game frame exists and is visible after the command, that is, the room
        // raised its own frame and sent no request.
        bool frameRaised;
        // How many times the password prompt was shown, 0 or 1 in these cases.
        int passwordAsked;
    };
    // gm adds 0x800000 to all three rights. With that bit the room skips the locked table's
    // password, as the "game master" row shows.
    const uint32_t all = kTalkWatchPlay, noPlay = 0x06, noWatch = 0x0A, gm = 0x0E | 0x800000;
    // Each row reads: name, place, rights, own flags, table, seat, box answers, password result,
    // requests, first box text, frame raised, password asks.
    const Case cases[] = {
        {"empty seat", Place::Hall, all, 0, 1, 1, {}, false, {kSit}, nullptr, false, 0},
        {"empty seat without play right", Place::Hall, noPlay, 0, 1, 1, {}, false, {}, "您没有游戏权限", false, 0},
        {"watch an idle table", Place::Hall, all, 0, 2, 1, {}, false, {}, "游戏还没开始，或者已经结束，不允许旁观", false, 0},
        {"watch a game", Place::Hall, all, 0, 3, 1, {}, false, {kWatch}, nullptr, false, 0},
        {"watch without watch right", Place::Hall, noWatch, 0, 3, 1, {}, false, {}, "您没有旁观权限", false, 0},
        {"beside an enemy, declined", Place::Hall, all, 0, 4, 2, {2}, false, {}, "enemy已经被你设置为不受欢迎，您要与他/她坐在一桌吗？", false, 0},
        {"beside an enemy, accepted", Place::Hall, all, 0, 4, 2, {1}, false, {kSit}, "enemy已经被你设置为不受欢迎，您要与他/她坐在一桌吗？", false, 0},
        {"locked table, cancelled", Place::Hall, all, 0, 5, 2, {}, false, {}, nullptr, false, 1},
        {"locked table, password", Place::Hall, all, 0, 5, 2, {}, true, {kSitPsw}, nullptr, false, 1},
        {"locked table, game master", Place::Hall, gm, 0, 5, 2, {}, false, {kSit}, nullptr, false, 0},
        {"own seat brings the frame", Place::IdleAtTable1Seat1, all, 0, 1, 1, {}, false, {}, nullptr, true, 0},
        {"own table, other seat", Place::IdleAtTable1Seat1, all, 0, 1, 2, {}, false, {}, nullptr, false, 0},
        {"own table, other seat, may move", Place::IdleAtTable1Seat1, all, 0x40, 1, 2, {}, false, {kLeave}, nullptr, false, 0},
        {"empty seat elsewhere", Place::IdleAtTable1Seat1, all, 0, 6, 1, {}, false, {kLeave}, nullptr, false, 0},
        {"watch a game elsewhere", Place::IdleAtTable1Seat1, all, 0, 3, 1, {}, false, {kLeave}, nullptr, false, 0},
        {"watch an idle table elsewhere", Place::IdleAtTable1Seat1, all, 0, 2, 1, {}, false, {}, "游戏还没开始，或者已经结束，不允许旁观！", false, 0},
        {"watch elsewhere without watch right", Place::IdleAtTable1Seat1, noWatch, 0, 3, 1, {}, false, {}, "您没有旁观权限", false, 0},
        {"playing: another table", Place::PlayingAtTable1Seat1, all, 0, 6, 1, {}, false, {}, nullptr, false, 0},
        {"playing: own seat", Place::PlayingAtTable1Seat1, all, 0, 1, 1, {}, false, {}, nullptr, true, 0},
        {"playing: other seat, may move", Place::PlayingAtTable1Seat1, all, 0x40, 1, 3, {}, false, {kLeave}, nullptr, false, 0},
        {"no such table", Place::Hall, all, 0, 11, 1, {}, false, {}, nullptr, false, 0},
    };
    // Each case builds a fresh rig, so no box, request or pending seat carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig;
        LayTables(rig, c.rights);
        // A seated case sits me at table 1, seat 1 and opens the game frame. The playing case then
        // starts table 1's game as well.
        if (c.place != Place::Hall) {
            rig.Sit(kMe, 1, 1);
            rig.OpenGameFrame();
            if (c.place == Place::PlayingAtTable1Seat1) rig.Begin(1);
        }
        rig.MyFlags(c.myFlags);
        // Box answers are used in order. In the enemy rows 1 accepts the seat beside the enemy and
        // 2 declines it.
        rig.parts.answers.assign(c.answers.begin(), c.answers.end());
        rig.parts.passwordOk = c.passwordOk;
        rig.parts.password = "pw";
        // Only the requests that this one command sends are compared. Set-up traffic is cleared
        // first.
        rig.ClearSent();
        // The table goes in the high 16 bits and the seat in the low 16 bits. Table 4, seat 2
        // gives 0x00040002.
        rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (c.table << 16) | c.seat);
        EXPECT_EQ(rig.Requests(), c.requests);
        if (c.box) {
            ASSERT_FALSE(rig.parts.boxes.empty());
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
        } else {
            // The streamed text is evaluated only when the expectation fails, that is, when a box
            // exists, so reading boxes[0] cannot go out of range.
            EXPECT_TRUE(rig.parts.boxes.empty()) << rig.parts.boxes[0].text;
        }
        // A game frame that was never created counts as not raised, because of the &&
        // short-circuit.
        EXPECT_EQ(rig.gameFrame.GetSafeHwnd() && rig.gameFrame.IsWindowVisible(), c.frameRaised);
        EXPECT_EQ(rig.parts.passwordAsked, c.passwordAsked);
        // A sit with a password carries the table in two bytes and the seat in one, then the
        // password as zero-terminated text from offset 3.
        if (c.requests == std::vector<int>{kSitPsw}) {
            const Sent s = rig.SentMessages().back();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.body.data() + 3)), "pw");
        }
        // A leave request keeps the wanted table and seat as pending, so that they can be asked
        // for once the server confirms the leave.
        if (c.requests == std::vector<int>{kLeave}) {
            EXPECT_EQ(rig.room->PendingTable(), c.table);
            EXPECT_EQ(rig.room->PendingSeat(), c.seat);
        }
    }
}

// Two steps: leave the old table, then sit at the pending seat. Each step starts only when the
// server answers.
TEST_F(RoomTablesTest, APendingSeatIsAskedForOnceTheOldTableIsLeft) {
    RoomRig rig;
    LayTables(rig, kTalkWatchPlay);
    rig.Sit(kMe, 1, 1);
    rig.ClearSent();
    rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (6 << 16) | 3);
    EXPECT_EQ(rig.Requests(), std::vector<int>{97});
    rig.ClearSent();
    rig.Feed(Msg(4, 34));  // the server: you left your table
    // The server's "left" message makes the room send the sit for the pending seat.
    ASSERT_EQ(rig.Requests(), std::vector<int>{2});
    const Sent s = rig.SentMessages().back();
    // The table is little-endian in the first two bytes: 6 | 0 << 8 gives 6. The seat follows in
    // byte 2.
    EXPECT_EQ(s.body[0] | s.body[1] << 8, 6);
    EXPECT_EQ(s.body[2], 3);
    // The pending table is cleared once it has been used, so a later leave does not ask for that
    // seat again.
    EXPECT_EQ(rig.room->PendingTable(), 0);
    // No pending seat: leaving the table closes the game frame instead.
    rig.Sit(kMe, 6, 3);
    rig.ClearSent();
    rig.parts.calls.clear();
    rig.Feed(Msg(4, 34));
    EXPECT_TRUE(rig.Requests().empty());
}

// ComeInRoom sends a plain sit (2), a sit with a password (5), or nothing.
TEST_F(RoomTablesTest, ComeInRoomOnlyFromTheHallAndPasswordsOnlyWhereTheServerTakesThem) {
    struct Case {
        const char* name;
        bool serverPasswords;
        bool seated;
        const char* password;
        std::vector<int> requests;
    };
    const Case cases[] = {
        {"plain", true, false, "", {2}},
        {"with a password", true, false, "pw", {5}},
        {"password on a server without them", false, false, "pw", {2}},
        {"already at a table", true, true, "pw", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second constructor argument tells the rig's server whether it takes table passwords.
        // Without them, a given password is dropped and the plain sit goes out.
        RoomRig rig(RoomRig::GameServerInfo_MoneyGame(), c.serverPasswords);
        rig.MyData(kTalkWatchPlay);
        if (c.seated) rig.Sit(kMe, 1, 1);
        rig.ClearSent();
        rig.room->ComeInRoom(2, 2, c.password);
        EXPECT_EQ(rig.Requests(), c.requests);
    }
}

// A kick either sends request 8, shows one refusal box, or does nothing silently.
TEST_F(RoomTablesTest, KickRules) {
    struct Case {
        const char* name;
        // My own grade, written to my record's byBase51 below. The other user's grade goes to
        // their b51.
        uint8_t myMember;
        uint32_t myRights;
        uint8_t theirMember;
        uint16_t theirTable;  // I sit at table 1
        bool theyPlay;
        bool self;
        bool kicked;
        const char* box;
    };
    // Equal grades are refused, and so is grade 5 against my 8, even though 5 is the lower number.
    // The bit 0x800000 kicks across tables and during play.
    const Case cases[] = {
        {"not a member: nothing", 0, 0x0E, 0, 1, false, false, false, nullptr},
        {"member kicks a lower one", 8, 0x0E, 6, 1, false, false, true, nullptr},
        {"member and an equal", 8, 0x0E, 8, 1, false, false, false, "您只能踢比您等级低的玩家!"},
        {"member and type 5", 8, 0x0E, 5, 1, false, false, false, "您只能踢比您等级低的玩家!"},
        {"another table", 8, 0x0E, 6, 2, false, false, false, "您必须与被踢玩家处于同一房间!"},
        {"a playing user", 8, 0x0E, 6, 1, true, false, false, "你不能踢游戏中的玩家!"},
        {"oneself", 8, 0x0E, 8, 1, false, true, false, "不能踢你自己啊!"},
        {"game master kicks anyone", 0, 0x80000E, 13, 2, true, false, true, nullptr},
        {"a user in the hall", 8, 0x0E, 6, 0, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig;
        UserRec other;
        // A user at a table sits at seat 2. A user in the hall, table 0, has no seat.
        other.id = 60, other.nick = "other", other.room = c.theirTable, other.seat = c.theirTable ? 2 : 0;
        other.b51 = c.theirMember;
        rig.Users({other});
        rig.MyData(c.myRights);
        rig.Sit(kMe, 1, 1);
        // When they share table 1 with me, this also starts my own table. Clearing my playing bit
        // below keeps the cases about the other user's play from turning into cases about mine.
        if (c.theyPlay) rig.Begin(c.theirTable);
        {
            // Client user records are written only under this lock. The block's scope releases it
            // before the room handles the kick.
            UserTableLock lock(rig.client);
            rig.client->GetMyData().byBase51 = c.myMember;
            rig.client->GetMyData().byFlags &= static_cast<uint8_t>(~GSU_FLAG_PLAYING);
        }
        rig.ClearSent();
        // The lParam is a pointer to the target's user record. The "oneself" row passes my own
        // record.
        rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_GM_KICK, reinterpret_cast<LPARAM>(rig.User(c.self ? kMe : 60)));
        EXPECT_EQ(rig.Requests(), c.kicked ? std::vector<int>{8} : std::vector<int>{});
        if (c.box) {
            ASSERT_EQ(rig.parts.boxes.size(), 1u);
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(rig.parts.boxes.empty());
        }
    }
}

// Each row also breaks every rule that comes later in the check order, so the one box shown names
// the first rule that fails. The match room row breaks all of them and still gets only the match
// room text.
TEST_F(RoomTablesTest, InvitationsAreRefusedInTheirOrder) {
    struct Case {
        const char* name;
        uint16_t serverFlags;
        bool iSit, iPlay, theyPlay, self, sameTable;
        const char* box;
    };
    // Server flags for an ordinary money room and for a match room. Both rigs are built from them.
    const uint16_t money = 0x0002, match = 0x0006;
    const Case cases[] = {
        {"match room first", match, true, true, true, true, true, "比赛服务器不允许发送邀请信息！"},
        {"I play", money, true, true, true, false, false, "您正在游戏中，不允许发送邀请信息！"},
        {"they play", money, true, false, true, false, false, "该用户当前正在游戏，不能发送邀请信息！"},
        {"I sit nowhere", money, false, false, false, false, false, "您还没有坐下呢！"},
        {"myself", money, true, false, false, true, true, "对不起，您不能邀请自己！"},
        {"same table", money, true, false, false, false, true, "此用户已与您同桌，不能再接受邀请！"},
        {"sent", money, true, false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig(c.serverFlags);
        UserRec other;
        other.id = 60, other.nick = "other", other.room = c.sameTable ? 1 : 2, other.seat = 2;
        rig.Users({other});
        rig.MyData(kTalkWatchPlay);
        if (c.iSit) rig.Sit(kMe, 1, 1);
        if (c.iPlay) rig.MyFlags(GSU_FLAG_PLAYING);
        // The playing bit goes straight onto the other user's client record, under the table lock.
        if (c.theyPlay) {
            UserTableLock lock(rig.client);
            rig.client->FindUser(60)->byFlags |= GSU_FLAG_PLAYING;
        }
        rig.ClearSent();
        // Sent as a right-frame user-list command. Request 14 is the invitation itself.
        rig.room->SendMessage(WM_ROOM_RIGHTFRAMEMSG, USERLIST_INVITE, reinterpret_cast<LPARAM>(rig.User(c.self ? kMe : 60)));
        if (c.box) {
            ASSERT_EQ(rig.parts.boxes.size(), 1u);
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
            EXPECT_TRUE(rig.Requests().empty());
        } else {
            EXPECT_TRUE(rig.parts.boxes.empty());
            EXPECT_EQ(rig.Requests(), std::vector<int>{14});
        }
    }
}

// Static text lookups, no rig: the code, the server flags and the money name go in, and the
// refusal text comes out.
TEST_F(RoomTablesTest, SeatRefusalTexts) {
    struct Case {
        int code;
        uint16_t flags;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "这个位置已经有人了！"},
        {7, 0, ""},
        {13, 0, "IP和本桌某用户相同，本桌有用户不和IP相同的玩家游戏！"},
        {15, 0x0008, "您的Gold不够了，不能游戏，请重新登录房间！"},
        {15, 0x0000, "您的积分不够了，不能游戏了！"},
        {15, 0x0002, "您的Gold不够了，不能游戏，请先充值或通过其他方式获得Gold！"},
        {15, 0x0004, "您的比赛币不够了，不能比赛了！"},
        {15, 0x0005, "您的比赛积分不够了，不能比赛了！"},
        {22, 0, "请点击<排队>按钮，由系统为你随机安排桌子！"},
        {255, 0, "服务器未定义错误！"},
        {4, 0, "网络传入的参数错误！"},
        {99, 0, "网络传入的参数错误！"},
    };
    // Code 15 depends on the flags: 0x0000, 0x0002, 0x0004, 0x0005 and 0x0008 each give their own
    // text. Code 7 gives an empty text, and unknown codes such as 4 and 99 share the generic
    // parameter text.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(WndGameHall::GetErrComeInRoomMessage(c.code, c.flags, "Gold")), c.text) << c.code << "/" << c.flags;
    // A money name is text: a "%s" in it stays as it is.
    EXPECT_EQ(Utf8(WndGameHall::GetErrComeInRoomMessage(15, 0x0002, "%s%n")),
              "您的%s%n不够了，不能游戏，请先充值或通过其他方式获得%s%n！");
    // The prop lookup handles the money name the same way. Code 4 depends on flag 0x0400.
    EXPECT_EQ(Utf8(WndGameHall::GetErrPropMessage(2, 0, "%n")), "您的%n不够了,不能购买道具！");
    EXPECT_EQ(Utf8(WndGameHall::GetErrPropMessage(4, 0x0400, "")), "游戏币房间不能购买或兑换道具！");
    EXPECT_EQ(Utf8(WndGameHall::GetErrPropMessage(4, 0, "")), "练习或比赛房间中不能做道具相关的操作！");
    EXPECT_EQ(Utf8(WndGameHall::GetErrPropMessage(13, 0, "")), "道具操作失败！请联系客服！");
}

// Every refusal closes the game frame. Only a non-empty text shows a box, and only code 15 is
// forwarded to the frame.
TEST_F(RoomTablesTest, ASeatRefusalShowsItsTextClosesTheFrameAndOnlyCode15GoesOn) {
    struct Case {
        int code;
        bool box;
        bool forwarded;
        WPARAM state;  // posted bank state, 0 for none
    };
    // Code 7 has the empty text, so no box is shown for it.
    const Case cases[] = {{7, false, false, 0}, {1, true, false, 0}, {15, true, true, ROOM_STATE_STRONGBOX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RoomRig rig;
        // The second value puts 100 in my bank. That is why code 15 opens the strong box page and
        // not the recharge.
        rig.MyData(kTalkWatchPlay, 100);
        rig.OpenGameFrame();
        rig.parts.calls.clear();
        // A seat refusal message, whose one-byte body is the refusal code.
        rig.Feed(Msg(4, 22, Body().u8(static_cast<uint8_t>(c.code))));
        EXPECT_EQ(!rig.parts.boxes.empty(), c.box);
        if (c.box) {
            // Refusal boxes close by themselves after 10 seconds.
            EXPECT_EQ(rig.parts.boxes[0].seconds, 10);
        }
        EXPECT_TRUE(rig.parts.Called("exit frame"));
        // A forwarded refusal reaches the frame as EV_GS_SEAT_FAIL, not under the refusal's own
        // code.
        const bool forwarded = rig.gameFrame.Find(WM_GAME_CLIENTMSG, EV_GS_SEAT_FAIL) != nullptr;
        EXPECT_EQ(forwarded, c.forwarded);
        // Code 15 with money in the bank opens the strong box.
        EXPECT_EQ(rig.parts.Called("strong box normal"), c.state == ROOM_STATE_STRONGBOX);
    }
}

// One rig serves every case. The game frame's record is cleared before each event, so only that
// event's forwards are seen.
TEST_F(RoomTablesTest, EventsReachTheGameFrameExceptTheMarkedOnes) {
    struct Case {
        const char* name;
        WPARAM event;
        LPARAM value;
        bool forwarded;
    };
    RoomRig rig;
    UserRec u;
    u.id = 20, u.nick = "twenty";
    rig.Users({u});
    rig.MyData(kTalkWatchPlay);
    rig.OpenGameFrame();
    const LPARAM user = reinterpret_cast<LPARAM>(rig.User(20));
    // User events are forwarded only when they carry a user record. Connect, cut and full stay
    // with the room. Unknown game-server and prop events are passed on.
    const Case cases[] = {
        {"connected", 1, 0, false},
        {"cut", EV_GS_CUT, 0, false},
        {"user came", EV_GS_USERCOMEIN, user, true},
        {"user came, no record", EV_GS_USERCOMEIN, 0, false},
        {"user data, no record", EV_GS_MONEY_CHANGED, 0, false},
        {"user data", EV_GS_MONEY_CHANGED, user, true},
        {"chat", EV_GS_HALLCHAT, 0, true},
        {"table changed", EV_GS_ROOM_CHANGED, 2, true},
        {"unknown game-server event", 0x40040022, 5, true},
        {"prop information changed", PropCore::EV_PROP_USERPROPINFO_OK, 0, true},
        {"unknown prop event", 0x4006000E, 0, true},
        {"full", EV_GS_FULL, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.gameFrame.Clear();
        rig.Event(c.event, c.value);
        const std::vector<testsupport::RecordedMessage> events = rig.gameFrame.Events();
        // An event counts as forwarded only when the last one the frame recorded has the same id
        // and the same value.
        const bool forwarded = !events.empty() && events.back().wParam == c.event && events.back().lParam == c.value;
        EXPECT_EQ(forwarded, c.forwarded);
    }
    // The lobby frame's codes are gathered over all the cases. FULL comes from the full event, and
    // nothing else in the loop adds a code beyond these two.
    EXPECT_EQ(rig.frame.Codes(), std::vector<WPARAM>({ROOM_TO_FRAME_LEVEL, ROOM_TO_FRAME_FULL}));
}

// Every event of the table that the room does nothing with reaches the
// in-game frame, unchanged, exactly when its row says it goes on.
TEST_F(RoomTablesTest, EventsTheRoomLeavesAloneGoOnToTheFrameAsTheirRowSays) {
    // Checked against the event table itself and not a list copied here, so a new row is covered
    // as soon as it exists.
    RoomRig rig;
    rig.MyData(kTalkWatchPlay);
    rig.OpenGameFrame();
    int rows = 0;
    for (const ClientEventRow& row : ClientEventTable::kRows) {
        // Rows that name a room handler are left to the tests of that handler.
        if (row.room != nullptr) continue;
        ++rows;
        SCOPED_TRACE(testing::Message() << std::hex << row.event);
        rig.gameFrame.Clear();
        // The value 7 marks this event. The forward has to pass it on unchanged.
        rig.Event(row.event, 7);
        const std::vector<testsupport::RecordedMessage> events = rig.gameFrame.Events();
        // Exactly one recorded event, with the same id and value. A forward that was doubled or
        // altered fails.
        const bool forwarded = events.size() == 1 && events[0].wParam == row.event && events[0].lParam == 7;
        EXPECT_EQ(forwarded, row.toFrame != ToFrame::kNo);
        if (row.toFrame == ToFrame::kNo) {
            EXPECT_TRUE(events.empty());
        }
    }
    // Guards against a selection with no rows, which would otherwise pass without checking
    // anything.
    EXPECT_GT(rows, 0);
}

// Only a friend's arrival and departure make a chat line. Both users' departures remove them from
// the list.
TEST_F(RoomTablesTest, FriendsAreAnnouncedAndTheLoginFillsTheList) {
    RoomRig rig;
    // The friend list is set before the users arrive, so the arrival of user 20 is already
    // recognised as a friend's.
    rig.MyFriends({20});
    UserRec u20, u21;
    u20.id = 20, u20.nick = "<b>pal</b>";
    u21.id = 21, u21.nick = "stranger";
    // A user-arrival message carries the packed user record.
    rig.Feed(Msg(4, 77, u20.Pack(true)));
    rig.Feed(Msg(4, 77, u21.Pack(true)));
    // Plain text: the chat panel escapes the name.
    EXPECT_EQ(rig.parts.chats, std::vector<std::string>{"您的好友 <b>pal</b> 进入游戏房间 (255,128,0)"});
    // A departure message carries only the user id. The stranger's departure adds no line, so two
    // lines remain.
    rig.Feed(Msg(4, 26, Body().u32(20)));
    rig.Feed(Msg(4, 26, Body().u32(21)));
    EXPECT_EQ(rig.parts.chats.back(), "您的好友 <b>pal</b> 离开游戏房间 (255,128,0)");
    EXPECT_EQ(rig.parts.chats.size(), 2u);
    EXPECT_TRUE(rig.parts.Called("del 20"));
    EXPECT_TRUE(rig.parts.Called("del 21"));
    // Login accepted: list refilled and sorted; the room may reconnect.
    EXPECT_TRUE(rig.parts.Called("refill"));
    EXPECT_FALSE(rig.room->NoReconnect());
    // Server information: tables recounted, the money name taken.
    EXPECT_TRUE(rig.parts.Called("recount"));
    EXPECT_STREQ(rig.creator->GetParam().szMoneyName, "Gold");
}

// While an invitation's box is open, any further invitation is dropped. An accepted invitation
// takes the first free seat at the inviting user's table.
TEST_F(RoomTablesTest, InvitationsOneAtATimeToTheFirstFreeSeat) {
    RoomRig rig;
    UserRec a, b, c;
    a.id = 20, a.nick = "host", a.room = 2, a.seat = 1;
    b.id = 21, b.nick = "b", b.room = 2, b.seat = 2;
    c.id = 22, c.nick = "c", c.room = 2, c.seat = 3;
    // Seats 1 to 3 of table 2 are taken, so of four seats only seat 4 is free.
    rig.Users({a, b, c});
    rig.MyData(kTalkWatchPlay);
    // A second invitation while the first box is open is dropped.
    rig.parts.duringBox = [&] { rig.Feed(Msg(4, 43, Body().u32(21))); };
    rig.ClearSent();
    rig.Feed(Msg(4, 43, Body().u32(20)));
    ASSERT_EQ(rig.parts.boxes.size(), 1u);
    EXPECT_EQ(rig.parts.boxes[0].text, "用户 host[20] 邀请您去第 2 桌游戏！");
    EXPECT_EQ(rig.parts.boxes[0].caption, "接到用户邀请");
    EXPECT_EQ(rig.parts.boxes[0].seconds, 10);
    EXPECT_TRUE(rig.parts.boxes[0].two);
    // Accepted: the last free seat of four.
    ASSERT_EQ(rig.Requests(), std::vector<int>{2});
    // The seat is byte 2 of the sit request. The first free seat is 4.
    EXPECT_EQ(rig.SentMessages().back().body[2], 4);

    // Seated elsewhere: the seat waits until the old table is left.
    rig.Sit(kMe, 1, 1);
    rig.ClearSent();
    rig.parts.boxes.clear();
    // User 22 stands up, so seat 3 is now the first free seat at table 2.
    rig.Feed(Msg(4, 24, Body().u32(22)));  // seat 3 is free now
    rig.Feed(Msg(4, 43, Body().u32(20)));
    EXPECT_EQ(rig.Requests(), std::vector<int>{97});
    EXPECT_EQ(rig.room->PendingTable(), 2);
    EXPECT_EQ(rig.room->PendingSeat(), 3);

    // Declined: nothing; a full table: the box says so.
    RoomRig full;
    UserRec d;
    d.id = 23, d.nick = "d", d.room = 2, d.seat = 4;
    full.Users({a, b, c, d});
    full.MyData(kTalkWatchPlay);
    // Only the first box gets the queued decline. The second invitation's box is accepted, as the
    // existing comment on the box count says, and the room then refuses with the full-table text.
    full.parts.answers = {2};
    full.ClearSent();
    full.Feed(Msg(4, 43, Body().u32(20)));
    EXPECT_TRUE(full.Requests().empty());
    full.Feed(Msg(4, 43, Body().u32(20)));
    ASSERT_EQ(full.parts.boxes.size(), 3u);  // declined, then accepted and refused
    EXPECT_EQ(full.parts.boxes[2].text, "该桌已经开始游戏或人数已满无法进入，请换其他桌游戏。");
    EXPECT_TRUE(full.Requests().empty());
}

// A bank state that comes up while a notice box is open waits until the box closes.
TEST_F(RoomTablesTest, ABankStateWaitsForAnOpenNoticeBox) {
    RoomRig rig;
    rig.MyData(kTalkWatchPlay, 0);
    // Static, so the pointer passed as the event value stays valid for as long as the room holds
    // it.
    static char notice[] = "maintenance at noon";
    // The game's end asks for the bank while the notice box is open.
    rig.parts.duringBox = [&] { rig.Event(EV_GS_SEAT_FAIL21, 1); };
    // The room shows the pointed-to text as it stands, in one box.
    rig.Event(EV_GS_HINT, reinterpret_cast<LPARAM>(notice));
    ASSERT_EQ(rig.parts.boxes.size(), 1u);
    EXPECT_EQ(rig.parts.boxes[0].text, "maintenance at noon");
    // The deferred bank state runs only after the box has returned and the queue is pumped.
    RoomRig::Pump();
    // After the box: state 128 (bank empty), which asks for the recharge.
    EXPECT_TRUE(rig.parts.Called("recharge"));
}

// Prop texts name the prop and its count. Buying without the money opens the bank. A present of
// prop 5 is used silently.
TEST_F(RoomTablesTest, PropTextsAndAPresentOfProp5) {
    RoomRig rig;
    rig.MyData(kTalkWatchPlay);
    rig.OpenGameFrame();
    PropCore::CPropManager* props = rig.client->GetPropManagerLP();
    // Props 3 and 5 are registered and then renamed through their records, so that the texts show
    // "bugle" and "rose".
    props->InitGamePropInfo(3, 1, 10, 8, 0, 0);
    props->InitGamePropInfo(5, 1, 10, 8, 0, 0);
    PropCore::GamePropInfoRecord rec;
    ASSERT_TRUE(props->GetGamePropInfoRecord(3, rec));
    std::strcpy(rec.szName, "bugle");
    props->SetGamePropInfo(3, rec);
    ASSERT_TRUE(props->GetGamePropInfoRecord(5, rec));
    std::strcpy(rec.szName, "rose");
    props->SetGamePropInfo(5, rec);
    UserRec u;
    u.id = 20, u.nick = "giver";
    rig.Users({u});

    // A counted prop bought: the text to the chat and to the game frame.
    {
        UserTableLock lock(rig.client);
        rig.client->GetMyData().props.InitProp(3, 2, 0);
    }
    // The value is (prop << 16) | result: 0x00030001 is a successful purchase of prop 3, and
    // result 2, on the next event, is not enough money.
    rig.Event(PropCore::EV_PROP_BUY_RESULT, (3 << 16) | 1);
    EXPECT_EQ(rig.parts.chats.back(), "购买道具成功, 您购买了【bugle】现存数量【2】个 (255,0,0)");
    ASSERT_FALSE(rig.gameFrame.texts.empty());
    EXPECT_EQ(Utf8(rig.gameFrame.texts.back()), "购买道具成功, 您购买了【bugle】现存数量【2】个");
    // Not enough money: the refusal, then the bank (money in it).
    rig.Event(PropCore::EV_PROP_BUY_RESULT, (3 << 16) | 2);
    EXPECT_EQ(rig.parts.chats.back(), "您的Gold不够了,不能购买道具！ (255,0,0)");
    // The bank opens in its normal state because MyData leaves money in it by default.
    EXPECT_TRUE(rig.parts.Called("strong box normal"));

    // A present of prop 5 is used at once, silently, and not forwarded.
    const size_t lines = rig.parts.chats.size();
    rig.gameFrame.Clear();
    rig.ClearSent();
    // The first three values are the giver's id, the prop and the count, as the bugle present's
    // text below shows.
    PropCore::_Prop_Present_Result present{20, 5, 3, 1};
    rig.Event(PropCore::EV_PROP_PRESENT_RESULT, reinterpret_cast<LPARAM>(&present));
    EXPECT_EQ(rig.parts.chats.size(), lines);
    EXPECT_TRUE(rig.gameFrame.Events().empty());
    // One message goes out: the use of prop 5, main id 8.
    ASSERT_EQ(rig.SentMessages().size(), 1u);
    EXPECT_EQ(rig.SentMessages()[0].mainId, 8);
    EXPECT_EQ(rig.SentMessages()[0].id, 7);  // use
    // Another prop: "giver presents".
    PropCore::_Prop_Present_Result bugle{20, 3, 2, 1};
    rig.Event(PropCore::EV_PROP_PRESENT_RESULT, reinterpret_cast<LPARAM>(&bugle));
    EXPECT_EQ(rig.parts.chats.back(), "giver赠送你 2 个【bugle】！ (255,0,0)");
    // An unknown prop ends the handling, not forwarded.
    rig.gameFrame.Clear();
    // Prop 77 is not registered, so the handling stops before any text or forward.
    PropCore::_Prop_Present_Result unknown{20, 77, 1, 1};
    rig.Event(PropCore::EV_PROP_PRESENT_RESULT, reinterpret_cast<LPARAM>(&unknown));
    EXPECT_TRUE(rig.gameFrame.Events().empty());
    // Bank results name the store.
    rig.Event(PropCore::EV_PROP_SAVEMONEY, 5);
    EXPECT_EQ(rig.parts.chats.back(), "存款成功！ (255,0,0)");
    EXPECT_TRUE(rig.parts.Called("bank page box normal"));
}

// A room with the game frame open and the prop "bugle" (3) known, and the
// user "giver" (20) in it: each present of bugles posts its text.
struct PresentRoom {
    // Each PresentRoom owns its rig, so every test that uses it starts from a new room.
    RoomRig rig;
    PresentRoom() {
        rig.MyData(kTalkWatchPlay);
        rig.OpenGameFrame();
        // Prop 3 is registered and named "bugle", so every present text reads the same way except
        // for its count.
        PropCore::CPropManager* props = rig.client->GetPropManagerLP();
        props->InitGamePropInfo(3, 1, 10, 8, 0, 0);
        PropCore::GamePropInfoRecord rec;
        EXPECT_TRUE(props->GetGamePropInfoRecord(3, rec));
        std::strcpy(rec.szName, "bugle");
        props->SetGamePropInfo(3, rec);
        UserRec u;
        u.id = 20, u.nick = "giver";
        rig.Users({u});
    }
    // The present of `count` bugles, handled at once; its text is posted.
    void Present(std::deque<PropCore::_Prop_Present_Result>& records, int16_t count) {
        // A deque keeps the address of every earlier record as new ones are added, so each pointer
        // handed to the room stays valid.
        records.push_back({20, 3, count, 1});
        // Sent and not posted, so the room handles the present at once and posts its text to the
        // game frame before this call returns.
        rig.room->SendMessage(WM_ROOM_CLIENTMSG, PropCore::EV_PROP_PRESENT_RESULT, reinterpret_cast<LPARAM>(&records.back()));
    }
    // The text the game frame should get. Chat lines add a colour suffix to it.
    static std::string Text(int count) { return "giver赠送你 " + std::to_string(count) + " 个【bugle】！"; }
};

TEST_F(RoomTablesTest, AFloodOfTextsReachesTheGameFrameWholeBeforeItRuns) {
    // Far more texts than a shared buffer of 256 would keep are posted before
    // the game frame handles the first: each arrives as it was posted.
    PresentRoom room;
    std::deque<PropCore::_Prop_Present_Result> records;
    // 600 texts are queued before any is handled, which is more than 256.
    constexpr int kTexts = 600;
    for (int i = 1; i <= kTexts; ++i) room.Present(records, static_cast<int16_t>(i));
    // Nothing has been handled yet, because Present sends to the room only, and the frame's posts
    // wait in its queue.
    EXPECT_TRUE(room.rig.gameFrame.texts.empty());
    // One pending text per post, counted for that frame window.
    EXPECT_EQ(PostedTexts::Pending(room.rig.gameFrame.GetSafeHwnd()), size_t(kTexts));
    // Pumping hands each text over in post order and empties the pending count.
    RoomRig::Pump();
    std::vector<std::string> expected, got;
    for (int i = 1; i <= kTexts; ++i) expected.push_back(PresentRoom::Text(i));
    for (const std::string& t : room.rig.gameFrame.texts) got.push_back(Utf8(t));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(PostedTexts::Pending(room.rig.gameFrame.GetSafeHwnd()), 0u);
}

// A refused post keeps nothing, and destroying the window frees whatever was still pending for it.
TEST_F(RoomTablesTest, APostedTextIsFreedWhenItsPostIsRefusedOrItsWindowGoes) {
    PresentRoom room;
    std::deque<PropCore::_Prop_Present_Result> records;
    const HWND frame = room.rig.gameFrame.GetSafeHwnd();
    // The game frame's queue full: the text's post is refused and nothing is kept for it.
    size_t filled = 0;
    while (::PostMessageW(frame, WM_NULL, 0, 0)) ++filled;
    ASSERT_GT(filled, 0u);
    room.Present(records, 1);
    // The room's own chat line appears even though the frame's post failed.
    EXPECT_EQ(room.rig.parts.chats.back(), PresentRoom::Text(1) + " (255,0,0)");  // shown in the room all the same
    EXPECT_EQ(PostedTexts::Pending(frame), 0u);
    // Pumping clears the queued WM_NULL messages, which leaves room for the posts below.
    RoomRig::Pump();
    EXPECT_TRUE(room.rig.gameFrame.texts.empty());
    // Texts still queued when the frame goes are freed with it.
    for (int16_t i = 2; i <= 4; ++i) room.Present(records, i);
    // Three posts are waiting in the queue, unhandled.
    EXPECT_EQ(PostedTexts::Pending(frame), 3u);
    room.rig.gameFrame.DestroyWindow();
    // The count drops to zero when the window is destroyed, before its queue is ever pumped.
    EXPECT_EQ(PostedTexts::Pending(frame), 0u);
    RoomRig::Pump();
    EXPECT_TRUE(room.rig.gameFrame.texts.empty());
}

// A posted text can be taken only by the window it was posted to, and only once. Find looks
// without taking.
TEST_F(RoomTablesTest, OnlyTheWindowATextWasPostedToTakesItAndOnlyOnce) {
    PresentRoom room;
    std::deque<PropCore::_Prop_Present_Result> records;
    const HWND frame = room.rig.gameFrame.GetSafeHwnd();
    ASSERT_TRUE(PostedTexts::Post(frame, WM_NULL, 0, "mine"));
    MSG msg;
    // Removes the posted message so that its lParam, the key to the text, can be tried directly.
    ASSERT_TRUE(::PeekMessageW(&msg, frame, WM_NULL, WM_NULL, PM_REMOVE));
    std::string text;
    const std::string foreign = "never posted";
    // A pointer that was never posted is refused, even for the right window.
    EXPECT_FALSE(PostedTexts::Take(frame, reinterpret_cast<LPARAM>(foreign.c_str()), text));
    EXPECT_FALSE(PostedTexts::Take(room.rig.frame.GetSafeHwnd(), msg.lParam, text));  // another window's
    EXPECT_EQ(PostedTexts::Find(room.rig.frame.GetSafeHwnd(), msg.lParam), nullptr);
    EXPECT_STREQ(PostedTexts::Find(frame, msg.lParam), "mine");
    ASSERT_TRUE(PostedTexts::Take(frame, msg.lParam, text));
    EXPECT_EQ(text, "mine");
    EXPECT_FALSE(PostedTexts::Take(frame, msg.lParam, text));  // taken already
    EXPECT_EQ(PostedTexts::Find(frame, msg.lParam), nullptr);
    // A text longer than the room posts is cut.
    const std::string longText(600, 'x');
    ASSERT_TRUE(room.rig.room->GetSafeHwnd());
    // A text of 600 characters reaches the frame cut to kPostedTextMax characters.
    room.rig.room->PostTextToGameFrame(ROOM_GAME_SYSTEXT, longText.c_str());
    RoomRig::Pump();
    ASSERT_EQ(room.rig.gameFrame.texts.size(), 1u);
    EXPECT_EQ(room.rig.gameFrame.texts[0], std::string(WndGameHall::kPostedTextMax, 'x'));
}

// Each service notice goes on to the lobby frame with its text. Only the kick case stops
// reconnects.
TEST_F(RoomTablesTest, AServiceNoticeGoesToTheFrameAndAKickStopsReconnects) {
    struct Case {
        const char* text;  // UTF-8
        bool noReconnect;
    };
    // Only the second text's case, the kick, stops reconnects. Both texts reach the frame
    // unchanged.
    const Case cases[] = {{"今晚维护&http://example.invalid/", false}, {"客服将你踢出游戏房间！", true}};
    for (const Case& c : cases) {
        RoomRig rig;
        rig.MyData(kTalkWatchPlay);
        ASSERT_FALSE(rig.room->NoReconnect());
        // The notice message carries GBK text. The frame gets it back, and it reads equal after
        // conversion to UTF-8.
        rig.Feed(Msg(4, 60, Body().z(Gbk(c.text))));
        RoomRig::Pump();
        ASSERT_EQ(rig.frame.notices.back().code, ROOM_TO_FRAME_NOTICE);
        EXPECT_EQ(Utf8(rig.frame.notices.back().text), c.text);
        EXPECT_EQ(rig.room->NoReconnect(), c.noReconnect);
    }
}

TEST_F(RoomTablesTest, LeavingAsksWhilePlayingAndCountsTheBonusMinutes) {
    platform::ScopedManualClock clock;
    struct Case {
        const char* name;
        bool playing;
        bool wallet;
        int minutes;    // in the room when leaving
        std::vector<int> answers;
        const char* box;  // UTF-8, null: no box
        bool left;
    };
    const Case cases[] = {
        {"idle in the hall", false, false, 0, {}, nullptr, true},
        {"playing, confirmed", true, false, 0, {1}, "您还在游戏中，点击确定将强行退出？\n", true},
        {"playing, cancelled", true, false, 0, {2}, "您还在游戏中，点击确定将强行退出？\n", false},
        {"a minute short of the bonus", false, true, 9, {1},
         "你已经在此房间9分钟，只要满10分钟即可免费获得50Gold哦！是否真的退出房间？", true},
        {"bonus earned twice", false, true, 25, {1}, "您在本房间在线满25分钟，免费获得100Gold！是否真的退出房间？", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x0402 adds the flag that makes the room count bonus minutes.
        RoomRig rig(c.wallet ? 0x0402 : 0x0002);
        if (c.wallet) {
            vpeer::ServerInfoBody info;
            info.flags = 0x0402;
            info.g4 = 600;  // ten minutes a period
            // A reward of 50 per period. 25 minutes is two whole ten-minute periods, so the box
            // offers 100. 9 minutes is short of the first period, so it offers 50 at 10.
            info.g5 = 50;
            info.moneyName = "Gold";
            rig.Feed(Msg(4, 106, info.Pack(true)));
        }
        rig.MyData(kTalkWatchPlay);
        // The entry message starts the time the minutes are counted from.
        rig.Feed(Msg(4, 16));  // entered now
        if (c.playing) {
            rig.Sit(kMe, 1, 1);
            rig.MyFlags(GSU_FLAG_PLAYING);
        }
        rig.OpenGameFrame();
        // An extra second keeps the count just past the whole minute. 9 minutes and 1 second still
        // reads as 9.
        clock->Advance(static_cast<uint64_t>(c.minutes) * 60000 + 1000);
        rig.parts.answers.assign(c.answers.begin(), c.answers.end());
        rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_LEAVE, 0);
        RoomRig::Pump();
        if (c.box) {
            ASSERT_EQ(rig.parts.boxes.size(), 1u);
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
            EXPECT_TRUE(rig.parts.boxes[0].two);
        } else {
            EXPECT_TRUE(rig.parts.boxes.empty());
        }
        // The room has left when the last code the lobby frame got is LEAVE.
        const bool left = !rig.frame.Empty() && rig.frame.All().back().wParam == ROOM_TO_FRAME_LEAVE;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(rig.gameFrame.Closes(), c.left ? 1 : 0);
        if (c.left) {
            EXPECT_EQ(reinterpret_cast<GameCreator*>(rig.frame.All().back().lParam), rig.creator.get());
            // After leaving, the room no longer reconnects.
            EXPECT_TRUE(rig.room->NoReconnect());
        }
    }
}

// Each page URL is compared with one built here from the same signing and encoding helpers. Only
// the layout of the URL is tested.
TEST_F(RoomTablesTest, WebPagesCarryTheSignedAndEncodedValues) {
    RoomRig rig(0x0402);
    rig.MyData(kTalkWatchPlay);
    const int module = GetHallConfig()->nDefaultSort;
    std::string scheme, host, path;
    ASSERT_TRUE(SplitHttpUrl(GetHallConfig()->GetEpayUrl(), scheme, host, path));
    const std::string base = scheme + "://" + host + "/GamePoint/Client/";
    // The signature over my id and the module, percent-encoded like every other value.
    const std::string sign = PercentEncode(SignWebNumbers(kMe, module));
    const std::string four = PercentEncode(EncodeWebParamText("1000[]12[]301[]" + std::to_string(module)));
    const std::string three = PercentEncode(EncodeWebParamText("1000[]" + std::to_string(module) + "[]12"));
    // An empty encoding would make the comparisons below prove nothing.
    ASSERT_FALSE(four.empty());

    rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_EXCHANGE, 0);  // silver exchange
    RoomRig::Pump();
    rig.room->SendMessage(WM_ROOM_RIGHTFRAMEMSG, RFRAME_PROP, 3);  // prop 3: the loudspeaker page
    RoomRig::Pump();
    rig.room->SendMessage(WM_ROOM_STATEMSG, ROOM_STATE_RECHARGE, 1);
    RoomRig::Pump();
    // Each entry reads mode|title|size|url, in the order the three commands were sent.
    EXPECT_EQ(rig.parts.webs, (std::vector<std::string>{
                                  "2|银子兑换游戏币|450x300|" + base + "S2P.aspx?str1=" + sign + "&str2=" + four + "&str3=cards",
                                  "0|购买金喇叭|250x220|" + base + "goldspeaker.aspx?str1=" + sign + "&str2=" + four + "&str3=cards",
                                  "1|游戏币充值|450x300|" + base + "?str=" + sign + "&str1=" + three,
                              }));
    // Outside game-coin rooms the recharge is the dialog.
    RoomRig plain;
    plain.room->SendMessage(WM_ROOM_STATEMSG, ROOM_STATE_RECHARGE, 1);
    EXPECT_TRUE(plain.parts.Called("recharge"));
    EXPECT_TRUE(plain.parts.webs.empty());
}

// Each command, in a room of the given flags, makes at most one parts call or one refusal box.
TEST_F(RoomTablesTest, BankAndPropCommandsAndMatchRoomRefusals) {
    struct Case {
        const char* name;
        uint16_t flags;
        int32_t bank;
        bool bankPassword;
        UINT message;
        WPARAM command;
        LPARAM value;
        const char* call;  // expected parts call (or null)
        const char* box;
    };
    // Static, so the pointer sent as the rose command's value stays valid.
    static const uint32_t rose = 7;
    const Case cases[] = {
        {"strong box", 0x0002, 100, true, WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0, "strong box normal", nullptr},
        {"strong box, first page", 0x0002, 100, false, WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0, "strong box first", nullptr},
        {"wallet", 0x0402, 100, true, WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0, "wallet", nullptr},
        {"match room", 0x0006, 100, true, WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0, nullptr, "很抱歉，练习或比赛房间不能使用保险箱功能！"},
        {"bank or recharge, empty bank", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, RFRAME_BANK, 0, "recharge", nullptr},
        {"bank entry in practice", 0x000A, 0, true, WM_ROOM_STATEMSG, ROOM_STATE_BANK, 0, nullptr, "很抱歉，练习或比赛房间不能使用充值功能！"},
        {"prop sale", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, RFRAME_PROP, 4, "prop sale 4 1 0", nullptr},
        {"rose sale", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, USERLIST_PRESENT_ROSE, reinterpret_cast<LPARAM>(&rose), "prop sale 8 0 7", nullptr},
        {"exchange prop", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, RFRAME_ROSE_EXCHANGE, 8, "exchange 8 0", nullptr},
        {"not an exchange prop", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, RFRAME_ROSE_EXCHANGE, 3, nullptr, nullptr},
        {"find a user", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, USERLIST_OPEN_USER, -1, "find 1000", nullptr},
        {"private chat refusals", 0x0002, 0, true, WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_CONFIG, 0, "refusals 7,9", nullptr},
        {"unknown command", 0x0002, 0, true, WM_ROOM_RIGHTFRAMEMSG, 9, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig(c.flags);
        rig.MyData(kTalkWatchPlay, c.bank, 5000, c.bankPassword);
        rig.parts.calls.clear();
        // -1 stands for my own user record. That pointer exists only once this case's rig does.
        const LPARAM value = c.value == -1 ? reinterpret_cast<LPARAM>(rig.User(kMe)) : c.value;
        rig.room->SendMessage(c.message, c.command, value);
        RoomRig::Pump();
        std::vector<std::string> calls;
        for (const std::string& call : rig.parts.calls)
            if (call.rfind("mod ", 0) != 0 && call.rfind("table ", 0) != 0) calls.push_back(call);
        EXPECT_EQ(calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.box) {
            ASSERT_EQ(rig.parts.boxes.size(), 1u);
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(rig.parts.boxes.empty());
        }
    }
}

// The user id typed for a recharge must be a nonzero decimal that fits in 32 bits. Any other text
// shows one box and sends nothing.
TEST_F(RoomTablesTest, RechargeUserIdsAreCheckedBeforeTheyGoOut) {
    struct Case {
        const char* user;
        bool sent;
    };
    // 4294967295 is the largest 32-bit value and is taken. 4294967296 overflows, and 0, letters,
    // empty text and 20 digits are refused.
    const Case cases[] = {{"12345", true},  {"4294967295", true}, {"4294967296", false}, {"0", false},
                          {"12a45", false}, {"", false},          {"99999999999999999999", false}};
    // Step 10 sends id 18 and step 11 sends id 20. Both check the id the same way.
    for (WPARAM step : {10, 11}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.user);
            RoomRig rig;
            rig.MyData(kTalkWatchPlay);
            rig.parts.rechargeUser = c.user;
            rig.ClearSent();
            rig.room->SendMessage(WM_ROOM_RECHARGEMSG, step, 0);
            const auto sent = rig.SentMessages();
            ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
            if (c.sent) {
                // The user id as the number, the member grade, the card number as the text.
                EXPECT_EQ(sent[0].mainId, 8);
                EXPECT_EQ(sent[0].id, step == 10 ? 18 : 20);
                const Bytes& b = sent[0].body;
                // The id is little-endian in the first four bytes, rebuilt here with the top byte
                // widened before the shift.
                const uint32_t id = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
                // stoull runs only in the accepted cases, where the text is all digits.
                EXPECT_EQ(id, static_cast<uint32_t>(std::stoull(c.user)));
                EXPECT_EQ(b[4], 3);
                EXPECT_NE(std::string(b.begin(), b.end()).find("CARD-0042"), std::string::npos);
            } else {
                EXPECT_EQ(rig.parts.boxes.size(), 1u);
            }
        }
    }
}

// Only "%d" is replaced, by the module number. Every other sequence, a lone "%" among them, is
// shown as written.
TEST_F(RoomTablesTest, AdItemsReplaceOnlyTheModuleNumber) {
    struct Case {
        const char* item;
        const char* shown;
    };
    const Case cases[] = {
        {"visit room %d today", "visit room 7 today"},
        {"%s%n%x%%d", "%s%n%x%7"},
        {"%d%d", "77"},
        {"50%", "50%"},
    };
    // In "%%d", the first "%" stays and the "%d" after it becomes 7. So "%%" is not an escape
    // here.
    for (const Case& c : cases) EXPECT_EQ(WndGameHall::FormatAdItem(c.item, 7), c.shown);
    // A 2000-character item comes back as 511 characters.
    EXPECT_EQ(WndGameHall::FormatAdItem(std::string(2000, 'a'), 7).size(), 511u);

    // The three sections, their counts, each non-empty item once.
    testsupport::WriteFile("hall/urllist.ini",
                           "[0]\ncount=2\naditem0=all %d\naditem1=\n[12]\ncount=1\naditem0=game %s%n\n"
                           "[301]\ncount=1\naditem0=room\n[999]\ncount=1\naditem0=other\n");
    platform::ScopedManualClock clock;
    RoomRig rig;
    rig.parts.chats.clear();
    rig.room->SendMessage(WM_ROOM_RIGHTFRAMEMSG, RFRAME_PAGE_READY, 0);
    RoomRig::Pump();
    // At 2999 ms nothing has appeared. One more millisecond reaches three seconds and shows the
    // items.
    clock->Advance(2999);
    RoomRig::Pump();
    EXPECT_TRUE(rig.parts.chats.empty());  // three seconds later
    clock->Advance(1);
    RoomRig::Pump();
    // Another six seconds adds nothing, so the items are shown once.
    clock->Advance(6000);  // once
    RoomRig::Pump();
    const std::string module = std::to_string(GetHallConfig()->nDefaultSort);
    EXPECT_EQ(rig.parts.chats,
              (std::vector<std::string>{"all " + module + " (0,0,0)", "game %s%n (0,0,0)", "room (0,0,0)"}));
}

// The queue dialog follows the server's queue messages. The table-found question sends the answer
// back, and the dialog's buttons send request 65 or leave the room.
TEST_F(RoomTablesTest, TheQueueDialogAndItsConfirmation) {
    const uint16_t queueRoom = 0x0012;
    RoomRig rig(queueRoom);
    rig.MyData(kTalkWatchPlay);
    // Queueing: the dialog opens (no game frame in view); done: it goes.
    rig.Feed(Msg(4, 66, Body().u8(1)));
    EXPECT_TRUE(rig.parts.Called("queue open"));
    rig.parts.queueVisible = true;
    rig.Feed(Msg(4, 67, Body().u16(3).u8(4).u8(0).u8(2)));
    EXPECT_TRUE(rig.parts.Called("queue refresh"));
    rig.Feed(Msg(4, 66, Body().u8(3)));
    EXPECT_TRUE(rig.parts.Called("queue close"));

    // The table found: a ten-second question; OK confirms, the second button declines.
    for (int answer : {1, 2}) {
        rig.parts.answers = {answer};
        rig.parts.boxes.clear();
        rig.ClearSent();
        // The table-found question. Answer 1 sends body 1 and answer 2 sends body 0, both with id
        // 103.
        rig.Feed(Msg(4, 103, Body().u8(0)));
        ASSERT_EQ(rig.parts.boxes.size(), 1u);
        EXPECT_EQ(rig.parts.boxes[0].text, "系统将为你分配桌子，是否确认？");
        EXPECT_EQ(rig.parts.boxes[0].seconds, 10);
        const auto sent = rig.SentMessages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, 103);
        EXPECT_EQ(sent[0].body[0], answer == 1 ? 1 : 0);
    }
    // A second confirmation while one is shown is dropped.
    rig.parts.boxes.clear();
    // A second question arriving while the box is open is dropped. Only one box is shown.
    rig.parts.duringBox = [&] { rig.Feed(Msg(4, 103, Body().u8(0))); };
    rig.Feed(Msg(4, 103, Body().u8(0)));
    EXPECT_EQ(rig.parts.boxes.size(), 1u);

    // The queue dialog's buttons: leave the queue; leave the room (the frame
    // closed, the room released).
    rig.parts.queue = true;
    rig.OpenGameFrame();
    rig.ClearSent();
    // Command 50 leaves the queue, sending 65 with 0. Command 51 leaves the room, which closes the
    // game frame and posts LEAVE.
    rig.room->SendMessage(WM_ROOM_QUEUEMSG, 50, 0);
    ASSERT_EQ(rig.Requests(), std::vector<int>{65});
    EXPECT_EQ(rig.SentMessages()[0].body[0], 0);
    rig.room->SendMessage(WM_ROOM_QUEUEMSG, 51, 0);
    RoomRig::Pump();
    EXPECT_EQ(rig.gameFrame.Closes(), 1);
    EXPECT_EQ(rig.frame.Codes().back(), ROOM_TO_FRAME_LEAVE);
    // Join from the view.
    rig.ClearSent();
    rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_QUEUE, 0);
    ASSERT_EQ(rig.Requests(), std::vector<int>{65});
    // Joining from the view sends 65 with 1.
    EXPECT_EQ(rig.SentMessages()[0].body[0], 1);

    // Not a queue server: no question.
    RoomRig plain;
    // A room without the queue flags ignores the question.
    plain.Feed(Msg(4, 103, Body().u8(0)));
    EXPECT_TRUE(plain.parts.boxes.empty());
}

// Server texts become chat lines or untimed boxes and send their codes to the lobby frame. My
// level-up shows the reward.
TEST_F(RoomTablesTest, ServerTextsLoginRefusalsAndLevelUps) {
    struct Case {
        const char* name;
        Bytes message;
        const char* chat;  // last chat line, or null
        const char* box;   // first box, or null
        std::vector<WPARAM> codes;
    };
    // The game master's text goes to chat as it is, markup included, after the sender's id 77.
    Bytes gm = Msg(4, 38, Body().u32(77).z("<script>hi</script>"));
    const Case cases[] = {
        {"game master", gm, "GM（编号：77）<script>hi</script> (220,246,79)", nullptr, {}},
        {"refused: this server", Msg(4, 42, Body().u8(1)), nullptr, "你不能进入这个服务器！", {ROOM_TO_FRAME_LEAVE}},
        {"refused: score", Msg(4, 42, Body().u8(2)), nullptr, "您的分数不满足要求！", {ROOM_TO_FRAME_LEAVE}},
        {"refused: other", Msg(4, 42, Body().u8(9)), nullptr,
         "无法登录游戏服务器，请稍后再试或尝试登录本游戏的其他服务器", {ROOM_TO_FRAME_LEAVE}},
        {"full", Msg(4, 44, Body().u8(0)), nullptr, nullptr, {ROOM_TO_FRAME_FULL}},
        {"on another server", Msg(4, 74, Body().u32(321)), nullptr, nullptr, {ROOM_TO_FRAME_ELSEWHERE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig;
        rig.frame.Clear();
        rig.Feed(c.message);
        if (c.chat) {
            ASSERT_FALSE(rig.parts.chats.empty());
            EXPECT_EQ(rig.parts.chats.back(), c.chat);
        }
        if (c.box) {
            ASSERT_EQ(rig.parts.boxes.size(), 1u);
            EXPECT_EQ(rig.parts.boxes[0].text, c.box);
            // These boxes have no timer: seconds is 0.
            EXPECT_EQ(rig.parts.boxes[0].seconds, 0);
        } else {
            EXPECT_TRUE(rig.parts.boxes.empty());
        }
        EXPECT_EQ(rig.frame.Codes(), c.codes);
    }
    // The lost-on-another-server notice carries the server's value.
    RoomRig rig;
    rig.frame.Clear();
    rig.Feed(Msg(4, 74, Body().u32(321)));
    ASSERT_EQ(rig.frame.All().size(), 1u);
    // The "elsewhere" code carries the server's 321 as its lParam.
    EXPECT_EQ(rig.frame.All()[0].lParam, 321);

    // A level up with a reward, for me only.
    rig.MyData(kTalkWatchPlay);
    {
        UserTableLock lock(rig.client);
        // A reward of 30 at level 5 shows up in the level-up text.
        rig.client->GetMyData().nCounterE = 30;
        rig.client->GetMyData().SetLevel(5);
    }
    rig.Event(EV_GS_EXPERIENCE, reinterpret_cast<LPARAM>(rig.User(kMe)));
    EXPECT_EQ(rig.parts.chats.back(), "恭喜您，成功升级到5级，可领取30财富升级奖励！ (255,0,0)");
}

// A room created without a client ignores every command and event: no box, no page and no code to
// the frame.
TEST_F(RoomTablesTest, CommandsAndEventsWithoutAClientDoNothing) {
    NoticeFrame frame;
    frame.CreateEx(0, nullptr, u"frame", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr);
    GameCreator::_Param param;
    // A default parameter block. The room is given no client to talk to.
    TestCreator creator(param);
    SpyParts parts;
    FedRoom room(&creator);
    room.SetParts(&parts);
    ASSERT_TRUE(room.Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &frame, 300));
    static const uint32_t value = 3;
    // Every hall-view command id from SIT to GM_FREEZE is sent. SIT gets table 2, seat 1 so that
    // it passes its own checks.
    for (WPARAM c = ROOM_HALLVIEW_SIT; c <= ROOM_HALLVIEW_GM_FREEZE; ++c)
        room.SendMessage(WM_ROOM_HALLVIEWMSG, c, c == ROOM_HALLVIEW_SIT ? (2 << 16) | 1 : 0);
    for (WPARAM c = ROOM_HALLVIEW_STRONGBOX; c <= ROOM_HALLVIEW_EXCHANGE; ++c) room.SendMessage(WM_ROOM_HALLVIEWMSG, c, 0);
    std::vector<WPARAM> rightFrame = {RFRAME_BANK, RFRAME_ROSE_EXCHANGE, RFRAME_PROP};
    for (WPARAM c = USERLIST_OPEN_USER; c <= USERLIST_GM_FREEZE; ++c) rightFrame.push_back(c);
    for (WPARAM c : rightFrame)
        room.SendMessage(WM_ROOM_RIGHTFRAMEMSG, c,
                         c == USERLIST_PRESENT_ROSE || c == USERLIST_PRESENT_REDBAG ? reinterpret_cast<LPARAM>(&value) : 0);
    for (WPARAM c = ROOM_STATE_BANK; c <= ROOM_STATE_RELOGIN; ++c) room.SendMessage(WM_ROOM_STATEMSG, c, 0);
    room.SendMessage(WM_ROOM_RECHARGEMSG, 10, 0);
    room.SendMessage(WM_ROOM_QUEUEMSG, 51, 0);
    for (WPARAM e : std::initializer_list<WPARAM>{EV_GS_LOGIN_OK, EV_GS_USERCOMEIN, EV_GS_I_LEFT_ROOM, PropCore::EV_PROP_BUY_RESULT,
                     PropCore::EV_PROP_EXCHANGE})
        room.SendMessage(WM_ROOM_CLIENTMSG, e, 0);
    RoomRig::Pump();
    EXPECT_TRUE(parts.boxes.empty());
    EXPECT_TRUE(parts.webs.empty());
    EXPECT_TRUE(frame.Empty());
    // Only the panes' own calls are allowed, which they make without a client.
    for (const std::string& call : parts.calls) EXPECT_TRUE(call == "panes" || call == "refusals 7,9") << call;  // panes talk without a client
    room.DestroyWindow();
    frame.DestroyWindow();
}

// Sitting at a table opens the game frame. A watcher whose player stands up leaves the frame.
TEST_F(RoomTablesTest, SeatedTheFrameOpensAndAWatcherLosingHisPlayerLeavesIt) {
    RoomRig rig;
    UserRec u20;
    u20.id = 20, u20.nick = "player", u20.room = 1, u20.seat = 2;
    rig.Users({u20});
    rig.MyData(kTalkWatchPlay);
    rig.parts.calls.clear();
    rig.Sit(kMe, 3, 1);
    EXPECT_TRUE(rig.parts.Called("open frame cards"));
    EXPECT_TRUE(rig.parts.Called("add 1000"));

    // Watching seat 2 of table 1: its player stands up, the frame closes.
    RoomRig watcher;
    watcher.Users({u20});
    watcher.MyData(kTalkWatchPlay);
    // A sit message that puts me at table 1, seat 2, the seat user 20 plays. The watcher flag
    // follows.
    watcher.Feed(Msg(4, 36, Body().u32(kMe).u16(1).u8(2)));
    watcher.MyFlags(GSU_FLAG_WATCHER);
    watcher.parts.calls.clear();
    UserRec u21;
    u21.id = 21, u21.nick = "other", u21.room = 4, u21.seat = 1;
    watcher.Feed(Msg(4, 77, u21.Pack(true)));
    watcher.Feed(Msg(4, 24, Body().u32(21)));  // someone elsewhere: nothing
    EXPECT_FALSE(watcher.parts.Called("exit frame"));
    watcher.Feed(Msg(4, 24, Body().u32(20)));
    // Player 20 stands up, so the frame closes and table 1 is redrawn.
    EXPECT_TRUE(watcher.parts.Called("exit frame"));
    EXPECT_TRUE(watcher.parts.Called("table 1"));
}

// Every loudspeaker line the client queued reaches every open pane once,
// whatever became of the events that told of them: behind a full queue the
// lines' own events are refused, and the mark that stands for them shows all
// of them, each handed to the in-game frame before the room takes it off
// the queue.
TEST_F(RoomTablesTest, EachLoudspeakerLineReachesEveryPaneOnce) {
    const std::string toFrame = "frame " + std::to_string(PropCore::EV_PROP_LITTLESPEAKER);
    // A loudspeaker message from user 20 with prop 3 and the given text.
    auto line = [](const char* text) { return Msg(8, 11, Body().u32(20).u16(3).u8(0).u8(0).u8(0).z(text)); };
    auto showHeads = [](RoomRig& rig) {
        // When the pane shows a bugle, this appends the head of the client's loudspeaker queue.
        // "bugle one" means "one" was still queued at that moment.
        rig.parts.onBugle = [&rig] {
            PropCore::_Prop_Use_LittleSpeaker head{};
            if (rig.client->GetPropClientLP()->ReadLittleSpeaker(head) == 0) rig.parts.calls.back() += std::string(" ") + head.szText;
        };
    };
    PropCore::_Prop_Use_LittleSpeaker left{};

    // With a game frame: a burst of three behind a full queue.
    RoomRig rig;
    rig.OpenGameFrame();
    rig.gameFrame.log = &rig.parts.calls;
    showHeads(rig);
    // With the room's queue full, the lines' own events are refused.
    ASSERT_TRUE(rig.FillQueue());
    rig.parts.calls.clear();
    // Fed straight to the client. The three lines wait behind the full queue, marked as one burst.
    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(rig.client->Feed(line(text)), 0);
    RoomRig::Drain();
    // For each line: shown, then forwarded, then taken off the queue. Prop buttons are redrawn
    // once at the end.
    EXPECT_EQ(rig.parts.calls, (std::vector<std::string>{"bugle one", toFrame, "bugle two", toFrame, "bugle three",
                                                         toFrame, "prop buttons"}));
    // A non-zero return means the queue is empty: every line was taken.
    EXPECT_NE(rig.client->GetPropClientLP()->ReadLittleSpeaker(left), 0);
    // The next line has its own event again; one that finds the queue empty
    // (an earlier event's reading took its line) shows nothing.
    rig.parts.calls.clear();
    rig.Feed(line("four"));
    // This event finds the queue empty. It only redraws the prop buttons.
    rig.Event(PropCore::EV_PROP_LITTLESPEAKER, 0);
    EXPECT_EQ(rig.parts.calls, (std::vector<std::string>{"bugle four", toFrame, "prop buttons", "prop buttons"}));

    // Without one: the room takes each line off once its own pane showed it.
    RoomRig alone;
    showHeads(alone);
    alone.Feed(line("one"));
    alone.Feed(line("two"));
    EXPECT_NE(alone.client->GetPropClientLP()->ReadLittleSpeaker(left), 0);
    EXPECT_EQ(std::count(alone.parts.calls.begin(), alone.parts.calls.end(), "bugle one"), 1);
    EXPECT_EQ(std::count(alone.parts.calls.begin(), alone.parts.calls.end(), "bugle two"), 1);
}

// The table's chat goes to the in-game frame at once. The room may take
// the chat's event (the mark behind a full queue) while a flood still
// fills its queue, where a posted forward would be refused and the frame
// would never fetch the lines.
TEST_F(RoomTablesTest, TheTablesChatReachesTheGameFrameWhileTheQueueIsFull) {
    RoomRig rig;
    rig.OpenGameFrame();
    rig.Sit(kMe, 2, 1);
    ASSERT_EQ(rig.client->Feed(Msg(4, 112, vpeer::HallChatBody(7, 1, 2, 3, "at the table"))), 0);
    ASSERT_TRUE(rig.FillQueue());
    // Sent and not posted. The frame has the chat event by the time this call returns, with the
    // queue still full.
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_ROOMCHAT, 0);
    const std::vector<testsupport::RecordedMessage> events = rig.gameFrame.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().wParam, WPARAM(EV_GS_ROOMCHAT));
    // Clears the filled queue so the rig ends empty.
    RoomRig::Drain();
}

// Behind a full queue the room's forward of an event to the in-game frame
// is refused, as the client's ordinary posts are; an event of my own
// session, which the client got to the room through the reserved room, gets
// to the frame that way too, within the thread's allowance, which a forward
// that goes through ordinarily gives back.
TEST_F(RoomTablesTest, MyOwnEventsReachTheGameFrameBehindAFullQueue) {
    RoomRig rig;
    rig.OpenGameFrame();
    // Counts every forward of one event id over the frame's whole record.
    auto forwarded = [&rig](WPARAM event) {
        size_t n = 0;
        for (const testsupport::RecordedMessage& m : rig.gameFrame.Events()) n += m.wParam == event;
        return n;
    };
    // An ordinary forward goes through, so the allowance starts whole.
    rig.Event(EV_GS_GAMEPOINT, 0);  // through ordinarily: the allowance is whole
    ASSERT_TRUE(rig.FillQueue());
    // An event that is not of my session, posted behind the full queue, is refused.
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_GAMEPOINT, 1);  // another's: refused
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_MYROOMID, 3);   // mine
    RoomRig::Drain();
    EXPECT_EQ(forwarded(EV_GS_GAMEPOINT), 1u);
    EXPECT_EQ(forwarded(EV_GS_MYROOMID), 1u);

    // A flood of my own events: the allowance's worth, then refused, also
    // behind the next full queue while no forward went through.
    rig.Event(EV_GS_GAMEPOINT, 2);
    ASSERT_TRUE(rig.FillQueue());
    // kReservedForwardsPerBurst + 5 of my own events: the allowance's worth arrives and the other
    // five are refused.
    for (int i = 0; i < kReservedForwardsPerBurst + 5; ++i) rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_MYROOMID, 3);
    RoomRig::Drain();
    EXPECT_EQ(forwarded(EV_GS_MYROOMID), 1u + kReservedForwardsPerBurst);
    ASSERT_TRUE(rig.FillQueue());
    // The next full queue, with no ordinary forward in between, gets none.
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_MYROOMID, 3);
    RoomRig::Drain();
    EXPECT_EQ(forwarded(EV_GS_MYROOMID), 1u + kReservedForwardsPerBurst);
    // An ordinary forward went through: the allowance is back.
    rig.Event(EV_GS_GAMEPOINT, 3);
    ASSERT_TRUE(rig.FillQueue());
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, EV_GS_MYROOMID, 3);
    RoomRig::Drain();
    EXPECT_EQ(forwarded(EV_GS_MYROOMID), 2u + kReservedForwardsPerBurst);
    // GAMEPOINT values 0, 2 and 3 went through. Value 1 was refused.
    EXPECT_EQ(forwarded(EV_GS_GAMEPOINT), 3u);
}

// The table's chat while no in-game frame is open: no window will show it,
// so the room drops it. A frame opened later shows none of it, and the
// client's mark for a burst behind a full queue is free again, so the next
// such burst gets a mark of its own and reaches the frame.
TEST_F(RoomTablesTest, TableChatWithoutAGameFrameIsDroppedAndTheNextBurstStillReachesTheFrame) {
    RoomRig rig;
    rig.Sit(kMe, 2, 1);
    auto tableLine = [](const char* text) { return Msg(4, 112, vpeer::HallChatBody(7, 1, 2, 3, text)); };
    ASSERT_TRUE(rig.FillQueue());
    // Two table lines behind a full queue, with no game frame open. The room drops them.
    for (const char* text : {"before", "the frame"}) ASSERT_EQ(rig.client->Feed(tableLine(text)), 0);
    RoomRig::Drain();

    rig.OpenGameFrame();
    ASSERT_TRUE(rig.FillQueue());
    // A later line behind a new full queue reaches the newly opened frame as one chat event.
    ASSERT_EQ(rig.client->Feed(tableLine("for the frame")), 0);
    RoomRig::Drain();
    const std::vector<testsupport::RecordedMessage> events = rig.gameFrame.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].wParam, WPARAM(EV_GS_ROOMCHAT));
    std::vector<std::string> queued;
    _GS_Hall_UserChat line;
    while (rig.client->GetRoomChatData(line) == 0) queued.push_back(line.szText);
    EXPECT_EQ(queued, std::vector<std::string>{"for the frame"});
}

}  // namespace
}  // namespace roomtest
