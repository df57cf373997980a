// lobby-peers as a lobby meets it, over its sockets: the game server hands
// a private line to its addressee only, so what comes back to the sender is
// the addressee's answer, never the sender's own line; and it takes a room
// login only with the serial block the main server gave at login.
#include "GameWire.h"
#include "Wire.h"
#include "support/Loopback.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vpeer::Bytes;

// Ends only a run that hung: a good one never waits this long.
constexpr int kHungMs = 60000;

// Waits for `pid` to end; one still there after kHungMs is killed and
// reported, so a server that ignores its closed input fails the test
// instead of hanging it.
void Reap(pid_t pid) {
    SCOPED_TRACE("lobby-peers, after its input closed");
    testsupport::WaitExit(pid, kHungMs);
}

class LobbyPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        int in[2], out[2];
        ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
        ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
        testsupport::SpawnOptions options;
        options.stdinFd = in[0];
        options.stdoutFd = out[1];
        m_pid = testsupport::Spawn({LOBBY_PEERS, "--account", "demo", "--password", "demo-secret"}, options);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        ASSERT_GT(m_pid, 0);
        const std::string ports = Line();
        unsigned balance = 0, main = 0, game = 0;
        ASSERT_EQ(3, std::sscanf(ports.c_str(), "lobby-peers balance=%u main=%u game=%u", &balance, &main, &game))
            << ports;
        m_mainPort = static_cast<uint16_t>(main);
        m_gamePort = static_cast<uint16_t>(game);
    }
    void TearDown() override {
        if (m_socket >= 0) close(m_socket);
        if (m_stdin >= 0) close(m_stdin);  // the servers stop when their input closes
        if (m_pid > 0) Reap(m_pid);
        if (m_stdout >= 0) close(m_stdout);
    }

    // The next line the servers printed, without its end; empty when they
    // ended, or said nothing for kHungMs (reported).
    std::string Line() {
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            if (m_stdout < 0) return std::string();
            pollfd p{m_stdout, POLLIN, 0};
            const int ready = poll(&p, 1, kHungMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) ADD_FAILURE() << "lobby-peers printed no line within " << kHungMs / 1000 << " s";
            char buffer[512];
            const ssize_t n = ready > 0 ? read(m_stdout, buffer, sizeof buffer) : -1;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::string();
            m_pending.append(buffer, static_cast<size_t>(n));
        }
    }

    // Connects to the game server (or to `port`), closing an earlier connection.
    bool Connect(uint16_t port = 0) {
        if (m_socket >= 0) close(m_socket);
        m_socket = testsupport::ConnectLoopback(port ? port : m_gamePort);
        return m_socket >= 0;
    }
    // The next message of main id `mainId` and assistant `id`; empty when
    // the stream ended first.
    Bytes ReceiveUntil(uint8_t mainId, uint8_t id) {
        for (Bytes m = Receive(); !m.empty(); m = Receive())
            if ((m[2] >> 2) == mainId && m[3] == id) return m;
        return {};
    }

    bool Send(const Bytes& plain) {
        const Bytes wire = vpeer::Scramble(plain);
        return testsupport::SendAll(m_socket, wire.data(), wire.size());
    }

    bool ReadExact(uint8_t* into, size_t size) {
        return testsupport::ReceiveAll(m_socket, into, size, nullptr, kHungMs);
    }

    // The next message from the server, plain; empty when the stream ended.
    Bytes Receive() {
        uint8_t head[4];
        if (!ReadExact(head, 4)) return {};
        const size_t size = (head[0] | head[1] << 8) & 0x7FFF;
        if (size < 4) return {};
        Bytes m(head, head + 4);
        m.resize(size);
        if (size > 4 && !ReadExact(m.data() + 4, size - 4)) return {};
        for (size_t i = 4; i < m.size(); ++i) m[i] ^= 0xA6;
        return m;
    }

    pid_t m_pid = 0;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_pending;  // read past the last line taken
    int m_socket = -1;
    uint16_t m_mainPort = 0;
    uint16_t m_gamePort = 0;
};

TEST_F(LobbyPeersTest, APrivateLineReachesItsAddresseeAndOnlyTheAnswerComesBack) {
    ASSERT_TRUE(Connect());
    constexpr uint32_t kUser = 4711, kAda = 5001;
    ASSERT_TRUE(Send(vpeer::Msg(4, 128, vpeer::PrivateChatBody(kUser, kAda, 255, 0, 0, "Hi Ada"), -1, true)));
    Bytes line;
    for (Bytes m = Receive(); !m.empty(); m = Receive()) {
        if ((m[2] >> 2) == 4 && m[3] == 128) {
            line = m;
            break;
        }
    }
    ASSERT_GE(line.size(), 16u) << "no private line came back";
    EXPECT_EQ(kAda, vpeer::ReadU32(line, 4)) << "the sender's own line came back to him";
    EXPECT_EQ(kUser, vpeer::ReadU32(line, 8));
    const auto text = line.begin() + 15;
    EXPECT_EQ("Hello! See you at the table.", std::string(text, std::find(text, line.end(), uint8_t{0})));
    EXPECT_EQ("game: private chat to 5001 \"Hi Ada\"", Line());
}

TEST_F(LobbyPeersTest, TheGameServerTakesARoomLoginOnlyWithTheMainServersSerial) {
    constexpr uint32_t kUser = 4711;
    // The main server's login: machine code[33], u16 number, u8 account and
    // u8 password length, u16 token kind 1, the texts, their zero and a 0.
    ASSERT_TRUE(Connect(m_mainPort));
    const std::string account = "demo", password = "demo-secret";
    ASSERT_TRUE(Send(vpeer::Msg(3, 31,
                                vpeer::Body()
                                    .field("", 33)
                                    .u16(0)
                                    .u8(static_cast<uint32_t>(account.size()))
                                    .u8(static_cast<uint32_t>(password.size()))
                                    .u16(1)
                                    .raw(account + password)
                                    .u8(0)
                                    .u8(0)
                                    .get(),
                                -1, true)));
    // The user data in the 2.9 form: my id, my account at 27, the serial block at 88.
    const Bytes data = ReceiveUntil(3, 36);
    ASSERT_GE(data.size(), 105u) << "no user data with a serial block";
    EXPECT_EQ(kUser, vpeer::ReadU32(data, 4));
    EXPECT_EQ(account, std::string(reinterpret_cast<const char*>(&data[27])));
    const Bytes serial(data.begin() + 88, data.begin() + 104);
    EXPECT_NE(Bytes(16, 0), serial);
    EXPECT_EQ("main: login of \"demo\"", Line());

    // A room login (LoginEx29): +12 my id, +16 the nickname's length, +29
    // the block, +45 the nickname, the account and a zero.
    auto roomLogin = [&](const Bytes& block) {
        return vpeer::Msg(4, 107,
                          vpeer::Body()
                              .u32(8)
                              .u32(12)
                              .u32(kUser)
                              .u8(4)
                              .u8(0)
                              .u8(0)
                              .u32(0)
                              .u16(0)
                              .u32(0)
                              .bytes(block)
                              .raw("nick")
                              .z(account)
                              .get(),
                          -1, true);
    };
    Bytes wrong = serial;
    wrong[15] ^= 1;
    struct Case {
        const char* name;
        Bytes block;
        bool taken;
    } cases[] = {{"the main server's block", serial, true}, {"all zero", Bytes(16, 0), false}, {"one bit off", wrong, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(Send(roomLogin(c.block)));
        const Bytes answer = Receive();
        ASSERT_GE(answer.size(), 4u);
        EXPECT_EQ(4, answer[2] >> 2);
        if (c.taken) {
            EXPECT_EQ(16, answer[3]) << "LOGIN_OK expected";
        } else {
            EXPECT_EQ((Bytes{5, 0, answer[2], 42, 1}), answer) << "LOGIN_FAIL with reason 1 expected";
        }
        EXPECT_EQ("game: room login", Line());
        if (!c.taken) {
            EXPECT_EQ(0u, Line().rfind("game: room login refused (reason 1)", 0));
        }
    }
}

}  // namespace
