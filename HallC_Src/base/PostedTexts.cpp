/*
 * Keeps each posted text's heap copy in one process-wide table keyed by the copy's address, which
 * is also the message's lParam, and tags it with the window that owns it. Every lookup, take,
 * forward and drop matches both the value and the owner under the table's lock, so a window only
 * ever sees its own copies.
 */
#include "PostedTexts.h"

#include "platform/Message.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct Copy {
    HWND window;
    std::unique_ptr<char[]> text;
};

struct Table {
    std::mutex lock;
    std::unordered_map<LPARAM, Copy> copies;  // by the value posted: the text's address
};

// Never destroyed: windows may drop their copies while the program ends.
Table& Texts() {
    static auto* table = new Table;
    return *table;
}

// Frees the copy at `value` when `window` still owns it.
void Forget(HWND window, LPARAM value) {
    Table& t = Texts();
    std::lock_guard<std::mutex> hold(t.lock);
    auto at = t.copies.find(value);
    if (at != t.copies.end() && at->second.window == window) t.copies.erase(at);
}

}  // namespace

bool PostedTexts::Post(HWND window, UINT message, WPARAM code, const std::string& text) {
    // A null window would make the post a message of the calling thread.
    if (!window) return false;
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    const LPARAM value = reinterpret_cast<LPARAM>(copy.get());
    {
        Table& t = Texts();
        std::lock_guard<std::mutex> hold(t.lock);
        // The copy is stored before posting, so the receiving thread can find it even when it
        // handles the message before PostMessageW returns.
        t.copies[value] = Copy{window, std::move(copy)};
    }
    if (::PostMessageW(window, message, code, value)) return true;
    // A refused post frees the copy only while this window still owns it.
    Forget(window, value);
    return false;
}

const char* PostedTexts::Find(HWND window, LPARAM value) {
    Table& t = Texts();
    std::lock_guard<std::mutex> hold(t.lock);
    auto at = t.copies.find(value);
    return at != t.copies.end() && at->second.window == window ? at->second.text.get() : nullptr;
}

bool PostedTexts::Take(HWND window, LPARAM value, std::string& text) {
    Table& t = Texts();
    std::lock_guard<std::mutex> hold(t.lock);
    auto at = t.copies.find(value);
    if (at == t.copies.end() || at->second.window != window) return false;
    // The text is copied out before the entry, and with it the buffer, is erased.
    text = at->second.text.get();
    t.copies.erase(at);
    return true;
}

bool PostedTexts::Forward(HWND from, HWND to, UINT message, WPARAM code, LPARAM value) {
    {
        Table& t = Texts();
        std::lock_guard<std::mutex> hold(t.lock);
        auto at = t.copies.find(value);
        if (at == t.copies.end() || at->second.window != from) return false;
        // Ownership moves before the post so the receiver finds the copy as its own; a refused
        // post then frees it under the new owner.
        at->second.window = to;
    }
    if (::PostMessageW(to, message, code, value)) return true;
    Forget(to, value);
    return false;
}

void PostedTexts::Drop(HWND window) {
    Table& t = Texts();
    std::lock_guard<std::mutex> hold(t.lock);
    for (auto at = t.copies.begin(); at != t.copies.end();) {
        // erase returns the next position, keeping the walk valid while entries go.
        if (at->second.window == window)
            at = t.copies.erase(at);
        else
            ++at;
    }
}

size_t PostedTexts::Pending(HWND window) {
    Table& t = Texts();
    std::lock_guard<std::mutex> hold(t.lock);
    size_t count = 0;
    for (const auto& entry : t.copies)
        if (entry.second.window == window) ++count;
    return count;
}
