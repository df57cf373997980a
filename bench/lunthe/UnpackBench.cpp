// Patch unpacking rate: a 2,000-entry, 200 MB "hallpack.zip" (made by
// Info-ZIP's zip) installed by the updater - signature check, staging and
// swap included - beside Info-ZIP's `unzip -o -q` of the same archive into
// an empty folder, in the same run. Prints unzip's time over ours (above 1:
// we are faster). OSTREL_BENCH_QUICK=1 uses 200 entries / 4 MB.
#include "PatchInstaller.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int Run(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Text-like bytes that deflate compresses about as well as program files.
void WriteEntry(const std::string& path, size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>('a' + (x % 16) + ((i % 64) == 63 ? -87 : 0));
    }
    std::ofstream(path, std::ios::binary) << data;
}

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int entries = quick ? 200 : 2000;
    const size_t total = quick ? (4u << 20) : (200u << 20);
    char pattern[] = "/tmp/bench-lunthe-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string src = root + "/src", inst = root + "/inst", ref = root + "/ref";
    for (int i = 0; i < entries; ++i) {
        const std::string dir = src + "/dir" + std::to_string(i % 40);
        fs::create_directories(dir);
        WriteEntry(dir + "/file" + std::to_string(i) + ".dat", total / static_cast<size_t>(entries), static_cast<uint32_t>(i));
    }
    fs::create_directories(inst + "/keys");
    fs::create_directories(ref);
    const std::string zip = inst + "/hallpack.zip";
    bool ok = Run({"zip", "-q", "-r", zip, "."}, src) == 0 &&
              Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", root + "/key.pem"}) == 0 &&
              Run({"openssl", "pkey", "-in", root + "/key.pem", "-pubout", "-out", inst + "/keys/update.pub"}) == 0 &&
              Run({"openssl", "pkeyutl", "-sign", "-inkey", root + "/key.pem", "-rawin", "-in", zip, "-out",
                   zip + ".sig"}) == 0;
    if (!ok) {
        std::fprintf(stderr, "cannot make the archive\n");
        fs::remove_all(root);
        return 1;
    }
    double theirs = Seconds([&] { ok = Run({"unzip", "-o", "-q", zip, "-d", ref}) == 0; });
    updater::PatchReport report;
    double ours = Seconds([&] { report = updater::InstallPatch(inst); });
    fs::remove_all(root);
    if (!ok || !report.ok || report.written.size() != static_cast<size_t>(entries)) {
        std::fprintf(stderr, "unpack failed: %s\n", report.error.c_str());
        return 1;
    }
    std::printf("lunthe patch install, %d entries / %zu MB: %.3f s; unzip -o -q: %.3f s; ratio (unzip time / ours) %.2f\n",
                entries, total >> 20, ours, theirs, theirs / ours);
    return 0;
}
