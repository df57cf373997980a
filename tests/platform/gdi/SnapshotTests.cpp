// PNG snapshots read back through libpng.
#include "GdiTestSupport.h"
#include "PngRead.h"

using namespace gditest;

namespace {

// The fixture adds nothing to TempDirTest; Path, used below, comes from it.
class Snapshot : public TempDirTest {};

TEST_F(Snapshot, BitmapRoundTripsThroughPng) {
    Canvas c(7, 5, 0x00102030);
    c.at(0, 0) = 0x00FF0000;
    c.at(6, 4) = 0x0000FF00;
    // The top byte is set here, but the PNG is compared only with the RGB value from rgb().
    c.at(3, 2) = 0x80FFFFFF;  // alpha is not part of the snapshot
    ASSERT_TRUE(platform::SaveBitmapPng(c.bitmap(), Path("c.png")));
    PngImage img;
    ASSERT_TRUE(ReadPng(Path("c.png"), &img));
    ASSERT_EQ(img.width, 7);
    ASSERT_EQ(img.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(img.at(x, y), c.rgb(x, y)) << x << "," << y;

    // A monochrome bitmap comes out black and white.
    const BYTE rows[2] = {0x80, 0};
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, rows);
    ASSERT_TRUE(platform::SaveBitmapPng(mono, Path("m.png")));
    ASSERT_TRUE(ReadPng(Path("m.png"), &img));
    EXPECT_EQ(img.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(img.at(1, 0), 0u);
    DeleteObject(mono);

    // Saving through the DC gives the same pixels as saving the selected bitmap.
    ASSERT_TRUE(platform::SaveDcPng(c.dc(), Path("dc.png")));
    ASSERT_TRUE(ReadPng(Path("dc.png"), &img));
    EXPECT_EQ(img.at(0, 0), 0xFF0000u);

    // A missing directory or a null bitmap makes the save fail instead of writing anything.
    EXPECT_FALSE(platform::SaveBitmapPng(c.bitmap(), Path("missing/dir/x.png")));
    EXPECT_FALSE(platform::SaveBitmapPng(nullptr, Path("y.png")));
}

}  // namespace
