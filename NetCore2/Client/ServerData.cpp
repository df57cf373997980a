/*
 * Fills and compares ServerData records, which hold either a directory or a server. SetDirectory
 * clears every field first, while SetServer writes each field itself. Text goes through CopyField,
 * so every text field stays terminated and zero-padded.
 */
#include "ServerData.h"

#include <cstring>

namespace NetCore2 {

// Copies at most size - 1 characters and zero-fills the rest, so dst always ends in 0; a null text
// gives an all-zero field, and size 0 writes nothing. With size 8 and a ten-character text, 7
// characters are copied and dst[7] is 0.
void CopyField(char* dst, size_t size, const char* text) {
    if (size == 0) return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(dst, text, n);
    std::memset(dst + n, 0, size - n);
}

void ServerData::Clear() {
    m_ip = 0;
    m_port = 0;
    m_nameId = 0;
    m_parent = 0;
    m_id = 0;
    m_addr = nullptr;
    m_users = 0;
    m_maxUsers = 0;
    m_kind = 0;
    m_runState = 0;
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_text1, 0, sizeof m_text1);
    std::memset(m_typeText, 0, sizeof m_typeText);
    m_flags = 0;
    m_value = 0;
    m_rule = 0;
    m_byte = 0;
}

void ServerData::SetDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name) {
    Clear();
    m_parent = parent;
    m_id = id;
    m_kind = kind;
    m_nameId = nameId;
    CopyField(m_name, sizeof m_name, name);
}

void ServerData::SetServer(uint32 ip, uint16 port, int32 value, uint8 rule, uint16 flags,
                           const char* text1, const char* typeText, uint16 nameId, uint16 id,
                           uint16 parent, void* addr, uint32 maxUsers, const char* name) {
    // Every field is written (the texts zero-filled by CopyField).
    m_users = 0;
    m_kind = 0;
    m_runState = 0;
    m_byte = 0;
    m_ip = ip;
    m_port = port;
    m_value = value;
    m_rule = rule;
    m_flags = flags;
    CopyField(m_text1, sizeof m_text1, text1);
    CopyField(m_typeText, sizeof m_typeText, typeText);
    m_nameId = nameId;
    m_id = id;
    m_parent = parent;
    m_addr = addr;
    m_maxUsers = maxUsers;
    CopyField(m_name, sizeof m_name, name);
}

// Two records match on ip, port, name id, parent and name only; id, users, flags and the remaining
// fields are ignored.
bool ServerData::operator==(const ServerData& other) const {
    return m_ip == other.m_ip && m_port == other.m_port && m_nameId == other.m_nameId &&
           m_parent == other.m_parent && std::strncmp(m_name, other.m_name, sizeof m_name) == 0;
}

}  // namespace NetCore2
