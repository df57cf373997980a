// The clipboard: data blocks by format, in the order they were placed, with
// CF_TEXT and CF_UNICODETEXT converted into each other when one is asked
// for.
//
// With a desktop (SharedClipboard.h) it is the clipboard the user's other
// programs share. Closing it after a change makes the program the desktop
// clipboard's owner, offering its text (line ends as the desktop writes
// them, "\n"); other formats stay in the program. Opening it asks the
// desktop whether that still holds: once another program has copied, our
// blocks are gone, as on Windows, and the other program's text is what
// GetClipboardData, IsClipboardFormatAvailable and EnumClipboardFormats
// see, read once per opening (with "\r\n" line ends) and kept as blocks of
// the clipboard until it is opened again. Reading waits for the other
// program for a bounded time and fails empty-handed when it does not answer.
#include "user/SharedClipboard.h"

#include "kernel/Fail.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/User.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using platform::user::SharedClipboard;

std::shared_ptr<SharedClipboard> NoSharedClipboard() { return nullptr; }

// Constant-initialised, so a clipboard call made during another file's
// static initialisation finds none rather than a null pointer.
std::shared_ptr<SharedClipboard> (*g_sharedClipboard)() = NoSharedClipboard;

struct Entry {
    UINT format;
    HGLOBAL block;  // owned
};

struct Clipboard {
    std::mutex lock;
    bool open = false;
    DWORD openThread = 0;
    std::vector<Entry> data;  // in the order placed
    bool changed = false;     // emptied or set during this opening
    // With a desktop: the ownership our blocks were offered under (0: none
    // was granted, so they are only the program's), and whether another
    // program owns the clipboard during this opening.
    uint64_t token = 0;
    bool theirs = false;
    bool theirTextRead = false;  // their text was asked for in this opening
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

HGLOBAL WideBlock(const std::u16string& text) { return Copy(text.c_str(), (text.size() + 1) * sizeof(WCHAR)); }
HGLOBAL NarrowBlock(const std::string& text) { return Copy(text.c_str(), text.size() + 1); }

std::vector<Entry>::iterator Find(Clipboard& c, UINT format) {
    return std::find_if(c.data.begin(), c.data.end(), [&](const Entry& e) { return e.format == format; });
}
bool Has(Clipboard& c, UINT format) { return Find(c, format) != c.data.end(); }

void FreeAll(Clipboard& c) {
    for (Entry& e : c.data) GlobalFree(e.block);
    c.data.clear();
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

// "\r\n" as the desktop writes it, "\n"; and back.
std::string UnixLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}
std::string WindowsLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Whether the desktop's clipboard is another program's now. Lock held, the
// clipboard not open: our blocks, once another program took over, are gone.
bool SettleOwner(Clipboard& c, SharedClipboard* desktop) {
    if (!desktop) return false;
    if (c.token && !desktop->OwnsClipboard(c.token)) {
        FreeAll(c);
        c.token = 0;
    }
    // Blocks the desktop never took (it did not answer) stay the program's.
    return c.token == 0 && c.data.empty();
}

// Another program's text into the clipboard's blocks, once per opening.
// Lock held, opened by the caller, theirs.
void ReadTheirText(Clipboard& c, SharedClipboard& desktop) {
    if (c.theirTextRead) return;
    c.theirTextRead = true;
    std::string utf8;
    if (!desktop.ReadClipboardText(utf8)) return;
    const std::u16string wide = platform::Utf8ToUtf16(WindowsLines(utf8));
    if (HGLOBAL w = WideBlock(wide)) c.data.push_back(Entry{CF_UNICODETEXT, w});
    if (HGLOBAL n = NarrowBlock(platform::Utf16ToGbk(wide))) c.data.push_back(Entry{CF_TEXT, n});
}

// Offers the program's blocks to the desktop. Lock held.
void Publish(Clipboard& c, SharedClipboard& desktop) {
    std::string text;
    bool hasText = true;
    if (auto w = Find(c, CF_UNICODETEXT); w != c.data.end())
        text = platform::Utf16ToUtf8(WideText(w->block));
    else if (auto n = Find(c, CF_TEXT); n != c.data.end())
        text = platform::GbkToUtf8(NarrowText(n->block));
    else
        hasText = false;
    text = UnixLines(text);
    c.token = desktop.OwnClipboard(hasText ? &text : nullptr);
}

}  // namespace

namespace platform::user {

std::shared_ptr<SharedClipboard> User_SharedClipboard() { return g_sharedClipboard(); }

void User_InstallSharedClipboard(std::shared_ptr<SharedClipboard> (*source)()) {
    g_sharedClipboard = source ? source : NoSharedClipboard;
}

}  // namespace platform::user

BOOL OpenClipboard(HWND) {
    const std::shared_ptr<SharedClipboard> desktop = platform::user::User_SharedClipboard();
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.open && c.openThread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!c.open && desktop) {
        // Their text of an earlier opening may have changed since.
        if (c.theirs) FreeAll(c);
        c.theirs = SettleOwner(c, desktop.get());
        c.theirTextRead = false;
    }
    if (!c.open) c.changed = false;
    c.open = true;
    c.openThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard() {
    const std::shared_ptr<SharedClipboard> desktop = platform::user::User_SharedClipboard();
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (c.changed && desktop) Publish(c, *desktop);
    c.changed = false;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    FreeAll(c);
    c.theirs = false;
    c.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c) || !data || GlobalSize(data) == 0) return Fail(ERROR_ACCESS_DENIED, nullptr);
    if (c.theirs) {
        // Placing data makes it the program's clipboard: their text goes.
        FreeAll(c);
        c.theirs = false;
    }
    auto it = Find(c, format);
    if (it != c.data.end()) {
        if (it->block != data) GlobalFree(it->block);
        it->block = data;
    } else {
        c.data.push_back(Entry{format, data});
    }
    // A stale conversion of the other text form would contradict the new data.
    if (IsText(format)) {
        auto other = Find(c, format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT);
        if (other != c.data.end()) {
            GlobalFree(other->block);
            c.data.erase(other);
        }
    }
    c.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    const std::shared_ptr<SharedClipboard> desktop = platform::user::User_SharedClipboard();
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_ACCESS_DENIED, nullptr);
    if (c.theirs && desktop && IsText(format)) ReadTheirText(c, *desktop);
    auto it = Find(c, format);
    if (it != c.data.end()) return it->block;
    HGLOBAL made = nullptr;
    if (format == CF_TEXT && Has(c, CF_UNICODETEXT)) {
        made = NarrowBlock(platform::Utf16ToGbk(WideText(Find(c, CF_UNICODETEXT)->block)));
    } else if (format == CF_UNICODETEXT && Has(c, CF_TEXT)) {
        made = WideBlock(platform::GbkToUtf16(NarrowText(Find(c, CF_TEXT)->block)));
    }
    if (made) c.data.push_back(Entry{format, made});
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    const std::shared_ptr<SharedClipboard> desktop = platform::user::User_SharedClipboard();
    Clipboard& c = TheClipboard();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // An opening decided whose clipboard it is; otherwise it is decided now.
        const bool theirs = c.open ? c.theirs : (desktop && (c.theirs || SettleOwner(c, desktop.get())));
        if (!theirs || (c.open && c.theirTextRead)) {
            if (Has(c, format)) return TRUE;
            if (format == CF_TEXT) return Has(c, CF_UNICODETEXT) ? TRUE : FALSE;
            if (format == CF_UNICODETEXT) return Has(c, CF_TEXT) ? TRUE : FALSE;
            return FALSE;
        }
        if (!IsText(format)) return FALSE;
    }
    // Asked of the owner without holding the clipboard.
    return desktop->ClipboardHasText() ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
    const std::shared_ptr<SharedClipboard> desktop = platform::user::User_SharedClipboard();
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenedByCaller(c)) return Fail(ERROR_CLIPBOARD_NOT_OPEN, 0u);
    if (c.theirs && desktop) ReadTheirText(c, *desktop);
    // The formats placed, in order, then the text form made on request.
    std::vector<UINT> formats;
    for (const Entry& e : c.data) formats.push_back(e.format);
    if (Has(c, CF_UNICODETEXT) && !Has(c, CF_TEXT)) formats.push_back(CF_TEXT);
    if (Has(c, CF_TEXT) && !Has(c, CF_UNICODETEXT)) formats.push_back(CF_UNICODETEXT);
    auto it = format == 0 ? formats.begin() : std::find(formats.begin(), formats.end(), format);
    if (format != 0 && it != formats.end()) ++it;
    if (it == formats.end()) return Fail(ERROR_SUCCESS, 0u);
    return *it;
}
