// Patch unpacking rate: a 2,000-entry, 200 MB "hallpack.zip" (made by
// Info-ZIP's zip) installed by the updater - signature check, staging and
// swap included - beside Info-ZIP's `unzip -o -q` of the same archive into
// an empty folder, in the same run. Prints unzip's time over ours (above 1:
// we are faster). OSTREL_BENCH_QUICK=1 uses 200 entries / 4 MB.
//
// Both sides read the one archive file (the installation's copy is a hard
// link to it, so its pages are the same warm pages) and write into a folder
// that is fresh and empty but for what the side needs (the installation's
// public key, the archive and its signature). One untimed warm-up each, then
// rounds with the order alternating; between runs the outputs are removed
// and written back to disk (untimed), so no run pays for another's dirty
// pages. The figures quoted are medians; the ratio is the median of the
// rounds' own ratios.
#include "PatchInstaller.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Setup {
    std::string root, zip, sig, pub;
    int entries = 0;
};

// A fresh installation folder holding the key, the archive (linked) and its signature.
bool FreshInstallation(const Setup& s, const std::string& inst) {
    std::error_code ec;
    fs::remove_all(inst, ec);
    fs::create_directories(inst + "/keys", ec);
    if (ec) return false;
    fs::copy_file(s.pub, inst + "/keys/update.pub", ec);
    if (!ec) fs::copy_file(s.sig, inst + "/hallpack.zip.sig", ec);
    if (!ec) fs::create_hard_link(s.zip, inst + "/hallpack.zip", ec);
    return !ec;
}

bool FreshEmpty(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    return fs::create_directories(dir, ec);
}

// One timed run of either side, its output removed and written back afterwards.
bool TimeUnzip(const Setup& s, double& seconds) {
    const std::string out = s.root + "/ref";
    if (!FreshEmpty(out)) return false;
    sync();
    bool ok = false;
    seconds = Seconds([&] { ok = Run({"unzip", "-o", "-q", s.zip, "-d", out}) == 0; });
    FreshEmpty(out);
    sync();
    return ok;
}

bool TimeLunthe(const Setup& s, double& seconds) {
    const std::string inst = s.root + "/inst";
    if (!FreshInstallation(s, inst)) return false;
    sync();
    updater::PatchReport report;
    seconds = Seconds([&] { report = updater::InstallPatch(inst); });
    if (!report.ok || report.written.size() != static_cast<size_t>(s.entries))
        std::fprintf(stderr, "unpack failed: %s\n", report.error.c_str());
    FreshEmpty(inst);
    sync();
    return report.ok && report.written.size() == static_cast<size_t>(s.entries);
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int entries = quick ? 200 : 2000;
    const size_t total = quick ? (4u << 20) : (200u << 20);
    const int rounds = quick ? 3 : 5;
    char pattern[] = "/tmp/bench-lunthe-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    Setup s;
    s.root = pattern;
    s.entries = entries;
    s.zip = s.root + "/hallpack.zip";
    s.sig = s.zip + ".sig";
    s.pub = s.root + "/update.pub";
    const std::string src = s.root + "/src";
    for (int i = 0; i < entries; ++i) {
        const std::string dir = src + "/dir" + std::to_string(i % 40);
        fs::create_directories(dir);
        WriteEntry(dir + "/file" + std::to_string(i) + ".dat", total / static_cast<size_t>(entries), static_cast<uint32_t>(i));
    }
    bool ok = Run({"zip", "-q", "-r", s.zip, "."}, src) == 0 &&
              Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", s.root + "/key.pem"}) == 0 &&
              Run({"openssl", "pkey", "-in", s.root + "/key.pem", "-pubout", "-out", s.pub}) == 0 &&
              Run({"openssl", "pkeyutl", "-sign", "-inkey", s.root + "/key.pem", "-rawin", "-in", s.zip, "-out",
                   s.sig}) == 0;
    fs::remove_all(src);
    if (!ok) {
        std::fprintf(stderr, "cannot make the archive\n");
        fs::remove_all(s.root);
        return 1;
    }

    // Untimed warm-up: the archive's pages, the programs and the libraries.
    double ignored = 0;
    ok = TimeUnzip(s, ignored) && TimeLunthe(s, ignored);
    std::vector<double> theirs, ours, ratios;
    for (int round = 0; ok && round < rounds; ++round) {
        double t = 0, o = 0;
        if (round % 2 == 0)
            ok = TimeUnzip(s, t) && TimeLunthe(s, o);
        else
            ok = TimeLunthe(s, o) && TimeUnzip(s, t);
        theirs.push_back(t);
        ours.push_back(o);
        ratios.push_back(t / o);
    }
    fs::remove_all(s.root);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("lunthe patch install, %d entries / %zu MB, median of %d alternating rounds: %.3f s; "
                "unzip -o -q: %.3f s; ratio (unzip time / ours) %.2f (rounds %.2f to %.2f)\n",
                entries, total >> 20, rounds, Median(ours), Median(theirs), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
