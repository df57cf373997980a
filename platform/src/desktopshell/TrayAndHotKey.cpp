// Tray icons and global hot keys: the records, mirrored on the desktop by
// its back end when there is one (desktopshell/DesktopShell.h), and driven by
// tests through the injection hooks either way.
#include "desktopshell/DesktopShell.h"

#include "gdi/ArgbPicture.h"
#include "shell/ShellLog.h"

#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <mutex>

namespace {

using platform::desktopshell::DesktopShell;

struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT key;
    DWORD thread;  // for a hot key without a window
};

struct Icon {
    platform::TrayIconRecord record;
    // Read from the icon when it was given, on the caller's thread: the
    // desktop's thread never touches a drawing handle, and the program may
    // destroy the icon once the tray has it, as Windows allows.
    platform::gdi::ArgbPicture picture;
};

// The records. The desktop's thread takes it to deliver a hot key, so no
// wait for that thread happens while it is held.
std::mutex g_lock;
// One hot key registration at a time, held while the desktop grabs.
std::mutex g_registering;

std::vector<Icon>& Icons() {
    static auto* icons = new std::vector<Icon>;
    return *icons;
}
std::vector<HotKey>& HotKeys() {
    static auto* keys = new std::vector<HotKey>;
    return *keys;
}

constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// Hot keys of windows that are gone, taken out of the records: Windows
// frees a window's hot keys with it. The caller gives the desktop's grabs
// back, outside the lock. Lock held.
std::vector<HotKey> TakeOrphanedLocked() {
    std::vector<HotKey> gone;
    auto& keys = HotKeys();
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->hwnd && !IsWindow(it->hwnd)) {
            gone.push_back(*it);
            it = keys.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

void Ungrab(DesktopShell* desktop, const std::vector<HotKey>& keys) {
    if (!desktop) return;
    for (const HotKey& k : keys) desktop->UngrabHotKey(k.modifiers, k.key);
}

platform::desktopshell::TrayIconShown Shown(const Icon& icon) {
    return platform::desktopshell::TrayIconShown{icon.record.hwnd, icon.record.id, icon.record.callbackMessage,
                                                 icon.picture, icon.record.tip};
}

BOOL PostHotKey(UINT modifiers, UINT virtualKey) {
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
    LPARAM lParam = static_cast<LPARAM>((static_cast<uint32_t>(virtualKey) << 16) | found.modifiers);
    if (!found.hwnd) return PostThreadMessageW(found.thread, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
    return PostMessageW(found.hwnd, WM_HOTKEY, static_cast<WPARAM>(found.id), lParam);
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Before the lock: a back end starting now shows the records as they are.
    const std::shared_ptr<DesktopShell> desktop = platform::desktopshell::Desktop();
    platform::gdi::ArgbPicture picture;
    if ((message == NIM_ADD || message == NIM_MODIFY) && (data->uFlags & NIF_ICON) && data->hIcon)
        platform::gdi::Icon_ArgbPicture(data->hIcon, &picture);
    std::lock_guard<std::mutex> guard(g_lock);
    auto& icons = Icons();
    auto it = std::find_if(icons.begin(), icons.end(),
                           [&](const Icon& i) { return i.record.hwnd == data->hWnd && i.record.id == data->uID; });
    auto apply = [&](Icon& icon) {
        platform::TrayIconRecord& r = icon.record;
        if (data->uFlags & NIF_MESSAGE) r.callbackMessage = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) {
            r.icon = data->hIcon;
            icon.picture = std::move(picture);
        }
        if (data->uFlags & NIF_TIP) {
            const WCHAR* tip = data->szTip;
            size_t n = 0;
            while (n < 127 && tip[n]) ++n;
            r.tip.assign(tip, n);
        }
        if (desktop) desktop->ShowTrayIcon(Shown(icon));
    };
    switch (message) {
    case NIM_ADD:
        if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
        icons.push_back(Icon{platform::TrayIconRecord{data->hWnd, data->uID, 0, nullptr, {}}, {}});
        apply(icons.back());
        return TRUE;
    case NIM_MODIFY:
        if (it == icons.end()) return FALSE;
        apply(*it);
        return TRUE;
    case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        if (desktop) desktop->RemoveTrayIcon(it->record.hwnd, it->record.id);
        icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    const std::shared_ptr<DesktopShell> desktop = platform::desktopshell::Desktop();
    std::lock_guard<std::mutex> registering(g_registering);
    modifiers &= kModifierMask;
    std::vector<HotKey> orphaned;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        orphaned = TakeOrphanedLocked();
    }
    Ungrab(desktop.get(), orphaned);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const HotKey& k : HotKeys()) {
            if ((k.modifiers == modifiers && k.key == virtualKey) || (k.hwnd == hwnd && k.id == id)) {
                SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
                return FALSE;
            }
        }
    }
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Another program holding the combination takes it from us, as on Windows.
    if (desktop && !desktop->GrabHotKey(modifiers, virtualKey)) {
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    HotKeys().push_back(HotKey{hwnd, id, modifiers, virtualKey, GetCurrentThreadId()});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    const std::shared_ptr<DesktopShell> desktop = platform::desktopshell::Desktop();
    std::lock_guard<std::mutex> registering(g_registering);
    HotKey gone{};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto& keys = HotKeys();
        auto it = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; });
        if (it == keys.end()) {
            SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
            return FALSE;
        }
        gone = *it;
        keys.erase(it);
    }
    if (desktop) desktop->UngrabHotKey(gone.modifiers, gone.key);
    return TRUE;
}

namespace platform::desktopshell {

void Tray_ShowAll(DesktopShell& desktop) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& icons = Icons();
    icons.erase(std::remove_if(icons.begin(), icons.end(), [](const Icon& i) { return !IsWindow(i.record.hwnd); }),
                icons.end());
    for (const Icon& icon : icons) desktop.ShowTrayIcon(Shown(icon));
}

void HotKey_GrabAll(DesktopShell& desktop) {
    std::vector<HotKey> keys;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        TakeOrphanedLocked();
        keys = HotKeys();
    }
    for (const HotKey& k : keys) {
        if (!desktop.GrabHotKey(k.modifiers, k.key))
            shell::Log("hot key " + std::to_string(k.key) + " is held by another program of the desktop");
    }
}

void HotKey_Pressed(UINT modifiers, UINT virtualKey) { PostHotKey(modifiers, virtualKey); }

}  // namespace platform::desktopshell

namespace platform {

std::vector<TrayIconRecord> TrayIcons() {
    const std::shared_ptr<desktopshell::DesktopShell> desktop = desktopshell::Desktop();
    std::lock_guard<std::mutex> guard(g_lock);
    auto& icons = Icons();
    // An icon whose window is gone is gone from the tray too.
    std::vector<TrayIconRecord> out;
    for (auto it = icons.begin(); it != icons.end();) {
        if (IsWindow(it->record.hwnd)) {
            out.push_back(it->record);
            ++it;
            continue;
        }
        if (desktop) desktop->RemoveTrayIcon(it->record.hwnd, it->record.id);
        it = icons.erase(it);
    }
    return out;
}

BOOL InjectTrayMouse(HWND hwnd, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto& icons = Icons();
        auto it = std::find_if(icons.begin(), icons.end(),
                               [&](const Icon& i) { return i.record.hwnd == hwnd && i.record.id == id; });
        if (it == icons.end() || !it->record.callbackMessage) return FALSE;
        callback = it->record.callbackMessage;
    }
    return PostMessageW(hwnd, callback, id, static_cast<LPARAM>(mouseMessage));
}

BOOL InjectHotKey(UINT modifiers, UINT virtualKey) { return PostHotKey(modifiers, virtualKey); }

}  // namespace platform
