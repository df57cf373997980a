// The strip cell each kind of kit button shows.
#include "controls/CODButtonCell.h"

#include <gtest/gtest.h>

namespace {

// Reading the table: disabled always gives cell 3; otherwise the mouse decides first, so hover
// alone gives 1 and hover while pressed gives 2. A press without hover falls back to 0. Selected
// gives 3 only when the mouse is away; under the mouse a selected button behaves like any other.
TEST(KitButtonCell, NormalButtonsFollowDisabledHoverPressedAndSelected) {
    struct Case { bool disabled, pressed, hover, selected; int cell; const char* why; };
    const Case cases[] = {
        {false, false, false, false, 0, "normal"},
        {false, false, true, false, 1, "mouse over"},
        {false, true, true, false, 2, "mouse over and pressed"},
        {false, true, false, false, 0, "pressed with the mouse gone"},
        {true, false, false, false, 3, "disabled"},
        {true, true, true, true, 3, "disabled whatever the mouse does"},
        {false, false, false, true, 3, "selected without the mouse"},
        {false, false, true, true, 1, "selected under the mouse: like any other"},
        {false, true, true, true, 2, "selected, pressed under the mouse"},
    };
    for (const Case& c : cases) EXPECT_EQ(COD::NormalButtonCell(c.disabled, c.pressed, c.hover, c.selected), c.cell) << c.why;
}

TEST(KitButtonCell, CheckButtonsFollowCheckedAndDisabled) {
    struct Case { bool checked, disabled; int cell; };
    // Each of the four checked/disabled combinations has its own cell: unchecked 0, checked 1,
    // checked and disabled 2, unchecked and disabled 3.
    for (Case c : {Case{false, false, 0}, Case{true, false, 1}, Case{true, true, 2}, Case{false, true, 3}})
        EXPECT_EQ(COD::CheckButtonCell(c.checked, c.disabled), c.cell) << c.checked << c.disabled;
    // An 80-pixel strip gives 20-pixel cells.
    EXPECT_EQ(COD::ButtonCellX(80, 0), 0);
    // Cell 3 of an 80-pixel strip starts at 3 x 20 = 60.
    EXPECT_EQ(COD::ButtonCellX(80, 3), 60);
    // An 81-pixel strip still places cell 1 at 20, so the spare pixel does not widen the cells.
    EXPECT_EQ(COD::ButtonCellX(81, 1), 20);
}

}  // namespace
