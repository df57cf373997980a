// Headless tray icons and global hot keys: recorded here, driven by tests.
#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <mutex>

namespace {

// One global hot key registration; when hwnd is null, WM_HOTKEY goes to the thread recorded in
// thread, which is the one that called RegisterHotKey.
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT key;
    DWORD thread;  // for a hot key without a window
};

// Guards both the icon table and the hot key table, so each call below sees and changes them as a
// whole.
std::mutex g_lock;
// Allocated on first use and never freed, so the table is not destroyed at exit.
std::vector<platform::TrayIconRecord>& Icons() {
    static auto* icons = new std::vector<platform::TrayIconRecord>;
    return *icons;
}
std::vector<HotKey>& HotKeys() {
    static auto* keys = new std::vector<HotKey>;
    return *keys;
}

// Only these modifier bits take part in matching; any other bit the caller passes is cleared
// before a key is registered or injected.
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    auto& icons = Icons();
    auto it = std::find_if(icons.begin(), icons.end(), [&](const platform::TrayIconRecord& r) {
        return r.hwnd == data->hWnd && r.id == data->uID;
    });
    // Copies only the fields whose NIF_ flag is set; the tip is cut at 127 characters or at its
    // first null.
    auto apply = [&](platform::TrayIconRecord& r) {
        if (data->uFlags & NIF_MESSAGE) r.callbackMessage = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) r.icon = data->hIcon;
        if (data->uFlags & NIF_TIP) {
            const WCHAR* tip = data->szTip;
            size_t n = 0;
            while (n < 127 && tip[n]) ++n;
            r.tip.assign(tip, n);
        }
    };
    switch (message) {
    case NIM_ADD:
        // Adding a window and id pair that is already present, or one whose window is gone, fails
        // without setting an error code.
        if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
        icons.push_back(platform::TrayIconRecord{data->hWnd, data->uID, 0, nullptr, {}});
        apply(icons.back());
        return TRUE;
    case NIM_MODIFY:
        if (it == icons.end()) return FALSE;
        apply(*it);
        return TRUE;
    case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& keys = HotKeys();
    modifiers &= kModifierMask;
    for (const HotKey& k : keys) {
        // Refused when the same masked modifiers and key are taken by any window or thread, or
        // when this window already uses this id. For example, two windows cannot both take
        // Ctrl+F1.
        if ((k.modifiers == modifiers && k.key == virtualKey) || (k.hwnd == hwnd && k.id == id)) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    keys.push_back(HotKey{hwnd, id, modifiers, virtualKey, GetCurrentThreadId()});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& keys = HotKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; });
    if (it == keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    keys.erase(it);
    return TRUE;
}

namespace platform {

std::vector<TrayIconRecord> TrayIcons() {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& icons = Icons();
    // An icon whose window is gone is gone from the tray too.
    icons.erase(std::remove_if(icons.begin(), icons.end(), [](const TrayIconRecord& r) { return !IsWindow(r.hwnd); }),
                icons.end());
    // A copy is returned, since the table itself can change once the lock is released.
    return icons;
}

BOOL InjectTrayMouse(HWND hwnd, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto& icons = Icons();
        auto it = std::find_if(icons.begin(), icons.end(),
                               [&](const TrayIconRecord& r) { return r.hwnd == hwnd && r.id == id; });
        // An icon without a callback message set through NIF_MESSAGE has nothing to receive the
        // click.
        if (it == icons.end() || !it->callbackMessage) return FALSE;
        callback = it->callbackMessage;
    }
    // Posted after the lock is released; wParam is the icon id and lParam the mouse message, such
    // as WM_LBUTTONUP.
    return PostMessageW(hwnd, callback, id, static_cast<LPARAM>(mouseMessage));
}

BOOL InjectHotKey(UINT modifiers, UINT virtualKey) {
    HotKey found{};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        modifiers &= kModifierMask;
        auto& keys = HotKeys();
        auto it = std::find_if(keys.begin(), keys.end(),
                               [&](const HotKey& k) { return k.modifiers == modifiers && k.key == virtualKey; });
        if (it == keys.end()) return FALSE;
        found = *it;
    }
    // The key goes in the high word and the masked modifiers in the low word: Alt with Ctrl (1 |
    // 2) and 'A' (0x41) gives 0x00410003.
    LPARAM lParam = static_cast<LPARAM>((static_cast<uint32_t>(virtualKey) << 16) | found.modifiers);
    if (!found.hwnd) return PostThreadMessageW(found.thread, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
    return PostMessageW(found.hwnd, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
}

}  // namespace platform
