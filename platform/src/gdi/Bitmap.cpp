// Bitmaps: device bitmaps of any depth, DIB sections, and moving bits in
// and out of them.
#include "gdi/Bitmap.h"

#include "gdi/DeviceContext.h"
#include "gdi/DibLayout.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

HBITMAP Bitmap_Insert(const std::shared_ptr<BitmapObject>& bitmap) {
    return static_cast<HBITMAP>(Gdi_Insert(bitmap));
}

BitmapRef Bitmap_Default() {
    // Built once on first use; every later call, including CreateBitmap and CreateCompatibleBitmap
    // for a zero size, gets the same object and handle.
    static BitmapRef bitmap = [] {
        auto b = std::make_shared<BitmapObject>(Surface::Create(1, 1, PixelFormat::Mono(), 2));
        Gdi_Insert(b, true);
        return b;
    }();
    return bitmap;
}

namespace {

// Any depth outside the listed ones maps to 32-bit; CreateBitmap validates the depth first, so
// from there the default is reached only for 32.
PixelFormat DeviceFormat(UINT bpp) {
    switch (bpp) {
    case 1: return PixelFormat::Mono();
    case 4:
    case 8: return PixelFormat::DefaultIndexed(int(bpp));
    case 16: return PixelFormat::Rgb16_565();
    case 24: return PixelFormat::Rgb24();
    default: return PixelFormat::Rgb32();
    }
}

// Sets the last error and yields null, so callers can return it in one statement.
HBITMAP Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Copies rows between a surface and a buffer of rows `rowBytes` apart,
// top row first, as far as `size` bytes reach.
LONG CopyDeviceRows(Surface& s, uint8_t* out, const uint8_t* in, uint64_t size) {
    // rowBytes is the buffer's row pitch, and have is the part of a row actually copied, never
    // more than the surface row holds. done advances by the full pitch but stops at size, so a
    // last partial row copies only what fits. The result is the byte count consumed; whichever of
    // out and in is non-null sets the direction.
    const uint32_t rowBytes = Surface_RowBytes(s.Width(), s.Bpp(), 2);
    const uint32_t have = std::min(rowBytes, s.RowBytes());
    uint64_t done = 0;
    for (int32_t y = 0; y < s.Height() && done < size; ++y) {
        size_t n = size_t(std::min<uint64_t>(have, size - done));
        if (out) std::memcpy(out + done, s.Row(y), n);
        if (in) std::memcpy(s.Row(y), in + done, n);
        done += std::min<uint64_t>(rowBytes, size - done);
    }
    return static_cast<LONG>(done);
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A zero width or height returns the shared stock bitmap instead of a new one; this test comes
    // before the sign check, so 0 x -5 still succeeds.
    if (width == 0 || height == 0) return static_cast<HBITMAP>(Bitmap_Default()->Handle());
    if (width < 0 || height < 0) return Fail(ERROR_INVALID_PARAMETER);
    SurfaceRef s = Surface::Create(width, height, DeviceFormat(bpp), 2);
    if (!s) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (bits) {
        // The caller's bits are read as full-height rows at the device pitch.
        uint64_t size = uint64_t(Surface_RowBytes(width, int(bpp), 2)) * uint64_t(height);
        CopyDeviceRows(*s, nullptr, static_cast<const uint8_t*>(bits), size);
    }
    return Bitmap_Insert(std::make_shared<BitmapObject>(s));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return Fail(ERROR_INVALID_PARAMETER);
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return nullptr;
    if (width == 0 || height == 0) return static_cast<HBITMAP>(Bitmap_Default()->Handle());
    // As on Windows: a memory DC gives the format of the bitmap selected
    // there, any other DC the screen's.
    UINT bpp = UINT(Screen_Depth());
    if (dc->kind == DcKind::Memory && dc->surface) bpp = UINT(dc->surface->Bpp());
    return CreateBitmap(width, height, 1, bpp, nullptr);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    if (bits) *bits = nullptr;
    // Bits backed by a section handle or an offset into one are refused.
    if (section || offset) return Fail(ERROR_NOT_SUPPORTED);
    // With palette indices a given DC must be valid; an unknown handle fails without setting an
    // error.
    if (usage == DIB_PAL_COLORS && hdc && !Dc_Get(hdc)) return nullptr;
    DibLayout layout;
    if (!Dib_Parse(info, usage, &layout)) return Fail(ERROR_INVALID_PARAMETER);
    SurfaceRef s = Surface::CreateDib(layout.width, layout.height, layout.topDown, layout.format);
    if (!s) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    auto bitmap = std::make_shared<BitmapObject>(s);
    bitmap->isDib = true;
    BITMAPINFOHEADER& h = bitmap->dibHeader;
    // The reported header is rebuilt from the parsed layout rather than copied from info; the
    // height's sign stands for top-down rows.
    h = BITMAPINFOHEADER{};
    h.biSize = sizeof h;
    h.biWidth = layout.width;
    h.biHeight = layout.topDown ? -layout.height : layout.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(layout.bpp);
    h.biCompression = layout.compression;
    h.biSizeImage = static_cast<DWORD>(layout.imageBytes);
    h.biClrUsed = layout.bpp <= 8 ? DWORD(layout.format.palette.size()) : 0;
    std::copy(layout.masks, layout.masks + 3, bitmap->dibMasks);
    HBITMAP handle = Bitmap_Insert(bitmap);
    // The caller gets the bits pointer only once a handle exists.
    if (handle && bits) *bits = s->Memory();
    return handle;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (!header) return Fail(ERROR_INVALID_PARAMETER);
    DcRef dc = hdc ? Dc_Get(hdc) : nullptr;
    if (hdc && !dc) return nullptr;
    LONG width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (width <= 0 || height <= 0) return Fail(ERROR_INVALID_PARAMETER);
    // The new bitmap is 1 bit for a monochrome DC and otherwise 32, whatever depth the header
    // names; a negative biHeight only marks row order, hence the absolute value above.
    HBITMAP bitmap = CreateBitmap(width, height, 1, dc && dc->IsMono() ? 1 : 32, nullptr);
    if (!bitmap) return nullptr;
    // Bits are set only when CBM_INIT is asked and both bits and info are given; if SetDIBits
    // copies nothing, the new bitmap is deleted and creation fails.
    if ((init & CBM_INIT) && bits && info) {
        if (SetDIBits(hdc, bitmap, 0, UINT(height), bits, info, usage) == 0) {
            DeleteObject(bitmap);
            return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    return bitmap;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    if (!bm) return 0;
    Surface& s = *bm->surface;
    uint64_t total = uint64_t(Surface_RowBytes(s.Width(), s.Bpp(), 2)) * uint64_t(s.Height());
    // A null buffer asks for the size: every row at the device pitch.
    if (!bits) return static_cast<LONG>(total);
    if (size <= 0) return 0;
    // Copies at most min(size, total) bytes and returns how many.
    return CopyDeviceRows(s, static_cast<uint8_t*>(bits), nullptr, std::min<uint64_t>(uint64_t(size), total));
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    if (!bm) return 0;
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Surface& s = *bm->surface;
    uint64_t total = uint64_t(Surface_RowBytes(s.Width(), s.Bpp(), 2)) * uint64_t(s.Height());
    return CopyDeviceRows(s, nullptr, static_cast<const uint8_t*>(bits), std::min<uint64_t>(size, total));
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage) {
    // Unlike SetDIBits, a DC is required here.
    if (!Dc_Get(hdc)) return 0;
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    if (!bm) return 0;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Surface& s = *bm->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const WORD askedBpp = h.biBitCount;
    if (!bits) {
        if (askedBpp == 0) {
            // Only the header, at the bitmap's own depth.
            h.biWidth = s.Width();
            h.biHeight = s.Height();
            h.biPlanes = 1;
            h.biBitCount = WORD(s.Bpp());
            // A 16-bit surface with a 5-6-5 green mask is reported as BI_BITFIELDS.
            h.biCompression = s.Bpp() == 16 && s.Format().greenMask == 0x07E0 ? BI_BITFIELDS : BI_RGB;
            // Image size here uses a row alignment of 4, where the device bits above use 2.
            h.biSizeImage = Surface_RowBytes(s.Width(), s.Bpp(), 4) * uint32_t(s.Height());
            return 1;
        }
        // A named depth with no buffer still returns 1 after Dib_Describe, copying no pixels.
        Dib_Describe(s, info);
        return 1;
    }
    if (askedBpp != 1 && askedBpp != 4 && askedBpp != 8 && askedBpp != 16 && askedBpp != 24 && askedBpp != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Dib_Describe(s, info);  // the header and table the bits will follow
    DibLayout layout;
    if (!Dib_Parse(info, usage == DIB_PAL_COLORS ? DIB_RGB_COLORS : usage, &layout)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (start >= UINT(s.Height())) return 0;
    const int32_t count = int32_t(std::min<uint64_t>(lines, uint64_t(s.Height()) - start));
    if (count <= 0) return 0;
    // The caller's buffer is wrapped as count top-down rows at the parsed pitch, so output row i
    // receives scan start + i.
    SurfaceRef out = Surface::Wrap(static_cast<uint8_t*>(bits), s.Width(), count, true, layout.rowBytes,
                                   layout.format);
    if (!out) return 0;
    std::vector<uint32_t> line(size_t(s.Width()));
    for (int32_t i = 0; i < count; ++i) {
        // DIB scan line numbers count from the bottom unless top-down.
        int32_t scan = int32_t(start) + i;
        // For a bottom-up DIB of 32 rows, scan 0 is surface row 31.
        int32_t y = layout.topDown ? scan : s.Height() - 1 - scan;
        // Each row passes through 32-bit words, which converts between the surface's format and
        // the requested one.
        s.FetchRow(0, y, s.Width(), line.data());
        out->StoreRow(0, i, s.Width(), line.data());
    }
    return count;
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
    if (hdc && !Dc_Get(hdc)) return 0;
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    if (!bm) return 0;
    DibLayout layout;
    if (!bits || !Dib_Parse(info, usage, &layout)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Surface& s = *bm->surface;
    // Here start and the row mapping follow the DIB's height, not the bitmap's.
    if (start >= UINT(layout.height)) return 0;
    int32_t count = int32_t(std::min<uint64_t>(lines, uint64_t(layout.height) - start));
    SurfaceRef in = Surface::Wrap(static_cast<uint8_t*>(const_cast<void*>(bits)), layout.width, count,
                                  true, layout.rowBytes, layout.format);
    if (!in) return 0;
    // A DIB wider than the bitmap is cut to the bitmap's width.
    const int32_t width = std::min(layout.width, s.Width());
    std::vector<uint32_t> line(static_cast<size_t>(layout.width));
    for (int32_t i = 0; i < count; ++i) {
        int32_t scan = int32_t(start) + i;
        int32_t y = layout.topDown ? scan : layout.height - 1 - scan;
        // Scans that land outside the bitmap are skipped but still counted in the return value.
        if (y < 0 || y >= s.Height()) continue;
        in->FetchRow(0, i, layout.width, line.data());
        s.StoreRow(0, y, width, line.data());
    }
    return count;
}
