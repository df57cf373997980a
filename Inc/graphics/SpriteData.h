// SPRITE_DATA: the engine's pixel buffer, and the colour modes it may hold.
//
// A buffer is one heap block: the header below, a table of row addresses
// (one pointer per row) and the rows themselves, each `nPitchBytes` apart,
// so row r may be taken from the table or as row 0 + r * nPitchBytes. Rows
// start on 16-byte boundaries and the pitch is a multiple of 4 pixels, which
// lets the blitters move four pixels per step.
//
// The header's first eleven words are the layout every drawing part knows
// (flags, width, height, pitch in pixels, rows, pitch in bytes, use count,
// pending-record count, colour mode, two reserved words). Behind them the
// buffer carries a process-unique serial number: the render engine compares
// serials, not addresses, when it asks whether a node of this frame draws
// the same thing as one of the last frame, so a buffer freed and another
// allocated at the same address can never pass for the old one.
//
// Ownership: the use count starts at 1 (the creator's use); every further
// holder adds 1 and releases once; the release that finds 1 frees the block.
// The pending-record count is the number of nodes of the render engine's
// current (not yet rendered) frame that name the buffer; a buffer released
// while it is pending is freed only when that frame has been rendered.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>

// Colour modes of a buffer (32-bit values, as stored in the header).
enum OSTREL_COLOR_MODE : int32 {
    OSTREL_COLOR_NONE = 0,
    OSTREL_COLOR_RGB32 = 1,      // 32-bit 0RGB (red << 16 | green << 8 | blue)
    OSTREL_COLOR_RGB32_2 = 2,    // the same layout
    OSTREL_COLOR_RGB32_3 = 3,    // the same layout
    OSTREL_COLOR_R5G6B5 = 4,     // 16-bit, red 11-15, green 5-10, blue 0-4
    OSTREL_COLOR_X1R5G5B5 = 5,   // 16-bit, red 10-14, green 5-9, blue 0-4
    OSTREL_COLOR_A1R5G5B5 = 6,   // as 5, bit 15 set on opaque pixels
    OSTREL_COLOR_ALPHA8 = 9,     // 8-bit alpha or mask plane, 0 transparent
};

// Header flag: the buffer's transparent pixels have been keyed to 0.
constexpr DWORD SPRITE_FLAG_COLORKEY = 0x10;

// Largest width or height, and largest block, a buffer may have. Sizes come
// from image files, so creation checks them before any arithmetic.
constexpr LONG SPRITE_MAX_DIMENSION = 16384;
constexpr uint64 SPRITE_MAX_BLOCK = 256u * 1024u * 1024u;

struct SPRITE_DATA {
    DWORD dwFlags;
    LONG nWidth;
    LONG nHeight;
    LONG nPitch;          // pixels per row, width rounded up to a multiple of 4
    LONG nRows;           // allocated rows (the height)
    LONG nPitchBytes;     // bytes per row
    DWORD dwUseCount;
    DWORD dwPendingCount;
    OSTREL_COLOR_MODE nColorMode;
    DWORD dwReserved[2];
    DWORD dwPad;
    uint64 qwSerial;      // process-unique identity of this buffer
    BYTE** ppRows;        // the row table, directly behind the header
};

// True for the 16-bit modes (4, 5, 6) the pixel operations draw on.
inline bool SpriteIs16(const SPRITE_DATA* p) {
    return p && p->nColorMode >= OSTREL_COLOR_R5G6B5 && p->nColorMode <= OSTREL_COLOR_A1R5G5B5;
}
// True for an 8-bit plane (mode 9).
inline bool SpriteIs8(const SPRITE_DATA* p) { return p && p->nColorMode == OSTREL_COLOR_ALPHA8; }

inline uint16* SpriteRow16(const SPRITE_DATA* p, LONG y) { return reinterpret_cast<uint16*>(p->ppRows[y]); }
inline BYTE* SpriteRow8(const SPRITE_DATA* p, LONG y) { return p->ppRows[y]; }
inline BYTE* SpriteBits(const SPRITE_DATA* p) { return p->ppRows[0]; }

// Pixels per row for a width: rounded up to a multiple of 4.
inline LONG SpritePitchFor(LONG width) { return (width + 3) & ~3; }

// Allocates a buffer of mode 4 or 9 (any other mode, a width or height
// below 1 or above SPRITE_MAX_DIMENSION, or a block above SPRITE_MAX_BLOCK
// gives null). The header is filled (use count 1, pending 0, a new serial);
// the pixels are not cleared. Free it with SpriteData_Free.
OSTREL_API SPRITE_DATA* SpriteData_Create(LONG width, LONG height, OSTREL_COLOR_MODE mode, DWORD flags);
// Frees a block made by SpriteData_Create (null does nothing).
OSTREL_API void SpriteData_Free(SPRITE_DATA* p);
// Bytes of the block SpriteData_Create makes for these sizes, or 0 when it
// would refuse them.
OSTREL_API uint64 SpriteData_BlockSize(LONG width, LONG height, OSTREL_COLOR_MODE mode);
