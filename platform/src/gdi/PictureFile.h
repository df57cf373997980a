// Pictures from their files, as LoadImage reads them: BMP (1 to 32 bits per
// pixel, uncompressed, run-length coded or with bit fields), ICO (the entry
// nearest the size asked; PNG entries too) and CUR. Bitmaps come as device
// bitmaps in the screen's format unless LR_CREATEDIBSECTION asks for a DIB
// section; icons and cursors as icon objects.
//
// Files are outside input: every size is checked against the bytes there
// before anything is allocated, and bad bytes give null, never a crash.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <string>

namespace platform::gdi {

// The side of a standard icon and cursor in pixels (SM_CXICON,
// SM_CXCURSOR): what LR_DEFAULTSIZE loads.
constexpr int kIconSide = 32;

// Decodes the bytes of a .bmp, .ico or .cur file; `type` is IMAGE_BITMAP,
// IMAGE_ICON or IMAGE_CURSOR (an icon file loads as a cursor and the other
// way round, as on Windows). Null when the bytes are bad.
HANDLE Picture_Decode(const void* data, size_t size, UINT type, int cx, int cy, UINT flags);

// Reads the file at `hostPath` (found case-insensitively) and decodes it.
// Null with ERROR_FILE_NOT_FOUND when it cannot be read or is larger than
// any picture, with ERROR_INVALID_DATA when its bytes are bad.
HANDLE Picture_Load(const std::string& hostPath, UINT type, int cx, int cy, UINT flags);

}  // namespace platform::gdi
