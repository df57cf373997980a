/*
 * Converts window text between the 8-bit code page 936 form and UTF-16, keeps it on the window
 * record, and translates text messages for procedures that speak the other form. Text_Store and
 * Text_Load take the window lock only around the record access. Text_CallConverted stages strings
 * or a CREATESTRUCT in the procedure's form, calls the procedure, and copies answers back with
 * Text_CopyOut, which does not split a character. GetWindowText and GetWindowTextLength go through
 * the procedure for a window on the calling thread's queue and otherwise read the stored text.
 * SetWindowText always sends WM_SETTEXT.
 */
#include "window/WindowText.h"
#include "kernel/Fail.h"

#include "window/MessageQueue.h"
#include "window/WindowClass.h"
#include "window/WindowProc.h"
#include "window/WindowTable.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::window {

namespace {

// Longest text a converted WM_GETTEXT will stage, whatever size a caller claims.
constexpr size_t kMaxStagedText = size_t{1} << 24;

// A zero or negative answer counts as 0, and a larger one is capped at kMaxStagedText.
size_t ClampLength(LRESULT length) {
    if (length <= 0) return 0;
    return std::min(static_cast<size_t>(length), kMaxStagedText);
}

}  // namespace

std::u16string Text_FromAnsi(const char* text, size_t length) {
    return GbkToUtf16(std::string_view(text, length));
}

std::string Text_ToAnsi(const std::u16string& text) { return Utf16ToGbk(text); }

std::u16string Text_FromAnsi(const char* text) {
    return text ? Text_FromAnsi(text, std::strlen(text)) : std::u16string();
}

std::u16string Text_FromWide(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Answers the length of the longest prefix of whole characters that fits in maxBytes. A lead byte
// at the very end counts as one byte. Example: "a" followed by a two-byte character with maxBytes
// 2: "a" brings i to 1, then 1 + 2 > 2 stops the loop, so the answer is 1.
size_t Text_AnsiPrefix(const std::string& text, size_t maxBytes) {
    // In code page 936 a byte from 0x81 up leads a two-byte character.
    size_t i = 0;
    while (i < text.size()) {
        size_t width = (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
        if (i + width > maxBytes) break;
        i += width;
    }
    return i;
}

size_t Text_CopyOut(const std::string& text, char* buffer, size_t size) {
    if (size == 0 || !buffer) return 0;
    // One unit is kept back for the terminator. The answer does not count the terminator.
    size_t n = Text_AnsiPrefix(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

size_t Text_CopyOut(const std::u16string& text, WCHAR* buffer, size_t size) {
    if (size == 0 || !buffer) return 0;
    // Example: a 5-unit text into a 3-unit buffer gives n = 2, and n drops to 1 if unit 1 is a
    // high surrogate.
    size_t n = std::min(text.size(), size - 1);
    // Never end on the first half of a surrogate pair.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// Answers false when the handle no longer resolves, leaving nothing stored.
bool Text_Store(HWND hwnd, std::u16string text) {
    WindowLockGuard guard(Window_Lock());
    WindowRef window = Window_FindLocked(hwnd);
    if (!window) return false;
    window->text = std::move(text);
    return true;
}

// The text is copied out while the lock is still held.
bool Text_Load(HWND hwnd, std::u16string* text) {
    WindowLockGuard guard(Window_Lock());
    WindowRef window = Window_FindLocked(hwnd);
    if (!window) return false;
    *text = window->text;
    return true;
}

// These messages carry text or a CREATESTRUCT in the caller's form, so they are the only ones
// converted.
bool Text_IsTextMessage(UINT message) {
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return true;
    default:
        return false;
    }
}

namespace {

// Fetches the whole text from a procedure, in its own form.
template <class Char>
std::basic_string<Char> FetchText(WNDPROC proc, HWND hwnd, size_t atMost) {
    // Asks for the length first and caps it by atMost. The buffer has one extra zeroed unit for
    // the terminator. The procedure's answer is capped at that length, so a larger claim cannot
    // read past the data. Example: length 10 with atMost 4 gives a 5-unit buffer and at most 4
    // units kept.
    size_t length = std::min(ClampLength(proc(hwnd, WM_GETTEXTLENGTH, 0, 0)), atMost);
    std::vector<Char> buffer(length + 1, Char(0));
    LRESULT got = proc(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    size_t n = std::min(ClampLength(got), length);
    return std::basic_string<Char>(buffer.data(), n);
}

LRESULT CallWithCreateStruct(WNDPROC proc, CharSet procCharSet, HWND hwnd, UINT message,
                             WPARAM wParam, LPARAM lParam) {
    // A null CREATESTRUCT passes through unconverted.
    if (!lParam) return proc(hwnd, message, wParam, lParam);
    if (procCharSet == CharSet::Wide) {
        const auto& in = *reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The converted strings stay alive in these locals until the procedure returns. A class
        // atom is passed on as it is, not converted as text.
        std::u16string name = Text_FromAnsi(in.lpszName);
        std::u16string cls = Class_IsAtom(in.lpszClass) ? u"" : Text_FromAnsi(in.lpszClass);
        CREATESTRUCTW out{in.lpCreateParams, in.hInstance, in.hMenu, in.hwndParent, in.cy, in.cx,
                          in.y, in.x, in.style, in.lpszName ? name.c_str() : nullptr,
                          Class_IsAtom(in.lpszClass) ? reinterpret_cast<LPCWSTR>(in.lpszClass)
                                                         : cls.c_str(),
                          in.dwExStyle};
        return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&out));
    }
    const auto& in = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // A null name stays null in the copy, while the local string holds only converted text.
    std::string name = Text_ToAnsi(Text_FromWide(in.lpszName));
    std::string cls = Class_IsAtom(in.lpszClass) ? "" : Text_ToAnsi(Text_FromWide(in.lpszClass));
    CREATESTRUCTA out{in.lpCreateParams, in.hInstance, in.hMenu, in.hwndParent, in.cy, in.cx,
                      in.y, in.x, in.style, in.lpszName ? name.c_str() : nullptr,
                      Class_IsAtom(in.lpszClass) ? reinterpret_cast<LPCSTR>(in.lpszClass)
                                                     : cls.c_str(),
                      in.dwExStyle};
    return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&out));
}

}  // namespace

LRESULT Text_CallConverted(WNDPROC proc, CharSet procCharSet, HWND hwnd, UINT message,
                           WPARAM wParam, LPARAM lParam) {
    const bool procWide = procCharSet == CharSet::Wide;
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
        return CallWithCreateStruct(proc, procCharSet, hwnd, message, wParam, lParam);
    case WM_SETTEXT: {
        // A null text passes through unconverted.
        if (!lParam) return proc(hwnd, message, wParam, lParam);
        if (procWide) {
            std::u16string text = Text_FromAnsi(reinterpret_cast<const char*>(lParam));
            return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
        }
        std::string text = Text_ToAnsi(Text_FromWide(reinterpret_cast<const WCHAR*>(lParam)));
        return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        // The staged size is capped at kMaxStagedText whatever size the caller claims.
        size_t room = std::min(static_cast<size_t>(wParam), kMaxStagedText);
        if (procWide) {
            // Each character takes at least one byte, so room - 1 characters suffice.
            std::u16string text = FetchText<char16_t>(proc, hwnd, room - 1);
            // Example: room 5 fetches at most 4 wide characters, which convert to at most 8 bytes.
            // Text_CopyOut then trims that to 4 bytes on a character boundary.
            return static_cast<LRESULT>(Text_CopyOut(Text_ToAnsi(text), reinterpret_cast<char*>(lParam), wParam));
        }
        // Each character takes at most two bytes.
        std::string text = FetchText<char>(proc, hwnd, 2 * (room - 1));
        return static_cast<LRESULT>(
            Text_CopyOut(Text_FromAnsi(text.data(), text.size()), reinterpret_cast<WCHAR*>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH: {
        // The length is taken by fetching the whole text and measuring it in the caller's form.
        // Example: two CJK characters from a wide procedure answer 4 to an ANSI caller.
        if (procWide) return static_cast<LRESULT>(Text_ToAnsi(FetchText<char16_t>(proc, hwnd, kMaxStagedText)).size());
        std::string text = FetchText<char>(proc, hwnd, kMaxStagedText);
        return static_cast<LRESULT>(Text_FromAnsi(text.data(), text.size()).size());
    }
    default:
        // Other messages pass unchanged.
        return proc(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::window

using namespace platform::window;

namespace {

// Owned by the calling thread: texts go through the window procedure, as
// on Windows. Another thread's window: the stored text is read directly,
// so a thread that is not pumping messages cannot block the reader.
template <class Char>
int GetText(HWND hwnd, Char* buffer, int size, CharSet charSet) {
    // A null buffer or a size of 0 or less is rejected before the buffer is touched.
    if (!buffer || size <= 0) return Fail(ERROR_INVALID_PARAMETER, 0);
    // The buffer holds an empty string even when the handle turns out not to be valid.
    buffer[0] = 0;
    WindowRef window = Window_Get(hwnd);
    if (!window) return 0;
    // A window counts as the caller's own when it shares the calling thread's queue.
    if (window->queue == Queue_Current()) {
        LRESULT n = Window_CallProc(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                    reinterpret_cast<LPARAM>(buffer), charSet);
        // A procedure's answer is not trusted beyond the buffer it was given.
        n = std::clamp<LRESULT>(n, 0, size - 1);
        // Example: an answer of 50 with size 10 is clamped to 9, and the terminator goes at index
        // 9.
        buffer[n] = 0;
        return static_cast<int>(n);
    }
    std::u16string text;
    if (!Text_Load(hwnd, &text)) return 0;
    if constexpr (std::is_same_v<Char, char>) {
        return static_cast<int>(Text_CopyOut(Text_ToAnsi(text), buffer, static_cast<size_t>(size)));
    } else {
        return static_cast<int>(Text_CopyOut(text, buffer, static_cast<size_t>(size)));
    }
}

int GetTextLength(HWND hwnd, CharSet charSet) {
    WindowRef window = Window_Get(hwnd);
    if (!window) return 0;
    if (window->queue == Queue_Current()) {
        LRESULT n = Window_CallProc(window, WM_GETTEXTLENGTH, 0, 0, charSet);
        // The answer is clamped to the range of int.
        return static_cast<int>(std::clamp<LRESULT>(n, 0, INT32_MAX));
    }
    std::u16string text;
    if (!Text_Load(hwnd, &text)) return 0;
    // Off the owning thread, the length is measured in the caller's units from the stored text.
    size_t n = charSet == CharSet::Wide ? text.size() : Text_ToAnsi(text).size();
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

BOOL SetText(HWND hwnd, const void* text, CharSet charSet) {
    WindowRef window = Window_Get(hwnd);
    if (!window) return FALSE;
    // Window_Send may wait on the owner's thread. An answer of 0, including the 0 from a window
    // retired meanwhile, becomes FALSE.
    return Window_Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), charSet) ? TRUE : FALSE;
}

}  // namespace

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return SetText(hwnd, text, CharSet::Ansi); }
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) { return SetText(hwnd, text, CharSet::Wide); }
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    return GetText(hwnd, buffer, size, CharSet::Ansi);
}
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    return GetText(hwnd, buffer, size, CharSet::Wide);
}
int GetWindowTextLengthA(HWND hwnd) { return GetTextLength(hwnd, CharSet::Ansi); }
int GetWindowTextLengthW(HWND hwnd) { return GetTextLength(hwnd, CharSet::Wide); }
