// The login record and the login dialog's checks.
#include "LoginAccountInfo.h"

#include "ZNet2/TCPClient_Socks5.h"
#include "platform/CodePage.h"

#include <cstdlib>
#include <cstring>

namespace {

// The login record keeps the transport's proxy kinds.
using Socks = ZNet2::TCPClient_Socks5;

// The length up to the first zero, or 48 when the field has none, so an unterminated field is
// never read past its end.
size_t FieldLength(const char (&field)[48]) {
    const void* end = std::memchr(field, 0, sizeof field);
    return end ? size_t(static_cast<const char*>(end) - field) : sizeof field;
}

}  // namespace

// Every byte of the plain record starts at zero, so each text is empty and each number 0.
_LOGIN_ACCOUNT_INFO::_LOGIN_ACCOUNT_INFO() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void _LOGIN_ACCOUNT_INFO::WipeSecrets() {
    platform::WipeSecret(password, sizeof password);
    platform::WipeSecret(token, sizeof token);
    platform::WipeSecret(proxyPassword, sizeof proxyPassword);
}

bool _LOGIN_ACCOUNT_INFO::IsValid() const {
    const size_t a = FieldLength(account), p = FieldLength(password);
    return a >= 1 && a <= 47 && p >= 1 && p <= 47;
}

const char* _LOGIN_ACCOUNT_INFO::GetProxyUser() const {
    // Null both for an empty field and for one with no terminator within its 48 bytes.
    return proxyUser[0] && FieldLength(proxyUser) < sizeof proxyUser ? proxyUser : nullptr;
}

const char* _LOGIN_ACCOUNT_INFO::GetProxyPassword() const {
    return proxyPassword[0] && FieldLength(proxyPassword) < sizeof proxyPassword ? proxyPassword : nullptr;
}

// Maps the dialog's list position to the transport's proxy kind; anything outside 1-3 gives no
// proxy.
uint32 TransIDToProxyType(int index) {
    switch (index) {
    case 1: return Socks::SOCKS_TUNNEL;
    case 2: return Socks::SOCKS_HTTP;
    case 3: return Socks::SOCKS_V5;
    default: return Socks::SOCKS_NONE;
    }
}

int TransProxyTypeToID(uint32 type) {
    switch (type) {
    case Socks::SOCKS_TUNNEL: return 1;
    case Socks::SOCKS_HTTP: return 2;
    case Socks::SOCKS_V5: return 3;
    default: return 0;
    }
}

const char* ProxyTypeText(int index) {
    static const std::string texts[kProxyTypeCount] = {
        platform::Utf8ToGbk("不使用代理"), platform::Utf8ToGbk("使用浏览器设置"),
        platform::Utf8ToGbk("使用HTTP代理"), platform::Utf8ToGbk("使用SOCK5代理")};
    // The texts are converted once, on the first call.
    return index >= 0 && index < kProxyTypeCount ? texts[index].c_str() : nullptr;
}

bool CopyAccountField(char (&field)[48], std::string_view text) {
    // A zero inside the text is refused, since the field would end there.
    if (text.empty() || text.size() > 47 || text.find('\0') != std::string_view::npos) return false;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
    return true;
}

std::string CheckLoginForm(const LoginForm& form, int serverCount, _LOGIN_ACCOUNT_INFO& record) {
    if (!CopyAccountField(record.account, form.account)) return platform::Utf8ToGbk("姓名不能为空");
    if (!CopyAccountField(record.password, form.password)) return platform::Utf8ToGbk("密码不能为空");
    // A token is optional, but when given it must be exactly 8 bytes; the field is cleared first
    // so an absent token leaves no earlier one behind.
    if (!form.token.empty() && form.token.size() != 8) return platform::Utf8ToGbk("您的密保号格式无效");
    std::memset(record.token, 0, sizeof record.token);
    if (!form.token.empty()) CopyAccountField(record.token, form.token);
    // Server 0 is automatic and n the n-th configured one, so with 3 servers 0-3 pass and -1 or 4
    // are refused.
    if (form.server < 0 || form.server > serverCount) return platform::Utf8ToGbk("您选择的前台服务器无效");
    record.server = uint32(form.server);

    // Selection 0 (no proxy) or -1 (none) ends the checks with the proxy off.
    if (form.proxyIndex < 1) {
        record.useProxy = 0;
        return {};
    }
    record.socksType = TransIDToProxyType(form.proxyIndex);
    record.proxyIp = form.proxyIp;
    // The port edit's decimal value; anything that is no port counts as 0.
    char* end = nullptr;
    const unsigned long port = form.proxyPort.empty() ? 0 : std::strtoul(form.proxyPort.c_str(), &end, 10);
    // strtoul must consume the whole text: "8080" gives 8080, while "80x", "70000" or an empty
    // edit give 0.
    record.proxyPort = (end && *end == 0 && port <= 65535) ? uint32(port) : 0;
    // Every kind but 4 needs both an address and a port; without them the login goes on directly,
    // with no refusal.
    if (record.socksType != 4 && (record.proxyIp == 0 || record.proxyPort == 0)) {
        record.useProxy = 0;
        return {};
    }
    CopyAccountField(record.proxyUser, form.proxyUser);
    CopyAccountField(record.proxyPassword, form.proxyPassword);
    record.useProxy = 1;
    return {};
}
