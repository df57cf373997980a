// Writing surface pixels as PNG files.
#pragma once

#include "gdi/Surface.h"

#include <string>

namespace platform::gdi {

// Writes `area` of `surface` as an 8-bit RGB PNG. False, with the last
// error set, on a bad area or a file that cannot be written.
bool Png_WriteRegion(const Surface& surface, const RECT& area, const std::string& path);

}  // namespace platform::gdi
