// A scriptable fake lobby server on 127.0.0.1: it accepts connections one
// after another, cuts the stream into messages by the head layout,
// unscrambles them with its own XOR and hands each to the script, which
// answers through the connection. Plain POSIX sockets; nothing of the
// client's transport or encoders is used.
//
// Personalities: BalanceScript answers the user center's request with a
// main-server address; MainScript plays the main server's login sequence
// (version check, login, user data, directories, servers, list complete).
#pragma once

#include "SerialBook.h"
#include "Wire.h"
#include "support/Loopback.h"

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vpeer {

class PeerConn {
public:
    explicit PeerConn(int fd) : m_fd(fd) {}
    // Scrambles the plain message and writes it whole.
    bool Send(const Bytes& plain);
    // Writes raw bytes as they are.
    bool SendRaw(const Bytes& raw);
    // Ends the connection (the client sees the stream end).
    void Close();
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

class LobbyServer {
public:
    using Script = std::function<void(PeerConn&, const Bytes& msg)>;

    explicit LobbyServer(Script script);
    // Listens on a given loopback port (a server started again where a
    // client reconnects); Port() is 0 when the port could not be bound.
    LobbyServer(Script script, uint16_t port);
    ~LobbyServer();
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    uint16_t Port() const { return m_port; }
    sockaddr_in Addr() const;
    // Every message received so far, plain.
    std::vector<Bytes> Received();

private:
    void Run();
    void Serve(int fd);

    Script m_script;
    testsupport::LoopbackListener m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Bytes> m_received;
    std::thread m_thread;
};

// Balance server: answers main 6 / assistant 1 with the given address.
LobbyServer::Script BalanceScript(uint32_t mainIp, uint16_t mainPort, uint32_t proxyIp = 0, uint16_t proxyPort = 0,
                                  uint16_t proxyType = 0);

// A version the main server holds for one port id: a check naming exactly
// this version is accepted, any other is answered with the address.
struct PortVersion {
    uint32_t version = 0;
    std::string url;
};

struct MainOptions {
    // Ports without an entry in portVersions: accept, or answer with newVersionUrl.
    bool versionOk = true;
    std::string newVersionUrl = "http://update.invalid/hallpack.zip";
    std::string account = "player";
    std::string password = "secret";
    uint32_t userId = 4711;
    std::string refusal = "wrong password";
    // Extra bytes sent (raw) after the tree, before LIST_OK.
    Bytes extraAfterTree;
    // Optional bulk tree: called to send directories and servers instead
    // of the small fixed tree.
    std::function<void(PeerConn&)> bulkTree;
    // Per port id (the lobby 709180 under ((sort + 1) << 16) + 3, a game
    // under ((sort + 1) << 16) + game id, ...).
    std::map<uint32_t, PortVersion> portVersions;
    // Answer to binding and release (assistant 14): result (non-zero: the
    // bound flag flips) and the refusal text; the user id answered is userId.
    uint8_t bindResult = 1;
    std::string bindRefusal = "bound to another computer";
    // {server id, user count} pairs sent after the tree and on request (assistant 7).
    std::vector<std::pair<uint16_t, uint16_t>> userCounts;
    // With a book, the user data goes in the 2.9 form, carrying a serial
    // block the book issues at each login; without, in the first form.
    std::shared_ptr<SerialBook> serials;
};

// The version checks (port id, version) among messages a main server received.
std::vector<std::pair<uint32_t, uint32_t>> VersionChecks(const std::vector<Bytes>& received);
// MS_US_MSG_GS_USERS with the given pairs.
Bytes UserCountsMsg(const std::vector<std::pair<uint16_t, uint16_t>>& counts);

// A tree of one game: the directories "Hall" (1) > "Card games" (2, kind
// 201) > the game (10, name id `gameId`), and under it one room (server id
// 100) on 127.0.0.1:`gamePort` whose first text is the game's folder. The
// address goes as the balance server's does: a host-order number, which
// the lobby turns to network order when it connects. For
// MainOptions::bulkTree.
std::function<void(PeerConn&)> OneGameTree(uint16_t gamePort, uint16_t gameId, const std::string& gameName,
                                           const std::string& folder, const std::string& roomName,
                                           uint32_t users = 0);

// Main server: version check -> VEROK (or NERVER with the address, per
// port); login -> user data (with a new serial block when there is a
// book), directory list, its end, server list, LIST_OK and the user counts
// (or the refusal); binding -> RETBINDMAC; user-count request -> GS_USERS.
LobbyServer::Script MainScript(const MainOptions& options);

}  // namespace vpeer
