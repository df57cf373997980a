// The fake lobby server's game-server personality, written from the byte
// layouts: it answers a login with the login sequence (LOGIN_OK, server
// information, user list, my game data, a keep-alive probe), grants or
// refuses seats, relays chat, private chat, loudspeaker lines and game
// messages, and answers prop and bank requests. A few chat texts steer it:
// "!malformed" makes it send a message of a wrong size, "!cut" makes it
// close the connection.
#pragma once

#include "GameWire.h"
#include "LobbyServer.h"

#include <string>
#include <vector>

namespace vpeer {

struct GameOptions {
    bool acceptLogin = true;
    uint8_t refusal = 3;       // LOGIN_FAIL reason
    bool form21 = true;        // 2.1 server information, user list and game data
    int16_t rooms = 10;
    uint32_t myId = 1000;
    int32_t myMoney = 5000;
    int32_t myBank = 100;
    std::vector<UserRec> users;
    uint8_t refusedSeat = 4;   // ComeInRoom to this seat is refused (reason 2)
    uint8_t gameMainId = 9;    // game messages are echoed on this main id
    std::string bankPassword = "1234";
    // Another user (first of `users`) sits down beside me when I do.
    bool companion = true;
};

LobbyServer::Script GameScript(const GameOptions& options);

}  // namespace vpeer
