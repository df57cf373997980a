// The login dialog's remembered choices and accounts, in the installation:
// "lastinfo.dat" (the last choices), "user\<account>\user.dat" (a
// remembered password) and the one-shot hand-over "lastuser.dat" (an
// account to show next, written by another program). The formats are kept
// as other installations have them: 32-bit little-endian numbers, 8-bit
// texts, no header.
//
// The stored password is only bit-inverted and the proxy password is in
// the clear: this is no protection, so the account folders are made 0700
// and the files 0600, and a password is only stored while the user asks
// for it to be remembered.
//
// Account names become folder names: a name is accepted only as one plain
// component (see IsAccountName). Stored lengths above 48 are refused
// rather than cut.
#pragma once

#include "Base/ZType.h"
#include "platform/Secret.h"

#include <string>
#include <string_view>
#include <vector>

constexpr size_t kAccountFieldSize = 48;  // 47 bytes and the terminating zero

// "lastinfo.dat", 172 bytes in this order. The proxy password is wiped
// when the record goes.
struct LastLoginInfo {
    LastLoginInfo() = default;
    LastLoginInfo(const LastLoginInfo&) = default;
    LastLoginInfo& operator=(const LastLoginInfo&) = default;
    ~LastLoginInfo();

    uint32 tab = 0;        // 0 account tab, 1 web-login tab
    uint32 server = 0;
    uint32 useProxy = 0;
    uint32 socksType = 0;
    uint32 proxyIp = 0;
    uint32 proxyPort = 0;
    char proxyUser[kAccountFieldSize] = {};
    char proxyPassword[kAccountFieldSize] = {};
    uint32 remember = 0;
    char account[kAccountFieldSize] = {};
};
constexpr size_t kLastInfoSize = 172;

// One plain folder name of 1-47 bytes: no separator, drive, wildcard,
// control character, "." or "..", and no trailing dot or blank (which
// Windows would drop, making two names one folder).
bool IsAccountName(const char* account);

// Parsers of the file bodies, for the file functions below and the fuzzer.
// A body shorter than its fields leaves the later fields as they were;
// texts always end terminated. The bodies made hold passwords, so they
// are wiping strings.
void ParseLastInfo(std::string_view bytes, LastLoginInfo& info);
platform::SecretText FormatLastInfo(const LastLoginInfo& info);
// "user.dat": false (buffers untouched) when a stored size is 0 or above
// 48; else the password is inverted back and the name copied.
bool ParseUserDat(std::string_view bytes, char account[kAccountFieldSize], char password[kAccountFieldSize]);
platform::SecretText FormatUserDat(const char* account, const char* password);
// "lastuser.dat": false when the length is above 48 or the name is not an
// account name; `account` is set only on success.
bool ParseLastUser(std::string_view bytes, char account[kAccountFieldSize]);

// File operations relative to the current directory. Each returns 1 when
// its file could be opened, else 0.
int SaveServerInfo(const LastLoginInfo& info);
int LoadServerInfo(LastLoginInfo& info);
// Creates "user\<account>" and writes "user.dat" (0 for a refused name or
// a password of more than 47 bytes).
int SaveAccount(const char* account, const char* password);
// Reads "user\<account>\user.dat" for the account named in `account`.
int LoadAccount(char account[kAccountFieldSize], char password[kAccountFieldSize]);
// Deletes "user\<account>\user.dat" (the remember box was cleared).
int ForgetAccountPassword(const char* account);
// The account folders under "user\", sorted.
std::vector<std::string> LoadAllUser();
// Removes "user\<account>" with everything in it, only for a name that is
// one of `listed` (the dialog's account list). Returns whether the folder went.
bool DeleteAccountDirectory(const char* account, const std::vector<std::string>& listed);
// Reads "lastuser.dat" when it exists and deletes it whatever it held.
// `account` is zeroed first and holds the name on success.
bool TakeLastUser(char account[kAccountFieldSize]);
