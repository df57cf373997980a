// The in-game frame's skin files under "hall\gameframe\".
#pragma once

#include <filesystem>

namespace hallskins {

bool WriteGameFrameSkins(const std::filesystem::path& root);

}  // namespace hallskins
