// CView without documents: WM_PAINT runs OnPrepareDC then OnDraw on a paint
// DC. Printing is not part of this system (IsPrinting is always false).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/classlib/DC.h"
#include "platform/classlib/Wnd.h"

struct CPrintInfo {};

class PLATFORM_API CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC*, CPrintInfo* = nullptr) {}
    virtual void OnInitialUpdate() {}

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
