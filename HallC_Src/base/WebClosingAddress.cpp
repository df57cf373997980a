/*
 * Recognizes the closing addresses of the web-login and registration pages and takes the account
 * and password out of them. Both parsers check the host first and split the value at its first
 * '$'. The part before it is decoded with the URL-parameter codec, and the part after it is
 * percent-unescaped. `out` is written only after every check has passed.
 */
#include "WebClosingAddress.h"

#include "HallConfig.h"
#include "UrlParamCodec.h"

#include <cctype>

namespace {

// The most bytes an account or password may hold.
constexpr size_t kFieldLimit = 47;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The decoded symbol text as bytes; false when the codec refuses it.
bool DecodeValue(const std::string& symbols, const std::u16string& key, std::string& out) {
    const std::u16string wide(symbols.begin(), symbols.end());
    // Each symbol byte is widened as it is; a byte of 0x80 or more cannot be a table symbol and
    // fails the whole value.
    for (char c : symbols)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    UrlParamCodec codec;
    std::u16string clear;
    if (!codec.Decode(wide, key, clear)) return false;
    out.clear();
    for (char16_t c : clear) {
        if (c > 0xFF) return false;
        out += static_cast<char>(c);
    }
    return true;
}

bool UsableAccount(const std::string& escaped, std::string& account) {
    // The length limits apply after unescaping, so "%41" counts as one byte.
    return PercentDecode(escaped, account) && !account.empty() && account.size() <= kFieldLimit;
}

}  // namespace

bool PercentDecode(const std::string& text, std::string& out) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            result += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
        // A decoded "%00" or a literal zero byte rejects the whole text. Example: "a%41" gives
        // "aA", while "%4G" stays as it is.
        if (result.back() == '\0') return false;
    }
    out = result;
    return true;
}

bool IsAddressOnHost(const std::string& url, const std::string& host) {
    std::string scheme, urlHost, path;
    if (host.empty() || !SplitHttpUrl(url, scheme, urlHost, path)) return false;
    return Lower(urlHost) == Lower(host);
}

bool ParseWebLoginAddress(const std::string& url, const std::string& host, WebCredentials& out) {
    // The search starts at index 1, so an address that begins with "gamelogin" does not count.
    if (url.find("gamelogin", 1) == std::string::npos || !IsAddressOnHost(url, host)) return false;
    const size_t equals = url.find('=');
    if (equals == std::string::npos) return false;
    const std::string value = url.substr(equals + 1);
    const size_t dollar = value.find('$');
    if (dollar == std::string::npos) return false;
    std::string decoded;
    if (!DecodeValue(value.substr(0, dollar), WebLoginKey(), decoded)) return false;
    // The password is the third '$'-separated field of the decoded text.
    size_t start = 0;
    for (int field = 0; field < 2; ++field) {
        const size_t next = decoded.find('$', start);
        if (next == std::string::npos) return false;
        start = next + 1;
    }
    const size_t end = decoded.find('$', start);
    // With the decoded text "x$y$pw$z" the password is "pw"; when there is no third '$', the
    // password runs to the end of the text.
    const std::string password = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (password.empty() || password.size() > kFieldLimit) return false;
    std::string account;
    if (!UsableAccount(value.substr(dollar + 1), account)) return false;
    out.account = account;
    out.password = password;
    return true;
}

RegisterClosing ParseRegisterClosingAddress(const std::string& url, const std::string& host, WebCredentials& out) {
    if (url.find("FormClose.aspx", 1) == std::string::npos || !IsAddressOnHost(url, host))
        return RegisterClosing::NotYet;
    // No '=' after the first character means the page closed without a result.
    const size_t equals = url.find('=', 1);
    if (equals == std::string::npos) return RegisterClosing::Cancel;
    const std::string value = url.substr(equals + 1);
    const size_t dollar = value.find('$');
    std::string password;
    std::string decoded;
    // A password that fails to decode, is empty or is longer than 47 bytes is dropped rather than
    // refused, so the account alone can still be Accepted.
    if (DecodeValue(value.substr(0, dollar), WebParamKey(), decoded) && !decoded.empty() &&
        decoded.size() <= kFieldLimit)
        password = decoded;
    std::string account;
    // Without a '$' there is no account, whatever the password decoded to.
    if (dollar == std::string::npos || !UsableAccount(value.substr(dollar + 1), account))
        return RegisterClosing::Refused;
    out.account = account;
    out.password = password;
    return RegisterClosing::Accepted;
}
