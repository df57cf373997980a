// Sun raster files: a 32-byte big-endian header (magic 0x59A66A95, width,
// height, depth, data length, type, colour-map type, colour-map length), the
// colour map (all reds, then all greens, then all blues), then rows padded
// to 16 bits. Types 0 and 1 are stored plainly, 2 is byte-run coded, 3
// keeps colour pixels in red-green-blue order instead of blue-green-red.
// Depths 1, 8, 24 and 32 (a pad byte before each pixel). Pixels through a
// colour map become three colour components; 1-bit files without one are
// black for a set bit.
#include "image/ImageComponents.h"

#include "image/ImageByteReader.h"
#include "image/ZImgFile.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kTypeOld = 0;
constexpr uint32_t kTypeStandard = 1;
constexpr uint32_t kTypeByteEncoded = 2;
constexpr uint32_t kTypeRgb = 3;
constexpr uint32_t kMapNone = 0;
constexpr uint32_t kMapRgb = 1;
constexpr uint32_t kMapRaw = 2;
constexpr BYTE kEscape = 0x80;

// Header fields are big-endian, unlike the little-endian helpers used by the other codecs.
uint32_t Get32BE(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void Put32BE(BYTE* p, uint32_t v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

// Rows of either plain or byte-run coded data.
class RowSource {
public:
    RowSource(ImageByteReader& in, bool rle) : m_in(in), m_rle(rle) {}
    // Plain mode takes exactly n bytes. In run mode, m_value and m_repeat survive between calls,
    // so a run can carry over from one row into the next.
    bool Row(BYTE* out, size_t n) {
        if (!m_rle) return m_in.Take(out, n);
        for (size_t i = 0; i < n; ++i) {
            if (m_repeat == 0) {
                int c = m_in.Next();
                if (c < 0) return false;
                // An escape byte is followed by a count. A count of 0 stands for one literal
                // escape byte; otherwise the next byte repeats count + 1 times, so 0x80 0x03 0x41
                // yields four 0x41. Any other byte stands for itself.
                if (c == kEscape) {
                    const int count = m_in.Next();
                    if (count < 0) return false;
                    if (count == 0) {
                        m_value = kEscape;  // an escaped 0x80
                        m_repeat = 1;
                    } else {
                        c = m_in.Next();
                        if (c < 0) return false;
                        m_value = static_cast<BYTE>(c);
                        m_repeat = static_cast<uint32_t>(count) + 1;
                    }
                } else {
                    m_value = static_cast<BYTE>(c);
                    m_repeat = 1;
                }
            }
            out[i] = m_value;
            --m_repeat;
        }
        return true;
    }

private:
    ImageByteReader& m_in;
    bool m_rle;
    BYTE m_value = 0;
    uint32_t m_repeat = 0;
};

}  // namespace

bool RasRead(ZImgFile* f, ComponentImage& img) {
    ImageByteReader in(f);
    BYTE h[32];
    // The whole 32-byte header is read up front; the data-length field at offset 16 is not used
    // when reading.
    if (!in.Take(h, sizeof h) || Get32BE(h) != kMagic) return false;
    const uint32_t width = Get32BE(h + 4);
    const uint32_t height = Get32BE(h + 8);
    const uint32_t depth = Get32BE(h + 12);
    const uint32_t type = Get32BE(h + 20);
    const uint32_t mapType = Get32BE(h + 24);
    const uint32_t mapLength = Get32BE(h + 28);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return false;
    if (type != kTypeOld && type != kTypeStandard && type != kTypeByteEncoded && type != kTypeRgb) return false;
    // The map type must be at most raw, no map must have length 0, the map holds at most 256
    // entries of three colours, and an RGB map must split into three equal thirds.
    if (mapType > kMapRaw || (mapType == kMapNone && mapLength != 0) || mapLength > 3 * 256 ||
        (mapType == kMapRgb && mapLength % 3 != 0))
        return false;

    BYTE map[3 * 256];
    // mapLength was bounded above to 768, so the read fits the fixed buffer.
    if (!in.Take(map, mapLength)) return false;
    // A raw map is skipped; a colour map colours 1- and 8-bit pixels.
    const uint32_t entries = mapType == kMapRgb ? mapLength / 3 : 0;
    // A map colours only depths 1 and 8; with depth 24 or 32 it is read and then ignored. Unmapped
    // 1-bit data gets precision 1, and everything else gets 8.
    const bool mapped = entries > 0 && depth <= 8;
    const bool colour = depth > 8 || mapped;
    const int prec = depth == 1 && !mapped ? 1 : 8;
    for (int c = 0; c < (colour ? 3 : 1); ++c)
        if (!img.AddComponent(width, height, prec, false)) return false;
    img.color = colour ? ComponentColor::RGB : ComponentColor::Grey;

    // Rows are padded to 16 bits. Width 10 at depth 1 gives (10 + 15) / 16 * 2 = 2 bytes; width 3
    // at depth 24 gives (72 + 15) / 16 * 2 = 10 bytes, one of them padding.
    const uint64_t rowBytes = (uint64_t(width) * depth + 15) / 16 * 2;
    if (rowBytes > kMaxComponentBytes) return false;
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    RowSource source(in, type == kTypeByteEncoded);
    const bool rgbOrder = type == kTypeRgb;
    for (DWORD y = 0; y < height; ++y) {
        if (!source.Row(row.data(), row.size())) return false;
        const size_t base = size_t(y) * width;
        for (DWORD x = 0; x < width; ++x) {
            int32_t rgb[3];
            if (depth <= 8) {
                // 1-bit pixels are read high bit first. Without a map, a set bit becomes 0 (black)
                // and a clear bit becomes 1.
                const uint32_t v = depth == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                if (!mapped) {
                    img.comps[0].data[base + x] = static_cast<int32_t>(depth == 1 ? 1 - v : v);
                    continue;
                }
                // The map holds all reds, then all greens, then all blues, so colour c of index v
                // sits at c * entries + v. Indexes past the map give 0.
                for (int c = 0; c < 3; ++c) rgb[c] = v < entries ? map[size_t(c) * entries + v] : 0;
            } else {
                // 32-bit pixels skip their leading pad byte. Type 3 stores red, green, blue; other
                // types store blue, green, red, hence p[2 - c].
                const BYTE* p = row.data() + size_t(x) * (depth / 8) + (depth == 32 ? 1 : 0);
                for (int c = 0; c < 3; ++c) rgb[c] = rgbOrder ? p[c] : p[2 - c];
            }
            for (int c = 0; c < 3; ++c) img.comps[static_cast<size_t>(c)].data[base + x] = rgb[c];
        }
    }
    return true;
}

bool RasWrite(ZImgFile* f, const ComponentImage& img) {
    const size_t channels = img.comps.size();
    if (channels != 1 && channels != 3) return false;
    const ImageComponent& c0 = img.comps[0];
    const uint32_t depth = channels == 1 ? 8 : 24;
    const uint64_t rowBytes = (uint64_t(c0.width) * depth + 15) / 16 * 2;
    const uint64_t length = rowBytes * c0.height;
    // The header's data-length field is 32 bits, so pictures whose padded data would not fit in it
    // are refused.
    if (length > 0xFFFFFFFFu) return false;
    // The zeroed header leaves the map type and map length at 0, so no colour map is written.
    BYTE h[32] = {};
    Put32BE(h, kMagic);
    Put32BE(h + 4, c0.width);
    Put32BE(h + 8, c0.height);
    Put32BE(h + 12, depth);
    Put32BE(h + 16, static_cast<uint32_t>(length));
    Put32BE(h + 20, kTypeStandard);
    if (f->Write(h, 1, sizeof h) != sizeof h) return false;
    // The row starts zeroed and only sample bytes are written, so row padding stays 0.
    std::vector<BYTE> row(static_cast<size_t>(rowBytes), 0);
    for (DWORD y = 0; y < c0.height; ++y) {
        for (DWORD x = 0; x < c0.width; ++x)
            for (size_t c = 0; c < channels; ++c) {
                const int32_t v = img.comps[c].At(x, y);
                // Colour pixels are stored blue, green, red.
                row[x * channels + (channels - 1 - c)] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        if (f->Write(row.data(), 1, row.size()) != row.size()) return false;
    }
    return f->Flush();
}
