// The library loader: names map like file names and resolve under the
// current directory only; exports by ordinal; failures set 126/127 and log.
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/User.h"
#include "platform/classlib/Image.h"
#include "platform/classlib/ResourceModule.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ScratchDir;

// Builds the path of a fake module that FAKE_MODULE_DIR holds as a shared object. Install copies
// it under a .dll name, so the tests load it by the names the loader maps like file names.
std::string FakeModule(const char* name) { return std::string(FAKE_MODULE_DIR) + "/" + name + ".so"; }

void Install(const std::string& module, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(module, target);
}

// Each test starts with an empty loader log and notes how many libraries are already loaded.
// TearDown holds the count to that baseline, so a test that leaves a library loaded fails.
class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ClearModuleLog();
        baseline = platform::LoadedModuleCount();
        // fake_v7 becomes Games/Cards.dll inside the scratch folder; its version export answers 7,
        // which the ordinal test checks.
        Install(FakeModule("fake_v7"), dir.Path("Games/Cards.dll"));
    }
    void TearDown() override { EXPECT_EQ(platform::LoadedModuleCount(), baseline); }

    // Enter::Yes makes the scratch folder the current directory, the only place names resolve, so
    // relative names such as Games\\Cards.dll find the installed copy.
    ScratchDir dir{"loader", ScratchDir::Enter::Yes};
    size_t baseline = 0;
};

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
    // The log and the last error are reset for each case, so the single log line and the error
    // code checked below belong to this name alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
            // The log line quotes the name exactly as it was requested, for example "libc.so.6".
            EXPECT_NE(platform::ModuleLog()[0].find(c.name), std::string::npos);
        }
    }
}

// A file that is not a library gets the same ERROR_MOD_NOT_FOUND as a missing name; only the log
// entry tells the two apart, by carrying the loader's reason.
TEST_F(ModuleLoaderTest, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason) {
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("Games/Text.dll"), "not a library\r\n"));
    EXPECT_EQ(LoadLibraryA("Games\\Text.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_EQ(platform::ModuleLog().size(), 1u);
    // dlerror's own words follow the name.
    EXPECT_NE(platform::ModuleLog()[0].find("Text.dll): "), std::string::npos);
}

TEST_F(ModuleLoaderTest, OrdinalsMapToTheGameModuleExports) {
    HMODULE module = LoadLibraryA("Games\\Cards.dll");
    ASSERT_NE(module, nullptr);
    // MAKEINTRESOURCEA packs the ordinal into the name pointer, which is how GetProcAddress tells
    // an ordinal from a name; ordinals 1 to 3 all resolve.
    for (WORD ordinal : {1, 2, 3}) EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    // Ordinal 2 is GameModule_GetVersion: it answers fake_v7's 7, and the lookup by name gives the
    // very same pointer.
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

TEST_F(ModuleLoaderTest, LoadsAreCountedAndStaleHandlesRefused) {
    // Both spellings name the same file, so one handle comes back twice and the loaded count rises
    // by only one. The module stays until each load has its own FreeLibrary.
    HMODULE first = LoadLibraryA("Games\\Cards.dll");
    HMODULE second = LoadLibraryA("games\\cards.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(platform::LoadedModuleCount(), baseline + 1);
    EXPECT_TRUE(FreeLibrary(first));
    // Still loaded once: the exports stay usable.
    EXPECT_NE(GetProcAddress(second, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_TRUE(FreeLibrary(second));

    // After the last FreeLibrary the handle is stale, so freeing it again and looking up an export
    // through it both fail with ERROR_INVALID_HANDLE.
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(second, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(nullptr));
    // An empty name and a null pointer are both refused.
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

// A 24-bit picture `width` pixels wide and one high, as a .bmp file.
std::string OneRowBmp(int width) {
    // BMP rows are padded to a multiple of 4 bytes: width 1 gives 3 bytes rounded up to 4, and
    // width 2 gives 6 rounded up to 8.
    const int row = (width * 3 + 3) / 4 * 4;
    std::string b;
    // BMP stores its integers little-endian, low byte first.
    auto u16 = [&](unsigned v) { b += char(v & 0xff), b += char(v >> 8 & 0xff); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
    b += "BM";
    // 14-byte file header: the total size 54 + row (both headers plus the one row), the two
    // reserved words as a single zero, and the pixel data at offset 54.
    u32(54 + row), u32(0), u32(54);
    // 40-byte info header: the width, height 1, one plane, 24 bits per pixel, no compression, an
    // image size of one row, the two resolution fields, and zero for both palette counts.
    u32(40), u32(width), u32(1), u16(1), u16(24), u32(0), u32(row), u32(2835), u32(2835), u32(0), u32(0);
    // Every pixel byte is 0x40; only the width matters to the test.
    b.append(static_cast<size_t>(row), '\x40');
    return b;
}

TEST_F(ModuleLoaderTest, ResourceModulesReadTheirOwnFolderAndAreNoLibraries) {
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("pics/one/bitmap/7.bmp"), OneRowBmp(1)));
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("pics/two/bitmap/7.bmp"), OneRowBmp(2)));
    // One handle per folder, and the same handle on a repeated call. LoadBitmapW then reads id 7
    // from that folder's bitmap/7.bmp, and widths 1 and 2 show which folder answered.
    const HINSTANCE one = platform::classlib::ResourceModule("pics\\one");
    const HINSTANCE two = platform::classlib::ResourceModule("pics\\two");
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(one, platform::classlib::ResourceModule("pics\\one"));
    struct Case {
        HINSTANCE module;
        int width;
    } cases[] = {{one, 1}, {two, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        HBITMAP picture = LoadBitmapW(c.module, MAKEINTRESOURCEW(7));
        ASSERT_NE(picture, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObjectW(picture, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        DeleteObject(picture);
        // Ids the folder does not hold load nothing.
        EXPECT_EQ(LoadBitmapW(c.module, MAKEINTRESOURCEW(8)), nullptr);
    }
    SetLastError(0);
    // A resource handle is not a loaded library, so FreeLibrary rejects it with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FreeLibrary(one));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
