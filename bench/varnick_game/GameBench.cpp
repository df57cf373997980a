// A busy game server seen by the client: a room of 10,000 users arriving in
// user-list messages, then 100,000 money updates and lookups by id, all
// through GameServerClient::HandleMessage and FindUser, beside the same
// work done on a std::unordered_map of records; and the chat queue's
// throughput (one producer, one consumer) beside a mutex-guarded
// std::deque. Each figure is printed as a ratio (ours / reference; lower
// is faster), with each side's minor page faults beside its time. Then
// churn: one user joining and leaving 1,000,000 times through the client,
// beside the same on an unordered_map, with the heap in use before and
// after (flat: departed records are reused). Every figure is the median of
// rounds run in turn after a warm-up (BenchCompare.h); the single-threaded
// parts count processor time. OSTREL_BENCH_QUICK=1 runs a few short rounds.
#include "../BenchCompare.h"
#include "../BenchScratch.h"
#include "GameServerClient.h"
#include "GSC_ChatQueue.h"
#include "UserTableLock.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace NetCore2;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Builds the 4-byte head: the length including the head, then 4 << 2 = 16, then the assistant id.
// For example, Head(27, 9) gives 13, 0, 16, 27.
Bytes Head(uint8_t assistant, size_t bodySize) {
    Bytes m;
    Put16(m, static_cast<uint32_t>(4 + bodySize));
    m.push_back(4 << 2);
    m.push_back(assistant);
    return m;
}

// One 2.1 user record with a short nickname, from the byte layout.
Bytes UserRecord(uint32_t id) {
    // Sixteen bytes hold "user", up to ten digits and a NUL. n counts the characters without the
    // NUL.
    char nick[16];
    int n = std::snprintf(nick, sizeof nick, "user%u", id);
    // The fields sit at these offsets: id at 0, three 10s at 10, 14 and 18, money 1000 at 27,
    // score 500 at 31, room at 37, seat at 39, lengths at 41, nickname at 57. These are the
    // offsets ThroughMap reads.
    Bytes r;
    Put32(r, id);
    Put32(r, 0);
    r.push_back(0);
    r.push_back(8);
    for (int i = 0; i < 3; ++i) Put32(r, 10);
    r.insert(r.end(), {0, 0, 0, 0, 0});
    Put32(r, 1000);
    Put32(r, 500);
    Put16(r, 100);
    // Rooms run from 1 to 2000, matching the 2000 rooms sent by ServerInfo. Seats run from 1 to 4.
    Put16(r, static_cast<uint32_t>(id % 2000 + 1));  // room
    r.push_back(static_cast<uint8_t>(id % 4 + 1));    // seat
    r.push_back(0);
    // Only the low six bits are set, holding the nickname length. ThroughMap reads bits 6 to 10
    // and 11 to 15 as two more trailing lengths, which are both zero here.
    Put16(r, static_cast<uint32_t>(n));
    Put16(r, 0);
    Put32(r, 0);
    Put16(r, 0);
    Put16(r, 0);
    Put32(r, 0);
    r.insert(r.end(), nick, nick + n);
    return r;
}

std::vector<Bytes> UserListMessages(uint32_t users) {
    std::vector<Bytes> out;
    Bytes body;
    for (uint32_t id = 1; id <= users; ++id) {
        Bytes rec = UserRecord(id);
        // Records are packed whole into messages of at most 1440 bytes. The record for user 10000
        // is 57 + 9 = 66 bytes.
        if (4 + body.size() + rec.size() > 1440) {
            Bytes m = Head(56, body.size());
            m.insert(m.end(), body.begin(), body.end());
            out.push_back(m);
            body.clear();
        }
        body.insert(body.end(), rec.begin(), rec.end());
    }
    // Sends the last message even if it is short. With zero users it would hold only the head.
    Bytes m = Head(56, body.size());
    m.insert(m.end(), body.begin(), body.end());
    out.push_back(m);
    return out;
}

Bytes MoneyUpdate(uint32_t id, int32_t amount) {
    // The 9-byte body holds the id at message offset 4, the amount at 8 and a byte 1 at 12.
    // ThroughMap counts a win when that byte, read as signed, is positive.
    Bytes m = Head(27, 9);
    Put32(m, id);
    Put32(m, static_cast<uint32_t>(amount));
    m.push_back(1);
    return m;
}

Bytes ServerInfo(uint16_t rooms) {
    Bytes body(50, 0);
    // The room count goes little-endian into body bytes 2 and 3, which are message offsets 6 and
    // 7.
    body[2] = static_cast<uint8_t>(rooms);
    body[3] = static_cast<uint8_t>(rooms >> 8);
    body[28] = 2;  // money game: flags at message offset 32, body offset 28
    Bytes m = Head(106, body.size());
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

long MinorFaults() {
    struct rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// Reads glibc's count of bytes in allocated heap chunks, so freed memory that malloc keeps back
// does not count.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Minor faults of the timed part of the last run.
long g_faults = 0;

// One user arriving (2.1) and leaving again.
Bytes UserComeIn21(uint32_t id) {
    Bytes rec = UserRecord(id);
    // These offsets are record offsets, since the head is not yet in front: room at 37 and 38,
    // seat at 39.
    rec[37] = rec[38] = 0;  // in the hall
    rec[39] = 0;
    Bytes m = Head(77, rec.size());
    m.insert(m.end(), rec.begin(), rec.end());
    return m;
}

Bytes UserLeft(uint32_t id) {
    // The leave message is a head with assistant 26, followed by the 4-byte id.
    Bytes m = Head(26, 4);
    Put32(m, id);
    return m;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class BenchClient : public GameServerClient {
public:
    BenchClient() : GameServerClient(reinterpret_cast<HWND>(0x1000), 1, Base(), nullptr) {
        SetServerInfo(4, 0, 8, true);
    }
    static BaseUserData Base() {
        BaseUserData b{};
        b.data[0] = 0xFF;
        b.data[1] = 0xFF;
        b.data[2] = 0xFF;
        return b;
    }
};

class NullSink : public EventSink {
public:
    // Keeps only the last lParam, so each event the client raises costs almost nothing.
    void OnEvent(HWND, UINT, WPARAM, LPARAM l) override { last = l; }
    LPARAM last = 0;
};

// Storing the result here keeps the compiler from dropping lookups whose sum is otherwise unused.
volatile uint64_t g_sink;

// The user-table work through the client; seconds.
double ThroughClient(const std::vector<Bytes>& lists, const std::vector<uint32_t>& ids) {
    // A fresh client per call means every round starts from an empty user table.
    BenchClient client;
    NullSink sink;
    client.SetEventSink(&sink);
    Bytes info = ServerInfo(2000);
    // The server info is handled before the clock starts, so it is not timed.
    client.HandleMessage(info.data(), static_cast<int>(info.size()), nullptr, nullptr);
    std::vector<Bytes> updates;
    updates.reserve(ids.size());
    // The update messages are built before timing, so only their handling is measured.
    for (size_t i = 0; i < ids.size(); ++i) updates.push_back(MoneyUpdate(ids[i], static_cast<int32_t>(i)));
    const long faults0 = MinorFaults();
    const double start = ThreadSeconds();
    for (const Bytes& m : lists) client.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
    for (const Bytes& m : updates) client.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
    uint64_t sum = 0;
    for (uint32_t id : ids) {
        // The lock is scoped to one lookup, just as the map side takes its mutex once per lookup.
        UserTableLock users(&client);
        if (GS_UserData* u = client.FindUser(id)) sum += static_cast<uint64_t>(u->nMoney);
    }
    double s = ThreadSeconds() - start;
    g_faults = MinorFaults() - faults0;
    g_sink = sum;
    return s;
}

// The same work on an unordered_map of records under a mutex; seconds.
struct PlainUser {
    uint32_t id;
    int32_t money, score, games, wins, losses;
    uint16_t room;
    uint8_t seat;
    char nick[33];
};

double ThroughMap(const std::vector<Bytes>& lists, const std::vector<uint32_t>& ids) {
    std::unordered_map<uint32_t, PlainUser> map;
    std::mutex lock;
    std::vector<Bytes> updates;
    for (size_t i = 0; i < ids.size(); ++i) updates.push_back(MoneyUpdate(ids[i], static_cast<int32_t>(i)));
    auto rd32 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); };
    const long faults0 = MinorFaults();
    const double start = ThreadSeconds();
    for (const Bytes& m : lists) {
        size_t at = 4;
        // A record is read only when its fixed 57 bytes fit in what is left of the message.
        while (at + 57 <= m.size()) {
            const uint8_t* r = m.data() + at;
            uint16_t lens = static_cast<uint16_t>(r[41] | r[42] << 8);
            // The step past a record is the fixed 57 bytes, plus the nickname, plus the two
            // lengths in bits 6 to 10 and 11 to 15. For "user42", lens is 6 and at advances by 63.
            size_t n = lens & 0x3F;
            PlainUser u{};
            u.id = rd32(r);
            u.games = static_cast<int32_t>(rd32(r + 10));
            u.money = static_cast<int32_t>(rd32(r + 27));
            u.score = static_cast<int32_t>(rd32(r + 31));
            u.room = static_cast<uint16_t>(r[37] | r[38] << 8);
            u.seat = r[39];
            // Copies at most 32 bytes. nick has 33 bytes zeroed by u{}, so it stays terminated.
            std::memcpy(u.nick, r + 57, std::min<size_t>(n, 32));
            // The mutex is taken for each record, matching a lock per message. It is never
            // contended here.
            std::lock_guard<std::mutex> hold(lock);
            map[u.id] = u;
            at += 57 + n + ((lens >> 6) & 0x1F) + (lens >> 11);
        }
    }
    for (const Bytes& m : updates) {
        std::lock_guard<std::mutex> hold(lock);
        // The id is at message offset 4 and the amount at 8. An id not in the map is skipped, but
        // every generated id lies between 1 and users.
        auto it = map.find(rd32(m.data() + 4));
        if (it == map.end()) continue;
        it->second.money = static_cast<int32_t>(rd32(m.data() + 8));
        ++it->second.games;
        // Each update adds a game. A win is added only when byte 12 is positive, and it is 1 in
        // every message here.
        if (static_cast<int8_t>(m[12]) > 0) ++it->second.wins;
    }
    uint64_t sum = 0;
    for (uint32_t id : ids) {
        std::lock_guard<std::mutex> hold(lock);
        auto it = map.find(id);
        if (it != map.end()) sum += static_cast<uint64_t>(it->second.money);
    }
    double s = ThreadSeconds() - start;
    g_faults = MinorFaults() - faults0;
    g_sink = sum;
    return s;
}

// One id joining and leaving `rounds` times through the client; seconds.
// heapGrowth: bytes in use after the churn minus before it (past a warm-up
// of the same length as the records' grace).
double ChurnClient(uint32_t rounds, long& heapGrowth) {
    BenchClient client;
    NullSink sink;
    client.SetEventSink(&sink);
    Bytes info = ServerInfo(2000);
    client.HandleMessage(info.data(), static_cast<int>(info.size()), nullptr, nullptr);
    // Joins and leaves always use the same id, so each join follows the leave of the previous
    // round.
    Bytes join = UserComeIn21(4242), leave = UserLeft(4242);
    auto once = [&] {
        client.HandleMessage(join.data(), static_cast<int>(join.size()), nullptr, nullptr);
        client.HandleMessage(leave.data(), static_cast<int>(leave.size()), nullptr, nullptr);
    };
    // Runs RETIRE_GRACE + 1 times, since the loop uses <=. This way the heap already holds
    // whatever departed records the client keeps through the grace, and the measured growth is
    // only what the churn adds.
    for (size_t i = 0; i <= GSC_UserDataManage::RETIRE_GRACE; ++i) once();
    const size_t before = HeapInUse();
    const long faults0 = MinorFaults();
    const double start = ThreadSeconds();
    for (uint32_t i = 0; i < rounds; ++i) once();
    double s = ThreadSeconds() - start;
    g_faults = MinorFaults() - faults0;
    // Converts to long before subtracting, so a heap that shrank shows as a negative number.
    heapGrowth = static_cast<long>(HeapInUse()) - static_cast<long>(before);
    return s;
}

double ChurnMap(uint32_t rounds, long& heapGrowth) {
    std::unordered_map<uint32_t, PlainUser> map;
    std::mutex lock;
    Bytes join = UserComeIn21(4242), leave = UserLeft(4242);
    auto rd32 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); };
    auto once = [&] {
        const uint8_t* r = join.data() + 4;
        PlainUser u{};
        u.id = rd32(r);
        u.games = static_cast<int32_t>(rd32(r + 10));
        u.money = static_cast<int32_t>(rd32(r + 27));
        u.score = static_cast<int32_t>(rd32(r + 31));
        u.room = static_cast<uint16_t>(r[37] | r[38] << 8);
        u.seat = r[39];
        // Only the low byte of the length field is used, which is enough for the six-bit nickname
        // length.
        std::memcpy(u.nick, r + 57, std::min<size_t>(r[41] & 0x3F, 32));
        {
            std::lock_guard<std::mutex> hold(lock);
            // The insert and the erase each take the lock separately, as two messages would.
            map[u.id] = u;
        }
        std::lock_guard<std::mutex> hold(lock);
        map.erase(rd32(leave.data() + 4));
    };
    // The warm-up lets the map allocate its bucket array before the heap is first read.
    for (int i = 0; i < 1000; ++i) once();
    const size_t before = HeapInUse();
    const long faults0 = MinorFaults();
    const double start = ThreadSeconds();
    for (uint32_t i = 0; i < rounds; ++i) once();
    double s = ThreadSeconds() - start;
    g_faults = MinorFaults() - faults0;
    heapGrowth = static_cast<long>(HeapInUse()) - static_cast<long>(before);
    // After every join is followed by a leave, the map is empty. The value is stored only so the
    // work is kept.
    g_sink = map.size();
    return s;
}

// Chat records through a queue: one producer, one consumer; seconds.
template <class Add, class Take>
double QueueRun(uint32_t records, Add add, Take take) {
    std::atomic<bool> done{false};
    auto start = Clock::now();
    // The producer numbers its records and retries with a yield whenever add refuses. Meanwhile
    // the consumer, on the calling thread, keeps taking until it has all of them.
    std::thread producer([&] {
        _GS_Hall_UserChat rec{};
        std::strcpy(rec.szText, "a line of chat of a usual length, nothing more");
        for (uint32_t i = 0; i < records;) {
            rec.dwUserID = i;
            if (add(rec))
                ++i;
            else
                std::this_thread::yield();
        }
        done = true;
    });
    uint32_t got = 0;
    _GS_Hall_UserChat out;
    while (got < records) {
        if (take(out))
            ++got;
        else
            std::this_thread::yield();
    }
    producer.join();
    // This is wall time from before the producer starts until after the join, so thread start-up
    // is included.
    return Seconds(start);
}

}  // namespace

int main() {
    BenchScratch scratch("bench_varnick_game");  // the process log goes there
    const char* q = std::getenv("OSTREL_BENCH_QUICK");
    // Any value except "0" turns on the quick run.
    const bool quick = q && std::strcmp(q, "0") != 0;
    // Medians of an odd number of rounds, each side warmed first.
    const int rounds = quick ? 3 : 15;
    const uint32_t users = 10000;
    const uint32_t operations = quick ? 20000 : 100000;
    const uint32_t chats = quick ? 50000 : 500000;

    std::vector<Bytes> lists = UserListMessages(users);
    std::vector<uint32_t> ids(operations);
    // A fixed-seed linear congruential sequence, so every run looks up the same ids. Dropping the
    // low eight bits avoids their short cycles, and the ids fall between 1 and users.
    uint32_t x = 12345;
    for (uint32_t& id : ids) {
        x = x * 1103515245u + 12345u;
        id = (x >> 8) % users + 1;
    }

    // A run's figure beside its time: the minor faults of its timed part.
    auto withFaults = [](double t) { return std::make_pair(t, g_faults); };
    // ThroughClient runs as the argument before withFaults reads g_faults, so each pair carries
    // the count from that same run.
    BenchSide client{[&] { return withFaults(ThroughClient(lists, ids)); }, {}};
    BenchSide map{[&] { return withFaults(ThroughMap(lists, ids)); }, {}};
    BenchCompare(rounds, client, map);
    const auto [clientTime, clientFaults] = client.Median();
    const auto [mapTime, mapFaults] = map.Median();
    std::printf("user table: %u users in %zu list messages, %u updates and %u lookups by id (median of %d rounds)\n",
                users, lists.size(), operations, operations, rounds);
    std::printf("  client %.4f s (%ld minor faults), unordered_map %.4f s (%ld), ratio %.2f\n", clientTime, clientFaults,
                mapTime, mapFaults, clientTime / mapTime);

    const uint32_t churn = quick ? 50000 : 1000000;
    // The heap growth printed is the largest of any round.
    long clientGrowth = 0, mapGrowth = 0;
    BenchSide churnClient{[&] {
                              long growth = 0;
                              const double t = ChurnClient(churn, growth);
                              // Every call of this side updates the maximum, whatever BenchCompare
                              // does with its time.
                              clientGrowth = std::max(clientGrowth, growth);
                              return withFaults(t);
                          },
                          {}};
    BenchSide churnMap{[&] {
                           long growth = 0;
                           const double t = ChurnMap(churn, growth);
                           mapGrowth = std::max(mapGrowth, growth);
                           return withFaults(t);
                       },
                       {}};
    BenchCompare(rounds, churnClient, churnMap);
    const auto [churnClientTime, churnClientFaults] = churnClient.Median();
    const auto [churnMapTime, churnMapFaults] = churnMap.Median();
    std::printf("churn: one user joining and leaving %u times (median of %d rounds)\n", churn, rounds);
    std::printf("  client %.4f s (%ld minor faults, heap %+ld bytes), unordered_map %.4f s (%ld, heap %+ld bytes), "
                "ratio %.2f\n",
                churnClientTime, churnClientFaults, clientGrowth, churnMapTime, churnMapFaults, mapGrowth,
                churnClientTime / churnMapTime);
    // Two threads: wall time.
    BenchSide ours{[&] {
        // A new queue per round means each round starts empty.
        GSC_ChatQueue queue;
        // Add refuses once the queue holds 1024 records, the same cap the deque side has, and a
        // return of 0 counts as success. The second element is 0 because the threaded part records
        // no faults.
        return std::make_pair(QueueRun(chats, [&](const _GS_Hall_UserChat& r) { return queue.HallCount() < 1024 && queue.Add(r) == 0; },
                        [&](_GS_Hall_UserChat& r) { return queue.GetData(r) == 0; }), 0L);
    }, {}};
    BenchSide reference{[&] {
        std::deque<_GS_Hall_UserChat> dq;
        std::mutex lock;
        return std::make_pair(QueueRun(chats,
                        [&](const _GS_Hall_UserChat& r) {
                            std::lock_guard<std::mutex> hold(lock);
                            // Applies the same 1024 cap as HallCount on the other side, so both
                            // producers stall at the same depth.
                            if (dq.size() >= 1024) return false;
                            dq.push_back(r);
                            return true;
                        },
                        [&](_GS_Hall_UserChat& r) {
                            std::lock_guard<std::mutex> hold(lock);
                            if (dq.empty()) return false;
                            r = dq.front();
                            dq.pop_front();
                            return true;
                        }), 0L);
    }, {}};
    BenchCompare(rounds, ours, reference);
    // Only the times are used here, since both sides recorded a fault count of zero.
    const double oursTime = ours.Median().first, referenceTime = reference.Median().first;
    std::printf("chat queue: %u records, one producer and one consumer (median of %d rounds)\n", chats, rounds);
    std::printf("  GSC_ChatQueue %.4f s, mutex + deque %.4f s, ratio %.2f\n", oursTime, referenceTime,
                oursTime / referenceTime);
    return 0;
}
