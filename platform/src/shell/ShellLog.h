// The shell services' log of refusals and failures.
#pragma once

#include <string>

namespace platform::shell {
void Log(const std::string& line);
}
