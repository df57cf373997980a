// The clipboard, in process: data blocks by format, with CF_TEXT and
// CF_UNICODETEXT converted into each other when one is asked for.
#include "kernel/Fail.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/User.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Clipboard {
    std::mutex lock;
    bool open = false;
    DWORD openThread = 0;
    std::map<UINT, HGLOBAL> data;  // owned blocks
};

Clipboard& TheClipboard() {
    static auto* clipboard = new Clipboard;
    return *clipboard;
}

bool OpenedByCaller(Clipboard& c) { return c.open && c.openThread == GetCurrentThreadId(); }

HGLOBAL Copy(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

// Text of a block, up to its terminator or its end.
std::string NarrowText(HGLOBAL h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    size_t size = GlobalSize(h);
    std::string s(p, strnlen(p, size));
    GlobalUnlock(h);
    return s;
}

std::u16string WideText(HGLOBAL h) {
    const auto* p = static_cast<const WCHAR*>(GlobalLock(h));
    size_t units = GlobalSize(h) / sizeof(WCHAR), n = 0;
    while (n < units && p[n]) ++n;
    std::u16string s(p, n);
    GlobalUnlock(h);
    return s;
}

}  // namespace

BOOL OpenClipboard(HWND) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.open && c.openThread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    c.open = true;
    c.openThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    for (auto& [format, block] : c.data) GlobalFree(block);
    c.data.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c) || !data || GlobalSize(data) == 0) return Fail(ERROR_ACCESS_DENIED, nullptr);
    auto it = c.data.find(format);
    if (it != c.data.end() && it->second != data) GlobalFree(it->second);
    c.data[format] = data;
    // A stale conversion of the other text form would contradict the new data.
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
        auto o = c.data.find(other);
        if (o != c.data.end()) {
            GlobalFree(o->second);
            c.data.erase(o);
        }
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, nullptr);
    auto it = c.data.find(format);
    if (it != c.data.end()) return it->second;
    HGLOBAL made = nullptr;
    if (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) {
        std::string text = platform::Utf16ToGbk(WideText(c.data[CF_UNICODETEXT]));
        made = Copy(text.c_str(), text.size() + 1);
    } else if (format == CF_UNICODETEXT && c.data.count(CF_TEXT)) {
        std::u16string text = platform::GbkToUtf16(NarrowText(c.data[CF_TEXT]));
        made = Copy(text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    }
    if (made) c.data[format] = made;
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.data.count(format)) return TRUE;
    if (format == CF_TEXT) return c.data.count(CF_UNICODETEXT) ? TRUE : FALSE;
    if (format == CF_UNICODETEXT) return c.data.count(CF_TEXT) ? TRUE : FALSE;
    return FALSE;
}
