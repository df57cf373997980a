// CImageList: the class library's owner of a platform image list. It
// destroys the list it holds when it goes unless Detach handed it over.
// Controls given the list (SetImageList) only borrow it.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/CommCtrl.h"
#include "platform/classlib/DC.h"
#include "platform/classlib/Object.h"

class PLATFORM_API CImageList : public CObject {
public:
    HIMAGELIST m_hImageList = nullptr;

    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // cx x cy images; flags as ImageList_Create (ILC_COLOR24 | ILC_MASK...).
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }
    // Takes over a list; fails when this object holds one already.
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    // The object holding `list`, or null when no CImageList holds it.
    static CImageList* FromHandle(HIMAGELIST list);

    // Each cx-wide slice of the bitmap becomes an image; the mask bitmap
    // (white = transparent) or every pixel of the key colour is left out.
    // Answer the first new index, or -1.
    int Add(CBitmap* image, CBitmap* mask);
    int Add(CBitmap* image, COLORREF maskColour);
    int Add(HICON icon);
    BOOL Replace(int index, CBitmap* image, CBitmap* mask);
    int Replace(int index, HICON icon);
    BOOL Remove(int index);  // -1 removes all
    int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
    BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }
    COLORREF SetBkColor(COLORREF colour) { return ImageList_SetBkColor(m_hImageList, colour); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    BOOL Draw(CDC* dc, int index, POINT pt, UINT style);
};
