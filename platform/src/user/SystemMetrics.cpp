// The virtual screen, system metrics and SystemParametersInfo.
#include "user/UserWindow.h"
#include "kernel/Fail.h"

#include "gdi/DeviceContext.h"
#include "gdi/PictureFile.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <mutex>

namespace platform::user {

namespace {

// The work area SetVirtualScreen gave; while custom is false it follows the screen size.
struct WorkArea {
    std::mutex lock;
    bool custom = false;
    RECT rect{};
};

WorkArea& TheWorkArea() {
    // Created once, on first use, and never deleted here.
    static auto* area = new WorkArea;
    return *area;
}

}  // namespace

RECT User_WorkArea() {
    WorkArea& a = TheWorkArea();
    std::lock_guard<std::mutex> guard(a.lock);
    if (a.custom) return a.rect;
    // Without a custom area the whole screen, e.g. an 800x600 screen gives {0,0,800,600}.
    SIZE s = gdi::Screen_Size();
    return RECT{0, 0, s.cx, s.cy};
}

}  // namespace platform::user

namespace platform {

void SetVirtualScreen(int width, int height, const RECT* workArea, int bitsPerPixel) {
    gdi::Screen_Resize(width, height);
    // Any other depth leaves the screen's depth as it is, while the size changes anyway.
    if (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32)
        gdi::Screen_SetDepth(bitsPerPixel);
    user::WorkArea& a = user::TheWorkArea();
    std::lock_guard<std::mutex> guard(a.lock);
    // A null workArea returns to following the screen size.
    a.custom = workArea != nullptr;
    if (workArea) a.rect = *workArea;
}

}  // namespace platform

int GetSystemMetrics(int index) {
    // Both are read on every call, so the metrics follow SetVirtualScreen.
    const SIZE screen = platform::gdi::Screen_Size();
    const RECT work = platform::user::User_WorkArea();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXFULLSCREEN: return work.right - work.left;
    // The work area height less the 19 of SM_CYCAPTION.
    case SM_CYFULLSCREEN: return work.bottom - work.top - 19;
    // 8 more than the work area, e.g. a 1024-wide work area gives 1032.
    case SM_CXMAXIMIZED: return work.right - work.left + 8;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 8;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return platform::user::kScrollBarSize;
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return platform::gdi::kIconSide;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    // Screen plus 12; User_MinMaxInfo starts from these as the default tracking maximum.
    case SM_CXMAXTRACK: return screen.cx + 12;
    case SM_CYMAXTRACK: return screen.cy + 12;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
    }
}

namespace {

// Answers SPI_GETWORKAREA only; any other action, or a null pvParam, fails with
// ERROR_INVALID_PARAMETER and returns FALSE.
BOOL ParametersInfo(UINT action, PVOID pvParam) {
    switch (action) {
    case SPI_GETWORKAREA:
        if (!pvParam) break;
        *static_cast<RECT*>(pvParam) = platform::user::User_WorkArea();
        return TRUE;
    default:
        break;
    }
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
}

}  // namespace

// The A and W forms share one body; uiParam and fWinIni are ignored.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID pvParam, UINT) { return ParametersInfo(action, pvParam); }
BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) { return ParametersInfo(action, pvParam); }

UINT GetDoubleClickTime() { return 500; }
