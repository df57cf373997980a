// The reported system version and the debugger output log.
#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SystemInfo, VersionIsNtForTheRightStructureSizes) {
    OSVERSIONINFOW wide;
    // Filled with 0xCC so a field the call fails to write still holds junk, which the checks below
    // would catch.
    std::memset(&wide, 0xCC, sizeof(wide));
    wide.dwOSVersionInfoSize = sizeof(wide);
    ASSERT_TRUE(GetVersionExW(&wide));
    EXPECT_EQ(wide.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(wide.dwMajorVersion, 5u);
    // The service-pack text is written as an empty string.
    EXPECT_EQ(wide.szCSDVersion[0], 0);
    OSVERSIONINFOA narrow{};
    narrow.dwOSVersionInfoSize = sizeof(narrow);
    ASSERT_TRUE(GetVersionExA(&narrow));
    EXPECT_EQ(narrow.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    // A size too small for the structure is refused, not overrun.
    OSVERSIONINFOW small{};
    // A size smaller than sizeof(OSVERSIONINFOW) must be refused.
    small.dwOSVersionInfoSize = 148;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Nothing was written to the record on refusal.
    EXPECT_EQ(small.dwPlatformId, 0u);
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(SystemInfo, DebugOutputIsLoggedAsGiven) {
    platform::ClearDebugOutputLog();
    // The narrow call logs its bytes as given, while the wide call's text is stored converted to
    // GBK, so both entries compare as GBK.
    const std::string gbk = platform::Utf8ToGbk("网卡 00:11");
    OutputDebugStringA(gbk.c_str());
    OutputDebugStringW(u"磁盘\n");
    OutputDebugStringA(nullptr);
    const auto log = platform::DebugOutputLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], gbk);
    EXPECT_EQ(log[1], platform::Utf8ToGbk("磁盘\n"));
    // A null string still adds an entry, as empty text.
    EXPECT_EQ(log[2], "");
    // The log keeps the latest texts only.
    for (int i = 0; i < 1100; ++i) OutputDebugStringA(std::to_string(i).c_str());
    const auto kept = platform::DebugOutputLog();
    EXPECT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.back(), "1099");
    platform::ClearDebugOutputLog();
    EXPECT_TRUE(platform::DebugOutputLog().empty());
}

}  // namespace
