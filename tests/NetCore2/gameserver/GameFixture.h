// A game-server client fed straight through HandleMessage, over a
// recording connection, as a game module would make it (four seats a room).
#pragma once

#include "Fakes.h"
#include "GameServerClient.h"
#include "GameWire.h"
#include "TestDir.h"

#include <cstring>
#include <string>

namespace vpeer {

// My own user id. MyBase writes it at offset 0, and the tests compare it with message fields and
// user ids to tell my records from other users'.
constexpr uint32_t kMyId = 1000;

// Builds the base record the client is made with. The bytes set here come back in the login
// messages that LoginBytes checks: the words at offsets 8 and 12 open every login, then the id
// follows, and bytes 49, 51 and 52-53 reappear as 0x31, 7 and the 16-bit 0x1234.
inline NetCore2::BaseUserData MyBase() {
    // The record is value-initialized, so every byte not set below is zero. That zero also ends
    // the nick "Me", which is copied without its terminator.
    NetCore2::BaseUserData b{};
    uint32_t id = kMyId, w8 = 0x08080808, w12 = 0x0C0C0C0C;
    std::memcpy(b.data, &id, 4);
    std::memcpy(b.data + 8, &w8, 4);
    std::memcpy(b.data + 12, &w12, 4);
    std::memcpy(b.data + 16, "Me", 2);
    b.data[49] = 0x31;
    b.data[50] = 1;
    b.data[51] = 7;
    b.data[52] = 0x34;
    b.data[53] = 0x12;
    return b;
}

// The client as a game module builds it. seats is the per-room seat count, so with the fixture's 4
// a seat message naming seat 5 is refused.
class ModuleClient : public NetCore2::GameServerClient {
public:
    ModuleClient(ZNet2::NetKernel* conn, int seats)
        : GameServerClient(FakeWindow(), 0x400 + 206, MyBase(), conn) {
        SetServerInfo(seats, 0, 8, true);
    }
};

class GameFixture : public InTempDir {
protected:
    // Each test gets this one client, connected to the recording conn and posting to sink. Tests
    // that install another sink put this one back afterwards.
    GameFixture() : client(&conn, 4) { client.SetEventSink(&sink); }

    // Hands the bytes to HandleMessage as one received message, with no extra context and with
    // conn as its connection. The result is the handler's code: 0 when accepted, ZFAIL for a
    // refused size, and ZMSG_NOHANDLER for an unknown id in the tests.
    int32_t Feed(const Bytes& m) {
        return client.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &conn);
    }
    // The short forms frame a hall message under main id 4. Feed(id) sends the bare 4-byte head,
    // the smallest size the size table allows.
    int32_t Feed(uint8_t id, const Body& b) { return Feed(Msg(4, id, b)); }
    int32_t Feed(uint8_t id) { return Feed(Msg(4, id, Bytes{})); }
    void LoginOk() { ASSERT_EQ(Feed(16), 0); }
    // Chooses message 106 (the 2.1 form, 54 bytes) or 73 (the 2.0 form, 41 bytes), with Pack
    // sizing the body to match.
    void ServerInfo(int16_t rooms, bool v21 = true, uint16_t flags = 0) {
        ServerInfoBody s;
        s.rooms = rooms;
        s.flags = flags;
        ASSERT_EQ(Feed(Msg(4, v21 ? 106 : 73, s.Pack(v21))), 0);
    }
    void Users(std::initializer_list<UserRec> users, bool v21 = true) {
        Body b;
        for (const UserRec& u : users) b.bytes(u.Pack(v21));
        ASSERT_EQ(Feed(Msg(4, v21 ? 56 : 17, b)), 0);
    }
    static UserRec User(uint32_t id, uint16_t room = 0, uint8_t seat = 0, const std::string& nick = "") {
        UserRec u;
        u.id = id;
        u.room = room;
        u.seat = seat;
        u.nick = nick.empty() ? "u" + std::to_string(id) : nick;
        return u;
    }
    // User id, room and seat make a 7-byte body and an 11-byte message, which is the fixed size of
    // messages 21, 29 and 36.
    void Seat(uint8_t id, uint32_t user, uint16_t room, uint8_t seat) {
        ASSERT_EQ(Feed(id, Body().u32(user).u16(room).u8(seat)), 0);
    }
    // Messages sent, as plain bytes.
    std::vector<Bytes> Sent() {
        std::vector<Bytes> out;
        for (auto& s : conn.sent) out.push_back(s.msg);
        return out;
    }
    std::vector<WPARAM> Codes() { return sink.Codes(); }

    // Declared before client, so conn and sink are built before the client's constructor runs and
    // destroyed after it.
    FakeConnection conn;
    RecordingSink sink;
    ModuleClient client;
};

}  // namespace vpeer
