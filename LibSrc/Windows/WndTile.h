// Composition of window backgrounds: a piece repeated over a rectangle of a
// buffer, the last copies of each row and column cut to fit.
#pragma once

#include "Base/ZType.h"

#include <vector>

class ZSprite;

namespace wndtile {

struct Region {
    ZSprite* piece;
    RECT area;  // in the destination buffer; clipped to it when composed
};

// Fills `dst`'s whole buffer with 0, then composes the regions in order.
// With `keyed`, a piece's colour-keyed (0) pixels leave what lies below;
// without, the copies are opaque. Absent or empty pieces and empty areas
// are skipped. The buffer is announced as changed to the render engine.
void Compose(ZSprite* dst, const std::vector<Region>& regions, bool keyed);

// Width and height of a piece's rectangle, 0 for an absent one.
LONG PieceW(const ZSprite* piece);
LONG PieceH(const ZSprite* piece);

}  // namespace wndtile
