// The login record the login dialog fills and the frame keeps until the
// next login: which main server, the account, its passwords and the proxy
// to go through. A plain 276-byte record copied whole; texts are
// NUL-terminated code page 936. Every copy wipes its secrets (password,
// token, proxy password) when it goes.
#pragma once

#include "Base/ZType.h"
#include "platform/Secret.h"

#include <string>
#include <string_view>

struct _LOGIN_ACCOUNT_INFO {
    uint32 server;           // 0 automatic choice, n the configured "Server<n-1>"
    char account[48];
    char password[48];
    char token[48];          // a security token's dynamic password: empty or 8 bytes
    uint32 useProxy;
    uint32 proxyIp;          // first octet in the most significant byte
    uint32 proxyPort;
    char proxyUser[48];
    char proxyPassword[48];
    uint32 socksType;        // 0 direct, 2 SOCKS5, 3 HTTP proxy, 4 the browser's settings
    uint8 loginReply[16];    // what the main server handed back with the user's data

    _LOGIN_ACCOUNT_INFO();
    _LOGIN_ACCOUNT_INFO(const _LOGIN_ACCOUNT_INFO&) = default;
    _LOGIN_ACCOUNT_INFO& operator=(const _LOGIN_ACCOUNT_INFO&) = default;
    ~_LOGIN_ACCOUNT_INFO() { WipeSecrets(); }

    // Wipes the password, the token and the proxy password.
    void WipeSecrets();
    // Account and password each 1-47 bytes and terminated: the fields hold
    // 47 bytes and their zero, so a 48-byte value could not be one.
    bool IsValid() const;
    // The text, or null when empty.
    const char* GetProxyUser() const;
    const char* GetProxyPassword() const;
};
static_assert(sizeof(_LOGIN_ACCOUNT_INFO) == 276, "the login record is 276 bytes");

// The proxy-type list of the login dialog and the proxy kinds it stands
// for: 0 "不使用代理" 0, 1 "使用浏览器设置" 4, 2 "使用HTTP代理" 3, 3 "使用SOCK5代理" 2.
// Anything else maps to 0 either way.
uint32 TransIDToProxyType(int index);
int TransProxyTypeToID(uint32 type);
// The list's texts, code page 936 (null past the end).
const char* ProxyTypeText(int index);
constexpr int kProxyTypeCount = 4;

// What the login dialog's account tab holds when the user logs in; texts
// in code page 936, the secrets in wiping strings.
struct LoginForm {
    std::string account;
    platform::SecretText password;
    platform::SecretText token;
    int server = 0;             // the server list's selection, -1 for none
    int proxyIndex = 0;         // the proxy-type list's selection, -1 for none
    uint32 proxyIp = 0;
    std::string proxyPort;      // the port edit's text
    std::string proxyUser;
    platform::SecretText proxyPassword;
};

// The login checks in order, copying each field that passed into `record`
// (the fields before a failing check stay copied, as the dialog shows).
// Returns the refusal text (code page 936) or an empty text when the
// record is complete.
std::string CheckLoginForm(const LoginForm& form, int serverCount, _LOGIN_ACCOUNT_INFO& record);

// Copies `text` into a 48-byte field when it is 1-47 bytes; false (field
// untouched) otherwise.
bool CopyAccountField(char (&field)[48], std::string_view text);
