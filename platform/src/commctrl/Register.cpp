// Registers the common control classes when the layer loads.
#include "commctrl/Common.h"
#include "commctrl/Controls.h"

namespace platform::commctrl {

// Registers the window classes of the common controls while the program initialises, before any
// call to InitCommonControls is needed. RegisterControl builds a window class with room for one
// pointer per window. Its background brush is a system colour index plus one, following the Win32
// convention. The two init functions only refer to kRegistered and do no registering of their own.
bool RegisterControl(const char16_t* name, WNDPROC proc, UINT style, int background) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void*);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

namespace {

bool RegisterAll() {
    RegisterControl(WC_BUTTONW, ButtonProc, CS_DBLCLKS, COLOR_BTNFACE);
    RegisterControl(WC_STATICW, StaticProc, CS_DBLCLKS, COLOR_BTNFACE);
    RegisterControl(WC_COMBOBOXW, ComboBoxProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControl(WC_COMBOLBOXW, ComboListProc, CS_DBLCLKS | CS_SAVEBITS, COLOR_WINDOW);
    RegisterControl(WC_IPADDRESSW, IpAddressProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControl(WC_HEADERW, HeaderProc, CS_DBLCLKS, COLOR_BTNFACE);
    RegisterControl(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControl(PROGRESS_CLASSW, ProgressProc, 0, COLOR_BTNFACE);
    RegisterControl(WC_SCROLLBARW, ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE);
    RegisterControl(TRACKBAR_CLASSW, TrackbarProc, 0, COLOR_BTNFACE);
    RegisterControl(WC_TREEVIEWW, TreeViewProc, CS_DBLCLKS, COLOR_WINDOW);
    RegisterControl(TOOLTIPS_CLASSW, ToolTipProc, CS_SAVEBITS, COLOR_INFOBK);
    RegisterEdit();
    return true;
}

// The dynamic initialisation of this constant runs RegisterAll. The results of the individual
// registrations are dropped, and the value is always true.
const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace platform::commctrl

// Referring to kRegistered ties callers to this file, so its initialiser is part of the program.
void InitCommonControls() { (void)platform::commctrl::kRegistered; }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    (void)platform::commctrl::kRegistered;
    // The flags in init are not read; only a non-null pointer with the right dwSize gives TRUE.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
