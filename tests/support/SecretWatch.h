// Watches the wipes of secret memory (platform::WipeSecret, through the
// platform's wipe observer) for the byte forms of one secret: each wiped
// block that held one of them before its wipe is read back after it. A test
// that handles a secret checks that its owners' buffers were wiped, and
// that none still held it once wiped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SecretWatch {
public:
    // `forms`: the secret as it lies in memory (its code page 936 bytes,
    // its UTF-16 units as bytes, an encoding of it). Watches until the
    // object goes.
    explicit SecretWatch(std::vector<std::string> forms);
    ~SecretWatch();
    SecretWatch(const SecretWatch&) = delete;
    SecretWatch& operator=(const SecretWatch&) = delete;

    // Wiped blocks that held form `i`, each read back as zeros after.
    int Wiped(size_t i) const;
    // Those of them that lie within `size` bytes at address `object` (a
    // short string's inner buffer lies inside the object that holds the
    // string); an address, since the object may be gone when this is asked.
    int WipedWithin(size_t i, std::uintptr_t object, size_t size) const;
    // Wiped blocks that held a form and still did after their wipe.
    int LeftReadable() const;

    // The bytes of a UTF-16 text as it lies in memory.
    static std::string Bytes(const std::u16string& text);

private:
    void Seen(const void* block, size_t bytes, bool before);

    struct Wipe {
        const void* block;
        std::vector<size_t> forms;  // the forms it held before
    };

    mutable std::mutex m_lock;
    std::vector<std::string> m_forms;
    std::vector<Wipe> m_wiped;  // read back as zeros
    int m_readable = 0;
    // Blocks being wiped that held a form, with the forms they held.
    std::map<std::pair<const void*, size_t>, std::vector<size_t>> m_holding;
};

}  // namespace testsupport
