/*
 * Parses a hall address in two passes. The text after the scheme is split into a verb and a query
 * of key=value pairs, each side percent-decoded into a map. The verb then decides which exact key
 * set is allowed and which result fields are filled. Any refusal returns false and leaves out
 * unchanged.
 */
#include "HallAddress.h"

#include <strings.h>

#include <map>

namespace skellan {

namespace {

constexpr size_t kAddressMax = 4096;

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // An escape needs two characters after '%': a trailing "%4" is refused, "%41" gives 'A',
        // and '+' is copied as it stands.
        if (i + 2 >= in.size()) return false;
        int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char c = static_cast<char>(hi * 16 + lo);
        // A decoded NUL is refused, so no key or value can hold an embedded NUL.
        if (c == '\0') return false;
        out += c;
        i += 2;
    }
    return true;
}

}  // namespace

bool ParseHallAddress(const std::string& address, HallAddress& out) {
    static const std::string kScheme = "kestova-hall:";
    if (address.size() > kAddressMax || address.size() < kScheme.size()) return false;
    if (address.find('\0') != std::string::npos) return false;
    if (strncasecmp(address.c_str(), kScheme.c_str(), kScheme.size()) != 0) return false;
    std::string rest = address.substr(kScheme.size());
    // Only one leading "//" and one trailing "/" are dropped.
    if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
    const size_t question = rest.find('?');
    std::string verb = rest.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
    if (!verb.empty() && verb.back() == '/') verb.pop_back();

    std::map<std::string, std::string> params;
    size_t start = 0;
    // Runs only when a '?' is present, and then at least once even for an empty query. So "check?"
    // yields an empty pair without '=' and is refused, and a trailing '&' is refused the same way.
    while (question != std::string::npos && start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) return false;
        std::string key, value;
        if (!Decode(pair.substr(0, eq), key) || !Decode(pair.substr(eq + 1), value)) return false;
        // Keys are compared after decoding and case-sensitively; a repeated key fails here.
        if (!params.emplace(key, value).second) return false;
        start = amp + 1;
    }

    HallAddress result;
    // True only when the keys present are exactly the listed ones, with none extra and none
    // missing.
    auto only = [&](std::initializer_list<const char*> keys) {
        if (params.size() != keys.size()) return false;
        for (const char* k : keys)
            if (!params.count(k)) return false;
        return true;
    };
    if (strcasecmp(verb.c_str(), "check") == 0 && only({})) {
        result.verb = HallAddress::Verb::Check;
    } else if (strcasecmp(verb.c_str(), "about") == 0 && only({})) {
        result.verb = HallAddress::Verb::About;
    } else if (strcasecmp(verb.c_str(), "downsetup") == 0 && only({"list"})) {
        result.verb = HallAddress::Verb::DownSetup;
        result.list = params["list"];
    } else if (strcasecmp(verb.c_str(), "autologin") == 0 && only({"a", "b", "c"})) {
        result.verb = HallAddress::Verb::AutoLogin;
        result.a = params["a"];
        result.b = params["b"];
        result.c = params["c"];
    } else {
        return false;
    }
    out = result;
    return true;
}

}  // namespace skellan
