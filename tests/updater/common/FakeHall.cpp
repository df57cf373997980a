// A stand-in for the lobby program in a test installation: it publishes a
// window titled as "fakehall.title" beside it says (default "大厅"), and
// appends what happens to the file named by $FAKE_HALL_LOG, one line each:
//   start <pid> <cwd> <argc> <arg>...   when it starts
//   autologin <pid> <wParam> <lParam>   on WM_USER+18 (answers 1)
//   close <pid>                         on WM_CLOSE, then it ends
#include "platform/CodePage.h"
#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Record(const std::string& line) {
    const char* path = std::getenv("FAKE_HALL_LOG");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string l = line + "\n";
    if (write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
    close(fd);
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const std::string pid = std::to_string(getpid());
    switch (msg) {
    case WM_USER + 18:
        Record("autologin " + pid + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 1;
    case WM_CLOSE:
        Record("close " + pid);
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    std::string title = "\xE5\xA4\xA7\xE5\x8E\x85";
    std::ifstream in(dir + "/fakehall.title");
    if (in) std::getline(in, title);

    // As the lobby does: the hand-over's message crosses from other processes.
    platform::AllowRemoteMessage(WM_USER + 18);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"FakeHallFrame";
    RegisterClassW(&wc);
    std::u16string text = platform::Utf8ToUtf16(title);
    HWND hwnd = CreateWindowExW(0, u"FakeHallFrame", reinterpret_cast<LPCWSTR>(text.c_str()), WS_OVERLAPPED, 0, 0,
                                200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    char cwd[PATH_MAX] = {};
    std::ostringstream line;
    line << "start " << getpid() << " " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << " " << argc - 1;
    for (int i = 1; i < argc; ++i) line << " " << argv[i];
    Record(line.str());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
