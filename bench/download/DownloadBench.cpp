// Download throughput from nginx on loopback: the queued downloader and the
// one-shot downloader beside `curl -o` fetching the same file in the same
// run, printed as ratios (ours / curl's; above 1 is faster than curl).
// 256 MiB; OSTREL_BENCH_QUICK=1 uses 32 MiB and one round.
#include "Base/ZThreadSystem.h"
#include "Download/Download.h"
#include "platform/Message.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Lets posix_spawnp hand the children (the nginx script and curl) this process's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The message id given to both downloaders along with the window; Proc treats only this id as a
// download status.
constexpr UINT kMessage = WM_USER + 230;

// A non-empty OSTREL_SOURCE_DIR in the environment wins over the compiled-in OSTREL_SOURCE_DIR,
// which is used to find scripts/nginx.sh.
std::string SourceDir() {
    const char* env = std::getenv("OSTREL_SOURCE_DIR");
    return env && *env ? env : OSTREL_SOURCE_DIR;
}

// Runs args[0], searched on PATH, and waits for it. Returns its exit code, or -1 if it could not
// be started or did not exit normally. With `out`, the child's standard output is appended to *out
// until the child closes it.
int Spawn(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFd[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto descriptor 1 makes a copy
        // without that flag, so the child keeps only its stdout.
        if (pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // The parent must drop its own write end, or read would never see end of file while the
        // parent itself still holds a writer.
        close(pipeFd[1]);
        char buf[256];
        // All output is read before waitpid. A child that fills the pipe would otherwise block on
        // its write while the parent blocks on the wait.
        ssize_t n;
        while ((n = read(pipeFd[0], buf, sizeof(buf))) > 0) out->append(buf, static_cast<size_t>(n));
        close(pipeFd[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Filled by Proc through the window's user data. `codes` keeps every final status received, and
// `done` ends Pump.
struct Outcome {
    std::vector<WPARAM> codes;
    bool done = false;
};

// Finds the Outcome through GWLP_USERDATA, which main points at a fresh Outcome before each
// download. Only the four final codes are recorded; any other wParam is ignored.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMessage) {
        auto* o = reinterpret_cast<Outcome*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (wParam == DOWNLOAD_FINISHED || wParam == DOWNLOAD_FAILED ||
            wParam == Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS || wParam == DOWNLOAD_REPLACEFAIL) {
            o->codes.push_back(wParam);
            o->done = true;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Pumps until the outcome is known; false after `limitSeconds` of real time.
bool Pump(Outcome& o, double limitSeconds) {
    auto until = Clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!o.done) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (o.done) break;
        // The deadline is checked only after a full drain, so a completion already queued still
        // counts when it arrives late.
        if (Clock::now() > until) return false;
        // The 200 µs nap avoids a busy spin, but it can add up to that much to each measured time.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const char* q = std::getenv("OSTREL_BENCH_QUICK");
    // Any value other than "0" turns on quick mode.
    const bool quick = q && std::strcmp(q, "0") != 0;
    // 32 << 20 = 33,554,432 bytes and 256 << 20 = 268,435,456 bytes. Both are whole numbers of the
    // 1 MiB block written below, so the file ends up exactly `size` bytes long.
    const size_t size = (quick ? 32u : 256u) << 20;
    const int rounds = quick ? 1 : 3;

    // mkdtemp rewrites the XXXXXX in place, so `pattern` then holds the created directory's path.
    char pattern[] = "/tmp/ostrel-dlbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string root = dir + "/root";
    std::filesystem::create_directories(root);
    {
        std::vector<char> block(1 << 20);
        // A fixed seed, so every run writes the same bytes.
        uint32_t x = 12345;
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        std::ofstream f(root + "/big.bin", std::ios::binary);
        for (size_t written = 0; written < size; written += block.size()) {
            block[0] = static_cast<char>(written >> 20);  // no two megabytes alike
            f.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    std::string portText;
    const std::string script = SourceDir() + "/scripts/nginx.sh";
    // The script's standard output is taken as the port. atoi reads its leading digits, so a
    // trailing newline does no harm.
    if (Spawn({script, "start", dir + "/nginx", root}, &portText) != 0) {
        std::fprintf(stderr, "nginx did not start\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(std::atoi(portText.c_str()));
    const std::string url = "http://" + host + "/big.bin";
    int status = 0;

    // The downloaders are given bare file names such as "queued.bin". Working inside `dir` is what
    // puts those files where the size checks look for them.
    if (chdir(dir.c_str()) != 0) return 1;
    ZThreadSystem system;
    system.Init();
    // The queued downloader is a single shared instance. It is handed the thread system before its
    // thread is started, and main shuts it down at the end.
    Ostrel3::DownloadFile& queued = Ostrel3::DownloadFile::Instance();
    queued.SetThreadSystem(&system);
    queued.CreateThread(0, nullptr, nullptr, 0);

    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = "DownloadBench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "DownloadBench", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);

    double bestCurl = 1e30, bestQueued = 1e30, bestOld = 1e30;
    // The first failure sets `status`, which also stops any further rounds.
    for (int r = 0; r < rounds && status == 0; ++r) {
        // Any leftover file is removed first, so the size check below proves this round's fetch.
        std::filesystem::remove(dir + "/curl.bin");
        auto start = Clock::now();
        if (Spawn({"curl", "-s", "-o", dir + "/curl.bin", url}) != 0 ||
            std::filesystem::file_size(dir + "/curl.bin") != size) {
            std::fprintf(stderr, "curl failed\n");
            status = 1;
            break;
        }
        bestCurl = std::min(bestCurl, Seconds(start));

        Outcome queuedOutcome;
        // Each download gets a new Outcome, so a `done` flag left over from an earlier download
        // cannot end this Pump at once.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&queuedOutcome));
        start = Clock::now();
        queued.Task_Append(1, host.c_str(), "/big.bin", "queued.bin", hwnd, kMessage, false);
        // codes.back() is evaluated only once Pump has returned true. That means `done` was set,
        // which happens only right after a push, so the vector is not empty.
        if (!Pump(queuedOutcome, 600) || queuedOutcome.codes.back() != DOWNLOAD_FINISHED ||
            std::filesystem::file_size(dir + "/queued.bin") != size) {
            std::fprintf(stderr, "queued download failed\n");
            status = 1;
            break;
        }
        bestQueued = std::min(bestQueued, Seconds(start));

        Outcome oldOutcome;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&oldOutcome));
        {
            // The braces scope the one-shot downloader to this round, so it is destroyed before
            // the files are removed.
            Ostrel3::DownloadFile_Old old(hwnd, kMessage, system);
            start = Clock::now();
            old.Run(url.c_str(), "old.bin");
            if (!Pump(oldOutcome, 600) || oldOutcome.codes.back() != DOWNLOAD_FINISHED ||
                std::filesystem::file_size(dir + "/old.bin") != size) {
                std::fprintf(stderr, "one-shot download failed\n");
                status = 1;
            }
            bestOld = std::min(bestOld, Seconds(start));
        }
        // Clearing all three files lets the next round start with no earlier output on disk.
        for (const char* f : {"/curl.bin", "/queued.bin", "/old.bin"}) std::filesystem::remove(dir + f);
    }

    if (status == 0) {
        // Ratios are curl's time over ours. For example, curl at 0.5 s and ours at 0.4 s on 256
        // MiB gives 640 MiB/s and a ratio of 1.25.
        double mib = static_cast<double>(size) / (1 << 20);
        std::printf("download %.0f MiB from loopback nginx (best of %d):\n", mib, rounds);
        std::printf("  curl -o              %8.1f MiB/s\n", mib / bestCurl);
        std::printf("  DownloadFile         %8.1f MiB/s  ratio %.2f\n", mib / bestQueued, bestCurl / bestQueued);
        std::printf("  DownloadFile_Old     %8.1f MiB/s  ratio %.2f\n", mib / bestOld, bestCurl / bestOld);
    }

    // The downloader's thread is stopped before the thread system it was handed is released.
    queued.Shutdown();
    system.Release();
    DestroyWindow(hwnd);
    // Leaves `dir` before deleting it. A failed chdir marks the run as failed.
    if (chdir("/") != 0) status = 1;
    // nginx is stopped on every path that reached here, success or failure.
    Spawn({script, "stop", dir + "/nginx"});
    std::filesystem::remove_all(dir);
    return status;
}
