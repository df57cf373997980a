/*
 * Keeps the process's window classes in one registry, reached both by case-folded name and by
 * atom, and guarded by the window system lock. Register checks a WNDCLASS, refuses a name already
 * taken once folded, hands out the next atom and stores one shared record under both keys.
 * Unregister removes both entries, but only while no window of the class remains. The A and W
 * entry points differ only in how the name text is read, and GetClassName and the class-long
 * accessors reach a class through a window's record.
 */
#include "window/WindowClass.h"
#include "kernel/Fail.h"

#include "window/WindowProc.h"
#include "window/WindowTable.h"
#include "window/WindowText.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <unordered_map>

namespace platform::window {

namespace {

// Atoms count up from here and are never reused. ATOM is 16 bits, so 0xC000 through 0xFFFF can be
// handed out, 16384 classes, before nextAtom wraps to 0 and Register refuses.
constexpr ATOM kFirstClassAtom = 0xC000;

struct ClassRegistry {
    std::unordered_map<std::u16string, ClassRef> byFoldedName;
    std::unordered_map<ATOM, ClassRef> byAtom;
    ATOM nextAtom = kFirstClassAtom;
};

// Guarded by the window system lock; never destroyed.
ClassRegistry& Registry() {
    // Allocated on first use and never freed.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

// Only ASCII a-z is folded: "Button" and "BUTTON" both become "BUTTON", while other letters keep
// their case and stay distinct.
std::u16string Fold(std::u16string name) {
    for (char16_t& c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return name;
}

std::u16string NameOf(const void* name, CharSet charSet) {
    return charSet == CharSet::Wide ? Text_FromWide(static_cast<const WCHAR*>(name))
                                    : Text_FromAnsi(static_cast<const char*>(name));
}

template <class WndClass>
ATOM Register(const WndClass* wc, CharSet charSet) {
    // Both extra-byte counts must lie in 0..kMaxExtraBytes; a null class name is refused before it
    // is read.
    if (!wc || !wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
        wc->cbClsExtra > kMaxExtraBytes || wc->cbWndExtra > kMaxExtraBytes) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    // A class can only be registered under a string; an atom value here would be read as a name
    // pointer.
    if (Class_IsAtom(wc->lpszClassName)) return Fail(ERROR_INVALID_PARAMETER, 0);
    std::u16string name = NameOf(wc->lpszClassName, charSet);
    if (name.empty()) return Fail(ERROR_INVALID_PARAMETER, 0);
    WindowLockGuard guard(Window_Lock());
    ClassRegistry& r = Registry();
    std::u16string folded = Fold(name);
    // The duplicate check uses the folded name, so registering "edit" after "Edit" fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    if (r.byFoldedName.count(folded)) return Fail(ERROR_CLASS_ALREADY_EXISTS, 0);
    // Atoms of unregistered classes are not handed out again, so a stale
    // atom never names a newer class.
    if (r.nextAtom == 0) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0);
    auto cls = std::make_shared<WindowClass>();
    cls->name = std::move(name);
    cls->atom = r.nextAtom++;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->procCharSet = charSet;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    cls->classExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    Proc_RememberLocked(cls->proc, charSet);
    // Both maps hold the same shared record, so a change made through one lookup shows through the
    // other.
    r.byFoldedName.emplace(std::move(folded), cls);
    r.byAtom.emplace(cls->atom, cls);
    return cls->atom;
}

BOOL Unregister(const void* name, CharSet charSet) {
    if (!name) return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    WindowLockGuard guard(Window_Lock());
    ClassRef cls = Class_FindLocked(name, charSet);
    if (!cls) return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    // A class is removed only when windowCount is 0. A ClassRef already held elsewhere keeps the
    // record alive after removal.
    if (cls->windowCount > 0) return Fail(ERROR_CLASS_HAS_WINDOWS, FALSE);
    Registry().byFoldedName.erase(Fold(cls->name));
    Registry().byAtom.erase(cls->atom);
    return TRUE;
}

}  // namespace

// The class is registered as wide first; the ansiProc is added under a second hold of the lock,
// and the find covers the class having been unregistered in between.
ATOM Class_RegisterSystem(const WNDCLASSW* wc, WNDPROC ansiProc) {
    ATOM atom = Register(wc, CharSet::Wide);
    if (!atom) return 0;
    WindowLockGuard guard(Window_Lock());
    auto it = Registry().byAtom.find(atom);
    if (it != Registry().byAtom.end()) {
        it->second->ansiProc = ansiProc;
        Proc_RememberLocked(ansiProc, CharSet::Ansi);
    }
    return atom;
}

ClassRef Class_FindLocked(const void* name, CharSet charSet) {
    if (!name) return nullptr;
    ClassRegistry& r = Registry();
    // Small values are looked up as atoms; anything else is read as text in the given char set and
    // folded before lookup.
    if (Class_IsAtom(name)) {
        auto it = r.byAtom.find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
        return it == r.byAtom.end() ? nullptr : it->second;
    }
    auto it = r.byFoldedName.find(Fold(NameOf(name, charSet)));
    return it == r.byFoldedName.end() ? nullptr : it->second;
}

}  // namespace platform::window

using namespace platform::window;

ATOM RegisterClassA(const WNDCLASSA* wc) { return Register(wc, CharSet::Ansi); }
ATOM RegisterClassW(const WNDCLASSW* wc) { return Register(wc, CharSet::Wide); }

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) { return Unregister(className, CharSet::Ansi); }
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) { return Unregister(className, CharSet::Wide); }

namespace {

template <class Char>
int ClassNameOf(HWND hwnd, Char* buffer, int size) {
    if (!buffer || size <= 0) return Fail(ERROR_INVALID_PARAMETER, 0);
    // An empty string is written first, so a failed look-up leaves the buffer holding "".
    buffer[0] = 0;
    std::u16string name;
    {
        WindowLockGuard guard(Window_Lock());
        WindowRef window = Window_FindLocked(hwnd);
        if (!window) {
            guard.unlock();
            return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
        }
        // The name is copied under the lock and converted and copied out after the lock is
        // released.
        name = window->windowClass->name;
    }
    if constexpr (std::is_same_v<Char, char>) {
        return static_cast<int>(Text_CopyOut(Text_ToAnsi(name), buffer, static_cast<size_t>(size)));
    } else {
        return static_cast<int>(Text_CopyOut(name, buffer, static_cast<size_t>(size)));
    }
}

}  // namespace

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) { return ClassNameOf(hwnd, buffer, size); }
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) { return ClassNameOf(hwnd, buffer, size); }

namespace {

// Only GCL_HCURSOR is served; a null `value` makes it a get. It returns the previous cursor. The
// cursor lives in the shared class record, so setting it changes it for every window of that
// class.
ULONG_PTR ClassLong(HWND hwnd, int index, const LONG_PTR* value) {
    WindowLockGuard guard(Window_Lock());
    WindowRef w = Window_FindLocked(hwnd);
    if (!w || !w->windowClass) {
        guard.unlock();
        return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    }
    if (index != GCL_HCURSOR) {
        guard.unlock();
        return Fail(ERROR_INVALID_INDEX, 0);
    }
    HCURSOR old = w->windowClass->cursor;
    if (value) w->windowClass->cursor = reinterpret_cast<HCURSOR>(*value);
    return reinterpret_cast<ULONG_PTR>(old);
}

}  // namespace

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) { return ClassLong(hwnd, index, &value); }
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) { return ClassLong(hwnd, index, &value); }
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) { return ClassLong(hwnd, index, nullptr); }
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) { return ClassLong(hwnd, index, nullptr); }
