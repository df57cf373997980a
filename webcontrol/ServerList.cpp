/*
 * Parses a two-entry server list written as url,name;url,name, and derives a download's file name
 * from its URL.
 */
#include "ServerList.h"

namespace skellan {

namespace {

bool SplitEntry(const std::string& half, std::string& url, std::string& name) {
    const size_t comma = half.rfind(',');
    if (comma == std::string::npos) return false;
    url = half.substr(0, comma);
    name = half.substr(comma + 1);
    return !url.empty() && !name.empty();
}

bool IsNameChar(char c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') return true;
    return !first && c == '.';
}

}  // namespace

bool ParseServerList(const std::string& text, ServerList& out) {
    const size_t semicolon = text.rfind(';');
    if (semicolon == std::string::npos) return false;
    ServerList list;
    if (!SplitEntry(text.substr(0, semicolon), list.url[0], list.name[0])) return false;
    if (!SplitEntry(text.substr(semicolon + 1), list.url[1], list.name[1])) return false;
    out = list;
    return true;
}

std::string ObjectName(const std::string& url) {
    const size_t slash = url.rfind('/');
    const std::string object = slash == std::string::npos ? url : url.substr(slash + 1);
    if (object.empty() || object.size() > 128) return {};
    for (size_t i = 0; i < object.size(); ++i)
        if (!IsNameChar(object[i], i == 0)) return {};
    return object;
}

}  // namespace skellan
