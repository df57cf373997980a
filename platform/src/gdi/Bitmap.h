// Bitmap objects: a surface plus what GetObject reports about it.
#pragma once

#include "gdi/GdiObject.h"
#include "gdi/Surface.h"

namespace platform::gdi {

class BitmapObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Bitmap;
    explicit BitmapObject(SurfaceRef s) : GdiObject(kKind), surface(std::move(s)) {}

    SurfaceRef surface;
    // A DIB section hands its bits out and reports a DIBSECTION.
    bool isDib = false;
    BITMAPINFOHEADER dibHeader{};
    DWORD dibMasks[3] = {0, 0, 0};
};
using BitmapRef = std::shared_ptr<BitmapObject>;

// Wraps a new surface in a bitmap object with a handle; null when the
// table is full.
HBITMAP Bitmap_Insert(const std::shared_ptr<BitmapObject>& bitmap);
// The stock 1x1 monochrome bitmap every memory DC starts with.
BitmapRef Bitmap_Default();

}  // namespace platform::gdi
