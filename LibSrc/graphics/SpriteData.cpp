// Pixel buffer blocks.
#include "graphics/SpriteData.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Alignment of the block and of the row table.
constexpr size_t kRowAlign = 16;

// The header rounded up so the row table and the rows stay aligned.
constexpr size_t kHeaderBytes = (sizeof(SPRITE_DATA) + kRowAlign - 1) & ~(kRowAlign - 1);

// fetch_add gives each block a distinct serial even across threads; the first is 1.
std::atomic<uint64> g_nextSerial{1};

// Zero marks a mode that SpriteData_BlockSize refuses.
size_t BytesPerPixel(OSTREL_COLOR_MODE mode) {
    switch (mode) {
    case OSTREL_COLOR_R5G6B5:
        return 2;
    case OSTREL_COLOR_ALPHA8:
        return 1;
    default:
        return 0;  // the back end makes only modes 4 and 9
    }
}

// Row table size rounded up to 16: height 3 with 8-byte pointers needs 24 bytes, rounded to 32.
size_t TableBytes(LONG height) {
    return (static_cast<size_t>(height) * sizeof(BYTE*) + kRowAlign - 1) & ~(kRowAlign - 1);
}

}  // namespace

// Header, row table, then height rows of SpritePitchFor(width) pixels, plus kRowAlign of slack;
// zero for a refused mode, a size outside 1 to SPRITE_MAX_DIMENSION, or a total over
// SPRITE_MAX_BLOCK.
uint64 SpriteData_BlockSize(LONG width, LONG height, OSTREL_COLOR_MODE mode) {
    const size_t bpp = BytesPerPixel(mode);
    if (bpp == 0 || width < 1 || height < 1 || width > SPRITE_MAX_DIMENSION || height > SPRITE_MAX_DIMENSION)
        return 0;
    // Both dimensions are capped, so none of this can overflow 64 bits.
    const uint64 rowBytes = static_cast<uint64>(SpritePitchFor(width)) * bpp;
    const uint64 total = kHeaderBytes + TableBytes(height) + rowBytes * static_cast<uint64>(height) + kRowAlign;
    return total > SPRITE_MAX_BLOCK ? 0 : total;
}

SPRITE_DATA* SpriteData_Create(LONG width, LONG height, OSTREL_COLOR_MODE mode, DWORD flags) {
    const uint64 size = SpriteData_BlockSize(width, height, mode);
    if (size == 0) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the round-up.
    void* block = std::aligned_alloc(kRowAlign, (static_cast<size_t>(size) + kRowAlign - 1) & ~(kRowAlign - 1));
    if (!block) return nullptr;
    // Built in place, so SpriteData_Free runs the destructor before std::free.
    SPRITE_DATA* p = new (block) SPRITE_DATA{};
    const LONG pitch = SpritePitchFor(width);
    p->dwFlags = flags;
    p->nWidth = width;
    p->nHeight = height;
    p->nPitch = pitch;
    p->nRows = height;
    p->nPitchBytes = pitch * static_cast<LONG>(BytesPerPixel(mode));
    // The creator holds the first use.
    p->dwUseCount = 1;
    p->dwPendingCount = 0;
    p->nColorMode = mode;
    p->qwSerial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    BYTE* base = static_cast<BYTE*>(block);
    p->ppRows = reinterpret_cast<BYTE**>(base + kHeaderBytes);
    BYTE* row = base + kHeaderBytes + TableBytes(height);
    // Rows follow the table, nPitchBytes apart.
    for (LONG y = 0; y < height; ++y, row += p->nPitchBytes) p->ppRows[y] = row;
    return p;
}

void SpriteData_Free(SPRITE_DATA* p) {
    if (!p) return;
    p->~SPRITE_DATA();
    std::free(p);
}
