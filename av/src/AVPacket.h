// The packets the library exchanges with the relay server and with peers.
//
// Every packet is one transport message whose first byte is its kind. Fields
// are little-endian and unaligned. A PlayerID on the wire is 8 bytes: the
// IPv4 address's bytes in network order, the port little-endian, 2 bytes of
// padding that readers ignore.
//
// Every parser checks the length it is given before it reads a field: these
// bytes come from anyone who can reach our UDP port.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "transport/PeerInterface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dravel {

enum PacketKind : uint8_t {
    AV_HELLO = 'H',
    AV_HELLO_REPLY = 'I',
    AV_LEAVE = 'J',
    AV_NOT_CONNECTED = 'K',
    AV_CONNECT_ORDER = 'L',
    AV_CONNECT_REQUEST = 'M',
    AV_CONNECT_ORDER_GUESS = 'N',
    AV_VIDEO_STATUS = 'O',
    AV_KEEP_ALIVE = 'P',
    AV_RELAY = 'Q',
    AV_PUNCH = 'R',
    AV_FORMAT = 'S',
    AV_MEDIA = 'T',
};

enum MediaKind : uint32_t { MEDIA_AUDIO = 1, MEDIA_VIDEO = 2 };

constexpr size_t kHelloSize = 13;
constexpr size_t kShortSize = 9;      // 'I', 'K', 'M', 'O', 'P'
constexpr size_t kIdOnlySize = 5;     // 'J', 'R'
constexpr size_t kOrderSize = 29;     // 'L', 'N'
constexpr size_t kFormatBytes = 44;   // BITMAPINFOHEADER + 4 zero bytes
constexpr size_t kFormatSize = 49;    // 'S'
constexpr size_t kFormatSenderOffset = 45;
constexpr size_t kMediaHeaderSize = 20;
constexpr size_t kRelayHeadSize = 21;
constexpr size_t kRelayTargets = 3;
constexpr size_t kSpeechPayload = 60;

inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline PlayerID GetPlayerID(const uint8_t* p) {
    PlayerID id;
    std::memcpy(&id.binaryAddress, p, 4);
    id.port = static_cast<uint16_t>(p[4] | p[5] << 8);
    return id;
}
inline void PutPlayerID(uint8_t* p, const PlayerID& id) {
    std::memcpy(p, &id.binaryAddress, 4);
    p[4] = static_cast<uint8_t>(id.port);
    p[5] = static_cast<uint8_t>(id.port >> 8);
    p[6] = p[7] = 0;
}

// ---- Builders -----------------------------------------------------------------
DRAVEL_API std::array<uint8_t, kHelloSize> BuildHello(uint32_t localId, const PlayerID& internalId);
DRAVEL_API std::array<uint8_t, kIdOnlySize> BuildIdOnly(PacketKind kind, uint32_t localId);  // 'J', 'R'
// 'K', 'M' (local id, peer id), 'O' (sender, status), 'P' (id, tick).
DRAVEL_API std::array<uint8_t, kShortSize> BuildPair(PacketKind kind, uint32_t first, uint32_t second);
DRAVEL_API std::array<uint8_t, kFormatSize> BuildFormat(const uint8_t format[kFormatBytes], uint32_t senderId);

// The 'T' header (AVPacketHeader).
struct DRAVEL_API MediaHeader {
    uint8_t keyFrame = 0;
    uint8_t sequence = 0;
    uint32_t totalLength = 0;
    uint32_t mediaKind = 0;
    uint32_t senderId = 0;
    uint32_t tick = 0;
};
DRAVEL_API void WriteMediaHeader(uint8_t* out, const MediaHeader& h);
DRAVEL_API MediaHeader ReadMediaHeader(const uint8_t* in);  // needs kMediaHeaderSize bytes

// The 21-byte 'Q' head before a payload of `payloadLength` bytes.
DRAVEL_API void WriteRelayHead(uint8_t* out, uint32_t senderId, const uint32_t targets[kRelayTargets],
                               uint32_t payloadLength);

// ---- Parsers (false when the length is not the packet's) ---------------------------
DRAVEL_API bool ParseHelloReply(const uint8_t* data, size_t length, PlayerID* external);        // 'I'
DRAVEL_API bool ParseKeepAlive(const uint8_t* data, size_t length, uint32_t* addressedId);       // 'P'
DRAVEL_API bool ParseVideoStatus(const uint8_t* data, size_t length, uint32_t* sender, uint32_t* status);  // 'O'

struct DRAVEL_API ConnectOrder {
    uint32_t peerId = 0;
    PlayerID external;
    PlayerID internal;
};
DRAVEL_API bool ParseConnectOrder(const uint8_t* data, size_t length, ConnectOrder* order);  // 'L', 'N'

DRAVEL_API bool ParseFormat(const uint8_t* data, size_t length, const uint8_t** format, uint32_t* sender);  // 'S'

// 'T': at least the header, and its total length equal to `length`.
DRAVEL_API bool ParseMedia(const uint8_t* data, size_t length, MediaHeader* header);

struct DRAVEL_API RelayPacket {
    uint32_t senderId = 0;
    uint32_t targets[kRelayTargets] = {};
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
};
// 'Q': 21 + n equal to `length`.
DRAVEL_API bool ParseRelay(const uint8_t* data, size_t length, RelayPacket* relay);

}  // namespace dravel
