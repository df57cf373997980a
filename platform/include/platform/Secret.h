// Memory that holds a secret: a password, a proxy login, a header made of
// them. Windows programs clear such buffers with SecureZeroMemory before
// they let them go; these types do it for every buffer they give back, so a
// text that grows, shrinks, is copied or goes leaves nothing readable in the
// heap or on the stack.
//
// WipeSecret is the one wipe: its stores survive optimisation (a buffer
// about to be freed is exactly what a compiler may skip clearing), and tests
// watch it through SetWipeObserver (TestHooks.h).
#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// Zeroes `bytes` bytes at `block`; null or 0 does nothing.
PLATFORM_API void WipeSecret(void* block, std::size_t bytes);

// Wipes a plain string's whole buffer (its text, what a longer text before
// it left past its end, and its terminator) and empties it, for a secret
// that has to pass through one; the buffer stays the string's.
template <class Char, class Traits, class Alloc>
void WipeString(std::basic_string<Char, Traits, Alloc>& text) noexcept {
    WipeSecret(text.data(), (text.capacity() + 1) * sizeof(Char));
    text.clear();
}

// An allocator whose blocks are wiped before they are freed. A container
// using it leaves none of its contents in blocks it gives up, growing or
// going; what it keeps inside its own object (a short string's inner
// buffer) is its owner's to wipe.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* block, std::size_t n) noexcept {
        WipeSecret(block, n * sizeof(T));
        std::allocator<T>().deallocate(block, n);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const WipingAllocator<U>&) const noexcept {
        return false;
    }
};

// A string for a secret. Every heap block it gives up is wiped (the
// allocator), and so is its own inner buffer, where a short text lives,
// when it goes or is wiped on purpose: a short password, moved out of a
// temporary, leaves no copy in the temporary's stack frame.
template <class Char>
class BasicSecretText : public std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>> {
public:
    using Base = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;
    using Base::Base;
    using Base::operator=;

    BasicSecretText() noexcept = default;
    BasicSecretText(const BasicSecretText&) = default;
    BasicSecretText(BasicSecretText&&) noexcept = default;
    BasicSecretText& operator=(const BasicSecretText&) = default;
    BasicSecretText& operator=(BasicSecretText&&) noexcept = default;
    ~BasicSecretText() { Wipe(); }

    // Wipes the text where it lies and empties it; a heap buffer is given
    // back (wiped), and the inner buffer, where the text may have lived
    // before it grew, is wiped too.
    void Wipe() noexcept {
        WipeSecret(this->data(), (this->capacity() + 1) * sizeof(Char));
        this->clear();
        this->shrink_to_fit();
        WipeSecret(this->data(), (this->capacity() + 1) * sizeof(Char));
    }
};

using SecretText = BasicSecretText<char>;
using SecretText16 = BasicSecretText<char16_t>;

}  // namespace platform
