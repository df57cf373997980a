// Window properties (SetProp, GetProp, RemoveProp).
#include "window/WindowTable.h"
#include "window/WindowText.h"

#include "platform/Kernel.h"

#include <algorithm>

using namespace platform::window;

namespace {

// Case is folded only for ASCII a–z, by subtracting 32, and every other unit must match exactly.
// Example: "Abc" matches "aBC", while letters outside ASCII that differ only in case do not match.
bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

enum class PropAction { Set, Get, Remove };

// One entry point for the three calls: finds the window and the name under
// the window system lock and does `action` there.
HANDLE PropCall(HWND hwnd, const std::u16string& name, PropAction action, HANDLE value, BOOL* ok) {
    // `*ok` starts as FALSE so that every early return reports failure. Only a Set that finds its
    // window reports TRUE.
    if (ok) *ok = FALSE;
    // A null name reaches here as an empty string through AnsiName or WideName, so it is rejected
    // in the same way.
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WindowLockGuard guard(Window_Lock());
    WindowRef w = Window_FindLocked(hwnd);
    if (!w) {
        // The lock is dropped before the thread's error is set.
        guard.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Names stay unique per window under SameName, because Set replaces a match, so the first
    // match is the only one.
    auto it = std::find_if(w->props.begin(), w->props.end(),
                           [&](const auto& entry) { return SameName(entry.first, name); });
    switch (action) {
    case PropAction::Set:
        if (it != w->props.end()) {
            it->second = value;
        } else {
            // The stored spelling is the one from the first Set. A later Set with the name in
            // another case changes only the value.
            w->props.emplace_back(name, value);
        }
        if (ok) *ok = TRUE;
        return nullptr;
    case PropAction::Get:
        // A stored null value and a missing name both answer null.
        return it == w->props.end() ? nullptr : it->second;
    case PropAction::Remove: {
        if (it == w->props.end()) return nullptr;
        HANDLE old = it->second;
        w->props.erase(it);
        return old;
    }
    }
    return nullptr;
}

std::u16string AnsiName(LPCSTR name) { return name ? Text_FromAnsi(name) : std::u16string(); }
std::u16string WideName(LPCWSTR name) { return name ? Text_FromWide(name) : std::u16string(); }

}  // namespace

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    BOOL ok;
    // PropCall answers null for a Set, so the outcome comes back through `ok`.
    PropCall(hwnd, AnsiName(name), PropAction::Set, data, &ok);
    return ok;
}
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    BOOL ok;
    PropCall(hwnd, WideName(name), PropAction::Set, data, &ok);
    return ok;
}
HANDLE GetPropA(HWND hwnd, LPCSTR name) { return PropCall(hwnd, AnsiName(name), PropAction::Get, nullptr, nullptr); }
HANDLE GetPropW(HWND hwnd, LPCWSTR name) { return PropCall(hwnd, WideName(name), PropAction::Get, nullptr, nullptr); }
HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    return PropCall(hwnd, AnsiName(name), PropAction::Remove, nullptr, nullptr);
}
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    return PropCall(hwnd, WideName(name), PropAction::Remove, nullptr, nullptr);
}
