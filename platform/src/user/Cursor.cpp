// Cursors and icons. System cursors and icons are handles standing for
// their ids; a module's own and those from files are pictures (icon
// objects). The cursor set is the process's; on a desktop the presenter
// shows it.
#include "user/InputState.h"
#include "kernel/Fail.h"
#include "module/ResourceFolders.h"
#include "window/WindowHooks.h"

#include "platform/Kernel.h"

#include <cstring>

using namespace platform::user;

namespace {

constexpr uintptr_t kCursorKind = 0x7C, kIconKind = 0x7D;

// A stable handle per resource id; named resources share one handle each
// per name hash. The handles are never dereferenced.
HICON ResourceHandle(uintptr_t kind, const void* name, bool wide) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id >= 0x10000) {
        uintptr_t hash = 5381;
        if (wide) {
            for (const WCHAR* p = static_cast<const WCHAR*>(name); *p; ++p) hash = hash * 33 + *p;
        } else {
            for (const char* p = static_cast<const char*>(name); *p; ++p) hash = hash * 33 + uint8_t(*p);
        }
        id = 0x10000 | (hash & 0xFFFF);
    }
    return reinterpret_cast<HICON>((kind << 24) | id);
}

}  // namespace

namespace {

// A module's own cursor or icon by id comes from its picture files; system
// ids (a null module) and names get the recorded handles.
HICON LoadPicture(HINSTANCE module, const void* name, bool wide, bool cursor) {
    if (!name) return nullptr;
    auto id = reinterpret_cast<uintptr_t>(name);
    if (module && id < 0x10000) return platform::module::Module_LoadIcon(module, static_cast<UINT>(id), cursor);
    return ResourceHandle(cursor ? kCursorKind : kIconKind, name, wide);
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) { return LoadPicture(module, name, false, true); }
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) { return LoadPicture(module, name, true, true); }
HICON LoadIconA(HINSTANCE module, LPCSTR name) { return LoadPicture(module, name, false, false); }
HICON LoadIconW(HINSTANCE module, LPCWSTR name) { return LoadPicture(module, name, true, false); }

HCURSOR SetCursor(HCURSOR cursor) {
    InputState& in = Input();
    HCURSOR old;
    {
        std::lock_guard<std::mutex> guard(in.lock);
        old = in.cursorShape;
        in.cursorShape = cursor;
    }
    // Windows choose their cursor on every move of the pointer; the screen
    // hears of a change only.
    if (old != cursor && platform::window::Window_Presenting()) platform::window::Window_Present().cursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.cursorShape;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    *point = in.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    in.cursor = POINT{x, y};
    return TRUE;
}

int ShowCursor(BOOL show) {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    in.cursorShowCount += show ? 1 : -1;
    return in.cursorShowCount;
}

namespace platform::user {

UINT Input_SystemCursorId(HCURSOR cursor) {
    const auto value = reinterpret_cast<uintptr_t>(cursor);
    if ((value >> 24) != kCursorKind || (value & 0xFFFFFF) >= 0x10000) return 0;
    return static_cast<UINT>(value & 0xFFFF);
}

}  // namespace platform::user

namespace platform {

HCURSOR CurrentCursor() { return GetCursor(); }

}  // namespace platform
