// The download dialog's server list as a page gives it:
// "URL1,Name1;URL2,Name2" - split at the last ';', each half at its last
// ','. Anything that is not two entries with a URL and a name is refused.
#pragma once

#include <string>

namespace skellan {

struct ServerList {
    std::string url[2];
    std::string name[2];
};

// False (and `out` untouched) when the text is not two "URL,Name" entries.
bool ParseServerList(const std::string& text, ServerList& out);

// The object an URL names: the part after its last '/', when it is a plain
// file name ([A-Za-z0-9_-] then [A-Za-z0-9._-]*, at most 128 bytes); else "".
std::string ObjectName(const std::string& url);

}  // namespace skellan
