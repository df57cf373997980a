/*
 * Caches each UTF-8 text's GBK conversion in a never-freed map, so the returned pointer stays
 * valid and repeated calls return the same one.
 */
#include "HallText.h"

#include "platform/CodePage.h"

#include <map>
#include <mutex>
#include <string>

const char* HallGbk(const char* utf8) {
    static std::mutex lock;
    static auto* texts = new std::map<std::string, std::string>;
    std::lock_guard<std::mutex> guard(lock);
    auto it = texts->find(utf8);
    if (it == texts->end()) it = texts->emplace(utf8, platform::Utf8ToGbk(utf8)).first;
    return it->second.c_str();
}
