// The colour picker: key moves, where it opens, and what it sends its
// parent for each way of closing it, driven with injected keys and mouse.
#include "PaneFixture.h"

#include "ColorPickerPopup.h"

#include "support/ImageCompare.h"
#include "support/TestWindow.h"

#include <cstdlib>

namespace {

using panetest::NotifyHost;

// Moves on the 12-cell grid of 3 columns and 4 rows. Right and left step by one and wrap between
// 11 and 0. Down adds three and wraps to 0 past the end (10 gives 0), and up subtracts three and
// wraps to 11 before the start (1 gives 11). From -1, with no cell current, right and down reach 0
// while left and up reach 11; Return keeps the cell.
TEST(ColorPickerRules, KeysMoveInReadingOrderAndWrap) {
    struct Case {
        int from;
        UINT key;
        int to;
    } const cases[] = {
        {0, VK_RIGHT, 1},  {11, VK_RIGHT, 0}, {0, VK_LEFT, 11},  {5, VK_LEFT, 4},   {10, VK_DOWN, 0},
        {1, VK_DOWN, 4},   {9, VK_DOWN, 0},   {1, VK_UP, 11},    {7, VK_UP, 4},     {-1, VK_RIGHT, 0},
        {-1, VK_DOWN, 0},  {-1, VK_LEFT, 11}, {-1, VK_UP, 11},   {4, VK_RETURN, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorPickerPopup::NextCell(c.from, c.key), c.to) << c.from << " " << c.key;
}

// Place is given the point, the popup's 58 x 76 size, a 1024 x 768 screen and a parent height of
// 300. Past the right edge the left becomes 1024 - 58 = 966. At 700, 700 + 76 > 768, so the top
// rises by its own height and the parent's, to 324.
TEST(ColorPickerRules, StaysOnTheScreen) {
    struct Case {
        int x, y;
        RECT expected;
    } const cases[] = {
        {100, 100, {100, 100, 158, 176}},
        {1000, 100, {966, 100, 1024, 176}},   // past the right edge: moved left
        {-20, 100, {0, 100, 58, 176}},        // left of 0: moved right
        {100, 700, {100, 700 - 76 - 300, 158, 776 - 76 - 300}},  // past the bottom: up by itself and the parent
    };
    for (const Case& c : cases) {
        const RECT r = ColorPickerPopup::Place(c.x, c.y, 58, 76, 1024, 768, 300);
        EXPECT_EQ(CRect(r), CRect(c.expected)) << c.x << "," << c.y;
    }
}

class ColorPickerTest : public panetest::PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        host = static_cast<NotifyHost*>(Host(400, 300));
    }
    // Opens at screen point 50,40 and keeps the window handle, so after closing the checks use
    // IsWindow on that handle rather than the popup object.
    ColorPickerPopup* Open(COLORREF initial) {
        ColorPickerPopup* popup = ColorPickerPopup::Open(50, 40, initial, host);
        EXPECT_NE(popup, nullptr);
        if (popup) window = popup->GetSafeHwnd();
        platform::PumpMessages();
        return popup;
    }
    // Centre of a cell converted to screen coordinates, where the injected mouse is placed.
    POINT CellPoint(ColorPickerPopup* popup, int cell) {
        const RECT r = popup->CellRect(cell);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::ClientToScreen(window, &p);
        return p;
    }
    // Every message the host received must be the picker's result message carrying kResultCode.
    // Only the colours from lParam are returned, in order, so an empty vector means nothing was
    // sent.
    std::vector<LPARAM> Sent() {
        platform::PumpMessages();
        std::vector<LPARAM> out;
        for (const testsupport::RecordedMessage& p : host->Take()) {
            EXPECT_EQ(p.message, UINT(WM_HALL_COLORPICKERMSG));
            EXPECT_EQ(p.wParam, ColorPickerPopup::kResultCode);
            out.push_back(p.lParam);
        }
        return out;
    }
    void Key(UINT key) {
        testsupport::PressKey(key);
        platform::PumpMessages();
    }

    NotifyHost* host = nullptr;
    HWND window = nullptr;
};

// Case one starts with no cell current, so two rights land on cell 1, whose colour 0x00FF80 is
// sent. With no cell current, Return sends the initial colour even when the table lacks it. Left
// from -1 gives 11, then down wraps to cell 0, whose colour is 0.
TEST_F(ColorPickerTest, KeysChooseAndEnterOrSpaceSend) {
    struct Case {
        const char* what;
        COLORREF initial;
        std::vector<UINT> keys;
        std::vector<LPARAM> sent;
    } const cases[] = {
        {"the initial cell is not current: right starts at 0", 0xC08000, {VK_RIGHT, VK_RIGHT, VK_RETURN}, {0x00FF80}},
        {"escape restores", 0xC08000, {VK_RIGHT, VK_ESCAPE}, {}},
        {"initial colour not in the table", 0x123456, {VK_RETURN}, {0x123456}},
        {"nothing chosen: left then down reaches cell 0", 0xFF0000, {VK_LEFT, VK_DOWN, VK_SPACE}, {0}},
    };
    for (const Case& c : cases) {
        ColorPickerPopup* popup = Open(c.initial);
        ASSERT_NE(popup, nullptr) << c.what;
        // The popup holds the mouse capture from the moment it opens.
        EXPECT_EQ(::GetCapture(), window) << c.what;
        for (UINT key : c.keys) Key(key);
        EXPECT_EQ(Sent(), c.sent) << c.what;
        EXPECT_FALSE(::IsWindow(window)) << c.what;
    }
}

// 0xFF0000 matches cell 5, which only sets the initial cell: nothing is current until the mouse or
// a key moves there.
TEST_F(ColorPickerTest, InitialCellAndMouseChoice) {
    ColorPickerPopup* popup = Open(0xFF0000);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetInitialSel(), 5);
    EXPECT_EQ(popup->GetCurrentSel(), -1);
    platform::ClearDebugOutputLog();
    platform::InjectMouse(platform::MouseAction::Move, CellPoint(popup, 7));
    platform::PumpMessages();
    EXPECT_EQ(popup->GetCurrentSel(), 7);
    EXPECT_EQ(popup->GetChosenColour(), 0xFF0080u);
    const std::vector<std::string> debug = platform::DebugOutputLog();
    ASSERT_FALSE(debug.empty());
    // Hovering writes a trace line to the debug output, checked here word for word.
    EXPECT_EQ(debug.back(), "index=7, m_nNumColor=12, m_nCurrentSel=7\n");

    // Inside the grid the hit test follows the cells.
    EXPECT_EQ(popup->HitTest({popup->GetMargin(), popup->GetMargin()}), 0);
    // Cell 11 is column 2, row 3 (3 x 3 + 2), so its corner lies two and three cell sizes past the
    // margin; point (0,0) is in the margin and hits no cell.
    EXPECT_EQ(popup->HitTest({popup->GetMargin() + 2 * popup->GetCellSize(), popup->GetMargin() + 3 * popup->GetCellSize()}), 11);
    EXPECT_EQ(popup->HitTest({0, 0}), -1);

    // Releasing the button over the hovered cell sends that cell's colour and closes the popup.
    platform::InjectMouse(platform::MouseAction::LeftUp, CellPoint(popup, 7));
    EXPECT_EQ(Sent(), (std::vector<LPARAM>{0xFF0080}));
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(ColorPickerTest, ClosingWithoutAChoiceSendsNothing) {
    ColorPickerPopup* popup = Open(0x00FFFF);
    ASSERT_NE(popup, nullptr);
    platform::InjectMouse(platform::MouseAction::Move, CellPoint(popup, 2));
    // The hover on cell 2 is not sent: releasing outside closes the popup without a result.
    platform::InjectMouse(platform::MouseAction::LeftUp, POINT{300, 250});  // outside the popup
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(::IsWindow(window));

    popup = Open(0x00FFFF);
    ASSERT_NE(popup, nullptr);
    ::SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(ColorPickerTest, Picture) {
    ColorPickerPopup* popup = Open(0xC08000);
    ASSERT_NE(popup, nullptr);
    Key(VK_DOWN);  // from nothing: cell 0, the untinted skin
    Key(VK_RIGHT);
    const char* dir = std::getenv("HALL_SNAPSHOT_DIR");
    const std::string file = dir && *dir ? std::string(dir) + "/colour-picker.png" : m_dir->Path("colour-picker.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(window, file));
    testsupport::Image shot;
    ASSERT_TRUE(testsupport::ReadPng(file, &shot));
    // The snapshot is the grid alone: three cells across, four down, and a margin on every side.
    ASSERT_EQ(shot.width, 3 * popup->GetCellSize() + 2 * popup->GetMargin());
    ASSERT_EQ(shot.height, 4 * popup->GetCellSize() + 2 * popup->GetMargin());
    // Cell 0 is skipped because it draws the skin untinted rather than a swatch. COLORREF keeps
    // red in its low byte, so each swatch is repacked to 0xRRGGBB before it is compared with the
    // PNG pixel at the cell's centre.
    for (int cell = 1; cell < ColorPickerPopup::kCells; ++cell) {
        const RECT r = popup->CellRect(cell);
        const COLORREF c = ColorPickerPopup::kSwatches[cell].colour;
        const uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        EXPECT_EQ(shot.at((r.left + r.right) / 2, (r.top + r.bottom) / 2), rgb) << cell;
    }
    // Escape closes the popup, so no window keeps the capture after the test.
    Key(VK_ESCAPE);
}

}  // namespace
