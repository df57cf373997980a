// A small four-seat game for the grid's tests and benchmark: "grid\" with
// config.txt, the seat layout, a level table of three levels and the table
// and avatar pictures, written into the current folder.
#pragma once

#include <string>
#include <vector>

namespace gridtest {

constexpr int kCellW = 180;
constexpr int kCellH = 170;

struct GameFiles {
    int seats = 4;
    std::string maxUsers = "4";
    std::vector<std::string> extraConfigRows;
    bool match = false;
};

void WriteGame(const GameFiles& files);

}  // namespace gridtest
