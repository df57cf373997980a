// Pictures from files: LoadImage with LR_LOADFROMFILE reads BMP (1 to 32
// bits per pixel, uncompressed or bit fields), ICO (the entry nearest the
// size asked; PNG entries too) and CUR; LoadBitmap, LoadIcon and LoadCursor
// with a module handle read the module's pictures by id from its resource
// folder ("res\bitmap\<id>.bmp", "res\icon\<id>.ico", "res\cursor\<id>.cur"
// under the installation directory unless the module registers another).
// Files are outside input: every size is checked against the bytes there
// before anything is allocated, and a bad file gives null, never a crash.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <cstddef>
#include <string>

#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#endif
#ifndef LR_DEFAULTCOLOR
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
#endif

PLATFORM_API HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
PLATFORM_API HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
PLATFORM_API HCURSOR LoadCursorFromFileW(LPCWSTR path);
PLATFORM_API HCURSOR LoadCursorFromFileA(LPCSTR path);

namespace platform::classlib {

// Decodes a picture held in memory (the bytes of a .bmp, .ico or .cur
// file) as LoadImage(LR_LOADFROMFILE) does; null when the bytes are bad.
PLATFORM_API HANDLE LoadImageFromMemory(const void* data, size_t size, UINT type, int cx, int cy, UINT flags);

// A module's icon or cursor by id; null when it has none.
PLATFORM_API HICON LoadModuleIcon(HINSTANCE module, UINT id, bool cursor);

}  // namespace platform::classlib
