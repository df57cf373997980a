// Cursors and icons: handles to record, since there is nothing to show.
#include "user/InputState.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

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

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return name ? ResourceHandle(0x7C, name, false) : nullptr; }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) { return name ? ResourceHandle(0x7C, name, true) : nullptr; }
HICON LoadIconA(HINSTANCE, LPCSTR name) { return name ? ResourceHandle(0x7D, name, false) : nullptr; }
HICON LoadIconW(HINSTANCE, LPCWSTR name) { return name ? ResourceHandle(0x7D, name, true) : nullptr; }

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

namespace platform {

HCURSOR CurrentCursor() { return GetCursor(); }

}  // namespace platform
