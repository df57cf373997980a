// The kit's buttons on the headless window layer: clicks through injected
// mouse input, check messages, tooltips, and the strip cell each button
// draws into its parent at its stored place.
#include "controls/CODButton.h"
#include "controls/KitResources.h"

#include "KitFixtures.h"

#include "support/ImageCompare.h"
#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kittest::Picture;

// Four flat cells, 20 x 10 each, none of them magenta, grey or near the key.
constexpr uint32_t kCell[4] = {0xC03020, 0x20A040, 0x2040C0, 0xA0A000};
// The strip is the four cells side by side, 80 x 10, so a button loaded from it is one 20 x 10
// cell.
constexpr int kCellW = 20, kCellH = 10;
// Equals the parent background set in SetUp; finding it in a snapshot shows a place where no
// button drew.
constexpr uint32_t kParentFill = 0xC0C0C0;

// Fills row by row; x / kCellW picks the cell, so columns 0-19 take kCell[0], 20-39 kCell[1],
// 40-59 kCell[2] and 60-79 kCell[3].
testsupport::Image Strip() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < 4 * kCellW; ++x) pixels.push_back(kCell[x / kCellW]);
    return Picture(4 * kCellW, kCellH, pixels);
}

// Each test gets a fresh strip bitmap in a scratch folder and a visible borderless popup parent at
// screen (50, 40), 200 x 100. At relies on that popup having no frame, so client (x, y) is screen
// (50 + x, 40 + y).
class KitButton : public ::testing::Test {
protected:
    void SetUp() override {
        m_strip = m_dir.Path("strip.bmp");
        // An ASSERT here stops the test, because every button below loads this file.
        ASSERT_TRUE(testsupport::WriteFile(m_strip, kittest::Bmp24(Strip())));
        // A plain grey parent that records the command notifications it hears.
        m_parent.background = RGB(0xC0, 0xC0, 0xC0);
        ASSERT_TRUE(m_parent.Make(RECT{kLeft, kTop, kLeft + 200, kTop + 100}, WS_POPUP | WS_VISIBLE, u"parent"));
        // Lets the parent be created and painted before any input is injected or any snapshot is
        // taken.
        platform::PumpMessages();
    }
    void TearDown() override {
        // The guard covers a parent that failed to be made; AfxDeleteTempMaps then releases MFC's
        // temporary wrappers, such as those from FromHandle.
        if (m_parent.GetSafeHwnd()) m_parent.DestroyWindow();
        platform::PumpMessages();
        AfxDeleteTempMaps();
    }

    // The clicks the button `id` reported to the parent.
    int Clicks(UINT id) const { return m_parent.Count(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); }
    // Screen point of the client point (x, y) of the parent.
    static POINT At(int x, int y) { return POINT{kLeft + x, kTop + y}; }
    // Pumping after the injection lets the button handle the press and release before the test
    // looks at its state.
    void Click(int x, int y) {
        platform::InjectClick(At(x, y));
        platform::PumpMessages();
    }
    void Mouse(platform::MouseAction action, int x, int y) {
        platform::InjectMouse(action, At(x, y));
        platform::PumpMessages();
    }

    // The parent with its children as the user sees it now.
    testsupport::Image Snapshot() {
        // Pumps first so pending paints reach the picture.
        platform::PumpMessages();
        const std::string png = m_dir.Path("shot.png");
        testsupport::Image image;
        // Goes through a PNG file in the scratch folder, which each call overwrites.
        EXPECT_TRUE(platform::SnapshotWindowPng(m_parent.GetSafeHwnd(), png));
        EXPECT_TRUE(testsupport::ReadPng(png, &image));
        // With KIT_SNAPSHOT_DIR set the last picture of each test is kept to be looked at.
        if (const char* keep = std::getenv("KIT_SNAPSHOT_DIR")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            // The file is named after the test and overwritten, so only the last snapshot of each
            // test survives a run.
            std::filesystem::copy_file(png, std::string(keep) + "/kit-button-" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return image;
    }
    // Which strip cell fills the 20 x 10 box at (x, y) of the snapshot; -1
    // when it is no single cell.
    int CellAt(const testsupport::Image& image, int x, int y) {
        // The top byte is masked off, so only the RGB part is compared.
        const uint32_t first = image.at(x, y) & 0xFFFFFF;
        // Every pixel of the 20 x 10 box must equal the first one; a single stray pixel, such as
        // an edge of parent grey, gives -1.
        for (int j = 0; j < kCellH; ++j)
            for (int i = 0; i < kCellW; ++i)
                if ((image.at(x + i, y + j) & 0xFFFFFF) != first) return -1;
        // A uniform box counts only when its colour is one of the four cells; parent grey or any
        // other colour gives -1.
        for (int c = 0; c < 4; ++c)
            if (first == kCell[c]) return c;
        return -1;
    }

    static constexpr int kLeft = 50, kTop = 40;
    // Double clicks are told from two clicks on this clock alone.
    platform::ScopedManualClock m_clock;
    testsupport::ScratchDir m_dir{"kit"};
    std::string m_strip;
    // Only WM_COMMAND is recorded, and Clicks counts those by id and BN_CLICKED.
    testsupport::MessageRecorder m_parent{testsupport::Only({WM_COMMAND})};
};

TEST_F(KitButton, AnEightyPixelStripGivesATwentyPixelButtonAtItsPlace) {
    COD::CODNormalButton button;
    // The button is placed at client (30, 20) with key colour 0xFF00FF, and 1 means it loaded; its
    // size comes from the strip, 80 / 4 = 20 wide and 10 high.
    ASSERT_EQ(button.LoadButton(m_strip.c_str(), 30, 20, &m_parent, 101, 0, 0xFF00FF, 1), 1);
    EXPECT_EQ(button.GetWidth(), 20);
    EXPECT_EQ(button.GetHeight(), 10);
    CRect r;
    button.GetWindowRect(&r);
    m_parent.ScreenToClient(&r);
    // The window covers 30..50 by 20..30 of the parent's client area.
    EXPECT_EQ(r, CRect(30, 20, 50, 30));
    // The button is owner-drawn, so the kit paints the cell rather than the system.
    EXPECT_NE(button.GetStyle() & BS_OWNERDRAW, 0u);

    // SetPlace keeps the size: moved to (60, 5), it covers 60..80 by 5..15.
    button.SetPlace(60, 5);
    EXPECT_EQ(button.GetPlaceX(), 60);
    EXPECT_EQ(button.GetPlaceY(), 5);
    button.GetWindowRect(&r);
    m_parent.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(60, 5, 80, 15));

    COD::CODNormalButton missing;
    // A missing bitmap returns 0 and no window is created.
    EXPECT_EQ(missing.LoadButton(m_dir.Path("none.bmp").c_str(), 0, 0, &m_parent, 102, 0, 0xFF00FF, 1), 0);
    EXPECT_EQ(missing.GetSafeHwnd(), nullptr);
}

TEST_F(KitButton, NormalButtonDrawsTheCellOfItsStateIntoTheParent) {
    COD::CODNormalButton button;
    ASSERT_EQ(button.LoadButton(m_strip.c_str(), 30, 20, &m_parent, 101, 0, 0xFF00FF, 1), 1);
    COD::CODNormalButton other;  // the mouse goes here to leave the first
    ASSERT_EQ(other.LoadButton(m_strip.c_str(), 120, 60, &m_parent, 102, 0, 0xFF00FF, 1), 1);

    // At rest, the box at the button's place shows cell 0.
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 0) << "normal";
    // The pixel just left of the place is still the parent fill.
    EXPECT_EQ(Snapshot().at(29, 20) & 0xFFFFFF, kParentFill) << "nothing drawn outside the place";

    // (35, 25) lies inside the button's 30..50 by 20..30.
    Mouse(platform::MouseAction::Move, 35, 25);
    EXPECT_EQ(button.IsHover(), 1);
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 1) << "mouse over";

    Mouse(platform::MouseAction::LeftDown, 35, 25);
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 2) << "mouse over and pressed";
    Mouse(platform::MouseAction::LeftUp, 35, 25);
    // The release over the button sends exactly one BN_CLICKED.
    EXPECT_EQ(Clicks(101), 1);
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 1) << "released, still over";

    // (125, 65) falls inside `other` (120..140 by 60..70), so the first button loses the mouse by
    // its entering another window.
    Mouse(platform::MouseAction::Move, 125, 65);
    EXPECT_EQ(button.IsHover(), 0) << "the mouse left";
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 0);

    // The test invalidates explicitly so the snapshot shows the new state.
    button.SetSelected(1);
    button.Invalidate();
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 3) << "selected without the mouse";
    Mouse(platform::MouseAction::Move, 35, 25);
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 1) << "selected under the mouse";
    Mouse(platform::MouseAction::Move, 125, 65);

    button.SetSelected(0);
    button.EnableWindow(FALSE);
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 3) << "disabled";
    Mouse(platform::MouseAction::Move, 35, 25);
    Mouse(platform::MouseAction::LeftDown, 35, 25);
    // Disabled keeps cell 3 even with hover and a press.
    EXPECT_EQ(CellAt(Snapshot(), 30, 20), 3) << "disabled whatever the mouse does";
    Mouse(platform::MouseAction::LeftUp, 35, 25);
    // The count stays at 1, so the disabled button sent no click.
    EXPECT_EQ(Clicks(101), 1);

    // Moved through SetPlace the cell follows the button.
    button.EnableWindow(TRUE);
    // The mouse is moved away first, so the button is not hovered at its new place and shows cell
    // 0.
    Mouse(platform::MouseAction::Move, 125, 65);
    button.SetPlace(70, 20);
    // The parent repaint clears the old place; (35, 25) must then be parent fill.
    m_parent.Invalidate();
    const testsupport::Image moved = Snapshot();
    EXPECT_EQ(CellAt(moved, 70, 20), 0);
    EXPECT_EQ(moved.at(35, 25) & 0xFFFFFF, kParentFill);
}

TEST_F(KitButton, CheckBoxClicksToggleAndNotifyTheParent) {
    COD::CODCheckButton box;
    // The check box loads with key 0 rather than 0xFF00FF.
    ASSERT_EQ(box.LoadButton(m_strip.c_str(), 10, 10, &m_parent, 201, 0, 0, 1), 1);
    EXPECT_EQ(box.IsChecked(), 0);
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 0);

    Click(15, 15);
    EXPECT_EQ(box.IsChecked(), 1);
    EXPECT_EQ(Clicks(201), 1);
    // BM_GETCHECK answers from the kit's own checked state.
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1);
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 1) << "checked";

    // A double click is two presses: the box toggles twice.
    m_clock->Advance(5000);
    Click(15, 15);
    Click(15, 15);
    EXPECT_EQ(box.IsChecked(), 1) << "double click toggles twice";
    EXPECT_EQ(Clicks(201), 3);

    box.EnableWindow(FALSE);
    // Disabling repaints in the checked-and-disabled cell 2; SetCheck(0) then gives cell 3 without
    // the mouse.
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 2) << "checked and disabled";
    box.SetCheck(0);
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 3) << "unchecked and disabled";
    // Advanced again so this click is judged on its own.
    m_clock->Advance(5000);
    Click(15, 15);
    EXPECT_EQ(box.IsChecked(), 0) << "a disabled box ignores the mouse";
}

TEST_F(KitButton, CheckMessagesKeepTheKitsOwnState) {
    COD::CODCheckButton box;
    ASSERT_EQ(box.LoadButton(m_strip.c_str(), 10, 10, &m_parent, 201, 0, 0, 1), 1);
    struct Case { WPARAM state; int checked; };
    // BM_SETCHECK returns 0 each time. BST_CHECKED and BST_INDETERMINATE both leave the box
    // checked; BST_UNCHECKED and the unknown 7 leave it unchecked.
    for (Case c : {Case{BST_CHECKED, 1}, Case{BST_UNCHECKED, 0}, Case{BST_INDETERMINATE, 1}, Case{7, 0}}) {
        EXPECT_EQ(box.SendMessage(BM_SETCHECK, c.state), 0) << c.state;
        EXPECT_EQ(box.IsChecked(), c.checked) << c.state;
        EXPECT_EQ(box.SendMessage(BM_GETCHECK), c.checked) << c.state;
    }
}

TEST_F(KitButton, RadioButtonStaysCheckedWhenClickedAgain) {
    COD::CODRadioButton radio;
    ASSERT_EQ(radio.LoadButton(m_strip.c_str(), 10, 10, &m_parent, 301, 0, 0, 1), 1);
    // The clock advances before each click so none pairs into a double click; every click still
    // notifies the parent, giving 3.
    for (int i = 0; i < 3; ++i) {
        m_clock->Advance(5000);
        Click(15, 15);
        EXPECT_EQ(radio.IsChecked(), 1) << "click " << i;
    }
    EXPECT_EQ(Clicks(301), 3);
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 1);
    radio.SetCheck(0);  // the parent clears the others of a group
    EXPECT_EQ(CellAt(Snapshot(), 10, 10), 0);
}

TEST_F(KitButton, ToolTipNeedsAText) {
    COD::CODNormalButton button;
    ASSERT_EQ(button.LoadButton(m_strip.c_str(), 30, 20, &m_parent, 101, 0, 0xFF00FF, 1), 1);
    // Empty and null text both return 0 and create no tooltip control.
    EXPECT_EQ(button.SetToolTipText(""), 0);
    EXPECT_EQ(button.SetToolTipText(nullptr), 0);
    EXPECT_EQ(button.GetToolTip(), nullptr) << "no tooltip made for nothing";
    EXPECT_EQ(button.SetToolTipText("\xB9\xD8\xB1\xD5"), 1);  // "关闭" in code page 936
    ASSERT_NE(button.GetToolTip(), nullptr);
    // A real text creates the tooltip with exactly one tool.
    EXPECT_EQ(button.GetToolTip()->GetToolCount(), 1);
}

TEST_F(KitButton, TextButtonDrawsItsTextOnWhiteAndNothingWithoutText) {
    // The hand cursor is the program's resource, found from its folder.
    testsupport::InFolder folder(KIT_INSTALL_DIR);
    COD::CODTextButton link;
    // The text button takes its text, its place (10, 10), the parent, id 401 and a blue text
    // colour; its size comes from the text, so the test asserts only that it is not empty.
    ASSERT_EQ(link.LoadButton("abc", 10, 10, &m_parent, 401, RGB(0, 0, 255), 1), 1);
    ASSERT_GT(link.GetWidth(), 0);
    ASSERT_GT(link.GetHeight(), 0);
    LOGFONTW normal{}, hover{};
    // Both fonts must be real GDI objects: the normal one is not underlined, the hover one is.
    ASSERT_NE(::GetObjectW(link.GetNormalFont().GetSafeHandle(), sizeof normal, &normal), 0);
    ASSERT_NE(::GetObjectW(link.GetHoverFont().GetSafeHandle(), sizeof hover, &hover), 0);
    EXPECT_FALSE(normal.lfUnderline);
    EXPECT_TRUE(hover.lfUnderline);
    // The hand shows over the link.
    Mouse(platform::MouseAction::Move, 12, 12);
    // Over the link the cursor is neither the system arrow nor null.
    EXPECT_NE(platform::CurrentCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_NE(platform::CurrentCursor(), nullptr);
    // The mouse leaves before the snapshot, so the link is drawn in its resting state.
    Mouse(platform::MouseAction::Move, 150, 80);

    // Counts the pixels of one colour inside the link's box at (10, 10).
    auto count = [&](const testsupport::Image& image, uint32_t colour) {
        int n = 0;
        for (int y = 10; y < 10 + link.GetHeight(); ++y)
            for (int x = 10; x < 10 + link.GetWidth(); ++x) n += (image.at(x, y) & 0xFFFFFF) == colour;
        return n;
    };
    const testsupport::Image drawn = Snapshot();
    EXPECT_GT(count(drawn, 0x0000FF), 0) << "the text in its colour";
    EXPECT_GT(count(drawn, 0xFFFFFF), 0) << "on white";
    // No parent grey is left in the box, so the button painted all of it.
    EXPECT_EQ(count(drawn, kParentFill), 0);

    link.SetBtnText("");
    m_parent.Invalidate();
    const testsupport::Image empty = Snapshot();
    // With empty text every pixel of the box is still parent grey, so nothing was painted.
    EXPECT_EQ(count(empty, kParentFill), link.GetWidth() * link.GetHeight()) << "nothing drawn without text";
}

}  // namespace
