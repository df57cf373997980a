// Pictures from their files: the decoders behind LoadImage.
#include "gdi/PictureFile.h"

#include "gdi/DeviceContext.h"
#include "gdi/DibLayout.h"
#include "gdi/GdiObject.h"
#include "file/PathMap.h"
#include "platform/Dib.h"
#include "platform/Gdi.h"
#include "platform/Handles.h"
#include "platform/Kernel.h"
#include "platform/classlib/Image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

namespace platform::gdi {
namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxIconSide = 1024;

template <typename T>
bool ReadAt(const uint8_t* data, size_t size, size_t offset, T* out) {
    if (offset > size || size - offset < sizeof(T)) return false;
    std::memcpy(out, data + offset, sizeof(T));
    return true;
}

bool ReadFileBytes(const std::string& hostPath, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(platform::file::Resolve(hostPath).c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(f);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}

// A BITMAPINFO with room for any colour table or masks.
struct InfoBuffer {
    alignas(BITMAPINFO) uint8_t bytes[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)] = {};
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes); }
    RGBQUAD* colors() { return reinterpret_cast<RGBQUAD*>(bytes + sizeof(BITMAPINFOHEADER)); }
};

// Reads the header at `at` (info or core form) and the colour table or masks
// after it into `out` as a plain BITMAPINFOHEADER. Answers the offset just
// past the table, or 0 when the bytes are bad.
size_t ReadDibHeader(const uint8_t* data, size_t size, size_t at, InfoBuffer& out) {
    DWORD headerSize = 0;
    if (!ReadAt(data, size, at, &headerSize)) return 0;
    BITMAPINFOHEADER& h = out.info()->bmiHeader;
    size_t next;
    bool core = headerSize == sizeof(BITMAPCOREHEADER);
    if (core) {
        BITMAPCOREHEADER c;
        if (!ReadAt(data, size, at, &c)) return 0;
        h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), c.bcWidth, c.bcHeight, c.bcPlanes, c.bcBitCount, BI_RGB, 0, 0, 0, 0, 0};
        next = at + sizeof(BITMAPCOREHEADER);
    } else {
        if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > 1024) return 0;
        if (!ReadAt(data, size, at, &h)) return 0;
        h.biSize = sizeof(BITMAPINFOHEADER);
        next = at + headerSize;
        if (h.biBitCount > 8) h.biClrUsed = 0;  // no colour table is kept for these depths
        if (h.biCompression == BI_BITFIELDS) {
            if (h.biBitCount != 16 && h.biBitCount != 32) return 0;
            // Masks follow a 40-byte header; larger headers hold them at 40.
            size_t masksAt = headerSize == sizeof(BITMAPINFOHEADER) ? next : at + sizeof(BITMAPINFOHEADER);
            if (masksAt > size || size - masksAt < 12) return 0;
            std::memcpy(out.colors(), data + masksAt, 12);
            if (headerSize == sizeof(BITMAPINFOHEADER)) next += 12;
            return next;
        }
    }
    if (h.biBitCount <= 8) {
        size_t entries = size_t(1) << h.biBitCount;
        if (!core && h.biClrUsed) {
            if (h.biClrUsed > entries) return 0;
            entries = h.biClrUsed;
        }
        h.biClrUsed = static_cast<DWORD>(entries);
        size_t entrySize = core ? 3 : 4;
        if (next > size || (size - next) / entrySize < entries) return 0;
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = data + next + i * entrySize;
            out.colors()[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
        next += entries * entrySize;
    }
    return next;
}

// The three greys of 3-D drawing in a colour table become the system's
// face colours.
void Map3dColors(InfoBuffer& buffer) {
    BITMAPINFOHEADER& h = buffer.info()->bmiHeader;
    if (h.biBitCount > 8) return;
    struct Map { BYTE grey; int index; };
    const Map maps[] = {{128, COLOR_3DSHADOW}, {192, COLOR_3DFACE}, {223, COLOR_3DLIGHT}};
    const DWORD entries = std::min<DWORD>(h.biClrUsed, 256);
    for (DWORD i = 0; i < entries; ++i) {
        RGBQUAD& q = buffer.colors()[i];
        for (const Map& m : maps) {
            if (q.rgbRed == m.grey && q.rgbGreen == m.grey && q.rgbBlue == m.grey) {
                COLORREF c = GetSysColor(m.index);
                q = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
                break;
            }
        }
    }
}

HBITMAP MakeDib(InfoBuffer& buffer, const uint8_t* bits, size_t available) {
    DibLayout layout;
    if (!Dib_Parse(buffer.info(), DIB_RGB_COLORS, &layout)) return nullptr;
    if (layout.imageBytes > available) return nullptr;
    void* target = nullptr;
    platform::UniqueGdiObject<HBITMAP> bitmap(
        CreateDIBSection(nullptr, buffer.info(), DIB_RGB_COLORS, &target, nullptr, 0));
    if (!bitmap || !target) return nullptr;
    std::memcpy(target, bits, static_cast<size_t>(layout.imageBytes));
    return bitmap.release();
}

// Expands run-length coded pixels (8-bit or 4-bit) into plain rows of
// `rowBytes`, bottom row first as the file keeps them. The codes, two bytes
// each: a count and a colour repeat the colour (4-bit: the two nibbles in
// turn); a zero count escapes: 0 ends the line, 1 the picture, 2 moves right
// and up by the next two bytes, 3 and more are that many literal pixels,
// padded to an even number of bytes. Pixels no code reaches keep colour 0,
// as do the rows after data that ends without its end code; runs past the
// right edge are cut. A code cut short by the end of the data fails.
bool ExpandRle(const uint8_t* src, size_t size, int bpp, int width, int height, size_t rowBytes, uint8_t* out) {
    const bool four = bpp == 4;
    auto put = [&](int64_t x, int64_t y, uint8_t index) {
        if (x >= width || y >= height) return;
        uint8_t* row = out + size_t(y) * rowBytes;
        if (!four) {
            row[x] = index;
        } else if (x % 2 == 0) {
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (index << 4));
        } else {
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (index & 0x0F));
        }
    };
    size_t at = 0;
    int64_t x = 0, y = 0;
    while (y < height && at < size) {
        if (size - at < 2) return false;
        const uint8_t count = src[at], value = src[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count && x + i < width; ++i)
                put(x + i, y, four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of picture
            return true;
        case 2:  // move
            if (size - at < 2) return false;
            x += src[at];
            y += src[at + 1];
            at += 2;
            break;
        default: {  // literal pixels
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (size - at < bytes) return false;
            for (int i = 0; i < value && x + i < width; ++i) {
                const uint8_t b = src[at + (four ? size_t(i) / 2 : size_t(i))];
                put(x + i, y, four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
            x += value;
            at += bytes + (bytes & 1);
            break;
        }
        }
    }
    return true;
}

HBITMAP DecodeBmp(const uint8_t* data, size_t size, UINT flags) {
    BITMAPFILEHEADER file;
    if (!ReadAt(data, size, 0, &file) || file.bfType != 0x4D42) return nullptr;
    InfoBuffer buffer;
    size_t tableEnd = ReadDibHeader(data, size, sizeof(BITMAPFILEHEADER), buffer);
    if (!tableEnd) return nullptr;
    size_t bitsAt = file.bfOffBits >= tableEnd && file.bfOffBits < size ? file.bfOffBits : tableEnd;
    if (bitsAt >= size) return nullptr;
    if (flags & LR_LOADMAP3DCOLORS) Map3dColors(buffer);
    BITMAPINFOHEADER& h = buffer.info()->bmiHeader;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        // Coded pixels go with their own depth only, and run bottom-up.
        const int bpp = h.biCompression == BI_RLE8 ? 8 : 4;
        if (h.biBitCount != bpp || h.biHeight <= 0) return nullptr;
        h.biCompression = BI_RGB;
        h.biSizeImage = 0;
        DibLayout layout;
        if (!Dib_Parse(buffer.info(), DIB_RGB_COLORS, &layout)) return nullptr;
        std::vector<uint8_t> rows(static_cast<size_t>(layout.imageBytes), 0);
        if (!ExpandRle(data + bitsAt, size - bitsAt, bpp, layout.width, layout.height, layout.rowBytes, rows.data()))
            return nullptr;
        return MakeDib(buffer, rows.data(), rows.size());
    }
    return MakeDib(buffer, data + bitsAt, size - bitsAt);
}

// ---- Icons and cursors ---------------------------------------------------------------

#pragma pack(push, 2)
struct IconDir {
    WORD reserved;
    WORD type;  // 1 icon, 2 cursor
    WORD count;
};
struct IconDirEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planesOrHotX;
    WORD bitCountOrHotY;
    DWORD bytesInRes;
    DWORD imageOffset;
};
#pragma pack(pop)
static_assert(sizeof(IconDir) == 6 && sizeof(IconDirEntry) == 16, "icon directory layout");

// A PNG entry as a 32-bit top-down DIB section; null when bad or too large.
HBITMAP DecodePng(const uint8_t* data, size_t size, int* width, int* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), static_cast<LONG>(image.width),
                                      -static_cast<LONG>(image.height), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    platform::UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits || !png_image_finish_read(&image, nullptr, bits, static_cast<png_int_32>(image.width * 4), nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return bitmap.release();
}

HICON DecodeIcon(const uint8_t* data, size_t size, UINT type, int cx, int cy, UINT flags) {
    IconDir dir;
    if (!ReadAt(data, size, 0, &dir) || dir.reserved != 0 || (dir.type != 1 && dir.type != 2) || dir.count == 0)
        return nullptr;
    (void)type;  // an icon file loads as a cursor and the other way round, as on Windows
    std::vector<IconDirEntry> entries(dir.count);
    for (size_t i = 0; i < dir.count; ++i)
        if (!ReadAt(data, size, sizeof(IconDir) + i * sizeof(IconDirEntry), &entries[i])) return nullptr;
    if (cx == 0 && cy == 0 && (flags & LR_DEFAULTSIZE)) cx = cy = kIconSide;
    if (cx == 0) cx = entries[0].width ? entries[0].width : 256;
    if (cy == 0) cy = entries[0].height ? entries[0].height : 256;
    size_t best = 0;
    long bestScore = 0;
    bool any = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        int w = entries[i].width ? entries[i].width : 256, h = entries[i].height ? entries[i].height : 256;
        long score = std::labs(long(w) - cx) + std::labs(long(h) - cy);
        long depth = dir.type == 1 ? entries[i].bitCountOrHotY : 0;
        score = score * 64 - depth;  // nearest size first, then the deepest colours
        if (!any || score < bestScore) {
            any = true;
            bestScore = score;
            best = i;
        }
    }
    const IconDirEntry& e = entries[best];
    if (e.imageOffset > size || size - e.imageOffset < e.bytesInRes || e.bytesInRes < 8) return nullptr;
    const uint8_t* image = data + e.imageOffset;
    size_t imageSize = e.bytesInRes;

    // Both only lend their pixels to the icon, which keeps copies.
    platform::UniqueGdiObject<HBITMAP> color, mask;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    int width = 0, height = 0;
    if (std::memcmp(image, kPng, 8) == 0) {
        color.reset(DecodePng(image, imageSize, &width, &height));
        if (!color) return nullptr;
        std::vector<uint8_t> zeros(size_t((width + 15) / 16 * 2) * size_t(height), 0);
        mask.reset(CreateBitmap(width, height, 1, 1, zeros.data()));
    } else {
        InfoBuffer buffer;
        size_t bitsAt = ReadDibHeader(image, imageSize, 0, buffer);
        if (!bitsAt) return nullptr;
        BITMAPINFOHEADER& h = buffer.info()->bmiHeader;
        // The header's height covers the colour rows and the mask rows.
        if (h.biHeight <= 1 || h.biWidth <= 0 || h.biWidth > kMaxIconSide || h.biHeight / 2 > kMaxIconSide) return nullptr;
        h.biHeight /= 2;
        h.biSizeImage = 0;
        width = h.biWidth;
        height = h.biHeight;
        DibLayout layout;
        if (!Dib_Parse(buffer.info(), DIB_RGB_COLORS, &layout)) return nullptr;
        if (bitsAt > imageSize || layout.imageBytes > imageSize - bitsAt) return nullptr;
        color.reset(MakeDib(buffer, image + bitsAt, imageSize - bitsAt));
        if (!color) return nullptr;
        size_t maskAt = bitsAt + static_cast<size_t>(layout.imageBytes);
        size_t maskRow = size_t((width + 31) / 32) * 4, wordRow = size_t((width + 15) / 16) * 2;
        std::vector<uint8_t> rows(wordRow * size_t(height), 0);
        if (maskAt <= imageSize && (imageSize - maskAt) / maskRow >= size_t(height)) {
            // Bottom-up DWORD rows to top-down WORD rows.
            for (int y = 0; y < height; ++y)
                std::memcpy(&rows[size_t(y) * wordRow], image + maskAt + size_t(height - 1 - y) * maskRow, wordRow);
        } else if (h.biBitCount != 32) {
            return nullptr;  // only 32-bit entries may leave the mask out
        }
        mask.reset(CreateBitmap(width, height, 1, 1, rows.data()));
    }
    if (!mask) return nullptr;
    ICONINFO info{dir.type == 1 ? TRUE : FALSE, e.planesOrHotX, e.bitCountOrHotY, mask.get(), color.get()};
    return CreateIconIndirect(&info);
}

// The screen's DC, as GetDC(nullptr) gives it, for the span of a scope.
class ScreenDc {
public:
    ScreenDc() : m_dc(Dc_CreateScreen()) {}
    ~ScreenDc() {
        if (m_dc) Gdi_Remove(m_dc->Handle());
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;

    HDC get() const { return m_dc ? static_cast<HDC>(m_dc->Handle()) : nullptr; }

private:
    DcRef m_dc;
};

// Without LR_CREATEDIBSECTION Windows gives a device bitmap in the
// screen's format: skins tint and blit pixels of the screen's depth.
// Monochrome pictures stay as they are (Windows keeps them two-colour).
HBITMAP ToDeviceBitmap(HBITMAP dib) {
    BITMAP bm{};
    if (!GetObjectW(dib, sizeof bm, &bm) || bm.bmBitsPixel <= 1) return dib;
    platform::UniqueGdiObject<HBITMAP> device;
    {
        ScreenDc screen;
        device.reset(CreateCompatibleBitmap(screen.get(), bm.bmWidth, bm.bmHeight));
        if (!device) return dib;
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint32_t> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight));
        const UINT lines = static_cast<UINT>(bm.bmHeight);
        if (GetDIBits(screen.get(), dib, 0, lines, pixels.data(), &info, DIB_RGB_COLORS) != int(lines) ||
            SetDIBits(screen.get(), device.get(), 0, lines, pixels.data(), &info, DIB_RGB_COLORS) != int(lines))
            return dib;
    }
    DeleteObject(dib);
    return device.release();
}

}  // namespace

HANDLE Picture_Decode(const void* data, size_t size, UINT type, int cx, int cy, UINT flags) {
    if (!data) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (type == IMAGE_BITMAP) {
        HBITMAP dib = DecodeBmp(bytes, size, flags);
        return dib && !(flags & LR_CREATEDIBSECTION) ? ToDeviceBitmap(dib) : dib;
    }
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) return DecodeIcon(bytes, size, type, cx, cy, flags);
    return nullptr;
}

HANDLE Picture_Load(const std::string& hostPath, UINT type, int cx, int cy, UINT flags) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(hostPath, bytes)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    HANDLE h = Picture_Decode(bytes.data(), bytes.size(), type, cx, cy, flags);
    if (!h) SetLastError(ERROR_INVALID_DATA);
    return h;
}

}  // namespace platform::gdi
