// The transport over ENet: one host, one channel, an MTU of 1200 bytes.
//
// ENet keeps a slot per remote host, established or still trying. Port
// guessing fires up to 11 attempts at a time every 1.5 s, so the host has
// spare slots for pending attempts and the 9-connection limit is applied
// here, to established remote addresses. Crossing attempts (both sides
// connecting to each other at once) give two ENet connections to one
// address; they are merged into one: the first reports the connection, the
// second is kept silently (both sides would otherwise have to agree on which
// one to drop), sends go to the first still up, and only the last one to go
// down reports the loss.
#include "transport/PeerInterface.h"

#include "platform/Clock.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace dravel {

namespace {

// Punch datagrams travel outside ENet's framing from the host's own socket,
// so they open the same NAT mapping the connections use; this prefix tells
// them apart from ENet's own datagrams.
constexpr uint8_t kPunchMagic[8] = {0xFF, 0xFF, 'D', 'V', 'L', 'P', 'C', 'H'};
constexpr size_t kPendingAttempts = 40;
constexpr size_t kMaxEvents = 256;

struct OwnedPacket : Packet {
    std::vector<uint8_t> bytes;
};

Packet* MakePacket(const PlayerID& from, const uint8_t* head, size_t headLen, const uint8_t* body,
                   size_t bodyLen) {
    auto* p = new OwnedPacket;
    p->bytes.resize(headLen + bodyLen);
    if (headLen) std::memcpy(p->bytes.data(), head, headLen);
    if (bodyLen) std::memcpy(p->bytes.data() + headLen, body, bodyLen);
    p->playerId = from;
    p->length = static_cast<uint32_t>(p->bytes.size());
    p->data = p->bytes.data();
    return p;
}

struct Link {
    bool outgoing = false;
    bool connected = false;
};

uint64_t KeyOf(const PlayerID& id) { return (uint64_t{id.binaryAddress} << 16) | id.port; }
PlayerID IdOf(const ENetAddress& a) { return PlayerID{a.host, a.port}; }

bool EnsureEnet() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}

class EnetPeer;
thread_local EnetPeer* t_servicing = nullptr;

class EnetPeer final : public PeerInterface {
public:
    explicit EnetPeer(unsigned int attemptTimeoutMs) : m_attemptTimeoutMs(attemptTimeoutMs) {}
    ~EnetPeer() override {
        std::lock_guard<std::mutex> guard(m_lock);
        DropHost();
        for (Packet* p : m_queue) delete static_cast<OwnedPacket*>(p);
    }

    void SetMTUSize(int size) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_mtu = static_cast<uint32_t>(std::clamp(size, 576, 4096));
        if (m_host) m_host->mtu = m_mtu;
    }

    bool Initialize(unsigned short maxConnections, unsigned short localPort, int) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_host || !EnsureEnet() || maxConnections == 0) return false;
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = localPort;
        m_host = enet_host_create(&any, maxConnections + kPendingAttempts, 1, 0, 0);
        if (!m_host) return false;
        m_host->mtu = m_mtu;
        m_host->intercept = &EnetPeer::Intercept;
        ENetAddress bound{};
        if (enet_socket_get_address(m_host->socket, &bound) == 0) m_port = bound.port;
        m_maxConnections = maxConnections;
        return true;
    }

    void SetMaximumIncomingConnections(unsigned short count) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_maxIncoming = count;
    }

    bool Resolve(const char* host, unsigned short port, PlayerID* out) override {
        if (!host || !out || !EnsureEnet()) return false;
        ENetAddress a{};
        if (enet_address_set_host_ip(&a, host) != 0 && enet_address_set_host(&a, host) != 0) return false;
        *out = PlayerID{a.host, port};
        return true;
    }

    PlayerID GetInternalID(const PlayerID& toward) override {
        PlayerID id{htonl(INADDR_LOOPBACK), 0};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_host) return UNASSIGNED_PLAYER_ID;
            id.port = m_port;
        }
        if (toward == UNASSIGNED_PLAYER_ID) return id;
        // The address a datagram toward `toward` leaves from: connect a UDP
        // socket (nothing is sent) and read its local name.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return id;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = toward.binaryAddress;
        to.sin_port = htons(toward.port == 0 ? 9 : toward.port);
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_addr.s_addr != 0) {
            id.binaryAddress = local.sin_addr.s_addr;
        }
        ::close(fd);
        return id;
    }

    bool Connect(const char* host, unsigned short port) override {
        PlayerID target;
        if (!Resolve(host, port, &target)) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_host || port == 0) return false;
        auto it = m_connected.find(KeyOf(target));
        if (it != m_connected.end() && !it->second.empty()) return true;
        size_t pending = 0;
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            ENetPeer& p = m_host->peers[i];
            auto* link = static_cast<Link*>(p.data);
            if (!link || link->connected) continue;
            if (IdOf(p.address) == target) return true;
            ++pending;
        }
        if (pending >= kPendingAttempts) return false;
        ENetAddress a{};
        a.host = target.binaryAddress;
        a.port = target.port;
        ENetPeer* peer = enet_host_connect(m_host, &a, 1, 0);
        if (!peer) return false;
        auto* link = new Link;
        link->outgoing = true;
        peer->data = link;
        if (m_attemptTimeoutMs) enet_peer_timeout(peer, 0, m_attemptTimeoutMs, m_attemptTimeoutMs);
        enet_host_flush(m_host);
        return true;
    }

    bool AdvertiseSystem(const char* host, unsigned short port, const void* data, int length) override {
        PlayerID target;
        if (length < 0 || !Resolve(host, port, &target)) return false;
        std::vector<uint8_t> datagram(sizeof kPunchMagic + static_cast<size_t>(length));
        std::memcpy(datagram.data(), kPunchMagic, sizeof kPunchMagic);
        if (length) std::memcpy(datagram.data() + sizeof kPunchMagic, data, static_cast<size_t>(length));
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_host) return false;
        ENetAddress a{};
        a.host = target.binaryAddress;
        a.port = target.port;
        ENetBuffer buffer{};
        buffer.data = datagram.data();
        buffer.dataLength = datagram.size();
        return enet_socket_send(m_host->socket, &a, &buffer, 1) == static_cast<int>(datagram.size());
    }

    bool Send(const void* data, int length, int, int reliability, char, const PlayerID& target, bool) override {
        if (!data || length <= 0) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_host) return false;
        auto it = m_connected.find(KeyOf(target));
        if (it == m_connected.end() || it->second.empty()) return false;
        const enet_uint32 flags = reliability >= RELIABLE ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(data, static_cast<size_t>(length), flags);
        if (!packet) return false;
        if (enet_peer_send(it->second.front(), 0, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        enet_host_flush(m_host);
        return true;
    }

    Packet* Receive() override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_queue.empty() && m_host) Service(0);
        if (m_queue.empty()) return nullptr;
        Packet* p = m_queue.front();
        m_queue.pop_front();
        return p;
    }

    void DeallocatePacket(Packet* packet) override { delete static_cast<OwnedPacket*>(packet); }

    // Waits up to `blockMs` for what is queued to every connected host to go
    // out and be acknowledged, each followed by a polite disconnect; hosts
    // still up then are told at once with an unacknowledged one.
    //
    // Only the polite way delivers the last messages: a host that takes a
    // disconnect drops whatever it has received but not yet handed out, so
    // an unacknowledged disconnect right behind a message can overtake it.
    // The bound is kept on the platform's clock, like every other time-out,
    // so a test holding that clock still sees the polite way finish.
    void Disconnect(unsigned int blockMs) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_host) return;
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            ENetPeer& p = m_host->peers[i];
            if (p.state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(&p, 0);
        }
        enet_host_flush(m_host);
        if (blockMs) {
            platform::Clock& clock = platform::CurrentClock();
            const uint64_t deadline = clock.MonotonicMs() + blockMs;
            while (AnyClosing()) {
                const uint64_t now = clock.MonotonicMs();
                if (now >= deadline) break;
                Service(static_cast<enet_uint32>(std::min<uint64_t>(deadline - now, 10)));
            }
        }
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            ENetPeer& p = m_host->peers[i];
            if (p.state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&p, 0);
        }
        DropHost();
    }

private:
    static int Intercept(ENetHost* host, ENetEvent*) {
        if (!t_servicing || host->receivedDataLength < sizeof kPunchMagic ||
            std::memcmp(host->receivedData, kPunchMagic, sizeof kPunchMagic) != 0) {
            return 0;
        }
        const uint8_t id = ID_ADVERTISE_SYSTEM;
        t_servicing->m_queue.push_back(MakePacket(IdOf(host->receivedAddress), &id, 1,
                                                  host->receivedData + sizeof kPunchMagic,
                                                  host->receivedDataLength - sizeof kPunchMagic));
        return 1;
    }

    // Whether a connection is still up or saying goodbye. Lock held.
    bool AnyClosing() const {
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            switch (m_host->peers[i].state) {
            case ENET_PEER_STATE_CONNECTED:
            case ENET_PEER_STATE_DISCONNECT_LATER:
            case ENET_PEER_STATE_DISCONNECTING:
            case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
            case ENET_PEER_STATE_ZOMBIE: return true;
            default: break;
            }
        }
        return false;
    }

    // Runs ENet's engine, turning its events into packets. Lock held.
    void Service(enet_uint32 waitMs) {
        t_servicing = this;
        ENetEvent event;
        for (size_t n = 0; n < kMaxEvents; ++n) {
            if (enet_host_service(m_host, &event, n == 0 ? waitMs : 0) <= 0) break;
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: OnConnect(event.peer); break;
            case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(event.peer); break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (auto* link = static_cast<Link*>(event.peer->data); link && link->connected) {
                    m_queue.push_back(MakePacket(IdOf(event.peer->address), event.packet->data,
                                                 event.packet->dataLength, nullptr, 0));
                }
                enet_packet_destroy(event.packet);
                break;
            default: break;
            }
        }
        t_servicing = nullptr;
    }

    void OnConnect(ENetPeer* peer) {
        auto* link = static_cast<Link*>(peer->data);
        if (!link) {
            link = new Link;
            peer->data = link;
        }
        // Up: ENet's own time-outs from here on, whatever the attempt had.
        if (m_attemptTimeoutMs) enet_peer_timeout(peer, 0, 0, 0);
        const PlayerID id = IdOf(peer->address);
        std::vector<ENetPeer*>& same = m_connected[KeyOf(id)];
        if (!same.empty()) {
            link->connected = true;
            same.push_back(peer);
            return;
        }
        size_t established = 0, incoming = 0;
        for (const auto& [key, peers] : m_connected) {
            if (peers.empty()) continue;
            ++established;
            if (!static_cast<Link*>(peers.front()->data)->outgoing) ++incoming;
        }
        if (established >= m_maxConnections || (!link->outgoing && incoming >= m_maxIncoming)) {
            m_connected.erase(KeyOf(id));
            peer->data = nullptr;
            delete link;
            enet_peer_disconnect_now(peer, 0);
            return;
        }
        link->connected = true;
        same.push_back(peer);
        const uint8_t eventId = link->outgoing ? ID_CONNECTION_REQUEST_ACCEPTED : ID_NEW_INCOMING_CONNECTION;
        m_queue.push_back(MakePacket(id, &eventId, 1, nullptr, 0));
    }

    void OnDisconnect(ENetPeer* peer) {
        auto* link = static_cast<Link*>(peer->data);
        peer->data = nullptr;
        if (!link) return;
        const bool wasConnected = link->connected;
        delete link;
        // A failed attempt is no lost connection.
        if (!wasConnected) return;
        const PlayerID id = IdOf(peer->address);
        auto it = m_connected.find(KeyOf(id));
        if (it == m_connected.end()) return;
        it->second.erase(std::remove(it->second.begin(), it->second.end(), peer), it->second.end());
        if (!it->second.empty()) return;
        m_connected.erase(it);
        uint8_t wire[9] = {ID_CONNECTION_LOST};
        std::memcpy(wire + 1, &id.binaryAddress, 4);
        wire[5] = static_cast<uint8_t>(id.port);
        wire[6] = static_cast<uint8_t>(id.port >> 8);
        m_queue.push_back(MakePacket(id, wire, sizeof wire, nullptr, 0));
    }

    void DropHost() {
        if (!m_host) return;
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            delete static_cast<Link*>(m_host->peers[i].data);
            m_host->peers[i].data = nullptr;
        }
        enet_host_destroy(m_host);
        m_host = nullptr;
        m_connected.clear();
    }

    const unsigned int m_attemptTimeoutMs;
    std::mutex m_lock;
    ENetHost* m_host = nullptr;
    uint32_t m_mtu = 1200;
    uint16_t m_port = 0;
    size_t m_maxConnections = 9;
    size_t m_maxIncoming = 0;
    std::deque<Packet*> m_queue;
    std::map<uint64_t, std::vector<ENetPeer*>> m_connected;
};

std::mutex g_factoryLock;
PeerFactory g_factory;

}  // namespace

std::string AddressToText(uint32_t binaryAddress) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = binaryAddress;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string PlayerID::ToString() const { return AddressToText(binaryAddress) + ":" + std::to_string(port); }

std::unique_ptr<PeerInterface> CreateEnetPeer(unsigned int attemptTimeoutMs) {
    return std::make_unique<EnetPeer>(attemptTimeoutMs);
}

void SetPeerFactory(PeerFactory factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<PeerInterface> GetPeerInterface() {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    return g_factory ? g_factory() : CreateEnetPeer();
}

}  // namespace dravel
