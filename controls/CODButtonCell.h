// Which cell of a four-cell button strip a kit button shows (cell width =
// strip width / 4):
//
//   cell  normal push button                      check box / radio button
//   0     normal                                  unchecked
//   1     mouse over                              checked
//   2     mouse over and pressed                  checked and disabled
//   3     disabled, or selected without the mouse unchecked and disabled
#pragma once

namespace COD {

// A disabled button shows cell 3 whatever the mouse does; a selected one
// shows cell 3 until the mouse enters it, then behaves like any other.
constexpr int NormalButtonCell(bool disabled, bool pressed, bool hover, bool selected) {
    if (disabled) return 3;
    if (hover) return pressed ? 2 : 1;
    return selected ? 3 : 0;
}

constexpr int CheckButtonCell(bool checked, bool disabled) {
    if (disabled) return checked ? 2 : 3;
    return checked ? 1 : 0;
}

// The left edge of `cell` in a strip `stripWidth` pixels wide.
constexpr int ButtonCellX(int stripWidth, int cell) { return (stripWidth / 4) * cell; }

}  // namespace COD
