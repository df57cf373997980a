// The readers of the account files and the recent-games file. The first
// byte picks the reader; the rest is the file body.
#include "AccountFiles.h"
#include "RecentGames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Byte 0 is only the selector. A one-byte input gives an empty body.
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The selector is taken modulo 4. Residue 3 falls to the default, which is the recent-games
    // reader.
    switch (data[0] % 4) {
    case 0: {
        LastLoginInfo info;
        ParseLastInfo(body, info);
        // Each parsed field must end with a NUL inside its buffer. Formatting must give exactly
        // kLastInfoSize bytes, whatever was parsed.
        if (std::strlen(info.proxyUser) >= kAccountFieldSize || std::strlen(info.account) >= kAccountFieldSize ||
            std::strlen(info.proxyPassword) >= kAccountFieldSize || FormatLastInfo(info).size() != kLastInfoSize)
            std::abort();
        break;
    }
    case 1: {
        char account[kAccountFieldSize] = {};
        char password[kAccountFieldSize] = {};
        // The buffers are checked only when the parse reports success.
        if (ParseUserDat(body, account, password) &&
            (std::strlen(account) >= kAccountFieldSize || std::strlen(password) >= kAccountFieldSize))
            std::abort();
        break;
    }
    case 2: {
        char account[kAccountFieldSize] = {};
        // A name the reader accepts must also pass IsAccountName.
        if (ParseLastUser(body, account) && !IsAccountName(account)) std::abort();
        break;
    }
    default: {
        const auto entries = RecentGames::Parse(body);
        if (entries.size() > RecentGames::kMaxEntries) std::abort();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].gameId == 0 || (i > 0 && entries[i - 1].useCount > entries[i].useCount)) std::abort();
        break;
    }
    }
    return 0;
}
