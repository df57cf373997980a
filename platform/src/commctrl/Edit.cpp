// The "Edit" control. Text is kept as units: code page 936 bytes for a
// window created through the A entry, UTF-16 units for a W one. Every
// stored text is whole (no broken double-byte character, no lone
// surrogate), and every position the control hands out or keeps is the
// start of a character, so nothing a user does can split one.
//
// Any edit may hold a password, so the units live in wiping strings
// (platform::SecretText16): the text, its undo copy and the texts on their
// way in leave nothing behind when they change or go. A password edit
// (one with a password character) keeps no undo copy at all, and its text
// stays out of the window record, which another thread reads: there it is
// empty, as a Windows password edit gives other programs nothing.
#include "commctrl/Common.h"
#include "commctrl/Controls.h"
#include "window/InputContext.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/Secret.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::commctrl {

namespace {

// Default number of units an edit accepts until EM_LIMITTEXT changes it; Replace measures it
// against the text's unit count, so a code page 936 edit counts bytes and a wide one counts UTF-16
// units.
constexpr size_t kDefaultLimit = 0x7FFE;
// Ceiling for EM_LIMITTEXT, and the limit a wParam of zero selects.
constexpr size_t kMaxLimit = 0x7FFFFFFE;
// Pixels kept clear at the left and right of the client area by FormatRect.
constexpr int kMargin = 2;

using Units = platform::SecretText16;

// Bytes 0x81 through 0xFE open a two-byte code page 936 character; CharLen, Clean and OnChar all
// use this one test, so they agree on where a character starts.
bool IsLead(char16_t b) { return b >= 0x81 && b <= 0xFE; }

// Whether a code page 936 character (one byte, or lead and trail) exists.
bool ValidGbk(unsigned lead, unsigned trail, bool pair) {
    // Per-thread cache of conversion results: slots 0..255 hold single bytes and slots 256 and up
    // hold lead/trail pairs. Each entry starts at 0 and is filled once, so a given byte or pair
    // reaches MultiByteToWideChar only once per thread.
    thread_local std::vector<unsigned char> known(65536 + 256, 0);  // 0 unknown, 1 valid, 2 invalid
    // Example: lead 0x81 with trail 0x40 gives key 256 + 0x8140, which lies above every
    // single-byte key and so never collides with one.
    const size_t key = pair ? 256 + (lead << 8 | trail) : lead;
    if (!known[key]) {
        char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        WCHAR out[4];
        // MB_ERR_INVALID_CHARS makes the call return 0 for a sequence the code page rejects; a
        // result of U+FFFD is also counted as invalid.
        int n = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, bytes, pair ? 2 : 1, out, 4);
        known[key] = n > 0 && out[0] != 0xFFFD ? 1 : 2;
    }
    return known[key] == 1;
}

// One display line as a half-open range of units; a CR LF break lies outside it, between end and
// the next line's start.
struct Line {
    size_t start;
    size_t end;  // before the line break, if any
};

// Per-window state, created on WM_NCCREATE and freed on WM_NCDESTROY. Positions are unit indexes
// into text; anchor is the fixed end of the selection and caret the moving end, and either may be
// the smaller.
struct Edit {
    HWND hwnd = nullptr;
    bool ansi = false;
    Units text;
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    // Set by OnChar when a half arrives in its own WM_CHAR; the next WM_CHAR either completes it
    // or discards it, and focus loss and WM_SETTEXT clear it.
    char16_t pending = 0;  // a lead byte or high surrogate waiting for its pair
    WCHAR passwordChar = 0;
    HFONT font = nullptr;
    bool modified = false;
    bool focused = false;
    bool tracking = false;
    // Horizontal pixel offset, used only by a single-line edit (LineLeft ignores it when
    // multi-line); topLine plays the same part vertically for a multi-line edit.
    int xScroll = 0;
    size_t topLine = 0;
    std::vector<Line> lines;
    // Has one more entry than text has units. The second unit of a two-unit character holds the x
    // after that character, so xOf[end] - xOf[start] always gives a width.
    std::vector<int> xOf;  // x of each unit position within its line
    int lineHeight = 16;
    bool canUndo = false;
    Units undoText;  // never for a password edit
    size_t undoAnchor = 0, undoCaret = 0;

    // Read from the window on each call, so changes such as EM_SETREADONLY are seen at once.
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
    bool Password() const { return passwordChar != 0; }
    bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
    size_t SelStart() const { return std::min(anchor, caret); }
    size_t SelEnd() const { return std::max(anchor, caret); }

    // Units of the character starting at `pos`.
    size_t CharLen(size_t pos) const {
        // Zero at or past the end; Next and Layout take max(1, ...) so they still advance.
        if (pos >= text.size()) return 0;
        if (pos + 1 < text.size()) {
            const char16_t c = text[pos], d = text[pos + 1];
            // CR LF counts as one character, so the caret can never rest between the two.
            if (c == u'\r' && d == u'\n') return 2;
            // In a byte edit a lead byte always takes the next unit; Clean admits a lead only
            // together with a valid trail, so stored text keeps the two paired.
            if (ansi ? IsLead(c) : (c >= 0xD800 && c < 0xDC00 && d >= 0xDC00 && d < 0xE000)) return 2;
        }
        return 1;
    }
    // The start of the character holding `pos` (pos itself when it starts one).
    size_t Snap(size_t pos) const {
        pos = std::min(pos, text.size());
        size_t at = 0;
        while (at < pos) {
            size_t next = at + CharLen(at);
            if (next > pos) return at;
            at = next;
        }
        return at;
    }
    size_t Prev(size_t pos) const {
        if (pos == 0) return 0;
        return Snap(pos - 1);
    }
    // Moves one whole character forward and stops at the text's end.
    size_t Next(size_t pos) const { return std::min(text.size(), pos + std::max<size_t>(1, CharLen(pos))); }

    // Builds the units from..to as UTF-16 for measuring and drawing. A password edit produces one
    // password character per character, whatever its length in units, so neither measuring nor
    // drawing ever sees the real text.
    std::u16string Wide(size_t from, size_t to) const {
        if (passwordChar) {
            std::u16string stars;
            for (size_t at = from; at < to; at += std::max<size_t>(1, CharLen(at))) stars += passwordChar;
            return stars;
        }
        if (!ansi) return std::u16string(text.data() + from, to - from);
        std::string bytes;
        for (size_t i = from; i < to; ++i) bytes += static_cast<char>(text[i]);
        // Stored units of a byte edit are single bytes; they are narrowed back to bytes before
        // conversion.
        return GbkToUtf16(bytes);
    }
};

// Null until WM_NCCREATE attaches the state and again after WM_NCDESTROY frees it.
Edit* Get(HWND hwnd) { return StateOf<Edit>(hwnd); }

// Every edit's state until its window is destroyed. A window still open when
// the process ends (the toolkit's shared editor lives as long as the process)
// keeps its state to the end, as its window does; the set is never freed.
struct LiveEdits {
    std::mutex lock;
    std::unordered_set<Edit*> edits;
};
LiveEdits& Live() {
    static LiveEdits* live = new LiveEdits;
    return *live;
}
// Both Track and Untrack hold the set's mutex, so edits on different threads can register and
// leave at the same time.
void Track(Edit* e) {
    std::lock_guard<std::mutex> hold(Live().lock);
    Live().edits.insert(e);
}
void Untrack(Edit* e) {
    std::lock_guard<std::mutex> hold(Live().lock);
    Live().edits.erase(e);
}

// Keeps whole characters of `in` (units of the window's form), dropping
// invalid bytes, lone surrogates and NULs.
Units Clean(const Edit& e, const Units& in) {
    Units out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c == 0) continue;
        if (e.ansi) {
            // A byte edit's units come from bytes, so anything above 0xFF cannot be part of its
            // text.
            if (c > 0xFF) continue;
            if (c < 0x80) {
                out += c;
            } else if (IsLead(c) && i + 1 < in.size() && in[i + 1] <= 0xFF && ValidGbk(c, in[i + 1], true)) {
                out += c;
                out += in[++i];
            } else if (!IsLead(c) && ValidGbk(c, 0, false)) {
                out += c;
            }
        } else if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
                out += c;
                out += in[++i];
            }
        } else if (!(c >= 0xDC00 && c < 0xE000)) {
            out += c;
        }
    }
    return out;
}

// Widens each byte to a unit of the same value (0..255), which is the form a byte edit stores.
Units FromAnsi(const char* s, size_t n) {
    Units units;
    for (size_t i = 0; i < n; ++i) units += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
    return units;
}

// Reads a NUL-terminated string of the window's character form; a zero lParam gives empty text.
Units FromArg(const Edit& e, LPARAM lParam) {
    if (!lParam) return {};
    if (e.ansi) {
        const char* s = reinterpret_cast<const char*>(lParam);
        return FromAnsi(s, std::strlen(s));
    }
    return Units(reinterpret_cast<const WCHAR*>(lParam));
}

// Parent notification through WM_COMMAND, with the control ID in the low word and the EN_ code in
// the high word; with no parent nothing is sent.
void Notify(Edit& e, WORD code) {
    HWND parent = GetParent(e.hwnd);
    if (!parent) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetWindowLongW(e.hwnd, GWLP_ID), code),
                 reinterpret_cast<LPARAM>(e.hwnd));
}

// The area text is laid out in. Example for a single line: client height 24 and lineHeight 16 move
// the top down by 4, centering the row; a multi-line edit drops it by one pixel.
RECT FormatRect(const Edit& e) {
    RECT r;
    GetClientRect(e.hwnd, &r);
    r.left += kMargin;
    r.right -= kMargin;
    if (e.Multi()) {
        r.top += 1;
    } else {
        const int h = r.bottom - r.top;
        if (h > e.lineHeight) r.top += (h - e.lineHeight) / 2;
    }
    // Keeps the rectangle from inverting on a very small window, so widths computed from it are
    // never negative.
    r.bottom = std::max(r.top, r.bottom);
    r.right = std::max(r.left, r.right);
    return r;
}

HFONT FontOf(const Edit& e) { return e.font ? e.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures every character and breaks the text into lines (hard breaks,
// and word wrap in a multi-line edit without ES_AUTOHSCROLL).
void Layout(Edit& e) {
    platform::WindowDc window(e.hwnd);
    const HDC dc = window.get();
    platform::SelectedObject font(dc, FontOf(e));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // At least 1 pixel, because PointToPos, VisibleLines and others divide by it.
    e.lineHeight = std::max<int>(1, tm.tmHeight);
    const RECT fr = FormatRect(e);
    const int width = fr.right - fr.left;
    const bool multi = e.Multi();
    const bool wrap = multi && !(e.Style() & ES_AUTOHSCROLL);
    e.lines.clear();
    e.xOf.assign(e.text.size() + 1, 0);
    size_t lineStart = 0;
    int x = 0;
    // Records the position just after a space so a wrap can break there; breaking there leaves the
    // space at the end of the earlier line.
    size_t lastSpace = std::u16string::npos;  // unit after the last space of the line
    size_t at = 0;
    // Ends the current line at pos and moves the characters already measured from pos to at onto a
    // new line, rebasing their x to start from 0 while keeping each width.
    auto breakBefore = [&](size_t pos) {
        e.lines.push_back(Line{lineStart, pos});
        lineStart = pos;
        // Re-measure what moves to the new line.
        x = 0;
        for (size_t p = pos; p < at;) {
            size_t n = std::max<size_t>(1, e.CharLen(p));
            const int w = e.xOf[p + n] - e.xOf[p];
            e.xOf[p] = x;
            x += w;
            p += n;
        }
        lastSpace = std::u16string::npos;
    };
    while (at < e.text.size()) {
        const size_t n = std::max<size_t>(1, e.CharLen(at));
        const char16_t c = e.text[at];
        // Only a multi-line edit treats CR or LF as a break; CR LF is one character here, so it
        // ends one line, not two.
        if (multi && (c == u'\r' || c == u'\n')) {
            e.xOf[at] = x;
            e.lines.push_back(Line{lineStart, at});
            at += n;
            lineStart = at;
            x = 0;
            lastSpace = std::u16string::npos;
            continue;
        }
        std::u16string glyph = e.Wide(at, at + n);
        SIZE size{0, 0};
        if (c == u'\t') {
            // A tab is given the width of four spaces, and Draw leaves its place blank.
            GetTextExtentPoint32W(dc, u"    ", 4, &size);
        } else {
            GetTextExtentPoint32W(dc, glyph.data(), static_cast<int>(glyph.size()), &size);
        }
        // A space never triggers a wrap, so trailing spaces may run past the right edge. x > 0
        // ensures a single wide character still gets a line of its own rather than looping.
        if (wrap && x > 0 && x + size.cx > width && c != u' ') {
            // Breaks after the last space when that space is inside this line; otherwise the word
            // is split before the current character.
            breakBefore(lastSpace != std::u16string::npos && lastSpace > lineStart ? lastSpace : at);
        }
        e.xOf[at] = x;
        x += size.cx;
        // Trailing units of a two-unit character take the x after it, so a width measured from
        // either unit of the character comes out the same.
        for (size_t k = 1; k < n; ++k) e.xOf[at + k] = x;
        at += n;
        e.xOf[at] = x;
        if (c == u' ') lastSpace = at;
    }
    e.xOf[e.text.size()] = x;
    // The final line is always pushed, so lines is never empty after Layout, even for empty text.
    e.lines.push_back(Line{lineStart, e.text.size()});
}

size_t LineOf(const Edit& e, size_t pos) {
    for (size_t i = 0; i < e.lines.size(); ++i) {
        const Line& l = e.lines[i];
        const bool last = i + 1 == e.lines.size();
        if (pos < e.lines[std::min(i + 1, e.lines.size() - 1)].start || last) {
            if (pos >= l.start) return i;
        }
    }
    return e.lines.empty() ? 0 : e.lines.size() - 1;
}

int LineWidth(const Edit& e, const Line& l) { return e.xOf[l.end] - e.xOf[l.start]; }

// Screen x where the line's first character goes: the format rect's left, moved for ES_CENTER or
// ES_RIGHT, minus the horizontal scroll. Example: width 100 and a 40-pixel line centred start 30
// pixels in.
int LineLeft(const Edit& e, const Line& l) {
    const RECT fr = FormatRect(e);
    const int width = fr.right - fr.left, used = LineWidth(e, l);
    const DWORD style = e.Style();
    int x = fr.left;
    if (style & ES_CENTER) x += std::max(0, (width - used) / 2);
    else if (style & ES_RIGHT) x += std::max(0, width - used);
    return x - (e.Multi() ? 0 : e.xScroll);
}

// y counts rows from topLine, so a line scrolled above the view gets a y above the format rect.
POINT PosToPoint(const Edit& e, size_t pos) {
    const size_t li = LineOf(e, pos);
    const Line& l = e.lines[li];
    const RECT fr = FormatRect(e);
    const int y = fr.top + (static_cast<int>(li) - static_cast<int>(e.topLine)) * e.lineHeight;
    // A position past the line's end (a break's units) is treated as the line's end.
    return POINT{LineLeft(e, l) + e.xOf[std::min(pos, l.end)] - e.xOf[l.start], y};
}

// Chooses the nearest character boundary: the text before a character's midpoint maps to its
// start, and the text past it to the next boundary. Example: a character spanning x 10 to 20
// (midpoint 15) gives its start for x 14 and the next position for x 15.
size_t PointToPos(const Edit& e, POINT p) {
    const RECT fr = FormatRect(e);
    long li = static_cast<long>(e.topLine) + (p.y - fr.top) / std::max(1, e.lineHeight);
    // Integer division rounds toward zero, so a point above the rect would still land on topLine;
    // it is sent one line up instead, so dragging above the text moves the caret up and MoveTo
    // then scrolls.
    if (p.y < fr.top) li = static_cast<long>(e.topLine) - 1;
    li = std::clamp<long>(li, 0, static_cast<long>(e.lines.size()) - 1);
    const Line& l = e.lines[static_cast<size_t>(li)];
    const int x = p.x - LineLeft(e, l);
    size_t at = l.start;
    while (at < l.end) {
        const size_t next = e.Next(at);
        const int mid = (e.xOf[at] + e.xOf[std::min(next, l.end)]) / 2 - e.xOf[l.start];
        if (x < mid) break;
        at = next;
    }
    return std::min(at, l.end);
}

size_t VisibleLines(const Edit& e) {
    RECT r;
    GetClientRect(e.hwnd, &r);
    // One pixel of height is left out to match FormatRect's top offset. Example: height 50 and
    // line height 16 give 49 / 16 = 3 rows, and never fewer than 1.
    return static_cast<size_t>(std::max(1, static_cast<int>(r.bottom - r.top - 1) / std::max(1, e.lineHeight)));
}

// Moves only the view, never the caret. A multi-line edit scrolls by whole lines just far enough
// to show the caret's line; a single-line one scrolls horizontally.
void ScrollToCaret(Edit& e) {
    const size_t li = LineOf(e, e.caret);
    if (e.Multi()) {
        const size_t rows = VisibleLines(e);
        if (li < e.topLine) e.topLine = li;
        else if (li >= e.topLine + rows) e.topLine = li - rows + 1;
        return;
    }
    const RECT fr = FormatRect(e);
    const int width = fr.right - fr.left;
    const int x = e.xOf[e.caret];
    // The caret is placed a third of the width in from the edge it came past. Example: width 90,
    // caret x 200, xScroll 0 sets xScroll to 200 - 90 + 30 = 140.
    if (x - e.xScroll < 0) e.xScroll = std::max(0, x - width / 3);
    else if (x - e.xScroll > width) e.xScroll = x - width + width / 3;
    // Clamped so the view never scrolls past the end of the text, or before its start.
    e.xScroll = std::max(0, std::min(e.xScroll, std::max(0, e.xOf[e.text.size()] - width + 1)));
}

void PlaceCaret(Edit& e) {
    // Only the focused edit owns a caret (made in TakeCaret, destroyed on WM_KILLFOCUS), so others
    // skip this.
    if (!e.focused) return;
    const POINT p = PosToPoint(e, e.caret);
    SetCaretPos(p.x, p.y);
}

// A password edit has no input context, as on Windows: what is typed into
// it reaches it as key presses, so no input method sees a password or shows
// it in its window.
void AssociateInputContext(Edit& e) {
    using platform::window::InputContext;
    platform::window::Window_AssociateInputContext(e.hwnd, e.Password() ? InputContext::None : InputContext::Default);
}

// The caret, made for the focused edit: the desktop takes its text (or,
// without an input context, its keys alone) from now on.
void TakeCaret(Edit& e) {
    // A caret one pixel wide and one line high; PlaceCaret then sets its position.
    CreateCaret(e.hwnd, nullptr, 1, e.lineHeight);
    PlaceCaret(e);
    ShowCaret(e.hwnd);
}

// The step that follows every text or geometry change: re-layout, optionally scroll the caret into
// view, move the caret, and request a repaint without erasing.
void Refresh(Edit& e, bool scroll) {
    Layout(e);
    if (scroll) ScrollToCaret(e);
    PlaceCaret(e);
    InvalidateRect(e.hwnd, nullptr, FALSE);
}

// Keeps the window record's text equal to ours, so GetWindowText from any
// thread sees it; a password edit's record stays empty.
void SyncRecord(Edit& e) {
    if (e.Password()) {
        DefWindowProcW(e.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    } else if (e.ansi) {
        std::string bytes;
        // A byte edit's units go back to their byte values for the A record.
        for (char16_t c : e.text) bytes += static_cast<char>(c);
        DefWindowProcA(e.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
    } else {
        DefWindowProcW(e.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
    }
}

// Wipes the units past the text's end: what a shorter text left there of
// a longer one.
void WipeSpare(Units& text) {
    platform::WipeSecret(text.data() + text.size() + 1, (text.capacity() - text.size()) * sizeof(char16_t));
}

// Forgets the undo copy (wiped).
void DropUndo(Edit& e) {
    e.undoText.Wipe();
    e.canUndo = false;
}

// A password edit keeps no undo copy: it drops any earlier one rather than leaving it in place.
void SaveUndo(Edit& e) {
    if (e.Password()) return DropUndo(e);
    e.undoText = e.text;
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
}

// Replaces the selection with `units` (already clean), or with as many of
// its whole characters as the limit allows when `partial`. Returns whether
// the text changed.
bool Replace(Edit& e, Units units, bool partial, bool undoable) {
    const size_t from = e.SelStart(), to = e.SelEnd();
    const size_t kept = e.text.size() - (to - from);
    // Units free after the selection is removed. Example: limit 10, text of 8 units and 2 selected
    // leave kept 6 and room 4.
    const size_t room = e.limit > kept ? e.limit - kept : 0;
    bool clipped = false;
    if (units.size() > room) {
        clipped = true;
        if (!partial) {
            units.clear();
        } else {
            // Cut at a character boundary of the inserted text.
            Edit probe;
            probe.ansi = e.ansi;
            probe.text = units;
            units.resize(probe.Snap(room));
        }
    }
    // Nothing fitting at all sends EN_MAXTEXT and leaves text, selection and undo untouched.
    if (clipped && units.empty()) {
        Notify(e, EN_MAXTEXT);
        return false;
    }
    // Inserting nothing over an empty selection changes nothing, so no undo copy is saved and no
    // notification goes out.
    if (units.empty() && from == to) return false;
    if (undoable) SaveUndo(e);
    e.text.replace(from, to - from, units);
    if (e.Password()) WipeSpare(e.text);
    // The caret ends up after the inserted text with no selection left.
    e.anchor = e.caret = from + units.size();
    e.modified = true;
    SyncRecord(e);
    Refresh(e, true);
    Notify(e, EN_CHANGE);
    // EN_MAXTEXT follows EN_CHANGE when part of the text was inserted.
    if (clipped) Notify(e, EN_MAXTEXT);
    return true;
}

// Both ends are snapped to character starts, so a selection set by message never splits a
// character; nothing is scrolled.
void SetSel(Edit& e, size_t anchor, size_t caret) {
    e.anchor = e.Snap(anchor);
    e.caret = e.Snap(caret);
    PlaceCaret(e);
    InvalidateRect(e.hwnd, nullptr, FALSE);
}

bool CopyOut(Edit& e) {
    // Returns false for a password edit or an empty selection; cut paths use this so nothing is
    // deleted unless it was copied.
    if (e.Password() || e.SelStart() == e.SelEnd()) return false;
    const std::u16string sel(e.text.data() + e.SelStart(), e.SelEnd() - e.SelStart());
    if (!OpenClipboard(e.hwnd)) return false;
    EmptyClipboard();
    if (e.ansi) {
        // CF_TEXT gets the byte values one per unit, with a NUL after them.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sel.size() + 1);
        auto* p = static_cast<char*>(GlobalLock(block));
        for (size_t i = 0; i < sel.size(); ++i) p[i] = static_cast<char>(sel[i]);
        p[sel.size()] = 0;
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
    } else {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (sel.size() + 1) * sizeof(WCHAR));
        auto* p = static_cast<WCHAR*>(GlobalLock(block));
        std::memcpy(p, sel.data(), sel.size() * sizeof(WCHAR));
        p[sel.size()] = 0;
        GlobalUnlock(block);
        SetClipboardData(CF_UNICODETEXT, block);
    }
    CloseClipboard();
    return true;
}

void Paste(Edit& e) {
    if (e.Style() & ES_READONLY) return;
    // Paste in a read-only edit does nothing, and a clipboard that cannot be opened does nothing.
    if (!OpenClipboard(e.hwnd)) return;
    Units units;
    HANDLE block = GetClipboardData(e.ansi ? CF_TEXT : CF_UNICODETEXT);
    if (block) {
        const size_t bytes = GlobalSize(block);
        const void* p = GlobalLock(block);
        if (p && e.ansi) {
            const char* s = static_cast<const char*>(p);
            // strnlen keeps the read within the block's size when the data has no NUL.
            units = FromAnsi(s, strnlen(s, bytes));
        } else if (p) {
            const WCHAR* s = static_cast<const WCHAR*>(p);
            size_t n = 0;
            while (n < bytes / sizeof(WCHAR) && s[n]) ++n;
            units.assign(s, n);
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    // Clipboard text is cleaned the same way typed and set text is, so a broken character never
    // enters the text.
    units = Clean(e, units);
    if (!e.Multi()) {
        // A single line takes the clipboard's first line.
        const size_t eol = units.find_first_of(u"\r\n");
        if (eol != std::u16string::npos) units.resize(eol);
    } else {
        // Every CR, LF or CR LF becomes CR LF, the one break form CharLen and Layout pair.
        // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        Units lines;
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] == u'\r' || units[i] == u'\n') {
                lines += u"\r\n";
                if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
            } else {
                lines += units[i];
            }
        }
        units.swap(lines);
    }
    // Partial, so a paste that is too long inserts as many whole characters as fit.
    Replace(e, units, true, true);
}

// Swaps rather than copies, so the next Undo restores the text the previous one replaced; canUndo
// stays set.
void Undo(Edit& e) {
    if (!e.canUndo) return;
    std::swap(e.text, e.undoText);
    std::swap(e.anchor, e.undoAnchor);
    std::swap(e.caret, e.undoCaret);
    // Positions saved with the other text are snapped again so they land on character starts in
    // the restored text.
    e.anchor = e.Snap(e.anchor);
    e.caret = e.Snap(e.caret);
    SyncRecord(e);
    Refresh(e, true);
    Notify(e, EN_CHANGE);
}

void TypeUnits(Edit& e, Units units) {
    const DWORD style = e.Style();
    if (style & ES_READONLY) return;
    // Only a single ASCII unit goes through the digit and case filters; ES_NUMBER refuses anything
    // longer with a beep.
    if (units.size() == 1 && units[0] < 0x80) {
        char16_t& c = units[0];
        if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
            MessageBeep(0);
            return;
        }
        if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    } else if (style & ES_NUMBER) {
        MessageBeep(0);
        return;
    }
    Replace(e, units, false, true);
}

void OnChar(Edit& e, WPARAM wParam) {
    // A byte window receives one byte per WM_CHAR, so only the low byte is used.
    const char16_t c = static_cast<char16_t>(e.ansi ? (wParam & 0xFF) : (wParam & 0xFFFF));
    if (e.pending) {
        const char16_t first = e.pending;
        e.pending = 0;
        // A byte pair is accepted only if code page 936 has it; a wide pair needs a low surrogate.
        // On failure the waiting half is dropped and c continues as a new character below.
        const bool paired = e.ansi ? ValidGbk(first, c, true) : (c >= 0xDC00 && c < 0xE000);
        if (paired) {
            TypeUnits(e, Units{first, c});
            return;
        }
        // The waiting half was not followed by its pair: drop it alone.
    }
    // A first half is held in pending and nothing is inserted yet.
    if (e.ansi ? IsLead(c) : (c >= 0xD800 && c < 0xDC00)) {
        e.pending = c;
        return;
    }
    const bool multi = e.Multi();
    switch (c) {
    case 0x08:  // Backspace
        if (e.Style() & ES_READONLY) return;
        // With no selection, the character before the caret is selected first, so Replace deletes
        // exactly one whole character (CR LF together); at position 0 nothing is selected and
        // nothing changes.
        if (e.anchor == e.caret) e.anchor = e.Prev(e.caret);
        Replace(e, {}, true, true);
        return;
    case 0x01: SetSel(e, 0, e.text.size()); return;      // Ctrl+A
    case 0x03: CopyOut(e); return;                       // Ctrl+C
    case 0x16: Paste(e); return;                         // Ctrl+V
    case 0x18:                                           // Ctrl+X
        if (!(e.Style() & ES_READONLY) && CopyOut(e)) Replace(e, {}, true, true);
        return;
    case 0x1A: Undo(e); return;  // Ctrl+Z
    case u'\r':
    case u'\n':
        // Enter inserts CR LF only in a multi-line edit; a single-line edit ignores it.
        if (multi) TypeUnits(e, u"\r\n");
        return;
    case u'\t':
        if (multi) TypeUnits(e, u"\t");
        return;
    default: break;
    }
    // Other control characters and DEL are not inserted.
    if (c < 0x20 || c == 0x7F) return;
    // A single byte without a code page 936 character, or a lone low surrogate, is refused.
    if (e.ansi ? (c >= 0x80 && !ValidGbk(c, 0, false)) : (c >= 0xDC00 && c < 0xE000)) return;
    TypeUnits(e, Units(1, c));
}

// With extend the anchor stays and the selection grows or shrinks; without it the selection
// collapses at the new position.
void MoveTo(Edit& e, size_t pos, bool extend) {
    e.caret = e.Snap(pos);
    if (!extend) e.anchor = e.caret;
    ScrollToCaret(e);
    PlaceCaret(e);
    InvalidateRect(e.hwnd, nullptr, FALSE);
}

void OnKeyDown(Edit& e, WPARAM vk) {
    // GetKeyState is negative while the key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const size_t li = LineOf(e, e.caret);
    // Moves the caret delta lines up or down (clamped to the text) while keeping its x,
    // hit-testing the target line the same way PointToPos does.
    auto vertical = [&](long delta) {
        const long target = std::clamp<long>(static_cast<long>(li) + delta, 0, static_cast<long>(e.lines.size()) - 1);
        POINT p = PosToPoint(e, e.caret);
        const RECT fr = FormatRect(e);
        p.y = fr.top + (static_cast<int>(target) - static_cast<int>(e.topLine)) * e.lineHeight;
        const size_t oldTop = e.topLine;
        // Hit-test against the target line directly, whatever is scrolled.
        const Line& l = e.lines[static_cast<size_t>(target)];
        size_t at = l.start;
        const int x = p.x - LineLeft(e, l);
        while (at < l.end) {
            const size_t next = e.Next(at);
            if (x < (e.xOf[at] + e.xOf[std::min(next, l.end)]) / 2 - e.xOf[l.start]) break;
            at = next;
        }
        e.topLine = oldTop;
        MoveTo(e, std::min(at, l.end), shift);
    };
    switch (vk) {
    case VK_LEFT:
        // With a selection and no Shift, Left collapses to the selection's start instead of
        // moving; Right below collapses to its end.
        if (!shift && e.anchor != e.caret) MoveTo(e, e.SelStart(), false);
        else MoveTo(e, e.Prev(e.caret), shift);
        break;
    case VK_RIGHT:
        if (!shift && e.anchor != e.caret) MoveTo(e, e.SelEnd(), false);
        else MoveTo(e, e.Next(e.caret), shift);
        break;
    // Home and End go to the caret's display line ends; with Control, to the start or end of the
    // whole text.
    case VK_HOME: MoveTo(e, control ? 0 : e.lines[li].start, shift); break;
    case VK_END: MoveTo(e, control ? e.text.size() : e.lines[li].end, shift); break;
    case VK_UP:
        if (e.Multi()) vertical(-1);
        else MoveTo(e, e.Prev(e.caret), shift);
        break;
    case VK_DOWN:
        if (e.Multi()) vertical(1);
        else MoveTo(e, e.Next(e.caret), shift);
        break;
    case VK_PRIOR:
        // Page Up and Page Down move by one screenful of rows, and only in a multi-line edit.
        if (e.Multi()) vertical(-static_cast<long>(VisibleLines(e)));
        break;
    case VK_NEXT:
        if (e.Multi()) vertical(static_cast<long>(VisibleLines(e)));
        break;
    case VK_DELETE:
        if (e.Style() & ES_READONLY) break;
        if (shift) {  // Shift+Delete cuts
            if (CopyOut(e)) Replace(e, {}, true, true);
            break;
        }
        // With no selection, the selection is extended over the character after the caret, so
        // Replace deletes it; at the end nothing changes.
        if (e.anchor == e.caret) e.caret = e.Next(e.caret);
        Replace(e, {}, true, true);
        break;
    case VK_INSERT:
        // Control+Insert copies and Shift+Insert pastes.
        if (control) CopyOut(e);
        else if (shift) Paste(e);
        break;
    default: break;
    }
}

// Draws the whole edit on `dc`; what it selects and clips is put back.
void Draw(Edit& e, HDC dc) {
    RECT client;
    GetClientRect(e.hwnd, &client);
    const DWORD style = e.Style();
    const bool enabled = IsWindowEnabled(e.hwnd) != FALSE;
    // A disabled or read-only edit is drawn on the button-face colour, and its parent is asked
    // with WM_CTLCOLORSTATIC rather than WM_CTLCOLOREDIT.
    const bool grey = !enabled || (style & ES_READONLY);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(e.hwnd)) {
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                      reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(e.hwnd)));
    }
    // A parent that returns no brush leaves the system colour brush in use.
    if (!brush) brush = GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    FillRect(dc, &client, brush);
    // The colour in the DC after the parent's colour message, kept so unselected runs can be drawn
    // with it after selected runs change it.
    const COLORREF textColor = GetTextColor(dc);
    platform::SelectedObject font(dc, FontOf(e));
    SetBkMode(dc, TRANSPARENT);
    const RECT fr = FormatRect(e);
    {
        // The clip shuts the text out of the margin above the format rect.
        platform::SavedDc saved(dc);
        IntersectClipRect(dc, client.left, fr.top, client.right, client.bottom);
        // An edit that is not focused shows its selection only with ES_NOHIDESEL.
        const bool showSel = e.focused || (style & ES_NOHIDESEL);
        const size_t s0 = e.SelStart(), s1 = e.SelEnd();
        for (size_t li = e.topLine; li < e.lines.size(); ++li) {
            const int y = fr.top + static_cast<int>(li - e.topLine) * e.lineHeight;
            // Rows start at topLine and stop once one would start below the client area.
            if (y >= client.bottom) break;
            const Line& l = e.lines[li];
            const int left = LineLeft(e, l) - e.xOf[l.start];
            // Draw in runs: before, inside and after the selection.
            const size_t cuts[4] = {l.start, std::clamp(s0, l.start, l.end), std::clamp(s1, l.start, l.end), l.end};
            for (int k = 0; k < 3; ++k) {
                const size_t a = cuts[k], b = cuts[k + 1];
                const bool selected = k == 1 && showSel && s0 != s1;
                if (selected) {
                    RECT band{left + e.xOf[a], y, left + e.xOf[b], y + e.lineHeight};
                    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                } else {
                    SetTextColor(dc, textColor);
                }
                // Placed after the colour setting, so an empty run still leaves the right text
                // colour for the run after it.
                if (a == b) continue;
                // Tabs draw as space; text runs split at them.
                size_t runStart = a;
                // Each tab ends a run and is skipped; the next run begins at the x Layout gave it,
                // past the tab's width.
                for (size_t at = a; at <= b; ++at) {
                    if (at == b || e.text[at] == u'\t') {
                        if (at > runStart) {
                            std::u16string w = e.Wide(runStart, at);
                            TextOutW(dc, left + e.xOf[runStart], y, w.data(), static_cast<int>(w.size()));
                        }
                        runStart = at + 1;
                    }
                }
            }
        }
    }
    RECT caret;
    // When CaretShape reports a rectangle, it is inverted over the drawing so the caret shows on a
    // DC given in wParam too.
    if (CaretShape(e.hwnd, &caret)) InvertRect(dc, &caret);
}

void Paint(Edit& e, HDC given) {
    if (given) {
        Draw(e, given);
        return;
    }
    platform::PaintDc dc(e.hwnd);
    Draw(e, dc.get());
}

// Shared by both window procedures; ansi says which character form the window was created through
// and which DefWindowProc it falls back to.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
    Edit* e = Get(hwnd);
    if (!e) {
        // Before WM_NCCREATE, and after WM_NCDESTROY has freed the state, messages go straight to
        // the default procedure.
        if (msg != WM_NCCREATE) return ansi ? DefWindowProcA(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
        e = new Edit;
        Track(e);
        e->hwnd = hwnd;
        e->ansi = ansi;
        AttachState(hwnd, e);
        const DWORD style = e->Style();
        if (style & ES_PASSWORD) e->passwordChar = u'*';
        // A multi-line edit never becomes a password edit, even with ES_PASSWORD.
        if (style & ES_MULTILINE) e->passwordChar = 0;
        const LPCVOID name = ansi ? static_cast<LPCVOID>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpszName)
                                  : static_cast<LPCVOID>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpszName);
        LRESULT r = ansi ? DefWindowProcA(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
        // The creation name is cleaned and stored, and SyncRecord then replaces the record the
        // default procedure set, so a password edit's record ends up empty.
        if (name) e->text = Clean(*e, FromArg(*e, reinterpret_cast<LPARAM>(name)));
        SyncRecord(*e);
        AssociateInputContext(*e);
        return r;
    }
    switch (msg) {
    case WM_NCDESTROY: {
        // Only the focused edit holds the caret, so only it destroys the caret here.
        if (e->focused) DestroyCaret();
        // Removed from the set before the state is deleted.
        Untrack(e);
        FreeState(hwnd, e);
        return ansi ? DefWindowProcA(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
    case WM_SIZE:
        Refresh(*e, true);
        return 0;
    // Unlike Replace, this resets the selection, scroll, modified flag, undo copy and any waiting
    // half, and ignores the limit.
    case WM_SETTEXT: {
        Units text = Clean(*e, FromArg(*e, lParam));
        e->text.Wipe();  // the text replaced goes now, not when the edit does
        e->text = std::move(text);
        e->anchor = e->caret = 0;
        e->xScroll = 0;
        e->topLine = 0;
        e->modified = false;
        DropUndo(*e);
        e->pending = 0;
        SyncRecord(*e);
        Refresh(*e, true);
        if (!e->Multi()) Notify(*e, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e->text.size());
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        // Copies at most wParam - 1 units, cut back to a character start. Example: wParam 3 with
        // 'a' and then a pair gives Snap(2) = 1, so only "a" is copied and 1 is returned.
        const size_t n = e->Snap(std::min<size_t>(wParam - 1, e->text.size()));
        if (ansi) {
            char* out = reinterpret_cast<char*>(lParam);
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(e->text[i]);
            out[n] = 0;
        } else {
            WCHAR* out = reinterpret_cast<WCHAR*>(lParam);
            std::memcpy(out, e->text.data(), n * sizeof(WCHAR));
            out[n] = 0;
        }
        return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        Refresh(*e, true);
        // A zero lParam means no redraw was asked for, so the invalidation Refresh made is
        // cancelled.
        if (!lParam) ValidateRect(hwnd, nullptr);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (e->Multi()) {
            // A multi-line edit takes every key except Escape, Tab, and Return without
            // ES_WANTRETURN, leaving those to the dialog.
            code |= DLGC_WANTALLKEYS;
            const MSG* m = reinterpret_cast<const MSG*>(lParam);
            if (m && m->message == WM_KEYDOWN &&
                ((m->wParam == VK_RETURN && !(e->Style() & ES_WANTRETURN)) || m->wParam == VK_ESCAPE || m->wParam == VK_TAB))
                code &= ~DLGC_WANTALLKEYS;
        }
        return code;
    }
    // Reported as erased, because Draw fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(*e, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_SETFOCUS:
        e->focused = true;
        TakeCaret(*e);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(*e, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focused = false;
        // A half character waiting for its pair is forgotten when focus leaves.
        e->pending = 0;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(*e, EN_KILLFOCUS);
        return 0;
    case WM_CHAR: OnChar(*e, wParam); return 0;
    case WM_KEYDOWN: OnKeyDown(*e, wParam); return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        // Shift+click extends the selection from the anchor; the capture lets dragging outside the
        // window go on selecting.
        MoveTo(*e, PointToPos(*e, p), (wParam & MK_SHIFT) != 0);
        SetCapture(hwnd);
        e->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e->tracking && GetCapture() == hwnd) {
            const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            MoveTo(*e, PointToPos(*e, p), true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (e->tracking) {
            e->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: e->tracking = false; return 0;
    case WM_LBUTTONDBLCLK: {
        // Selects the word under the pointer.
        const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        const size_t at = PointToPos(*e, p);
        const Line& l = e->lines[LineOf(*e, at)];
        // Words are bounded by spaces and tabs, and by the ends of the line.
        auto space = [&](size_t i) { return e->text[i] == u' ' || e->text[i] == u'\t'; };
        size_t a = at, b = at;
        while (a > l.start && !space(e->Prev(a))) a = e->Prev(a);
        while (b < l.end && !space(b)) b = e->Next(b);
        SetSel(*e, a, b);
        return 0;
    }
    case EM_GETSEL: {
        // Positions are narrowed to DWORD; the returned value packs each into 16 bits.
        const DWORD s = static_cast<DWORD>(e->SelStart()), t = static_cast<DWORD>(e->SelEnd());
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = t;
        return MAKELRESULT(s, t);
    }
    case EM_SETSEL: {
        const long start = static_cast<long>(static_cast<int>(wParam));
        const long end = static_cast<long>(static_cast<int>(lParam));
        // A start of -1 removes the selection and leaves the caret where it is.
        if (start == -1) {
            SetSel(*e, e->caret, e->caret);
            return 1;
        }
        const size_t n = e->text.size();
        // Any other negative value means the end of the text, and values past the end are clamped
        // to it.
        const size_t s = start < 0 ? n : std::min<size_t>(static_cast<size_t>(start), n);
        const size_t t = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
        SetSel(*e, s, t);
        return 1;
    }
    case EM_REPLACESEL:
        // wParam nonzero makes the replacement undoable; the text is cleaned first, and it is cut
        // to the limit if needed.
        Replace(*e, Clean(*e, FromArg(*e, lParam)), true, wParam != 0);
        return 0;
    case EM_LIMITTEXT:
        e->limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wParam != 0; return 0;
    case EM_CANUNDO: return e->canUndo;
    case EM_EMPTYUNDOBUFFER: DropUndo(*e); return 0;
    case EM_UNDO:
    // Returns canUndo after Undo, which stays true once any undo copy has been saved.
    case WM_UNDO: Undo(*e); return e->canUndo;
    case EM_SETPASSWORDCHAR:
        if (!e->Multi()) {
            // A byte window takes only the low byte. A zero character ends password mode, but the
            // text stays as it is.
            e->passwordChar = static_cast<WCHAR>(ansi ? static_cast<WCHAR>(wParam & 0xFF) : static_cast<WCHAR>(wParam));
            if (e->Password()) DropUndo(*e);
            SyncRecord(*e);
            AssociateInputContext(*e);
            // The desktop hears of the change with a caret made anew.
            if (e->focused && GetFocus() == hwnd) TakeCaret(*e);
            Refresh(*e, true);
        }
        return 0;
    case EM_GETPASSWORDCHAR: return e->passwordChar;
    case EM_SETREADONLY: {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        // Only the style bit changes; input and drawing read it from Style() each time.
        SetWindowLongW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    // At least 1, since Layout always pushes a final line.
    case EM_GETLINECOUNT: return static_cast<LRESULT>(e->lines.size());
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(e->Multi() ? e->topLine : 0);
    case EM_LINEFROMCHAR: {
        // A negative wParam means the caret's line.
        const size_t pos = static_cast<long>(wParam) < 0 ? e->caret : std::min<size_t>(wParam, e->text.size());
        return static_cast<LRESULT>(LineOf(*e, pos));
    }
    case EM_LINEINDEX: {
        const long li = static_cast<long>(static_cast<int>(wParam));
        const size_t line = li < 0 ? LineOf(*e, e->caret) : static_cast<size_t>(li);
        // A line past the last gives -1.
        return line < e->lines.size() ? static_cast<LRESULT>(e->lines[line].start) : -1;
    }
    case EM_LINELENGTH: {
        const long pos = static_cast<long>(static_cast<int>(wParam));
        const Line& l = e->lines[LineOf(*e, pos < 0 ? e->caret : std::min<size_t>(static_cast<size_t>(pos), e->text.size()))];
        return static_cast<LRESULT>(l.end - l.start);
    }
    case EM_GETLINE: {
        if (wParam >= e->lines.size() || !lParam) return 0;
        const Line& l = e->lines[wParam];
        // The first WORD of the buffer gives its capacity in characters; the copy overwrites it
        // and writes no terminating NUL.
        const size_t room = *reinterpret_cast<WORD*>(lParam);
        const size_t n = std::min(room, l.end - l.start);
        if (ansi) {
            char* out = reinterpret_cast<char*>(lParam);
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(e->text[l.start + i]);
        } else {
            std::memcpy(reinterpret_cast<WCHAR*>(lParam), e->text.data() + l.start, n * sizeof(WCHAR));
        }
        return static_cast<LRESULT>(n);
    }
    case EM_SCROLLCARET:
        ScrollToCaret(*e);
        PlaceCaret(*e);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(*e);
        return 0;
    case EM_POSFROMCHAR: {
        // A position past the end gives -1; others are snapped to a character start first.
        if (wParam > e->text.size()) return -1;
        const POINT p = PosToPoint(*e, e->Snap(wParam));
        return MAKELRESULT(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        const size_t pos = PointToPos(*e, p);
        // Both values are packed into 16 bits each.
        return MAKELRESULT(pos, LineOf(*e, pos));
    }
    case WM_COPY: CopyOut(*e); return 0;
    case WM_CUT:
        if (!(e->Style() & ES_READONLY) && CopyOut(*e)) Replace(*e, {}, true, true);
        return 0;
    case WM_PASTE: Paste(*e); return 0;
    case WM_CLEAR:
        if (!(e->Style() & ES_READONLY)) Replace(*e, {}, true, true);
        return 0;
    default: break;
    }
    return ansi ? DefWindowProcA(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT EditProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return Proc(hwnd, msg, wParam, lParam, false); }
LRESULT EditProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return Proc(hwnd, msg, wParam, lParam, true); }

}  // namespace

// Both window procedures go to Class_RegisterSystem, EditProcW in the class record and EditProcA
// beside it, and each fixes the ansi flag Proc reads.
void RegisterEdit() {
    WNDCLASSW wc{};
    // CS_DBLCLKS is what makes the window receive the WM_LBUTTONDBLCLK that word selection
    // handles.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = EditProcW;
    // One pointer's worth of extra bytes, the slot Control_State reads at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = WC_EDITW;
    window::Class_RegisterSystem(&wc, EditProcA);
}

}  // namespace platform::commctrl
