// Hints about how large memory blocks will be used.
#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>

namespace platform {

// `block` (from malloc/calloc, `bytes` long) is about to be written through
// whole, as a decoded picture is. Where the system can back the block with
// large pages it is asked to, so filling it takes a few hundred times fewer
// page faults. Contents and ownership do not change (the block is still
// freed with free); small blocks and systems without large pages are left
// as they are.
PLATFORM_API void AdviseWholeWrite(void* block, std::size_t bytes);

}  // namespace platform
