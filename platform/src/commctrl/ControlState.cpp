// Where a control's procedure finds its state object (see Common.h).
#include "commctrl/Common.h"

namespace platform::commctrl {

void* Control_State(HWND hwnd) { return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, 0)); }

void Control_SetState(HWND hwnd, void* state) { SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state)); }

}  // namespace platform::commctrl
