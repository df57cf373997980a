/*
 * Builds the fake lobby server's game-server behaviour as a script that LobbyServer calls once for
 * each unscrambled incoming message. GameScript dispatches on the main id and on the assistant id
 * in byte 3: game messages are echoed, main id 8 handles props and the bank, and main id 4 handles
 * login, seats, readiness and chat. A login goes through RoomLoginRefusal and then
 * SendLoginSequence, and hall chat first passes TableCommand, which turns steering texts into
 * table messages. The room and seat of the last granted seat request sit in one shared state that
 * the ready and result replies read, so a seat request must come first for the right table to be
 * used.
 */
#include "GameServerScript.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace vpeer {

namespace {

// The main id is the upper six bits of byte 2; the message is assumed to have its 4-byte head.
uint8_t Main(const Bytes& m) { return m[2] >> 2; }
std::string TextAt(const Bytes& m, size_t at) {
    std::string s;
    // Stops at the first zero or at the end, so a start past the end gives an empty string and a
    // missing terminator still gives the text.
    for (size_t i = at; i < m.size() && m[i]; ++i) s += static_cast<char>(m[i]);
    return s;
}

void SendLoginSequence(PeerConn& c, const GameOptions& o) {
    c.Send(Msg(4, 16));
    ServerInfoBody info;
    info.rooms = o.rooms;
    info.flags = 0x0002;  // money game
    info.moneyName = "Gold";
    info.moneyUnit = "g";
    c.Send(Msg(4, o.form21 ? 106 : 73, info.Pack(o.form21)));
    Body list;
    for (const UserRec& u : o.users) list.bytes(u.Pack(o.form21));
    c.Send(Msg(4, o.form21 ? 56 : 17, list));
    Body data;
    if (o.form21) {
        // In the 2.1 game data the rights word follows the bank, then one set byte and three
        // filler bytes; the 2.0 form below carries rights as the third u32. Money and bank are
        // sent as their two's complement bits.
        data.u32(0).u32(static_cast<uint32_t>(o.myMoney)).u32(1).u32(10).u32(6).u32(4).u8(0).u8(0);
        data.u32(0).u16(0).u8(0).u16(0).u8(0).u32(static_cast<uint32_t>(o.myBank)).u32(o.myRights).u8(1).fill(3);
        data.u16(0).u16(0).u32(0);
        c.Send(Msg(4, 76, data));
    } else {
        data.u32(0).u32(static_cast<uint32_t>(o.myMoney)).u32(o.myRights).u32(1).u32(10).u32(6).u32(4).u8(0).u8(0);
        data.u32(0).u16(0).u8(0).u16(0).u8(0).u32(static_cast<uint32_t>(o.myBank));
        c.Send(Msg(4, 72, data));
    }
    // The playing-tables message, a u16 count then one u16 per table, is sent only when at least
    // one table is listed.
    if (!o.playingTables.empty()) {
        Body playing;
        playing.u16(static_cast<uint16_t>(o.playingTables.size()));
        for (uint16_t t : o.playingTables) playing.u16(t);
        c.Send(Msg(4, 95, playing));
    }
    for (uint16_t t : o.lockedTables) c.Send(Msg(4, 30, Body().u16(t)));
    c.Send(Msg(4, 50));  // keep-alive probe
}

// The steering chat texts that change tables; false for any other text.
bool TableCommand(PeerConn& c, const std::string& text) {
    if (text.empty() || text[0] != '!') return false;
    std::istringstream in(text.substr(1));
    std::string word;
    in >> word;
    uint32_t a = 0, b = 0, d = 0;
    // When a word's numbers are missing or not numeric, the extraction fails, no later branch
    // matches the word, and the final else returns false, so the caller relays the text as
    // ordinary chat.
    if (word == "sit" && (in >> a >> b >> d)) {
        // The casts truncate: "!sit 7 70000 1" seats user 7 at table 70000 mod 65536 = 4464.
        c.Send(Msg(4, 21, Body().u32(a).u16(static_cast<uint16_t>(b)).u8(static_cast<uint8_t>(d))));
    } else if (word == "stand" && (in >> a)) {
        c.Send(Msg(4, 24, Body().u32(a)));
    } else if (word == "begin" && (in >> a)) {
        c.Send(Msg(4, 58, Body().u16(static_cast<uint16_t>(a))));
    } else if (word == "end" && (in >> a)) {
        c.Send(Msg(4, 28, Body().u16(static_cast<uint16_t>(a))));
    } else if (word == "lock" && (in >> a)) {
        c.Send(Msg(4, 30, Body().u16(static_cast<uint16_t>(a))));
    } else if (word == "invite" && (in >> a)) {
        c.Send(Msg(4, 43, Body().u32(a)));
    } else if (word == "cutmsg" && (in >> a)) {
        // GS_HALL_CUTMSG: the text at +4 ended by the message's last byte.
        std::string rest;
        // After the count, the rest of the line with one leading blank dropped is the text, so
        // "!cutmsg 2 bye" sends "bye" twice.
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        for (uint32_t i = 0; i < a; ++i) c.Send(Msg(4, 57, Body().z(rest)));
        // Close shuts the socket down, so the server's next read fails and serving this connection
        // ends.
        c.Close();
    } else if (word == "hint") {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        c.Send(Msg(4, 64, Body().z(rest)));
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Ids count up from firstId and seats from 1: table 5, count 3, firstId 200 gives p200 at seat 1,
// p201 at seat 2 and p202 at seat 3. A count of zero or less gives an empty list.
std::vector<UserRec> SeatedUsers(uint16_t table, int count, uint32_t firstId, const std::string& prefix) {
    std::vector<UserRec> users;
    for (int i = 0; i < count; ++i) {
        UserRec u;
        u.id = firstId + static_cast<uint32_t>(i);
        u.nick = prefix + std::to_string(u.id);
        u.room = table;
        u.seat = static_cast<uint8_t>(i + 1);
        users.push_back(u);
    }
    return users;
}

uint8_t RoomLoginRefusal(const GameOptions& o, const Bytes& m) {
    // With logins refused, every login assistant gets the configured reason without its body being
    // checked; only assistant 107 has its serial block verified.
    if (!o.acceptLogin) return o.refusal;
    if (m[3] != 107) return 0;
    // LoginEx29: +12 u32 user id, +16 u8 nickname length, +29 the 16-byte
    // block, +45 the nickname, the account and one zero.
    constexpr size_t kBlockAt = 29, kTextsAt = 45;
    // The first size test guarantees that byte 16 exists before it is read as the nickname length;
    // a message too short for the nickname and its terminator, or one not ending in zero, is
    // refused like a wrong serial.
    if (m.size() < kTextsAt + 1 || m.size() < kTextsAt + m[16] + 1 || m.back() != 0) return kRefusedSerial;
    const uint32_t user = ReadU32(m, 12);
    const Serial expected = o.serials ? o.serials->Current(user) : Serial{};
    return std::memcmp(expected.data(), &m[kBlockAt], expected.size()) == 0 ? 0 : kRefusedSerial;
}

LobbyServer::Script GameScript(const GameOptions& o) {
    struct State {
        uint16_t room = 0;
        uint8_t seat = 0;
    };
    // The state sits behind a shared pointer captured by the returned lambda, so every copy of the
    // script and every connection it serves share one room and seat.
    auto state = std::make_shared<State>();
    return [o, state](PeerConn& c, const Bytes& m) {
        const uint8_t mainId = Main(m), id = m[3];
        if (mainId == o.gameMainId) {
            // A game message: the server's game answers with the same body.
            c.Send(Msg(o.gameMainId, static_cast<uint8_t>(id + 1), Bytes(m.begin() + 4, m.end())));
            // A text shorter than five characters never equals "play ", so only a played card
            // triggers the result and the end of the game at the remembered room.
            if (o.resultAfterPlay && TextAt(m, 4).compare(0, 5, "play ") == 0) {
                c.Send(Msg(o.gameMainId, 9, Body().z("result " + o.result)));
                c.Send(Msg(4, 28, Body().u16(state->room)));
            }
            return;
        }
        if (mainId == 8) {
            switch (id) {
            case 3:  // buy: granted
                c.Send(Msg(8, 4, Body().u16(ReadU16(m, 4)).u16(ReadU16(m, 6)).u8(1)));
                break;
            case 14:  // save into the bank
                c.Send(Msg(8, 15, Body().u32(ReadU32(m, 4)).u8(5)));
                break;
            case 12:  // draw from the bank
                // The password is the zero-ended text at offset 8; a match answers 1, anything
                // else 2.
                c.Send(Msg(8, 13, Body().u32(ReadU32(m, 4)).u8(TextAt(m, 8) == o.bankPassword ? 1 : 2)));
                break;
            case 11: {  // loudspeaker: relayed to everybody, me included
                Bytes body(m.begin() + 4, m.end());
                // The first two body bytes are overwritten little-endian with the low 16 bits of
                // myId, so the line comes back as spoken by me.
                body[0] = static_cast<uint8_t>(o.myId);
                body[1] = static_cast<uint8_t>(o.myId >> 8);
                c.Send(Msg(8, 11, body));
                break;
            }
            default:
                break;
            }
            return;
        }
        if (mainId != 4) return;
        switch (id) {
        case 1:
        case 94:
        case 107:
            if (const uint8_t refusal = RoomLoginRefusal(o, m))
                c.Send(Msg(4, 42, Body().u8(refusal)));
            else
                SendLoginSequence(c, o);
            break;
        case 2:
        case 6: {
            const uint16_t room = ReadU16(m, 4);
            const uint8_t seat = m[6];
            // A refused seat leaves the remembered room and seat unchanged.
            if (seat == o.refusedSeat) {
                c.Send(Msg(4, 22, Body().u8(2)));
                break;
            }
            state->room = room;
            state->seat = seat;
            c.Send(Msg(4, 21, Body().u32(o.myId).u16(room).u8(seat)));
            if (o.companion && !o.users.empty())
                c.Send(Msg(4, 21, Body().u32(o.users[0].id).u16(room).u8(static_cast<uint8_t>(seat % 4 + 1))));
            break;
        }
        case 96:  // ready: everybody is, the game begins and deals
            c.Send(Msg(4, 23, Body().u32(o.myId)));
            // The game begins at the room of the last granted seat request, or 0 when none came.
            c.Send(Msg(4, 58, Body().u16(state->room)));
            c.Send(Msg(o.gameMainId, 1, Body().z(o.hand.empty() ? std::string("deal") : "deal " + o.hand)));
            break;
        case 97:  // left the table
            c.Send(Msg(4, 34));
            break;
        case 3: {  // hall chat
            const std::string text = TextAt(m, 7);
            if (text == "!cut") {
                c.Close();
                break;
            }
            if (text == "!malformed") {
                c.Send(Msg(4, 28, Body().u16(1).u8(0)));  // GAMEEND of 7 bytes
                break;
            }
            if (TableCommand(c, text)) break;
            // Any other text, including a steering text TableCommand rejects, is relayed as hall
            // chat with myId as the speaker and the request's style bytes.
            c.Send(Msg(4, 25, HallChatBody(o.myId, m[4], m[5], m[6], text)));
            break;
        }
        case 98:  // table chat
            c.Send(Msg(4, 112, HallChatBody(o.myId, m[4], m[5], m[6], TextAt(m, 7))));
            break;
        case 128:  // private chat: delivered back as the receiver would see it
            c.Send(Msg(4, 128, PrivateChatBody(ReadU32(m, 4), ReadU32(m, 8), m[12], m[13], m[14], TextAt(m, 15))));
            break;
        default:
            break;
        }
    };
}

}  // namespace vpeer
