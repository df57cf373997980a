// Reads a PNG back through libpng, as an independent check of snapshots.
#pragma once

#include "support/ImageCompare.h"

namespace gditest {

using PngImage = testsupport::Image;
using testsupport::ReadPng;

}  // namespace gditest
