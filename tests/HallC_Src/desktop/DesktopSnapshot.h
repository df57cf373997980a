// Where the desktop suites leave their pictures of the screen and of
// windows, for people to look at.
#pragma once

#include <filesystem>
#include <string>

namespace desktopsuite {

// The path of the picture `name` in the build's snapshot folder, which is
// made when missing.
inline std::string Snapshot(const std::string& name) {
    std::filesystem::create_directories(HALL_SNAPSHOT_DIR);
    return std::string(HALL_SNAPSHOT_DIR) + "/" + name;
}

}  // namespace desktopsuite
