// Drawing calls the class library and the lobby's dialogs use beyond the
// core set: ellipses and rounded rectangles (with the current pen and
// brush), icons on a DC, and FlashWindow (recorded: there is no task bar).
#pragma once

#include "platform/Gdi.h"
#include "platform/Types.h"

#include <vector>

#ifndef DI_MASK
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
#endif

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
// Draws the icon at its own size (DrawIcon) or stretched to cx x cy (0: its
// own size): the mask clears, the image inverts in, as the system draws
// icons; an image with an alpha channel is blended instead.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
// Answers whether the window was active before; each call is recorded.
BOOL FlashWindow(HWND hwnd, BOOL invert);

namespace platform {
struct FlashRecord {
    HWND hwnd;
    BOOL invert;
};
// The FlashWindow calls so far, oldest first.
std::vector<FlashRecord> FlashWindowLog();
void ClearFlashWindowLog();
}  // namespace platform
