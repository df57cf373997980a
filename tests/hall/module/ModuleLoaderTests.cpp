// The library loader: names map like file names and resolve under the
// current directory only; exports by ordinal; failures set 126/127 and log.
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/User.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ScratchDir;

// Path of one build of the fake game module, named by its build variant.
std::string FakeModule(const char* name) { return std::string(FAKE_MODULE_DIR) + "/" + name + ".so"; }

// Creates the target's folders first, because copy_file does not create missing parent
// directories.
void Install(const std::string& module, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(module, target);
}

class ModuleLoaderTest : public ::testing::Test {
protected:
    // The scratch directory is entered, so relative names resolve under it. The baseline lets
    // TearDown check that each test freed every library it loaded.
    void SetUp() override {
        platform::ClearModuleLog();
        baseline = platform::LoadedModuleCount();
        Install(FakeModule("fake_v7"), dir.Path("Games/Cards.dll"));
    }
    void TearDown() override { EXPECT_EQ(platform::LoadedModuleCount(), baseline); }

    ScratchDir dir{"loader", ScratchDir::Enter::Yes};
    size_t baseline = 0;
};

// Backslash and slash names, in any letter case, reach the installed copy. A folder, a missing
// file and bare system library names all fail.
TEST_F(ModuleLoaderTest, NamesLoadOnlyFromUnderTheCurrentDirectory) {
    struct Case {
        const char* name;
        bool loads;
    } cases[] = {
        {"Games\\Cards.dll", true},
        {"games\\CARDS.DLL", true},  // looked up case-insensitively like every file name
        {"Games/Cards.dll", true},
        {"Games\\Missing.dll", false},
        {"Games", false},            // a folder
        {"libc.so.6", false},        // a bare name is never searched for elsewhere
        {"libm.so.6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the last error are cleared before each case, so the checks below see only
        // this case's failure: exactly one log line naming the request.
        platform::ClearModuleLog();
        SetLastError(0);
        HMODULE module = LoadLibraryA(c.name);
        if (c.loads) {
            ASSERT_NE(module, nullptr);
            EXPECT_TRUE(FreeLibrary(module));
        } else {
            EXPECT_EQ(module, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
            ASSERT_EQ(platform::ModuleLog().size(), 1u);
            EXPECT_NE(platform::ModuleLog()[0].find(c.name), std::string::npos);
        }
    }
}

TEST_F(ModuleLoaderTest, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason) {
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("Games/Text.dll"), "not a library\r\n"));
    EXPECT_EQ(LoadLibraryA("Games\\Text.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_EQ(platform::ModuleLog().size(), 1u);
    // dlerror's own words follow the name.
    EXPECT_NE(platform::ModuleLog()[0].find("Text.dll): "), std::string::npos);
}

// Ordinals 1 to 3 resolve. Ordinal 2 returns 7 because fake_v7 was installed, and it is the same
// function as its exported name.
TEST_F(ModuleLoaderTest, OrdinalsMapToTheGameModuleExports) {
    HMODULE module = LoadLibraryA("Games\\Cards.dll");
    ASSERT_NE(module, nullptr);
    for (WORD ordinal : {1, 2, 3}) EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    auto version = reinterpret_cast<uint32_t (*)()>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    EXPECT_EQ(version(), 7u);
    EXPECT_EQ(GetProcAddress(module, "GameModule_GetVersion"), reinterpret_cast<FARPROC>(version));

    struct Missing {
        LPCSTR name;
    } missing[] = {{MAKEINTRESOURCEA(0)}, {MAKEINTRESOURCEA(4)}, {"NoSuchExport"}};
    for (const Missing& m : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, m.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(module));
}

// Two names for the same file share one handle and add one to the count. The first FreeLibrary
// only drops a reference; the second unloads the library. After that, the handle is refused with
// ERROR_INVALID_HANDLE.
TEST_F(ModuleLoaderTest, LoadsAreCountedAndStaleHandlesRefused) {
    HMODULE first = LoadLibraryA("Games\\Cards.dll");
    HMODULE second = LoadLibraryA("games\\cards.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(platform::LoadedModuleCount(), baseline + 1);
    EXPECT_TRUE(FreeLibrary(first));
    // Still loaded once: the exports stay usable.
    EXPECT_NE(GetProcAddress(second, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_TRUE(FreeLibrary(second));

    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(second, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

}  // namespace
