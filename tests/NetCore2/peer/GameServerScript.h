// The fake lobby server's game-server personality, written from the byte
// layouts: it answers a login with the login sequence (LOGIN_OK, server
// information, user list, my game data, a keep-alive probe), or with
// LOGIN_FAIL when a room login (LoginEx29) is malformed or carries a serial
// block other than the one the main server gave the user; it grants or
// refuses seats, relays chat, private chat, loudspeaker lines and game
// messages, and answers prop and bank requests. A few chat texts steer it:
// "!malformed" makes it send a message of a wrong size, "!cut" makes it
// close the connection, and these change the tables as other players would:
//   "!sit <user> <table> <seat>"  the user sits down (or moves);
//   "!stand <user>"               the user leaves the table;
//   "!begin <table>", "!end <table>", "!lock <table>";
//   "!invite <user>"              the user (seated) invites me to his table;
//   "!hint <text>"                a notice box text;
//   "!cutmsg <count> <text>"      the notice that the server cuts me, sent
//                                 `count` times, then the server closes the
//                                 connection.
//
// The card game of the test module speaks on the game main id as texts:
// after "ready" the server deals "deal <cards>" (assistant 1; the cards of
// GameOptions::hand, blank-separated, or "deal" alone without a hand); a
// played card "play <card>" (any assistant n) is echoed on n + 1 and, with
// GameOptions::resultAfterPlay, followed by "result <text>" (assistant 9)
// and the end of the game at that table.
#pragma once

#include "GameWire.h"
#include "LobbyServer.h"
#include "SerialBook.h"

#include <memory>
#include <string>
#include <vector>

namespace vpeer {

// LOGIN_FAIL reason for a room login whose serial block is not the main
// server's: "you cannot enter this server".
constexpr uint8_t kRefusedSerial = 1;

struct GameOptions {
    bool acceptLogin = true;
    uint8_t refusal = 3;       // LOGIN_FAIL reason
    // The blocks the lobby's main server gave its users: a room login that
    // carries one (LoginEx29) must carry the user's current block, or all
    // zero without a book (no main server gave one).
    std::shared_ptr<const SerialBook> serials;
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
    // My rights word: 0x02 may talk, 0x04 may watch, 0x08 may play.
    uint32_t myRights = 0x0E;
    // Tables already playing when I log in (after the user list).
    std::vector<uint16_t> playingTables;
    // Tables locked by a password when I log in.
    std::vector<uint16_t> lockedTables;
    // The cards dealt after "ready" (e.g. "7H QS 3D"); empty deals "deal".
    std::string hand;
    // After a played card: the result line and the end of the game.
    bool resultAfterPlay = false;
    std::string result = "win 10";
};

// `count` users seated at `table` from seat 1 on, ids from `firstId`,
// named "<prefix><id>".
std::vector<UserRec> SeatedUsers(uint16_t table, int count, uint32_t firstId, const std::string& prefix = "p");

// The LOGIN_FAIL reason for a room login message (assistant 1, 94 or 107),
// or 0 when the server takes it.
uint8_t RoomLoginRefusal(const GameOptions& options, const Bytes& login);

LobbyServer::Script GameScript(const GameOptions& options);

}  // namespace vpeer
