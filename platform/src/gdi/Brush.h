// Brush and pen objects.
#pragma once

#include "gdi/GdiObject.h"
#include "gdi/Surface.h"

namespace platform::gdi {

class BrushObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Brush;
    BrushObject() : GdiObject(kKind) {}

    UINT style = BS_SOLID;
    COLORREF color = 0;
    SurfaceRef pattern;  // BS_PATTERN: a private copy of the bitmap
    int sysColor = -1;   // a system colour brush follows that colour
    bool dcBrush = false;  // DC_BRUSH: the DC's brush colour
};
using BrushRef = std::shared_ptr<BrushObject>;

class PenObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Pen;
    PenObject() : GdiObject(kKind) {}

    UINT style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;  // DC_PEN: the DC's pen colour
};
using PenRef = std::shared_ptr<PenObject>;

// Stock objects by GetStockObject index (null for other kinds or indices).
BrushRef Brush_Stock(int index);
PenRef Pen_Stock(int index);

}  // namespace platform::gdi
