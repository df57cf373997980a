/*
 * Holds the small helpers the widgets share: a digits-only number parser for table cells, sprite
 * release, cutting a clamped sub-sprite from a skin, a pixel hit test for keyed skins, and a
 * byte-limited text copy that stops on whole characters.
 */
#include "Windows/WndWidget.h"

#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

#include <cstring>
#include <new>

namespace wndwidget {

bool ParseUnsigned(const char* text, LONG& value) {
    if (!text || !*text) return false;
    LONG v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v is at most 1,000,000 before the next multiply and cannot
        // overflow; on any failure `value` keeps its old contents.
        if (v > 1000000) return false;
    }
    value = v;
    return true;
}

void FreeSprite(ZGraph* graph, ZSprite*& sprite) {
    if (!sprite) return;
    // With a device the release goes through ReleaseZSprite; only the direct delete path also
    // nulls the pointer here.
    if (graph) {
        graph->ReleaseZSprite(sprite);
        return;
    }
    delete sprite;
    sprite = nullptr;
}

ZSprite* SubSprite(ZSprite* skin, RECT r) {
    const SPRITE_DATA* d = skin ? skin->GetData() : nullptr;
    if (!d) return nullptr;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > d->nWidth) r.right = d->nWidth;
    if (r.bottom > d->nHeight) r.bottom = d->nHeight;
    // An inverted rectangle collapses to zero width or height: {-5, 10, 300, 5} on a 200x100 skin
    // becomes {0, 10, 200, 10}.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return new (std::nothrow) ZSprite(*skin, r);
}

bool HitPixel(ZSprite* sprite, LONG x, LONG y) {
    if (!sprite || !sprite->IsInited()) return false;
    if (x < 0 || y < 0 || x >= static_cast<LONG>(sprite->GetRectWidth()) ||
        y >= static_cast<LONG>(sprite->GetRectHeight()))
        return false;
    const SPRITE_DATA* d = sprite->GetData();
    const LONG bx = sprite->GetRect().left + x;
    const LONG by = sprite->GetRect().top + y;
    // The rectangle may reach past the buffer, so the buffer position is checked as well as the
    // rectangle position.
    if (bx < 0 || by < 0 || bx >= d->nWidth || by >= d->nHeight) return false;
    return !sprite->IsColorKey(x, y);
}

void CopyText(char* dst, size_t size, const char* text) {
    if (!dst || size == 0) return;
    std::memset(dst, 0, size);
    if (!text) return;
    size_t n = 0;
    for (;;) {
        unsigned int code = 0;
        const int len = ZFont::NextChar(text, n, code);
        // NextChar gives the byte length of the character at offset n, 0 at the end; with size 4
        // and "ab" plus a two-byte character, n stops at 2 because 2 + 2 > 3.
        if (len == 0 || n + static_cast<size_t>(len) > size - 1) break;
        n += static_cast<size_t>(len);
    }
    std::memcpy(dst, text, n);
}

}  // namespace wndwidget
