// Byte streams into 8-bit single- and multi-line edits, as server texts and
// the clipboard reach them: typed bytes, selections, limits, pastes and
// texts set by the program. After every step the text must be whole code
// page 936, the selection on character starts, and what the user added must
// stay within the limit.
#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/Windows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool WholeGbk(const std::string& s) {
    if (s.empty()) return true;
    return MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
}

std::string Text(HWND e) {
    const int n = GetWindowTextLengthA(e);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(e, s.data(), n + 1)));
    return s;
}

void PutClipboard(const std::string& bytes) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    std::memcpy(GlobalLock(block), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const DWORD style = WS_POPUP | ((data[0] & 1) ? (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN) : ES_AUTOHSCROLL);
    HWND e = CreateWindowExA(0, "Edit", "", style, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
    if (!e) abort();
    size_t limit = SendMessageA(e, EM_GETLIMITTEXT, 0, 0);
    size_t at = 1;
    auto take = [&](size_t n) {
        std::string s;
        while (n-- && at < size) s += static_cast<char>(data[at++]);
        return s;
    };
    while (at < size) {
        const uint8_t op = data[at++];
        const size_t before = Text(e).size();
        bool userAdds = true;
        switch (op % 6) {
        case 0:
        case 1: {  // typed bytes
            const std::string typed = take(op / 6 % 8 + 1);
            for (char c : typed) SendMessageA(e, WM_CHAR, static_cast<unsigned char>(c), 0);
            // Ctrl+Z puts back the text before the last change, which may be
            // longer than a limit set since: the user adds nothing.
            if (typed.find('\x1a') != std::string::npos) userAdds = false;
            break;
        }
        case 2: {  // selection
            const std::string a = take(2);
            const int s = a.size() > 0 ? static_cast<signed char>(a[0]) : 0;
            const int t = a.size() > 1 ? static_cast<signed char>(a[1]) : 0;
            SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(s), t);
            break;
        }
        case 3: {  // limit
            const std::string a = take(1);
            SendMessageA(e, EM_LIMITTEXT, a.empty() ? 0 : static_cast<unsigned char>(a[0]), 0);
            limit = SendMessageA(e, EM_GETLIMITTEXT, 0, 0);
            userAdds = false;
            break;
        }
        case 4: {  // paste
            PutClipboard(take(op / 6 % 32).c_str());
            SendMessageA(e, WM_PASTE, 0, 0);
            break;
        }
        default: {  // a text set by the program is not bound by the limit
            SetWindowTextA(e, take(op / 6 % 32).c_str());
            userAdds = false;
            break;
        }
        }
        const std::string text = Text(e);
        if (!WholeGbk(text)) abort();
        if (userAdds && text.size() > before && text.size() > limit) abort();
        DWORD s = 0, t = 0;
        SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
        if (s > t || t > text.size()) abort();
        // Each end of the selection starts a character.
        for (DWORD end : {s, t}) {
            if (!WholeGbk(text.substr(0, end))) abort();
        }
    }
    DestroyWindow(e);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    return 0;
}
