// Metafiles: Windows metafiles (WMF) and enhanced metafiles (EMF) held in
// memory and played onto the drawing layer's device contexts.
//
// Model. A metafile handle owns a private copy of the records it was made
// from; SetWinMetaFileBits keeps a Windows metafile together with the
// picture size its caller gives, SetEnhMetaFileBits an enhanced one. Both
// are played by PlayEnhMetaFile, which maps the picture onto the rectangle
// given: a Windows metafile's window (SETWINDOWORG/EXT) fills it, an
// enhanced metafile's frame does. The player draws the common records
// (state, objects, pens, brushes and fonts, lines, polylines, polygons,
// rectangles, ellipses, text and DIB blits) with the DC's own objects and
// skips records it does not know. Records are read within their own size
// and the file's; a damaged record ends the playing.
//
// Handles are never reused; a deleted or unknown handle fails with
// ERROR_INVALID_HANDLE. Playing restores the DC's state afterwards.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Gdi.h"

DECLARE_PLATFORM_HANDLE(HENHMETAFILE);
DECLARE_PLATFORM_HANDLE(HMETAFILE);

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Polygon fill modes.
#define ALTERNATE 1
#define WINDING 2

struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};

// The picture a Windows metafile shows: the mapping mode and its extents
// (for MM_ISOTROPIC and MM_ANISOTROPIC, in hundredths of a millimetre).
struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

// The header record of an enhanced metafile, as stored in the file.
struct ENHMETAHEADER {
    DWORD iType;           // 1
    DWORD nSize;           // bytes of this record
    RECTL rclBounds;       // inclusive bounds in device units
    RECTL rclFrame;        // picture frame in hundredths of a millimetre
    DWORD dSignature;      // ENHMETA_SIGNATURE
    DWORD nVersion;
    DWORD nBytes;          // bytes of the whole metafile
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;       // reference device in pixels
    SIZEL szlMillimeters;  // reference device in millimetres
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108, "ENHMETAHEADER is 108 bytes");

#define ENHMETA_SIGNATURE 0x464D4520u

// The last error of bytes that are not the metafile they should be.
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

// A metafile from the records of a Windows metafile (its 18-byte header
// first). `picture` gives the size the picture is meant to have; `ref` (may
// be null: the screen) the device it was meant for. Null with the last
// error set for records that are not a Windows metafile, or extents that
// are zero, negative or too large.
PLATFORM_API HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref, const METAFILEPICT* picture);
// A metafile from the bytes of an enhanced metafile; null for anything else.
PLATFORM_API HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// With a null buffer, the header's size; otherwise copies up to `size`
// bytes of the header and returns how many. 0 on failure.
PLATFORM_API UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// With a null buffer, the number of palette entries; otherwise copies up to
// `count` of them and returns how many. GDI_ERROR for a bad handle.
PLATFORM_API UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, UINT count, PALETTEENTRY* entries);
// Plays the records into `rect` (device units of `hdc`).
PLATFORM_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect);
PLATFORM_API BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
