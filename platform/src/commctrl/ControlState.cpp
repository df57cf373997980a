// Where a control's procedure finds its state object (see Common.h).
#include "commctrl/Common.h"

namespace platform::commctrl {

namespace {

// The control whose state this thread read or set last. A handle names one
// window for its whole life and is not given to another for a very long
// time after, and the state of a window changes only on its own thread
// through Control_SetState, so a remembered pair stays true.
struct LastState {
    HWND hwnd = nullptr;
    void* state = nullptr;
};

thread_local LastState t_last;

}  // namespace

void* Control_State(HWND hwnd) {
    LastState& last = t_last;
    if (hwnd && hwnd == last.hwnd) return last.state;
    void* state = reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, 0));
    if (state) last = LastState{hwnd, state};
    return state;
}

void Control_SetState(HWND hwnd, void* state) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    t_last = LastState{hwnd, state};
}

}  // namespace platform::commctrl
