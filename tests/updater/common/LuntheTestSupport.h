// Helpers of the updater's suites: running outside tools (python3, zip,
// openssl) at test time, test signing keys, and a whole-tree snapshot to
// show that a failed update changed nothing.
#pragma once

#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace luntest {

// Runs a program by path with its arguments, optionally in `cwd`; its exit
// status, or -1 when it could not start.
inline int Run(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    testsupport::SpawnOptions options;
    options.cwd = cwd;
    options.searchPath = true;
    return testsupport::Run(argv, options);
}

// The zip fixtures (see make_zips.py) written into `dir`.
inline void MakeFixtures(const std::string& dir) {
    ASSERT_EQ(0, Run({"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/updater/common/make_zips.py", dir}));
}

// A test signing key pair made now; the private key never leaves the scratch folder.
struct TestKey {
    std::string privatePem;
    std::string publicPem;
};
inline TestKey MakeKey(const std::string& dir, const std::string& name = "test") {
    TestKey k{dir + "/" + name + ".key.pem", dir + "/" + name + ".pub.pem"};
    EXPECT_EQ(0, Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", k.privatePem}));
    EXPECT_EQ(0, Run({"openssl", "pkey", "-in", k.privatePem, "-pubout", "-out", k.publicPem}));
    return k;
}
inline void Sign(const TestKey& key, const std::string& file, const std::string& signature) {
    ASSERT_EQ(0, Run({"openssl", "pkeyutl", "-sign", "-inkey", key.privatePem, "-rawin", "-in", file, "-out", signature}));
}

// Every file, folder and link under `dir` with its mode and contents.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        lstat(path.c_str(), &st);
        std::string value = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) value += ":" + testsupport::ReadFile(path);
        if (S_ISLNK(st.st_mode)) value += "->" + fs::read_symlink(it->path()).string();
        out[path.substr(dir.size())] = value;
    }
    return out;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace luntest
