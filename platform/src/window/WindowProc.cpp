// Window procedures: direct calls, the default procedure, CallWindowProc.
#include "window/WindowProc.h"

#include "window/WindowTable.h"
#include "window/WindowHooks.h"
#include "window/WindowText.h"

#include "platform/Kernel.h"

#include <unordered_map>

namespace platform::window {

// Reads the procedure and its form under the lock, then calls it with the lock released, since no
// procedure may run while it is held. Only a text message whose sender speaks the other form goes
// through conversion.
LRESULT Window_CallProc(const WindowRef& window, UINT message, WPARAM wParam, LPARAM lParam,
                        CharSet caller) {
    WNDPROC proc;
    CharSet procCharSet;
    {
        WindowLockGuard guard(Window_Lock());
        proc = window->proc;
        procCharSet = window->procCharSet;
    }
    // A window without a procedure answers 0 to every message.
    if (!proc) return 0;
    // `window` is held by the caller for the whole call, so a procedure that
    // destroys its own window still runs against a live record.
    if (procCharSet != caller && Text_IsTextMessage(message)) {
        return Text_CallConverted(proc, procCharSet, window->handle, message, wParam, lParam);
    }
    return proc(window->handle, message, wParam, lParam);
}

namespace {

// Maps a procedure pointer to the form it speaks, seeded with the two default procedures so that
// CallWindowProc on them converts. The map is never freed, and callers must hold the window lock.
std::unordered_map<WNDPROC, CharSet>& KnownProcsLocked() {
    static auto* procs = new std::unordered_map<WNDPROC, CharSet>{
        {DefWindowProcA, CharSet::Ansi}, {DefWindowProcW, CharSet::Wide}};
    return *procs;
}

}  // namespace

// A null procedure is ignored. Remembering the same pointer again replaces its form.
void Proc_RememberLocked(WNDPROC proc, CharSet charSet) {
    if (proc) KnownProcsLocked()[proc] = charSet;
}

namespace {

// The form is looked up only for text messages, because other messages pass unchanged either way.
// A procedure that was never remembered is taken to speak the caller's form and is called
// directly.
LRESULT CallWindowProcImpl(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                           CharSet caller) {
    if (!proc) return 0;
    CharSet procCharSet = caller;
    if (Text_IsTextMessage(msg)) {
        // The guard ends with this block, so the procedure below runs without the lock.
        WindowLockGuard guard(Window_Lock());
        auto it = KnownProcsLocked().find(proc);
        if (it != KnownProcsLocked().end()) procCharSet = it->second;
    }
    if (procCharSet != caller) {
        return Text_CallConverted(proc, procCharSet, hwnd, msg, wParam, lParam);
    }
    return proc(hwnd, msg, wParam, lParam);
}

// A CREATESTRUCT name that is a resource ordinal (0xFFFF, id) is no text.
bool IsOrdinalName(const char* name) {
    return static_cast<unsigned char>(name[0]) == 0xFF;
}
bool IsOrdinalName(const WCHAR* name) { return name[0] == 0xFFFF; }

template <class CreateStruct>
LRESULT TakeCreateName(HWND hwnd, LPARAM lParam) {
    const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
    if (cs && cs->lpszName && !IsOrdinalName(cs->lpszName)) {
        if constexpr (std::is_same_v<CreateStruct, CREATESTRUCTA>) {
            Text_Store(hwnd, Text_FromAnsi(cs->lpszName));
        } else {
            Text_Store(hwnd, Text_FromWide(cs->lpszName));
        }
    }
    return TRUE;
}

}  // namespace

// Text messages work on the record's UTF-16 text, converted to or from the caller's form. WM_CLOSE
// destroys the window. Every other message goes to Window_User().defProc with the wide flag.
LRESULT Window_DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, CharSet charSet) {
    const bool wide = charSet == CharSet::Wide;
    switch (message) {
    case WM_NCCREATE:
        return wide ? TakeCreateName<CREATESTRUCTW>(hwnd, lParam)
                    : TakeCreateName<CREATESTRUCTA>(hwnd, lParam);
    case WM_SETTEXT: {
        std::u16string text;
        // A null lParam stores an empty text.
        if (lParam) {
            text = wide ? Text_FromWide(reinterpret_cast<const WCHAR*>(lParam))
                        : Text_FromAnsi(reinterpret_cast<const char*>(lParam));
        }
        // FALSE only when the handle no longer resolves.
        return Text_Store(hwnd, std::move(text)) ? TRUE : FALSE;
    }
    case WM_GETTEXT: {
        std::u16string text;
        // A zero size, a null buffer or a handle that no longer resolves answers 0 and writes
        // nothing.
        if (wParam == 0 || !lParam || !Text_Load(hwnd, &text)) return 0;
        if (wide) return static_cast<LRESULT>(Text_CopyOut(text, reinterpret_cast<WCHAR*>(lParam), wParam));
        // The ANSI copy stops on a character boundary and answers the bytes written, not counting
        // the terminator.
        return static_cast<LRESULT>(Text_CopyOut(Text_ToAnsi(text), reinterpret_cast<char*>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH: {
        std::u16string text;
        if (!Text_Load(hwnd, &text)) return 0;
        // The length is in the caller's units. Example: one two-byte code page 936 character
        // counts 1 for a wide caller and 2 for an ANSI one.
        return static_cast<LRESULT>(wide ? text.size() : Text_ToAnsi(text).size());
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return Window_User().defProc(hwnd, message, wParam, lParam, wide);
    }
}

}  // namespace platform::window

using namespace platform::window;

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Window_DefProc(hwnd, msg, wParam, lParam, CharSet::Ansi);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Window_DefProc(hwnd, msg, wParam, lParam, CharSet::Wide);
}

// Procedures are plain function pointers (GWLP_WNDPROC hands out no
// thunks); a text message to a procedure known to speak the other form is
// converted on the way, as a thunk would.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcImpl(proc, hwnd, msg, wParam, lParam, CharSet::Ansi);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcImpl(proc, hwnd, msg, wParam, lParam, CharSet::Wide);
}
