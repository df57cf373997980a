// Frames the kit draws around the system's boxes once they have painted.
#pragma once

#include "platform/classlib/ClassLib.h"

namespace COD::detail {

// The client rectangle of `wnd` in its window DC's coordinates.
CRect ClientInWindow(CWnd* wnd);

// One-pixel rectangles around the client area: `colours[i]` at i + 1
// pixels outside it, in the window's own DC.
void FrameAroundClient(CWnd* wnd, const COLORREF* colours, int count);

// True for the messages after which a box redraws its frame.
inline bool RepaintsFrame(UINT message) {
    return message == WM_PAINT || message == WM_NCPAINT || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
           message == WM_ENABLE;
}

}  // namespace COD::detail
