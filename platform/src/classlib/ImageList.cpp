// CImageList over the platform's image lists.
#include "platform/classlib/ImageList.h"

#include <mutex>
#include <unordered_map>

namespace {

// The lists held by CImageList objects, for FromHandle.
std::mutex g_ownersMutex;
// The map is allocated once and never deleted, so it stays usable while other static objects are
// destroyed. Every access goes through g_ownersMutex.
std::unordered_map<HIMAGELIST, CImageList*>& Owners() {
    static auto* owners = new std::unordered_map<HIMAGELIST, CImageList*>;
    return *owners;
}

void Remember(HIMAGELIST list, CImageList* owner) {
    std::lock_guard<std::mutex> guard(g_ownersMutex);
    // A handle maps to the last CImageList that attached it.
    Owners()[list] = owner;
}

void Forget(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(g_ownersMutex);
    Owners().erase(list);
}

HBITMAP BitmapOf(CBitmap* bitmap) { return bitmap ? static_cast<HBITMAP>(bitmap->GetSafeHandle()) : nullptr; }

}  // namespace

// Destroying the object destroys the attached list; call Detach first to keep the list alive.
CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    // Create makes nothing when a list is already held. If ImageList_Create fails, Attach receives
    // null and returns FALSE.
    if (m_hImageList) return FALSE;
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::DeleteImageList() {
    // Detaching first removes the map entry before the list is destroyed, so FromHandle cannot
    // return this object for a dead handle.
    HIMAGELIST list = Detach();
    return list ? ImageList_Destroy(list) : FALSE;
}

BOOL CImageList::Attach(HIMAGELIST list) {
    // Attach refuses both a null handle and replacing a held one, so the object owns at most one
    // list.
    if (!list || m_hImageList) return FALSE;
    m_hImageList = list;
    Remember(list, this);
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    if (list) Forget(list);
    return list;
}

// Only lists held by some CImageList are found. Any other handle gives null; no wrapper is
// created.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(g_ownersMutex);
    auto it = Owners().find(list);
    return it == Owners().end() ? nullptr : it->second;
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
    // Every operation on an empty object fails with -1 or FALSE. A null CBitmap pointer is passed
    // on as a null bitmap.
    return m_hImageList ? ImageList_Add(m_hImageList, BitmapOf(image), BitmapOf(mask)) : -1;
}

int CImageList::Add(CBitmap* image, COLORREF maskColour) {
    return m_hImageList ? ImageList_AddMasked(m_hImageList, BitmapOf(image), maskColour) : -1;
}

int CImageList::Add(HICON icon) { return m_hImageList ? ImageList_AddIcon(m_hImageList, icon) : -1; }

BOOL CImageList::Replace(int index, CBitmap* image, CBitmap* mask) {
    return m_hImageList ? ImageList_Replace(m_hImageList, index, BitmapOf(image), BitmapOf(mask)) : FALSE;
}

int CImageList::Replace(int index, HICON icon) {
    return m_hImageList ? ImageList_ReplaceIcon(m_hImageList, index, icon) : -1;
}

BOOL CImageList::Remove(int index) { return m_hImageList ? ImageList_Remove(m_hImageList, index) : FALSE; }

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) {
    if (!m_hImageList || !dc) return FALSE;
    return ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), pt.x, pt.y, style);
}
