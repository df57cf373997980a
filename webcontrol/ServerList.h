// The download dialog's server list as a page gives it:
// "URL1,Name1;URL2,Name2" - split at the last ';', each half at its last
// ','. Anything that is not two entries with a URL and a name is refused.
#pragma once

#include "SkellanApi.h"

#include <string>

namespace skellan {

struct SKELLAN_API ServerList {
    std::string url[2];
    std::string name[2];
};

// False (and `out` untouched) when the text is not two "URL,Name" entries.
SKELLAN_API bool ParseServerList(const std::string& text, ServerList& out);

// The object an URL names: the part after its last '/', when it is a plain
// file name ([A-Za-z0-9_-] then [A-Za-z0-9._-]*, at most 128 bytes); else "".
SKELLAN_API std::string ObjectName(const std::string& url);

}  // namespace skellan
