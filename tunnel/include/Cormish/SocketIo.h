// Blocking socket steps with time limits, for handshakes (tunnel, SOCKS)
// and the lobby connection's connect. Limits are measured on the platform
// clock, so tests can run them under a manual clock.
#pragma once

#include "Cormish/CormishApi.h"

#include "platform/Socket.h"
#include "platform/Types.h"

#include <cstdint>

namespace Cormish {

// The platform clock's reading `ms` from now.
CORMISH_API uint64_t DeadlineIn(DWORD ms);

// Connects within timeoutMs: 0, or -1 with the Winsock code set
// (WSAETIMEDOUT for the limit). A refused or unreachable server fails as soon
// as that is known. The socket is blocking again on success.
CORMISH_API int ConnectWithin(SOCKET s, const sockaddr_in& address, DWORD timeoutMs);

// Reads exactly len bytes before the deadline: len; 0 when the peer closed
// first; -1 on error or time-out (Winsock code set).
CORMISH_API int RecvExact(SOCKET s, void* buffer, int len, uint64_t deadline);

// Writes len bytes whole: len, or -1 (Winsock code set).
CORMISH_API int SendAll(SOCKET s, const void* buffer, int len);

}  // namespace Cormish
