// Fonts made by the GDI device.
#include "graphics/ZGraphGDI.h"

ZFont* ZGraphGDI::CreateSmoothFont(HFONT) { return nullptr; }

ZFont* ZGraphGDI::CreateFontW(HFONT) { return nullptr; }
