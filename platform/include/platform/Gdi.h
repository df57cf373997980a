// Drawing: device contexts over 32-bit memory surfaces, bitmaps and DIBs,
// brushes, pens, regions and clipping, fonts and text, blits with the
// Windows raster rules, palettes, global memory blocks and PNG snapshots.
//
// Model. Every GDI object is a generation-checked handle in one process-wide
// table, so a deleted handle never reaches a newer object and every call on
// it fails cleanly. A device context draws on a surface: the bitmap selected
// into a memory DC, the virtual screen for GetDC(NULL), or the surface of a
// top-level window for a window DC. Colour surfaces are 32 bits per pixel
// (BGRX in memory, as a 32-bit DIB); monochrome bitmaps are 1 bit per pixel,
// and DIB sections keep the layout their BITMAPINFO describes so callers may
// write their bits directly.
//
// Blits follow Windows: a colour source blitted to a monochrome destination
// gives 1 where the source equals the source DC's background colour and 0
// elsewhere; a monochrome source blitted to a colour destination gives the
// destination DC's text colour for 0 bits and its background colour for 1
// bits. Raster operations are the ternary codes, evaluated bitwise on the
// whole 32-bit pixel. Stretching is nearest neighbour.
//
// 8-bit texts are code page 936; wide texts UTF-16. Fonts are FreeType faces
// found through fontconfig: "宋体"/"黑体" (and their English names) map to a
// CJK face, every other name to DejaVu; characters missing from a face are
// taken from the CJK face.
//
// Objects may be created on any thread; one DC is drawn on by one thread at
// a time, as on Windows.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Dib.h"
#include "platform/Types.h"

#include <string>

// ---- Object types and stock objects ----------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000u | static_cast<DWORD>(static_cast<WORD>(i))))

// ---- Records ---------------------------------------------------------------
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

#define LF_FACESIZE 32
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct FIXED {
    WORD fract;
    SHORT value;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// ---- Constants -------------------------------------------------------------
// Ternary raster operations.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u
#define MAKEROP4(fore, back) (static_cast<DWORD>((((back) << 8) & 0xFF000000u) | (fore)))

// Binary raster operations of pens and brushes.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define TRANSPARENT 1
#define OPAQUE 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// Regions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// GetDeviceCaps.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3

// DIBs.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
#define GGO_GLYPH_INDEX 0x0080

// DrawEdge.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// System colours (the classic scheme).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28

// Global memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
// Clipboard data: any block may be handed over, the flag is accepted as is.
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE GMEM_DDESHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// ---- Objects ----------------------------------------------------------------
PLATFORM_API HGDIOBJ GetStockObject(int index);
// Stock objects are never deleted (DeleteObject returns TRUE and does
// nothing). A bitmap selected into a DC cannot be deleted (FALSE); a pen,
// brush or font still selected loses its handle but stays in use by the DC.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
// BITMAP (or DIBSECTION for a DIB section given that size), LOGPEN,
// LOGBRUSH, LOGFONTA/W, or a WORD entry count for a palette. A null buffer
// asks for the size.
PLATFORM_API int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

// ---- Device contexts ----------------------------------------------------------
// A memory DC starts with a 1x1 monochrome bitmap selected: a bitmap made
// compatible with it is monochrome, as on Windows.
PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
PLATFORM_API BOOL DeleteDC(HDC hdc);
// Returns the previous object of that kind, or null on failure. A region
// selects a copy as the clip region and returns its complexity.
PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
PLATFORM_API int SaveDC(HDC hdc);
PLATFORM_API BOOL RestoreDC(HDC hdc, int saved);
PLATFORM_API int GetDeviceCaps(HDC hdc, int index);

PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC hdc);
PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC hdc);
PLATFORM_API int SetBkMode(HDC hdc, int mode);
PLATFORM_API int GetBkMode(HDC hdc);
PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
PLATFORM_API UINT GetTextAlign(HDC hdc);
PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
PLATFORM_API int GetStretchBltMode(HDC hdc);
PLATFORM_API int SetROP2(HDC hdc, int rop2);
PLATFORM_API int GetROP2(HDC hdc);
PLATFORM_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous);
PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin);
PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position);

// ---- Bitmaps ----------------------------------------------------------------
// `bits` (may be null) holds rows of `bpp` bits, each padded to 2 bytes, top
// row first. 1 bpp makes a monochrome bitmap; other depths are kept as given.
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits);
PLATFORM_API HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// Monochrome when the DC's selected bitmap is; a zero size gives the stock
// 1x1 monochrome bitmap.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Bits are laid out as the header says (bottom-up unless the height is
// negative, rows padded to 4 bytes) and may be written directly. Section
// handles (file mappings) are not supported.
PLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A 32-bit device bitmap the size of `header`, filled from `bits` when
// `init` is CBM_INIT.
PLATFORM_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
PLATFORM_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
PLATFORM_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// With null `bits`, fills the header (and colour table) and returns non-zero.
// Otherwise converts scan lines [start, start+lines) (numbered as the DIB
// numbers them: from the bottom unless top-down) and returns how many.
PLATFORM_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage);
PLATFORM_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
// The source origin of a bottom-up DIB is its lower-left corner; `bits`
// holds scan lines [startScan, startScan+lines). Returns the lines given.
PLATFORM_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
PLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
PLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);

// ---- Blits ------------------------------------------------------------------
PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
// A negative extent mirrors: the rectangle then covers x+width+1 .. x.
PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop);
PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Copies, stretching, every source pixel whose colour is not `transparent`.
PLATFORM_API BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, UINT transparent);
// Constant alpha:  D = S*a + D*(1-a) with a = SourceConstantAlpha/255.
// AC_SRC_ALPHA (premultiplied source): S' = S*SCA/255, D = S' + D*(1-S'.alpha/255).
// Fails when the source rectangle leaves the source surface.
PLATFORM_API BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend);

// ---- Brushes, pens, shapes ----------------------------------------------------
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// A monochrome pattern takes the DC's text colour for 0 and background for 1.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen);
PLATFORM_API DWORD GetSysColor(int index);
// A stock brush of the system colour (not to be deleted).
PLATFORM_API HBRUSH GetSysColorBrush(int index);

// `brush` may also be a system colour index plus one, as in class backgrounds.
PLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_API BOOL InvertRect(HDC hdc, const RECT* rect);
// Outline with the pen (right and bottom edges excluded), inside with the brush.
PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// Draws from the current position up to, not including, (x, y).
PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL Polyline(HDC hdc, const POINT* points, int count);
PLATFORM_API BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags);
PLATFORM_API BOOL DrawFocusRect(HDC hdc, const RECT* rect);

// ---- Regions and clipping ------------------------------------------------------
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
#define RDH_RECTANGLES 1
struct RGNDATAHEADER {
    DWORD dwSize;  // 32
    DWORD iType;   // RDH_RECTANGLES
    DWORD nCount;  // rectangles in Buffer
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];  // nCount RECTs
};
static_assert(sizeof(RGNDATAHEADER) == 32, "RGNDATAHEADER is 32 bytes");
struct XFORM;
// The union of the rectangles of `data` (`size` bytes in all; the header,
// then nCount RECTs in any order). Transforms are not supported (null only).
PLATFORM_API HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data);
// `dest` must exist; returns the result's complexity or ERROR.
PLATFORM_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
PLATFORM_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
PLATFORM_API int OffsetRgn(HRGN region, int dx, int dy);
PLATFORM_API int GetRgnBox(HRGN region, LPRECT rect);
PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y);
PLATFORM_API BOOL RectInRegion(HRGN region, const RECT* rect);
PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
PLATFORM_API BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
PLATFORM_API BOOL PaintRgn(HDC hdc, HRGN region);
// Clip regions are in device units. A null region with RGN_COPY removes it.
PLATFORM_API int SelectClipRgn(HDC hdc, HRGN region);
PLATFORM_API int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int OffsetClipRgn(HDC hdc, int dx, int dy);
// 1 with a copy in `region` when the DC has a clip region, 0 when not, -1 on error.
PLATFORM_API int GetClipRgn(HDC hdc, HRGN region);
PLATFORM_API int GetClipBox(HDC hdc, LPRECT rect);
PLATFORM_API BOOL RectVisible(HDC hdc, const RECT* rect);
PLATFORM_API BOOL PtVisible(HDC hdc, int x, int y);

// ---- Fonts and text ----------------------------------------------------------
PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* font);
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
PLATFORM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
PLATFORM_API BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
PLATFORM_API int GetTextFaceA(HDC hdc, int size, LPSTR face);
PLATFORM_API int GetTextFaceW(HDC hdc, int size, LPWSTR face);
PLATFORM_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size);
PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, SIZE* size);
PLATFORM_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);
PLATFORM_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length);
// `dx` (may be null) gives each character's advance.
PLATFORM_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* dx);
PLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* dx);
// Returns the height of the text (with DT_VCENTER or DT_BOTTOM, the offset
// from rect->top to the bottom of the text), 0 on failure. A length of -1
// means a NUL-terminated text.
PLATFORM_API int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format);
PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format);
// `ch` is a code point (W) or a code page 936 character, two-byte ones as
// (lead << 8) | trail (A). Only the identity transform is supported. Bitmap
// rows are padded to 4 bytes; GGO_GRAY8_BITMAP levels run 0..64. Returns the
// buffer size needed (0 for a blank glyph), GDI_ERROR on failure.
PLATFORM_API DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       LPVOID buffer, const MAT2* matrix);
PLATFORM_API DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       LPVOID buffer, const MAT2* matrix);


// ---- Palettes -------------------------------------------------------------------
// Kept and returned, but drawing is 32-bit: realizing maps nothing.
PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette);
PLATFORM_API HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
PLATFORM_API UINT RealizePalette(HDC hdc);
PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
PLATFORM_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// ---- Global memory ------------------------------------------------------------
// Blocks for packed DIBs and the clipboard. A fixed block's handle is its
// address; a moveable block's handle is not, and GlobalLock gives the address.
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
// Returns null on success, the handle on failure.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);

// ---- Icons ------------------------------------------------------------------
// An icon holds its own copies of the mask and colour bitmaps it was made
// from: the caller keeps and deletes the bitmaps it passed. An icon is not a
// GDI object (DeleteObject refuses it); DestroyIcon frees it.
#ifndef ERROR_INVALID_CURSOR_HANDLE
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#endif
// Null (ERROR_INVALID_PARAMETER) without a mask bitmap. A null colour
// bitmap makes a monochrome icon whose mask holds AND over XOR halves.
// With fIcon set the hot spot is the centre, as Windows reports it.
PLATFORM_API HICON CreateIconIndirect(const ICONINFO* info);
// Fills `info` with new copies of the icon's bitmaps; the caller deletes
// them with DeleteObject. FALSE with ERROR_INVALID_CURSOR_HANDLE for a
// handle that names no live icon.
PLATFORM_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
PLATFORM_API BOOL DestroyIcon(HICON icon);

// ---- Snapshots ----------------------------------------------------------------
namespace platform {

// Writes the bitmap (any depth) as an 8-bit RGB PNG. False with the last
// error set when the handle is bad or the file cannot be written.
PLATFORM_API bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);
// Writes what the DC's surface shows (for a window DC, the window's area).
PLATFORM_API bool SaveDcPng(HDC hdc, const std::string& path);

}  // namespace platform

