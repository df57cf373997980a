/*
 * Turns the frame layout declared in the header into bytes and back. Requests are written by
 * EncodeRequest and read by ParseRequest, which can be called again on a growing buffer until it
 * stops returning NeedMore. Answers go through EncodeAnswer and ParseAnswer. Every integer is read
 * and written byte by byte, low byte first, so the result does not depend on the host's byte
 * order.
 */
#include "shell/RemoteProtocol.h"

namespace platform::shell {

namespace {

// Assembles four bytes low byte first; the caller must make sure four bytes are readable at p.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& s, uint64_t v) {
    Put32(s, static_cast<uint32_t>(v));
    Put32(s, static_cast<uint32_t>(v >> 32));
}

// Payload size in bytes per operation: at most 1024 for Find (512 UTF-16 units), exactly 20 for
// Send and Post, and none for Restore and BringToFront. The trailing return covers values outside
// the enum.
size_t PayloadLimit(RemoteOp op) {
    switch (op) {
    case RemoteOp::Find: return kMaxTitleChars * 2;
    case RemoteOp::Send:
    case RemoteOp::Post: return kMessagePayloadSize;
    case RemoteOp::Restore:
    case RemoteOp::BringToFront: return 0;
    }
    return 0;
}

}  // namespace

ParseResult ParseRequest(const uint8_t* data, size_t size, RemoteRequest& out, size_t& needed) {
    // Set before any check, so a NeedMore on a short head still tells the caller to wait for 16
    // bytes.
    needed = kRequestHeadSize;
    if (size < kRequestHeadSize) return ParseResult::NeedMore;
    if (Get32(data) != kRequestMagic || data[4] != kRemoteVersion || data[6] != 0 || data[7] != 0)
        return ParseResult::Bad;
    const uint8_t op = data[5];
    // Only the values 1 to 5 pass, so the cast below always names an enumerator.
    if (op < static_cast<uint8_t>(RemoteOp::Find) || op > static_cast<uint8_t>(RemoteOp::BringToFront))
        return ParseResult::Bad;
    out = RemoteRequest{};
    out.op = static_cast<RemoteOp>(op);
    out.window = Get32(data + 8);
    const uint32_t length = Get32(data + 12);
    const size_t limit = PayloadLimit(out.op);
    switch (out.op) {
    case RemoteOp::Find:
        // Find needs a non-empty, even byte count and no window; a 3-character title has length 6
        // and needs 22 bytes in all.
        if (length == 0 || length > limit || length % 2 != 0 || out.window != 0) return ParseResult::Bad;
        break;
    default:
        // The other operations must carry exactly their fixed payload and a nonzero window; Send
        // with length 20 needs 36 bytes.
        if (length != limit || out.window == 0) return ParseResult::Bad;
        break;
    }
    // The length is already bounded by the limit, so this sum cannot overflow.
    needed = kRequestHeadSize + length;
    if (size < needed) return ParseResult::NeedMore;
    const uint8_t* payload = data + kRequestHeadSize;
    if (out.op == RemoteOp::Find) {
        for (size_t i = 0; i < length; i += 2) {
            char16_t c = static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
            // A zero unit inside the title makes the whole request Bad.
            if (c == 0) return ParseResult::Bad;
            out.title += c;
        }
    } else if (length == kMessagePayloadSize) {
        out.message = Get32(payload);
        out.wParam = static_cast<int64_t>(Get64(payload + 4));
        out.lParam = static_cast<int64_t>(Get64(payload + 12));
    }
    return ParseResult::Ok;
}

std::string EncodeRequest(const RemoteRequest& request) {
    std::string payload;
    if (request.op == RemoteOp::Find) {
        for (char16_t c : request.title) {
            payload += static_cast<char>(c & 0xFF);
            payload += static_cast<char>(c >> 8);
        }
    } else if (request.op == RemoteOp::Send || request.op == RemoteOp::Post) {
        Put32(payload, request.message);
        Put64(payload, static_cast<uint64_t>(request.wParam));
        Put64(payload, static_cast<uint64_t>(request.lParam));
    }
    std::string frame;
    Put32(frame, kRequestMagic);
    frame += static_cast<char>(kRemoteVersion);
    frame += static_cast<char>(request.op);
    // The two reserved bytes, which ParseRequest requires to be zero.
    frame += std::string(2, '\0');
    Put32(frame, request.window);
    Put32(frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

std::string EncodeAnswer(RemoteStatus status, int64_t value) {
    std::string frame;
    Put32(frame, kAnswerMagic);
    Put32(frame, static_cast<uint32_t>(status));
    Put64(frame, static_cast<uint64_t>(value));
    return frame;
}

bool ParseAnswer(const uint8_t* data, size_t size, RemoteStatus& status, int64_t& value) {
    if (size != kAnswerSize || Get32(data) != kAnswerMagic) return false;
    uint32_t s = Get32(data + 4);
    // Status values past the last enumerator are rejected, so the cast stays in range.
    if (s > static_cast<uint32_t>(RemoteStatus::NoWindow)) return false;
    status = static_cast<RemoteStatus>(s);
    value = static_cast<int64_t>(Get64(data + 8));
    return true;
}

}  // namespace platform::shell
