/*
 * Turns a metafile read from a ZImgFile stream into a raster ZImage by playing it through GDI.
 * Decode checks a signature on the first bytes, then tries LoadPlaceable; only when that reports
 * Absent does it seek back and hand the rest of the stream to LoadEnhanced. Either path yields an
 * enhanced-metafile handle and a pixel size. Forced sizes and LimitSize may change that size
 * before the picture is drawn into a screen-compatible bitmap and copied out with GetDIBits.
 */
#include "image/ZImageWmf.h"

#include "image/ImageBytes.h"
#include "image/ZImgFile.h"
#include "platform/User.h"

#include <cstring>
#include <new>
#include <vector>

using imagebytes::Get16;
using imagebytes::Get32;

namespace {

constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kMetaHeaderSize = 18;
constexpr long kMaxSide = 4000;

// The screen's pixels per inch.
void ScreenDpi(long& x, long& y) {
    HDC screen = GetDC(nullptr);
    x = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    y = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (x <= 0) x = 96;
    if (y <= 0) y = 96;
}

// Reads the rest of the stream from its position, at most ZIMAGE_MAX_MEMORY bytes.
bool ReadRest(ZImgFile* f, std::vector<BYTE>& out) {
    const long pos = f->Tell(), size = f->Size();
    // Fails on a bad position, on nothing left to read and on more than ZIMAGE_MAX_MEMORY bytes.
    if (pos < 0 || size <= pos || static_cast<uint64_t>(size - pos) > ZIMAGE_MAX_MEMORY) return false;
    try {
        out.resize(static_cast<size_t>(size - pos));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return f->Read(out.data(), 1, out.size()) == out.size();
}

// Whether the stream starts like something this reader plays: the
// placeable header's key, or an enhanced metafile's header record (type 1,
// " EMF" at offset 40). Checked on a few bytes first, so a file of another
// kind met in the format-0 retry is turned away before it is read whole.
bool HasMetafileSignature(ZImgFile* f, long start) {
    BYTE h[44];
    const size_t got = f->Read(h, 1, sizeof h);
    // The stream is put back at start whatever was read, so the loaders that follow begin at the
    // same place; a failed seek counts as no signature.
    const bool back = f->Seek(start, SEEK_SET);
    if (!back || got < 4) return false;
    if (Get32(h) == kPlaceableKey) return true;
    return got == sizeof h && Get32(h) == 1 && Get32(h + 40) == 0x464D4520u;
}

}  // namespace

bool WmfCodec::IsPlaceableHeader(const BYTE* h) {
    if (Get32(h) != kPlaceableKey) return false;
    WORD sum = 0;
    // XOR of the ten 16-bit words in bytes 0 to 19, compared with the word at offset 20.
    for (int i = 0; i < 10; ++i) sum ^= Get16(h + 2 * i);
    const WORD inch = Get16(h + 14);
    return sum == Get16(h + 20) && inch >= 1 && inch <= 2540;
}

void WmfCodec::LimitSize(long& cx, long& cy) {
    if (cx > kMaxSide) {
        // Each side is scaled in turn: 5000 x 10000 becomes 4000 x 8000, then 2000 x 4000. A very
        // thin shape can reach 0 on one side, which Decode rejects afterwards.
        cy = static_cast<long>(int64_t(cy) * kMaxSide / cx);
        cx = kMaxSide;
    }
    if (cy > kMaxSide) {
        cx = static_cast<long>(int64_t(cx) * kMaxSide / cy);
        cy = kMaxSide;
    }
}

WmfCodec::Load WmfCodec::LoadPlaceable(ZImgFile* hFile, HENHMETAFILE& metafile, long& cx, long& cy) {
    metafile = nullptr;
    const long start = hFile->Tell();
    BYTE h[kPlaceableSize];
    if (start < 0 || hFile->Read(h, 1, sizeof h) != sizeof h || !IsPlaceableHeader(h)) return Load::Absent;
    BYTE mh[kMetaHeaderSize];
    if (hFile->Read(mh, 1, sizeof mh) != sizeof mh) return Load::Absent;
    const WORD type = Get16(mh);
    // The size field at offset 6 counts 16-bit words, so it is doubled; it must cover the 18-byte
    // header and fit in what follows the placeable header.
    const uint64_t bytes = uint64_t(Get32(mh + 6)) * 2;
    const long size = hFile->Size();
    if ((type != 1 && type != 2) || size < start + static_cast<long>(kPlaceableSize) ||
        bytes > static_cast<uint64_t>(size - start - static_cast<long>(kPlaceableSize)) || bytes < kMetaHeaderSize ||
        bytes > ZIMAGE_MAX_MEMORY)
        return Load::Absent;

    // The bounding box in the file's units, to screen pixels.
    const int64_t left = static_cast<int16_t>(Get16(h + 6)), top = static_cast<int16_t>(Get16(h + 8));
    const int64_t right = static_cast<int16_t>(Get16(h + 10)), bottom = static_cast<int16_t>(Get16(h + 12));
    const int64_t inch = Get16(h + 14);
    long dpiX, dpiY;
    ScreenDpi(dpiX, dpiY);
    // A box 1440 units wide at 1440 units per inch on a 96 dpi screen gives 1440 * 96 / 1440 = 96
    // pixels.
    const int64_t px = (right - left) * dpiX / inch;
    const int64_t py = (bottom - top) * dpiY / inch;
    if (px <= 0 || py <= 0) return Load::Empty;  // an empty or inverted box has nothing to show
    if (px > 0x7FFFFFFF || py > 0x7FFFFFFF) return Load::Absent;
    cx = static_cast<long>(px);
    cy = static_cast<long>(py);

    std::vector<BYTE> data(static_cast<size_t>(bytes));
    // The data re-read from start + 22 includes the 18-byte metafile header read above, since the
    // platform call takes the whole metafile.
    if (!hFile->Seek(start + static_cast<long>(kPlaceableSize), SEEK_SET) ||
        hFile->Read(data.data(), 1, data.size()) != data.size())
        return Load::Absent;
    // The picture's extents, made large enough to keep their precision.
    METAFILEPICT picture{MM_ANISOTROPIC, static_cast<LONG>(cx), static_cast<LONG>(cy), nullptr};
    // Both extents grow tenfold together so their ratio is kept: 96 x 48 becomes 960 x 480, then
    // 9600 x 4800, where the loop stops.
    while (picture.xExt < 6554 && picture.yExt < 6554) {
        picture.xExt *= 10;
        picture.yExt *= 10;
    }
    metafile = SetWinMetaFileBits(static_cast<UINT>(data.size()), data.data(), nullptr, &picture);
    return metafile ? Load::Loaded : Load::Absent;
}

HENHMETAFILE WmfCodec::LoadEnhanced(ZImgFile* hFile, long& cx, long& cy) {
    std::vector<BYTE> data;
    if (!ReadRest(hFile, data) || data.size() > 0xFFFFFFFFu) return nullptr;
    HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(data.size()), data.data());
    if (metafile == nullptr) return nullptr;
    ENHMETAHEADER header;
    if (GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0) {
        DeleteEnhMetaFile(metafile);
        return nullptr;
    }
    const int64_t w = int64_t(header.rclBounds.right) - header.rclBounds.left;
    const int64_t h = int64_t(header.rclBounds.bottom) - header.rclBounds.top;
    // Inverted bounds give 0 rather than a negative size, which Decode reports as an empty WMF.
    cx = static_cast<long>(w < 0 ? 0 : w);
    cy = static_cast<long>(h < 0 ? 0 : h);
    return metafile;
}

bool WmfCodec::Decode(ZImgFile* hFile, long nForceWidth, long nForceHeight) {
    if (hFile == nullptr) return false;
    const long start = hFile->Tell();
    long cx = 0, cy = 0;
    HENHMETAFILE metafile = nullptr;
    if (start < 0 || !HasMetafileSignature(hFile, start)) {
        SetLastError("corrupted WMF");
        return false;
    }
    const Load placeable = LoadPlaceable(hFile, metafile, cx, cy);
    if (placeable == Load::Empty) {
        SetLastError("empty WMF");
        return false;
    }
    if (placeable == Load::Absent) {
        // LoadPlaceable moved the stream, so it is put back at start before the rest is read as an
        // enhanced metafile.
        if (!hFile->Seek(start, SEEK_SET) || (metafile = LoadEnhanced(hFile, cx, cy)) == nullptr) {
            SetLastError("corrupted WMF");
            return false;
        }
    }
    // From here every return deletes the metafile handle through this guard.
    struct Drop {
        HENHMETAFILE m;
        ~Drop() { DeleteEnhMetaFile(m); }
    } drop{metafile};

    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }
    // Forced sizes replace the file's size before LimitSize runs, so they are capped at 4000 too.
    if (nForceWidth > 0) cx = nForceWidth;
    if (nForceHeight > 0) cy = nForceHeight;
    if (cx <= 0 || cy <= 0) {
        SetLastError("empty WMF");
        return false;
    }
    LimitSize(cx, cy);
    if (cx <= 0 || cy <= 0) {
        SetLastError("empty WMF");
        return false;
    }

    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, static_cast<int>(cx), static_cast<int>(cy));
    bool ok = false;
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        RECT rect = {0, 0, static_cast<LONG>(cx), static_cast<LONG>(cy)};
        SetBkColor(mem, GetSysColor(COLOR_WINDOW));
        // An opaque text output of an empty string fills rect with the background colour set just
        // before.
        ExtTextOutA(mem, 0, 0, ETO_OPAQUE, &rect, "", 0, nullptr);

        HPALETTE palette = nullptr;
        const UINT entries = GetEnhMetaFilePaletteEntries(metafile, 0, nullptr);
        bool cancelled = false;
        if (entries != 0 && entries != GDI_ERROR && entries <= 65536) {
            std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * entries);
            auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
            lp->palVersion = 0x300;
            // palNumEntries is a WORD, so a count of 65536 is cut to 65535 entries.
            lp->palNumEntries = static_cast<WORD>(entries > 0xFFFF ? 0xFFFF : entries);
            GetEnhMetaFilePaletteEntries(metafile, lp->palNumEntries, lp->palPalEntry);
            palette = CreatePalette(lp);
            if (palette == nullptr) {
                // A palette that cannot be created is treated as a cancellation: nothing is played
                // and the decode fails with Cancelled.
                cancelled = true;
            } else {
                SelectPalette(mem, palette, FALSE);
                RealizePalette(mem);
            }
        }
        if (!cancelled) PlayEnhMetaFile(mem, metafile, &rect);
        // The bitmap is selected out of the memory DC before GetDIBits reads it.
        SelectObject(mem, old);
        if (palette) DeleteObject(palette);

        if (cancelled || GetEscape() != 0) {
            SetLastError("Cancelled");
        } else if (Create(static_cast<DWORD>(cx), static_cast<DWORD>(cy),
                          static_cast<DWORD>(GetDeviceCaps(mem, BITSPIXEL)), ZIMAGE_FORMAT_WMF) != nullptr) {
            // The image takes the memory DC's colour depth, and GetDIBits writes cy rows into
            // info.pImage with pDib as its BITMAPINFO.
            ok = GetDIBits(mem, bitmap, 0, static_cast<UINT>(cy), info.pImage, static_cast<BITMAPINFO*>(pDib),
                           DIB_RGB_COLORS) > 0;
            // GetDIBits also writes into the header it is given, so head is copied back over pDib
            // afterwards.
            std::memcpy(pDib, &head, sizeof head);
        }
    }
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool WmfCodec::Encode(ZImgFile* hFile) {
    // The message is set only when a stream was given; the result is false either way.
    if (hFile != nullptr) SetLastError("Save WMF not supported");
    return false;
}
