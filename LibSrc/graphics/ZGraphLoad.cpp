// Image readers (BMP, TGA, PNG, GIF) and the BMP writer of the device, and
// its public loading calls.
//
// Every reader treats the file as outside input: sizes are checked before
// any buffer is made, every read is bounded by what the file holds, and a
// failure releases what was made and returns null after its log line.
#include "graphics/ZGraph.h"

#include "Base/ZDebug.h"
#include "ImageSource.h"
#include "graphics/ColorFunc.h"
#include "graphics/GdiSpriteManager.h"
#include "image/ZImage.h"
#include "platform/CodePage.h"
#include "platform/Dib.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace graphics_detail;

// Converts each distinct UTF-8 string once and caches the result. The map is heap-allocated, never
// deleted, and never erased from, so the returned pointer stays valid after static destruction.
// The mutex serialises lookup and insertion.
const char* graphics_detail::GbkText(const char* utf8) {
    static std::mutex mutex;
    static std::map<std::string, std::string>* texts = new std::map<std::string, std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = texts->find(utf8);
    if (it == texts->end()) it = texts->emplace(utf8, platform::Utf8ToGbk(utf8)).first;
    return it->second.c_str();
}

// ---- BMP ----

SPRITE_DATA* ZGraph::ReadBmp(ImageSource& in, const char* name, OSTREL_COLOR_MODE mode, DWORD flags) {
    // The 30 bytes cover the 14-byte file header plus the info header up to the bit count at
    // offset 28. The file needs the little-endian 'BM' signature 0x4D42 and 24 bits per pixel.
    BYTE head[30];
    if (!in.ReadAll(head, sizeof head) || ReadLe16(head) != 0x4D42 || ReadLe16(head + 28) != 24) {
        ZRet(-1, "_loadbmp(%s,,):This Bmp File is not 24bits", name);
        return nullptr;
    }
    const uint32 offset = ReadLe32(head + 10);
    const int32 width = static_cast<int32>(ReadLe32(head + 18));
    const int32 rawHeight = static_cast<int32>(ReadLe32(head + 22));
    // A negative height is a top-down file; both orders are read.
    const bool topDown = rawHeight < 0;
    // The height is widened to int64 before negating, so an INT32_MIN height does not overflow.
    const int64 height = topDown ? -static_cast<int64>(rawHeight) : rawHeight;
    SPRITE_DATA* buffer = nullptr;
    if (width > 0 && height > 0 && height <= SPRITE_MAX_DIMENSION)
        buffer = _createsprite(width, static_cast<LONG>(height), mode, flags);
    if (!buffer) {
        ZRet(-1, "_loadbmp(%s,,):_createsprite(%d,%d)", name, width, rawHeight);
        return nullptr;
    }
    // Rows are padded to 4 bytes; a width of 5 gives 15 bytes rounded up to 16.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const uint64 needed = static_cast<uint64>(rowBytes) * static_cast<uint64>(height);
    // An offset inside the 30-byte header is refused. Example: width 5 and height 2 give rowBytes
    // 16 and needed 32, minus 1 byte of final padding, so 31 bytes must remain.
    if (offset < sizeof head || !in.SeekTo(offset) || in.Remaining() < needed - (rowBytes - width * 3u)) {
        // The last row's padding may be missing; every pixel must be there.
        _releasesprite(buffer);
        ZRet(5, "_loadbmp(%s,,):pixel data", name);
        return nullptr;
    }
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowBytes]);
    if (!row) {
        _releasesprite(buffer);
        ZRet(3, "_loadbmp(%s,,):alloc buff(%d)", name, static_cast<int>(rowBytes));
        return nullptr;
    }
    const bool sixteen = SpriteIs16(buffer);
    // Buffers that are not 16-bit are returned black, with no conversion.
    if (!sixteen) {
        ZeroBuffer(buffer);
        Debug("_loadbmp() imperfection!");
    } else {
        for (int64 k = 0; k < height; ++k) {
            // Only the last row is read without its padding, which matches the Remaining check
            // above.
            const size_t want = k + 1 < height ? rowBytes : static_cast<size_t>(width) * 3;
            if (!in.ReadAll(row.get(), want)) {
                _releasesprite(buffer);
                ZRet(5, "_loadbmp(%s,,):pixel data", name);
                return nullptr;
            }
            // In a bottom-up file, the first row read (k=0) goes to row height-1.
            uint16* out = SpriteRow16(buffer, static_cast<LONG>(topDown ? k : height - 1 - k));
            const BYTE* p = row.get();
            // BMP stores blue, green, red, so p[2] is red.
            for (int32 x = 0; x < width; ++x, p += 3) out[x] = PackForMode(buffer->nColorMode, flags, p[2], p[1], p[0]);
        }
    }
    // The colour key is applied only after all pixels are written.
    if (flags & SPRITE_FLAG_COLORKEY) _setcolorkey(buffer);
    return buffer;
}

// The first parameter is unused; BMP has no alpha plane.
SPRITE_DATA* ZGraph::_loadbmp(SPRITE_DATA**, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    FileSource in;
    if (!in.Open(file)) {
        ZRet(7, "_loadbmp(%s,,)", file ? file : "");
        return nullptr;
    }
    return ReadBmp(in, file, mode, flags);
}

SPRITE_DATA* ZGraph::_loadbmp_mem(const void* data, size_t size, const char* name, OSTREL_COLOR_MODE mode,
                                  DWORD flags) {
    MemSource in(data, size);
    return ReadBmp(in, name ? name : "", mode, flags);
}

// ---- TGA ----

SPRITE_DATA* ZGraph::ReadTga(ImageSource& in, SPRITE_DATA** alpha, const char* name, OSTREL_COLOR_MODE mode,
                             DWORD flags) {
    BYTE head[18];
    if (!in.ReadAll(head, sizeof head)) {
        Debug("_loadtga(%s,,) readfail", name);
        return nullptr;
    }
    // Accepted files have no ID field, no colour map, type 2 (uncompressed true-colour), 32 bits
    // per pixel, and a descriptor of 8: 8 alpha bits with a bottom-left origin.
    if (head[0] != 0 || head[1] != 0 || head[2] != 2 || head[16] != 32 || head[17] != 8) {
        Debug("_loadtga(%s,,) headfail", name);
        return nullptr;
    }
    // Both sizes come from 16-bit fields, so each is at most 65535.
    const LONG width = ReadLe16(head + 12), height = ReadLe16(head + 14);
    SPRITE_DATA* buffer = _createsprite(width, height, mode, flags);
    if (!buffer) {
        Debug("_loadtga(%s,,) create fail %d X %d", name, width, height);
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // All pixel bytes must be present before the row buffer and alpha plane are made.
    if (in.Remaining() < static_cast<uint64>(rowBytes) * static_cast<uint64>(height)) {
        _releasesprite(buffer);
        Debug("_loadtga(%s,,) read pixel fail!", name);
        return nullptr;
    }
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowBytes]);
    if (!row) {
        _releasesprite(buffer);
        Debug("_loadtga(%s,,) alloc buff fail!(%d)", name, static_cast<int>(rowBytes));
        return nullptr;
    }
    // The alpha plane is always built. It is released at the end if the caller passed no alpha
    // pointer.
    SPRITE_DATA* plane = _createsprite(width, height, OSTREL_COLOR_ALPHA8, flags);
    if (!plane) {
        _releasesprite(buffer);
        Debug("_loadtga(%s,,) create alpha fail %d X %d", name, width, height);
        return nullptr;
    }
    // For any mode other than R5G6B5, both the colour buffer and the alpha plane come back zeroed.
    if (buffer->nColorMode != OSTREL_COLOR_R5G6B5) {
        ZeroBuffer(buffer);
        ZeroBuffer(plane);
        Debug("_loadtga() imperfection!");
    } else {
        // The file's rows run from the bottom row up (descriptor 8).
        for (LONG k = 0; k < height; ++k) {
            if (!in.ReadAll(row.get(), rowBytes)) {
                _releasesprite(plane);
                _releasesprite(buffer);
                Debug("_loadtga(%s,,) read pixel fail!", name);
                return nullptr;
            }
            uint16* out = SpriteRow16(buffer, height - 1 - k);
            BYTE* a = SpriteRow8(plane, height - 1 - k);
            const BYTE* p = row.get();
            for (LONG x = 0; x < width; ++x, p += 4) {
                // Pixels are stored as blue, green, red, alpha.
                out[x] = ColorPack565(p[2], p[1], p[0]);
                a[x] = p[3];
            }
        }
    }
    if (flags & SPRITE_FLAG_COLORKEY) _setcolorkey(buffer);
    // When alpha is given, the caller owns the plane and must release it along with the buffer.
    if (alpha)
        *alpha = plane;
    else
        _releasesprite(plane);
    return buffer;
}

SPRITE_DATA* ZGraph::_loadtga(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    FileSource in;
    if (!in.Open(file)) {
        ZRet(7, "_loadtga(%s,,)", file ? file : "");
        return nullptr;
    }
    return ReadTga(in, alpha, file, mode, flags);
}

SPRITE_DATA* ZGraph::_loadtga_mem(SPRITE_DATA** alpha, const void* data, size_t size, const char* name,
                                  OSTREL_COLOR_MODE mode, DWORD flags) {
    MemSource in(data, size);
    return ReadTga(in, alpha, name ? name : "", mode, flags);
}

// ---- PNG and GIF through the image library ----

SPRITE_DATA* ZGraph::ReadImage(DWORD format, const char* tag, const char* file, OSTREL_COLOR_MODE mode,
                               DWORD flags) {
    ZImage image;
    bool loaded = false;
    // Any exception from the image library counts as a failed load.
    try {
        loaded = file && image.Load(file, format) && image.IsValid();
    } catch (...) {
        loaded = false;  // a damaged file must not end the program
    }
    if (!loaded) {
        Debug("%s(%s,,) create fail", tag, file ? file : "");
        return nullptr;
    }
    const DWORD w = image.GetWidth(), h = image.GetHeight();
    SPRITE_DATA* buffer = nullptr;
    // Sizes are checked before any buffer is made; larger images are refused.
    if (w <= static_cast<DWORD>(SPRITE_MAX_DIMENSION) && h <= static_cast<DWORD>(SPRITE_MAX_DIMENSION))
        buffer = _createsprite(static_cast<LONG>(w), static_cast<LONG>(h), mode, flags);
    if (!buffer) {
        Debug("%s(%s,,) create fail %d X %d", tag, file, static_cast<int>(w), static_cast<int>(h));
        return nullptr;
    }
    if (buffer->nColorMode == OSTREL_COLOR_R5G6B5) {
        // The image library counts rows from the bottom.
        for (LONG y = 0; y < buffer->nHeight; ++y) {
            uint16* out = SpriteRow16(buffer, y);
            for (LONG x = 0; x < buffer->nWidth; ++x) {
                // Row y of the sprite reads library row height-1-y.
                const RGBQUAD c = image.GetPixelColor(x, buffer->nHeight - 1 - y, false);
                out[x] = ColorPack565(c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
        }
    } else {
        ZeroBuffer(buffer);
        Debug("%s() imperfection!", tag);
    }
    image.Destroy();
    return buffer;
}

SPRITE_DATA* ZGraph::_loadpng(SPRITE_DATA**, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    return ReadImage(ZIMAGE_FORMAT_PNG, "_loadpng", file, mode, flags);
}

SPRITE_DATA* ZGraph::_loadgif(SPRITE_DATA**, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    return ReadImage(ZIMAGE_FORMAT_GIF, "_loadgif", file, mode, flags);
}

bool ZGraph::IsPNG(const char* file) {
    FileSource in;
    BYTE sig[4];
    // Only the first four signature bytes are compared. A missing or short file gives false.
    return in.Open(file) && in.ReadAll(sig, 4) && sig[0] == 0x89 && sig[1] == 'P' && sig[2] == 'N' && sig[3] == 'G';
}

// ---- BMP writer ----

LONG ZGraph::_savebmp(const char* file, SPRITE_DATA* buffer) {
    if (!buffer) return ZFAIL;
    ZFile out;
    if (!file || out.Open(file, 2) != 0) {
        Debug("_savebmp(%s)", file ? file : "");
        return ZFAIL;
    }
    const uint32 w = static_cast<uint32>(buffer->nWidth), h = static_cast<uint32>(buffer->nHeight);
    const uint32 rowBytes = (w * 3 + 3) & ~3u;
    // The header is 54 bytes: 14 for the file header and 40 for the info header, so the pixels
    // start at 54. bfSize for a 5x2 image is 2*16 + 54 = 86.
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = h * rowBytes + 54;
    fh.bfOffBits = 54;
    BITMAPINFOHEADER ih = {};
    ih.biSize = 40;
    ih.biWidth = static_cast<LONG>(w);
    ih.biHeight = static_cast<LONG>(h);
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biXPelsPerMeter = 72;
    ih.biYPelsPerMeter = 72;
    bool ok = out.Write(&fh, sizeof fh) == sizeof fh && out.Write(&ih, sizeof ih) == sizeof ih;
    const OSTREL_COLOR_MODE mode = buffer->nColorMode;
    // For any other mode, only the headers are written.
    if (mode != OSTREL_COLOR_R5G6B5 && mode != OSTREL_COLOR_X1R5G5B5 && mode != OSTREL_COLOR_A1R5G5B5) {
        Debug("_savebmp() imperfection!");
        return ok ? 0 : ZFAIL;
    }
    // The vector starts at zero and only the first w*3 bytes are rewritten, so the padding bytes
    // stay zero in every row.
    std::vector<BYTE> row(rowBytes, 0);
    for (uint32 k = 0; ok && k < h; ++k) {
        // Rows are written bottom-up, to match the positive biHeight.
        const uint16* in = SpriteRow16(buffer, static_cast<LONG>(h - 1 - k));
        for (uint32 x = 0; x < w; ++x) {
            const DWORD c = mode == OSTREL_COLOR_R5G6B5 ? ColorUnpack565(in[x]) : ColorUnpack555(in[x]);
            // The low byte is written first, matching BMP's blue, green, red order.
            row[x * 3] = static_cast<BYTE>(c);
            row[x * 3 + 1] = static_cast<BYTE>(c >> 8);
            row[x * 3 + 2] = static_cast<BYTE>(c >> 16);
        }
        ok = out.Write(row.data(), rowBytes) == rowBytes;
    }
    if (!ok) return ZRet(6, "_savebmp(%s)", file);
    return 0;
}

// ---- public loading calls ----

ZSprite* ZGraph::Load(const char* file, DWORD flags) {
    // Needs the sprite manager, so it returns null before the back end has made one. On a wrap
    // failure both buffers are released; a null alpha returns early in _releasesprite.
    if (!m_pSpriteManager) return nullptr;
    SPRITE_DATA* alpha = nullptr;
    SPRITE_DATA* buffer = m_pSpriteManager->LoadByName(&alpha, file, m_nDefaultColorMode, flags);
    if (!buffer) return nullptr;
    ZSprite* sprite = WrapLoaded(buffer, alpha);
    if (!sprite) {
        _releasesprite(alpha);
        _releasesprite(buffer);
    }
    return sprite;
}

ZSprite* ZGraph::LoadFormat(int reader, const char* file, DWORD flags) {
    if (!m_pSpriteManager) return nullptr;
    SPRITE_DATA* alpha = nullptr;
    // The reader number is cast to ZImageReader unchecked, and the device's default colour mode is
    // used.
    SPRITE_DATA* buffer = m_pSpriteManager->LoadByFormat(static_cast<ZImageReader>(reader), &alpha, file,
                                                         m_nDefaultColorMode, flags);
    if (!buffer) return nullptr;
    ZSprite* sprite = WrapLoaded(buffer, alpha);
    if (!sprite) {
        _releasesprite(alpha);
        _releasesprite(buffer);
    }
    return sprite;
}

// The colour mode parameter of these format loaders is ignored, since LoadFormat always uses
// m_nDefaultColorMode.
ZSprite* ZGraph::LoadBmp(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Bmp), file, flags);
}
ZSprite* ZGraph::LoadJpg(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Jpg), file, flags);
}
ZSprite* ZGraph::LoadPng(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Png), file, flags);
}
ZSprite* ZGraph::LoadGif(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Gif), file, flags);
}
ZSprite* ZGraph::LoadTga(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Tga), file, flags);
}
ZSprite* ZGraph::LoadZpc(const char* file, OSTREL_COLOR_MODE, DWORD flags) {
    return LoadFormat(static_cast<int>(ZImageReader::Zpc), file, flags);
}

// A JPEG in memory skips the manager's name cache and uses the mode passed in.
ZSprite* ZGraph::LoadJpg(const void* data, DWORD size, OSTREL_COLOR_MODE mode, DWORD flags) {
    SPRITE_DATA* buffer = _loadjpg(data, size, mode, flags);
    if (!buffer) return nullptr;
    ZSprite* sprite = WrapLoaded(buffer, nullptr);
    if (!sprite) _releasesprite(buffer);
    return sprite;
}
