/*
 * Builds and reads the fixed-layout packets declared in the header. Each builder returns a
 * zero-filled std::array of exactly the packet's size, writes the kind byte at 0 and puts each
 * field at its fixed offset with PutU32 or PutPlayerID. Each parser checks the pointer, the exact
 * or minimum length and the kind byte before it reads any field, then decodes with GetU32 or
 * GetPlayerID. The format and payload pointers that parsers give back point into the caller's
 * bytes.
 */
#include "AVPacket.h"

namespace dravel {

// Layout: the kind at 0, the local id at 1-4 and the 8-byte PlayerID at 5-12, 13 bytes in all.
std::array<uint8_t, kHelloSize> BuildHello(uint32_t localId, const PlayerID& internalId) {
    std::array<uint8_t, kHelloSize> p{};
    p[0] = AV_HELLO;
    PutU32(&p[1], localId);
    PutPlayerID(&p[5], internalId);
    return p;
}

std::array<uint8_t, kIdOnlySize> BuildIdOnly(PacketKind kind, uint32_t localId) {
    std::array<uint8_t, kIdOnlySize> p{};
    p[0] = kind;
    PutU32(&p[1], localId);
    return p;
}

std::array<uint8_t, kShortSize> BuildPair(PacketKind kind, uint32_t first, uint32_t second) {
    std::array<uint8_t, kShortSize> p{};
    p[0] = kind;
    PutU32(&p[1], first);
    PutU32(&p[5], second);
    return p;
}

// One kind byte, then 44 format bytes, then the sender id at 45-48, 49 bytes in all.
std::array<uint8_t, kFormatSize> BuildFormat(const uint8_t format[kFormatBytes], uint32_t senderId) {
    std::array<uint8_t, kFormatSize> p{};
    p[0] = AV_FORMAT;
    std::memcpy(&p[1], format, kFormatBytes);
    PutU32(&p[kFormatSenderOffset], senderId);
    return p;
}

// Writes the 20-byte header: the kind, the key-frame flag, the sequence, a zero pad at 3, then
// four 32-bit fields at 4, 8, 12 and 16. totalLength counts the header too, so a 100-byte payload
// gives 120.
void WriteMediaHeader(uint8_t* out, const MediaHeader& h) {
    out[0] = AV_MEDIA;
    out[1] = h.keyFrame;
    out[2] = h.sequence;
    out[3] = 0;
    PutU32(out + 4, h.totalLength);
    PutU32(out + 8, h.mediaKind);
    PutU32(out + 12, h.senderId);
    PutU32(out + 16, h.tick);
}

MediaHeader ReadMediaHeader(const uint8_t* in) {
    MediaHeader h;
    h.keyFrame = in[1];
    h.sequence = in[2];
    h.totalLength = GetU32(in + 4);
    h.mediaKind = GetU32(in + 8);
    h.senderId = GetU32(in + 12);
    h.tick = GetU32(in + 16);
    return h;
}

// Head layout: the kind, the sender at 1-4, the three targets at 5, 9 and 13, and the payload
// length at 17-20, 21 bytes in all.
void WriteRelayHead(uint8_t* out, uint32_t senderId, const uint32_t targets[kRelayTargets], uint32_t payloadLength) {
    out[0] = AV_RELAY;
    PutU32(out + 1, senderId);
    for (size_t i = 0; i < kRelayTargets; ++i) PutU32(out + 5 + 4 * i, targets[i]);
    PutU32(out + 17, payloadLength);
}

bool ParseHelloReply(const uint8_t* data, size_t length, PlayerID* external) {
    if (!data || length != kShortSize || data[0] != AV_HELLO_REPLY) return false;
    *external = GetPlayerID(data + 1);
    return true;
}

// Only the first 32-bit field is read. The second one, the tick in BuildPair's note, is ignored.
bool ParseKeepAlive(const uint8_t* data, size_t length, uint32_t* addressedId) {
    if (!data || length != kShortSize || data[0] != AV_KEEP_ALIVE) return false;
    *addressedId = GetU32(data + 1);
    return true;
}

bool ParseVideoStatus(const uint8_t* data, size_t length, uint32_t* sender, uint32_t* status) {
    if (!data || length != kShortSize || data[0] != AV_VIDEO_STATUS) return false;
    *sender = GetU32(data + 1);
    *status = GetU32(data + 5);
    return true;
}

bool ParseConnectOrder(const uint8_t* data, size_t length, ConnectOrder* order) {
    if (!data || length != kOrderSize || (data[0] != AV_CONNECT_ORDER && data[0] != AV_CONNECT_ORDER_GUESS)) {
        return false;
    }
    order->peerId = GetU32(data + 1);
    order->external = GetPlayerID(data + 5);
    order->internal = GetPlayerID(data + 13);
    return true;
}

// *format points into `data`, so it is valid only as long as the caller's buffer is.
bool ParseFormat(const uint8_t* data, size_t length, const uint8_t** format, uint32_t* sender) {
    if (!data || length != kFormatSize || data[0] != AV_FORMAT) return false;
    *format = data + 1;
    *sender = GetU32(data + kFormatSenderOffset);
    return true;
}

bool ParseMedia(const uint8_t* data, size_t length, MediaHeader* header) {
    if (!data || length < kMediaHeaderSize || data[0] != AV_MEDIA) return false;
    *header = ReadMediaHeader(data);
    // *header is already filled when this returns false because the lengths differ.
    return header->totalLength == length;
}

bool ParseRelay(const uint8_t* data, size_t length, RelayPacket* relay) {
    if (!data || length < kRelayHeadSize || data[0] != AV_RELAY) return false;
    relay->senderId = GetU32(data + 1);
    for (size_t i = 0; i < kRelayTargets; ++i) relay->targets[i] = GetU32(data + 5 + 4 * i);
    relay->payloadLength = GetU32(data + 17);
    // The sum is taken in 64 bits so a huge payloadLength cannot wrap. With length 121, only
    // payloadLength 100 passes. The fields of relay stay written when the check fails.
    if (uint64_t{relay->payloadLength} + kRelayHeadSize != length) return false;
    relay->payload = data + kRelayHeadSize;
    return true;
}

}  // namespace dravel
