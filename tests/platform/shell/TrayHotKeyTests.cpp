// Tray icon and hot key, headless: registration rules, and the injected
// click and key press arriving as the window expects them.
#include "ShellTestSupport.h"

#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "support/TestWindow.h"

namespace {

// The icon is registered with this callback message, and injected clicks reach the window as this
// message.
constexpr UINT kTrayMessage = WM_USER + 1979;

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// MakeWindow is called twice in the hot key test, so registering the class a second time must also
// succeed.
HWND MakeWindow() {
    EXPECT_TRUE(testsupport::RegisterTestClass(u"ShellTrayTest", PlainProc));
    return CreateWindowExW(0, u"ShellTrayTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Takes every pending message off this thread's queue without dispatching it and drops WM_PAINT,
// which window creation produces. Tests drain first so that later counts see only the messages
// they caused.
std::vector<MSG> Drain() {
    std::vector<MSG> got;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message != WM_PAINT) got.push_back(msg);
    return got;
}

TEST(Tray, IconAddedModifiedClickedAndRemoved) {
    HWND hwnd = MakeWindow();
    Drain();
    // Zero-initialised, so szTip stays null-terminated after the shorter tip is copied in.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    std::u16string tip = u"\u5927\u5385 - KESTOVA";
    std::copy(tip.begin(), tip.end(), data.szTip);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    // The same window and uID are already registered, so a second add fails.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));  // already there
    ASSERT_EQ(1u, platform::TrayIcons().size());
    EXPECT_EQ(tip, platform::TrayIcons()[0].tip);

    // Only the tip changes, and the callback message set earlier must be kept.
    data.uFlags = NIF_TIP;
    data.szTip[0] = u'X';
    data.szTip[1] = 0;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_EQ(u"X", platform::TrayIcons()[0].tip);
    EXPECT_EQ(kTrayMessage, platform::TrayIcons()[0].callbackMessage);

    // The click is posted as kTrayMessage, with the icon's uID in wParam and the mouse message in
    // lParam. uID 2 has no icon, so nothing is posted for it and the drain finds one message.
    ASSERT_TRUE(platform::InjectTrayMouse(hwnd, 1, WM_LBUTTONDBLCLK));
    EXPECT_FALSE(platform::InjectTrayMouse(hwnd, 2, WM_LBUTTONDBLCLK));
    std::vector<MSG> got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kTrayMessage, got[0].message);
    EXPECT_EQ(1u, got[0].wParam);
    EXPECT_EQ(WM_LBUTTONDBLCLK, got[0].lParam);

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    // A second delete finds no icon to remove.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(platform::TrayIcons().empty());

    // An icon goes with its window.
    data.uFlags = NIF_MESSAGE;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    // Destroying the window removes its icons, and a later add for the dead window fails.
    DestroyWindow(hwnd);
    EXPECT_TRUE(platform::TrayIcons().empty());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
}

TEST(HotKey, RegisteredOnceDeliveredAsWmHotkey) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    Drain();
    // Registers Alt+Z for window a under id 7.
    ASSERT_TRUE(RegisterHotKey(a, 7, MOD_ALT, 'Z'));
    EXPECT_FALSE(RegisterHotKey(b, 1, MOD_ALT, 'Z'));  // the combination is taken
    EXPECT_EQ(static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED), GetLastError());
    // Id 7 is already in use on window a, so even a free combination is refused.
    EXPECT_FALSE(RegisterHotKey(a, 7, MOD_CONTROL, 'Z'));  // the id is taken
    // Alt+Shift+Z counts as a different combination from Alt+Z.
    ASSERT_TRUE(RegisterHotKey(b, 1, MOD_ALT | MOD_SHIFT, 'Z'));

    // No registration matches Ctrl+Z, so the injection reports false.
    EXPECT_FALSE(platform::InjectHotKey(MOD_CONTROL, 'Z'));
    ASSERT_TRUE(platform::InjectHotKey(MOD_ALT, 'Z'));
    std::vector<MSG> got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(a, got[0].hwnd);
    EXPECT_EQ(static_cast<UINT>(WM_HOTKEY), got[0].message);
    EXPECT_EQ(7u, got[0].wParam);
    // lParam carries the virtual key in its high word and the modifiers in its low word: 'Z' is
    // 0x5A and MOD_ALT is 1, which gives 0x5A0001.
    EXPECT_EQ(static_cast<LPARAM>(('Z' << 16) | MOD_ALT), got[0].lParam);

    EXPECT_TRUE(UnregisterHotKey(a, 7));
    // The id has already been removed, so a second unregister fails.
    EXPECT_FALSE(UnregisterHotKey(a, 7));
    EXPECT_FALSE(platform::InjectHotKey(MOD_ALT, 'Z'));
    // With a's registration gone, another window can take Alt+Z.
    EXPECT_TRUE(RegisterHotKey(b, 2, MOD_ALT, 'Z'));  // free again
    EXPECT_TRUE(UnregisterHotKey(b, 1));
    EXPECT_TRUE(UnregisterHotKey(b, 2));
    DestroyWindow(a);
    DestroyWindow(b);
}

}  // namespace
