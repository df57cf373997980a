// The peer-to-peer transport the audio/video library speaks through: one UDP
// host that connects to the relay server and to peers, sends messages with a
// reliability, and hands back received messages and connection events as
// packets whose first byte says what they are.
//
// Connection events in the first data byte:
//   16 our connection attempt was accepted; 18 a peer connected to us;
//   21 / 29 an established connection was closed / lost, with the remote
//   PlayerID on the wire at data offset 1 (9 bytes in all);
//   44 an unconnected datagram (a punch), its bytes from offset 1.
// A failed attempt yields nothing: the library's connection check relies on
// that to go on guessing ports.
//
// Not thread-safe by itself beyond its own short lock: the endpoint calls it
// under its send lock.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dravel {

// An IPv4 address in network byte order (as in in_addr) and a port in host order.
struct DRAVEL_API PlayerID {
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    bool operator==(const PlayerID& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const PlayerID& o) const { return !(*this == o); }
    // "a.b.c.d:port"
    std::string ToString() const;
};

// The id of nobody: what a PlayerID holds before it is known.
constexpr PlayerID UNASSIGNED_PLAYER_ID{};

// Dotted text of a binary address ("a.b.c.d").
DRAVEL_API std::string AddressToText(uint32_t binaryAddress);

struct DRAVEL_API Packet {
    PlayerID playerId;
    uint32_t length = 0;
    uint8_t* data = nullptr;
};

enum PacketPriority { HIGH_PRIORITY = 0, MEDIUM_PRIORITY = 1 };
enum PacketReliability { UNRELIABLE_SEQUENCED = 1, RELIABLE = 2, RELIABLE_ORDERED = 3 };

enum TransportPacketId : uint8_t {
    ID_CONNECTION_REQUEST_ACCEPTED = 16,
    ID_NEW_INCOMING_CONNECTION = 18,
    ID_DISCONNECTION_NOTIFICATION = 21,
    ID_CONNECTION_LOST = 29,
    ID_ADVERTISE_SYSTEM = 44,
};

class DRAVEL_API PeerInterface {
public:
    virtual ~PeerInterface() = default;

    virtual void SetMTUSize(int size) = 0;
    // Opens the host on `localPort` (0: any) for `maxConnections` established
    // connections. `threadSleepMs` is the service cadence the caller keeps.
    virtual bool Initialize(unsigned short maxConnections, unsigned short localPort, int threadSleepMs) = 0;
    virtual void SetMaximumIncomingConnections(unsigned short count) = 0;
    // Host text (dotted or a name) and port to a PlayerID; false when it does not resolve.
    virtual bool Resolve(const char* host, unsigned short port, PlayerID* out) = 0;
    // Our own address as seen on the way to `toward`, with the host's port.
    virtual PlayerID GetInternalID(const PlayerID& toward) = 0;
    // Starts a connection attempt; true when it started (or one to that
    // address is already up or under way).
    virtual bool Connect(const char* host, unsigned short port) = 0;
    // An unconnected datagram from the host's own socket (a NAT punch).
    virtual bool AdvertiseSystem(const char* host, unsigned short port, const void* data, int length) = 0;
    virtual bool Send(const void* data, int length, int priority, int reliability, char orderingChannel,
                      const PlayerID& target, bool broadcast) = 0;
    // The next packet, or null; every packet goes back through DeallocatePacket.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;
    // Closes every connection: what was sent before goes out first, then
    // each peer is told and its acknowledgement awaited, for at most
    // `blockMs` of the platform clock; connections still up then are
    // dropped at once, and what they had not acknowledged may be lost.
    virtual void Disconnect(unsigned int blockMs) = 0;
};

// The ENet-backed transport. An attempt that gets no answer fails after
// ENet's own time-out (up to 30 s), or after `attemptTimeoutMs` when that is
// not 0; established connections always keep ENet's.
DRAVEL_API std::unique_ptr<PeerInterface> CreateEnetPeer(unsigned int attemptTimeoutMs = 0);

// What GetPeerInterface hands out; tests install a factory for a double.
using PeerFactory = std::function<std::unique_ptr<PeerInterface>()>;
DRAVEL_API void SetPeerFactory(PeerFactory factory);
DRAVEL_API std::unique_ptr<PeerInterface> GetPeerInterface();

}  // namespace dravel
