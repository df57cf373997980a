// ZPC files and their run-length colour-key masks: the codec's bytes,
// round trips through the writers, and hostile files.
#include "FilesTestUtil.h"

#include "graphics/ZSprite.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace gfxtest;

// Frees the block returned by _get_spritecolorkey_maskrle with delete[], so the test takes
// ownership of every mask block it receives.
struct MaskDeleter {
    void operator()(BYTE* p) const { delete[] p; }
};

// Copies exactly the size the encoder reports into a vector and frees the block; a null result
// becomes an empty vector, so a comparison with expected bytes fails visibly instead of
// dereferencing null.
std::vector<BYTE> MaskOf(FileGraph& g, SPRITE_DATA* p) {
    DWORD size = 0;
    std::unique_ptr<BYTE[], MaskDeleter> mask(g._get_spritecolorkey_maskrle(p, size));
    return mask ? std::vector<BYTE>(mask.get(), mask.get() + size) : std::vector<BYTE>{};
}

// Builds a w by h R5G6B5 sprite from row-major pixels at index y*w+x, so pixels must hold at least
// w*h entries; each row is reached through SpriteRow16 rather than by treating rows as one
// contiguous block.
ZSprite* SpriteFromRows(FileGraph& g, LONG w, LONG h, const std::vector<WORD>& pixels) {
    ZSprite* s = g.CreateSprite(w, h, OSTREL_COLOR_R5G6B5, 0);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) SpriteRow16(s->GetData(), y)[x] = pixels[static_cast<size_t>(y * w + x)];
    return s;
}

// A mask starts with the width as a little-endian 32-bit value, then one byte per run: the high
// bit marks an opaque run and the low 7 bits give its length, so no run exceeds 127, and a pixel
// of 0 counts as transparent. Runs cross row ends: 2x3 pixels 1,1 / 1,0 / 0,1 give opaque 3
// (0x83), transparent 2, opaque 1 (0x81). 300 black pixels split into 127+127+46, and 200 opaque
// ones into 0xFF then 0x80|73.
TEST(ZpcMask, EncoderBytes) {
    auto g = MakeFileGraph();
    const struct {
        const char* name;
        LONG w, h;
        std::vector<WORD> pixels;
        std::vector<BYTE> mask;
    } cases[] = {
        {"black over opaque", 2, 2, {0, 0, 5, 5}, {2, 0, 0, 0, 0x02, 0x82}},
        {"starts opaque", 3, 1, {7, 0, 0}, {3, 0, 0, 0, 0x81, 0x02}},
        {"runs cross rows", 2, 3, {1, 1, 1, 0, 0, 1}, {2, 0, 0, 0, 0x83, 0x02, 0x81}},
        {"300 transparent", 300, 1, std::vector<WORD>(300, 0), {0x2C, 1, 0, 0, 127, 127, 46}},
        {"200 opaque", 200, 1, std::vector<WORD>(200, 9), {200, 0, 0, 0, 0xFF, 0x80 | 73}},
        {"127 exactly", 127, 1, std::vector<WORD>(127, 0), {127, 0, 0, 0, 127}},
    };
    // Each case gets a fresh sprite, released before the next one is made.
    for (const auto& c : cases) {
        ZSprite* s = SpriteFromRows(*g, c.w, c.h, c.pixels);
        EXPECT_EQ(c.mask, MaskOf(*g, s->GetData())) << c.name;
        g->ReleaseZSprite(s);
    }
    // The worst case, one run per pixel, fits the result block.
    std::vector<WORD> alternating(64 * 9);
    // Even indices hold 0 and odd ones 3, so every pixel is its own run: 64*9 = 576 one-byte runs
    // after the 4-byte width.
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? 3 : 0;
    ZSprite* s = SpriteFromRows(*g, 64, 9, alternating);
    EXPECT_EQ(4u + 64 * 9, MaskOf(*g, s->GetData()).size());
    g->ReleaseZSprite(s);
    // An alpha-only plane has no colour key, and the encoder returns just the width header with no
    // runs.
    ZSprite* plane = g->CreateSprite(4, 4, OSTREL_COLOR_ALPHA8, 0);
    EXPECT_EQ((std::vector<BYTE>{4, 0, 0, 0}), MaskOf(*g, plane->GetData()));
    g->ReleaseZSprite(plane);
}

TEST(ZpcMask, DecoderKeysOnlyInsideTheBuffer) {
    auto g = MakeFileGraph();
    // The pixels show what the decoder keeps: opaque pixels keep their value with bit 0 forced on,
    // and transparent ones become 0.
    ZSprite* s = SpriteFromRows(*g, 3, 2, {0, 2, 4, 6, 0, 0});
    // 2 transparent, 3 opaque, then runs far past the last pixel.
    const std::vector<BYTE> mask = {3, 0, 0, 0, 0x02, 0x83, 0x7F, 0xFF, 0x7F, 0xFF};
    EXPECT_EQ(0, g->_set_spritecolorkey_maskrle(s->GetData(), mask.data(), static_cast<DWORD>(mask.size())));
    // Trace: indices 0 and 1 fall in the 2-pixel transparent run and become 0; indices 2, 3 and 4
    // are opaque, so 4, 6 and 0 become 5, 7 and 1; index 5 is the first pixel of the 127-pixel
    // transparent run, and runs beyond the sixth pixel are not applied.
    const WORD expected[6] = {0, 0, 5, 7, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], SpriteRow16(s->GetData(), i / 3)[i % 3]) << i;

    // A width field of 4 for this 3-pixel-wide sprite, a width of 0, and a 3-byte buffer too short
    // for the width field are each refused with a nonzero result.
    const std::vector<BYTE> otherWidth = {4, 0, 0, 0, 0x86};
    EXPECT_NE(0, g->_set_spritecolorkey_maskrle(s->GetData(), otherWidth.data(), 5));
    const std::vector<BYTE> zeroWidth = {0, 0, 0, 0, 0x86};
    EXPECT_NE(0, g->_set_spritecolorkey_maskrle(s->GetData(), zeroWidth.data(), 5));
    EXPECT_NE(0, g->_set_spritecolorkey_maskrle(s->GetData(), mask.data(), 3));
    ZSprite* plane = g->CreateSprite(3, 2, OSTREL_COLOR_ALPHA8, 0);
    // On an alpha-only plane the decoder applies no mask and returns 6, a nonzero result, instead
    // of 0.
    EXPECT_EQ(6, g->_set_spritecolorkey_maskrle(plane->GetData(), mask.data(), static_cast<DWORD>(mask.size())));
    g->ReleaseZSprite(plane);
    g->ReleaseZSprite(s);
}

TEST(ZpcFiles, RawRoundTrip) {
    TempDir dir;
    auto g = MakeFileGraph();
    // A fixed seed keeps the random pixels, and so the written file, the same on every run.
    std::mt19937 rng(8);
    ZSprite* s = g->CreateSprite(5, 3, OSTREL_COLOR_R5G6B5, 0);
    FillRandom(s->GetData(), rng, 30);
    // The colour-key flag is set before saving so the reload can show that it survives the raw
    // format.
    s->GetData()->dwFlags |= SPRITE_FLAG_COLORKEY;
    // Mode 0 writes raw pixels: 32 header bytes, then 5*3 pixels of 2 bytes each, 62 bytes in all.
    ASSERT_EQ(0, s->SaveZpc("raw.zpc", DWORD{0}));
    const std::vector<BYTE> file = ReadBytes("raw.zpc");
    ASSERT_EQ(32u + 5 * 3 * 2, file.size());
    // Only the first 28 header bytes are pinned; the last 4 are not checked.
    EXPECT_EQ(0, std::memcmp(file.data(), "Zzpc\x18\0\0\0\x00\x01\0\0\x04\0\0\0\x1e\0\0\0\x05\0\0\0\x03\0\0\0", 28));
    // With a null first argument the file is read by path; the result is a bare SPRITE_DATA, so it
    // is freed with _releasesprite rather than ReleaseZSprite.
    SPRITE_DATA* back = g->_loadzpc(nullptr, "raw.zpc", OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(SamePixels(s->GetData(), back));
    EXPECT_TRUE(back->dwFlags & SPRITE_FLAG_COLORKEY);
    g->_releasesprite(back);

    // Refusals leave no file behind.
    LogMark mark;
    // Mode 1 is refused with this error code and a GBK-encoded log line, and no file is created.
    EXPECT_EQ(static_cast<LONG>(0x80004005u), s->SaveZpc("rle.zpc", DWORD{1}));
    EXPECT_FALSE(Exists("rle.zpc"));
    EXPECT_EQ("_savezpc() " + platform::Utf8ToGbk("不支持该格式!"), mark.Added().at(0));
    ZSprite* plane = g->CreateSprite(4, 4, OSTREL_COLOR_ALPHA8, 0);
    // An alpha-only plane is refused even in raw mode, with a different message about its colour
    // format.
    EXPECT_EQ(static_cast<LONG>(0x80004005u), plane->SaveZpc("plane.zpc", DWORD{0}));
    EXPECT_FALSE(Exists("plane.zpc"));
    EXPECT_EQ("_savezpc() " + platform::Utf8ToGbk("不支持该颜色格式!"), mark.Added().at(1));
    g->ReleaseZSprite(plane);
    g->ReleaseZSprite(s);
}

TEST(ZpcFiles, JpegPayloadWithMaskRoundTrip) {
    TempDir dir;
    auto g = MakeFileGraph();
    const std::string jpeg = Fixture("colour16x8.jpg");
    ZSprite* s = g->LoadJpg(jpeg.c_str(), OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, s);
    // The same JPEG decoded directly gives the pixels the reloaded file should reproduce outside
    // the blacked-out row.
    SPRITE_DATA* decoded = g->_loadjpg(nullptr, jpeg.c_str(), OSTREL_COLOR_R5G6B5, 0);
    // Blacking out row 2 gives the mask a transparent stretch of 16 pixels between opaque ones.
    for (LONG x = 0; x < 16; ++x) SpriteRow16(s->GetData(), 2)[x] = 0;  // a transparent row
    s->GetData()->dwFlags |= SPRITE_FLAG_COLORKEY;
    // Passing a JPEG path instead of a mode stores that JPEG's bytes as the pixel payload and adds
    // a mask chunk.
    ASSERT_EQ(0, s->SaveZpc("pic.zpc", jpeg.c_str()));
    const std::vector<BYTE> file = ReadBytes("pic.zpc");
    // The flag bytes at offsets 8 and 9 take these values for a JPEG payload with a mask, and the
    // 16-bit size at offset 16 equals the JPEG's length less 2.
    EXPECT_EQ(0x11, file[8]);
    EXPECT_EQ(0x31, file[9]);
    EXPECT_EQ(ReadBytes(jpeg).size() - 2, file[16] | file[17] << 8);

    SPRITE_DATA* back = g->_loadzpc(nullptr, "pic.zpc", OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->dwFlags & SPRITE_FLAG_COLORKEY);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 16; ++x) {
            // Opaque pixels come back with bit 0 set, so none can equal the key value 0, while row
            // 2 reads back as 0.
            const WORD want = y == 2 ? 0 : static_cast<WORD>(SpriteRow16(decoded, y)[x] | 1);
            EXPECT_EQ(want, SpriteRow16(back, y)[x]) << x << "," << y;
        }
    g->_releasesprite(back);
    g->_releasesprite(decoded);

    // The JPEG must exist, be a JPEG and have the buffer's size.
    ZSprite* small = g->CreateSprite(4, 4, OSTREL_COLOR_R5G6B5, 0);
    // A 4x4 sprite does not match the 16x8 JPEG, so saving it with that payload is refused.
    EXPECT_NE(0, small->SaveZpc("a.zpc", jpeg.c_str()));
    EXPECT_NE(0, s->SaveZpc("b.zpc", "missing.jpg"));
    // An existing BMP is refused as a payload, as is a null path below.
    EXPECT_NE(0, s->SaveZpc("c.zpc", Fixture("rgb3x2.bmp").c_str()));
    EXPECT_NE(0, s->SaveZpc("d.zpc", static_cast<const char*>(nullptr)));
    // Every refused save must leave no file behind.
    for (const char* name : {"a.zpc", "b.zpc", "c.zpc", "d.zpc"}) EXPECT_FALSE(Exists(name)) << name;
    g->ReleaseZSprite(small);
    g->ReleaseZSprite(s);
}

// A raw ZPC file: chunk size, flags, width, height, rows of `fill`, then `tail`.
std::vector<BYTE> RawZpc(uint32_t chunk, uint32_t flags, uint32_t w, uint32_t h, WORD fill,
                         const std::vector<BYTE>& tail = {}, uint32_t payload = 0xFFFFFFFF) {
    // Tag, a 32-bit chunk size, then the chunk: flags, the value 4, payload size, width, height
    // and a zero, 24 bytes before any padding.
    std::vector<BYTE> v = {'Z', 'z', 'p', 'c'};
    PutLe32(v, chunk);
    std::vector<BYTE> head;
    PutLe32(head, flags);
    PutLe32(head, 4);
    // Left at its default, the payload is w*h*2, the size of the 16-bit pixel rows; other values
    // let a case claim a size the file does not hold.
    PutLe32(head, payload == 0xFFFFFFFF ? w * h * 2 : payload);
    PutLe32(head, w);
    PutLe32(head, h);
    PutLe32(head, 0);
    // A chunk size above 24 pads the head to that length with 0xEE, so 40 adds 16 filler bytes;
    // smaller values keep the 24-byte head.
    head.resize(std::max<size_t>(chunk, 24) > 24 ? chunk : 24, 0xEE);
    // Chunk 0 still writes all 24 header bytes, so only the size field is wrong; values from 1 to
    // 23 would cut the head short.
    v.insert(v.end(), head.begin(), head.begin() + std::min<size_t>(head.size(), chunk == 0 ? 24 : chunk));
    // Pixel writes stop at 100000, so a header claiming 100000x100000 does not build a vector of
    // about 20 GB; such files hold far fewer pixels than they claim.
    for (uint32_t i = 0; i < w * h && i < 100000; ++i) PutLe16(v, fill);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// Tag, a 32-bit size, then the data; the size defaults to the data length, and an explicit size
// lets a case lie about it.
std::vector<BYTE> MaskChunk(std::vector<BYTE> data, uint32_t size = 0xFFFFFFFF) {
    std::vector<BYTE> v = {'m', 'a', 's', 'k'};
    PutLe32(v, size == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : size);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

TEST(ZpcFiles, HostileFiles) {
    TempDir dir;
    auto g = MakeFileGraph();
    // Built from GBK-converted text so it matches the loader's log line byte for byte.
    const std::string rle = "_loadzpc(f):" + platform::Utf8ToGbk("不支持该rle压缩方式!");
    // A JPEG payload that claims 0xFFFFFFFE bytes while only 8 pixel bytes follow the header.
    std::vector<BYTE> hugeJpeg = RawZpc(24, 0x1, 2, 2, 0, {}, 0xFFFFFFFE);
    std::vector<BYTE> cutRows = RawZpc(24, 0, 3, 2, 1);
    // Dropping the last byte leaves the 12 bytes of pixel rows one byte short.
    cutRows.pop_back();
    // Flags 0x3010 and 0x3110 make the loader require a mask chunk after the pixels, refusing the
    // file when it is missing or bad, while 0x10 alone loads despite 3 stray trailing bytes; runs
    // reaching past the last pixel are accepted.
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        bool loads;
        std::string line;  // the last log line of a refusal
    } cases[] = {
        {"plain", RawZpc(24, 0, 3, 2, 0x1234), true, ""},
        {"long chunk", RawZpc(40, 0, 3, 2, 0x1234), true, ""},
        {"mask flag alone", RawZpc(24, 0x10, 3, 2, 0x1234, {1, 2, 3}), true, ""},
        {"good mask", RawZpc(24, 0x3110, 3, 2, 0x1234, MaskChunk({3, 0, 0, 0, 0x86})), true, ""},
        {"runs past the end", RawZpc(24, 0x3010, 3, 2, 0x1234, MaskChunk({3, 0, 0, 0, 0xFF, 0x7F, 0xFF})), true, ""},
        {"chunk 0", RawZpc(0, 0, 3, 2, 0x1234), false, "_loadzpc(f):file error!"},
        {"short", {'Z', 'z', 'p'}, false, "_loadzpc(f):file error!"},
        {"rle", RawZpc(24, 0x2, 3, 2, 0), false, rle},
        {"huge", RawZpc(24, 0, 100000, 100000, 0), false, "_loadzpc(f):_createsprite(100000,100000)"},
        {"zero size", RawZpc(24, 0, 0, 2, 0), false, "_loadzpc(f):_createsprite(0,2)"},
        {"cut rows", cutRows, false, "_loadzpc(f):file error!"},
        {"jpeg payload too big", hugeJpeg, false, "_loadzpc(f):file error!"},
        {"no mask chunk", RawZpc(24, 0x3010, 3, 2, 1), false, "_loadzpc(f):load mask:file error!"},
        {"wrong tag", RawZpc(24, 0x3010, 3, 2, 1, {'m', 'a', 's', 'x', 5, 0, 0, 0, 3, 0, 0, 0, 0x86}), false,
         "_loadzpc(f):load mask:file error!"},
        {"mask width 0", RawZpc(24, 0x3010, 3, 2, 1, MaskChunk({0, 0, 0, 0, 0x86})), false,
         "_loadzpc(f):load mask:file error!"},
        {"mask of another width", RawZpc(24, 0x3010, 3, 2, 1, MaskChunk({2, 0, 0, 0, 0x86})), false,
         "_loadzpc(f):load mask:file error!"},
        {"mask size lies", RawZpc(24, 0x3010, 3, 2, 1, MaskChunk({3, 0, 0, 0, 0x86}, 0xFFFFFFF0)), false,
         "_loadzpc(f):load mask:file error!"},
    };
    // Each case is parsed from memory. A loaded sprite must be the 3-pixel-wide image; a refusal
    // must have logged at least one line, and the last line names the failing stage, such as "load
    // mask".
    for (const auto& c : cases) {
        LogMark mark;
        SPRITE_DATA* p = g->_loadzpc_mem(c.bytes.data(), c.bytes.size(), "f", OSTREL_COLOR_R5G6B5, 0);
        EXPECT_EQ(c.loads, p != nullptr) << c.name;
        if (p) {
            EXPECT_EQ(3, p->nWidth);
            g->_releasesprite(p);
        } else {
            const std::vector<std::string> added = mark.Added();
            ASSERT_FALSE(added.empty()) << c.name;
            EXPECT_EQ(c.line, added.back()) << c.name;
        }
    }
    // With the mask: the first 6 pixels opaque (bit 0 set).
    std::vector<BYTE> masked = RawZpc(24, 0x3110, 3, 2, 0x1234, MaskChunk({3, 0, 0, 0, 0x02, 0x84}));
    SPRITE_DATA* p = g->_loadzpc_mem(masked.data(), masked.size(), "f", OSTREL_COLOR_R5G6B5, 0);
    ASSERT_NE(nullptr, p);
    // Pixel 0 lies in the leading 2-pixel transparent run and becomes 0; pixel 2 begins the
    // 4-pixel opaque run, so 0x1234 gains bit 0 and reads 0x1235.
    EXPECT_EQ(0, SpriteRow16(p, 0)[0]);
    EXPECT_EQ(0x1235, SpriteRow16(p, 0)[2]);
    EXPECT_TRUE(p->dwFlags & SPRITE_FLAG_COLORKEY);
    g->_releasesprite(p);
    // A path that does not exist yields null.
    EXPECT_EQ(nullptr, g->_loadzpc(nullptr, "missing.zpc", OSTREL_COLOR_R5G6B5, 0));
}

}  // namespace
