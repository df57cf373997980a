// The metafile player: Windows and enhanced metafiles built here record by
// record, played onto a memory surface and checked pixel by pixel; damaged
// files and handles fail cleanly.
#include "platform/Metafile.h"
#include "platform/TestHooks.h"
#include "support/DibCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A 32-bit top-down DIB section in a memory DC, filled with a COLORREF.
class Surface : public testsupport::DibCanvas {
public:
    Surface(int w, int h, COLORREF fill) : DibCanvas(w, h, testsupport::Px(fill)) {}
};

void Put16(Bytes& b, int v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

// ---- Windows metafiles ----

class Wmf {
public:
    Wmf() {
        Put16(m_b, 1);   // in memory
        Put16(m_b, 9);   // header words
        Put16(m_b, 0x300);
        Put32(m_b, 0);   // size, set by Done
        Put16(m_b, 0);
        Put32(m_b, 0);
        Put16(m_b, 0);
    }
    // A record of 16-bit parameters.
    Wmf& Rec(int function, std::initializer_list<int> params) {
        Put32(m_b, static_cast<uint32_t>(3 + params.size()));
        Put16(m_b, function);
        for (int p : params) Put16(m_b, p);
        return *this;
    }
    Bytes Done() {
        Rec(0, {});
        const uint32_t words = static_cast<uint32_t>(m_b.size() / 2);
        std::memcpy(&m_b[6], &words, 4);
        return m_b;
    }

private:
    Bytes m_b;
};

int Lo(COLORREF c) { return static_cast<int>(c & 0xFFFF); }
int Hi(COLORREF c) { return static_cast<int>(c >> 16); }

HENHMETAFILE FromWmf(const Bytes& b, LONG x = 1000, LONG y = 1000) {
    METAFILEPICT pict{MM_ANISOTROPIC, x, y, nullptr};
    return SetWinMetaFileBits(static_cast<UINT>(b.size()), b.data(), nullptr, &pict);
}

TEST(WindowsMetafile, WindowFillsTheRectangle) {
    const COLORREF red = RGB(255, 0, 0);
    const Bytes b = Wmf()
                        .Rec(0x020B, {0, 0})          // window origin
                        .Rec(0x020C, {100, 200})      // window extent: 200 wide, 100 high
                        .Rec(0x02FC, {0, Lo(red), Hi(red), 0})  // solid brush -> slot 0
                        .Rec(0x012D, {0})
                        .Rec(0x02FA, {5, 0, 0, 0, 0})  // null pen -> slot 1
                        .Rec(0x012D, {1})
                        .Rec(0x041B, {100, 100, 0, 0})  // rectangle: left half
                        .Done();
    HENHMETAFILE m = FromWmf(b);
    ASSERT_NE(m, nullptr);
    Surface s(20, 10, RGB(1, 1, 1));
    RECT r = {0, 0, 20, 10};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    // A rectangle without a pen is filled one pixel short on the right and
    // bottom, as on Windows.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(s.rgb(x, y), x < 9 && y < 9 ? 0xFF0000u : 0x010101u) << x << "," << y;
    EXPECT_TRUE(DeleteEnhMetaFile(m));
}

TEST(WindowsMetafile, TheMadeUpHeaderTellsTheScreensSize) {
    // A Windows metafile has no header of the enhanced kind: the one made
    // for it gives the screen's size in pixels and millimetres (96 dpi), and
    // its bounds in pixels from the picture's extents in 0.01 mm.
    platform::SetVirtualScreen(800, 600);
    HENHMETAFILE m = FromWmf(Wmf().Done(), 2117, 1058);
    platform::SetVirtualScreen(1024, 768);
    ASSERT_NE(m, nullptr);
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(m, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.szlDevice.cx, 800);
    EXPECT_EQ(h.szlDevice.cy, 600);
    EXPECT_EQ(h.szlMillimeters.cx, 800 * 254 / 960);
    EXPECT_EQ(h.szlMillimeters.cy, 600 * 254 / 960);
    EXPECT_EQ(h.rclBounds.right, 80);  // 21.17 mm at 800 pixels to 211 mm
    EXPECT_EQ(h.rclBounds.bottom, 40);
    DeleteEnhMetaFile(m);
}

TEST(WindowsMetafile, PolygonsFillByTheirRule) {
    // A pentagram: the centre is outside by the even-odd rule, inside by winding.
    for (int mode : {ALTERNATE, WINDING}) {
        const COLORREF blue = RGB(0, 0, 255);
        const Bytes b = Wmf()
                            .Rec(0x020C, {100, 100})
                            .Rec(0x0106, {mode})
                            .Rec(0x02FC, {0, Lo(blue), Hi(blue), 0})
                            .Rec(0x012D, {0})
                            .Rec(0x02FA, {5, 0, 0, 0, 0})
                            .Rec(0x012D, {1})
                            .Rec(0x0324, {5, 50, 0, 79, 90, 2, 35, 98, 35, 21, 90})
                            .Done();
        HENHMETAFILE m = FromWmf(b);
        ASSERT_NE(m, nullptr);
        Surface s(100, 100, 0);
        RECT r = {0, 0, 100, 100};
        ASSERT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
        EXPECT_EQ(s.rgb(50, 50), mode == WINDING ? 0x0000FFu : 0u) << mode;
        EXPECT_EQ(s.rgb(50, 10), 0x0000FFu) << "a point of the star";
        EXPECT_EQ(s.rgb(5, 5), 0u);
        DeleteEnhMetaFile(m);
    }
}

TEST(WindowsMetafile, SavedStateAndDeletedObjects) {
    const COLORREF green = RGB(0, 255, 0), red = RGB(255, 0, 0);
    const Bytes b = Wmf()
                        .Rec(0x020C, {10, 10})
                        .Rec(0x02FA, {5, 0, 0, 0, 0})
                        .Rec(0x012D, {0})  // null pen in slot 0
                        .Rec(0x02FC, {0, Lo(green), Hi(green), 0})  // slot 1
                        .Rec(0x012D, {1})
                        .Rec(0x001E, {})                           // save
                        .Rec(0x02FC, {0, Lo(red), Hi(red), 0})     // slot 2
                        .Rec(0x012D, {2})
                        .Rec(0x041B, {5, 5, 0, 0})                 // red square top-left
                        .Rec(0x0127, {0xFFFF})                     // restore: green again
                        .Rec(0x01F0, {2})                          // delete slot 2
                        .Rec(0x02FC, {0, Lo(red), Hi(red), 0})     // takes slot 2 again
                        .Rec(0x041B, {10, 10, 5, 5})               // green square bottom-right
                        .Rec(0x012D, {7})                          // no such object: ignored
                        .Done();
    HENHMETAFILE m = FromWmf(b);
    ASSERT_NE(m, nullptr);
    Surface s(10, 10, 0);
    RECT r = {0, 0, 10, 10};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    EXPECT_EQ(s.rgb(2, 2), 0xFF0000u);
    EXPECT_EQ(s.rgb(7, 7), 0x00FF00u);
    DeleteEnhMetaFile(m);
}

TEST(WindowsMetafile, DibStretchBlt) {
    // A 2 x 2 24-bit DIB (bottom-up) stretched over the whole picture.
    Wmf w;
    w.Rec(0x020C, {4, 4});
    Bytes dib(40, 0);
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = 2;
    bih.biHeight = 2;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    std::memcpy(dib.data(), &bih, 40);
    const BYTE px[16] = {0, 0, 255, 0, 255, 0, 0, 0,   // bottom: red, green
                         255, 0, 0, 255, 255, 255, 0, 0};  // top: blue, white
    dib.insert(dib.end(), px, px + 16);
    std::vector<int> params = {Lo(SRCCOPY), Hi(SRCCOPY), 2, 2, 0, 0, 4, 4, 0, 0};
    Bytes rec;
    Put32(rec, static_cast<uint32_t>(3 + params.size() + dib.size() / 2));
    Put16(rec, 0x0B41);
    for (int p : params) Put16(rec, p);
    rec.insert(rec.end(), dib.begin(), dib.end());
    Bytes b = w.Done();
    b.insert(b.end() - 6, rec.begin(), rec.end());  // before the end record
    const uint32_t words = static_cast<uint32_t>(b.size() / 2);
    std::memcpy(&b[6], &words, 4);
    HENHMETAFILE m = FromWmf(b);
    ASSERT_NE(m, nullptr);
    Surface s(8, 8, 0);
    RECT r = {0, 0, 8, 8};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    EXPECT_EQ(s.rgb(1, 1), 0x0000FFu);
    EXPECT_EQ(s.rgb(6, 1), 0xFFFFFFu);
    EXPECT_EQ(s.rgb(1, 6), 0xFF0000u);
    EXPECT_EQ(s.rgb(6, 6), 0x00FF00u);
    DeleteEnhMetaFile(m);
}

TEST(WindowsMetafile, RefusesDamageAndBadExtents) {
    const Bytes good = Wmf().Rec(0x020C, {10, 10}).Done();
    Bytes badType = good;
    badType[0] = 3;
    struct Case {
        const char* what;
        Bytes data;
        LONG x, y;
    };
    const Case cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 10), 100, 100},
        {"type", badType, 100, 100},
        {"zero extent", good, 0, 100},
        {"negative extent", good, 100, -5},
        {"huge extent", good, 100, 2000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromWmf(c.data, c.x, c.y), nullptr) << c.what;
    }
    // A record claiming more than the file holds ends the playing quietly.
    Bytes cut = Wmf().Rec(0x020C, {10, 10}).Rec(0x041B, {5, 5, 0, 0}).Done();
    cut[18 + 10] = 0xFF;  // size of the rectangle record
    HENHMETAFILE m = FromWmf(cut);
    ASSERT_NE(m, nullptr);
    Surface s(4, 4, RGB(9, 9, 9));
    RECT r = {0, 0, 4, 4};
    EXPECT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    EXPECT_EQ(s.rgb(1, 1), 0x090909u);
    DeleteEnhMetaFile(m);
}

// ---- enhanced metafiles ----

class Emf {
public:
    explicit Emf(RECTL bounds) {
        Bytes h(108, 0);
        std::memcpy(h.data(), &kHeaderType, 4);
        const uint32_t size = 108;
        std::memcpy(h.data() + 4, &size, 4);
        std::memcpy(h.data() + 8, &bounds, 16);
        const uint32_t sig = ENHMETA_SIGNATURE;
        std::memcpy(h.data() + 40, &sig, 4);
        m_b = h;
    }
    Emf& Rec(uint32_t type, std::initializer_list<uint32_t> params) {
        Put32(m_b, type);
        Put32(m_b, static_cast<uint32_t>(8 + 4 * params.size()));
        for (uint32_t p : params) Put32(m_b, p);
        return *this;
    }
    Bytes Done(std::initializer_list<uint32_t> palette = {}) {
        Put32(m_b, 14);
        Put32(m_b, static_cast<uint32_t>(20 + 4 * palette.size()));
        Put32(m_b, static_cast<uint32_t>(palette.size()));
        Put32(m_b, 16);
        for (uint32_t e : palette) Put32(m_b, e);
        Put32(m_b, static_cast<uint32_t>(20 + 4 * palette.size()));
        const uint32_t bytes = static_cast<uint32_t>(m_b.size());
        std::memcpy(m_b.data() + 48, &bytes, 4);
        return m_b;
    }

private:
    static constexpr uint32_t kHeaderType = 1;
    Bytes m_b;
};

TEST(EnhancedMetafile, HeaderPaletteAndShapes) {
    const Bytes b = Emf(RECTL{0, 0, 19, 9})
                        .Rec(39, {1, BS_SOLID, RGB(0, 0, 255), 0})  // brush 1
                        .Rec(37, {1})
                        .Rec(37, {0x80000000u | NULL_PEN})
                        .Rec(43, {10, 0, 20, 10})  // rectangle: right half
                        .Done({0x00112233, 0x00445566});
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    ASSERT_NE(m, nullptr);
    ENHMETAHEADER h;
    EXPECT_EQ(GetEnhMetaFileHeader(m, 0, nullptr), 108u);
    ASSERT_EQ(GetEnhMetaFileHeader(m, sizeof h, &h), 108u);
    EXPECT_EQ(h.rclBounds.right, 19);
    EXPECT_EQ(h.nPalEntries, 2u);
    PALETTEENTRY pal[4];
    EXPECT_EQ(GetEnhMetaFilePaletteEntries(m, 0, nullptr), 2u);
    ASSERT_EQ(GetEnhMetaFilePaletteEntries(m, 4, pal), 2u);
    EXPECT_EQ(pal[1].peRed, 0x66);
    Surface s(20, 10, RGB(1, 1, 1));
    RECT r = {0, 0, 20, 10};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    EXPECT_EQ(s.rgb(5, 5), 0x010101u);
    EXPECT_EQ(s.rgb(15, 5), 0x0000FFu);
    // The DC's own objects are back afterwards.
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteEnhMetaFile(m));
    EXPECT_FALSE(DeleteEnhMetaFile(m));
    EXPECT_EQ(GetEnhMetaFileHeader(m, sizeof h, &h), 0u);
    EXPECT_FALSE(PlayEnhMetaFile(s.dc(), m, &r));
}

TEST(EnhancedMetafile, RefusesWhatIsNotOne) {
    const Bytes good = Emf(RECTL{0, 0, 9, 9}).Rec(43, {0, 0, 5, 5}).Done();
    Bytes noEnd(good.begin(), good.end() - 20);  // the end record
    const uint32_t noEndBytes = static_cast<uint32_t>(noEnd.size());
    std::memcpy(noEnd.data() + 48, &noEndBytes, 4);
    Bytes badSig = good;
    badSig[40] = 0;
    Bytes bigRecord = good;
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(bigRecord.data() + 108 + 4, &huge, 4);
    Bytes longer = good;
    const uint32_t more = static_cast<uint32_t>(good.size() + 100);
    std::memcpy(longer.data() + 48, &more, 4);
    for (const Bytes* b : {&noEnd, &badSig, &bigRecord, &longer}) {
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(b->size()), b->data()), nullptr);
    }
    EXPECT_EQ(SetEnhMetaFileBits(40, good.data()), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
}

}  // namespace

// A file of a few hundred bytes can ask for strokes that would keep the
// player busy for minutes (page-wide lines with the widest pen): a shape
// beyond the play's drawing budget is skipped, and cheaper ones after it
// are still drawn.
TEST(EnhancedMetafile, StrokesBeyondTheWorkBudgetAreSkipped) {
    const auto at = [](int v) { return static_cast<uint32_t>(v); };
    const Bytes b = Emf(RECTL{0, 0, 127, 127})
                        .Rec(38, {2, PS_SOLID, 1024, 0, RGB(255, 0, 0)})  // pen 2, 1024 wide
                        .Rec(37, {2})
                        .Rec(27, {at(-1000), at(-1000)})  // move to
                        .Rec(54, {at(3000), at(3000)})    // line to
                        .Rec(39, {3, BS_SOLID, RGB(0, 0, 255), 0})
                        .Rec(37, {3})
                        .Rec(37, {0x80000000u | NULL_PEN})
                        .Rec(43, {0, 0, 10, 10})
                        .Done();
    HENHMETAFILE m = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    ASSERT_NE(m, nullptr);
    Surface s(128, 128, RGB(1, 1, 1));
    RECT r = {0, 0, 128, 128};
    EXPECT_TRUE(PlayEnhMetaFile(s.dc(), m, &r));
    EXPECT_EQ(s.rgb(64, 64), 0x010101u);
    EXPECT_EQ(s.rgb(100, 20), 0x010101u);
    EXPECT_EQ(s.rgb(5, 5), 0x0000FFu);
    DeleteEnhMetaFile(m);
}
