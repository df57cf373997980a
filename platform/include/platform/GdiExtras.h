// Drawing calls the class library and the lobby's dialogs use beyond the
// core set: ellipses and rounded rectangles (with the current pen and
// brush), icons on a DC, DrawState, and FlashWindow (the desktop's attention
// hint on the window's task-bar entry; every call is recorded too).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Gdi.h"
#include "platform/Types.h"

#include <vector>

#ifndef DI_MASK
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
#endif

PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
// Draws the icon at its own size (DrawIcon) or stretched to cx x cy (0: its
// own size): the mask clears, the image inverts in, as the system draws
// icons; an image with an alpha channel is blended instead.
PLATFORM_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
PLATFORM_API BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
// DrawState: text (with '&' prefixes for DST_PREFIXTEXT), a bitmap, an
// icon or what a callback draws, as is (DSS_NORMAL), embossed as a disabled
// item (DSS_DISABLED: the shape in the 3-D highlight one pixel right and
// down, then in the 3-D shadow), or as a shape in the brush's colour
// (DSS_MONO). Text goes in the DC's font, text colour and transparently.
// For text, lData is the text and wData its length (0: up to the NUL);
// for bitmaps and icons lData is the handle. cx/cy 0 take the natural size.
#ifndef DST_COMPLEX
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_HIDEPREFIX 0x0200
#define DSS_PREFIXONLY 0x0400
#define DSS_RIGHT 0x8000
#endif
using DRAWSTATEPROC = BOOL (*)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);
PLATFORM_API BOOL DrawStateA(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags);
PLATFORM_API BOOL DrawStateW(HDC hdc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags);

// Asks the desktop to draw the user's attention to a top-level window
// (invert) or stops asking; the desktop ends the hint itself once the
// window is activated. Answers whether the window was active before; each
// call is recorded.
PLATFORM_API BOOL FlashWindow(HWND hwnd, BOOL invert);
#ifndef FLASHW_STOP
#define FLASHW_STOP 0x00000000
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL 0x00000003
#define FLASHW_TIMER 0x00000004
#define FLASHW_TIMERNOFG 0x0000000C
#endif
struct FLASHWINFO {
    UINT cbSize;
    HWND hwnd;
    DWORD dwFlags;
    UINT uCount;
    DWORD dwTimeout;
};
// FlashWindow with its flags: FLASHW_STOP stops the hint, anything else
// asks for it (the desktop decides how often and how long to flash).
PLATFORM_API BOOL FlashWindowEx(const FLASHWINFO* info);

namespace platform {
struct FlashRecord {
    HWND hwnd;
    BOOL invert;
};
// The FlashWindow calls so far, oldest first.
PLATFORM_API std::vector<FlashRecord> FlashWindowLog();
PLATFORM_API void ClearFlashWindowLog();
}  // namespace platform
