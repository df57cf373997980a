#include "shell/x11/XLib.h"

#include <dlfcn.h>

namespace platform::shell::x11 {

bool XLib::Load() {
    if (m_library) return true;
    // The library stays loaded for the process: other connections (the
    // presenter's) may use the same copy.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool ok = true;
#define OSTREL_XLIB_BIND(name)                                      \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
    ok = ok && name != nullptr;
    OSTREL_XLIB_CALLS(OSTREL_XLIB_BIND)
#undef OSTREL_XLIB_BIND
    if (!ok) {
        *this = XLib{};
        dlclose(library);
        return false;
    }
    m_library = library;
    return true;
}

void* XLib::Symbol(const char* name) const { return m_library ? dlsym(m_library, name) : nullptr; }

}  // namespace platform::shell::x11
