/*
 * Pairs each wipe's before and after calls through a map keyed by block address and size. Before
 * the wipe, the block is searched for every non-empty form. After it, a block that held one is
 * recorded as wiped when all its bytes are zero, and is counted as left readable otherwise.
 */
#include "support/SecretWatch.h"

#include "platform/TestHooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace testsupport {

SecretWatch::SecretWatch(std::vector<std::string> forms) : m_forms(std::move(forms)) {
    platform::SetWipeObserver([this](const void* block, size_t bytes, platform::WipeStep step) {
        Seen(block, bytes, step == platform::WipeStep::Before);
    });
}

SecretWatch::~SecretWatch() { platform::SetWipeObserver(nullptr); }

void SecretWatch::Seen(const void* block, size_t bytes, bool before) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto key = std::make_pair(block, bytes);
    if (before) {
        std::vector<size_t> held;
        for (size_t i = 0; i < m_forms.size(); ++i)
            if (!m_forms[i].empty() && memmem(block, bytes, m_forms[i].data(), m_forms[i].size())) held.push_back(i);
        if (!held.empty()) m_holding[key] = held;
        return;
    }
    auto it = m_holding.find(key);
    if (it == m_holding.end()) return;
    const auto* p = static_cast<const unsigned char*>(block);
    bool zero = true;
    for (size_t i = 0; i < bytes && zero; ++i) zero = p[i] == 0;
    if (zero) {
        m_wiped.push_back(Wipe{block, it->second});
    } else {
        ++m_readable;
    }
    // The entry goes, so a later wipe at the same address and size starts fresh.
    m_holding.erase(it);
}

int SecretWatch::Wiped(size_t i) const { return WipedWithin(i, 0, SIZE_MAX); }

int SecretWatch::WipedWithin(size_t i, std::uintptr_t begin, size_t size) const {
    std::lock_guard<std::mutex> hold(m_lock);
    int n = 0;
    for (const Wipe& w : m_wiped) {
        const auto at = reinterpret_cast<uintptr_t>(w.block);
        // Unsigned wraparound makes this one comparison test begin <= at < begin + size. Wiped
        // passes 0 and SIZE_MAX to take in blocks at practically any address.
        if (at - begin < size && std::find(w.forms.begin(), w.forms.end(), i) != w.forms.end()) ++n;
    }
    return n;
}

int SecretWatch::LeftReadable() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_readable;
}

std::string SecretWatch::Bytes(const std::u16string& text) {
    // Native byte order, two bytes per unit, so u"ab" gives four bytes.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace testsupport
