// A font for the tests: deterministic glyphs whose boxes reach one pixel
// left and right of the cell and two pixels below the line, drawn either
// solid or blended (a blended glyph drawn twice looks different, so a
// double draw shows).
#pragma once

#include "graphics/SpriteOps.h"
#include "graphics/ZFont.h"

namespace gfxtest {

class TestFont : public ZFont {
public:
    TestFont(int height, bool blend) : m_blend(blend) {
        m_nHeight = height;
        m_dwFlags = 1;
    }
    int GetWidth(unsigned int code) override { return code >= 0xA0 ? m_nHeight : m_nHeight / 2; }
    void GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) override {
        box = RECT{x - 1, y + 1, x + GetWidth(code) + 1, y + m_nHeight + 2};
    }
    int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) override {
        ++draws;
        auto* p = static_cast<SPRITE_DATA*>(dst);
        RECT box;
        GetCharBox(code, x, y, box);
        for (LONG py = box.top; py < box.bottom; ++py)
            for (LONG px = box.left; px < box.right; ++px) {
                if (px < 0 || py < 0 || px >= p->nWidth || py >= p->nHeight) continue;
                if ((static_cast<unsigned>(px * 7 + py * 3) + code) % 3 == 0) continue;
                WORD& d = SpriteRow16(p, py)[px];
                d = m_blend ? SpriteOps::BlendPixel(static_cast<WORD>(colour), d, 160) : static_cast<WORD>(colour);
            }
        return GetWidth(code);
    }
    int draws = 0;

private:
    bool m_blend;
};

}  // namespace gfxtest
