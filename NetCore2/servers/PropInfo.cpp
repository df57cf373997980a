/*
 * Keeps a lock-guarded copy of the prop catalogue: every method holds m_lock for its whole run, so
 * a lookup never sees a half-replaced list.
 */
#include "PropInfo.h"

namespace NetCore2 {

int32 CPropInfoList::InsertItemsFromList(PropInfoZList* list) {
    ZAutoLock hold(m_lock);
    // Cleared before the null check, so a null list leaves the copy empty and still returns 0.
    m_items.Clear();
    if (!list) return 0;
    for (int i = 0; i < list->GetCount(); ++i)
        if (m_items.Add((*list)[i]) != 0) return ZFAIL;
    return 0;
}

bool CPropInfoList::FindRecById(uint16 id, PropInfoRecord& out) {
    ZAutoLock hold(m_lock);
    for (int i = 0; i < m_items.GetCount(); ++i) {
        if (m_items[i].wPropID == id) {
            out = m_items[i];
            return true;
        }
    }
    return false;
}

int CPropInfoList::GetListSize() {
    ZAutoLock hold(m_lock);
    return m_items.GetCount();
}

void CPropInfoList::clear() {
    ZAutoLock hold(m_lock);
    m_items.Clear();
}

}  // namespace NetCore2
