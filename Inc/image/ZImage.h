// ZImage: the image object of the engine's image library.
//
// An image is one device-independent bitmap block (a 40-byte
// BITMAPINFOHEADER, the palette of 2, 16 or 256 RGBQUAD entries, then the
// pixel rows padded to 4 bytes, bottom row first) plus what codecs, drawing
// and transformations share: the format id, the last error text,
// transparency, resolution, frame data, an optional selection mask and an
// optional alpha plane (one byte per pixel each, row 0 at the bottom).
//
// Coordinates: x from the left, y from the bottom row. Every pixel accessor
// checks its coordinates; reads outside the image give defined "outside"
// values, writes outside are dropped.
//
// Failures set the last error text (GetLastError) and return false or null;
// nothing throws out of the image object.
//
// Codec classes derive from ZImage and fill its protected fields; the format
// dispatch (Decode/Encode/Load/Save) picks the codec by format id.
//
// Copies (copy constructor, operator=, Copy) duplicate every buffer; two
// images never free the same block. A ghost shares another image's buffers
// for the time of one encode and never frees them; ghosts are made only
// inside the library.
#pragma once

#include "Base/OstrelApi.h"

#include "platform/Dib.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

class ZImgFile;
struct tagZTextInfo; // image/ZTextInfo.h

// Format ids, stored in the image's type and passed to Load, Save, Encode,
// Decode and the loading constructors.
enum ZIMAGE_FORMAT : DWORD {
    ZIMAGE_FORMAT_UNKNOWN = 0, // decoding tries every decoder
    ZIMAGE_FORMAT_BMP = 1,
    ZIMAGE_FORMAT_GIF = 2,
    ZIMAGE_FORMAT_JPG = 3,
    ZIMAGE_FORMAT_PNG = 4,
    ZIMAGE_FORMAT_ICO = 5,
    ZIMAGE_FORMAT_TIF = 6,
    ZIMAGE_FORMAT_TGA = 7,
    ZIMAGE_FORMAT_PCX = 8,
    ZIMAGE_FORMAT_WBMP = 9,
    ZIMAGE_FORMAT_WMF = 10, // decoding only
    ZIMAGE_FORMAT_JP2 = 11,
    ZIMAGE_FORMAT_JPC = 12,
    ZIMAGE_FORMAT_PGX = 13,
    ZIMAGE_FORMAT_PNM = 14,
    ZIMAGE_FORMAT_RAS = 15,
    CMAX_IMAGE_FORMATS = 16
};

// Largest pixel block an image may allocate, in bytes.
constexpr uint64_t ZIMAGE_MAX_MEMORY = 256000000;

// Red, green, blue triple (palette input).
struct rgb_color {
    BYTE r;
    BYTE g;
    BYTE b;
};

class OSTREL_API ZImage {
public:
    // A value written by one thread (a progress owner) while a codec or a
    // transformation reads it on another. Copies take a snapshot.
    class SharedValue {
    public:
        SharedValue(int32_t v = 0) : m_v(v) {}
        SharedValue(const SharedValue& o) : m_v(o.load()) {}
        SharedValue& operator=(const SharedValue& o)
        {
            store(o.load());
            return *this;
        }
        int32_t load() const { return m_v.load(std::memory_order_relaxed); }
        void store(int32_t v) { m_v.store(v, std::memory_order_relaxed); }

    private:
        std::atomic<int32_t> m_v;
    };

    // The information block, copied as a whole by CopyInfo, Copy, Ghost and
    // Transfer (CopyInfo resets the links that belong to one object only:
    // pImage, pGhost, pParent and nNumLayers).
    struct ZImageInfo {
        DWORD dwEffWidth;        // row size in bytes (multiple of 4)
        BYTE* pImage;            // first pixel row inside the DIB block
        ZImage* pGhost;          // owner of the shared buffers; null for an owner
        ZImage* pParent;         // image holding this one as a layer
        DWORD dwType;            // format id
        char szLastError[256];   // last error text, NUL-terminated
        SharedValue nProgress;   // 0-100 while a long operation runs
        SharedValue nEscape;     // nonzero asks a long operation to stop; -1: size only
        int32_t nBkgndIndex;     // transparent palette index, -1 none
        RGBQUAD nBkgndColor;     // transparent colour (reserved byte 0)
        BYTE nQuality;           // JPEG quality
        BYTE nJpegScale;         // JPEG scale denominator (0 and 1: full size)
        int32_t nFrame;          // frame or page to read
        int32_t nNumFrames;      // frames or pages in the stream last read
        int32_t dwFrameDelay;    // frame delay (hundredths of a second)
        int32_t xDPI;
        int32_t yDPI;
        RECT rSelectionBox;      // left <= x < right, bottom <= y < top
        BYTE nAlphaMax;          // alpha ceiling used when drawing and stripping
        bool bAlphaPaletteEnabled;
        bool bEnabled;
        int32_t xOffset;
        int32_t yOffset;
        DWORD dwCodecOpt;        // codec option bits
        RGBQUAD last_c;          // nearest-colour cache: colour asked last,
        BYTE last_c_index;       //   the index found for it,
        bool last_c_isvalid;     //   and whether the cache holds a result
        int32_t nNumLayers;
        DWORD dwFlags;
    };

    // ---- Construction and life -------------------------------------------

    // Defaults only, no pixels.
    explicit ZImage(DWORD imagetype = 0);
    // Defaults, then Create.
    ZImage(DWORD dwWidth, DWORD dwHeight, DWORD wBpp, DWORD imagetype = 0);
    // Defaults of src's type, then Copy with the flags.
    ZImage(const ZImage& src, bool copypixels = true, bool copyselection = true,
           bool copyalpha = true);
    // Copies pixels, selection and alpha; nothing happens for self-assignment.
    ZImage& operator=(const ZImage& src);
    // Loading constructors: defaults of type `imagetype`, then Load, Decode.
    // The caller tests IsValid and reads GetLastError.
    ZImage(const char* filename, DWORD imagetype);
    ZImage(FILE* stream, DWORD imagetype);
    ZImage(ZImgFile* stream, DWORD imagetype);
    ZImage(BYTE* buffer, DWORD size, DWORD imagetype);
    virtual ~ZImage();

    // A new pixel block of the given size; bits per pixel round up to 1, 4,
    // 8 or 24. Pixels and palette start zeroed; selection and alpha are
    // dropped. Null (with an error text) for a zero size, a block beyond
    // ZIMAGE_MAX_MEMORY, a failed allocation, or a ghost.
    void* Create(DWORD dwWidth, DWORD dwHeight, DWORD wBpp, DWORD imagetype = 0);
    // From packed rows (1, 4, 8, 24 or 32 bits; 32 gives 24 bits plus an
    // alpha plane from the fourth byte). Images under 24 bits get the grey
    // palette. bFlipImage stores the first source row as the top row.
    bool CreateFromArray(const BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                         DWORD dwBytesperline, bool bFlipImage);
    bool CreateFromMatrix(const BYTE* const* ppMatrix, DWORD dwWidth, DWORD dwHeight,
                          DWORD dwBitsperpixel, DWORD dwBytesperline, bool bFlipImage);
    // Frees layers, selection, alpha and pixels; false (freeing nothing) for
    // a ghost. Header and information block keep their values.
    bool Destroy();
    // Information, then a new block of src's size; pixels or just the
    // palette, then selection and alpha as asked. False when the new block
    // cannot be made.
    bool Copy(const ZImage& src, bool copypixels = true, bool copyselection = true,
              bool copyalpha = true);
    // Moves everything of `from` into this image; `from` is left empty.
    // False when this image is a ghost.
    bool Transfer(ZImage& from);

    static const char* GetVersion();

    // ---- Simple properties -----------------------------------------------

    DWORD GetHeight() const { return static_cast<DWORD>(head.biHeight); }
    DWORD GetWidth() const { return static_cast<DWORD>(head.biWidth); }
    DWORD GetEffWidth() const { return info.dwEffWidth; }
    DWORD GetNumColors() const { return head.biClrUsed; }
    WORD GetBpp() const { return head.biBitCount; }
    DWORD GetType() const { return info.dwType; }
    const char* GetLastError() const { return info.szLastError; }

    DWORD GetFrameDelay() const { return static_cast<DWORD>(info.dwFrameDelay); }
    void SetFrameDelay(DWORD d) { info.dwFrameDelay = static_cast<int32_t>(d); }
    void GetOffset(long* x, long* y) const;
    void SetOffset(long x, long y);
    BYTE GetJpegQuality() const { return info.nQuality; }
    void SetJpegQuality(BYTE q) { info.nQuality = q; }
    BYTE GetJpegScale() const { return info.nJpegScale; }
    void SetJpegScale(BYTE s) { info.nJpegScale = s; }
    long GetXDPI() const { return info.xDPI; }
    long GetYDPI() const { return info.yDPI; }
    // Also sets the header's pixels per metre (dpi * 39.37 rounded).
    void SetXDPI(long dpi);
    void SetYDPI(long dpi);
    DWORD GetClrImportant() const { return head.biClrImportant; }
    // 0 or above 256 gives 0; 1-bit and 4-bit images cap at 2 and 16.
    void SetClrImportant(DWORD ncolors = 0);
    long GetProgress() const { return info.nProgress.load(); }
    long GetEscape() const { return info.nEscape.load(); }
    void SetProgress(long p) { info.nProgress.store(static_cast<int32_t>(p)); }
    void SetEscape(long e) { info.nEscape.store(static_cast<int32_t>(e)); }
    long GetTransIndex() const { return info.nBkgndIndex; }
    void SetTransIndex(long idx) { info.nBkgndIndex = static_cast<int32_t>(idx); }
    // Under 24 bits with a transparent index: that palette entry; otherwise
    // the stored transparent colour.
    RGBQUAD GetTransColor() const;
    void SetTransColor(RGBQUAD rgb);
    bool IsTransparent() const { return info.nBkgndIndex >= 0; }
    DWORD GetCodecOption() const { return info.dwCodecOpt; }
    void SetCodecOption(DWORD opt) { info.dwCodecOpt = opt; }
    DWORD GetFlags() const { return info.dwFlags; }
    // With the lock, only the low 16 bits are stored.
    void SetFlags(DWORD flags, bool bLockReservedFlags = true);
    long GetNumFrames() const { return info.nNumFrames; }
    long GetFrame() const { return info.nFrame; }
    void SetFrame(long nFrame) { info.nFrame = static_cast<int32_t>(nFrame); }
    // 4 with an alpha plane, else 1 up to 8 bits, 2 above.
    BYTE GetColorType() const;
    BYTE AlphaGetMax() const { return info.nAlphaMax; }
    void AlphaSetMax(BYTE nAlphaMax) { info.nAlphaMax = nAlphaMax; }
    BYTE* AlphaGetBits() const { return pAlpha; }
    bool AlphaPaletteIsEnabled() const { return info.bAlphaPaletteEnabled; }
    void AlphaPaletteEnable(bool enable = true) { info.bAlphaPaletteEnabled = enable; }
    ZImage* GetParent() const { return info.pParent; }
    long GetNumLayers() const { return info.nNumLayers; }
    bool SelectionGetBox(RECT& r) const;
    bool IsValid() const { return pDib != nullptr; }
    bool IsEnabled() const { return info.bEnabled; }
    void Enable(bool enable = true) { info.bEnabled = enable; }
    bool IsIndexed() const { return head.biClrUsed != 0; }
    bool SelectionIsValid() const { return pSelection != nullptr; }
    bool AlphaIsValid() const { return pAlpha != nullptr; }

    // Start of pixel row `row` (counted from the bottom); null past the
    // last row or without pixels.
    BYTE* GetBits(DWORD row = 0);
    // Bytes of the DIB block: header + palette + pixel rows.
    long GetSize() const;
    bool IsInside(long x, long y) const;
    // Sets every byte of the pixel rows.
    void Clear(BYTE bval = 0);
    // Compares two RGBQUADs by brightness (a minus b): a qsort comparator.
    static int CompareColors(const void* elem1, const void* elem2);

    // ---- Palette (ZImagePalette.cpp) ---------------------------------------

    DWORD GetPaletteSize() const;
    RGBQUAD* GetPalette() const;
    // All zero without a palette or past the used colours.
    RGBQUAD GetPaletteColor(BYTE idx) const;
    bool GetPaletteColor(BYTE idx, BYTE* r, BYTE* g, BYTE* b) const;
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
    void SetPaletteColor(BYTE idx, RGBQUAD c);
    void SetPaletteColor(BYTE idx, COLORREF cr);
    // Up to min(n, used colours) entries. A missing green array is taken
    // from red, a missing blue one from green.
    void SetPalette(DWORD n, const BYTE* r, const BYTE* g = nullptr, const BYTE* b = nullptr);
    void SetPalette(const rgb_color* rgb, DWORD nColors = 256);
    void SetPalette(const RGBQUAD* pPal, DWORD nColors = 256);
    void SetGrayPalette();
    void BlendPalette(COLORREF cr, long perc);
    // Entry i is (i, i, i) for every entry.
    bool IsGrayScale() const;
    // Exchanges palette entries and pixel indices a and b; false (nothing
    // changed) when either lies past the used colours.
    bool SwapIndex(BYTE idx1, BYTE idx2);
    void SetStdPalette();
    // The first entry nearest to c (squared distance), among the important
    // colours when set, else all used colours. 0 without a palette.
    BYTE GetNearestIndex(RGBQUAD c);

    static RGBQUAD RGBtoRGBQUAD(COLORREF cr);
    static COLORREF RGBQUADtoRGB(RGBQUAD c);

    // ---- Pixels (ZImagePalette.cpp) ----------------------------------------

    // 0 without a palette; outside: the transparent index when set, else
    // the first pixel byte.
    BYTE GetPixelIndex(long x, long y);
    // Outside: without a transparent index the colour of pixel (0, 0); with
    // one (under 24 bits) its palette entry, else the transparent colour.
    RGBQUAD GetPixelColor(long x, long y, bool bGetAlpha = true);
    BYTE GetPixelGray(long x, long y);
    void SetPixelIndex(long x, long y, BYTE i);
    void SetPixelColor(long x, long y, RGBQUAD c, bool bSetAlpha = false);
    void SetPixelColor(long x, long y, COLORREF cr);
    bool IsTransparent(long x, long y);
    // Bresenham, both ends included.
    void DrawLine(int x0, int y0, int x1, int y1, RGBQUAD color, bool bSetAlpha = false);
    void DrawLine(int x0, int y0, int x1, int y1, COLORREF cr);

    // ---- Alpha plane (ZImageAlpha.cpp) -------------------------------------

    void AlphaCreate();
    void AlphaDelete();
    void AlphaClear();
    void AlphaSet(BYTE level);
    void AlphaInvert();
    void AlphaSet(long x, long y, BYTE level);
    BYTE AlphaGet(long x, long y);
    bool AlphaCopy(ZImage& from);
    bool AlphaSet(ZImage& from);
    bool AlphaFlip();
    bool AlphaMirror();
    void AlphaStrip();
    bool AlphaSplit(ZImage* dest);
    void AlphaPaletteClear();
    bool AlphaPaletteIsValid() const;
    bool AlphaPaletteSplit(ZImage* dest);

    // ---- Selection (ZImageSelection.cpp) -----------------------------------

    bool SelectionCreate();
    bool SelectionDelete();
    bool SelectionClear();
    bool SelectionInvert();
    bool SelectionIsInside(long x, long y);
    bool SelectionCopy(ZImage& from);
    // Rectangles in image coordinates (y from the bottom row).
    bool SelectionAddRect(RECT r);
    bool SelectionAddEllipse(RECT r);
    bool SelectionAddPolygon(const POINT* points, long npoints);
    bool SelectionAddColor(RGBQUAD c);
    bool SelectionAddPixel(int x, int y);

    // ---- Geometric transformations (ZImageGeometry.cpp) --------------------
    // Each builds the result in a new image and moves it into `iDst`, or
    // into this image without one. False without pixels or when the result
    // cannot be created (this image is then unchanged).

    bool Flip();
    bool Mirror();
    bool RotateLeft(ZImage* iDst = nullptr);
    bool RotateRight(ZImage* iDst = nullptr);
    bool Rotate180(ZImage* iDst = nullptr);
    // Degrees, anticlockwise.
    bool Rotate(float angle, ZImage* iDst = nullptr);
    // Edges with y counted from the top row.
    bool Crop(long left, long top, long right, long bottom, ZImage* iDst = nullptr);
    bool Crop(const RECT& rect, ZImage* iDst = nullptr);
    // Angle in radians.
    bool CropRotatedRectangle(long topx, long topy, long width, long height, float angle,
                              ZImage* iDst = nullptr);
    bool Expand(long left, long top, long right, long bottom, RGBQUAD canvascolor,
                ZImage* iDst = nullptr);
    bool Expand(long newx, long newy, RGBQUAD canvascolor, ZImage* iDst = nullptr);
    bool Thumbnail(long newx, long newy, RGBQUAD canvascolor, ZImage* iDst = nullptr);
    // mode 1 nearest, 2 bicubic B-spline, others box (24-bit shrink) or bilinear.
    bool Resample(long newx, long newy, int mode = 1, ZImage* iDst = nullptr);
    bool Skew(float xgain, float ygain, long xpivot = 0, long ypivot = 0);
    bool CircleTransform(int type, long rmax = 0, float Koeff = 1.0f);

    // ---- Colour and bit-depth transformations (ZImageColor.cpp) ------------

    bool GrayScale();
    bool Negative();
    bool DecreaseBpp(DWORD nbit, bool errordiffusion, const RGBQUAD* ppal = nullptr,
                     DWORD clrimportant = 0);
    bool IncreaseBpp(DWORD nbit);
    bool Dither(long method = 0);

    // ---- Drawing and the device (ZImageDraw.cpp, ZImageDevice.cpp,
    //      ZImageText.cpp) ------------------------------------------------------
    // Drawing results are 1 for done and 0 for nothing done. A negative
    // width or height means the image's own.

    // At (x, y) with size cx x cy; images with a transparent index or
    // colour, an alpha plane or palette alpha are blended over what the DC
    // shows. Only the part inside the DC's clip box is touched; `pClipRect`
    // narrows the clip for this call only (the DC's clip region is restored).
    long Draw(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1, RECT* pClipRect = nullptr);
    long Draw(HDC hdc, const RECT& rect, RECT* pClipRect = nullptr);
    // The transparent colour masked out with raster operations.
    long Draw2(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1);
    long Draw2(HDC hdc, const RECT& rect);
    // The whole image stretched with a raster operation (default SRCCOPY).
    long Stretch(HDC hdc, long xoffset, long yoffset, long xsize, long ysize, DWORD dwRop = 0x00CC0020u);
    long Stretch(HDC hdc, const RECT& rect, DWORD dwRop = 0x00CC0020u);
    // The image repeated over `rc`, the last row and column cut.
    long Tile(HDC hdc, RECT* rc);
    // Text rendered into the image's own pixels; `hdc` only lends a
    // compatible context. y names the row (from the top) the text stands on.
    long DrawString(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* font, long lSize = 0,
                    long lWeight = 400, BYTE bItalic = 0, BYTE bUnderline = 0, bool bSetAlpha = false);
    long DrawStringEx(HDC hdc, long x, long y, tagZTextInfo* pTextType, bool bSetAlpha = false);
    void InitTextInfo(tagZTextInfo* txt);
    // A packed DIB in a movable global block the caller owns, or null.
    HANDLE CopyToHandle();
    // From a packed DIB (the clipboard's form); every read is bounded by
    // the block's size.
    bool CreateFromHANDLE(HANDLE hMem);
    // A device bitmap for `hdc`, or a DIB section when `hdc` is null.
    HBITMAP MakeBitmap(HDC hdc = nullptr);
    bool CreateFromHBITMAP(HBITMAP hbitmap, HPALETTE hpal = nullptr);
    // The icon's colour bitmap, with an alpha plane from its mask: 0 where
    // the mask is transparent, 255 elsewhere. The icon stays the caller's.
    bool CreateFromHICON(HICON hicon);
    // Adds the fully selected runs of the selection mask to `region`.
    bool SelectionToHRGN(HRGN& region);

    // ---- Format dispatch (defined with the codecs) -------------------------
    // Module resources do not exist on this platform, so there is no
    // LoadResource form.

    bool Decode(ZImgFile* hFile, DWORD imagetype);
    bool Decode(FILE* hFile, DWORD imagetype);
    bool Decode(BYTE* buffer, DWORD size, DWORD imagetype);
    bool Encode(ZImgFile* hFile, DWORD imagetype);
    bool Encode(FILE* hFile, DWORD imagetype);
    // `buffer` must be null on entry; on success it receives a block the
    // caller releases with free(), and `size` its length.
    bool Encode(BYTE*& buffer, long& size, DWORD imagetype);
    bool Encode(ZImgFile* hFile, ZImage** pImages, int pagecount, DWORD imagetype);
    bool Encode(FILE* hFile, ZImage** pImages, int pagecount, DWORD imagetype);
    bool Load(const char* filename, DWORD imagetype = 0);
    bool Save(const char* filename, DWORD imagetype);

protected:
    // Defaults of a new image of format `imagetype`.
    void Startup(DWORD imagetype);
    // Copies src's information block when this image has no pixels.
    void CopyInfo(const ZImage& src);
    // Shares src's header, information and buffers; this image then never
    // frees or recreates them.
    void Ghost(const ZImage* src);
    // True when an encoder must stop: null stream ("null file handler") or
    // no pixels ("null image!!!").
    bool EncodeSafeCheck(ZImgFile* hFile);
    // Sets the last error text (cut to 255 characters).
    void SetLastError(const char* text);

    // Swaps the first and third byte of each 3-byte group in the first
    // min(length, row size) bytes; images without a palette only.
    void RGBtoBGR(BYTE* buffer, int length);
    // Converts 16- or 32-bit masked pixels at `src` (rows of ((w+1)/2)*4 or
    // w*4 bytes) into this image's 24-bit rows. Works in place (src may be
    // the pixel block). Zero masks mean 5-5-5 at 16 bits and blue, green,
    // red, unused bytes at 32 bits.
    void Bitfield2RGB(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask, BYTE bpp);

    static float b3spline(float x);

    // Pixel access without coordinate checks, for callers that checked.
    BYTE BlindGetPixelIndex(long x, long y) const;
    RGBQUAD BlindGetPixelColor(long x, long y, bool bGetAlpha = true) const;
    void BlindSetPixelIndex(long x, long y, BYTE i);

    void* pDib;                 // the DIB block, null without pixels
    BITMAPINFOHEADER head;      // the image's own copy of the header
    ZImageInfo info;
    BYTE* pSelection;           // width * height bytes or null
    BYTE* pAlpha;               // width * height bytes or null
    ZImage** ppLayers;          // malloc'd array of nNumLayers new'd images, or null;
                                // Destroy deletes each and frees the array

private:
    void FreeLayers();
    void ResetSelectionBox();
    // Shared body of CreateFromArray and CreateFromMatrix.
    using RowSource = const BYTE* (*)(const void* ctx, DWORD y);
    bool CreateFromRows(RowSource rowAt, const void* ctx, DWORD dwWidth, DWORD dwHeight,
                        DWORD dwBitsperpixel, DWORD dwBytesperline, bool bFlipImage);
    // A new image of the given size and depth carrying this image's
    // information, type, resolution and (same depth) palette.
    bool MakeResult(ZImage& dst, DWORD w, DWORD h, DWORD bpp) const;
    // Moves `result` into `out`, or into this image without one.
    bool Deliver(ZImage& result, ZImage* out);
    // Shared body of the quarter and half turns: a w x h result whose pixel
    // (x, y) is source pixel map(x, y) (indices or colours, and alpha).
    template <class Map>
    bool Turn(ZImage* out, DWORD w, DWORD h, Map map);
};
