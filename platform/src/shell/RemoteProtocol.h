// The frames between processes of the user that reach each other's windows
// through the runtime folder. Little-endian, one request and one answer per
// connection.
//
// Request: 16-byte head, then the payload.
//   0  u32 magic "OSWR" (0x5257534F)
//   4  u8  version (1)
//   5  u8  operation (RemoteOp)
//   6  u16 reserved (0)
//   8  u32 window id (0 for Find)
//   12 u32 payload length
// Payloads: Find: the title in UTF-16LE (1 to 512 characters); Send and
// Post: u32 message, i64 wParam, i64 lParam (20 bytes); Restore and
// BringToFront: none.
//
// Answer: 16 bytes: u32 magic "OSWA" (0x4157534F), u32 status (RemoteStatus),
// i64 value (the window id for Find, the result for Send).
#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::shell {

constexpr uint32_t kRequestMagic = 0x5257534F;
constexpr uint32_t kAnswerMagic = 0x4157534F;
constexpr uint8_t kRemoteVersion = 1;
constexpr size_t kRequestHeadSize = 16;
constexpr size_t kAnswerSize = 16;
constexpr size_t kMaxTitleChars = 512;
constexpr size_t kMessagePayloadSize = 20;

enum class RemoteOp : uint8_t { Find = 1, Send = 2, Post = 3, Restore = 4, BringToFront = 5 };
enum class RemoteStatus : uint32_t { Ok = 0, Refused = 1, NoWindow = 2 };

struct RemoteRequest {
    RemoteOp op = RemoteOp::Find;
    uint32_t window = 0;
    std::u16string title;
    uint32_t message = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
};

enum class ParseResult { NeedMore, Ok, Bad };

// Reads one request from the bytes received so far. NeedMore: too few yet
// (`needed` says how many in all); Bad: not a request of ours (wrong magic,
// version, operation, reserved bits or payload size) - the connection is
// dropped.
// Exported for the remote-window tests and the request fuzzer only; not part of the layer's interface.
PLATFORM_API ParseResult ParseRequest(const uint8_t* data, size_t size, RemoteRequest& out, size_t& needed);

PLATFORM_API std::string EncodeRequest(const RemoteRequest& request);
std::string EncodeAnswer(RemoteStatus status, int64_t value);
// False when the 16 bytes are not an answer.
PLATFORM_API bool ParseAnswer(const uint8_t* data, size_t size, RemoteStatus& status, int64_t& value);

}  // namespace platform::shell
