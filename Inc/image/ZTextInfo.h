// The parameter record of ZImage::DrawStringEx: the text, its font and
// colour, its alignment and an optional box drawn behind it. InitTextInfo
// fills it with defaults.
#pragma once

#include "platform/Gdi.h"

struct tagZTextInfo {
    char text[4096];   // NUL-terminated, lines separated by carriage returns
    LOGFONTA lfont;    // the font
    COLORREF fcolor;   // text colour
    LONG align;        // 0 left, 1 centre, 2 right (others count as centre)
    BYTE opaque;       // nonzero: a box behind the text
    COLORREF bcolor;   // box colour
    float b_opacity;   // box transparency: 0 opaque ... 1 (1 itself paints the box opaque)
    BYTE b_outline;    // kept for callers; not drawn
    BYTE b_round;      // corner radius in percent of one line's height (at most 50)
};
