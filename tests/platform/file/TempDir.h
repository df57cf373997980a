// A fresh temporary directory that is the current directory for the life
// of the object; it is removed afterwards. ctest runs tests in parallel
// processes, so every test that writes files works in its own.
#pragma once

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testutil {

class ScopedTempDir : public testsupport::ScratchDir {
public:
    ScopedTempDir() : ScratchDir("file", Enter::Yes) {}
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace testutil
