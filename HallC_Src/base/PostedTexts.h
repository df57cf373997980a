// Texts posted to a window as owned copies.
//
// A window message carries one pointer-sized value, so a text posted to a
// window travels as a pointer. The text it points at is a copy kept here
// for that window until the window takes it: however many texts are posted
// before the window's thread gets to them, each stays whole and readable
// (a shared buffer reused by later posts would be overwritten first).
//
// Who frees what:
// - Post keeps the copy only when the post is accepted; a refused post (a
//   full queue, a window gone) frees it at once.
// - The window that handles the message reads (Find) or takes (Take) its
//   copy; a value that is not one of its pending copies (taken already, or
//   never posted to it) gives nothing, so a stale or foreign value is
//   refused, never read or freed.
// - A window may pass its copy on to another window (Forward) with the same
//   value; the copy is then the other window's.
// - A window being destroyed drops the copies still queued for it (Drop, in
//   its WM_DESTROY), since their messages will never be handled.
//
// Any thread may call these; the table has its own lock.
#pragma once

#include "platform/Windows.h"

#include <cstddef>
#include <string>

class PostedTexts {
public:
    // Posts `message` with wParam `code` to `window`; lParam points at a
    // copy of `text`, terminated. False, with nothing kept, when the post
    // is refused.
    static bool Post(HWND window, UINT message, WPARAM code, const std::string& text);
    // `window`'s copy that `value` points at, or null when `value` is not
    // one of its pending copies. It stays valid until the window takes,
    // passes on or drops it, so only the window's own thread may read it.
    static const char* Find(HWND window, LPARAM value);
    // Hands `window`'s copy that `value` points at to the caller; false
    // (and `text` unchanged) when `value` is not one of its pending copies.
    static bool Take(HWND window, LPARAM value, std::string& text);
    // Passes `from`'s copy at `value` to `to` and posts `message` with
    // `code` and the same `value` there. False when `value` is not one of
    // `from`'s copies, or when the post is refused (the copy is then freed).
    static bool Forward(HWND from, HWND to, UINT message, WPARAM code, LPARAM value);
    // Frees every copy still pending for `window`.
    static void Drop(HWND window);
    // The copies pending for `window` (for tests).
    static size_t Pending(HWND window);
};
