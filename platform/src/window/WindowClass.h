// Window classes: one process-wide namespace for A and W names, compared
// without regard to ASCII case, as Windows compares class names. Classes
// are also reachable by the atom RegisterClass returned (MAKEINTATOM).
#pragma once

#include "window/WindowRecord.h"

#include <memory>
#include <string>

namespace platform::window {

// The largest cbClsExtra/cbWndExtra accepted.
constexpr int kMaxExtraBytes = 4096;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    CharSet procCharSet = CharSet::Wide;
    // A system control's 8-bit procedure: a window created through an A
    // entry point gets it and becomes an 8-bit window.
    WNDPROC ansiProc = nullptr;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::vector<unsigned char> classExtra;
    size_t windowCount = 0;  // windows of this class not yet retired
};
using ClassRef = std::shared_ptr<WindowClass>;

// True when a class-name argument is an atom rather than a string pointer.
inline bool Class_IsAtom(const void* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Finds a class by name or atom (`name` points to 8-bit text when `charSet`
// is Ansi, to UTF-16 otherwise). Null when unknown. Lock held.
ClassRef Class_FindLocked(const void* name, CharSet charSet);

// Registers a system control class (wide procedure `wc->lpfnWndProc`) whose
// windows created through CreateWindowExA run `ansiProc` instead.
ATOM Class_RegisterSystem(const WNDCLASSW* wc, WNDPROC ansiProc);

}  // namespace platform::window
