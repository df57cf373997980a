// The current user's registry values the web control reads (the lobby's
// installation path, the download base), written as the lobby and the
// installer write them.
#pragma once

#include "platform/CodePage.h"
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace skellantest {

// Sets the text value `name` of HKEY_CURRENT_USER `key` to `utf8`.
inline void SetUserText(const char16_t* key, const char16_t* name, const std::string& utf8) {
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr));
    const std::u16string text = platform::Utf8ToUtf16(utf8);
    RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(opened);
}

}  // namespace skellantest
