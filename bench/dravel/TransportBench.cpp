// 'T'-sized messages (2-10 KB, reliable ordered) from one host to another
// on 127.0.0.1 through the library's transport layer, beside two bare ENet
// hosts sending the same messages in the same run. Prints the layer's rate
// as a ratio to bare ENet's (aim: 0.95 or better).
#include "transport/PeerInterface.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace dravel;

// Seed 20 gives the same message sizes on every run and to both sides. Each message holds 2,048 to
// 10,240 bytes and starts with 'T', the only byte the receivers test.
std::vector<std::vector<uint8_t>> Messages(size_t count) {
    std::mt19937 rng(20);
    std::uniform_int_distribution<size_t> size(2048, 10240);
    std::vector<std::vector<uint8_t>> out(count);
    for (auto& m : out) {
        m.assign(size(rng), 0x5A);
        m[0] = 'T';
    }
    return out;
}

// Messages per second through the library's layer; 0 on failure.
double LayerRate(const std::vector<std::vector<uint8_t>>& messages) {
    // Messages per second from peer a to peer b, both in this process and set up alike. A failed
    // Initialize, a failed handshake or an incomplete delivery all give 0.
    auto a = CreateEnetPeer(), b = CreateEnetPeer();
    for (auto* p : {a.get(), b.get()}) {
        p->SetMTUSize(1200);
        if (!p->Initialize(9, 0, 5)) return 0;
        p->SetMaximumIncomingConnections(9);
    }
    // The port inside b's ID is the one a connects to.
    const PlayerID bId = b->GetInternalID(PlayerID{0x0100007Fu, 9});
    a->Connect("127.0.0.1", bId.port);
    bool up = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Both peers are drained on each pass until a receives ID_CONNECTION_REQUEST_ACCEPTED or 10
    // seconds pass.
    while (!up && Clock::now() < deadline) {
        for (auto* p : {a.get(), b.get()}) {
            while (Packet* pk = p->Receive()) {
                up |= p == a.get() && pk->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
                p->DeallocatePacket(pk);
            }
        }
    }
    if (!up) return 0;
    size_t sent = 0, got = 0;
    const auto start = Clock::now();
    while (got < messages.size() && Clock::now() < start + std::chrono::seconds(60)) {
        // Keep a window of messages in flight, as a sender at frame rate would.
        while (sent < messages.size() && sent - got < 64) {
            const auto& m = messages[sent++];
            a->Send(m.data(), static_cast<int>(m.size()), 1, RELIABLE_ORDERED, 0, bId, false);
        }
        while (Packet* pk = a->Receive()) a->DeallocatePacket(pk);
        while (Packet* pk = b->Receive()) {
            got += pk->data[0] == 'T';
            b->DeallocatePacket(pk);
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    // A rate is given only if every message arrived within 60 seconds. For example, 5,000 messages
    // in 2.5 s gives 2,000 msg/s.
    return got == messages.size() ? got / s : 0;
}

double BareRate(const std::vector<std::vector<uint8_t>>& messages) {
    enet_initialize();
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    // Each host allows 49 peers and one channel with no bandwidth limits. Port 0 in `any` leaves
    // the port to the system, and the port actually bound is read back from b's socket below.
    ENetHost* a = enet_host_create(&any, 49, 1, 0, 0);
    ENetHost* b = enet_host_create(&any, 49, 1, 0, 0);
    // Same MTU as the layer's SetMTUSize(1200), so both sides split messages alike.
    a->mtu = b->mtu = 1200;
    ENetAddress bAddr{};
    enet_socket_get_address(b->socket, &bAddr);
    enet_address_set_host_ip(&bAddr, "127.0.0.1");
    ENetPeer* toB = enet_host_connect(a, &bAddr, 1, 0);
    ENetEvent e;
    bool up = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!up && Clock::now() < deadline) {
        while (enet_host_service(a, &e, 0) > 0) up |= e.type == ENET_EVENT_TYPE_CONNECT;
        // b is serviced as well so that it answers a's connect.
        while (enet_host_service(b, &e, 0) > 0) {
        }
    }
    if (!up) return 0;
    size_t sent = 0, got = 0;
    const auto start = Clock::now();
    while (got < messages.size() && Clock::now() < start + std::chrono::seconds(60)) {
        while (sent < messages.size() && sent - got < 64) {
            const auto& m = messages[sent++];
            // Reliable on channel 0, with the same window of 64 as the layer. The flush after each
            // send puts the packet on the wire at once instead of at the next service.
            enet_peer_send(toB, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(a);
        }
        while (enet_host_service(a, &e, 0) > 0) {
        }
        while (enet_host_service(b, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                got += e.packet->data[0] == 'T';
                // Received packets are destroyed after counting; other events are left as they
                // are.
                enet_packet_destroy(e.packet);
            }
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    enet_host_destroy(a);
    enet_host_destroy(b);
    return got == messages.size() ? got / s : 0;
}

}  // namespace

int main() {
    // Quick mode is on whenever the variable is set, whatever its value.
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const auto messages = Messages(quick ? 300 : 5000);
    const int rounds = quick ? 1 : 3;
    double layer = 0, bare = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each side keeps its highest rate across the rounds, with bare ENet running first in each
        // round.
        bare = std::max(bare, BareRate(messages));
        layer = std::max(layer, LayerRate(messages));
    }
    // Because each side keeps its maximum, 0 here means none of that side's rounds delivered every
    // message.
    if (layer == 0 || bare == 0) {
        std::printf("dravel transport: a run did not complete\n");
        return 1;
    }
    std::printf("dravel transport: %.0f msg/s through the layer, %.0f msg/s bare ENet, ratio %.2f (aim >= 0.95)\n",
                layer, bare, layer / bare);
    return 0;
}
