// The picture of a tray icon's tip, drawn with the layer's own fonts so a
// Chinese tip shows on any desktop: the look of the tooltip control (info
// colours, a frame, the GUI font), one line.
#pragma once

#include "gdi/ArgbPicture.h"

#include <string_view>

namespace platform::desktopshell {

// Empty for an empty text.
gdi::ArgbPicture Tip_Picture(std::u16string_view text);

}  // namespace platform::desktopshell
