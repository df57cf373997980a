#include "ServerData.h"

#include <cstring>
#include <type_traits>

namespace NetCore2 {

void CopyField(char* dst, size_t size, const char* text) {
    if (size == 0) return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(dst, text, n);
    std::memset(dst + n, 0, size - n);
}

static_assert(std::is_trivially_copyable<ServerData>::value, "Clear zeroes the record as one block");

namespace {

// A text into a field of N bytes: up to its first zero within the span, cut
// to N - 1 bytes, the rest of the field zeroed. Byte by byte: the texts are
// a few bytes long, and the field size is known here.
template <size_t N>
void PutText(char (&field)[N], ServerData::TextSpan t) {
    std::memset(field, 0, N);
    if (!t.text) return;
    const size_t n = t.span < N - 1 ? t.span : N - 1;
    for (size_t i = 0; i < n && t.text[i]; ++i) field[i] = t.text[i];
}

}  // namespace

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
    // A terminated text ends at its zero before any field's end.
    SetServer(ip, port, value, rule, flags, TextSpan{text1, sizeof m_text1}, TextSpan{typeText, sizeof m_typeText},
              nameId, id, parent, addr, maxUsers, TextSpan{name, sizeof m_name});
}

void ServerData::SetServer(uint32 ip, uint16 port, int32 value, uint8 rule, uint16 flags, TextSpan text1,
                           TextSpan typeText, uint16 nameId, uint16 id, uint16 parent, void* addr,
                           uint32 maxUsers, TextSpan name) {
    // Every field is written (the texts zero-filled).
    m_users = 0;
    m_kind = 0;
    m_runState = 0;
    m_byte = 0;
    m_ip = ip;
    m_port = port;
    m_value = value;
    m_rule = rule;
    m_flags = flags;
    PutText(m_text1, text1);
    PutText(m_typeText, typeText);
    m_nameId = nameId;
    m_id = id;
    m_parent = parent;
    m_addr = addr;
    m_maxUsers = maxUsers;
    PutText(m_name, name);
}

bool ServerData::operator==(const ServerData& other) const {
    return m_ip == other.m_ip && m_port == other.m_port && m_nameId == other.m_nameId &&
           m_parent == other.m_parent && std::strncmp(m_name, other.m_name, sizeof m_name) == 0;
}

}  // namespace NetCore2
