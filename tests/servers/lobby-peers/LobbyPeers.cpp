// lobby-peers: the lobby's balance, main and game servers on loopback, in
// one program, so the lobby can be run by hand or by a script without
// anything outside this machine. The servers are the test peers' own
// personalities (tests/NetCore2/peer), written from the byte layouts.
// The main server gives the user a new serial block at each login, and the
// game server refuses a room login that does not carry the latest one.
//
//   lobby-peers [--account NAME] [--password TEXT] [--nick NAME]
//               [--balance-port P] [--main-port P] [--game-port P]
//
// Ports left out (or 0) are free ones the system picks. It prints
// "lobby-peers balance=P main=P game=P" first, then one line per message a
// lobby sent it, and stops on SIGTERM or SIGINT, when its standard input
// closes, or after ten minutes without a message.
#include "GameServerScript.h"
#include "LobbyServer.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using vpeer::Bytes;

std::atomic<bool> g_stop{false};
std::atomic<int64_t> g_lastMessage{0};
std::mutex g_printMutex;

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A zero-ended text of the message from `at`, printable bytes only.
std::string Text(const Bytes& m, size_t at) {
    std::string s;
    for (size_t i = at; i < m.size() && m[i] && s.size() < 80; ++i) s += m[i] >= 0x20 && m[i] < 0x7F ? char(m[i]) : '?';
    return s;
}

// What a message asks, as a line of the conversation.
std::string Describe(const std::string& server, const Bytes& m) {
    const unsigned main = m[2] >> 2, sub = m[3];
    auto is = [&](unsigned a, unsigned b) { return main == a && sub == b; };
    std::string what;
    if (server == "balance" && is(6, 1)) {
        what = "main server asked for";
    } else if (server == "main") {
        if (is(3, 5) && m.size() >= 12) {
            what = "version check of port " + std::to_string(vpeer::ReadU32(m, 4));
        } else if (is(3, 31) && m.size() >= 45) {
            const size_t la = m[39];
            what = "login of \"" + (43 + la <= m.size() ? Text(Bytes(m.begin() + 43, m.begin() + 43 + la), 0) : "") +
                   "\"";
        } else if (is(3, 14)) {
            what = "bind or release of the machine";
        } else if (is(3, 7)) {
            what = "user counts asked for";
        }
    } else if (server == "game") {
        if (main == 4) {
            switch (sub) {
            case 1:
            case 94:
            case 107:
                what = "room login";
                break;
            case 2:
            case 6:
                if (m.size() >= 7) what = "sit down at table " + std::to_string(vpeer::ReadU16(m, 4)) + " seat " + std::to_string(m[6]);
                break;
            case 96:
                what = "ready: the game deals";
                break;
            case 97:
                what = "left the table";
                break;
            case 3:
                what = "room chat \"" + Text(m, 7) + "\"";
                break;
            case 98:
                what = "table chat \"" + Text(m, 7) + "\"";
                break;
            case 18:
                what = "the user's room preferences";
                break;
            case 82:
                what = "keep-alive answer";
                break;
            case 128:
                if (m.size() >= 12) what = "private chat to " + std::to_string(vpeer::ReadU32(m, 8)) + " \"" + Text(m, 15) + "\"";
                break;
            default:
                break;
            }
        } else if (main == 8) {
            if (sub == 3) what = "prop bought";
            if (sub == 14 && m.size() >= 8) what = "save " + std::to_string(vpeer::ReadU32(m, 4)) + " into the strong box";
            if (sub == 12 && m.size() >= 8) what = "draw " + std::to_string(vpeer::ReadU32(m, 4)) + " from the strong box";
            if (sub == 11) what = "loudspeaker";
        } else if (main == 9) {
            what = "game \"" + Text(m, 4) + "\"";
        }
    }
    if (what.empty()) what = "message " + std::to_string(main) + "/" + std::to_string(sub);
    return server + ": " + what;
}

// The personality, with a line printed for each message it gets.
vpeer::LobbyServer::Script Logged(const std::string& server, vpeer::LobbyServer::Script inner) {
    return [server, inner](vpeer::PeerConn& c, const Bytes& m) {
        g_lastMessage = NowSeconds();
        Print(Describe(server, m));
        inner(c, m);
    };
}

// The room's other players talk to the user: `friendId` (beside the user
// at the table) greets him in the room's chat when he comes in, replies to
// a chat in the room or at the table, and to a private chat sent to him.
// Chat texts starting with '!' steer the server and get no answer. A room
// login the server refuses gets no greeting, and says why in the log.
vpeer::LobbyServer::Script WithReplies(vpeer::LobbyServer::Script inner, const vpeer::GameOptions& game,
                                       uint32_t friendId) {
    const uint32_t me = game.myId;
    return [inner, game, me, friendId](vpeer::PeerConn& c, const Bytes& m) {
        // A private line goes to its addressee only: the server never hands
        // it back to the user who sent it (the lobby shows its own echo).
        const bool privateLine = (m[2] >> 2) == 4 && m[3] == 128;
        if (!privateLine) inner(c, m);
        if ((m[2] >> 2) != 4) return;
        switch (m[3]) {
        case 1:
        case 94:
        case 107:  // in the room: a greeting in the room's chat
            if (const uint8_t refusal = vpeer::RoomLoginRefusal(game, m)) {
                Print("game: room login refused (reason " + std::to_string(refusal) +
                      "): malformed, or without the serial block the main server gave");
                break;
            }
            c.Send(vpeer::Msg(4, 25, vpeer::HallChatBody(friendId, 0, 0, 160, "Hello, welcome to the Cards room!")));
            break;
        case 3:
            if (m.size() > 7 && m[7] != '!')
                c.Send(vpeer::Msg(4, 25, vpeer::HallChatBody(friendId, 0, 0, 160, "Welcome to the Cards room!")));
            break;
        case 98:
            c.Send(vpeer::Msg(4, 112, vpeer::HallChatBody(friendId, 0, 0, 160, "Nice card, well played.")));
            break;
        case 128:
            if (m.size() >= 12 && vpeer::ReadU32(m, 8) == friendId)
                c.Send(vpeer::Msg(4, 128, vpeer::PrivateChatBody(friendId, me, 0, 0, 160, "Hello! See you at the table.")));
            break;
        default:
            break;
        }
    };
}

void OnSignal(int) { g_stop = true; }

struct Options {
    std::string account = "player";
    std::string password = "secret";
    std::string nick = "player";
    uint16_t balancePort = 0, mainPort = 0, gamePort = 0;
};

bool ParsePort(const char* text, uint16_t* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > 65535) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--account") {
            o->account = value;
        } else if (arg == "--password") {
            o->password = value;
        } else if (arg == "--nick") {
            o->nick = value;
        } else if (arg == "--balance-port") {
            if (!ParsePort(value, &o->balancePort)) return false;
        } else if (arg == "--main-port") {
            if (!ParsePort(value, &o->mainPort)) return false;
        } else if (arg == "--game-port") {
            if (!ParsePort(value, &o->gamePort)) return false;
        } else {
            return false;
        }
    }
    const bool fits = !o->account.empty() && o->account.size() <= 47 && !o->password.empty() && o->password.size() <= 47;
    return fits;
}

// The players already in the room: two standing (the first sits down beside
// the user) and two at the third table.
std::vector<vpeer::UserRec> RoomUsers() {
    std::vector<vpeer::UserRec> users;
    const char* nicks[] = {"Ada", "Bruno"};
    for (uint32_t i = 0; i < 2; ++i) {
        vpeer::UserRec u;
        u.id = 5001 + i;
        u.nick = nicks[i];
        u.money = 1200 + 300 * static_cast<int32_t>(i);
        u.score = 40 + 10 * static_cast<int32_t>(i);
        u.games = 20 + i;
        u.wins = 11 + i;
        u.losses = 9;
        u.room = 0xFFFF;  // standing in the hall
        u.seat = 0xFF;
        u.b50 = 1;  // a picture of their own, from the avatar download path
        users.push_back(u);
    }
    for (const vpeer::UserRec& u : vpeer::SeatedUsers(2, 2, 5101, "guest")) users.push_back(u);
    return users;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: lobby-peers [--account NAME] [--password TEXT] [--nick NAME] [--balance-port P] "
                     "[--main-port P] [--game-port P]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = OnSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    constexpr uint32_t kLoopback = 0x7F000001;
    constexpr uint32_t kUserId = 4711;
    constexpr uint16_t kCardsGame = 7;

    // The main server hands the user a new serial block at each login; the
    // game server takes a room login only with the latest one.
    auto serials = std::make_shared<vpeer::SerialBook>();

    vpeer::GameOptions game;
    game.myId = kUserId;
    game.serials = serials;
    game.users = RoomUsers();
    game.hand = "7H QS 3D 9C AS";
    game.resultAfterPlay = true;
    auto gameServer = std::make_unique<vpeer::LobbyServer>(
        Logged("game", WithReplies(vpeer::GameScript(game), game, game.users.front().id)), o.gamePort);

    vpeer::MainOptions mainOptions;
    mainOptions.account = o.account;
    mainOptions.password = o.password;
    mainOptions.userId = kUserId;
    mainOptions.serials = serials;
    const uint16_t gamePort = gameServer->Port();
    mainOptions.bulkTree = [gamePort](vpeer::PeerConn& c) {
        // One directory holding one game, "Cards", with one room on the
        // game server whose files are in the "cards" folder.
        c.Send(vpeer::Msg(7, 48, vpeer::Cat({vpeer::EncodeDirEntry(1, 0, 0, 0, "Hall"),
                                             vpeer::EncodeDirEntry(2, 1, 201, 0, "Card games"),
                                             vpeer::EncodeDirEntry(10, 2, 0, kCardsGame, "Cards")})));
        c.Send(vpeer::Msg(7, 18));
        vpeer::ServerEntry room;
        room.ip = kLoopback;  // the server list carries addresses in host order
        room.port = gamePort;
        room.nameId = kCardsGame;
        room.parent = 10;
        room.id = 100;
        room.users = 5;
        room.maxUsers = 100;
        room.text1 = "cards";
        room.name = "Cards room";
        c.Send(vpeer::Msg(7, 17, vpeer::EncodeServerEntry(room)));
    };
    mainOptions.userCounts = {{100, 5}};
    auto mainServer = std::make_unique<vpeer::LobbyServer>(Logged("main", vpeer::MainScript(mainOptions)), o.mainPort);
    auto balance = std::make_unique<vpeer::LobbyServer>(
        Logged("balance", vpeer::BalanceScript(kLoopback, mainServer->Port())), o.balancePort);

    if (!balance->Port() || !mainServer->Port() || !gamePort) {
        std::fprintf(stderr, "lobby-peers: cannot listen on the ports asked for\n");
        return 1;
    }
    Print("lobby-peers balance=" + std::to_string(balance->Port()) + " main=" + std::to_string(mainServer->Port()) +
          " game=" + std::to_string(gamePort));

    constexpr int64_t kIdleSeconds = 600;
    g_lastMessage = NowSeconds();
    std::string why;
    while (why.empty()) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, 1000);
        if (g_stop) {
            why = "stopped by a signal";
        } else if (ready > 0) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) why = "standard input closed";
        } else if (NowSeconds() - g_lastMessage > kIdleSeconds) {
            why = "ten minutes without a message";
        }
    }
    Print("lobby-peers: " + why);
    balance.reset();
    mainServer.reset();
    gameServer.reset();
    return 0;
}
