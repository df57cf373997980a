// The lobby connection against scripted loopback lobby peers.
#include "LobbyPeer.h"
#include "TestWorker.h"

#include "Base/ZThreadSystem.h"
#include "ZNet2/TCPClient_Socks5.h"
#include "ZNet2/ZNetMsg.h"
#include "platform/Clock.h"
#include "platform/Message.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

using namespace ZNet2;
using peers::Bytes;

namespace {

// Moves the clock on a second at a time until `ready` holds; real time is
// only a watchdog for a failing run.
template <class Pred>
bool AdvanceUntil(platform::ManualClock& clock, Pred ready) {
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > watchdog) return false;
        clock.Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

template <class T>
bool IsReady(std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Polls `ready` for up to a minute of real time (a watchdog for a failing
// run, never what decides the outcome).
template <class Pred>
bool Eventually(Pred ready) {
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > watchdog) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A manual clock installed for the test that counts how often one chosen
// thread reads it: a thread that has read it twice in a send has taken its
// deadline and is waiting on it, so moving the clock then ends that wait
// however late the thread was started.
class WatchedClock final : public platform::Clock {
public:
    WatchedClock() { platform::SetClock(this); }
    ~WatchedClock() override { platform::SetClock(nullptr); }
    WatchedClock(const WatchedClock&) = delete;
    WatchedClock& operator=(const WatchedClock&) = delete;

    uint64_t MonotonicMs() override {
        if (m_watching.load() && std::this_thread::get_id() == m_watched) ++m_reads;
        return m_clock.MonotonicMs();
    }
    int64_t UtcMs() override { return m_clock.UtcMs(); }
    int32_t LocalOffsetSeconds(int64_t utcMs) override { return m_clock.LocalOffsetSeconds(utcMs); }
    platform::ManualClock* operator->() { return &m_clock; }
    platform::ManualClock& operator*() { return m_clock; }

    // Counts the calling thread's reads from now on.
    void WatchThisThread() {
        m_watched = std::this_thread::get_id();
        m_reads = 0;
        m_watching = true;
    }
    int Reads() const { return m_reads.load(); }

private:
    platform::ManualClock m_clock;
    std::thread::id m_watched;
    std::atomic<bool> m_watching{false};
    std::atomic<int> m_reads{0};
};

class NetConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        ASSERT_EQ(0, m_threads.Init());
    }
    void TearDown() override { m_threads.Release(); }
    // A connection to `server`, its receive thread on the test's thread system.
    std::unique_ptr<TCPClient_Socks5> Client(peers::Recorder& worker) {
        auto c = std::make_unique<TCPClient_Socks5>(&worker);
        c->SetThreadSystem(&m_threads);
        return c;
    }

    // The test runs in its own folder (the process log lands there), left
    // and removed after TearDown.
    testsupport::ScratchDir m_scratch{"net_conn", testsupport::ScratchDir::Enter::Yes};
    ZThreadSystem m_threads;
};

// The order the worker must see: begin, the messages, cut, end.
std::vector<std::string> Expect(std::initializer_list<std::string> msgs) {
    std::vector<std::string> v{"begin"};
    v.insert(v.end(), msgs);
    v.push_back("cut");
    v.push_back("end");
    return v;
}

TEST_F(NetConnection, MessagesArriveWholeAndInOrderHoweverTheStreamIsCut) {
    struct Case {
        size_t step;
    } cases[] = {{1}, {3}, {1000}, {100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        peers::EventWindow window;
        peers::Recorder worker(window.Hwnd());
        peers::Listener server;
        auto client = Client(worker);
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        EXPECT_TRUE(client->IsConnect());
        int fd = server.Accept();
        ASSERT_GE(fd, 0);
        Bytes stream;
        auto add = [&](const Bytes& m) { stream.insert(stream.end(), m.begin(), m.end()); };
        add(peers::CountingMsg(3, 5, 8, 1));                     // 12 bytes
        add(peers::WireMsg(4, 1, 2, {}));                         // head only
        add(peers::WireMsg(0, 1, 3, {}));                         // announces 0: head only
        add(peers::CountingMsg(7, 9, 1436, 0));                   // 1440, the largest
        add(peers::CountingMsg(2, 1, 196, 50));                   // 200
        ASSERT_TRUE(peers::WriteInSteps(fd, stream, c.step));
        peers::Close(fd);
        ASSERT_TRUE(worker.WaitEnd());
        EXPECT_EQ(Expect({"msg 3/5 len 12", "msg 1/2 len 4", "msg 1/3 len 4", "msg 7/9 len 1440",
                          "msg 2/1 len 200"}),
                  worker.Calls());
        auto msgs = worker.Messages();
        ASSERT_EQ(5u, msgs.size());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(uint8_t(1 + i), msgs[0][size_t(4 + i)]);
        for (int i = 0; i < 1436; ++i) ASSERT_EQ(uint8_t(i), msgs[3][size_t(4 + i)]);
        EXPECT_FALSE(client->IsConnect());
        auto events = window.WaitEvents(3);
        ASSERT_EQ(3u, events.size());
        EXPECT_EQ(3u, events[2]);  // 1 and 2 in either order, 3 last
        EXPECT_EQ(3u, events[0] + events[1]);
        client->Wait_Release();
    }
}

TEST_F(NetConnection, AHeadOver1440EndsTheConnectionWithoutHandingItOn) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    Bytes stream = peers::CountingMsg(1, 1, 10, 0);
    Bytes big = peers::CountingMsg(1, 2, 1437, 0);  // announces 1441
    stream.insert(stream.end(), big.begin(), big.end());
    ASSERT_TRUE(peers::WriteAll(fd, stream));
    ASSERT_TRUE(worker.WaitEnd());
    EXPECT_EQ(Expect({"msg 1/1 len 14"}), worker.Calls());
    EXPECT_TRUE(peers::WaitClosed(fd));  // the client hung up
    peers::Close(fd);
    // The log names the function that found the head too long.
    const std::string log = testsupport::ReadFile("debug.log");
    EXPECT_NE(std::string::npos, log.find("TCPClient::RecvNext() message head announces more than 1440 bytes")) << log;
}

// RecvMsg, on a connection whose receive thread does not run (connected
// again with Reconnect once the thread ended), frames with the receive
// thread's framer: whole messages in order however the stream is cut, bodies
// unscrambled, 0 at the end of the stream, at a head over 1440 and at a reset
// (which closes the socket). Each stream starts afresh: what the last one
// left half-read never prefixes the next.
TEST_F(NetConnection, RecvMsgFramesAStreamWithoutTheReceiveThread) {
    peers::Recorder worker;
    peers::Listener server;
    TCPClient client(&worker);
    client.SetThreadSystem(&m_threads);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client.Init(addr));
    const int first = server.Accept();
    ASSERT_GE(first, 0);
    client.Wait_Release();
    peers::Close(first);

    Bytes messages;
    auto add = [](Bytes& to, const Bytes& m) { to.insert(to.end(), m.begin(), m.end()); };
    add(messages, peers::CountingMsg(3, 5, 8, 1));     // 12 bytes
    add(messages, peers::WireMsg(4, 1, 2, {}));        // head only
    add(messages, peers::WireMsg(0, 1, 3, {}));        // announces 0: head only
    add(messages, peers::CountingMsg(7, 9, 1436, 0));  // 1440, the largest
    add(messages, peers::CountingMsg(2, 1, 196, 50));  // 200
    Bytes cutShort = peers::CountingMsg(6, 6, 20, 0);
    cutShort.resize(7);
    struct Case {
        const char* what;
        Bytes tail;  // after the five messages
        bool reset;
    } cases[] = {
        {"the stream ends", {}, false},
        {"the stream ends inside a message", cutShort, false},
        {"a head announces 1441", peers::CountingMsg(1, 2, 1437, 0), false},
        {"the peer resets", {}, true},
    };
    for (size_t step : {size_t(1), size_t(100000)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", written " + std::to_string(step) + " bytes at a time");
            ASSERT_EQ(0, client.Reconnect());
            const int fd = server.Accept();
            ASSERT_GE(fd, 0);
            Bytes stream = messages;
            add(stream, c.tail);
            std::promise<void> allRead;
            peers::PeerThread peer([&, fd] {
                EXPECT_TRUE(peers::WriteInSteps(fd, stream, step));
                // A reset comes only once everything sent was read.
                if (c.reset) {
                    allRead.get_future().wait();
                    peers::ResetClose(fd);
                } else {
                    peers::Close(fd);
                }
            });
            uint8_t buf[MAX_MSG_SIZE];
            std::vector<Bytes> got;
            int n = 0;
            while (got.size() < 5 && (n = client.RecvMsg(buf)) > 0) got.emplace_back(buf, buf + n);
            allRead.set_value();
            EXPECT_EQ(0, client.RecvMsg(buf));
            peer.join();
            ASSERT_EQ(5u, got.size()) << "last answer " << n;
            const std::vector<size_t> sizes = {12, 4, 4, 1440, 200};
            const std::vector<std::pair<int, int>> ids = {{3, 5}, {1, 2}, {1, 3}, {7, 9}, {2, 1}};
            for (size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(sizes[i], got[i].size()) << i;
                EXPECT_EQ(ids[i].first, got[i][2] >> 2) << i;
                EXPECT_EQ(ids[i].second, got[i][3]) << i;
            }
            for (int i = 0; i < 8; ++i) EXPECT_EQ(uint8_t(1 + i), got[0][size_t(4 + i)]);
            for (int i = 0; i < 1436; ++i) ASSERT_EQ(uint8_t(i), got[3][size_t(4 + i)]);
            for (int i = 0; i < 196; ++i) ASSERT_EQ(uint8_t(50 + i), got[4][size_t(4 + i)]);
            EXPECT_EQ(c.reset, client.GetSocket() == INVALID_SOCKET);
        }
    }
    client.Disconnect();
    EXPECT_EQ(0, client.RecvMsg(nullptr)) << "no socket";
}

TEST_F(NetConnection, EveryWayOfEndingDeliversTheCutThenEvent3) {
    enum How { ServerClose, ServerReset, OwnerRelease, HandlerRefuses, HandlerThrows };
    for (How how : {ServerClose, ServerReset, OwnerRelease, HandlerRefuses, HandlerThrows}) {
        SCOPED_TRACE(how);
        peers::EventWindow window;
        peers::Recorder worker(window.Hwnd());
        if (how == HandlerRefuses) {
            worker.answerAt = 0;
            worker.answerCode = 1;
        }
        if (how == HandlerThrows) worker.throwAt = 0;
        peers::Listener server;
        auto client = Client(worker);
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        int fd = server.Accept();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(worker.WaitCalls(1));  // the receive thread runs
        switch (how) {
        case ServerClose: peers::Close(fd); break;
        case ServerReset: peers::ResetClose(fd); break;
        case OwnerRelease: client->Release(); break;
        case HandlerRefuses:
        case HandlerThrows: ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(4, 4, 4, 0))); break;
        }
        ASSERT_TRUE(worker.WaitEnd());
        auto calls = worker.Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ("cut", calls[calls.size() - 2]);
        EXPECT_FALSE(client->IsConnect());
        auto events = window.WaitEvents(3);
        ASSERT_EQ(3u, events.size());
        EXPECT_EQ(3u, events.back());
        client->Wait_Release();
        if (how != ServerClose && how != ServerReset) {
            EXPECT_TRUE(peers::WaitClosed(fd));
            peers::Close(fd);
        }
    }
}

TEST_F(NetConnection, TheTransportEventsReachAWindowWhoseQueueIsFullAfterWhatItHolds) {
    // The window's thread has fallen behind: its queue is full of ordinary
    // posts before the connection starts. Each message the server sends makes
    // the handler post an ordinary event too, as a client's handlers do;
    // those are refused. The window, once it drains, must still learn that
    // the connection came up and ended, after everything it had accepted.
    constexpr WPARAM kFill = 0x10000;
    constexpr WPARAM kFromHandler = 0x20000;
    peers::EventWindow window;
    WPARAM filled = 0;
    while (filled < 1000000 && PostMessageA(window.Hwnd(), peers::kEventMsg, kFill + filled, 0)) ++filled;
    ASSERT_EQ(platform::kPostedMessageLimit, filled);

    peers::Recorder worker(window.Hwnd());
    worker.onMessage = [&worker](int index) { worker.PostMsg(kFromHandler + WPARAM(index), 0); };
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    ASSERT_GE(fd, 0);
    Bytes stream;
    for (uint8_t i = 1; i <= 3; ++i) {
        Bytes m = peers::CountingMsg(1, i, 4, 0);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    ASSERT_TRUE(peers::WriteAll(fd, stream));
    peers::Close(fd);
    ASSERT_TRUE(worker.WaitEnd());
    client->Wait_Release();  // the thread is gone: everything it posts is queued

    auto events = window.WaitEvents(filled + 3);
    ASSERT_EQ(filled + 3, events.size());
    for (WPARAM i = 0; i < filled; ++i) ASSERT_EQ(kFill + i, events[i]) << "at " << i;
    std::vector<WPARAM> transport(events.begin() + long(filled), events.end());
    ASSERT_EQ(TRANSPORT_THREADEND, transport.back());
    std::sort(transport.begin(), transport.end() - 1);  // connected and begun come in either order
    EXPECT_EQ((std::vector<WPARAM>{TRANSPORT_CONNECTED, TRANSPORT_THREADBEGIN, TRANSPORT_THREADEND}), transport);
    EXPECT_EQ(Expect({"msg 1/1 len 8", "msg 1/2 len 8", "msg 1/3 len 8"}), worker.Calls());

    // The three lost events are told once, and counted when posts went through again.
    const std::string log = testsupport::ReadFile("debug.log");
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1u, count("MsgWorker::PostMsg() window")) << log;
    EXPECT_EQ(1u, count("refused event 0x20000 of message")) << log;
    EXPECT_EQ(1u, count("posts go through again; 3 events were lost")) << log;
}

TEST_F(NetConnection, NothingIsHandedOnAfterTheOwnerReleased) {
    // Three messages arrive in one piece; the owner releases the connection
    // while the first is being handled. The other two must not follow it.
    peers::Recorder worker;
    std::promise<void> released;
    std::shared_future<void> releasedNow = released.get_future().share();
    worker.onMessage = [releasedNow](int index) {
        if (index == 0) releasedNow.wait_for(std::chrono::seconds(60));
    };
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    ASSERT_GE(fd, 0);
    Bytes stream;
    for (uint8_t i = 1; i <= 3; ++i) {
        Bytes m = peers::CountingMsg(1, i, 4, 0);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    ASSERT_TRUE(peers::WriteAll(fd, stream));
    ASSERT_TRUE(worker.WaitCalls(2));
    client->Release();
    released.set_value();
    ASSERT_TRUE(worker.WaitEnd());
    EXPECT_EQ(Expect({"msg 1/1 len 8"}), worker.Calls());
    client->Wait_Release();
    peers::Close(fd);
}

TEST_F(NetConnection, AHandlerCannotInitItsOwnConnectionAgain) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    std::atomic<int32_t> again{0};
    worker.onMessage = [&](int index) {
        if (index == 0) again = client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(1, 1, 4, 0)));
    ASSERT_TRUE(worker.WaitCalls(2));
    // The connection goes on as it was.
    ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(1, 2, 4, 0)));
    ASSERT_TRUE(worker.WaitCalls(3));
    EXPECT_EQ(int32_t(0x80004005), again.load());
    EXPECT_EQ(-1, server.Accept(50));
    client->Wait_Release();
    EXPECT_EQ(Expect({"msg 1/1 len 8", "msg 1/2 len 8"}), worker.Calls());
    peers::Close(fd);
}

TEST_F(NetConnection, ARefusedServerFailsAtOnceAndTellsTheWorkerNothing) {
    peers::Recorder worker;
    sockaddr_in addr;
    {
        peers::Listener gone;
        addr = gone.Addr();
    }
    auto client = Client(worker);
    EXPECT_EQ(int32_t(0x80004005), client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    EXPECT_FALSE(client->IsInited());
    EXPECT_EQ(INVALID_SOCKET, client->GetSocket());
    EXPECT_TRUE(worker.Calls().empty());
}

TEST_F(NetConnection, AServerThatNeverAcceptsTimesOutOnTheClock) {
    // A full accept queue drops further SYNs, so the connect hangs.
    peers::Listener server(0);
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    int filler2 = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler2, reinterpret_cast<sockaddr*>(&addr), sizeof addr);

    peers::Recorder worker;
    auto client = Client(worker);
    platform::ScopedManualClock clock;
    auto result = std::async(std::launch::async, [&] {
        return client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr);
    });
    // Move the clock past the 8-second limit; nothing real waits 8 seconds.
    ASSERT_TRUE(AdvanceUntil(*clock, [&] { return IsReady(result); }));
    EXPECT_EQ(int32_t(0x80004005), result.get());
    EXPECT_TRUE(worker.Calls().empty());
    ::close(filler);
    ::close(filler2);
}

TEST_F(NetConnection, SendsAreScrambledCopiesWrittenWholeUnderOneLock) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    ASSERT_GE(fd, 0);

    // The caller's record is left as it was; head-only goes out unchanged.
    uint8_t msg[12];
    ZNetMsgHead* head = reinterpret_cast<ZNetMsgHead*>(msg);
    head->SetHead(12, 3, 5, false, false, true);
    for (int i = 4; i < 12; ++i) msg[i] = uint8_t(i);
    uint8_t before[12];
    std::memcpy(before, msg, 12);
    EXPECT_EQ(12, client->SendMsg(nullptr, msg, 12));
    EXPECT_EQ(0, std::memcmp(before, msg, 12));
    EXPECT_EQ(12, client->SendMsg(nullptr, msg, 12));  // sent again: scrambled again, same bytes
    Bytes got = peers::ReadExact(fd, 24);
    ASSERT_EQ(24u, got.size());
    EXPECT_EQ("0c800c05a2a3a0a1aeafacad0c800c05a2a3a0a1aeafacad", peers::Hex(got));

    // Over 1440 bytes is refused and nothing goes out; 4 bytes go as they are.
    std::vector<uint8_t> big(1441, 0x11);
    reinterpret_cast<ZNetMsgHead*>(big.data())->SetHead(1441, 1, 1, false, false, true);
    EXPECT_EQ(-1, client->SendMsg(nullptr, big.data(), 1441));
    uint8_t small[4] = {4, 0x80, 8, 9};
    EXPECT_EQ(4, client->SendMsg(nullptr, small, 4));
    EXPECT_EQ("04800809", peers::Hex(peers::ReadExact(fd, 4)));

    // Two threads, 10,000 messages each: every message arrives whole.
    constexpr int kEach = 10000;
    auto sender = [&](uint8_t assistant) {
        for (int i = 0; i < kEach; ++i) {
            uint8_t m[40];
            int len = 8 + i % 32;
            reinterpret_cast<ZNetMsgHead*>(m)->SetHead(uint16_t(len), 2, assistant, false, false, true);
            for (int k = 4; k < len; ++k) m[k] = uint8_t(i + k);
            if (client->SendMsg(nullptr, m, len) != len) return false;
        }
        return true;
    };
    auto a = std::async(std::launch::async, sender, uint8_t(1));
    auto b = std::async(std::launch::async, sender, uint8_t(2));
    int next[3] = {0, 0, 0};
    bool whole = true;
    for (int n = 0; n < 2 * kEach && whole; ++n) {
        Bytes m;
        if (!peers::ReadMsg(fd, m)) {
            whole = false;
            break;
        }
        peers::Unscramble(m);
        uint8_t who = m[3];
        if ((who != 1 && who != 2) || m[2] != (2 << 2) || int(m.size()) != 8 + next[who] % 32) {
            whole = false;
            break;
        }
        for (size_t k = 4; k < m.size(); ++k) whole = whole && m[k] == uint8_t(next[who] + int(k));
        ++next[who];
    }
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_TRUE(whole);
    EXPECT_EQ(kEach, next[1]);
    EXPECT_EQ(kEach, next[2]);
    client->Wait_Release();
    peers::Close(fd);
}

TEST_F(NetConnection, SendingToAGonePeerFailsWithoutKillingTheProcess) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    peers::ResetClose(fd);
    ASSERT_TRUE(worker.WaitEnd());
    std::vector<uint8_t> m(1000, 0);
    reinterpret_cast<ZNetMsgHead*>(m.data())->SetHead(1000, 1, 1, false, false, true);
    int r = 1000;
    for (int i = 0; i < 100 && r > 0; ++i) r = client->SendMsg(nullptr, m.data(), 1000);
    EXPECT_LE(r, 0);
    client->Wait_Release();
}

TEST_F(NetConnection, ReleaseThenInitAgainOnTheSameObject) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        int fd = server.Accept();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(1, uint8_t(round), 6, 0)));
        ASSERT_TRUE(worker.WaitFor([round](const std::vector<std::string>& c) {
            return std::count(c.begin(), c.end(), "msg 1/" + std::to_string(round) + " len 10") == 1;
        }));
        client->Release();  // no wait: the next Init waits for the old thread
        EXPECT_TRUE(peers::WaitClosed(fd));
        peers::Close(fd);
    }
    client->Wait_Release();
    auto calls = worker.Calls();
    EXPECT_EQ(3, std::count(calls.begin(), calls.end(), "cut"));
    EXPECT_EQ(3, std::count(calls.begin(), calls.end(), "end"));
}

TEST_F(NetConnection, DestroyingALiveConnectionJoinsItsThread) {
    peers::Recorder worker;
    peers::Listener server;
    sockaddr_in addr = server.Addr();
    {
        auto client = Client(worker);
        ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(worker.WaitCalls(1));
    }  // no Release: the destructor must stop and join
    auto calls = worker.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("end", calls.back());
}

TEST_F(NetConnection, ShuttingDownTheThreadSystemEndsAnIdleConnection) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    int fd = server.Accept();
    ASSERT_TRUE(worker.WaitCalls(1));
    m_threads.Release();  // sets the system exit event and waits for the threads
    ASSERT_TRUE(worker.WaitEnd());
    EXPECT_EQ(Expect({}), worker.Calls());
    EXPECT_TRUE(peers::WaitClosed(fd));
    peers::Close(fd);
    client->Wait_Release();
    ASSERT_EQ(0, m_threads.Init());
}

TEST_F(NetConnection, DirectRouteHasKeepAlive) {
    peers::Recorder worker;
    peers::Listener server;
    auto client = Client(worker);
    sockaddr_in addr = server.Addr();
    // A SOCKS type without a proxy address goes straight to the server.
    ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_V5, nullptr, "u", "p"));
    int fd = server.Accept();
    ASSERT_GE(fd, 0);
    int on = 0, idle = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(0, ::getsockopt(int(client->GetSocket()), SOL_SOCKET, SO_KEEPALIVE, &on, &len));
    ASSERT_EQ(0, ::getsockopt(int(client->GetSocket()), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len));
    EXPECT_EQ(1, on);
    EXPECT_EQ(16, idle);
    // Nothing but lobby bytes on the wire: no SOCKS greeting.
    ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(1, 1, 0, 0)));
    ASSERT_TRUE(worker.WaitCalls(2));
    uint8_t m[4];
    reinterpret_cast<ZNetMsgHead*>(m)->SetHead(4, 9, 9, false, false, true);
    ASSERT_EQ(4, client->SendMsg(nullptr, m, 4));
    EXPECT_EQ("04802409", peers::Hex(peers::ReadExact(fd, 4)));
    client->Wait_Release();
    peers::Close(fd);
}

}  // namespace

// Misbehaving servers against the send deadline, on the manual clock: the
// send that cannot finish cuts the connection (cut notice, then event 3),
// and the window thread's request returns once its deadline has passed,
// whatever the receive thread is stuck in. A silent server is never cut.
TEST_F(NetConnection, ASendThatCannotFinishInTimeCutsTheConnection) {
    enum class Misbehaviour { FloodsRequestsNeverReads, NeverReadsOurRequests, StaysSilent };
    struct Case {
        const char* name;
        Misbehaviour what;
        bool cut;
    } cases[] = {
        {"floods keep-alive requests and never reads the answers", Misbehaviour::FloodsRequestsNeverReads, true},
        {"never reads what the window thread sends", Misbehaviour::NeverReadsOurRequests, true},
        {"stays silent for ten minutes", Misbehaviour::StaysSilent, false},
    };
    const uint64_t deadline = TCPClient::SEND_DEADLINE_MS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedClock clock;
        peers::EventWindow window;
        peers::Recorder worker(window.Hwnd());
        peers::Listener server;
        auto client = Client(worker);
        // Every request the server sends gets a full-size answer from the
        // receive thread, as the lobby answers a keep-alive request.
        worker.onMessage = [&](int) {
            uint8_t answer[MAX_MSG_SIZE] = {};
            reinterpret_cast<ZNetMsgHead*>(answer)->SetHead(MAX_MSG_SIZE, 1, 1, false, true, true);
            client->SendMsg(nullptr, answer, MAX_MSG_SIZE);
        };
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, client->Init(addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        int fd = server.Accept();
        ASSERT_GE(fd, 0);
        int small = 16384;  // a server that reads nothing needs no big window
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

        // A chat line from the window thread, started once the server has misbehaved.
        auto chat = [&] {
            uint8_t m[64] = {};
            reinterpret_cast<ZNetMsgHead*>(m)->SetHead(64, 9, 2, true, false, true);
            return client->SendMsg(nullptr, m, 64);
        };

        if (c.what == Misbehaviour::FloodsRequestsNeverReads) {
            // 8,000 head-only requests (32 KB) ask for 11.5 MB of answers,
            // far more than the two socket buffers between us hold.
            Bytes flood;
            for (int i = 0; i < 8000; ++i) {
                Bytes m = peers::WireMsg(4, 1, 1, {});
                flood.insert(flood.end(), m.begin(), m.end());
            }
            ASSERT_TRUE(peers::WriteAll(fd, flood));
            ASSERT_TRUE(worker.WaitCalls(2));
            const uint64_t start = clock->MonotonicMs();
            auto request = std::async(std::launch::async, [&] {
                clock.WatchThisThread();
                return chat();
            });
            // The clock moves only once the chat line has taken its deadline
            // and waits (for the turn or for room) or has gone out: a thread
            // started late would otherwise take its deadline after the move
            // and wait for good.
            ASSERT_TRUE(Eventually([&] { return clock.Reads() >= 2 || IsReady(request); }));
            // Once the clock is past the request's deadline it returns,
            // without any further move of the clock.
            clock->Advance(deadline);
            ASSERT_EQ(std::future_status::ready, request.wait_for(std::chrono::seconds(60)));
            EXPECT_LE(clock->MonotonicMs() - start, deadline);
            int r = request.get();
            EXPECT_TRUE(r == 64 || r == -1) << r;
        } else if (c.what == Misbehaviour::NeverReadsOurRequests) {
            auto requests = std::async(std::launch::async, [&] {
                int r = 0;
                for (int i = 0; i < 1000000 && (r = chat()) == 64; ++i) {
                }
                return r;
            });
            ASSERT_TRUE(AdvanceUntil(*clock, [&] { return IsReady(requests); }));
            EXPECT_EQ(-1, requests.get());
        } else {
            clock->Advance(10 * 60 * 1000);
            // Still up both ways.
            ASSERT_TRUE(peers::WriteAll(fd, peers::CountingMsg(2, 3, 6, 0)));
            ASSERT_TRUE(worker.WaitCalls(2));
            Bytes answer;
            ASSERT_TRUE(peers::ReadMsg(fd, answer));
            EXPECT_EQ(size_t(MAX_MSG_SIZE), answer.size());
            EXPECT_EQ(64, chat());
            EXPECT_TRUE(client->IsConnect());
            EXPECT_EQ(std::vector<std::string>({"begin", "msg 2/3 len 10"}), worker.Calls());
        }

        if (c.cut) {
            // The receive thread may be stuck in an answer that began later:
            // move on until its deadline has passed too.
            auto ended = [&] {
                auto calls = worker.Calls();
                return !calls.empty() && calls.back() == "end";
            };
            ASSERT_TRUE(AdvanceUntil(*clock, ended));
            ASSERT_TRUE(worker.WaitEnd());
            auto calls = worker.Calls();
            ASSERT_GE(calls.size(), 3u);
            EXPECT_EQ("cut", calls[calls.size() - 2]);
            EXPECT_FALSE(client->IsConnect());
            auto events = window.WaitEvents(3);
            ASSERT_EQ(3u, events.size());
            EXPECT_EQ(3u, events[2]);
        }
        client->Wait_Release();
        peers::Close(fd);
    }
}
