// One room window with a fed client, made fresh per case: the frame, the
// creator, the spy parts, the room and the client over a recording
// connection. Messages fed to the client post their events to the room,
// and Pump runs them.
#pragma once

#include "RoomFixture.h"
#include "UserTableLock.h"

#include "platform/Message.h"

#include <memory>

namespace roomtest {

// Room-window messages the client sent, as (assistant id, body bytes).
struct Sent {
    uint8_t mainId;
    uint8_t id;
    Bytes body;
};

class RoomRig {
public:
    // Server flags (GameServerInfo::FLAG_*) and whether tables take passwords.
    explicit RoomRig(uint16_t serverFlags = GameServerInfo_MoneyGame(), bool tablePasswords = true, int tables = 10,
                     bool loggedIn = true) {
        frame.CreateEx(0, nullptr, u"frame", WS_POPUP, 0, 0, 1000, 700, nullptr, nullptr);
        GameCreator::_Param param;
        param.userData = MyBase();
        param.dwGameID = 12;
        param.dwRoomID = 301;
        std::strcpy(param.szGameName, "cards");
        param.pLoginInfo = &login;
        std::strcpy(login.password, "secret");
        creator.reset(new TestCreator(param));
        room = new FedRoom(creator.get());
        room->SetParts(&parts);
        parts.gameFrame = &gameFrame;
        EXPECT_TRUE(room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &frame, 300));
        client = new FedClient(room->GetSafeHwnd(), &conn);
        creator->SetGameServerClient(client);
        if (loggedIn) Feed(Msg(4, 16));
        vpeer::ServerInfoBody info;
        info.rooms = static_cast<int16_t>(tables);
        info.flags = serverFlags;
        info.d = tablePasswords ? 1 : 0;
        info.moneyName = "Gold";
        info.moneyUnit = "g";
        Feed(Msg(4, 106, info.Pack(true)));
    }
    ~RoomRig() {
        if (gameFrame.GetSafeHwnd()) gameFrame.DestroyWindow();
        room->DestroyWindow();
        delete room;
        creator.reset();  // deletes the client
        frame.DestroyWindow();
    }
    static uint16_t GameServerInfo_MoneyGame() { return 0x0002; }

    void Feed(const Bytes& m) {
        EXPECT_EQ(client->Feed(m), 0);
        Pump();
    }
    static void Pump() { platform::PumpMessages(); }
    // Pumps until the queue is empty, however many a filled queue holds.
    static void Drain() {
        while (platform::PumpMessages() > 0) {
        }
    }
    // The event straight to the room, as the client would post it.
    void Event(WPARAM event, LPARAM value) {
        room->SendMessage(WM_ROOM_CLIENTMSG, event, value);
        Pump();
    }
    // Posts to the room until its queue refuses more: the client's ordinary
    // posts are refused from then on, until the room is pumped. False when
    // the queue never filled.
    bool FillQueue() {
        size_t posted = 0;
        while (posted <= platform::kPostedMessageLimit && room->PostMessage(WM_NULL, 0, 0)) ++posted;
        return posted <= platform::kPostedMessageLimit;
    }
    void Users(const std::vector<UserRec>& users) {
        Body b;
        for (const UserRec& u : users) b.bytes(u.Pack(true));
        Feed(Msg(4, 56, b));
    }
    // My game data: rights word, bank and the strong-box password flag.
    void MyData(uint32_t rights, int32_t bank = 100, int32_t money = 5000, bool bankPassword = true) {
        Body data;
        data.u32(0).u32(static_cast<uint32_t>(money)).u32(1).u32(10).u32(6).u32(4).u8(0).u8(0);
        data.u32(0).u16(0).u8(bankPassword ? 1 : 0).u16(0).u8(0).u32(static_cast<uint32_t>(bank)).u32(rights).u8(1).fill(3);
        data.u16(0).u16(0).u32(0);
        Feed(Msg(4, 76, data));
    }
    void Sit(uint32_t user, uint16_t table, uint8_t seat) { Feed(Msg(4, 21, Body().u32(user).u16(table).u8(seat))); }
    void Begin(uint16_t table) { Feed(Msg(4, 58, Body().u16(table))); }
    void Lock(uint16_t table) { Feed(Msg(4, 30, Body().u16(table))); }
    // Changes my record's flags or rights in place (bits the server sets).
    void MyFlags(uint8_t set, uint8_t clear = 0) {
        UserTableLock lock(client);
        NetCore2::GS_UserData& me = client->GetMyData();
        me.byFlags = static_cast<uint8_t>((me.byFlags | set) & ~clear);
    }
    void MyRights(uint32_t rights) {
        UserTableLock lock(client);
        client->GetMyData().SetRights(rights);
    }
    void MyEnemies(std::vector<uint32_t> ids) {
        UserTableLock lock(client);
        NetCore2::GS_MyData& me = client->GetMyData();
        me.nEnemyCount = static_cast<int32_t>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) me.dwEnemies[i] = ids[i];
    }
    void MyFriends(std::vector<uint32_t> ids) {
        UserTableLock lock(client);
        NetCore2::GS_MyData& me = client->GetMyData();
        me.nFriendCount = static_cast<int32_t>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) me.dwFriends[i] = ids[i];
    }
    void OpenGameFrame() {
        gameFrame.CreateEx(0, nullptr, u"game", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
    }
    NetCore2::GS_UserData* User(uint32_t id) {
        UserTableLock lock(client);
        return id == kMe ? &client->GetMyData() : client->FindUser(id);
    }

    std::vector<Sent> SentMessages() const {
        std::vector<Sent> out;
        for (const auto& s : conn.sent)
            out.push_back({static_cast<uint8_t>(s.msg[2] >> 2), s.msg[3], Bytes(s.msg.begin() + 4, s.msg.end())});
        return out;
    }
    // The main-id-4 requests sent, by assistant id.
    std::vector<int> Requests() const {
        std::vector<int> out;
        for (const Sent& s : SentMessages())
            if (s.mainId == 4) out.push_back(s.id);
        return out;
    }
    void ClearSent() { conn.sent.clear(); }

    NoticeFrame frame;
    GameFrameSpy gameFrame;
    _LOGIN_ACCOUNT_INFO login;
    std::unique_ptr<TestCreator> creator;
    SpyParts parts;
    FedRoom* room = nullptr;
    vpeer::FakeConnection conn;
    FedClient* client = nullptr;
};

}  // namespace roomtest
