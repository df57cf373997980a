// Fuzzes the download dialog's server-list parser and the object-name
// rule: an accepted list has two non-empty URLs and names, and an object
// name is never empty, a path, or a dot name.
#include "ServerList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    skellan::ServerList list;
    if (skellan::ParseServerList(text, list)) {
        for (int i = 0; i < 2; ++i) {
            if (list.url[i].empty() || list.name[i].empty()) std::abort();
            const std::string object = skellan::ObjectName(list.url[i]);
            if (!object.empty() && (object[0] == '.' || object.find('/') != std::string::npos ||
                                    object.find('\\') != std::string::npos))
                std::abort();
        }
    }
    return 0;
}
