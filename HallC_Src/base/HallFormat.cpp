#include "HallFormat.h"

#include "HallText.h"
#include "platform/CodePage.h"
#include "platform/classlib/ClassLib.h"

#include <cstdio>
#include <cstring>

int GetAnsiLength(const WCHAR* text) {
    if (!text || !*text) return 0;
    return static_cast<int>(platform::Utf16ToGbk(std::u16string_view(text)).size());
}

std::string FormatMoneyText(int value) {
    char buffer[64];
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

const char* FormatMoney(int value) {
    thread_local char buffer[64];
    const std::string text = FormatMoneyText(value);
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

void FitWindow(CWnd* wnd, int width, int height) {
    wnd->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
