/*
 * Owns a bitmap held as one block: an info header, a palette for depths up to 8 bits, then
 * bottom-up rows padded to four bytes. Optional selection and alpha planes of one byte per pixel,
 * and an array of layers, sit beside it. Create sizes and allocates the block, and the copy, ghost
 * and transfer methods build on Destroy, which frees everything unless the image only borrows
 * another's buffers. The member head is the working header and is copied back into the block
 * whenever it changes, so the two must be kept in step. MakeResult and Deliver let an operation
 * build a new image and then move it into place.
 */
#include "image/ZImage.h"

#include "platform/Memory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr DWORD kHeaderSize = sizeof(BITMAPINFOHEADER);

// Converts dots per inch to pixels per metre, rounded to nearest: 96 dpi gives floor(96 × 39.37 +
// 0.5) = 3780. The range checks come before the cast because casting an out-of-range double to
// LONG is undefined.
LONG PelsPerMeter(long dpi) {
    // Resolutions come from files (PNG pHYs, EXIF): one past what the header
    // can hold is held at its end.
    const double ppm = std::floor(static_cast<double>(dpi) * 39.37007874015748 + 0.5);
    if (ppm >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    if (ppm <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(ppm);
}

// Sets an inverted box, with left at the width and right at 0, so it encloses no pixel.
void EmptyBox(RECT& r, const BITMAPINFOHEADER& h) {
    r.left = h.biWidth;
    r.top = 0;
    r.right = 0;
    r.bottom = h.biHeight;
}

}  // namespace

ZImage::ZImage(DWORD imagetype) { Startup(imagetype); }

// Create may fail here; the object then stays empty and the reason is left in the last error text.
ZImage::ZImage(DWORD dwWidth, DWORD dwHeight, DWORD wBpp, DWORD imagetype) {
    Startup(imagetype);
    Create(dwWidth, dwHeight, wBpp, imagetype);
}

// Startup must run first so that the Destroy inside Copy sees null pointers; pixels, selection and
// alpha can each be left out.
ZImage::ZImage(const ZImage& src, bool copypixels, bool copyselection, bool copyalpha) {
    Startup(src.GetType());
    Copy(src, copypixels, copyselection, copyalpha);
}

ZImage& ZImage::operator=(const ZImage& src) {
    // Self-assignment is skipped because Copy destroys this image before it reads src.
    if (this != &src) Copy(src, true, true, true);
    return *this;
}

// For a ghost, Destroy refuses, so borrowed buffers are not freed here.
ZImage::~ZImage() { Destroy(); }

// Sets every pointer to null and fills in the default settings; it frees nothing, so it suits only
// a fresh object.
void ZImage::Startup(DWORD imagetype) {
    pDib = nullptr;
    pSelection = nullptr;
    pAlpha = nullptr;
    ppLayers = nullptr;
    memset(&head, 0, sizeof(head));
    info = ZImageInfo{};
    info.dwType = imagetype;
    info.nQuality = 90;
    info.nAlphaMax = 255;
    info.nBkgndIndex = -1;
    info.bEnabled = true;
    info.xDPI = 96;
    info.yDPI = 96;
    head.biXPelsPerMeter = PelsPerMeter(96);
    head.biYPelsPerMeter = PelsPerMeter(96);
}

// Copies at most the buffer size less one and always terminates; memmove tolerates text that lies
// inside the buffer itself.
void ZImage::SetLastError(const char* text) {
    if (!text) text = "";
    size_t n = strlen(text);
    if (n > sizeof(info.szLastError) - 1) n = sizeof(info.szLastError) - 1;
    memmove(info.szLastError, text, n);
    info.szLastError[n] = '\0';
}

// Deletes each layer up to nNumLayers and frees the pointer array; the count is reset even when
// there was no array.
void ZImage::FreeLayers() {
    if (ppLayers) {
        for (int32_t i = 0; i < info.nNumLayers; ++i) delete ppLayers[i];
        free(ppLayers);
        ppLayers = nullptr;
    }
    info.nNumLayers = 0;
}

bool ZImage::Destroy() {
    // A ghost shares another image's buffers: it frees nothing and returns false, which also makes
    // Create, Copy and Transfer fail on it.
    if (info.pGhost) return false;
    FreeLayers();
    free(pSelection);
    pSelection = nullptr;
    free(pAlpha);
    pAlpha = nullptr;
    free(pDib);
    pDib = nullptr;
    info.pImage = nullptr;
    return true;
}

void* ZImage::Create(DWORD dwWidth, DWORD dwHeight, DWORD wBpp, DWORD imagetype) {
    // Old buffers go first; the header fields below then overwrite head entirely for the new size.
    if (!Destroy()) return nullptr;

    // Depth is rounded up to a supported one: 0 or 1 gives 1, 2 to 4 gives 4, 5 to 8 gives 8, and
    // anything larger gives 24, so a 16 or 32 request yields 24 bits.
    if (wBpp <= 1)
        wBpp = 1;
    else if (wBpp <= 4)
        wBpp = 4;
    else if (wBpp <= 8)
        wBpp = 8;
    else
        wBpp = 24;

    // Sizes may come from a file: check before anything is computed from them.
    if (dwWidth == 0 || dwHeight == 0 || dwWidth > static_cast<DWORD>(std::numeric_limits<LONG>::max()) ||
        dwHeight > static_cast<DWORD>(std::numeric_limits<LONG>::max())) {
        SetLastError("ZImage::Create invalid image size");
        return nullptr;
    }
    const uint64_t bits = static_cast<uint64_t>(dwWidth) * dwHeight;  // < 2^62
    // Rows are padded to whole 32-bit words: a width of 10 at 4 bits gives (40 + 31) / 32 = 2
    // words, or 8 bytes.
    const uint64_t effWidth = ((static_cast<uint64_t>(dwWidth) * wBpp + 31) / 32) * 4;
    const uint64_t imageSize = effWidth * dwHeight;  // < 2^63 for these bounds
    // Both the pixel count, scaled to the depth, and the padded size must fit within the memory
    // limit.
    if (bits > ZIMAGE_MAX_MEMORY * 8 / wBpp || imageSize > ZIMAGE_MAX_MEMORY) {
        SetLastError("ZIMAGE_MAX_MEMORY exceeded");
        return nullptr;
    }

    // Only indexed depths carry a palette; 24-bit images have none.
    DWORD colors = 0;
    switch (wBpp) {
    case 1:
        colors = 2;
        break;
    case 4:
        colors = 16;
        break;
    case 8:
        colors = 256;
        break;
    default:
        colors = 0;
        break;
    }

    // The block is laid out as the header, then the palette, then the rows.
    const size_t total = kHeaderSize + colors * sizeof(RGBQUAD) + static_cast<size_t>(imageSize);
    // Zeroed: a decoder that stops short must not leave old heap bytes in
    // the picture (or in a file saved from it).
    void* block = calloc(1, total);
    if (!block) {
        SetLastError("ZImage::Create can't allocate memory");
        return nullptr;
    }
    // A decoder writes every row next: a big picture's pages come in large.
    platform::AdviseWholeWrite(block, total);

    info.dwType = imagetype;
    info.dwEffWidth = static_cast<DWORD>(effWidth);
    // The last_c_isvalid flag is cleared because the palette is new.
    info.last_c_isvalid = false;

    head.biSize = kHeaderSize;
    head.biWidth = static_cast<LONG>(dwWidth);
    head.biHeight = static_cast<LONG>(dwHeight);
    head.biPlanes = 1;
    head.biBitCount = static_cast<WORD>(wBpp);
    head.biCompression = BI_RGB;
    head.biSizeImage = static_cast<DWORD>(imageSize);
    head.biClrUsed = colors;
    head.biClrImportant = 0;

    pDib = block;
    // The block's own header is written from head; any later change to head must be copied in
    // again.
    memcpy(pDib, &head, sizeof(head));
    // pImage points past the header and palette, at row 0.
    info.pImage = static_cast<BYTE*>(pDib) + kHeaderSize + colors * sizeof(RGBQUAD);
    return pDib;
}

namespace {

bool ValidArrayDepth(DWORD bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

struct ArrayRows {
    const BYTE* base;
    DWORD stride;
};

// Rows of a flat array lie stride bytes apart.
const BYTE* ArrayRow(const void* ctx, DWORD y) {
    const ArrayRows* a = static_cast<const ArrayRows*>(ctx);
    return a->base + static_cast<size_t>(y) * a->stride;
}

// Rows of a matrix come from a table of row pointers, one per row, so the rows need not be
// contiguous.
const BYTE* MatrixRow(const void* ctx, DWORD y) { return static_cast<const BYTE* const*>(ctx)[y]; }

}  // namespace

// This wrapper checks the pointer and hands a row-lookup function to CreateFromRows.
bool ZImage::CreateFromArray(const BYTE* pArray, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                             DWORD dwBytesperline, bool bFlipImage) {
    if (!pArray) return false;
    const ArrayRows rows{pArray, dwBytesperline};
    return CreateFromRows(ArrayRow, &rows, dwWidth, dwHeight, dwBitsperpixel, dwBytesperline, bFlipImage);
}

bool ZImage::CreateFromMatrix(const BYTE* const* ppMatrix, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                              DWORD dwBytesperline, bool bFlipImage) {
    if (!ppMatrix) return false;
    return CreateFromRows(MatrixRow, ppMatrix, dwWidth, dwHeight, dwBitsperpixel, dwBytesperline, bFlipImage);
}

bool ZImage::CreateFromRows(RowSource rowAt, const void* ctx, DWORD dwWidth, DWORD dwHeight, DWORD dwBitsperpixel,
                            DWORD dwBytesperline, bool bFlipImage) {
    // Depths are limited to 1, 4, 8, 24 and 32 before Create, which would otherwise round any
    // other value.
    if (!ValidArrayDepth(dwBitsperpixel)) return false;
    // Type 0 is passed. A 32-bit request becomes a 24-bit image, with each fourth byte moved into
    // the alpha plane.
    if (!Create(dwWidth, dwHeight, dwBitsperpixel, 0)) return false;
    // Indexed images get a gray palette, so index values read as gray levels.
    if (dwBitsperpixel < 24) SetGrayPalette();
    if (dwBitsperpixel == 32) {
        AlphaCreate();
        if (!pAlpha) {
            // Without the plane the fourth bytes have nowhere to go, so the whole image is
            // dropped.
            Destroy();
            SetLastError("ZImage::Create can't allocate memory");
            return false;
        }
    }
    const DWORD eff = info.dwEffWidth;
    for (DWORD y = 0; y < dwHeight; ++y) {
        const BYTE* src = rowAt(ctx, y);
        // A null row is skipped, which leaves that row zero from the calloc in Create.
        if (!src) continue;
        // With bFlipImage set, the first source row lands in the top stored row: for a height of
        // 5, source row 0 goes to stored row 4.
        const DWORD row = bFlipImage ? dwHeight - 1 - y : y;
        BYTE* dst = info.pImage + static_cast<size_t>(row) * eff;
        if (dwBitsperpixel == 32) {
            // Only whole source pixels of the line are read.
            const DWORD n = dwBytesperline / 4 < dwWidth ? dwBytesperline / 4 : dwWidth;
            // Alpha plane rows are dwWidth bytes long with no padding.
            BYTE* alpha = pAlpha + static_cast<size_t>(row) * dwWidth;
            for (DWORD x = 0; x < n; ++x) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                alpha[x] = src[3];
                dst += 3;
                src += 4;
            }
        } else {
            // For other depths the row is copied up to the shorter of the padded width and the
            // source line length; any remainder stays zero.
            memcpy(dst, src, eff < dwBytesperline ? eff : dwBytesperline);
        }
    }
    return true;
}

// Copies settings only while this image holds no pixels, so callers Destroy first or use an empty
// target; otherwise it does nothing.
void ZImage::CopyInfo(const ZImage& src) {
    if (pDib || this == &src) return;
    info = src.info;
    // Links that belong to one object only: a copy of a ghost or of a layer
    // is an independent owner.
    info.pImage = nullptr;
    info.pGhost = nullptr;
    info.pParent = nullptr;
    info.nNumLayers = 0;
    info.last_c_isvalid = false;
}

bool ZImage::Copy(const ZImage& src, bool copypixels, bool copyselection, bool copyalpha) {
    if (this == &src) return true;
    if (!Destroy()) return false;
    CopyInfo(src);
    if (!src.pDib) {
        // An image without pixels: its settings and header facts only.
        head = src.head;
        return true;
    }
    // Create recomputes the header from src's size, depth and type; the fields it does not set are
    // copied afterwards.
    if (!Create(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType())) return false;
    if (copypixels) {
        // The whole block is copied, header and palette included, and the header is then rewritten
        // from head below.
        memcpy(pDib, src.pDib, static_cast<size_t>(GetSize()));
    } else if (src.GetPalette() && GetPalette()) {
        // Without pixels only the palette is carried over, limited to 256 entries and to this
        // image's own count.
        const DWORD n = src.GetNumColors() < 256 ? src.GetNumColors() : 256;
        memcpy(GetPalette(), src.GetPalette(), (n < GetNumColors() ? n : GetNumColors()) * sizeof(RGBQUAD));
    }
    head.biXPelsPerMeter = src.head.biXPelsPerMeter;
    head.biYPelsPerMeter = src.head.biYPelsPerMeter;
    head.biClrImportant = src.head.biClrImportant;
    // Resolution and the important-colour count are taken from src, and the block header is
    // refreshed to match.
    memcpy(pDib, &head, sizeof(head));

    const size_t plane = static_cast<size_t>(GetWidth()) * GetHeight();
    bool ok = true;
    // Planes are width times height bytes. If an allocation fails, the image is kept but the
    // result is false.
    if (copyselection && src.pSelection) {
        pSelection = static_cast<BYTE*>(malloc(plane));
        if (pSelection)
            memcpy(pSelection, src.pSelection, plane);
        else
            ok = false;
    }
    if (copyalpha && src.pAlpha) {
        pAlpha = static_cast<BYTE*>(malloc(plane));
        if (pAlpha)
            memcpy(pAlpha, src.pAlpha, plane);
        else
            ok = false;
    }
    return ok;
}

// Borrows every buffer of src instead of copying it; info.pGhost makes Destroy refuse, so nothing
// is freed through this object and src must outlive it. Nothing happens if src is null, is this
// image, or Destroy fails.
void ZImage::Ghost(const ZImage* src) {
    if (!src || src == this || !Destroy()) return;
    head = src->head;
    info = src->info;
    pDib = src->pDib;
    pSelection = src->pSelection;
    pAlpha = src->pAlpha;
    ppLayers = src->ppLayers;
    info.pGhost = const_cast<ZImage*>(src);
}

// Moves ownership of every buffer. from is left with a zeroed header, a value-initialized info and
// null pointers, so its destructor frees none of them.
bool ZImage::Transfer(ZImage& from) {
    if (this == &from) return true;
    if (!Destroy()) return false;
    head = from.head;
    info = from.info;
    pDib = from.pDib;
    pSelection = from.pSelection;
    pAlpha = from.pAlpha;
    ppLayers = from.ppLayers;

    memset(&from.head, 0, sizeof(from.head));
    from.info = ZImageInfo{};
    from.pDib = nullptr;
    from.pSelection = nullptr;
    from.pAlpha = nullptr;
    from.ppLayers = nullptr;
    return true;
}

const char* ZImage::GetVersion() { return "ZImage 2.1"; }

// Returns true when encoding must not go on, after setting the error text.
bool ZImage::EncodeSafeCheck(ZImgFile* hFile) {
    if (!hFile) {
        SetLastError("null file handler");
        return true;
    }
    if (!pDib) {
        SetLastError("null image!!!");
        return true;
    }
    return false;
}

void ZImage::GetOffset(long* x, long* y) const {
    if (x) *x = info.xOffset;
    if (y) *y = info.yOffset;
}

void ZImage::SetOffset(long x, long y) {
    info.xOffset = static_cast<int32_t>(x);
    info.yOffset = static_cast<int32_t>(y);
}

// Both head and the block's header copy get the new resolution, so code reading either one sees
// it.
void ZImage::SetXDPI(long dpi) {
    info.xDPI = static_cast<int32_t>(dpi);
    head.biXPelsPerMeter = PelsPerMeter(dpi);
    if (pDib) static_cast<BITMAPINFOHEADER*>(pDib)->biXPelsPerMeter = head.biXPelsPerMeter;
}

void ZImage::SetYDPI(long dpi) {
    info.yDPI = static_cast<int32_t>(dpi);
    head.biYPelsPerMeter = PelsPerMeter(dpi);
    if (pDib) static_cast<BITMAPINFOHEADER*>(pDib)->biYPelsPerMeter = head.biYPelsPerMeter;
}

RGBQUAD ZImage::GetTransColor() const {
    // For indexed images, a background index from 0 to 255 selects the palette entry; otherwise
    // the stored colour is returned.
    if (head.biBitCount < 24 && info.nBkgndIndex >= 0 && info.nBkgndIndex < 256)
        return GetPaletteColor(static_cast<BYTE>(info.nBkgndIndex));
    return info.nBkgndColor;
}

void ZImage::SetTransColor(RGBQUAD rgb) {
    rgb.rgbReserved = 0;
    info.nBkgndColor = rgb;
}

void ZImage::SetFlags(DWORD flags, bool bLockReservedFlags) {
    // With the lock, only the low 16 bits are kept: 0x12345678 becomes 0x5678.
    info.dwFlags = bLockReservedFlags ? (flags & 0x0000FFFFu) : flags;
}

BYTE ZImage::GetColorType() const {
    // Any alpha plane gives 4 whatever the depth; otherwise the result is 1 for depths up to 8
    // bits and 2 above.
    if (pAlpha) return 4;
    return head.biBitCount <= 8 ? 1 : 2;
}

bool ZImage::SelectionGetBox(RECT& r) const {
    r = info.rSelectionBox;
    return true;
}

BYTE* ZImage::GetBits(DWORD row) {
    if (!pDib) return nullptr;
    // Row 0 is the start of the pixels; other rows step by the padded width, and rows at or past
    // the height give null.
    if (row == 0) return info.pImage;
    if (row < GetHeight()) return info.pImage + static_cast<size_t>(row) * info.dwEffWidth;
    return nullptr;
}

long ZImage::GetSize() const {
    // Total block size: header, pixels and palette.
    return static_cast<long>(head.biSize) + static_cast<long>(head.biSizeImage) + static_cast<long>(GetPaletteSize());
}

bool ZImage::IsInside(long x, long y) const { return x >= 0 && y >= 0 && x < head.biWidth && y < head.biHeight; }

void ZImage::Clear(BYTE bval) {
    // Padding bytes are filled too, since biSizeImage covers them.
    if (pDib) memset(info.pImage, bval, head.biSizeImage);
}

int ZImage::CompareColors(const void* elem1, const void* elem2) {
    const RGBQUAD* a = static_cast<const RGBQUAD*>(elem1);
    const RGBQUAD* b = static_cast<const RGBQUAD*>(elem2);
    // Integer luminance with weights summing to 1024: white gives 1024 × 255 >> 10 = 255. As a
    // qsort-style comparator it puts darker colours first.
    const int ga = (601 * a->rgbGreen + 306 * a->rgbRed + 117 * a->rgbBlue) >> 10;
    const int gb = (601 * b->rgbGreen + 306 * b->rgbRed + 117 * b->rgbBlue) >> 10;
    return ga - gb;
}

void ZImage::ResetSelectionBox() { EmptyBox(info.rSelectionBox, head); }

// Prepares dst as a blank w by h result with this image's settings and resolution. It copies the
// palette and important-colour count only when the depths match. dst must hold no pixels
// beforehand, or CopyInfo leaves its old settings.
bool ZImage::MakeResult(ZImage& dst, DWORD w, DWORD h, DWORD bpp) const {
    dst.CopyInfo(*this);
    if (!dst.Create(w, h, bpp, info.dwType)) return false;
    dst.head.biXPelsPerMeter = head.biXPelsPerMeter;
    dst.head.biYPelsPerMeter = head.biYPelsPerMeter;
    if (dst.GetBpp() == GetBpp()) {
        dst.head.biClrImportant = head.biClrImportant;
        if (GetPalette() && dst.GetPalette()) memcpy(dst.GetPalette(), GetPalette(), GetPaletteSize());
    }
    memcpy(dst.pDib, &dst.head, sizeof(dst.head));
    dst.ResetSelectionBox();
    return true;
}

bool ZImage::Deliver(ZImage& result, ZImage* out) {
    // Progress and escape were written to this image while the result was
    // built; the result carries them on.
    result.info.nProgress = info.nProgress;
    result.info.nEscape = info.nEscape;
    // The result replaces out when out is given and distinct, otherwise this image; either way
    // result is left empty.
    if (out && out != this) return out->Transfer(result);
    return Transfer(result);
}
