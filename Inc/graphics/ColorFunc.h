// The process-wide colour packing functions and the exact packers behind
// them.
//
// `rgb`, `color16b` and `color24b` are function pointers that
// RegisterColorFunc points at the packers of a colour mode. Every device
// initialisation registers R5G6B5, so after a device exists `rgb` and
// `color16b` produce R5G6B5 pixels. Before any registration they are the
// R5G6B5 pair as well. The pointers are used from the drawing thread only.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

// Packs 8-bit red, green, blue into a stored pixel of the registered mode.
extern OSTREL_API DWORD (*rgb)(BYTE r, BYTE g, BYTE b);
// Packs into the registered 16-bit layout (565 or 555).
extern OSTREL_API WORD (*color16b)(int r, int g, int b);
// Unpacks a 16-bit pixel of the registered layout into r << 16 | g << 8 | b;
// the bits below each channel's width come out 0.
extern OSTREL_API DWORD (*color24b)(WORD c);

// Modes 1-3: `rgb` becomes the 32-bit packer (the 16-bit pair stays).
// Mode 4: `rgb` and the 16-bit pair pack R5G6B5. Modes 5 and 6: X1R5G5B5
// (the packer does not set bit 15). Any other mode changes nothing.
OSTREL_API void RegisterColorFunc(OSTREL_COLOR_MODE mode);
// Selects the 16-bit pair only: true 555, false 565.
OSTREL_API void RegisterColorFunc(bool is555);
// A plain number means a colour mode, never the bool form.
inline void RegisterColorFunc(int mode) { RegisterColorFunc(static_cast<OSTREL_COLOR_MODE>(mode)); }

// The exact packers and unpackers.
inline DWORD ColorPack32(BYTE r, BYTE g, BYTE b) {
    return static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | b;
}
inline WORD ColorPack565(int r, int g, int b) {
    return static_cast<WORD>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}
inline WORD ColorPack555(int r, int g, int b) {
    return static_cast<WORD>((r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
}
inline DWORD ColorUnpack565(WORD c) {
    return static_cast<DWORD>(c & 0xF800) << 8 | static_cast<DWORD>(c & 0x07E0) << 5 |
           static_cast<DWORD>(c & 0x1F) << 3;
}
inline DWORD ColorUnpack555(WORD c) {
    return static_cast<DWORD>(c & 0x7C00) << 9 | static_cast<DWORD>(c & 0x03E0) << 6 |
           static_cast<DWORD>(c & 0x1F) << 3;
}
// R5G6B5 to A1R5G5B5: 0 stays 0 (transparent); any other pixel keeps red,
// blue and the top 5 bits of green, with bit 15 marking it opaque.
inline WORD ColorR5G6B5ToA1R5G5B5(WORD c) {
    return c == 0 ? 0 : static_cast<WORD>(((c & 0xFFC0) >> 1) | 0x8000 | (c & 0x1F));
}
