// Background composition straight into 16-bit buffers. The buffer is
// cleared first and the regions of one background rarely overlap, so a
// colour-keyed copy (keyed pixels are stored as 0) onto cleared pixels is a
// plain copy: rows are built once per piece row and then repeated with
// memcpy. Only where a keyed region overlaps an earlier one are pixels
// copied one by one.
#include "Windows/WndTile.h"

#include "graphics/SpriteData.h"
#include "graphics/ZSprite.h"

#include <algorithm>
#include <cstring>

namespace wndtile {

LONG PieceW(const ZSprite* piece) {
    if (!piece || !piece->IsInited()) return 0;
    return std::max<LONG>(0, piece->GetRect().right - piece->GetRect().left);
}

LONG PieceH(const ZSprite* piece) {
    if (!piece || !piece->IsInited()) return 0;
    return std::max<LONG>(0, piece->GetRect().bottom - piece->GetRect().top);
}

namespace {

bool Intersect(const RECT& a, const RECT& b, RECT& out) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    return out.left < out.right && out.top < out.bottom;
}

// The piece's rectangle limited to its buffer.
bool PieceRect(const ZSprite* piece, RECT& out) {
    const SPRITE_DATA* p = piece ? piece->GetData() : nullptr;
    if (!p || !SpriteIs16(p)) return false;
    const RECT buffer = {0, 0, p->nWidth, p->nHeight};
    return Intersect(piece->GetRect(), buffer, out);
}

void CopyRow(uint16* d, const uint16* s, LONG n, bool perPixel) {
    if (!perPixel) {
        std::memcpy(d, s, static_cast<size_t>(n) * sizeof(uint16));
        return;
    }
    for (LONG i = 0; i < n; ++i)
        if (s[i]) d[i] = s[i];
}

}  // namespace

void Compose(ZSprite* dst, const std::vector<Region>& regions, bool keyed) {
    SPRITE_DATA* d = dst ? dst->GetData() : nullptr;
    if (!d || !SpriteIs16(d)) return;
    RECT bounds;
    const RECT whole = {0, 0, d->nWidth, d->nHeight};
    if (!Intersect(dst->GetRect(), whole, bounds)) return;
    const size_t rowBytes = static_cast<size_t>(bounds.right - bounds.left) * sizeof(uint16);
    for (LONG y = bounds.top; y < bounds.bottom; ++y) std::memset(SpriteRow16(d, y) + bounds.left, 0, rowBytes);

    std::vector<RECT> drawn;
    drawn.reserve(regions.size());
    for (const Region& region : regions) {
        RECT pr;
        if (!PieceRect(region.piece, pr)) continue;
        const LONG pw = pr.right - pr.left;
        const LONG ph = pr.bottom - pr.top;
        // The area is given relative to the sprite's rectangle.
        const RECT area = {region.area.left + bounds.left, region.area.top + bounds.top,
                           region.area.right + bounds.left, region.area.bottom + bounds.top};
        RECT a;
        if (!Intersect(area, bounds, a)) continue;
        bool overlap = false;
        if (keyed) {
            RECT tmp;
            for (const RECT& r : drawn) overlap = overlap || Intersect(r, a, tmp);
        }
        drawn.push_back(a);
        const SPRITE_DATA* s = region.piece->GetData();
        const LONG width = a.right - a.left;
        const LONG ox = (a.left - area.left) % pw;
        for (LONG y = a.top; y < a.bottom; ++y) {
            uint16* drow = SpriteRow16(d, y) + a.left;
            if (!overlap && y - ph >= a.top) {
                std::memcpy(drow, SpriteRow16(d, y - ph) + a.left, static_cast<size_t>(width) * sizeof(uint16));
                continue;
            }
            const uint16* srow = SpriteRow16(s, pr.top + (y - area.top) % ph) + pr.left;
            LONG x = 0;
            LONG from = ox;
            while (x < width) {
                const LONG n = std::min(pw - from, width - x);
                CopyRow(drow + x, srow + from, n, overlap);
                x += n;
                from = 0;
            }
        }
    }
    dst->Updata();
}

}  // namespace wndtile
