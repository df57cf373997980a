// The addresses the web-login and registration pages end on, which carry
// the account back to the lobby: "...gamelogin...=<encoded>$<account>" and
// "...FormClose.aspx...=<encoded>$<account>". The encoded part is the
// URL-parameter codec's text (UrlParamCodec.h); the account is
// percent-escaped.
//
// Such an address is taken only from the page's own host (the configured
// web-login or registration host, over http or https): a page the pane
// wandered to cannot log the user in with credentials of its choosing.
#pragma once

#include <string>

struct WebCredentials {
    std::string account;   // 1-47 bytes, code page 936
    std::string password;  // 0-47 bytes
};

// Percent-unescaping: "%" and two hex digits give one byte; a "%" without
// two hex digits after it stays as it is. False when a zero byte results.
bool PercentDecode(const std::string& text, std::string& out);

// True when `url` is http or https on `host` (compared without case; a
// port, when the host names one, must match too).
bool IsAddressOnHost(const std::string& url, const std::string& host);

// The web-login page's closing address. False when the address is not one
// (no "gamelogin" after its first character, another host) or what it
// carries is no valid login (account or password not 1-47 bytes).
bool ParseWebLoginAddress(const std::string& url, const std::string& host, WebCredentials& out);

enum class RegisterClosing {
    NotYet,    // not the closing address: the page goes on
    Cancel,    // the closing address without a value
    Accepted,  // `out` holds the new account (and its password when one came)
    Refused,   // a closing address whose account is unusable
};
RegisterClosing ParseRegisterClosingAddress(const std::string& url, const std::string& host, WebCredentials& out);
