// Small helpers the lobby's dialogs share: texts and sizes.
#pragma once

#include "platform/Secret.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

class CWnd;

// The text's length in bytes of code page 936 (0 for null or empty).
int GetAnsiLength(const WCHAR* text);

// The user card's money text (code page 936): 0 to 10,000,000 as digits,
// anything else in units of ten thousand with four decimals and "万"
// (negative amounts keep their sign).
std::string FormatMoneyText(int value);
// The same in a per-thread buffer that the thread's next call overwrites.
const char* FormatMoney(int value);

// A window's text in code page 936 ("" for a window not made), and back.
std::string DialogItemText(const CWnd& wnd);
void SetDialogItemText(CWnd& wnd, const std::string& text);
// The same for a secret (a password edit's text): on its way between the
// window and the caller it lives only in wiping memory.
platform::SecretText SecretItemText(HWND window);
platform::SecretText SecretItemText(const CWnd& wnd);
void SetSecretItemText(CWnd& wnd, std::string_view text);

// Sets the window's size (its outer width and height), keeping its place,
// its order and the active window.
void FitWindow(CWnd* wnd, int width, int height);
