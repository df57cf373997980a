// Region objects: a handle over the region algebra.
#pragma once

#include "gdi/GdiObject.h"
#include "gdi/Region.h"

namespace platform::gdi {

class RegionObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Region;
    RegionObject() : GdiObject(kKind) {}
    Region region;
};
using RegionRef = std::shared_ptr<RegionObject>;

HRGN Region_Insert(Region region);

}  // namespace platform::gdi
