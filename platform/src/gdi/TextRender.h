// Text measuring and drawing shared by TextOut, ExtTextOut and DrawText.
#pragma once

#include "gdi/DeviceContext.h"

#include <string>
#include <string_view>

namespace platform::gdi {

// Code points of a code page 936 or UTF-16 text (length -1: up to NUL).
std::u32string Text_FromAnsi(const char* text, int length);
std::u32string Text_FromWide(const WCHAR* text, int length);

// The realised font selected into `dc`.
FontInstanceRef Text_Font(DeviceContext& dc);

// Width in pixels of `text` drawn in `font`.
int32_t Text_Width(FontInstance& font, std::u32string_view text);

// Draws `text` with the cell's top-left corner at logical (x, y): opaque
// background when `opaque`, glyphs in the text colour, then underline and
// strike-out. `dx` (may be null) gives each advance. `clip` (logical, may be
// null) limits the drawing further. Returns the advance drawn.
int32_t Text_Draw(DeviceContext& dc, FontInstance& font, int x, int y, std::u32string_view text,
                  const INT* dx, bool opaque, const RECT* clip);

// Draws a one-pixel-high line in the text colour (prefix underlines).
void Text_Underline(DeviceContext& dc, FontInstance& font, int x, int y, int width, const RECT* clip);

}  // namespace platform::gdi
