// Helpers of the updater's suites: running outside tools (python3, zip,
// openssl) at test time, test signing keys, and a whole-tree snapshot to
// show that a failed update changed nothing.
#pragma once

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace luntest {

// Runs a program by path with its arguments, optionally in `cwd`; its exit
// status, or -1 when it could not start.
inline int Run(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The zip fixtures (see make_zips.py) written into `dir`.
inline void MakeFixtures(const std::string& dir) {
    ASSERT_EQ(0, Run({"python3", std::string(OSTREL_SOURCE_DIR) + "/tests/Lunthe/common/make_zips.py", dir}));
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
