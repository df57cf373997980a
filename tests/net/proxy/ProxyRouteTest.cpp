// SOCKS4, SOCKS5 and tunnel routes of the lobby connection against scripted
// loopback proxies that check every byte and then speak as the lobby server.
#include "LobbyPeer.h"
#include "TestWorker.h"

#include "Base/ZThreadSystem.h"
#include "ZNet2/TCPClient_Socks5.h"
#include "support/Loopback.h"
#include "support/Scratch.h"
#include "support/SecretWatch.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace ZNet2;
using peers::Bytes;

namespace {

// Turns hex pairs into bytes, skipping single spaces between groups: "0500 01" gives 05 00 01. A
// space steps i back by one so that the loop's += 2 lands on the next digit. A lone trailing digit
// is dropped.
Bytes H(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return b;
}

// One exchange of a scripted proxy: expect exactly `expect`, then answer.
struct Step {
    std::string expect;  // hex
    std::string answer;  // hex
};

// One scripted handshake: the SOCKS kind and the login given to Init, the proxy's steps, and
// whether Init must succeed.
struct SocksCase {
    const char* name;
    TCPClient_Socks5::_SOCKS_TYPE type;
    const char* user;
    const char* password;
    std::vector<Step> steps;
    bool ok;
    // The default is larger than any answer here, so each answer goes out in one write unless a
    // case sets it. The single-byte case sets it to 1.
    size_t answerStep = 100000;  // write answers in pieces of this size
};

class NetProxyRoute : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        ASSERT_EQ(0, m_threads.Init());
    }
    void TearDown() override { m_threads.Release(); }
    // The test runs in its own folder, left and removed after TearDown.
    testsupport::ScratchDir m_scratch{"net_proxy", testsupport::ScratchDir::Enter::Yes};
    // Binds during member initialisation, which follows declaration order, so m_scratch must stay
    // declared before it.
    const std::string& m_dir = m_scratch.Path();
    ZThreadSystem m_threads;
};

// The lobby server's address as the proxy is asked for it: 10.1.2.3:8000.
sockaddr_in LobbyAddr() {
    sockaddr_in a = peers::LoopbackAddr(8000);
    a.sin_addr.s_addr = htonl(0x0A010203u);
    return a;
}

// Each case runs a scripted proxy on its own thread. The proxy compares every byte the client
// sends with the step's expectation and stops at the first difference, noting it in peerError.
TEST_F(NetProxyRoute, SocksHandshakesByteForByte) {
    const std::string connect5 = "05010001 0a010203 1f40";
    const std::string granted5 = "05000001 7f000001 1f40";
    const SocksCase cases[] = {
        {"socks5 without login", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr,
         {{"050100", "0500"}, {connect5, granted5}}, true},
        {"socks5 with an empty login", TCPClient_Socks5::SOCKS_V5, "", "",
         {{"05020202", "0502"}, {"010000", "0100"}, {connect5, granted5}}, true},
        {"socks5 login", TCPClient_Socks5::SOCKS_V5, "ab", "xyz",
         {{"05020202", "0502"}, {"010261620378797a", "0100"}, {connect5, granted5}}, true},
        {"socks5 answer split into single bytes", TCPClient_Socks5::SOCKS_V5, "ab", "xyz",
         {{"05020202", "0502"}, {"010261620378797a", "0100"}, {connect5, granted5}}, true, 1},
        {"socks5 bound address given as a name", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr,
         {{"050100", "0500"}, {connect5, "05000003 09 70726f78792e6c616e 1f40"}}, true},
        {"socks5 bound address IPv6", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr,
         {{"050100", "0500"}, {connect5, "05000004 00000000000000000000000000000001 1f40"}}, true},
        {"socks5 no acceptable method", TCPClient_Socks5::SOCKS_V5, "u", "p", {{"05020202", "05ff"}}, false},
        {"socks5 needing no login skips it", TCPClient_Socks5::SOCKS_V5, "u", "p",
         {{"05020202", "0500"}, {connect5, granted5}}, true},
        {"socks5 method not offered", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr, {{"050100", "0502"}}, false},
        {"socks5 wrong version", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr, {{"050100", "0400"}}, false},
        {"socks5 login refused", TCPClient_Socks5::SOCKS_V5, "u", "p",
         {{"05020202", "0502"}, {"0101750170", "0101"}}, false},
        {"socks5 connect refused", TCPClient_Socks5::SOCKS_V5, nullptr, nullptr,
         {{"050100", "0500"}, {connect5, "05050001 00000000 0000"}}, false},
        {"socks4 granted", TCPClient_Socks5::SOCKS_V4, nullptr, nullptr,
         {{"04011f40 0a010203 00", "005a0000 00000000"}}, true},
        {"socks4 rejected", TCPClient_Socks5::SOCKS_V4, nullptr, nullptr,
         {{"04011f40 0a010203 00", "005b0000 00000000"}}, false},
        {"no handshake: the lobby talks to the proxy address", TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr,
         {}, true},
    };
    // The login request and the connection's copy of the password go
    // through the one wipe of secrets.
    testsupport::SecretWatch watch({"xyz"});
    for (const SocksCase& c : cases) {
        SCOPED_TRACE(c.name);
        peers::Listener proxy;
        peers::Recorder worker;
        std::string peerError;
        peers::PeerThread peer([&] {
            int fd = proxy.Accept();
            if (fd < 0) {
                peerError = "no connection";
                return;
            }
            for (size_t i = 0; i < c.steps.size(); ++i) {
                Bytes want = H(c.steps[i].expect);
                // Reads exactly as many bytes as the step expects, so extra or missing bytes show
                // up as a mismatch here or at the next step.
                Bytes got = peers::ReadExact(fd, want.size());
                if (got != want) {
                    peerError = "step " + std::to_string(i) + " got " + peers::Hex(got);
                    break;
                }
                Bytes answer = H(c.steps[i].answer);
                // The last answer of a successful handshake carries the first
                // lobby message in the same write.
                if (c.ok && i + 1 == c.steps.size()) {
                    Bytes hello = peers::CountingMsg(5, 6, 2, 0);
                    answer.insert(answer.end(), hello.begin(), hello.end());
                }
                peers::WriteInSteps(fd, answer, c.answerStep);
            }
            // With no handshake the client connects straight to the proxy address, so the first
            // lobby message is written on its own.
            if (c.ok && c.steps.empty()) peers::WriteAll(fd, peers::CountingMsg(5, 6, 2, 0));
            if (c.ok) {
                Bytes m;
                // The client's reply must be the four bytes it sends below, {4, 0x80, 4, 9}.
                if (!peers::ReadMsg(fd, m) || peers::Hex(m) != "04800409") peerError = "lobby message " + peers::Hex(m);
            } else if (peerError.empty() && !peers::WaitClosed(fd)) {
                peerError = "the client kept the socket after a failed handshake";
            }
            peers::Close(fd);
        });
        TCPClient_Socks5 client(&worker);
        client.SetThreadSystem(&m_threads);
        sockaddr_in server = LobbyAddr(), p = proxy.Addr();
        int32_t r = client.Init(server, c.type, &p, c.user, c.password);
        if (c.ok) {
            EXPECT_EQ(0, r);
            // The peer hangs up once it has our message: look at the socket first.
            int on = 0;
            socklen_t len = sizeof on;
            EXPECT_EQ(0, ::getsockopt(int(client.GetSocket()), SOL_SOCKET, SO_KEEPALIVE, &on, &len));
            EXPECT_EQ(1, on);  // keep-alive on proxied routes too
            // There must be two calls so far. The second is the label of the hello written with
            // the last answer: CountingMsg(5, 6, 2, 0) shows as "msg 5/6 len 6".
            EXPECT_TRUE(worker.WaitCalls(2));
            auto calls = worker.Calls();
            EXPECT_TRUE(calls.size() >= 2 && calls[1] == "msg 5/6 len 6");
            uint8_t m[4] = {4, 0x80, 4, 9};
            EXPECT_EQ(4, client.SendMsg(nullptr, m, 4));
        } else {
            // A failed handshake leaves no socket, no inited client and no worker call, not even
            // "begin".
            EXPECT_EQ(int32_t(0x80004005), r);
            EXPECT_EQ(INVALID_SOCKET, client.GetSocket());
            EXPECT_FALSE(client.IsInited());
            EXPECT_TRUE(worker.Calls().empty());
        }
        // Joined before Wait_Release, because the peer closes its end by itself after reading the
        // client's message or seeing the close.
        peer.join();
        EXPECT_EQ("", peerError);
        client.Wait_Release();
    }
    EXPECT_GE(watch.Wiped(0), 4);  // two logins with "xyz": each request and each copy
    EXPECT_EQ(0, watch.LeftReadable());
}

TEST_F(NetProxyRoute, OverLongLoginIsRefusedBeforeAnyByteIsSent) {
    peers::Listener proxy;
    peers::Recorder worker;
    TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&m_threads);
    sockaddr_in server = LobbyAddr(), p = proxy.Addr();
    // A 256-character user name. Init must fail without the proxy ever taking a connection, which
    // Accept(50) returning -1 confirms.
    std::string longUser(256, 'u');
    EXPECT_EQ(int32_t(0x80004005), client.Init(server, TCPClient_Socks5::SOCKS_V5, &p, longUser.c_str(), "p"));
    EXPECT_EQ(-1, proxy.Accept(50));
}

TEST_F(NetProxyRoute, TunnelRouteCarriesTheLobbyProtocol) {
    peers::Listener proxy;
    peers::EventWindow window;
    // The worker gets this window and kEventMsg, and the two events checked below arrive there
    // once WaitEvents pumps this thread.
    peers::Recorder worker(window.Hwnd());
    std::string head;
    peers::PeerThread peer([&] {
        int fd = proxy.Accept();
        // Reads the request head the client sends the proxy. After the join, the test checks that
        // it starts with the CONNECT line for the lobby's address.
        head = testsupport::ReceiveHead(fd, 4096, nullptr, 60000);
        std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        peers::WriteAll(fd, ok.data(), ok.size());
        // A lobby message right after the 200 reply, expected at the worker as "msg 7/1 len 14".
        peers::WriteAll(fd, peers::CountingMsg(7, 1, 10, 0));
        Bytes m;
        peers::ReadMsg(fd, m);
        peers::WriteAll(fd, m);  // echoed back, still scrambled as sent
        peers::WaitClosed(fd);
        peers::Close(fd);
    });
    TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&m_threads);
    sockaddr_in server = LobbyAddr(), p = proxy.Addr();
    ASSERT_EQ(0, client.Init(server, TCPClient_Socks5::SOCKS_HTTP, &p, nullptr, nullptr));
    // Byte 2 holds 8 << 2 and byte 3 holds 2, so the echo is labelled "msg 8/2 len 8". The echoed
    // bytes must come back equal to these.
    uint8_t m[8] = {8, 0x80, 8 << 2, 2, 1, 2, 3, 4};
    ASSERT_EQ(8, client.SendMsg(nullptr, m, 8));
    ASSERT_TRUE(worker.WaitCalls(3));
    auto calls = worker.Calls();
    EXPECT_EQ("msg 7/1 len 14", calls[1]);
    EXPECT_EQ("msg 8/2 len 8", calls[2]);
    EXPECT_EQ(peers::Hex(Bytes(m, m + 8)), peers::Hex(worker.Messages()[1]));
    auto events = window.WaitEvents(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1u, events[0]);  // proxied routes: 1 before 2
    EXPECT_EQ(2u, events[1]);
    // Released before joining, because the peer waits for the client to close before it finishes.
    client.Wait_Release();
    peer.join();
    EXPECT_EQ(0u, head.find("CONNECT 10.1.2.3:8000 HTTP/1.1\r\n"));
    ASSERT_TRUE(worker.WaitEnd());
}

TEST_F(NetProxyRoute, RelayRouteWithoutSystemProxy) {
    peers::Listener relay;
    {
        FILE* f = std::fopen("client.ini", "w");
        ASSERT_NE(nullptr, f);
        std::fprintf(f, "[Args]\nhost_name=127.0.0.1\nhost_port=%u\n", unsigned(relay.Port()));
        std::fclose(f);
    }
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);  // an empty registry store: no system proxy
    Bytes greeting;
    peers::PeerThread peer([&] {
        int fd = relay.Accept();
        std::string head;
        head = testsupport::ReceiveHead(fd, 4096, nullptr, 60000);
        std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
        peers::WriteAll(fd, ok.data(), ok.size());
        // The client's greeting to the relay is read as exactly 18 bytes. After the join it is
        // compared with the 1 + 8 + 7 + 2 bytes spelled out at the end.
        greeting = peers::ReadExact(fd, 18);
        // The relay acknowledges with "iamok" before the lobby message. That message's label, "msg
        // 2/3 len 5", must be the second call.
        peers::WriteAll(fd, "iamok", 5);
        peers::WriteAll(fd, peers::CountingMsg(2, 3, 1, 0));
        peers::WaitClosed(fd);
        peers::Close(fd);
    });
    peers::Recorder worker;
    TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&m_threads);
    sockaddr_in server = LobbyAddr();
    // No proxy address is passed, so the relay's port appears only in client.ini.
    ASSERT_EQ(0, client.Init(server, TCPClient_Socks5::SOCKS_TUNNEL, nullptr, nullptr, nullptr));
    ASSERT_TRUE(worker.WaitCalls(2));
    EXPECT_EQ("msg 2/3 len 5", worker.Calls()[1]);
    client.Wait_Release();
    peer.join();
    EXPECT_EQ("48" "31302e312e322e33" "00000000000000" "401f", peers::Hex(greeting));
}

TEST_F(NetProxyRoute, TunnelFailureReturnsOne) {
    peers::Recorder worker;
    TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&m_threads);
    sockaddr_in server = LobbyAddr(), p;
    {
        // The listener goes out of scope before Init. The test expects Init to return 1 with no
        // worker call at all.
        peers::Listener gone;
        p = gone.Addr();
    }
    EXPECT_EQ(1, client.Init(server, TCPClient_Socks5::SOCKS_HTTP, &p, nullptr, nullptr));
    EXPECT_TRUE(worker.Calls().empty());
}

}  // namespace
