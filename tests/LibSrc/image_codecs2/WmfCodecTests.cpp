// The metafile codec: placeable Windows metafiles and enhanced metafiles
// built here are rendered at their own size (limited to 4000 pixels) on
// the window colour; damaged headers and empty pictures are refused.
#include "CodecTools.h"

#include "image/ZImage.h"
#include "image/ZImageWmf.h"
#include "image/ZImgMemFile.h"

#include "platform/Gdi.h"
#include "platform/User.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace codec2;

namespace {

// Writes the low byte first (little-endian), the byte order of both metafile formats.
void Put16(Bytes& b, int v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

// Low 16 bits first, so the 32-bit value is little-endian as well.
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

// A placeable metafile: bounding box in units of 1/inch, then a Windows
// metafile whose window is the box and whose left half is painted red.
Bytes Placeable(int left, int top, int right, int bottom, int inch, bool goodSum = true)
{
    Bytes b;
    Put32(b, 0x9AC6CDD7u);
    Put16(b, 0);
    // The bounding box and the units per inch follow the key and the zero word.
    Put16(b, left);
    Put16(b, top);
    Put16(b, right);
    Put16(b, bottom);
    Put16(b, inch);
    Put32(b, 0);
    // The checksum is the XOR of the ten 16-bit words before it (20 bytes); with goodSum false its
    // low bit is flipped so the decoder must refuse it.
    WORD sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= static_cast<WORD>(b[2 * i] | b[2 * i + 1] << 8);
    Put16(b, goodSum ? sum : sum ^ 1);

    // The metafile header is nine words: 2 + 2 + 2 + 4 + 2 + 4 + 2 bytes.
    Bytes m;
    Put16(m, 1);
    Put16(m, 9);
    Put16(m, 0x300);
    // The size in words stays 0 here and is patched at byte offset 6 once all records are written.
    Put32(m, 0);
    Put16(m, 2);
    Put32(m, 0);
    Put16(m, 0);
    auto rec = [&m](int function, std::initializer_list<int> params) {
        // A record's size in words counts its 32-bit size and 16-bit function, 3 words, plus one
        // word per parameter.
        Put32(m, static_cast<uint32_t>(3 + params.size()));
        Put16(m, function);
        for (int p : params)
            Put16(m, p);
    };
    rec(0x020B, {top, left});
    rec(0x020C, {bottom - top, right - left});
    rec(0x02FC, {0, 0x00FF, 0x0000, 0}); // red brush
    rec(0x012D, {0});
    rec(0x02FA, {5, 0, 0, 0, 0}); // null pen
    rec(0x012D, {1});
    // The parameters run bottom, right, top, left, and right is the box's midpoint, so only the
    // left half is painted.
    rec(0x041B, {bottom, left + (right - left) / 2, top, left});
    // An empty record of 3 words ends the metafile.
    rec(0, {});
    const uint32_t words = static_cast<uint32_t>(m.size() / 2);
    std::memcpy(&m[6], &words, 4);
    b.insert(b.end(), m.begin(), m.end());
    return b;
}

// An enhanced metafile with the given bounds whose right half is blue.
Bytes Enhanced(int right, int bottom)
{
    // The enhanced header is 108 zero bytes, filled in where the decoder looks: record type and
    // size first, bounds at 8, signature at 40, total size at 48.
    Bytes b(108, 0);
    const uint32_t header[] = {1, 108};
    std::memcpy(b.data(), header, 8);
    const int32_t bounds[] = {0, 0, right, bottom};
    std::memcpy(b.data() + 8, bounds, 16);
    const uint32_t sig = 0x464D4520u;
    std::memcpy(b.data() + 40, &sig, 4);
    auto rec = [&b](uint32_t type, std::initializer_list<uint32_t> params) {
        Put32(b, type);
        Put32(b, static_cast<uint32_t>(8 + 4 * params.size()));
        for (uint32_t p : params)
            Put32(b, p);
    };
    rec(39, {1, 0, RGB(0, 0, 255), 0});
    rec(37, {1});
    rec(37, {0x80000008u}); // stock null pen
    // For Enhanced(63, 31) this paints x from 32 to 64 and y from 0 to 32, covering the right
    // half.
    rec(43, {static_cast<uint32_t>((right + 1) / 2), 0, static_cast<uint32_t>(right + 1), static_cast<uint32_t>(bottom + 1)});
    rec(14, {0, 16, 20});
    const uint32_t bytes = static_cast<uint32_t>(b.size());
    // The total size is written after all records, so it counts the header and every record.
    std::memcpy(b.data() + 48, &bytes, 4);
    return b;
}

bool DecodeBytes(ZImage& img, Bytes data)
{
    // The copy gives a non-const buffer to pass; type 10 asks for the metafile codec by itself.
    return img.Decode(data.data(), static_cast<DWORD>(data.size()), 10);
}

uint32_t Rgb(const RGBQUAD& q)
{
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

uint32_t WindowColour()
{
    const COLORREF c = GetSysColor(COLOR_WINDOW);
    // A COLORREF keeps red in its low byte, so the bytes are swapped to match Rgb's 0xRRGGBB
    // layout.
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

long ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const long dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

TEST(WmfDecode, PlaceableMetafileAtItsBoxSize)
{
    ZImage img;
    ASSERT_TRUE(DecodeBytes(img, Placeable(0, 0, 1000, 500, 1000))) << img.GetLastError();
    const long dpi = ScreenDpi();
    // The box is 1000 units at 1000 per inch, one inch wide, so at 96 dpi the image is 96 by 48.
    EXPECT_EQ(img.GetWidth(), static_cast<DWORD>(1000 * dpi / 1000));
    EXPECT_EQ(img.GetHeight(), static_cast<DWORD>(500 * dpi / 1000));
    EXPECT_EQ(img.GetType(), 10u);
    EXPECT_EQ(img.GetBpp(), 24);
    // Row 0 is the bottom, so height - 1 is the top row; 5 pixels in avoids edge pixels.
    const long top = static_cast<long>(img.GetHeight()) - 1;
    EXPECT_EQ(Rgb(img.GetPixelColor(5, top - 5)), 0xFF0000u);
    EXPECT_EQ(Rgb(img.GetPixelColor(static_cast<long>(img.GetWidth()) - 5, top - 5)), WindowColour());
}

TEST(WmfDecode, EnhancedMetafileAtItsBounds)
{
    ZImage img;
    ASSERT_TRUE(DecodeBytes(img, Enhanced(63, 31))) << img.GetLastError();
    EXPECT_EQ(img.GetWidth(), 63u); // right - left, as the bounds are read
    EXPECT_EQ(img.GetHeight(), 31u);
    EXPECT_EQ(Rgb(img.GetPixelColor(5, 15)), WindowColour());
    EXPECT_EQ(Rgb(img.GetPixelColor(50, 15)), 0x0000FFu);
}

TEST(WmfDecode, LargePicturesAreLimited)
{
    struct Case {
        int right, bottom;
        DWORD w, h;
    };
    const long dpi = ScreenDpi();
    // The box in units of the screen's own inch: pixels one to one.
    const Case cases[] = {{8000, 2000, 4000, 1000}, {1000, 9000, 444, 4000}, {300, 200, 300, 200}};
    for (const Case& c : cases) {
        ZImage img;
        ASSERT_TRUE(DecodeBytes(img, Placeable(0, 0, c.right, c.bottom, static_cast<int>(dpi)))) << img.GetLastError();
        EXPECT_EQ(img.GetWidth(), c.w) << c.right << "x" << c.bottom;
        EXPECT_EQ(img.GetHeight(), c.h) << c.right << "x" << c.bottom;
    }
}

TEST(WmfDecode, Refusals)
{
    Bytes cut = Placeable(0, 0, 100, 100, 96);
    // Dropping 10 bytes leaves the metafile's size field claiming more words than the stream
    // holds.
    cut.resize(cut.size() - 10);
    struct Case {
        const char* what;
        Bytes data;
        const char* text;
    };
    const Case cases[] = {
        {"checksum wrong", Placeable(0, 0, 100, 100, 96, false), "corrupted WMF"},
        {"units per inch 0", Placeable(0, 0, 100, 100, 0), "corrupted WMF"},
        {"metafile longer than the stream", cut, "corrupted WMF"},
        {"nothing known", Bytes(200, 0x41), "corrupted WMF"},
        {"empty box", Placeable(0, 0, 0, 100, 96), "empty WMF"},
        {"inverted box", Placeable(100, 100, 0, 0, 96), "empty WMF"},
        {"empty bounds", Enhanced(0, 20), "empty WMF"},
        {"inverted bounds", Enhanced(-50, 20), "empty WMF"},
    };
    for (const Case& c : cases) {
        ZImage img;
        EXPECT_FALSE(DecodeBytes(img, c.data)) << c.what;
        EXPECT_STREQ(img.GetLastError(), c.text) << c.what;
        EXPECT_FALSE(img.IsValid()) << c.what;
    }
    ZImage img;
    MakeRgb(img, 4, 4);
    ZImgMemFile out;
    ASSERT_TRUE(out.Open());
    // Type 10 can only decode; encoding fails with its own message.
    EXPECT_FALSE(img.Encode(&out, 10));
    EXPECT_STREQ(img.GetLastError(), "Save WMF not supported");
}

// Counts what the decoder reads, to see that a stranger is not read whole.
class CountingFile : public ZImgMemFile {
public:
    using ZImgMemFile::ZImgMemFile;
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        const size_t got = ZImgMemFile::Read(buffer, size, count);
        // got counts items of size bytes each, so the product is in bytes.
        bytesRead += got * size;
        return got;
    }
    size_t bytesRead = 0;
};

TEST(WmfDecode, FoundByTheFormatZeroRetry)
{
    const Bytes pictures[] = {Placeable(0, 0, 200, 100, 96), Enhanced(40, 20)};
    for (Bytes data : pictures) {
        ZImage img;
        // Type 0 makes Decode pick the codec itself; the image still reports type 10.
        ASSERT_TRUE(img.Decode(data.data(), static_cast<DWORD>(data.size()), 0)) << img.GetLastError();
        EXPECT_EQ(img.GetType(), 10u);
        EXPECT_GT(img.GetWidth(), 0u);
    }
}

TEST(WmfDecode, NonMetafileTurnedAwayBySignature)
{
    // A large buffer of another kind: only a header's worth may be read.
    Bytes other(1 << 20, 0x41);
    CountingFile file(other.data(), static_cast<DWORD>(other.size()));
    WmfCodec codec;
    EXPECT_FALSE(codec.Decode(&file));
    EXPECT_STREQ(codec.GetLastError(), "corrupted WMF");
    EXPECT_LT(file.bytesRead, 256u);
    // After the refusal the stream is back at its start, so another codec can read from the first
    // byte.
    EXPECT_EQ(file.Tell(), 0);
}

} // namespace
