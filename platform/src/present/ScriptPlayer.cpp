// The input-script player (ScriptPlayer.h).
#include "present/ScriptPlayer.h"

#include "browser/Backend.h"

#include "user/MessageBoxWindow.h"
#include "user/UserWindow.h"
#include "window/MessageQueue.h"
#include "window/WindowTable.h"

#include "platform/Browser.h"
#include "platform/ClockWait.h"
#include "platform/CommCtrl.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace platform::present {

namespace {

using window::WindowLockGuard;
using window::WindowRef;

// A step that cannot go on, with the reason.
struct StepFailed {
    // Steps and the line splitter throw this; Script_Play catches it, stores `why` as the result's
    // message with the line's number and plays no further lines.
    std::string why;
};

// The words of a line: blanks separate, double quotes group (\" and \\ inside).
std::vector<std::string> SplitWords(const std::string& line) {
    // Example: the line `type "Save as" 3 "a \"b\""` splits into type, Save as, 3 and a "b". An
    // empty pair of quotes still yields an empty word.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a double quote or another backslash; before any other
                // character it stays in the word as written.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word += c;
            }
            if (!closed) throw StepFailed{"a quoted word is not closed"};
            // A closing quote must be followed by a blank or the end of the line, so "ab"cd is
            // refused rather than glued into one word.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                throw StepFailed{"a quoted word runs into the next one"};
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// Parses an optional leading '-' and decimal digits only, with no '+' and no blanks. The
// 12-character cap keeps the magnitude below 10^12, so the int64 accumulation cannot overflow
// before the range check. Example: "-42" gives start 1, v 42, then -42.
int64_t Number(const std::string& word, const char* what, int64_t lo, int64_t hi) {
    if (word.empty() || word.size() > 12) throw StepFailed{std::string("not a ") + what + ": " + word};
    size_t start = word[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused here.
    if (start == word.size()) throw StepFailed{std::string("not a ") + what + ": " + word};
    int64_t v = 0;
    for (size_t i = start; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') throw StepFailed{std::string("not a ") + what + ": " + word};
        v = v * 10 + (word[i] - '0');
    }
    if (start) v = -v;
    if (v < lo || v > hi) throw StepFailed{std::string(what) + " out of range: " + word};
    return v;
}

// Names are matched case-sensitively against the table first. Then a single letter or digit gives
// its character code, lowercase being raised to uppercase ("a" gives 'A'). F1 to F12 map onto
// VK_F1 upward. Anything else must be a decimal key code from 1 to 254.
UINT KeyCode(const std::string& name) {
    static const struct {
        const char* name;
        UINT vk;
    } kKeys[] = {{"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},
                 {"SPACE", VK_SPACE},   {"BACK", VK_BACK},    {"DELETE", VK_DELETE}, {"UP", VK_UP},
                 {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},    {"RIGHT", VK_RIGHT},   {"HOME", VK_HOME},
                 {"END", VK_END}};
    for (const auto& k : kKeys) {
        if (name == k.name) return k.vk;
    }
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        return static_cast<UINT>(name[0]);
    }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<UINT>(name[0] - 'a' + 'A');
    // Example: "F5" reads 5 and gives VK_F1 + 4; "F13" fails as out of range. "F" alone was
    // already taken as the letter above, and "F0" falls through to the decimal parse and fails.
    if (name.size() >= 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        const int64_t n = Number(name.substr(1), "function key", 1, 12);
        return static_cast<UINT>(VK_F1 + n - 1);
    }
    return static_cast<UINT>(Number(name, "key", 1, 254));
}

// Snapshot names become file names: letters, digits, '-', '_' and '.', not
// starting with a dot.
void CheckName(const std::string& name) {
    // No '/' or '\\' can pass and a leading dot is refused, so the file always lands directly
    // inside the snapshot directory under a name that is not hidden.
    bool good = !name.empty() && name.size() <= 100 && name[0] != '.';
    for (char c : name) {
        good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.');
    }
    if (!good) throw StepFailed{"not a snapshot name: " + name};
}

// Waits until `found` holds or `deadline` (on the clock in force) passes.
// It looks again every few milliseconds of real time: the clock in force
// may be a test's, which moves only when the test moves it.
template <class Pred>
bool PollUntil(uint64_t deadline, Pred found) {
    for (;;) {
        if (found()) return true;
        // One last look after the deadline means a state reached just as time ran out still counts
        // as found.
        if (CurrentClock().MonotonicMs() >= deadline) return found();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The process's own visible top-level window with this title, or null.
HWND FindShown(const std::u16string& title) {
    // The window lock is held for the whole scan. The first match in top-level order wins, and the
    // title must equal the window text exactly.
    WindowLockGuard guard(window::Window_Lock());
    for (HWND h : window::Window_TopLevelLocked()) {
        WindowRef w = window::Window_FindLocked(h);
        if (w && !w->messageOnly && w->state == window::WindowState::Alive && w->text == title &&
            user::User_ShownLocked(*w)) {
            return h;
        }
    }
    return nullptr;
}

// The titles of the process's visible top-level windows, for a failure
// that names a window none has.
std::string ShownTitles() {
    std::string out;
    WindowLockGuard guard(window::Window_Lock());
    for (HWND h : window::Window_TopLevelLocked()) {
        WindowRef w = window::Window_FindLocked(h);
        if (!w || w->messageOnly || w->state != window::WindowState::Alive || !user::User_ShownLocked(*w)) continue;
        out += (out.empty() ? "\"" : ", \"") + Utf16ToUtf8(w->text) + "\"";
    }
    return out.empty() ? "none" : out;
}

// The descendant of `from` with control id `id`, nearest first.
HWND FindDescendant(HWND from, LONG_PTR id) {
    // Breadth first, so a direct child with the id wins over a deeper window with the same id.
    // `from` itself is never tested against `id`.
    WindowLockGuard guard(window::Window_Lock());
    WindowRef start = window::Window_FindLocked(from);
    if (!start) return nullptr;
    std::deque<WindowRef> pending{start};
    while (!pending.empty()) {
        WindowRef w = pending.front();
        pending.pop_front();
        for (HWND c : w->children) {
            WindowRef child = window::Window_FindLocked(c);
            if (!child) continue;
            if (child->id == id) return c;
            pending.push_back(child);
        }
    }
    return nullptr;
}

// The length is capped at 1<<20 characters, plus one for the terminator. WM_GETTEXT's returned
// count is clamped into the buffer before resizing. Example: length 5 gives a 6-slot buffer, got
// 5, resize to 5.
std::u16string SentText(HWND hwnd) {
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    std::u16string text(static_cast<size_t>(std::min<LRESULT>(length, 1 << 20)) + 1, u'\0');
    const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, static_cast<LRESULT>(text.size()) - 1)));
    return text;
}

// The controls whose items `until` reads: a list view's item is its columns
// joined by tabs; a chat page's, a line.
enum class ItemKind { None, List, Tree, Combo, Page };

ItemKind KindOf(HWND hwnd) {
    char16_t name[64] = {};
    // The class name is truncated to the 64-character buffer before being compared with the known
    // control class names.
    GetClassNameW(hwnd, name, 64);
    const std::u16string kind = name;
    if (kind == WC_LISTVIEWW) return ItemKind::List;
    if (kind == WC_TREEVIEWW) return ItemKind::Tree;
    if (kind == WC_COMBOBOXW) return ItemKind::Combo;
    if (kind == WC_BROWSERW) return ItemKind::Page;
    return ItemKind::None;
}

// Visits the items of a tree view depth first (64 levels at most) until
// `visit` answers false; false when it did.
template <class Visit>
bool WalkTree(HWND tree, HTREEITEM first, int depth, Visit& visit) {
    // Pre-order walk: each item, then its children, then its next sibling. At depth 64 the loop
    // does not run and returns true, so deeper items are skipped silently rather than failing.
    for (HTREEITEM item = first; item && depth < 64;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        if (!visit(item)) return false;
        const auto child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (!WalkTree(tree, child, depth + 1, visit)) return false;
    }
    return true;
}

template <class Visit>
bool WalkTree(HWND tree, Visit visit) {
    // Starts at the root item. `visit` is held here by value and handed down by reference, so
    // every level calls the same callable and shares its captured state, such as ItemCount's
    // counter.
    return WalkTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, visit);
}

// A list view row's columns joined by tabs.
std::u16string ListRow(HWND hwnd, LRESULT row, LRESULT columns) {
    // Each cell is read into a 512-character buffer, so longer cell text comes back cut short.
    // Example: cells "a", "b", "c" give "a\tb\tc".
    std::u16string text;
    for (LRESULT c = 0; c < columns; ++c) {
        char16_t buffer[512] = {};
        LVITEMW query{};
        query.iSubItem = static_cast<int>(c);
        query.pszText = buffer;
        query.cchTextMax = 512;
        SendMessageW(hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&query));
        text += (c ? u"\t" : u"") + std::u16string(buffer);
    }
    return text;
}

// Calls `visit` with each item's text in order until it answers false;
// false when it did. A control of ItemKind::None has no items.
template <class Visit>
bool EachItem(HWND hwnd, ItemKind kind, Visit visit) {
    switch (kind) {
    case ItemKind::List: {
        const LRESULT count = SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0);
        const HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd, LVM_GETHEADER, 0, 0));
        // The column count comes from the header and is at least one; a list view without a header
        // is read as a single column.
        const LRESULT columns = header ? std::max<LRESULT>(1, SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
        for (LRESULT i = 0; i < count; ++i)
            if (!visit(ListRow(hwnd, i, columns))) return false;
        return true;
    }
    case ItemKind::Tree:
        return WalkTree(hwnd, [&](HTREEITEM item) {
            char16_t buffer[512] = {};
            TVITEMW query{};
            query.mask = TVIF_TEXT;
            query.hItem = item;
            query.pszText = buffer;
            query.cchTextMax = 512;
            SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
            return visit(std::u16string(buffer));
        });
    case ItemKind::Combo: {
        const LRESULT count = SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::u16string item(static_cast<size_t>(std::clamp<LRESULT>(length, 0, 4096)) + 1, u'\0');
            // A non-positive length skips the read, so the item is empty; the resize then cuts at
            // the first terminator.
            if (length > 0) SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(item.find(u'\0'));
            if (!visit(std::move(item))) return false;
        }
        return true;
    }
    case ItemKind::Page:
        // A page's items are the lines browser::PageText returns, visited in that order.
        for (std::u16string& line : browser::PageText(hwnd))
            if (!visit(std::move(line))) return false;
        return true;
    case ItemKind::None:
        break;
    }
    return true;
}

// How many items the control holds, without reading their texts where it
// can; -1 for a control without items.
int64_t ItemCount(HWND hwnd, ItemKind kind) {
    switch (kind) {
    // Negative replies are raised to zero, so only ItemKind::None yields -1.
    case ItemKind::List: return std::max<LRESULT>(0, SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    case ItemKind::Combo: return std::max<LRESULT>(0, SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
    case ItemKind::Tree: {
        int64_t count = 0;
        // A tree has no count message used here, so every item is walked and counted.
        WalkTree(hwnd, [&](HTREEITEM) {
            ++count;
            return true;
        });
        return count;
    }
    case ItemKind::Page: return static_cast<int64_t>(browser::PageText(hwnd).size());
    case ItemKind::None: break;
    }
    return -1;
}

// What a control shows, read on its own thread: its text and its items.
struct Shows {
    std::u16string text;
    bool isList = false;
    std::vector<std::u16string> items;
};

// Reads both the text and every item in full; it is used only to describe a failed `until`.
Shows ReadShows(HWND hwnd) {
    Shows shows;
    shows.text = SentText(hwnd);
    const ItemKind kind = KindOf(hwnd);
    shows.isList = kind != ItemKind::None;
    EachItem(hwnd, kind, [&](std::u16string item) {
        shows.items.push_back(std::move(item));
        return true;
    });
    return shows;
}

// How a failed `until` describes what the control showed.
std::string Describe(const Shows& shows) {
    std::string out = "text \"" + Utf16ToUtf8(shows.text) + "\"";
    if (!shows.isList) return out;
    out += ", " + std::to_string(shows.items.size()) + " items";
    // Only the last five items are quoted. Example: 8 items give from 3, and the output reads text
    // "x", 8 items: followed by items 3 to 7.
    const size_t from = shows.items.size() > 5 ? shows.items.size() - 5 : 0;
    for (size_t i = from; i < shows.items.size(); ++i) out += (i == from ? ": \"" : ", \"") + Utf16ToUtf8(shows.items[i]) + "\"";
    return out;
}

// Runs one split line at a time. A step either completes and lets the touched window's thread go
// idle, or throws StepFailed.
class Player {
public:
    explicit Player(const ScriptOptions& options) : m_options(options) {}

    void Step(const std::vector<std::string>& words) {
        const std::string& verb = words[0];
        // wait and gone take a title and an optional time in milliseconds, at most 86400000;
        // without one, the options' timeout applies.
        if (verb == "wait" || verb == "gone") {
            Need(words, 2, 3);
            const std::u16string title = Utf8ToUtf16(words[1]);
            const uint64_t deadline = DeadlineAfter(words.size() == 3 ? static_cast<uint32_t>(Number(words[2], "time", 0, 86400000))
                                                                       : m_options.timeoutMs);
            const bool present = verb == "wait";
            if (!PollUntil(deadline, [&] { return (FindShown(title) != nullptr) == present; })) {
                throw StepFailed{present ? "no window \"" + words[1] + "\" came in time (shown: " + ShownTitles() + ")"
                                         : "window \"" + words[1] + "\" stayed"};
            }
            // After the window appears, its thread is let to go idle, so the next step meets a
            // window that has handled its creation messages.
            if (present) Settle(FindShown(title));
        } else if (verb == "click" || verb == "dblclick" || verb == "rclick") {
            // click takes a title, a path and an optional x y, so 3 or 5 words; 4 words are
            // refused inside Target.
            Need(words, 3, 5);
            POINT at;
            HWND target = Target(words, words.size(), &at);
            Click(target, at, verb == "rclick" ? MouseAction::RightDown : MouseAction::LeftDown,
                  verb == "dblclick" ? 2 : 1);
        } else if (verb == "type") {
            Need(words, 4, 6);
            // With 5 words it cannot tell a point with a missing text from a text with a half
            // point, so 5 is refused.
            if (words.size() == 5) throw StepFailed{"a point needs x and y"};
            POINT at;
            HWND target = Target(words, words.size() - 1, &at);
            Click(target, at, MouseAction::LeftDown, 1);
            platform::InjectText(Utf8ToUtf16(words.back()));
            Settle(target);
        } else if (verb == "key") {
            Need(words, 2, 6);
            // A bare key goes to whichever window has the focus, with no click first.
            if (words.size() == 2) {
                Key(nullptr, KeyCode(words[1]));
                return;
            }
            // With a window, key takes 4 words (no point) or 6 (a point). The key is the last
            // word, so Target sees only the words before it.
            if (words.size() == 3 || words.size() == 5) throw StepFailed{"key takes a window, a path and a key"};
            const UINT vk = KeyCode(words.back());
            POINT at;
            HWND target = Target(words, words.size() - 1, &at);
            Click(target, at, MouseAction::LeftDown, 1);
            Key(target, vk);
        } else if (verb == "snapshot") {
            Need(words, 3, 3);
            CheckName(words[2]);
            // Example: directory "out" and name "main" give "out/main.png". A window whose title
            // is exactly "screen" cannot be snapshotted by title.
            const std::string path = m_options.snapshotDir + "/" + words[2] + ".png";
            bool written;
            if (words[1] == "screen") {
                written = platform::SnapshotScreenPng(path);
            } else {
                HWND w = Window(words[1]);
                Settle(w);
                written = platform::SnapshotWindowPng(w, path);
            }
            if (!written) throw StepFailed{"cannot write " + path};
        } else if (verb == "close") {
            Need(words, 2, 2);
            HWND w = Window(words[1]);
            // The thread is taken before posting because the window may be destroyed once WM_CLOSE
            // is handled. Settling then waits on the thread, not the window.
            const DWORD thread = GetWindowThreadProcessId(w, nullptr);
            if (!PostMessageW(w, WM_CLOSE, 0, 0)) throw StepFailed{"the window went before it could be closed"};
            SettleThread(thread);
        } else if (verb == "until") {
            Until(words);
        } else if (verb == "sleep") {
            Need(words, 2, 2);
            const uint64_t deadline = DeadlineAfter(static_cast<uint32_t>(Number(words[1], "time", 0, 86400000)));
            // The predicate never holds, so this waits until the clock in force passes the
            // deadline; under a test clock that happens only when the test moves it.
            PollUntil(deadline, [] { return false; });
        } else {
            throw StepFailed{"unknown step \"" + verb + "\""};
        }
    }

private:
    // until "<title>" <path> text|has "<value>" [<ms>], count <n> [<ms>],
    // or gone [<ms>].
    void Until(const std::vector<std::string>& words) {
        // Examples: `until "Main" 12 text "Ready"` has 5 words with any time at index 5; `until
        // "Main" 12 gone 500` has its time at index 4.
        Need(words, 4, 6);
        const std::string& what = words[3];
        if (what != "text" && what != "has" && what != "count" && what != "gone") {
            throw StepFailed{"until takes text, has, count or gone, not \"" + what + "\""};
        }
        const bool gone = what == "gone";
        if (gone ? words.size() > 5 : words.size() < 5) throw StepFailed{"wrong number of words for \"until\""};
        const size_t timeAt = gone ? 4 : 5;
        const int64_t count = what == "count" ? Number(words[4], "count", 0, 1000000) : 0;
        const std::u16string value = gone ? std::u16string() : Utf8ToUtf16(words[4]);
        const uint64_t deadline =
            DeadlineAfter(words.size() > timeAt ? static_cast<uint32_t>(Number(words[timeAt], "time", 0, 86400000))
                                                : m_options.timeoutMs);
        POINT unused;
        // Only verb, title and path are passed, so Target takes the center point, which is not
        // used here.
        const std::vector<std::string> target(words.begin(), words.begin() + 3);
        const bool reached = PollUntil(deadline, [&] {
            // The window may come or go while the state builds up: it is
            // looked for again each time. Each look reads only what the
            // step asks for: the text, the count, or items up to a match.
            HWND control;
            // Any failure to find the window or any control on the path counts as reached for gone
            // and as not yet for the other checks.
            try {
                control = Target(target, 3, &unused);
            } catch (const StepFailed&) {
                return gone;
            }
            if (gone) return false;
            if (what == "count") return ItemCount(control, KindOf(control)) == count;
            const std::u16string text = SentText(control);
            if (what == "text") return text == value;
            // For has, the control's text is checked first, then the items. EachItem returns false
            // when the visitor stopped, which happens at the first item holding the value.
            if (text.find(value) != std::u16string::npos) return true;
            return !EachItem(control, KindOf(control),
                             [&](const std::u16string& item) { return item.find(value) == std::u16string::npos; });
        });
        if (reached) return;
        if (gone) throw StepFailed{"the control " + words[2] + " in \"" + words[1] + "\" stayed"};
        // A missing window or control says so; else what it shows now.
        const Shows last = ReadShows(Target(target, 3, &unused));
        // count compares -1 with the wanted number for a control without items, so it can never be
        // reached; this names the cause instead.
        if (what == "count" && !last.isList) throw StepFailed{"the control has no items to count"};
        throw StepFailed{"the control did not reach " + what + " \"" + words[4] + "\" in time (" + Describe(last) +
                         ")"};
    }

    static void Need(const std::vector<std::string>& words, size_t least, size_t most) {
        if (words.size() < least || words.size() > most) {
            // words[0] always exists: Script_Play skips blank lines, so every line that reaches a
            // step has at least one word.
            throw StepFailed{"wrong number of words for \"" + words[0] + "\""};
        }
    }

    HWND Window(const std::string& title) {
        HWND w = FindShown(Utf8ToUtf16(title));
        if (!w) throw StepFailed{"no window \"" + title + "\" (shown: " + ShownTitles() + ")"};
        return w;
    }

    // words[1] is the title, words[2] the path, and words[3..end) the
    // optional point. Sets `at` to the screen point.
    HWND Target(const std::vector<std::string>& words, size_t end, POINT* at) {
        // A path of "." means the window itself. "3/7" means the descendant with id 7 under the
        // descendant with id 3, each found breadth first.
        HWND w = Window(words[1]);
        const std::string& path = words[2];
        if (path != ".") {
            std::stringstream parts(path);
            std::string part;
            while (std::getline(parts, part, '/')) {
                const LONG_PTR id = static_cast<LONG_PTR>(Number(part, "control id", 0, 0xFFFFFFFFLL));
                HWND next = FindDescendant(w, id);
                if (!next) throw StepFailed{"no control " + part + " in \"" + words[1] + "\" (path " + path + ")"};
                w = next;
            }
        }
        // The window is looked up again because it may have been destroyed while the path was
        // followed.
        WindowRef target = window::Window_Get(w);
        if (!target) throw StepFailed{"the window went"};
        WindowLockGuard guard(window::Window_Lock());
        const RECT client = user::User_ClientScreenLocked(*target);
        // end-3 counts the point words. Example: a client area at left 100, top 50 with x 10, y 5
        // gives screen point (110,55). With no point words, the center of the client area is used.
        if (end - 3 == 2) {
            at->x = client.left + static_cast<LONG>(Number(words[3], "x", -100000, 100000));
            at->y = client.top + static_cast<LONG>(Number(words[4], "y", -100000, 100000));
        } else if (end == 3) {
            at->x = (client.left + client.right) / 2;
            at->y = (client.top + client.bottom) / 2;
        } else {
            throw StepFailed{"a point needs x and y"};
        }
        return w;
    }

    // The pointer moves first, and the window under the point must be the target or one of its
    // descendants, so a covered or offset point fails before any button is pressed.
    void Click(HWND target, POINT at, MouseAction down, int times) {
        HWND hit = platform::InjectMouse(MouseAction::Move, at);
        if (!hit || (hit != target && !IsChild(target, hit))) {
            throw StepFailed{"the point (" + std::to_string(at.x) + "," + std::to_string(at.y) +
                             ") is not on the target"};
        }
        Settle(target);
        const MouseAction up = down == MouseAction::RightDown ? MouseAction::RightUp : MouseAction::LeftUp;
        // Each down and up is settled on the thread of the window that received it before the next
        // event. A double click is two full down-up pairs.
        for (int i = 0; i < times; ++i) {
            Settle(platform::InjectMouse(down, at));
            Settle(platform::InjectMouse(up, at));
        }
    }

    void Key(HWND target, UINT vk) {
        // The key goes to the focus window the injection reports, and that window's thread is
        // settled before the key is released.
        HWND got = platform::InjectKey(vk, true);
        if (!got) throw StepFailed{"no window has the keyboard focus"};
        Settle(got);
        Settle(platform::InjectKey(vk, false));
        // When a window was named, its thread is settled too, since the focus window may belong to
        // a different thread.
        if (target) Settle(target);
    }

    // Waits until the thread of `hwnd` has handled what it was given.
    void Settle(HWND hwnd) {
        if (!hwnd) return;
        SettleThread(GetWindowThreadProcessId(hwnd, nullptr));
    }
    // A zero thread id or a thread whose queue has ended passes at once. A thread still busy after
    // the options' timeout fails the step.
    void SettleThread(DWORD thread) {
        if (!thread) return;
        window::QueueRef queue = window::Queue_ForThread(thread);
        if (!queue) return;  // the thread ended
        if (!window::Queue_WaitUntilIdle(*queue, DeadlineAfter(m_options.timeoutMs))) {
            throw StepFailed{"the window's thread stayed busy"};
        }
    }

    // A reference: the options must outlive the player, as they do in Script_Play.
    const ScriptOptions& m_options;
};

}  // namespace

namespace {

// While a script plays, a message box no person sees waits for it as a
// window (one of its steps may answer it); when the last script ends,
// boxes still waiting are answered with their default buttons.
class Playing {
public:
    Playing() { user::User_InputScriptStarted(); }
    ~Playing() { user::User_InputScriptEnded(); }
    // Copying is deleted so each started call is paired with exactly one ended call.
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
};

}  // namespace

// Plays lines in order and stops at the first failure. Line numbers count blank and '#' comment
// lines too, so failedLine matches the script's own numbering. A splitting error fails its line
// like a step does.
ScriptResult Script_Play(const std::string& script, const ScriptOptions& options) {
    const Playing playing;
    ScriptResult result;
    auto log = [&](const std::string& line) {
        if (options.log) options.log(line);
    };
    Player player(options);
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        try {
            const std::vector<std::string> words = SplitWords(line);
            log("step " + std::to_string(number) + ": " + line);
            player.Step(words);
            // stepsPlayed counts only completed steps.
            ++result.stepsPlayed;
        } catch (const StepFailed& failed) {
            result.failedLine = number;
            result.message = failed.why;
            log("step " + std::to_string(number) + " failed: " + failed.why);
            return result;
        }
    }
    // ok is set only here, after every line has played.
    result.ok = true;
    log("done: " + std::to_string(result.stepsPlayed) + " steps");
    return result;
}

// Does nothing unless OSTREL_INPUT_SCRIPT names a file. A file that cannot be read, or a script
// that fails, ends the whole process with status 1.
void Script_StartFromEnvironment() {
    const char* file = std::getenv("OSTREL_INPUT_SCRIPT");
    if (!file || !*file) return;
    ScriptOptions options;
    // A whole program on a loaded machine: the time-outs end a run that hung,
    // so they are generous.
    options.timeoutMs = 120000;
    const char* dir = std::getenv("OSTREL_SNAPSHOT_DIR");
    if (dir && *dir) options.snapshotDir = dir;
    options.log = [](const std::string& line) {
        std::fprintf(stderr, "script: %s\n", line.c_str());
        std::fflush(stderr);
    };
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // std::_Exit runs no destructors, atexit handlers or stream flushing, so all C streams are
    // flushed first to keep the log lines.
    if (!in) {
        options.log(std::string("cannot read ") + file);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Playing from now on, before the thread runs: a box the program shows
    // meanwhile waits for the script.
    std::thread([script = text.str(), options, playing = std::make_unique<Playing>()]() mutable {
        const ScriptResult result = Script_Play(script, options);
        if (!result.ok) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
        playing.reset();
    }).detach();
}

}  // namespace platform::present
