// Internals of the process log, for the engine's own tests.
#pragma once

#include "Base/OstrelApi.h"

namespace Ostrel3::detail {

// Sets the line counter back to 0, as at load time: the next line
// truncates "debug.log" and is numbered 1. The rate limit starts afresh.
// Exported for the log tests only; not part of the engine's interface.
OSTREL_API void ResetProcessLog();

}  // namespace Ostrel3::detail
