// Lobby connection throughput and latency for 20-200-byte messages over
// loopback, through the receive thread, unscrambling and dispatch, beside a
// plain reader of the same byte stream (one recv loop with a buffered framer
// and no dispatch) and a plain blocking ping-pong, measured in the same run.
// A second ping-pong, whose replies a reader thread hands to the sender, has
// the connection's threads and wake-ups per round trip: it shows how much of
// the latency gap is the hand-over itself rather than the connection.
#include "Base/ZThreadSystem.h"
#include "ZNet2/TCPClient_Socks5.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Server {
    int fd = -1;
    uint16_t port = 0;
    Server() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Server() { ::close(fd); }
    sockaddr_in Addr() const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    int Accept() {
        int c = ::accept(fd, nullptr, nullptr);
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return c;
    }
};

void WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// N messages of 20-200 bytes, heads by hand, bodies XORed.
std::vector<uint8_t> Stream(int n) {
    std::mt19937 rng(1);
    std::vector<uint8_t> s;
    for (int i = 0; i < n; ++i) {
        int size = 20 + int(rng() % 181);
        s.push_back(uint8_t(size));
        s.push_back(uint8_t(size >> 8) | 0x80);
        s.push_back(uint8_t(5 << 2));
        s.push_back(uint8_t(i));
        for (int k = 4; k < size; ++k) s.push_back(uint8_t(k ^ 0xA6));
    }
    return s;
}

// A count published by one thread and awaited by another. The waiter is
// woken after the lock is let go, so that it does not wake only to block on
// the lock the publisher still holds.
class Mailbox {
public:
    void Publish(long n) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_count = n;
        }
        m_done.notify_all();
    }
    bool WaitCount(long n) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_done.wait_for(l, std::chrono::seconds(60), [&] { return m_count >= n; });
    }

private:
    long m_count = 0;
    std::mutex m_lock;
    std::condition_variable m_done;
};

class Counter : public ZNet2::MsgWorker {
public:
    Counter() : MsgWorker(nullptr, 0) {}
    virtual ~Counter() = default;
    // Runs on the receive thread; publishes the count only when someone waits for it.
    int32_t HandleMessage(void* msg, int len, void* peer, void* kernel) override {
        checksum += static_cast<uint8_t*>(msg)[len - 1];
        if (++seen == target || echo) box.Publish(seen);
        return 0;
    }
    void PeerCut(void*) override {}
    void PeerConnect(void*) override {}
    bool WaitCount(long n) { return box.WaitCount(n); }
    long seen = 0;
    long target = 0;
    bool echo = false;
    unsigned checksum = 0;
    Mailbox box;
};

// Messages per second through the connection's receive thread.
double ConnectionRate(ZThreadSystem& ts, const std::vector<uint8_t>& stream, int n) {
    Server server;
    std::thread peer([&] {
        int c = server.Accept();
        WriteAll(c, stream.data(), stream.size());
        char b;
        ::recv(c, &b, sizeof b, 0);  // until the client closes
        ::close(c);
    });
    Counter worker;
    worker.target = n;
    ZNet2::TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&ts);
    sockaddr_in addr = server.Addr();
    auto t0 = Clock::now();
    if (client.Init(addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr) != 0) std::abort();
    if (!worker.WaitCount(n)) std::abort();
    double s = Seconds(Clock::now() - t0);
    client.Wait_Release();
    peer.join();
    return n / s;
}

// The same stream read by one recv loop with a buffered framer, no dispatch.
double PlainRate(const std::vector<uint8_t>& stream, int n) {
    Server server;
    std::thread peer([&] {
        int c = server.Accept();
        WriteAll(c, stream.data(), stream.size());
        char b;
        ::recv(c, &b, sizeof b, 0);
        ::close(c);
    });
    auto t0 = Clock::now();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = server.Addr();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    std::vector<uint8_t> buf(16384);
    size_t have = 0;
    int got = 0;
    unsigned checksum = 0;
    while (got < n) {
        ssize_t r = ::recv(fd, buf.data() + have, buf.size() - have, 0);
        if (r <= 0) std::abort();
        have += size_t(r);
        size_t at = 0;
        while (have - at >= 4) {
            size_t size = (buf[at] | (buf[at + 1] << 8)) & 0x7FFF;
            if (size < 4) size = 4;
            if (have - at < size) break;
            for (size_t k = at + 4; k < at + size; ++k) buf[k] ^= 0xA6;
            checksum += buf[at + size - 1];
            at += size;
            ++got;
        }
        std::memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
    }
    double s = Seconds(Clock::now() - t0);
    ::close(fd);
    peer.join();
    if (checksum == 1) std::printf(" ");  // keep the work
    return n / s;
}

// Microseconds per round trip: send a message, the server echoes it, the
// handler on the receive thread wakes the sender.
double ConnectionLatency(ZThreadSystem& ts, int rounds) {
    Server server;
    std::thread peer([&] {
        int c = server.Accept();
        uint8_t m[64];
        while (ReadAll(c, m, 64)) WriteAll(c, m, 64);
        ::close(c);
    });
    Counter worker;
    worker.echo = true;
    ZNet2::TCPClient_Socks5 client(&worker);
    client.SetThreadSystem(&ts);
    sockaddr_in addr = server.Addr();
    if (client.Init(addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr) != 0) std::abort();
    uint8_t m[64] = {64, 0x80, 5 << 2, 1};
    auto t0 = Clock::now();
    for (int i = 1; i <= rounds; ++i) {
        client.SendMsg(nullptr, m, 64);
        if (!worker.WaitCount(i)) std::abort();
    }
    double us = Seconds(Clock::now() - t0) * 1e6 / rounds;
    client.Wait_Release();
    peer.join();
    return us;
}

// Plain blocking ping-pong over loopback. With `reader`, the sender does not
// read itself: a reader thread blocks in recv and hands each reply over as
// the connection's receive thread does (three threads and three wake-ups per
// round trip instead of two), which is what a caller of the connection pays
// whatever the connection does.
enum class Reply { SenderReads, ReaderThread };

double PlainLatency(int rounds, Reply reply) {
    Server server;
    std::thread peer([&] {
        int c = server.Accept();
        uint8_t m[64];
        while (ReadAll(c, m, 64)) WriteAll(c, m, 64);
        ::close(c);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr = server.Addr();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    Mailbox box;
    std::thread reader;
    if (reply == Reply::ReaderThread) {
        reader = std::thread([&] {
            uint8_t in[64];
            for (long got = 1; ReadAll(fd, in, 64); ++got) box.Publish(got);
        });
    }
    uint8_t m[64] = {64, 0x80, 5 << 2, 1};
    auto t0 = Clock::now();
    for (int i = 1; i <= rounds; ++i) {
        WriteAll(fd, m, 64);
        bool ok = reply == Reply::ReaderThread ? box.WaitCount(i) : ReadAll(fd, m, 64);
        if (!ok) std::abort();
    }
    double us = Seconds(Clock::now() - t0) * 1e6 / rounds;
    ::shutdown(fd, SHUT_RDWR);  // ends the reader's recv
    if (reader.joinable()) reader.join();
    ::close(fd);
    peer.join();
    return us;
}

}  // namespace

int main() {
    bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int n = quick ? 200000 : 2000000;
    const int rounds = quick ? 2000 : 20000;
    const int repeats = quick ? 2 : 3;
    char dir[] = "/tmp/net_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;  // the process log lands here
    ZThreadSystem ts;
    if (ts.Init() != 0) return 1;
    std::vector<uint8_t> stream = Stream(n);

    double conn = 0, plain = 0, connLat = 1e9, plainLat = 1e9, handedLat = 1e9;
    for (int r = 0; r < repeats; ++r) {
        conn = std::max(conn, ConnectionRate(ts, stream, n));
        plain = std::max(plain, PlainRate(stream, n));
        connLat = std::min(connLat, ConnectionLatency(ts, rounds));
        plainLat = std::min(plainLat, PlainLatency(rounds, Reply::SenderReads));
        handedLat = std::min(handedLat, PlainLatency(rounds, Reply::ReaderThread));
    }
    ts.Release();
    std::printf("net receive: %d messages of 20-200 bytes over loopback\n", n);
    std::printf("  connection (receive thread, unscramble, dispatch): %.0f msg/s\n", conn);
    std::printf("  plain reader (recv loop, buffered framer):          %.0f msg/s\n", plain);
    std::printf("  ratio: %.2f of the plain reader (goal 0.85)\n", conn / plain);
    std::printf("net latency: 64-byte echo, %d round trips\n", rounds);
    std::printf("  connection: %.1f us   plain blocking ping-pong: %.1f us   ratio: %.2f (goal 0.85)\n", connLat,
                plainLat, plainLat / connLat);
    std::printf("  plain ping-pong with a reader thread handing each reply over (the connection's threads and\n"
                "  wake-ups): %.1f us   ratio of that to plain: %.2f   connection to it: %.2f\n",
                handedLat, plainLat / handedLat, handedLat / connLat);
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (chdir("/") != 0 || std::system(cleanup.c_str()) != 0) return 1;
    return 0;
}
