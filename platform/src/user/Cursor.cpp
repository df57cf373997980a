// Cursors and icons: handles to record, since there is nothing to show.
#include "user/InputState.h"

#include "platform/Kernel.h"
#include "platform/classlib/Image.h"

#include <cstring>

using namespace platform::user;

namespace {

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
    if (module && id < 0x10000) return platform::classlib::LoadModuleIcon(module, static_cast<UINT>(id), cursor);
    return ResourceHandle(cursor ? 0x7C : 0x7D, name, wide);
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) { return LoadPicture(module, name, false, true); }
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) { return LoadPicture(module, name, true, true); }
HICON LoadIconA(HINSTANCE module, LPCSTR name) { return LoadPicture(module, name, false, false); }
HICON LoadIconW(HINSTANCE module, LPCWSTR name) { return LoadPicture(module, name, true, false); }

HCURSOR SetCursor(HCURSOR cursor) {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    HCURSOR old = in.cursorShape;
    in.cursorShape = cursor;
    return old;
}

HCURSOR GetCursor() {
    InputState& in = Input();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.cursorShape;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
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

namespace platform {

HCURSOR CurrentCursor() { return GetCursor(); }

}  // namespace platform
