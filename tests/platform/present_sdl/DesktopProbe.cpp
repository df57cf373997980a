// A program with everything of the desktop open at once, as a logged-in
// lobby has it: a window the desktop presenter shows, an icon in the
// desktop's tray and a hot key (Alt+G) grabbed on it, so both of the
// process's X connections (the presenter's and the desktop shell's) are in
// use. What is typed into the window shows in its title ("Desktop probe:
// <text>"), for other programs to read. It runs its messages until it is
// ended or its display goes; what it does then is the test's to see (its
// exit status and standard error).
#include "platform/Shell.h"
#include "platform/User.h"
#include "platform/Windows.h"

#include <algorithm>
#include <string>

namespace {

constexpr UINT kTrayMessage = WM_USER + 1;
const std::u16string kTitle = u"Desktop probe";

std::u16string g_typed;

LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR && wParam >= 0x20) {
        g_typed.push_back(char16_t(wParam));
        SetWindowTextW(hwnd, (kTitle + u": " + g_typed).c_str());
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = u"DesktopProbe";
    if (!RegisterClassW(&wc)) return 2;
    HWND hwnd = CreateWindowExW(0, u"DesktopProbe", kTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 2;
    SetFocus(hwnd);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = hwnd;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = kTrayMessage;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::copy(kTitle.begin(), kTitle.end(), icon.szTip);
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) return 2;
    if (!RegisterHotKey(hwnd, 1, MOD_ALT, 'G')) return 2;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
