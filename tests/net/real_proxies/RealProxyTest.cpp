// Every proxied route against the real proxies users meet, started on
// loopback by scripts/proxies.sh: dante (SOCKS4, SOCKS5 with and without
// login), tinyproxy (CONNECT with Basic) and squid (CONNECT with NTLM). A
// proxy that cannot start fails the test.
#include "LobbyPeer.h"
#include "TestWorker.h"

#include "Base/ZThreadSystem.h"
#include "ZNet2/TCPClient_Socks5.h"
#include "support/Proxies.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace ZNet2;
using peers::Bytes;

namespace {

class NetRealProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        // The proxies write their logs as an unprivileged user: let them
        // pass through (not list) the test's folder.
        ASSERT_EQ(0, chmod(m_dir.c_str(), 0711));
        ASSERT_EQ(0, m_threads.Init());
    }
    void TearDown() override {
        if (m_lobby.joinable()) m_lobby.join();
        if (m_started) testsupport::ProxyScript("stop " + m_dir + "/proxy");
        m_threads.Release();
    }
    // Starts a proxy of `kind`; its address.
    sockaddr_in Start(const std::string& kind) {
        std::string port = testsupport::ProxyScript("start " + kind + " " + m_dir + "/proxy");
        m_started = true;
        EXPECT_FALSE(port.empty()) << "the " << kind << " proxy did not start";
        return peers::LoopbackAddr(uint16_t(std::atoi(port.c_str())));
    }

    // The lobby server: greets, then echoes one message.
    void Serve(peers::Listener& lobby) {
        m_lobby = std::thread([&lobby] {
            int fd = lobby.Accept();
            if (fd < 0) return;
            peers::WriteAll(fd, peers::CountingMsg(3, 4, 20, 7));
            Bytes m;
            if (peers::ReadMsg(fd, m)) peers::WriteAll(fd, m);
            peers::WaitClosed(fd);
            peers::Close(fd);
        });
    }

    // Connects through the proxy and checks the stream both ways.
    void RoundTrip(TCPClient_Socks5::_SOCKS_TYPE type, sockaddr_in proxy, const char* user, const char* password) {
        peers::Listener lobby;
        Serve(lobby);
        peers::Recorder worker;
        TCPClient_Socks5 client(&worker);
        client.SetThreadSystem(&m_threads);
        sockaddr_in server = lobby.Addr();
        ASSERT_EQ(0, client.Init(server, type, &proxy, user, password));
        uint8_t m[10] = {10, 0x80, 6 << 2, 1, 'h', 'e', 'l', 'l', 'o', '!'};
        ASSERT_EQ(10, client.SendMsg(nullptr, m, 10));
        ASSERT_TRUE(worker.WaitCalls(3));
        auto calls = worker.Calls();
        EXPECT_EQ("msg 3/4 len 24", calls[1]);
        EXPECT_EQ("msg 6/1 len 10", calls[2]);
        auto msgs = worker.Messages();
        EXPECT_EQ(std::string("hello!"), std::string(msgs[1].begin() + 4, msgs[1].end()));
        client.Wait_Release();
        m_lobby.join();
        ASSERT_TRUE(worker.WaitEnd());
    }

    // A connect that the proxy must refuse; the lobby is never reached.
    int32_t Refused(TCPClient_Socks5::_SOCKS_TYPE type, sockaddr_in proxy, const char* user, const char* password) {
        peers::Listener lobby;
        peers::Recorder worker;
        TCPClient_Socks5 client(&worker);
        client.SetThreadSystem(&m_threads);
        sockaddr_in server = lobby.Addr();
        int32_t r = client.Init(server, type, &proxy, user, password);
        EXPECT_TRUE(worker.Calls().empty());
        return r;
    }

    // The test runs in its own folder, left and removed after TearDown.
    testsupport::ScratchDir m_scratch{"net_realproxy", testsupport::ScratchDir::Enter::Yes};
    const std::string& m_dir = m_scratch.Path();
    ZThreadSystem m_threads;
    std::thread m_lobby;
    bool m_started = false;
};

TEST_F(NetRealProxy, DanteSocks4) {
    sockaddr_in p = Start("socks");
    RoundTrip(TCPClient_Socks5::SOCKS_V4, p, nullptr, nullptr);
}

TEST_F(NetRealProxy, DanteSocks5WithoutLogin) {
    sockaddr_in p = Start("socks");
    RoundTrip(TCPClient_Socks5::SOCKS_V5, p, nullptr, nullptr);
}

TEST_F(NetRealProxy, DanteSocks5WithLogin) {
    sockaddr_in p = Start("socks-login");
    RoundTrip(TCPClient_Socks5::SOCKS_V5, p, "ostrelsocks", "Socks-Pass-1");
    EXPECT_EQ(int32_t(0x80004005), Refused(TCPClient_Socks5::SOCKS_V5, p, "ostrelsocks", "wrong"));
    EXPECT_EQ(int32_t(0x80004005), Refused(TCPClient_Socks5::SOCKS_V5, p, nullptr, nullptr));
}

TEST_F(NetRealProxy, TinyproxyConnectWithBasic) {
    sockaddr_in p = Start("basic");
    RoundTrip(TCPClient_Socks5::SOCKS_HTTP, p, "lobbyuser", "lobbypass");
    // Without credentials and without a prompt the login is cancelled.
    EXPECT_EQ(1, Refused(TCPClient_Socks5::SOCKS_HTTP, p, nullptr, nullptr));
}

TEST_F(NetRealProxy, SquidConnectWithNtlm) {
    sockaddr_in p = Start("ntlm");
    RoundTrip(TCPClient_Socks5::SOCKS_HTTP, p, "lobbyuser", "a-password-longer-than-14");
}

}  // namespace
