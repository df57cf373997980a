/*
 * Converts window and dialog texts between the windows' UTF-16 and the lobby's code page 936
 * strings, formats money amounts for the user card and resizes windows. The secret variants carry
 * password text through wiping buffers in both directions.
 */
#include "HallFormat.h"

#include "HallText.h"
#include "platform/CodePage.h"
#include "platform/Message.h"
#include "platform/classlib/ClassLib.h"

#include <cstdio>
#include <cstring>

int GetAnsiLength(const WCHAR* text) {
    if (!text || !*text) return 0;
    // Converts the whole text and counts the bytes, so each two-byte character counts 2.
    return static_cast<int>(platform::Utf16ToGbk(std::u16string_view(text)).size());
}

std::string FormatMoneyText(int value) {
    char buffer[64];
    // 10000000 prints as "10000000". 12345678 gives "1234.5678万", and -5 gives "-0.0005万".
    if (value >= 0 && value <= 10000000) {
        std::snprintf(buffer, sizeof buffer, "%d", value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.4f", value / 10000.0);
    return std::string(buffer) + HallGbk("万");
}

std::string DialogItemText(const CWnd& wnd) {
    if (!wnd.m_hWnd) return {};
    CString text;
    wnd.GetWindowText(text);
    return platform::Utf16ToGbk(text.GetString());
}

void SetDialogItemText(CWnd& wnd, const std::string& text) {
    if (wnd.m_hWnd) wnd.SetWindowText(platform::GbkToUtf16(text).c_str());
}

platform::SecretText SecretItemText(HWND window) {
    // One unit is added for the terminator GetWindowTextW writes. Only the `got` units copied are
    // converted, so the result holds no terminator.
    const int units = window ? GetWindowTextLengthW(window) : 0;
    if (units <= 0) return {};
    platform::SecretText16 wide(static_cast<size_t>(units) + 1, u'\0');
    const int got = GetWindowTextW(window, wide.data(), units + 1);
    if (got <= 0) return {};
    // The first call measures the byte count and the second fills a buffer of exactly that size.
    const int bytes = WideCharToMultiByte(CP_GBK, 0, wide.data(), got, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    platform::SecretText text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_GBK, 0, wide.data(), got, text.data(), bytes, nullptr, nullptr);
    return text;
}

platform::SecretText SecretItemText(const CWnd& wnd) { return SecretItemText(wnd.m_hWnd); }

void SetSecretItemText(CWnd& wnd, std::string_view text) {
    if (!wnd.m_hWnd) return;
    platform::SecretText16 wide;
    if (!text.empty()) {
        const int size = static_cast<int>(text.size());
        const int units = MultiByteToWideChar(CP_GBK, 0, text.data(), size, nullptr, 0);
        // A text that does not convert leaves `wide` empty, so the window is cleared.
        if (units > 0) {
            wide.assign(static_cast<size_t>(units), u'\0');
            MultiByteToWideChar(CP_GBK, 0, text.data(), size, wide.data(), units);
        }
    }
    ::SetWindowTextW(wnd.m_hWnd, wide.c_str());
}

const char* FormatMoney(int value) {
    thread_local char buffer[64];
    const std::string text = FormatMoneyText(value);
    // Copies at most 63 bytes and a terminator into the per-thread buffer.
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

void FitWindow(CWnd* wnd, int width, int height) {
    wnd->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
