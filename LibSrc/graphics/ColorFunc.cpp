// The registered colour functions.
#include "graphics/ColorFunc.h"

namespace {

DWORD Rgb32(BYTE r, BYTE g, BYTE b) { return ColorPack32(r, g, b); }
DWORD Rgb565(BYTE r, BYTE g, BYTE b) { return ColorPack565(r, g, b); }
DWORD Rgb555(BYTE r, BYTE g, BYTE b) { return ColorPack555(r, g, b); }
WORD Color16b565(int r, int g, int b) { return ColorPack565(r, g, b); }
WORD Color16b555(int r, int g, int b) { return ColorPack555(r, g, b); }
DWORD Color24b565(WORD c) { return ColorUnpack565(c); }
DWORD Color24b555(WORD c) { return ColorUnpack555(c); }

}  // namespace

// Until RegisterColorFunc is called, all three pointers use the 5-6-5 layout.
DWORD (*rgb)(BYTE, BYTE, BYTE) = Rgb565;
WORD (*color16b)(int, int, int) = Color16b565;
DWORD (*color24b)(WORD) = Color24b565;

// The 32-bit modes replace only rgb, so color16b and color24b keep the last 16-bit choice; any
// mode not listed changes nothing.
void RegisterColorFunc(OSTREL_COLOR_MODE mode) {
    switch (mode) {
    case OSTREL_COLOR_RGB32:
    case OSTREL_COLOR_RGB32_2:
    case OSTREL_COLOR_RGB32_3:
        rgb = Rgb32;
        break;
    case OSTREL_COLOR_R5G6B5:
        rgb = Rgb565;
        color16b = Color16b565;
        color24b = Color24b565;
        break;
    case OSTREL_COLOR_X1R5G5B5:
    case OSTREL_COLOR_A1R5G5B5:
        rgb = Rgb555;
        color16b = Color16b555;
        color24b = Color24b555;
        break;
    default:
        break;
    }
}

// Chooses only the 16-bit pack and unpack pair; rgb keeps whatever was registered last.
void RegisterColorFunc(bool is555) {
    color16b = is555 ? Color16b555 : Color16b565;
    color24b = is555 ? Color24b555 : Color24b565;
}
