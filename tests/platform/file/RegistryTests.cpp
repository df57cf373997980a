// The registry store: round trips, the size rules, names, persistence and
// concurrent writers.
#include "platform/file/TempDir.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testutil::Exists;
using testutil::ReadBytes;
using testutil::ScopedTempDir;
using testutil::WriteBytes;

namespace {

// Points the store at the test's temporary directory.
class RegistryTest : public ::testing::Test {
protected:
    // The old value is saved, or marked as absent, so TearDown can restore the environment
    // exactly. The store then lives under m_dir, so tests never share or keep registry files.
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        if (old) m_old = old;
        m_hadOld = old != nullptr;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld) setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // There is one store file per root, named after the root, for example
    // ".../kestova-hall/registry/HKEY_LOCAL_MACHINE".
    std::string StoreFile(const char* root) const { return m_dir.Path() + "/kestova-hall/registry/" + root; }

    // m_dir is built before SetUp runs, so its path exists when XDG_CONFIG_HOME is pointed at it.
    ScopedTempDir m_dir;

private:
    std::string m_old;
    // This tells an unset variable apart from one set to an empty string.
    bool m_hadOld = false;
};

}  // namespace

TEST_F(RegistryTest, ValuesRoundTripWithTheSizeRules) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kestova\\Hall", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    // The store starts empty in each test, so the key must be new.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

    const char text[] = "127.0.0.1:8080";
    const DWORD port = 8080;
    const BYTE blob[] = {0, 1, 2, 0xFF, 0};
    // sizeof text counts the NUL, so 15 bytes are stored.
    ASSERT_EQ(RegSetValueExA(key, "Proxy", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    // Three bytes with no NUL; the read below shows one being added.
    ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    // A REG_DWORD given only two bytes is refused.
    EXPECT_EQ(RegSetValueExA(key, "BadDword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 2),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    // Paths and value names match in any case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\kestova\\HALL", 0, KEY_READ, &key), ERROR_SUCCESS);
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;  // what a big enough buffer receives
    } cases[] = {
        {"proxy", REG_SZ, std::string(text, sizeof text)},
        {"PORT", REG_DWORD, std::string(reinterpret_cast<const char*>(&port), 4)},
        {"Blob", REG_BINARY, std::string(reinterpret_cast<const char*>(blob), sizeof blob)},
        {"bare", REG_SZ, std::string("abc", 4)},  // stored without its NUL, read with one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0, size = 0;
        // A null data pointer asks for the size.
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.bytes.size());
        // One byte short: ERROR_MORE_DATA and the needed size.
        std::vector<BYTE> small(c.bytes.size() - 1, 0xAA);
        size = static_cast<DWORD>(small.size());
        // The needed size is reported in size even though the call failed; for "bare" it is 4, the
        // NUL included.
        EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, small.data(), &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, c.bytes.size());
        // The 0xAA fill means only the size bytes reported are compared; anything beyond is
        // ignored.
        std::vector<BYTE> big(64, 0xAA);
        size = static_cast<DWORD>(big.size());
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, big.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(big.data()), size), c.bytes);
    }
    DWORD size = 4;
    BYTE out[4];
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, out, &size), ERROR_FILE_NOT_FOUND);
    // Deletion matches the name in any case; a second delete finds nothing.
    EXPECT_EQ(RegDeleteValueA(key, "PROXY"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Proxy", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Proxy"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is unusable: closing it again and querying through it both give
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "Port", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysPersistPerRootAndOpenOnlyWhenPresent) {
    HKEY key = nullptr;
    // A failed open leaves key as nullptr rather than an old value.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Winlogon", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Winlogon", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char domain[] = "WORKGROUP";
    ASSERT_EQ(RegSetValueExA(key, "DefaultDomainName", 0, REG_SZ, reinterpret_cast<const BYTE*>(domain), sizeof domain),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Only the root that was written gets a store file; HKEY_CURRENT_USER's file is never created.
    EXPECT_TRUE(Exists(StoreFile("HKEY_LOCAL_MACHINE")));
    EXPECT_FALSE(Exists(StoreFile("HKEY_CURRENT_USER")));
    // Roots do not share keys: the same path under HKEY_CURRENT_USER is absent.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SYSTEM\\Winlogon", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Opening a parent, then the rest below it; creating again opens.
    HKEY parent = nullptr, child = nullptr;
    // Paths can be opened relative to an open key, a step at a time, in any case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system", 0, KEY_READ, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(parent, "WINLOGON", 0, KEY_READ, &child), ERROR_SUCCESS);
    char value[32];
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(child, "defaultdomainname", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "WORKGROUP");
    DWORD disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExA(parent, "winlogon", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // A key that still has a subkey cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "System"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyA(parent, "Winlogon"), ERROR_SUCCESS);
    // child stays open after its key is deleted, but reads through it now report
    // ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryValueExA(child, "DefaultDomainName", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    for (HKEY k : {parent, child, again}) RegCloseKey(k);
}

TEST_F(RegistryTest, WideAndNarrowCallsSeeTheSameText) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\大厅", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char16_t wide[] = u"欢乐大厅";
    ASSERT_EQ(RegSetValueExW(key, u"名字", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), sizeof wide), ERROR_SUCCESS);
    RegCloseKey(key);

    // The key name created through the wide call is reached by its GBK bytes through the narrow
    // call.
    const std::string gbkKey = platform::Utf8ToGbk("Software\\大厅");
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, gbkKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char narrow[32];
    DWORD size = sizeof narrow;
    const std::string gbkName = platform::Utf8ToGbk("名字");
    ASSERT_EQ(RegQueryValueExA(key, gbkName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
              ERROR_SUCCESS);
    const std::string expected = platform::Utf8ToGbk("欢乐大厅");
    // The narrow size counts the GBK bytes plus one NUL.
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_EQ(std::string(narrow), expected);
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"名字", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // The wide size is in bytes: four UTF-16 characters plus a NUL, 10 bytes.
    EXPECT_EQ(size, sizeof wide);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothingAndDamagedFilesLoad) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Race", &key), ERROR_SUCCESS);
    // 8 threads write 5 values each through one shared HKEY, 40 in all. Thread 3's fifth value is
    // "v3_4" = 304.
    constexpr int kThreads = 8, kEach = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([key, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                DWORD value = static_cast<DWORD>(t * 100 + i);
                RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Every one of the 40 names must read back with its own value, so no concurrent write was
    // dropped.
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
            DWORD value = 0, size = 4;
            ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(value, static_cast<DWORD>(t * 100 + i));
        }
    }
    RegCloseKey(key);

    // Garbage around one good record: the good one is still read.
    WriteBytes(StoreFile("HKEY_CURRENT_USER"),
               "kestova-hall registry 1\nkey\tA\nvalue\tbad%Z\t1\tx\nvalue\tn\tnotanumber\tx\n\x01\x02garbage\n"
               "value\tgood\t1\tyes%00\nkey\nvalue\torphan\t1\tx\n");
    // The hand-written store has a header line, a key "A" opened here as "a", records with a bad
    // name or type, a binary line, and an orphan after a nameless key. Loading must skip the bad
    // records and keep "good".
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "a", 0, KEY_READ, &key), ERROR_SUCCESS);
    char out[8];
    DWORD size = sizeof out;
    // out holds 8 bytes, enough for the "good" value, which reads back as the C string "yes".
    EXPECT_EQ(RegQueryValueExA(key, "good", nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size), ERROR_SUCCESS);
    EXPECT_STREQ(out, "yes");
    // The record whose name holds "%Z" was not loaded.
    EXPECT_EQ(RegQueryValueExA(key, "bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}
