// The folders registered as modules' resources, and the pictures in them.
#include "module/ResourceFolders.h"

#include "gdi/PictureFile.h"
#include "file/PathMap.h"
#include "platform/classlib/Image.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>

namespace platform::module {
namespace {

// Guards the map below, which ModuleFile reads and registration writes from any thread.
std::mutex g_foldersMutex;
std::map<HINSTANCE, std::string>& Folders() {
    static auto* folders = new std::map<HINSTANCE, std::string>;
    return *folders;
}

// The folder is copied under the lock and the file name built outside it: module 7's icon with no
// registered folder is "res\icon\7.ico", then converted by file::HostSpelling. The kinds,
// extensions and a 32-bit id all fit in 64 bytes.
std::string ModuleFile(HINSTANCE module, const char* kind, UINT id, const char* extension) {
    std::string folder = "res";
    {
        std::lock_guard<std::mutex> lock(g_foldersMutex);
        auto it = Folders().find(module);
        if (it != Folders().end()) folder = it->second;
    }
    char name[64];
    std::snprintf(name, sizeof name, "\\%s\\%u.%s", kind, id, extension);
    return file::HostSpelling(std::string_view(folder + name));
}

}  // namespace

void Module_RegisterResourceFolder(HINSTANCE module, const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_foldersMutex);
    Folders()[module] = folder;
}

HANDLE Module_LoadPicture(HINSTANCE module, UINT id, UINT type, int cx, int cy, UINT flags) {
    // Any type other than bitmap or cursor is read as an icon.
    const char* kind = type == IMAGE_BITMAP ? "bitmap" : (type == IMAGE_CURSOR ? "cursor" : "icon");
    const char* extension = type == IMAGE_BITMAP ? "bmp" : (type == IMAGE_CURSOR ? "cur" : "ico");
    return gdi::Picture_Load(ModuleFile(module, kind, id, extension), type, cx, cy, flags);
}

HICON Module_LoadIcon(HINSTANCE module, UINT id, bool cursor) {
    // A size of 0 with LR_DEFAULTSIZE asks for the standard icon or cursor size.
    return static_cast<HICON>(Module_LoadPicture(module, id, cursor ? IMAGE_CURSOR : IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

}  // namespace platform::module
