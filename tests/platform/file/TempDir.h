// A fresh temporary directory that is the current directory for the life
// of the object; it is removed afterwards. ctest runs tests in parallel
// processes, so every test that writes files works in its own.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testutil {

class ScopedTempDir {
public:
    ScopedTempDir() {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous)) m_previous = previous;
        char pattern[] = "/tmp/ostrel-test-XXXXXX";
        if (mkdtemp(pattern)) m_path = pattern;
        if (m_path.empty() || chdir(m_path.c_str()) != 0) ADD_FAILURE() << "cannot enter a temporary directory";
    }
    ~ScopedTempDir() {
        if (!m_previous.empty() && chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot leave " << m_path;
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_previous;
    std::string m_path;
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
