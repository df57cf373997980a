// The loudspeaker record and Prop_ChatQueue, which keeps loudspeaker lines
// until the window thread reads them (ReadData, then DelHead; or GetData).
// Every record is terminated within its text field when it enters the queue.
//
// The window reads until the queue is empty, so a line whose own event the
// window's full queue refused is shown with the next one; the last line of
// a burst has no next one, and the client posts a mark for it instead, as
// for chat (GSC_ChatQueue.h): at most one waits, and it stops waiting when
// a read finds the queue empty.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ChatFifo.h"

#include <cstddef>

namespace PropCore {

#pragma pack(push, 1)
// Loudspeaker record (265 bytes): the body of the loudspeaker message.
struct VARNICK25_API _Prop_Use_LittleSpeaker {
    static constexpr size_t TEXT_SIZE = 256;  // bytes 9..264
    uint32 dwSenderID;  // 0 in the request
    uint16 wKind;       // 3 in the request
    uint8 byRed;
    uint8 byGreen;
    uint8 byBlue;
    char szText[TEXT_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(_Prop_Use_LittleSpeaker) == 265, "loudspeaker record is 265 bytes");

// The longest loudspeaker text a client sends (bytes of code page 936,
// without the zero): what the record relayed to every user holds. Every
// layer that lets a user write a loudspeaker line takes its limit from
// here; SendLittleSpeakerData refuses a longer text (nothing sent).
constexpr size_t PROP_SPEAKER_MAX_TEXT = _Prop_Use_LittleSpeaker::TEXT_SIZE - 1;

// Zeroes the record, copies the body (at most 265 bytes) and terminates
// the text within its field.
VARNICK25_API void LittleSpeakerFromBody(_Prop_Use_LittleSpeaker& rec, const void* body, int len);

class VARNICK25_API Prop_ChatQueue {
public:
    Prop_ChatQueue() = default;
    ~Prop_ChatQueue() = default;
    // Copies hold the same records and a lock of their own.
    Prop_ChatQueue(const Prop_ChatQueue& other);
    Prop_ChatQueue& operator=(const Prop_ChatQueue& other);

    // 0, or -1 (logged; dropped) when full or out of memory.
    int32 Add(const _Prop_Use_LittleSpeaker& rec);
    // Copies the oldest record without removing it: 0, or 0x80004005 when
    // empty (out untouched).
    int32 ReadData(_Prop_Use_LittleSpeaker& out);
    // Removes the oldest record: 0, or 0x80004005 when empty.
    int32 DelHead();
    // Copies and removes the oldest record: 0, or 0x80004005 when empty.
    int32 GetData(_Prop_Use_LittleSpeaker& out);
    uint32 Count();

    // The one list, named for ClientWorker::NotifyQueued.
    enum class List { Speakers };
    // True when a mark is to be posted now: none waits yet, and from now on
    // one does. False while one waits.
    bool ArmMark(List list);
    // The armed mark could not be posted: none waits.
    void DisarmMark(List list);

private:
    ZCriticalSection m_lock;
    NetCore2::ChatFifo<_Prop_Use_LittleSpeaker> m_list{"Prop_ChatQueue"};
    // Guarded by m_lock, so a read that finds the queue empty and an add
    // that arms the mark never miss each other.
    bool m_marked = false;
};

}  // namespace PropCore
