// The libX11 calls of the desktop back end, bound at run time: nothing links
// libX11, so a machine without it runs headless. Each entry has the type of
// the function its header declares; Xlib's macros (RootWindow,
// ConnectionNumber, XGetPixel, ...) read the display and image records
// directly and need no entry.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::shell::x11 {

#define OSTREL_XLIB_CALLS(X)                                                                                         \
    X(XOpenDisplay)                                                                                                  \
    X(XCloseDisplay) X(XInternAtoms) X(XGetAtomName) X(XFree) X(XFlush) X(XSync) X(XPending) X(XNextEvent)           \
        X(XCheckIfEvent) X(XIfEvent) X(XNextRequest) X(XMaxRequestSize) X(XCreateWindow) X(XDestroyWindow)           \
            X(XMapWindow) X(XMapRaised) X(XUnmapWindow) X(XMoveResizeWindow) X(XSelectInput) X(XChangeProperty)      \
                X(XDeleteProperty) X(XGetWindowProperty) X(XSendEvent) X(XGetGeometry) X(XTranslateCoordinates)      \
                    X(XSetWMNormalHints) X(XClearWindow) X(XCreateGC) X(XFreeGC) X(XCreateImage) X(XGetImage)        \
                        X(XPutImage) X(XGetVisualInfo) X(XCreateColormap) X(XFreeColormap) X(XGetSelectionOwner)     \
                            X(XSetSelectionOwner) X(XConvertSelection) X(XGrabKey) X(XUngrabKey) X(XKeysymToKeycode) \
                                X(XGetModifierMapping) X(XFreeModifiermap) X(XRefreshKeyboardMapping)

struct XLib {
#define OSTREL_XLIB_ENTRY(name) decltype(&::name) name = nullptr;
    OSTREL_XLIB_CALLS(OSTREL_XLIB_ENTRY)
#undef OSTREL_XLIB_ENTRY

    // Binds every entry; false (and nothing bound) when the library or a
    // call is missing.
    bool Load();
    // A call of the loaded library outside the list; null when missing.
    void* Symbol(const char* name) const;

private:
    void* m_library = nullptr;
};

}  // namespace platform::shell::x11
