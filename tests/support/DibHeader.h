// The header of a top-down 32-bit DIB, as the canvas and the bitmap reader
// of the shared test support make and read them.
#pragma once

#include "platform/Windows.h"

namespace testsupport {

BITMAPINFO TopDownDibInfo(int width, int height);

}  // namespace testsupport
