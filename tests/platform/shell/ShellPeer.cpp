// Another process of the same user, for the cross-process tests.
//   shell_peer mutex <name>   creates the named mutex, prints "held" or
//                             "exists", then waits for a line or its end.
//   shell_peer window <title> [n...]
//                             registers WM_USER+n for each n as a message
//                             other programs may send (as the lobby does
//                             with its own), publishes a minimised window
//                             and pumps its messages, printing what
//                             arrives; WM_USER+17 answers whether it is
//                             minimised, WM_USER+18 1000 + lParam;
//                             WM_CLOSE ends the program.
//   shell_peer hung <title> [n...]
//                             registers the same way and publishes the
//                             window but never pumps.
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void Say(const std::string& what, long long w, long long l) {
    std::printf("%s %lld %lld\n", what.c_str(), w, l);
    std::fflush(stdout);
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const long long w = static_cast<long long>(wParam);
    const long long l = static_cast<long long>(lParam);
    switch (msg) {
    case WM_USER + 17:
        Say("17", w, l);
        return IsIconic(hwnd) ? 1 : 0;
    case WM_USER + 18:
        Say("18", w, l);
        return 1000 + lParam;
    case WM_CLOSE:
        Say("close", w, l);
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    default:
        if (msg >= WM_USER && msg < 0x8000) Say("other " + std::to_string(msg), w, l);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND Publish(const char* title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"ShellPeerWindow";
    RegisterClassW(&wc);
    std::u16string text = platform::Utf8ToUtf16(title);
    HWND hwnd = CreateWindowExW(0, u"ShellPeerWindow", reinterpret_cast<LPCWSTR>(text.c_str()),
                                WS_OVERLAPPED | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (hwnd) ShowWindow(hwnd, SW_MINIMIZE);
    return hwnd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && (std::strcmp(argv[1], "window") == 0 || std::strcmp(argv[1], "hung") == 0)) {
        for (int i = 3; i < argc; ++i) platform::AllowRemoteMessage(WM_USER + UINT(std::atoi(argv[i])));
        HWND hwnd = Publish(argv[2]);
        std::printf("%s\n", hwnd ? "ready" : "failed");
        std::fflush(stdout);
        if (!hwnd) return 1;
        if (argv[1][0] == 'h') {
            std::string line;
            std::getline(std::cin, line);
            return 0;
        }
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "mutex") == 0) {
        std::u16string name = platform::Utf8ToUtf16(argv[2]);
        HANDLE h = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.c_str()));
        bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
        std::printf("%s\n", !h ? "failed" : exists ? "exists" : "held");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        if (h) CloseHandle(h);
        return 0;
    }
    std::fprintf(stderr, "usage: shell_peer mutex|window|hung <name>\n");
    return 2;
}
