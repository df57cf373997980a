#include "SerialBook.h"

namespace vpeer {

Serial SerialBook::Issue(uint32_t userId) {
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t login = ++m_logins;
    // The user id and the login's number, then bytes that differ at every
    // position, so a block cut short or shifted cannot pass for another.
    Serial s{};
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<uint8_t>(userId >> (8 * i));
        s[4 + i] = static_cast<uint8_t>(login >> (8 * i));
    }
    for (size_t i = 8; i < s.size(); ++i) s[i] = static_cast<uint8_t>(0x5A + 29 * i + 13 * login);
    m_current[userId] = s;
    return s;
}

void SerialBook::Set(uint32_t userId, const Serial& serial) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_current[userId] = serial;
}

Serial SerialBook::Current(uint32_t userId) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_current.find(userId);
    return it == m_current.end() ? Serial{} : it->second;
}

std::shared_ptr<SerialBook> SerialBook::Holding(uint32_t userId, const Serial& serial) {
    auto book = std::make_shared<SerialBook>();
    book->Set(userId, serial);
    return book;
}

}  // namespace vpeer
