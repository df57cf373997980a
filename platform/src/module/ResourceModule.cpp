#include "platform/classlib/ResourceModule.h"

#include "module/ResourceFolders.h"

#include <mutex>
#include <set>

namespace platform::classlib {

HINSTANCE ResourceModule(const std::string& folder) {
    // The handle is the address of the folder's own entry: entries of a set
    // never move, and none is ever removed.
    static std::mutex lock;
    static auto* folders = new std::set<std::string>;
    std::lock_guard<std::mutex> guard(lock);
    const auto [entry, added] = folders->insert(folder);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<std::string*>(&*entry));
    if (added) platform::module::Module_RegisterResourceFolder(module, folder);
    return module;
}

}  // namespace platform::classlib
