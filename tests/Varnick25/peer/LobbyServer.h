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

#include "Wire.h"

#include <netinet/in.h>

#include <atomic>
#include <functional>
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
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Bytes> m_received;
    std::thread m_thread;
};

// Balance server: answers main 6 / assistant 1 with the given address.
LobbyServer::Script BalanceScript(uint32_t mainIp, uint16_t mainPort, uint32_t proxyIp = 0, uint16_t proxyPort = 0,
                                  uint16_t proxyType = 0);

struct MainOptions {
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
};

// Main server: version check -> VEROK (or NERVER); login -> user data,
// directory list, its end, server list, LIST_OK (or the refusal).
LobbyServer::Script MainScript(const MainOptions& options);

}  // namespace vpeer
