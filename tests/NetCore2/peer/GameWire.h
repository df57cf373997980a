// Game-server message bodies for the tests and the fake game server,
// written from the byte layouts with the peer's own Body builder.
#pragma once

#include "Wire.h"

#include <cstdint>
#include <string>

namespace vpeer {

// One packed user record (2.0: 49-byte fixed part; 2.1: 57): the texts back
// to back after the fixed part, their lengths in the u16 at 41 (6/5/5 bits)
// unless `lengthsOverride` is set.
struct UserRec {
    uint32_t id = 0;
    uint32_t value = 0;
    uint8_t b49 = 0, flags = 8;
    uint32_t games = 0, wins = 0, losses = 0;
    uint8_t runRate = 0, cutRate = 0, b51 = 0;
    int32_t money = 0, score = 0;
    uint16_t speed = 0, room = 0;
    uint8_t seat = 0, b50 = 0;
    uint32_t rights = 0;
    uint16_t w52 = 0, exp1 = 0, exp2 = 0;
    uint32_t charm = 0;
    std::string nick, t2, t3;
    int lengthsOverride = -1;

    Bytes Pack(bool v21) const;
};

// The server-information body (41 bytes with the head for 2.0, 54 for 2.1).
struct ServerInfoBody {
    int16_t valueA = 32;
    int16_t rooms = 10;
    uint32_t c = 0;
    uint8_t d = 0, e = 0;
    uint32_t f = 0;
    uint16_t g1 = 0, g2 = 0;
    uint32_t g3 = 0;
    uint16_t g4 = 0, g5 = 0;
    uint8_t g6 = 0;
    uint8_t rule = 0;
    uint16_t flags = 0;
    std::string moneyName, moneyUnit;
    float rate = 1.0f;
    uint16_t portion = 0;

    Bytes Pack(bool v21) const;
};

// A chat body: u32 user, three style bytes, the text and its zero.
Bytes HallChatBody(uint32_t user, uint8_t r, uint8_t g, uint8_t b, const std::string& text);
// A private chat body: sender, receiver, style bytes, the text and its zero.
Bytes PrivateChatBody(uint32_t from, uint32_t to, uint8_t r, uint8_t g, uint8_t b, const std::string& text);

uint32_t ReadU32(const Bytes& b, size_t at);
uint16_t ReadU16(const Bytes& b, size_t at);

}  // namespace vpeer
