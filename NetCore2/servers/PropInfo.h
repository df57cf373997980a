// The prop catalogue the main server sends after login: PropInfoRecord
// (180 bytes, texts terminated within their fields), the main-server
// client's catalogue list, and CPropInfoList, a lockable copy for readers.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZList.h"
#include "Base/ZLock.h"
#include "Base/ZType.h"

namespace NetCore2 {

#pragma pack(push, 1)
struct VARNICK25_API PropInfoRecord {
    uint16 wPropID;
    uint16 wSecondID;
    char szName[32];
    uint32 dwValue[4];
    char szDesc[128];
};
#pragma pack(pop)
static_assert(sizeof(PropInfoRecord) == 180, "a prop record is 180 bytes");

using PropInfoZList = ZList<PropInfoRecord, 16, 16>;

class VARNICK25_API CPropInfoList {
public:
    CPropInfoList() = default;
    ~CPropInfoList() = default;
    // Not copyable: the engine's copies shared one array.
    CPropInfoList(const CPropInfoList&) = delete;
    CPropInfoList& operator=(const CPropInfoList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Replaces the content with the list's records. 0, or 0x80004005 when
    // the copy could not grow (the records copied so far stay).
    int32 InsertItemsFromList(PropInfoZList* list);
    // Copies the first record with that prop id; false when there is none.
    bool FindRecById(uint16 id, PropInfoRecord& out);
    int GetListSize();
    void clear();

private:
    ZCriticalSection m_lock;
    PropInfoZList m_items;
};

}  // namespace NetCore2
