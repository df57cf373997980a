// Chat records of the game-server conversation and GSC_ChatQueue, which
// keeps hall chat and private chat records until the window thread fetches
// them.
//
// The receive thread adds a record and posts an event with lParam 0; the
// window thread then calls the getter until it answers 0x80004005, so one
// event may find several records, or none when an earlier fetch took them.
// Every record is terminated within its text field when it enters the queue.
//
// A record whose event the window's full queue refused would wait for the
// next record's event, and the last record of a burst has none: the client
// then posts a mark instead (ClientWorker::NotifyMark). Each list keeps
// whether such a mark waits (ArmMark), so at most one per list is posted;
// the mark stops waiting when a fetch finds the list empty, which the
// window's fetch loop reaches after taking every record queued before it.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ChatFifo.h"

#include <cstddef>

namespace NetCore2 {

#pragma pack(push, 1)
// Hall chat and room chat record (264 bytes). dwUserID 0 marks a system line.
struct VARNICK25_API _GS_Hall_UserChat {
    static constexpr size_t TEXT_SIZE = 253;  // bytes 7..259
    uint32 dwUserID;
    uint8 byRed;
    uint8 byGreen;
    uint8 byBlue;
    char szText[TEXT_SIZE];
    uint16 wValue1;
    uint16 wValue2;
};

// Private chat record (268 bytes).
struct VARNICK25_API _GS_Private_Chat {
    static constexpr size_t TEXT_SIZE = 257;  // bytes 11..267
    uint32 dwSenderID;
    uint32 dwReceiverID;
    uint8 byRed;
    uint8 byGreen;
    uint8 byBlue;
    char szText[TEXT_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(_GS_Hall_UserChat) == 264, "hall chat record is 264 bytes");
static_assert(offsetof(_GS_Hall_UserChat, wValue1) == 260, "hall chat values at 260");
static_assert(sizeof(_GS_Private_Chat) == 268, "private chat record is 268 bytes");
static_assert(offsetof(_GS_Private_Chat, szText) == 11, "private chat text at 11");

// The longest chat texts a client sends (bytes of code page 936, without
// the zero). The server relays a line to every receiver in the records
// above, and the receiver takes only what its record and its size check
// hold: a hall or table chat keeps its text in bytes 7..259 (252 and the
// zero); a private chat arrives in at most 271 bytes, a body of 267, so its
// text ends at byte 266 (255 and the zero). Every layer that lets a user
// write one of these lines takes its limit from here; the requests refuse
// a longer text (VARNICK_E_INVALIDARG, nothing sent).
constexpr int GS_PRIVATE_CHAT_MAX_SIZE = 271;  // the largest GS_PRIVATE_CHAT, head included
constexpr size_t GS_CHAT_MAX_TEXT = _GS_Hall_UserChat::TEXT_SIZE - 1;
constexpr size_t GS_PRIVATECHAT_MAX_TEXT = GS_PRIVATE_CHAT_MAX_SIZE - 4 - offsetof(_GS_Private_Chat, szText) - 1;
static_assert(GS_CHAT_MAX_TEXT == 252 && GS_PRIVATECHAT_MAX_TEXT == 255, "chat limits of the relayed records");

// Fills a record from a received body (the message after its head): the
// record is zeroed, the body copied (at most the record's size) and the
// text terminated within its field.
VARNICK25_API void ChatRecordFromBody(_GS_Hall_UserChat& rec, const void* body, int len);
VARNICK25_API void ChatRecordFromBody(_GS_Private_Chat& rec, const void* body, int len);

class VARNICK25_API GSC_ChatQueue {
public:
    GSC_ChatQueue();
    ~GSC_ChatQueue();
    // Copies hold the same records and a lock of their own.
    GSC_ChatQueue(const GSC_ChatQueue& other);
    GSC_ChatQueue& operator=(const GSC_ChatQueue& other);

    // Queue a copy (text terminated within its field). 0, or -1 (logged;
    // dropped) when the queue is full or out of memory.
    int32 Add(const _GS_Hall_UserChat& rec);
    int32 Add(const _GS_Private_Chat& rec);
    // Copy out and remove the oldest record: 0, or 0x80004005 when empty
    // (out untouched).
    int32 GetData(_GS_Hall_UserChat& out);
    int32 GetData(_GS_Private_Chat& out);

    uint32 HallCount();
    uint32 PrivateCount();
    void Clear();

    enum class List { Hall, Private };
    // True when a mark for `list` is to be posted now: none waits yet, and
    // from now on one does. False while one waits.
    bool ArmMark(List list);
    // The armed mark could not be posted: none waits.
    void DisarmMark(List list);

private:
    bool& Marked(List list) { return list == List::Hall ? m_hallMarked : m_privateMarked; }

    ZCriticalSection m_lock;
    ChatFifo<_GS_Hall_UserChat> m_hall{"GSC_ChatQueue"};
    ChatFifo<_GS_Private_Chat> m_private{"GSC_ChatQueue"};
    // Guarded by m_lock, so a fetch that finds a list empty and an add that
    // arms its mark never miss each other.
    bool m_hallMarked = false;
    bool m_privateMarked = false;
};

}  // namespace NetCore2
