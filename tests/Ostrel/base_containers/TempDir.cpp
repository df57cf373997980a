// The engine logs refusals to "debug.log" in the current directory, so each
// test process works in a fresh temporary directory of its own (ctest runs
// tests as parallel processes) and removes it at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class TempDirEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel_containers_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        char* old = getcwd(nullptr, 0);
        ASSERT_NE(old, nullptr);
        m_previous = old;
        std::free(old);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    void TearDown() override {
        if (m_dir.empty()) return;
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
    std::string m_previous;
};

[[maybe_unused]] ::testing::Environment* const g_tempDir =
    ::testing::AddGlobalTestEnvironment(new TempDirEnvironment);

}  // namespace
