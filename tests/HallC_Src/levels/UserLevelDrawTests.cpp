// The experience bar and the member badge drawn from fixture skin files
// onto a DIB canvas: what is drawn where, and what draws nothing.
#include "UserLevel.h"
#include "platform/classlib/ClassLib.h"
#include "support/DibCanvas.h"
#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using testsupport::DibCanvas;
using testsupport::ScratchDir;

// A 24-bit BMP whose pixel (x, y) (y from the top) is colour(x, y) as 0xRRGGBB.
std::string Bmp(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    std::string b;
    auto u16 = [&b](uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b += "BM";
    u32(54 + imageSize); u32(0); u32(54);
    u32(40); u32(static_cast<uint32_t>(width)); u32(static_cast<uint32_t>(height)); u16(1); u16(24); u32(0);
    u32(imageSize); u32(2835); u32(2835); u32(0); u32(0);
    for (int row = height - 1; row >= 0; --row) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, row);
            line += char(c & 0xFF); line += char((c >> 8) & 0xFF); line += char((c >> 16) & 0xFF);
        }
        line.resize(static_cast<size_t>(stride), '\0');
        b += line;
    }
    return b;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kEmpty = 0x00C000;
constexpr uint32_t kFull = 0x0000C0;
constexpr uint32_t kLabel = 0xC00000;
uint32_t DigitColour(int d) { return 0x100000u * static_cast<uint32_t>(d + 1) + 0x000101u; }

class LevelDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLevelArtForTests();
        // Bar: 432 x 6, empty half then full half; strip (4 high, drawn from 2 above the bar, so the
        // bar's last rows stay clear of it): ten 7-pixel digits and a 30-pixel label.
        ASSERT_TRUE(testsupport::WriteFile(dir.Path("WinMain/levelprocess.bmp"),
                                           Bmp(432, 6, [](int x, int) { return x < 216 ? kEmpty : kFull; })));
        ASSERT_TRUE(testsupport::WriteFile(dir.Path("WinMain/levelchar.bmp"), Bmp(100, 4, [](int x, int) {
                                               return x < 70 ? DigitColour(x / 7) : kLabel;
                                           })));
    }
    void TearDown() override { ResetLevelArtForTests(); }

    void Draw(int maximum, int current, int level) {
        CDC* dc = CDC::FromHandle(canvas.dc());
        UserLevel::DrawExpBar(dc, kX, kY, 0, maximum, current, level);
    }

    static constexpr int kX = 10, kY = 20;
    ScratchDir dir{"levels", ScratchDir::Enter::Yes};
    DibCanvas canvas{400, 40, kWhite};
};

TEST_F(LevelDrawTest, BarFillFollowsTheExperience) {
    struct Case {
        int maximum, current;
        int fullUpTo;  // pixels of the full bar from kX
    } cases[] = {{100, 0, 0}, {100, 25, 54}, {100, 100, 216}, {3, 1, 72}, {0, 0, 0}, {100, -5, 0}, {9, 8, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.maximum));
        canvas.Fill(kWhite);
        Draw(c.maximum, c.current, 12);
        // The text lies over the bar from x + 100: compare the bar's last row around it.
        for (int x = 0; x < 216; ++x) {
            if (x >= 95 && x < 180) continue;
            ASSERT_EQ(canvas.rgb(kX + x, kY + 5), x < c.fullUpTo ? kFull : kEmpty) << x;
        }
        EXPECT_EQ(canvas.rgb(kX + 216, kY + 5), kWhite);
    }
}

TEST_F(LevelDrawTest, LevelDigitsFollowTheLabel) {
    struct Case {
        int level;
        std::vector<int> digits;
    } cases[] = {{40, {4, 0}}, {7, {7}}, {10, {1, 0}}, {1, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        canvas.Fill(kWhite);
        Draw(10, 5, c.level);
        // Label from x + 40 for the strip's 30 label pixels; digits at x + 100 - 30.
        EXPECT_EQ(canvas.rgb(kX + 40, kY - 2 + 1), kLabel);
        EXPECT_EQ(canvas.rgb(kX + 69, kY - 2 + 1), kLabel);
        int at = kX + 70;
        for (int d : c.digits) {
            EXPECT_EQ(canvas.rgb(at, kY - 2 + 1), DigitColour(d)) << d;
            EXPECT_EQ(canvas.rgb(at + 6, kY - 2 + 1), DigitColour(d)) << d;
            at += 7;
        }
        // The text "5 / 10" in 0x0A2864 from x + 100.
        bool text = false;
        for (int x = kX + 100; x < kX + 160 && !text; ++x)
            for (int y = kY; y < kY + 16 && !text; ++y) text = canvas.rgb(x, y) == 0x64280A;
        EXPECT_TRUE(text);
    }
}

TEST_F(LevelDrawTest, NothingIsDrawnOutsideItsLimits) {
    struct Case {
        int maximum, current, level;
    } cases[] = {{100, 10, 0}, {100, 10, 41}, {100, 101, 5}, {100, 10, -3}};
    for (const Case& c : cases) {
        canvas.Fill(kWhite);
        Draw(c.maximum, c.current, c.level);
        EXPECT_EQ(canvas.CountNot(kWhite), 0) << c.level << " " << c.current;
    }
    // Without the skin files nothing is drawn; once they are there, the next use loads them.
    std::filesystem::remove_all(dir.Path("WinMain"));
    ResetLevelArtForTests();
    Draw(100, 10, 5);
    EXPECT_EQ(canvas.CountNot(kWhite), 0);
    SetUp();
    Draw(100, 10, 5);
    EXPECT_NE(canvas.CountNot(kWhite), 0);
}

TEST_F(LevelDrawTest, BadgeIsTheMemberTypesCell) {
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("res/bitmap/142.bmp"),
                                       Bmp(128, 16, [](int x, int) { return DigitColour(x / 16); })));
    CDC* dc = CDC::FromHandle(canvas.dc());
    for (int type = 0; type <= 9; ++type) {
        canvas.Fill(kWhite);
        UserLevel::DrawLevelChar(dc, 5, 5, type);
        if (type < 1 || type > 8) {
            EXPECT_EQ(canvas.CountNot(kWhite), 0) << type;
        } else {
            EXPECT_EQ(canvas.rgb(5, 5), DigitColour(type - 1)) << type;
            EXPECT_EQ(canvas.rgb(20, 20), DigitColour(type - 1)) << type;
            EXPECT_EQ(canvas.CountNot(kWhite), 16 * 16) << type;
        }
    }
}

}  // namespace

namespace {

// The pictures the build draws into the installation: a card's bar at
// level 23, half full, and the eight badges, saved for people to look at.
TEST(ShippedLevelPicturesTest, DrawTheBarAndBadges) {
    ScratchDir dir("shipped", ScratchDir::Enter::Yes);
    for (const char* name : {"WinMain/levelprocess.bmp", "WinMain/levelchar.bmp", "res/bitmap/142.bmp"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.Path(name)).parent_path());
        std::filesystem::copy_file(std::string(HALL_INSTALL_DIR) + "/" + name, dir.Path(name));
    }
    ResetLevelArtForTests();
    DibCanvas canvas(300, 48, kWhite);
    CDC* dc = CDC::FromHandle(canvas.dc());
    UserLevel::DrawExpBar(dc, 10, 8, 0, 2000, 1000, 23);
    for (int type = 1; type <= 8; ++type) UserLevel::DrawLevelChar(dc, 10 + (type - 1) * 20, 26, type);
    ResetLevelArtForTests();
    // Half the bar is full (accent green), the other half empty.
    EXPECT_EQ(canvas.rgb(10 + 50, 8 + 7), 0x40A84Cu);
    EXPECT_EQ(canvas.rgb(10 + 200, 8 + 7), 0xE2E2E2u);
    // Badges keep their keyed corners white.
    EXPECT_EQ(canvas.rgb(10, 26), kWhite);
    EXPECT_NE(canvas.rgb(10 + 7, 26 + 7), kWhite);
    testsupport::WritePng(testsupport::FailureFolder() + "/level_bar.png", canvas.ToImage());
}

}  // namespace
