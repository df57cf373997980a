// Device contexts on windows.
#pragma once

#include "gdi/Region.h"
#include "user/UserWindow.h"

namespace platform::user {

// A DC drawing on the window's top-level surface at the client area (or the
// whole window), clipped to what of it is visible and, when given, to
// `limit` (client or window coordinates to match). Holding no lock.
HDC User_MakeWindowDc(const WindowRef& window, bool clientOnly, const gdi::Region* limit);

// Sends WM_PAINT to the window and then its descendants, each that has
// something to paint, once each. Holding no lock; on the window's thread.
void User_PaintTree(HWND hwnd);

}  // namespace platform::user
