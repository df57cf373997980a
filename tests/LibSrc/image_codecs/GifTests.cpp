// GIF: the decoder against giflib on the same files, hand-made rasters for
// code sizes, interlacing and hostile code streams, and our encoder's files
// (three compressors, mosaic, animation) read back by giflib.
#include "ImageTestTools.h"

#include "image/ZImageGIF.h"
#include "image/ZImgIOFile.h"
#include "image/ZImgMemFile.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <memory>

using namespace imgtest;

namespace {

// ---- giflib as the reference reader ----

struct GifReadState {
    // The whole file that giflib reads from; it must outlive the GifFileType opened on it.
    const Bytes* data;
    // Offset of the next unread byte in data, never past its end.
    size_t pos;
};

// Input callback for DGifOpen. It copies up to n bytes from the current offset and returns how
// many it copied, so near the end it returns a short count and, once the data is used up, 0.
// Example: with 10 bytes left and n = 16 it returns 10.
int ReadFromBytes(GifFileType* gif, GifByteType* buf, int n)
{
    auto* s = static_cast<GifReadState*>(gif->UserData);
    size_t left = s->data->size() - s->pos;
    size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(buf, s->data->data() + s->pos, take);
    s->pos += take;
    return static_cast<int>(take);
}

// Deleter for GifPtr: DGifCloseFile frees the handle, and its error code is ignored.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Opens data through ReadFromBytes and reads every frame into memory with DGifSlurp. state belongs
// to the caller because giflib keeps its address in UserData, so it must live as long as the
// handle. Returns an empty pointer when either step fails; a handle that opened but failed to
// slurp is closed when the local GifPtr goes out of scope.
GifPtr Slurp(const Bytes& data, GifReadState& state)
{
    state = {&data, 0};
    int err = 0;
    GifPtr gif(DGifOpen(&state, ReadFromBytes, &err));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK)
        return GifPtr();
    return gif;
}

// Indices and colours of frame `index` as giflib reads them, against ours.
std::string CompareWithGiflib(ZImage& img, GifFileType* gif, int index)
{
    const SavedImage& frame = gif->SavedImages[index];
    const GifImageDesc& d = frame.ImageDesc;
    // A frame without a local colour table uses the screen's global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (static_cast<int>(img.GetWidth()) != d.Width || static_cast<int>(img.GetHeight()) != d.Height)
        return "size differs";
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            int theirs = frame.RasterBits[y * d.Width + x];
            // giflib's RasterBits run top row first while ZImage rows run bottom first, so row y
            // is read as Height - 1 - y. With Height 10, giflib row 0 is our row 9.
            int ours = img.GetPixelIndex(x, d.Height - 1 - y);
            if (ours != theirs)
                return "index at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(ours) +
                       " vs " + std::to_string(theirs);
            // Once the indices agree, the colour each side gives that index must agree too, which
            // checks the palettes as well as the raster.
            RGBQUAD c = img.GetPaletteColor(static_cast<BYTE>(ours));
            const GifColorType& g = map->Colors[theirs];
            if (c.rgbRed != g.Red || c.rgbGreen != g.Green || c.rgbBlue != g.Blue)
                return "colour of index " + std::to_string(ours);
        }
    // An empty string means every pixel matched in index and colour.
    return "";
}

// ---- hand-made rasters ----

// Writes codes least significant bit first with the width a decoder uses:
// every code after the first one following a clear defines a new string.
class CodeWriter {
public:
    // The constructor opens the stream with a clear code, as a GIF raster begins. m_width is still
    // 0 at that moment, so Put writes that first clear at codeSize + 1 bits.
    explicit CodeWriter(int codeSize) : m_codeSize(codeSize) { Clear(); }
    // Writes the clear code at the current width, then resets to the width and next free slot a
    // decoder uses after a clear. With codeSize 8 the clear is 256, the end code 257 and the first
    // free slot 258, all at 9 bits.
    void Clear()
    {
        Put(1 << m_codeSize);
        m_width = m_codeSize + 1;
        m_slot = (1 << m_codeSize) + 2;
        m_first = true;
    }
    // Writes one code, then mirrors the decoder's table. The first code after a clear adds no
    // entry; each later one fills a slot, up to 4096, and the width grows once the next free slot
    // reaches 2 to the width, up to 12 bits. Example with codeSize 2: slots start at 6 with width
    // 3. The second code moves the slot to 7, and the third moves it to 8, which widens codes to 4
    // bits.
    void Code(int code)
    {
        Put(code);
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_slot < 4096)
            ++m_slot;
        if (m_slot >= (1 << m_width) && m_width < 12)
            ++m_width;
    }
    // Next free table slot as the decoder sees it. The hostile streams use it to send the code
    // that is about to be defined.
    int Slot() const { return m_slot; }
    int Width() const { return m_width; }
    // Appends the end-of-information code (clear + 1) at the current width, then flushes.
    Bytes End()
    {
        Put((1 << m_codeSize) + 1);
        return Finish();
    }
    // Flushes any leftover bits as one last byte, without writing an end code.
    Bytes Finish()
    {
        if (m_bits > 0)
            m_out.push_back(static_cast<uint8_t>(m_acc));
        m_bits = 0;
        return m_out;
    }

private:
    // Packs codes least significant bit first: each code is ORed in above the bits already held,
    // and every complete byte is moved out. Example: a 3-bit code 4 and then a 3-bit code 1 fill
    // bits 0 to 5 as 0b001100 before any byte leaves.
    void Put(int code)
    {
        m_acc |= static_cast<uint32_t>(code) << m_bits;
        m_bits += m_width ? m_width : m_codeSize + 1;
        while (m_bits >= 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // The minimum code size; 1 << m_codeSize is the clear code.
    int m_codeSize;
    // Current code width in bits; it is 0 only before the first clear is written.
    int m_width = 0;
    int m_slot = 0;
    // True right after a clear, when the next code defines no new string.
    bool m_first = true;
    // Bits not yet written out, with m_bits of them valid from bit 0.
    uint32_t m_acc = 0;
    int m_bits = 0;
    Bytes m_out;
};

// A one-frame GIF89a around a raster (already coded) with a grey table of
// 2^tableBits entries.
Bytes MakeGif(int width, int height, int codeSizeByte, const Bytes& raster, bool interlaced = false,
              int tableBits = 8)
{
    // The header, then the logical screen: width and height as little-endian 16-bit values, and a
    // packed byte with the global table flag and a size field of tableBits - 1, which GIF reads as
    // 2^tableBits entries. Background index 0 and aspect 0 follow.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
               static_cast<uint8_t>(0x80 | (tableBits - 1)), 0, 0};
    // Entry i is the grey (i, i, i), so a decoded index equals its colour value.
    for (int i = 0; i < (1 << tableBits); ++i) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(i));
    }
    // An image descriptor at left 0, top 0 that covers the whole screen. Bit 0x40 of the last byte
    // marks interlacing, and no local table follows.
    Bytes desc = {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                  static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                  static_cast<uint8_t>(interlaced ? 0x40 : 0)};
    b.insert(b.end(), desc.begin(), desc.end());
    // The LZW minimum code size is written as given, even when out of range, so the tests can
    // offer the decoder bad values.
    b.push_back(static_cast<uint8_t>(codeSizeByte));
    // Splits the raster into data sub-blocks of at most 255 bytes, each preceded by its length;
    // 600 bytes become blocks of 255, 255 and 90.
    for (size_t i = 0; i < raster.size(); i += 255) {
        size_t n = raster.size() - i < 255 ? raster.size() - i : 255;
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), raster.begin() + static_cast<long>(i), raster.begin() + static_cast<long>(i + n));
    }
    // A zero-length block ends the raster and 0x3B ends the file; an empty raster yields only
    // these two bytes.
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// Decode takes a non-const pointer, hence the const_cast.
bool DecodeGif(ZImage& img, const Bytes& b)
{
    return img.Decode(const_cast<uint8_t*>(b.data()), static_cast<DWORD>(b.size()), ZIMAGE_FORMAT_GIF);
}

TEST(GifDecode, MatchesGiflibOnToolMadeFiles)
{
    struct Case {
        const char* file;
        int frame;
    };
    const Case cases[] = {{"plain.gif", 0},       {"plain87.gif", 0}, {"mono.gif", 0}, {"transparent.gif", 0},
                          {"local.gif", 0},       {"anim.gif", 0},    {"anim.gif", 1}};
    // Each case is decoded by giflib and by ZImage at the same frame; the frame count and every
    // pixel must agree.
    for (const Case& c : cases) {
        Bytes data = Fixture(c.file);
        GifReadState state;
        GifPtr gif = Slurp(data, state);
        ASSERT_TRUE(gif) << c.file;
        ZImage img;
        img.SetFrame(c.frame);
        ASSERT_TRUE(DecodeGif(img, data)) << c.file << ": " << img.GetLastError();
        EXPECT_EQ(img.GetNumFrames(), gif->ImageCount) << c.file;
        EXPECT_EQ(CompareWithGiflib(img, gif.get(), c.frame), "") << c.file << "[" << c.frame << "]";
    }

    ZImage transparent;
    ASSERT_TRUE(DecodeFixture(transparent, "transparent.gif", ZIMAGE_FORMAT_GIF));
    // The transparent fixture must yield a transparency index of 0 or above.
    EXPECT_GE(transparent.GetTransIndex(), 0);
}

TEST(GifDecode, FramesKeptOverTheOnesBeforeThemAreComposed)
{
    // Frame 2 of anim.gif is a 20 x 10 patch with disposal "leave": it is
    // painted over frame 1, as ImageMagick's coalesce shows it.
    Pixels ref;
    // -coalesce renders each frame over the ones before it, and -delete 0,1 drops the first two,
    // leaving frame 2 as it appears on screen. Without convert the test is skipped.
    if (!ConvertDecode(FixturePath("anim.gif"), &ref, {"-coalesce", "-delete", "0,1"}))
        GTEST_SKIP() << "ImageMagick not installed";
    ZImage img;
    img.SetFrame(2);
    ASSERT_TRUE(DecodeFixture(img, "anim.gif", ZIMAGE_FORMAT_GIF)) << img.GetLastError();
    EXPECT_EQ(ComparePixels(img, ref, 0, false), "");
}

TEST(GifDecode, PartialFramesWithoutAGlobalTableComposeOnTheScreen)
{
    // Screen 4 x 3 without a global table; one 2 x 2 frame at (1, 1) with a
    // local table of red and green: the result is the screen in true colour.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0x00, 0, 0};
    // The screen's packed byte 0x00 means no global table. This descriptor places a 2 x 2 image at
    // (1, 1) with packed byte 0x80: a local table whose size field 0 means two entries, red then
    // green.
    Bytes desc = {0x2C, 1, 0, 1, 0, 2, 0, 2, 0, 0x80};
    b.insert(b.end(), desc.begin(), desc.end());
    Bytes table = {255, 0, 0, 0, 255, 0};
    b.insert(b.end(), table.begin(), table.end());
    CodeWriter w(2);
    // At code size 2, codes 0 and 1 are literal indices, giving a red-green row and then a
    // green-red row.
    for (int p : {0, 1, 1, 0})
        w.Code(p);
    Bytes raster = w.End();
    // Code size 2, then the raster as a single sub-block, which is enough for a few bytes of
    // codes.
    b.push_back(2);
    b.push_back(static_cast<uint8_t>(raster.size()));
    b.insert(b.end(), raster.begin(), raster.end());
    b.push_back(0);
    b.push_back(0x3B);

    ZImage img;
    ASSERT_TRUE(DecodeGif(img, b)) << img.GetLastError();
    // With no global table, the decoder is expected to give 24-bit output, with uncovered screen
    // pixels left black.
    ASSERT_EQ(img.GetBpp(), 24);
    ASSERT_EQ(img.GetWidth(), 4u);
    ASSERT_EQ(img.GetHeight(), 3u);
    const COLORREF black = RGB(0, 0, 0), red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    const COLORREF expect[3][4] = {{black, black, black, black}, {black, red, green, black}, {black, green, red, black}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ZImage::RGBQUADtoRGB(img.GetPixelColor(x, 2 - y, false)), expect[y][x]) << x << "," << y;
}

TEST(GifDecode, CodeSizesInterlaceAndHostileCodeStreams)
{
    // Two pixels of index 1 at each code size: 2..9 decode, 1 and 10 leave
    // the rows as created.
    for (int cs : {1, 2, 5, 8, 9, 10}) {
        // For sizes 1 and 10 the stream is coded at size 2 while the header declares cs, so the
        // decoder is expected to refuse the declared size and leave both pixels at index 0.
        const int width = (cs >= 2 && cs <= 9) ? cs : 2; // coded width of the writer
        CodeWriter w(width);
        w.Code(1);
        w.Code(1);
        ZImage img;
        ASSERT_TRUE(DecodeGif(img, MakeGif(2, 1, cs, w.End()))) << cs;
        const int expect = (cs >= 2 && cs <= 9) ? 1 : 0;
        EXPECT_EQ(img.GetPixelIndex(0, 0), expect) << "code size " << cs;
        EXPECT_EQ(img.GetPixelIndex(1, 0), expect) << "code size " << cs;
    }

    // An interlaced image of one row keeps only its first line.
    {
        // Three codes of index 1 and nine of index 2 make 12 pixels for a 3 x 1 image with a
        // four-entry table. Only the first three belong to the single row, so all three must read
        // 1.
        CodeWriter w(2);
        for (int i = 0; i < 3; ++i)
            w.Code(1);
        for (int i = 0; i < 9; ++i)
            w.Code(2);
        ZImage img;
        ASSERT_TRUE(DecodeGif(img, MakeGif(3, 1, 2, w.End(), true, 2)));
        for (long x = 0; x < 3; ++x)
            EXPECT_EQ(img.GetPixelIndex(x, 0), 1);
    }

    // Streams built to break a decoder: undefined codes, the longest strings
    // the table allows, endless clears, no end code, an empty raster.
    struct Case {
        const char* name;
        Bytes raster;
    };
    std::vector<Case> cases;
    {
        // After one literal, each code is the largest the current width can hold, which lies past
        // the next free slot until the table is full.
        CodeWriter w(8);
        w.Code(7);
        for (int i = 0; i < 6000; ++i)
            w.Code((1 << w.Width()) - 1);
        cases.push_back({"undefined codes", w.End()});
    }
    {
        // Each code is the slot about to be defined, where a string is its predecessor plus that
        // predecessor's first byte, so strings grow by one per code. Once the table is full, 4095
        // is sent instead.
        CodeWriter w(8);
        w.Code(7);
        for (int i = 0; i < 5000; ++i)
            w.Code(w.Slot() < 4096 ? w.Slot() : 4095);
        cases.push_back({"longest strings", w.End()});
    }
    {
        // 20000 clear codes at 9 bits, with no data and no end code.
        CodeWriter w(8);
        for (int i = 0; i < 20000; ++i)
            w.Clear();
        cases.push_back({"only clears", w.Finish()});
    }
    {
        // Literal indices 0 to 49, with the stream stopping without an end code.
        CodeWriter w(8);
        for (int i = 0; i < 50; ++i)
            w.Code(i);
        cases.push_back({"no end code", w.Finish()});
    }
    // No code bytes at all: only the block terminator and trailer that MakeGif adds.
    cases.push_back({"empty raster", Bytes()});
    for (const Case& c : cases) {
        ZImage img;
        // Each stream must still decode to a 100 x 100 image rather than failing.
        EXPECT_TRUE(DecodeGif(img, MakeGif(100, 100, 8, c.raster))) << c.name << ": " << img.GetLastError();
        EXPECT_EQ(img.GetWidth(), 100u) << c.name;
    }
}

// Our GIF files, with each compressor, decode in giflib to the same indices
// and colours.
TEST(GifEncode, EveryCompressorWritesWhatGiflibReads)
{
    std::vector<std::unique_ptr<ZImage>> images;
    for (const char* f : {"plain.gif", "mono.gif", "transparent.gif"}) {
        images.emplace_back(new ZImage());
        ASSERT_TRUE(DecodeFixture(*images.back(), f, ZIMAGE_FORMAT_GIF)) << f;
    }
    // Long runs (the run-length coder's table fills and clears) and noise
    // (the LZW table fills and clears).
    images.emplace_back(new ZImage());
    images.back()->Create(300, 200, 8, 0);
    images.back()->SetGrayPalette();
    for (long y = 0; y < 200; ++y)
        for (long x = 0; x < 300; ++x)
            images.back()->SetPixelIndex(x, y, static_cast<BYTE>((x / 97 + y / 13) % 5));
    images.emplace_back(new ZImage());
    MakePattern(*images.back(), 97, 61, 8);
    // Each step of this linear congruential sequence gives one pixel from its top byte, so the 97
    // x 61 picture is noise over indices 0 to 255.
    uint32_t seed = 12345;
    for (long y = 0; y < 61; ++y)
        for (long x = 0; x < 97; ++x) {
            seed = seed * 1103515245u + 12345u;
            images.back()->SetPixelIndex(x, y, static_cast<BYTE>(seed >> 24));
        }

    // Options 1, 2 and 0 switch the encoder between its compressors, and every image is written
    // with each.
    for (DWORD option : {1u, 2u, 0u}) {
        for (size_t i = 0; i < images.size(); ++i) {
            ZImage& img = *images[i];
            img.SetCodecOption(option);
            Bytes before = Snapshot(img);
            Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_GIF);
            ASSERT_FALSE(out.empty()) << img.GetLastError();
            // Encoding must not alter the picture it was given.
            EXPECT_EQ(Snapshot(img), before);
            GifReadState state;
            GifPtr gif = Slurp(out, state);
            ASSERT_TRUE(gif) << "option " << option << " image " << i;
            ASSERT_EQ(gif->ImageCount, 1);
            EXPECT_EQ(CompareWithGiflib(img, gif.get(), 0), "") << "option " << option << " image " << i;

            // Our own decoder must read the file back to exactly the same snapshot, palette and
            // transparency included.
            ZImage back;
            ASSERT_TRUE(DecodeGif(back, out));
            EXPECT_EQ(Snapshot(back), Snapshot(img)) << "option " << option << " image " << i;
        }
    }
}

TEST(GifEncode, TrueColourBecomesAMosaicOfTiles)
{
    ZImage img;
    MakePattern(img, 18, 16, 24);
    Bytes out = EncodeToBytes(img, ZIMAGE_FORMAT_GIF);
    ASSERT_FALSE(out.empty()) << img.GetLastError();
    GifReadState state;
    GifPtr gif = Slurp(out, state);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->ImageCount, 4);
    // The 18 x 16 true-colour picture is expected to come out as four frames, each with a local
    // table: a 17 x 15 tile, the 1-pixel column to its right, the 1-pixel row below it and the 1 x
    // 1 corner.
    const int expect[4][4] = {{0, 0, 17, 15}, {17, 0, 1, 15}, {0, 15, 17, 1}, {17, 15, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.Left, expect[i][0]) << i;
        EXPECT_EQ(d.Top, expect[i][1]) << i;
        EXPECT_EQ(d.Width, expect[i][2]) << i;
        EXPECT_EQ(d.Height, expect[i][3]) << i;
        ASSERT_NE(d.ColorMap, nullptr) << i;
        // Every pixel keeps its exact colour.
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType& c = d.ColorMap->Colors[gif->SavedImages[i].RasterBits[y * d.Width + x]];
                // Tile coordinates run from the top and ZImage rows from the bottom, so row Top +
                // y is row 15 - (Top + y) of the 16-row picture.
                RGBQUAD o = img.GetPixelColor(d.Left + x, 15 - (d.Top + y), false);
                ASSERT_EQ(c.Red, o.rgbRed);
                ASSERT_EQ(c.Green, o.rgbGreen);
                ASSERT_EQ(c.Blue, o.rgbBlue);
            }
    }
}

TEST(GifEncode, CommentLoopsAndAnimations)
{
    ZImage a, b;
    MakePattern(a, 20, 10, 8);
    MakePattern(b, 20, 10, 8);
    // Only the second frame carries delay 25 and transparency index 3, so reading them back shows
    // that per-frame settings were written.
    b.SetFrameDelay(25);
    b.SetTransIndex(3);
    ZImage* frames[2] = {&a, &b};

    struct Case {
        int loops;
        int expectCount; // -1: no loop extension
    };
    // A loop setting of 1 writes no NETSCAPE2.0 extension, 0 writes a count of 0, and 5 writes 4.
    const Case cases[] = {{1, -1}, {0, 0}, {5, 4}};
    for (const Case& c : cases) {
        ZImageGIF gif;
        gif.SetLoops(c.loops);
        // The 300-character comment is expected to come out as 255 bytes in total.
        gif.SetComment(std::string(300, 'c').c_str());
        ZImgMemFile mem;
        ASSERT_TRUE(mem.Open());
        ASSERT_TRUE(gif.Encode(&mem, frames, 2, false)) << gif.GetLastError();
        Bytes out(mem.GetBuffer(false), mem.GetBuffer(false) + mem.Size());

        GifReadState state;
        GifPtr g = Slurp(out, state);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->ImageCount, 2);
        int loopCount = -1;
        size_t commentLength = 0;
        for (int i = 0; i < g->ImageCount; ++i) {
            const SavedImage& s = g->SavedImages[i];
            for (int e = 0; e < s.ExtensionBlockCount; ++e) {
                const ExtensionBlock& x = s.ExtensionBlocks[e];
                // giflib keeps the application block's identifier and its data sub-block as two
                // extension blocks in a row, so the count is read from the next block: bytes 1 and
                // 2, little endian, after the sub-block id in byte 0.
                if (x.Function == APPLICATION_EXT_FUNC_CODE && x.ByteCount == 11 &&
                    std::memcmp(x.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < s.ExtensionBlockCount) {
                    const ExtensionBlock& sub = s.ExtensionBlocks[e + 1];
                    loopCount = sub.Bytes[1] | sub.Bytes[2] << 8;
                }
                if (x.Function == COMMENT_EXT_FUNC_CODE)
                    commentLength += static_cast<size_t>(x.ByteCount);
            }
        }
        EXPECT_EQ(loopCount, c.expectCount) << c.loops;
        EXPECT_EQ(commentLength, 255u);

        // Our decoder reads both frames back, with delay and transparency.
        ZImage second;
        second.SetFrame(1);
        ASSERT_TRUE(DecodeGif(second, out)) << second.GetLastError();
        EXPECT_EQ(second.GetNumFrames(), 2);
        EXPECT_EQ(second.GetFrameDelay(), 25u);
        EXPECT_EQ(second.GetTransIndex(), 3);
    }

    // Frames that are GIF images carry their own disposal; others the codec's.
    {
        ZImageGIF first, second;
        MakePattern(first, 20, 10, 8);
        MakePattern(second, 20, 10, 8);
        first.SetDisposalMethod(2);
        second.SetDisposalMethod(1);
        ZImage third;
        MakePattern(third, 20, 10, 8);
        ZImage* own[3] = {&first, &second, &third};
        ZImageGIF gif;
        gif.SetDisposalMethod(3);
        ZImgMemFile mem;
        ASSERT_TRUE(mem.Open());
        ASSERT_TRUE(gif.Encode(&mem, own, 3, false)) << gif.GetLastError();
        Bytes out(mem.GetBuffer(false), mem.GetBuffer(false) + mem.Size());
        GifReadState state;
        GifPtr g = Slurp(out, state);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->ImageCount, 3);
        // The two ZImageGIF frames keep the disposals 2 and 1 set on them; the plain ZImage frame
        // takes 3 from the encoding codec.
        const int expected[3] = {2, 1, 3};
        for (int i = 0; i < 3; ++i) {
            GraphicsControlBlock gcb;
            ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), i, &gcb), GIF_OK);
            EXPECT_EQ(gcb.DisposalMode, expected[i]) << "frame " << i;
        }
    }

    ZImageGIF gif;
    ZImgMemFile mem;
    ASSERT_TRUE(mem.Open());
    EXPECT_FALSE(gif.Encode(&mem, nullptr, 2, false));
    EXPECT_STREQ(gif.GetLastError(), "multipage GIF, no images!");
    // A null entry in the frame list is refused with its own text.
    ZImage* withNull[2] = {&a, nullptr};
    EXPECT_FALSE(gif.Encode(&mem, withNull, 2, false));
    EXPECT_STREQ(gif.GetLastError(), "Bad image pointer");
    ZImage colour;
    MakePattern(colour, 4, 4, 24);
    // A 24-bit frame in a multipage GIF is refused; only that some error text is set is checked.
    ZImage* withColour[2] = {&a, &colour};
    EXPECT_FALSE(gif.Encode(&mem, withColour, 2, false));
    EXPECT_STRNE(gif.GetLastError(), "");
    EXPECT_FALSE(gif.Encode(static_cast<ZImgFile*>(nullptr), frames, 2, false));
    EXPECT_STREQ(gif.GetLastError(), "invalid file pointer");

    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // With every write failing, the encoder must report the write error rather than succeed.
    EXPECT_FALSE(gif.Encode(full, frames, 2, false));
    EXPECT_STREQ(gif.GetLastError(), "Write Error in GIF file");
    std::fclose(full);
}

} // namespace
