// Pictures handed to a desktop outside the window system (a tray icon, a
// tip drawn beside it): 0xAARRGGBB words with straight alpha, top row first,
// the form X servers and desktop toolkits take icons in.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

struct ArgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height words

    bool Empty() const { return width <= 0 || height <= 0; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An icon's picture at its own size, as DrawIconEx draws it: a colour bitmap
// with any alpha keeps its alpha; otherwise the mask decides, a set mask bit
// being transparent. False for a handle that is no icon.
bool Icon_ArgbPicture(HICON icon, ArgbPicture* out);

// `from` fitted into `width` x `height`: scaled to the largest size that
// keeps its proportions, centred, transparent around it. Each pixel is the
// area-weighted average of the source pixels it covers (in premultiplied
// form, so a transparent neighbour does not darken an edge), which keeps a
// 32-pixel icon legible at a tray's 22 or 24.
ArgbPicture Picture_Fit(const ArgbPicture& from, int width, int height);

}  // namespace platform::gdi
