// Internals of the process log, for the engine's own tests.
#pragma once

namespace Ostrel3::detail {

// Sets the line counter back to 0, as at load time: the next line
// truncates "debug.log" and is numbered 1. The rate limit starts afresh.
void ResetProcessLog();

}  // namespace Ostrel3::detail
