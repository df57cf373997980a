// The system version the lobby asks for, and the debugger output log.
#include "platform/Kernel.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, ReportsAnNtFamilySystemOnlyForTheRightRecordSize) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwPlatformId, DWORD{VER_PLATFORM_WIN32_NT});
    EXPECT_GE(info.dwMajorVersion, 5u);
    // The record from the successful call is reused with only its size changed, so the refusal
    // rests on the size field alone.
    info.dwOSVersionInfoSize = 148;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(DebugOutput, KeepsTheTextsInOrderForTests) {
    platform::ClearDebugOutputLog();
    OutputDebugStringA("first path\\a.bmp");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second\n");
    // Only the non-null texts appear, in call order, with backslash and newline kept as given.
    EXPECT_EQ(platform::DebugOutputLog(), (std::vector<std::string>{"first path\\a.bmp", "second\n"}));
    platform::ClearDebugOutputLog();
    EXPECT_TRUE(platform::DebugOutputLog().empty());
}

}  // namespace
