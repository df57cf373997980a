// LoadImage and its kin over the drawing layer's picture decoders
// (gdi/PictureFile.h) and a module's pictures by id (module/ResourceFolders.h).
#include "platform/classlib/Image.h"

#include "file/PathMap.h"
#include "gdi/PictureFile.h"
#include "module/ResourceFolders.h"
#include "platform/User.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A name pointer below 0x10000 carries an integer resource id in the MAKEINTRESOURCE manner;
// anything higher is taken to be a string.
bool IsIntResource(const void* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

namespace platform::classlib {

HANDLE LoadImageFromMemory(const void* data, size_t size, UINT type, int cx, int cy, UINT flags) {
    return platform::gdi::Picture_Decode(data, size, type, cx, cy, flags);
}

HICON LoadModuleIcon(HINSTANCE module, UINT id, bool cursor) {
    return platform::module::Module_LoadIcon(module, id, cursor);
}

}  // namespace platform::classlib

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) return nullptr;
    // When loading from a file, the name must be a real path. It is respelled for the host file
    // system before the picture decoder opens it.
    if (flags & LR_LOADFROMFILE) {
        if (IsIntResource(name)) return nullptr;
        return platform::gdi::Picture_Load(platform::file::HostSpelling(name), type, cx, cy, flags);
    }
    // Without LR_LOADFROMFILE, a string name finds nothing and the result is null.
    if (!IsIntResource(name)) return nullptr;  // resources are named by id here
    // The id is the pointer value itself, already known to be below 0x10000.
    UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    if (!module) {
        // System cursors and icons; a null module's bitmaps are the program's.
        if (type == IMAGE_CURSOR) return LoadCursorW(nullptr, name);
        if (type == IMAGE_ICON) return LoadIconW(nullptr, name);
    }
    // Module pictures are looked up by id, and a null module's bitmaps reach this call too.
    return platform::module::Module_LoadPicture(module, id, type, cx, cy, flags);
}

HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) return nullptr;
    // An id means the same in either character width, so it takes the wide path. A narrow string
    // is honoured only as a file path.
    if (IsIntResource(name)) return LoadImageW(module, reinterpret_cast<LPCWSTR>(name), type, cx, cy, flags);
    if (!(flags & LR_LOADFROMFILE)) return nullptr;
    return platform::gdi::Picture_Load(platform::file::HostSpelling(std::string_view(name)), type, cx, cy, flags);
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
    return static_cast<HBITMAP>(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, 0));
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    return static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, 0));
}

HCURSOR LoadCursorFromFileW(LPCWSTR path) {
    // With a null module and LR_LOADFROMFILE, an id-valued path returns null instead of a system
    // cursor.
    return static_cast<HCURSOR>(LoadImageW(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
}

HCURSOR LoadCursorFromFileA(LPCSTR path) {
    return static_cast<HCURSOR>(LoadImageA(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
}
