// Window texts: stored once as UTF-16; 8-bit callers read and write code
// page 936. Also the A/W conversions of the text-bearing messages, applied
// when a caller and a window procedure speak different character forms.
#pragma once

#include "window/WindowRecord.h"

#include <string>

namespace platform::window {

std::u16string Text_FromAnsi(const char* text);
std::u16string Text_FromAnsi(const char* text, size_t length);
std::string Text_ToAnsi(const std::u16string& text);
std::u16string Text_FromWide(const WCHAR* text);

// The longest prefix of a code page 936 string that fits in `maxBytes`
// without splitting a double-byte character.
size_t Text_AnsiPrefix(const std::string& text, size_t maxBytes);

// Copies `text` into a caller's buffer of `size` units with a terminating
// NUL, truncating as WM_GETTEXT does; returns the units copied (without the NUL).
size_t Text_CopyOut(const std::string& text, char* buffer, size_t size);
size_t Text_CopyOut(const std::u16string& text, WCHAR* buffer, size_t size);

// The stored text of a valid window; false for a stale handle.
bool Text_Store(HWND hwnd, std::u16string text);
bool Text_Load(HWND hwnd, std::u16string* text);

// True for the messages whose parameters carry text or a CREATESTRUCT.
bool Text_IsTextMessage(UINT message);

// Calls `proc`, which speaks `procCharSet`, with a text message from a caller
// that speaks the other form, converting arguments and results.
LRESULT Text_CallConverted(WNDPROC proc, CharSet procCharSet, HWND hwnd, UINT message,
                           WPARAM wParam, LPARAM lParam);

}  // namespace platform::window
