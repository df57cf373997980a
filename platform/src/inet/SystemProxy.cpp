/*
 * Reads the current user's proxy setting from the registry key named below, afresh on each call.
 * The result is direct access unless ProxyEnable is a nonzero DWORD and ProxyServer holds nonempty
 * text. In that case it carries that server and the ProxyOverride bypass list.
 */
#include "inet/SystemProxy.h"

#include "platform/Registry.h"
#include "platform/WinInet.h"

#include <vector>

namespace platform::inet {

namespace {

const char kSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A text value, or empty when missing or of another type.
std::string ReadText(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 65536)
        return {};
    // One byte past the reported size stays zero, so the text ends even if the stored value lacks
    // its terminator. The result is cut at the first zero byte.
    std::vector<char> buf(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    return std::string(buf.data());
}

}  // namespace

ProxySetting ReadSystemProxy() {
    ProxySetting setting{INTERNET_OPEN_TYPE_DIRECT, {}, {}};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return setting;
    DWORD type = 0, enable = 0, size = sizeof(enable);
    bool enabled = RegQueryValueExA(key, "ProxyEnable", nullptr, &type,
                                    reinterpret_cast<BYTE*>(&enable), &size) == ERROR_SUCCESS &&
                   type == REG_DWORD && enable != 0;
    if (enabled) {
        setting.proxy = ReadText(key, "ProxyServer");
        if (!setting.proxy.empty()) {
            setting.accessType = INTERNET_OPEN_TYPE_PROXY;
            setting.bypass = ReadText(key, "ProxyOverride");
        }
    }
    RegCloseKey(key);
    return setting;
}

}  // namespace platform::inet
