// A stand-in for the lobby program that tells what reached it and what any
// other local user could have read. It appends to the file named by
// $FAKE_HALL_LOG one block per event, written at once and ending with
// "done <pid>"; texts are escaped ("\n" for a line end, "\0" for a NUL,
// "\\" for a backslash), so blanks and separators show as they are:
//   - started with arguments (as the web control starts the lobby):
//       argv <arg>                    one line per argument
//       cmdline <text>                its /proc/self/cmdline as others read it
//       login-file <mode> <bytes>     the file its "--login-file=" names,
//                                     read and deleted as the lobby does
//     and it ends;
//   - started without arguments it is a running lobby: a window titled as
//     "fakehall.title" beside it says; on WM_USER+18 (answered 1):
//       autologin <wParam> <lParam>
//       k7r <mode> <bytes>            "k7r.tmp" of the runtime folder, read and deleted
//       sender-cmdline <text>         the command line of each `skellan` of the same
//                                     parent, waiting meanwhile for the answer
#include "platform/CodePage.h"
#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Escape(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += "\\n";
        else if (c == '\0') out += "\\0";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Record(std::string block) {
    const char* path = std::getenv("FAKE_HALL_LOG");
    if (!path) return;
    block += "done " + std::to_string(getpid()) + "\n";
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    close(fd);
}

// "<mode> <bytes>" of a hand-over file, which is then deleted; "missing"
// when there is none.
std::string TakeFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "missing";
    std::ostringstream line;
    line << std::oct << (st.st_mode & 07777) << " " << Escape(ReadAll(path));
    unlink(path.c_str());
    return line.str();
}

std::string ParentOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(text.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    return parent;
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_USER + 18: {
        std::string block = "autologin " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n";
        block += "k7r " + TakeFile(platform::RuntimeDirectory() + "/k7r.tmp") + "\n";
        // The sender waits for this answer, so it is there to be looked at.
        const std::string parent = ParentOf("self");
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid())) continue;
            std::error_code linkError;
            const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
            if (linkError || exe.filename() != "skellan" || ParentOf(pid) != parent) continue;
            block += "sender-cmdline " + Escape(ReadAll("/proc/" + pid + "/cmdline")) + "\n";
        }
        Record(block);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::string block;
        std::string loginFile;
        for (int i = 1; i < argc; ++i) {
            block += "argv " + Escape(argv[i]) + "\n";
            if (std::strncmp(argv[i], "--login-file=", 13) == 0) loginFile = argv[i] + 13;
        }
        block += "cmdline " + Escape(ReadAll("/proc/self/cmdline")) + "\n";
        if (!loginFile.empty()) block += "login-file " + TakeFile(loginFile) + "\n";
        Record(block);
        return 0;
    }

    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    std::string title = "\xE5\xA4\xA7\xE5\x8E\x85";
    std::ifstream in(dir + "/fakehall.title");
    if (in) std::getline(in, title);

    // As the lobby does: the hand-over's message crosses from other processes.
    platform::AllowRemoteMessage(WM_USER + 18);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"RecordingHallFrame";
    RegisterClassW(&wc);
    const std::u16string text = platform::Utf8ToUtf16(title);
    HWND hwnd = CreateWindowExW(0, u"RecordingHallFrame", reinterpret_cast<LPCWSTR>(text.c_str()), WS_OVERLAPPED, 0,
                                0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    Record("running\n");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
