// ServerData: one node of the server tree, a game directory or a game
// server (a leaf). A directory has address and port 0.
//
// An in-memory record (it holds the owner's address slot, a pointer), so it
// is defined by its fields, not by a byte image. Texts are 8-bit (code page
// 936) and always terminated within their fields.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"

#include <cstddef>
#include <cstring>

namespace NetCore2 {

class VARNICK25_API ServerData {
public:
    // Game flags (GetGameFlags).
    enum : uint16 {
        FLAG_SCORE = 0x0001,
        FLAG_MONEY = 0x0002,
        FLAG_MATCH = 0x0004,
        FLAG_EXERCISE = 0x0008,
        FLAG_QUEUE = 0x0010,
        FLAG_NEWGAME = 0x0800,
    };
    // Run states.
    enum : uint8 { STATE_NOREADY = 0, STATE_RUNNING = 1, STATE_PAUSED = 2 };
    static constexpr int NAME_SIZE = 32;
    static constexpr int TEXT1_SIZE = 16;
    static constexpr int TYPETEXT_SIZE = 14;

    // A text as a message carries it: up to its first zero within `span`
    // bytes, which need not hold a zero.
    struct TextSpan {
        const char* text;
        size_t span;
    };

    ServerData() { Clear(); }

    // Every field zero (the empty texts, a null address slot).
    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    // A directory: address and port 0.
    void SetDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name);
    // A server leaf with users 0. Texts are cut to their fields.
    void SetServer(uint32 ip, uint16 port, int32 value, uint8 rule, uint16 flags, const char* text1,
                   const char* typeText, uint16 nameId, uint16 id, uint16 parent, void* addr,
                   uint32 maxUsers, const char* name);
    // The same with the texts read from their spans in a message.
    void SetServer(uint32 ip, uint16 port, int32 value, uint8 rule, uint16 flags, TextSpan text1,
                   TextSpan typeText, uint16 nameId, uint16 id, uint16 parent, void* addr, uint32 maxUsers,
                   TextSpan name);

    uint32 GetIP() const { return m_ip; }
    uint16 GetPort() const { return m_port; }
    uint16 GetNameID() const { return m_nameId; }
    uint16 GetParent() const { return m_parent; }
    uint16 GetServerID() const { return m_id; }
    uint16 GetDirID() const { return m_id; }
    void* GetAddr() const { return m_addr; }
    void SetAddr(void* addr) { m_addr = addr; }
    uint32 GetUsers() const { return m_users; }
    void SetUsers(uint32 n) { m_users = n; }
    uint32 GetMaxUsers() const { return m_maxUsers; }
    void SetMaxUsers(uint32 n) { m_maxUsers = n; }
    uint8 GetKind() const { return m_kind; }
    uint8 GetRunState() const { return m_runState; }
    const char* GetName() const { return m_name; }
    const char* GetText1() const { return m_text1; }
    const char* GetGameType() const { return m_typeText; }
    uint16 GetGameFlags() const { return m_flags; }
    void SetGameFlags(uint16 flags) { m_flags = flags; }
    int32 GetValue() const { return m_value; }
    uint8 GetRuleID() const { return m_rule; }
    uint8 GetServerByte() const { return m_byte; }
    void SetServerByte(uint8 b) { m_byte = b; }

    bool IsDirectory() const { return m_ip == 0 && m_port == 0; }
    bool IsUrl() const { return (m_nameId == 0 || m_nameId == 1024) && m_kind != 0; }
    bool IsFull() const { return m_users >= m_maxUsers; }

    bool CanUse() const { return m_runState == STATE_RUNNING; }
    void IAmNoReady() { m_runState = STATE_NOREADY; }
    void IAmRunning() { m_runState = STATE_RUNNING; }
    void Pause() { m_runState = STATE_PAUSED; }

    bool IsScoreGame() const { return (m_flags & FLAG_SCORE) != 0; }
    bool IsMoneyGame() const { return (m_flags & FLAG_MONEY) != 0; }
    bool IsMatchGame() const { return (m_flags & FLAG_MATCH) != 0; }
    bool IsExerciseGame() const { return (m_flags & FLAG_EXERCISE) != 0; }
    bool CanQuene() const { return (m_flags & FLAG_QUEUE) != 0; }
    bool IsNewGame() const { return (m_flags & FLAG_NEWGAME) != 0; }

    // Address, port, name id, parent and name.
    bool operator==(const ServerData& other) const;
    bool operator!=(const ServerData& other) const { return !(*this == other); }

private:
    uint32 m_ip;
    uint16 m_port;
    uint16 m_nameId;
    uint16 m_parent;
    uint16 m_id;
    void* m_addr;
    uint32 m_users;
    uint32 m_maxUsers;
    uint8 m_kind;
    uint8 m_runState;
    char m_name[NAME_SIZE];
    char m_text1[TEXT1_SIZE];
    char m_typeText[TYPETEXT_SIZE];
    uint16 m_flags;
    int32 m_value;
    uint8 m_rule;
    uint8 m_byte;
};

// Copies text into a field of `size` bytes, cut and always terminated; null
// gives the empty text.
VARNICK25_API void CopyField(char* dst, size_t size, const char* text);

}  // namespace NetCore2
