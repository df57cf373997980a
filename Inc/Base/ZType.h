// The engine's basic types and result codes.
#pragma once

#include "platform/Types.h"

#include <cstdint>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

// Results: 0 is success, ZFAIL a general failure; message handlers answer
// ZMSG_OTHERMAIN for a message of another main id (offer it to the next
// handler) and ZMSG_NOHANDLER for an assistant id without a handler.
constexpr int32 ZOK = 0;
constexpr int32 ZFAIL = static_cast<int32>(0x80004005u);
constexpr int32 ZMSG_OTHERMAIN = static_cast<int32>(0x80000001u);
constexpr int32 ZMSG_NOHANDLER = static_cast<int32>(0x80000002u);

#if defined(__GNUC__)
#define Z_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define Z_PRINTF_FORMAT(fmtIndex, firstArg)
#endif
