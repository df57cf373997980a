// Palette objects. Drawing is 32-bit, so a palette is only kept and returned.
#pragma once

#include "gdi/GdiObject.h"

#include <vector>

namespace platform::gdi {

class PaletteObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Palette;
    PaletteObject() : GdiObject(kKind) {}
    std::vector<PALETTEENTRY> entries;
};
using PaletteRef = std::shared_ptr<PaletteObject>;

// The stock 20-colour default palette.
PaletteRef Palette_Default();

}  // namespace platform::gdi
