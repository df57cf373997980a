// Pixel surfaces: layouts, row access and colour conversion.
#include "gdi/Surface.h"

#include <cstring>
#include <new>

namespace platform::gdi {

namespace {

// An empty mask yields shift 0, so the shifts in Extract and Pack stay defined.
int LowestBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }
int BitCount(uint32_t mask) { return __builtin_popcount(mask); }

// Widens a channel of `bits` bits to 8 by repeating its high bits.
uint32_t Expand(uint32_t value, int bits) {
    // Channels wider than 8 bits keep only their top 8 bits.
    if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
    if (bits <= 0) return 0;
    uint32_t out = value << (8 - bits);
    // The high bits are repeated down the byte. For example, 5-bit 0x10 becomes 0x80 | 0x04 =
    // 0x84, and 0x1F becomes 0xFF.
    for (int have = bits; have < 8; have += bits) out |= out >> bits;
    return out & 0xFF;
}

uint32_t Extract(uint32_t raw, uint32_t mask) {
    return Expand((raw & mask) >> LowestBit(mask), BitCount(mask));
}

uint32_t Pack(uint32_t channel8, uint32_t mask) {
    int bits = BitCount(mask);
    // Pack keeps the channel's high bits. For example, 0xFF into mask 0xF800 gives 0x1F, which is
    // shifted by 11 to 0xF800.
    uint32_t value = bits >= 8 ? channel8 << (bits - 8) : channel8 >> (8 - bits);
    return (value << LowestBit(mask)) & mask;
}

uint32_t Distance(uint32_t a, uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    // This is the squared RGB distance; at most 3 * 255 * 255, which fits easily.
    return uint32_t(dr * dr + dg * dg + db * db);
}

}  // namespace

PixelFormat PixelFormat::Mono() {
    PixelFormat f;
    f.bpp = 1;
    f.palette = {0x000000, 0xFFFFFF};
    return f;
}

PixelFormat PixelFormat::Rgb16_565() {
    PixelFormat f;
    f.bpp = 16;
    f.redMask = 0xF800;
    f.greenMask = 0x07E0;
    f.blueMask = 0x001F;
    return f;
}

PixelFormat PixelFormat::Rgb16_555() {
    PixelFormat f;
    f.bpp = 16;
    f.redMask = 0x7C00;
    f.greenMask = 0x03E0;
    f.blueMask = 0x001F;
    return f;
}

PixelFormat PixelFormat::Rgb24() {
    PixelFormat f;
    f.bpp = 24;
    return f;
}

PixelFormat PixelFormat::DefaultIndexed(int bpp) {
    // The 16 VGA colours, then (for 8 bits) a 6x6x6 cube and a grey ramp.
    static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    PixelFormat f;
    f.bpp = bpp;
    // A 1-bit request returns the black and white table, and the f built above is discarded.
    if (bpp == 1) return Mono();
    f.palette.assign(kVga, kVga + 16);
    if (bpp == 8) {
        // The colour cube adds 216 entries in steps of 51, from 0 to 255 per channel.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    f.palette.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
        // The grey ramp fills entries 232 to 255 with 8, 18, ... 238.
        for (int i = 0; f.palette.size() < 256; ++i) {
            uint32_t v = uint32_t(8 + i * 10) & 0xFF;
            f.palette.push_back(v << 16 | v << 8 | v);
        }
    }
    return f;
}

uint32_t Surface_RowBytes(int32_t width, int bpp, uint32_t alignBytes) {
    if (width <= 0 || bpp <= 0) return 0;
    uint64_t bits = uint64_t(width) * uint64_t(bpp);
    uint64_t alignBits = uint64_t(alignBytes) * 8;
    // Bits are rounded up to whole alignment units. For example, width 10 at 24 bpp with alignment
    // 4 gives 240 bits, which rounds to 8 units, or 32 bytes.
    uint64_t bytes = (bits + alignBits - 1) / alignBits * alignBytes;
    // A row too long for 31 bits yields 0, which Make rejects.
    return bytes > 0x7FFFFFFFu ? 0 : uint32_t(bytes);
}

std::shared_ptr<Surface> Surface::Make(int32_t width, int32_t height, PixelFormat format,
                                       uint32_t rowBytes, bool topDown, uint8_t* external) {
    if (width <= 0 || height <= 0 || width > kMaxSurfaceDimension || height > kMaxSurfaceDimension ||
        rowBytes == 0) {
        return nullptr;
    }
    const int bpp = format.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    // Caller-supplied rowBytes must hold at least the unpadded pixels.
    if (rowBytes < Surface_RowBytes(width, bpp, 1)) return nullptr;
    uint64_t total = uint64_t(rowBytes) * uint64_t(height);
    if (total > kMaxSurfaceBytes) return nullptr;
    // An indexed layout with no table gets the default one, and a 16-bit layout with all masks
    // zero gets 5-5-5.
    if (bpp <= 8 && format.palette.empty()) format = PixelFormat::DefaultIndexed(bpp);
    if (bpp == 16 && !(format.redMask | format.greenMask | format.blueMask)) {
        format = PixelFormat::Rgb16_555();
    }

    // Allocation failure returns null rather than throwing.
    std::shared_ptr<Surface> s(new (std::nothrow) Surface);
    if (!s) return nullptr;
    if (!external) {
        // The trailing () zero-fills the owned buffer.
        s->m_owned.reset(new (std::nothrow) uint8_t[total]());
        if (!s->m_owned) return nullptr;
        external = s->m_owned.get();
    }
    s->m_width = width;
    s->m_height = height;
    s->m_format = std::move(format);
    s->m_direct32 = s->m_format.IsDirect32();
    s->m_rowBytes = rowBytes;
    s->m_memory = external;
    if (topDown) {
        s->m_top = external;
        s->m_pitch = static_cast<ptrdiff_t>(rowBytes);
    } else {
        // A bottom-up surface starts at the last row in memory and walks back, so Row(0) is still
        // the top. With rowBytes 8 and height 3, m_top is memory+16 and Row(2) is memory.
        s->m_top = external + static_cast<ptrdiff_t>(rowBytes) * (height - 1);
        s->m_pitch = -static_cast<ptrdiff_t>(rowBytes);
    }
    return s;
}

std::shared_ptr<Surface> Surface::Create(int32_t width, int32_t height, PixelFormat format,
                                         uint32_t alignBytes) {
    return Make(width, height, format, Surface_RowBytes(width, format.bpp, alignBytes), true, nullptr);
}

std::shared_ptr<Surface> Surface::CreateDib(int32_t width, int32_t height, bool topDown,
                                            PixelFormat format) {
    auto s = Make(width, height, format, Surface_RowBytes(width, format.bpp, 4), topDown, nullptr);
    if (s) s->isDib = true;
    return s;
}

std::shared_ptr<Surface> Surface::Wrap(uint8_t* firstRowInMemory, int32_t width, int32_t height,
                                       bool topDown, uint32_t rowBytes, PixelFormat format) {
    // Wrap takes no ownership: m_owned stays empty, so the caller's memory must outlive the
    // surface.
    if (!firstRowInMemory) return nullptr;
    auto s = Make(width, height, format, rowBytes, topDown, firstRowInMemory);
    if (s) s->isDib = true;
    return s;
}

// The scan keeps the lowest index on ties and stops at an exact match. An empty palette yields 0.
uint32_t Surface::NearestIndex(uint32_t pixel) const {
    const auto& pal = m_format.palette;
    pixel &= 0xFFFFFF;
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (size_t i = 0; i < pal.size(); ++i) {
        uint32_t d = Distance(pal[i], pixel);
        if (d < bestDistance) {
            bestDistance = d;
            best = uint32_t(i);
            if (d == 0) break;
        }
    }
    return best;
}

void Surface::FetchRow(int32_t x, int32_t y, int32_t count, uint32_t* out) const {
    const uint8_t* row = Row(y);
    const PixelFormat& f = m_format;
    switch (f.bpp) {
    case 32:
        if (m_direct32) {
            std::memcpy(out, row + size_t(x) * 4, size_t(count) * 4);
        } else {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(row) + x;
            for (int32_t i = 0; i < count; ++i) {
                uint32_t raw = p[i];
                out[i] = Extract(raw, f.redMask) << 16 | Extract(raw, f.greenMask) << 8 |
                         Extract(raw, f.blueMask);
            }
        }
        break;
    case 24: {
        const uint8_t* p = row + size_t(x) * 3;
        // Each 24-bit pixel is stored as bytes B, G, R.
        for (int32_t i = 0; i < count; ++i, p += 3) out[i] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        break;
    }
    case 16: {
        const uint8_t* p = row + size_t(x) * 2;
        if (f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x001F) {
            // 5-6-5, the game screen's layout: widen each channel by
            // repeating its high bits.
            for (int32_t i = 0; i < count; ++i, p += 2) {
                // 16-bit pixels are little-endian words.
                uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                uint32_t r = raw >> 11, g = (raw >> 5) & 0x3F, b = raw & 0x1F;
                // For example, red 0x1F widens to 0xFF, and green 0x20 widens to 0x80 | 0x02 =
                // 0x82.
                out[i] = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
            }
            break;
        }
        if (f.redMask == 0x7C00 && f.greenMask == 0x03E0 && f.blueMask == 0x001F) {
            for (int32_t i = 0; i < count; ++i, p += 2) {
                uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                uint32_t r = (raw >> 10) & 0x1F, g = (raw >> 5) & 0x1F, b = raw & 0x1F;
                out[i] = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
            }
            break;
        }
        for (int32_t i = 0; i < count; ++i, p += 2) {
            uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            out[i] = Extract(raw, f.redMask) << 16 | Extract(raw, f.greenMask) << 8 | Extract(raw, f.blueMask);
        }
        break;
    }
    default: {
        const int bpp = f.bpp;
        const uint32_t mask = (1u << bpp) - 1;
        const size_t entries = f.palette.size();
        for (int32_t i = 0; i < count; ++i) {
            size_t bit = size_t(x + i) * size_t(bpp);
            // Indexed pixels are packed most significant bits first. At 4 bpp, x 3 is bit 12, so
            // it is byte 1 with shift 0, the low nibble.
            uint32_t index = (row[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
            // An index past the end of the colour table reads as black.
            out[i] = index < entries ? f.palette[index] : 0;
        }
        break;
    }
    }
}

void Surface::StoreRow(int32_t x, int32_t y, int32_t count, const uint32_t* in) {
    uint8_t* row = Row(y);
    const PixelFormat& f = m_format;
    switch (f.bpp) {
    case 32:
        if (m_direct32) {
            std::memcpy(row + size_t(x) * 4, in, size_t(count) * 4);
        } else {
            uint32_t* p = reinterpret_cast<uint32_t*>(row) + x;
            for (int32_t i = 0; i < count; ++i) {
                uint32_t v = in[i];
                p[i] = Pack((v >> 16) & 0xFF, f.redMask) | Pack((v >> 8) & 0xFF, f.greenMask) |
                       Pack(v & 0xFF, f.blueMask);
            }
        }
        break;
    case 24: {
        uint8_t* p = row + size_t(x) * 3;
        for (int32_t i = 0; i < count; ++i, p += 3) {
            p[0] = uint8_t(in[i]);
            p[1] = uint8_t(in[i] >> 8);
            p[2] = uint8_t(in[i] >> 16);
        }
        break;
    }
    case 16: {
        uint8_t* p = row + size_t(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2) {
            uint32_t v = in[i];
            uint32_t raw = Pack((v >> 16) & 0xFF, f.redMask) | Pack((v >> 8) & 0xFF, f.greenMask) |
                           Pack(v & 0xFF, f.blueMask);
            p[0] = uint8_t(raw);
            p[1] = uint8_t(raw >> 8);
        }
        break;
    }
    default: {
        const int bpp = f.bpp;
        const uint32_t mask = (1u << bpp) - 1;
        // A run of the same colour costs one NearestIndex. lastPixel starts at a value no masked
        // pixel can equal.
        uint32_t lastPixel = 0xFFFFFFFF, lastIndex = 0;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t pixel = in[i] & 0xFFFFFF;
            if (pixel != lastPixel) {
                lastPixel = pixel;
                lastIndex = NearestIndex(pixel);
            }
            size_t bit = size_t(x + i) * size_t(bpp);
            int shift = 8 - bpp - int(bit & 7);
            uint8_t& byte = row[bit >> 3];
            // The read-modify-write keeps the other pixels that share this byte.
            byte = uint8_t((byte & ~(mask << shift)) | ((lastIndex & mask) << shift));
        }
        break;
    }
    }
}

uint32_t Surface::GetPixel(int32_t x, int32_t y) const {
    uint32_t p;
    // GetPixel is a one-pixel FetchRow, so it returns the same 0x00RRGGBB form for every layout.
    FetchRow(x, y, 1, &p);
    return p;
}

void Surface::SetPixel(int32_t x, int32_t y, uint32_t pixel) { StoreRow(x, y, 1, &pixel); }

}  // namespace platform::gdi
