// The rule of a double click, as Windows makes them, shared by the window
// system's own double clicks, the desktop presenter's caption (where the
// desktop takes the first press) and the tray icon: a second press of the
// same button within GetDoubleClickTime() of the first, and within the
// SM_CXDOUBLECLK by SM_CYDOUBLECLK rectangle centred on it. What follows a
// double click (a third press starts over) and which window a press must hit
// are the caller's.
#pragma once

#include "platform/User.h"

#include <cstdint>
#include <cstdlib>

namespace platform::user {

// One press of a pointer button.
struct PointerPress {
    // Which button, in the caller's own terms (a message, an X button); 0
    // is no press at all, which nothing makes a double click with.
    UINT button = 0;
    POINT at{0, 0};       // screen coordinates
    uint64_t timeMs = 0;  // on the caller's clock
};

// Whether `second` makes a double click with `first`, the press before it.
inline bool User_IsDoubleClick(const PointerPress& first, const PointerPress& second) {
    // In 64 bits: the points come from the desktop, and no difference of
    // two of them may overflow.
    const auto apart = [](LONG a, LONG b) { return std::llabs(int64_t(a) - int64_t(b)); };
    return first.button != 0 && second.button == first.button && second.timeMs >= first.timeMs &&
           second.timeMs - first.timeMs <= GetDoubleClickTime() &&
           apart(second.at.x, first.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           apart(second.at.y, first.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

}  // namespace platform::user
