// Receiving a server tree of 10,000 leaves and 1,000 directories through the
// server-list service's HandleMessage and walking it, beside reading the
// same entries into a std::unordered_map and walking that, in the same run.
// Prints the ratio (service / map); the aim is at most 2. Beside each time,
// the minor page faults of that side (all rounds, per round), which is where
// a table that keeps taking fresh memory shows. Each time is the median of
// rounds run in turn after a warm-up, in processor time (BenchCompare.h).
#include "../BenchCompare.h"
#include "../BenchScratch.h"
#include "ServerListService.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

using namespace NetCore2;

namespace {

// Reads the calling thread's minor page faults so far. RUSAGE_THREAD limits the count to the
// thread that runs the side, so the difference taken around one run belongs to that run alone.
long MinorFaults() {
    struct rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

constexpr int kLeaves = 10000;
constexpr int kDirs = 1000;

// Appends the low 16 bits of v, low byte first. For example, Put16(b, 0x1234) pushes 0x34 and then
// 0x12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes a little-endian 32-bit value as two 16-bit halves, low half first, giving the same byte
// order Get32 reads back.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Messages of main id 7 packed to at most 1439 bytes, head plain.
std::vector<std::vector<uint8_t>> Pack(uint8_t assistant, const std::vector<std::vector<uint8_t>>& entries) {
    // Entries are appended whole, so no entry is split across two messages.
    std::vector<std::vector<uint8_t>> out;
    // Each message begins with a 4-byte head that stays zero until flush fills it in.
    std::vector<uint8_t> m(4);
    auto flush = [&] {
        // Bytes 0 and 1 hold the whole message length, head included, low byte first. Byte 2 holds
        // 7 << 2 = 28 and byte 3 holds the assistant id.
        m[0] = static_cast<uint8_t>(m.size());
        m[1] = static_cast<uint8_t>(m.size() >> 8);
        m[2] = 7 << 2;
        m[3] = assistant;
        out.push_back(m);
        // Starts the next message from a fresh zeroed head.
        m.assign(4, 0);
    };
    for (const auto& e : entries) {
        // The check comes before the insert, so a message is closed as soon as the next entry
        // would bring it to 1440 bytes.
        if (m.size() + e.size() >= 1440) flush();
        m.insert(m.end(), e.begin(), e.end());
    }
    // Sends the last, partly filled message. With no entries this still yields one message holding
    // only the head, of length 4.
    flush();
    return out;
}

struct Input {
    std::vector<std::vector<uint8_t>> dirs, servers;
};

Input MakeInput() {
    std::vector<std::vector<uint8_t>> dirs, servers;
    // A directory entry holds its length byte, then the id (10 + d) at 1, the parent at 3, a zero
    // byte, a 16-bit 10 at 6, and the NUL-terminated name at 8. These are the offsets RunMap
    // reads.
    for (int d = 0; d < kDirs; ++d) {
        std::vector<uint8_t> e(1);
        Put16(e, 10 + d);
        // Directories 0 to 9 (ids 10 to 19) hang under 1. Every later directory hangs under one of
        // those ten: d = 123 gives parent 13.
        Put16(e, d < 10 ? 1 : 10 + d % 10);
        e.push_back(0);
        Put16(e, 10);
        std::string name = "Directory " + std::to_string(d);
        e.insert(e.end(), name.begin(), name.end());
        e.push_back(0);
        // The length byte is written last, once the size is known. The largest entry, "Directory
        // 999", is 8 + 13 + 1 = 22 bytes.
        e[0] = static_cast<uint8_t>(e.size());
        dirs.push_back(e);
    }
    for (int i = 0; i < kLeaves; ++i) {
        // A leaf has port at 5, name id at 7, parent at 9, id at 11, users at 13 and maxUsers at
        // 17. Then come zeros up to 59, where the NUL-terminated name starts.
        std::vector<uint8_t> e(1);
        Put32(e, 0x0100007F);
        Put16(e, 7000);
        Put16(e, 10 + i % 300);
        // With 10,000 leaves over 1,000 directory ids, each directory gets ten leaves. Leaf 2345
        // goes under 10 + 345 = 355.
        Put16(e, 10 + i % kDirs);
        // Leaf ids run from 1000 to 10999 with no repeats, so the map side keeps all 10,000 leaves
        // under 16-bit keys.
        Put16(e, 1000 + i);
        Put32(e, static_cast<uint32_t>(i % 97));
        Put32(e, 500);
        Put32(e, 0);
        e.push_back(0);
        e.push_back(0);
        e.resize(e.size() + 30, 0);
        Put16(e, 0);
        std::string name = "Room " + std::to_string(i);
        e.insert(e.end(), name.begin(), name.end());
        e.push_back(0);
        // The longest leaf, "Room 9999", is 59 + 9 + 1 = 69 bytes, so the length fits in the first
        // byte.
        e[0] = static_cast<uint8_t>(e.size());
        servers.push_back(e);
    }
    // All directory messages carry assistant id 48 and all leaf messages carry 17.
    return {Pack(48, dirs), Pack(17, servers)};
}

double RunService(const Input& in, uint64_t& check) {
    // The tree and service are built anew on each call, so every round pays for the whole receive.
    const double t0 = ThreadSeconds();
    ServerDataList tree;
    PropInfoZList props;
    ServerListService service(&tree, nullptr, 0, &props);
    // The service only reads the messages.
    for (auto& m : in.dirs) service.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
    // All directory messages are fed before any leaf message.
    for (auto& m : in.servers)
        service.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
    uint64_t sum = 0;
    ServerData* p = nullptr;
    // The walk starts from nullptr and continues while the call leaves p non-null. The checksum
    // adds each leaf's users and parent.
    for (tree.GetLeafData(p); p; tree.GetLeafData(p)) sum += p->GetUsers() + p->GetParent();
    // p is reset inside the first call's argument, so the directory walk starts the same way the
    // leaf walk did.
    for (tree.GetDirData(p = nullptr); p; tree.GetDirData(p)) sum += p->GetDirID();
    check = sum;
    return ThreadSeconds() - t0;
}

struct Rec {
    uint32_t ip, users, maxUsers;
    uint16_t port, nameId, parent, id;
    char name[32];
};

// These are the inverse of Put16 and Put32. The cast on p[3] keeps the shift by 24 unsigned.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

double RunMap(const Input& in, uint64_t& check) {
    const double t0 = ThreadSeconds();
    std::unordered_map<uint16_t, Rec> dirs, leaves;
    for (const auto& m : in.dirs)
        for (size_t at = 4; at < m.size(); at += m[at]) {
            const uint8_t* e = &m[at];
            Rec r{};
            r.id = Get16(e + 1);
            r.parent = Get16(e + 3);
            // Copies at most 31 bytes. The last byte stays zero from Rec r{}, so the name is
            // always terminated.
            std::strncpy(r.name, reinterpret_cast<const char*>(e + 8), sizeof r.name - 1);
            dirs[r.id] = r;
        }
    for (const auto& m : in.servers)
        for (size_t at = 4; at < m.size(); at += m[at]) {
            const uint8_t* e = &m[at];
            Rec r{};
            r.ip = Get32(e + 1);
            r.port = Get16(e + 5);
            r.nameId = Get16(e + 7);
            r.parent = Get16(e + 9);
            r.id = Get16(e + 11);
            r.users = Get32(e + 13);
            r.maxUsers = Get32(e + 17);
            std::strncpy(r.name, reinterpret_cast<const char*>(e + 59), sizeof r.name - 1);
            leaves[r.id] = r;
        }
    uint64_t sum = 0;
    // The unordered_map visits entries in a different order from the tree, but a sum does not
    // depend on order, so the two checksums can still be compared.
    for (const auto& kv : leaves) sum += kv.second.users + kv.second.parent;
    for (const auto& kv : dirs) sum += kv.second.id;
    check = sum;
    return ThreadSeconds() - t0;
}

}  // namespace

int main() {
    BenchScratch scratch("bench_varnick_tree");  // the process log goes there
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int rounds = quick ? 5 : 41;
    const Input in = MakeInput();
    uint64_t a = 0, b = 0;
    // A run's figure beside its time: its minor faults.
    auto measured = [](const std::function<double()>& run) {
        const long f0 = MinorFaults();
        const double t = run();
        return std::make_pair(t, MinorFaults() - f0);
    };
    BenchSide serviceSide{[&] { return measured([&] { return RunService(in, a); }); }, {}};
    BenchSide mapSide{[&] { return measured([&] { return RunMap(in, b); }); }, {}};
    BenchCompare(rounds, serviceSide, mapSide);
    const auto [service, serviceFaults] = serviceSide.Median();
    const auto [map, mapFaults] = mapSide.Median();
    if (a != b) {
        std::fprintf(stderr, "checksums differ: %llu %llu\n", static_cast<unsigned long long>(a),
                     static_cast<unsigned long long>(b));
        return 1;
    }
    std::printf("server tree (%d leaves, %d directories) through HandleMessage and walked: %.3f ms, %ld minor faults "
                "(median of %d rounds)\n",
                kLeaves, kDirs, service * 1e3, serviceFaults, rounds);
    std::printf("same entries into std::unordered_map and walked: %.3f ms, %ld minor faults\n", map * 1e3, mapFaults);
    std::printf("ratio (service / unordered_map): %.2f\n", service / map);
    return 0;
}
