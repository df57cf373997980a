// The room's files from downloaded game packages and the downloaded
// advertisement list: a game's "config.txt" and seat layout through the
// table grid's readers, level tables through UserLevel, and "urllist.ini"
// items through the room window's formatter. The first byte picks the
// reader and its flags; the rest is the file body (or the item).
#include "GameHallView.h"
#include "UserLevel.h"
#include "WndGameHall.h"

#include "Base/ZExcelTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckLevels(const UserLevel& levels, const uint8_t* data, size_t size) {
    const uint32 n = levels.GetLevelNums();
    for (uint32 i = 0; i < n; ++i) {
        const UserLevel::Level* level = levels.GetLevel(i);
        if (!level || std::memchr(level->szName, 0, sizeof level->szName) == nullptr) std::abort();
        if (i > 0 && levels.GetLevel(i - 1)->lBound > level->lBound) std::abort();
    }
    if (levels.GetLevel(n) != nullptr) std::abort();
    // Values from the input and the edges: every lookup lands on a level.
    long values[] = {0, -1, 1, 2147483647L, -2147483647L - 1, 0};
    if (size >= 4) {
        int32_t v;
        std::memcpy(&v, data, 4);
        values[5] = v;
    }
    for (long v : values) {
        const int index = levels.GetUserLevelLogo(v);
        if (index < 0 || (n > 0 && uint32(index) >= n) || (n == 0 && index != 0)) std::abort();
        if (!levels.GetUserLevel(v)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    if (pick % 4 == 3) {
        const std::string item(reinterpret_cast<const char*>(data) + 1, size - 1);
        const int module = pick & 0x40 ? -2147483647 - 1 : pick;
        if (WndGameHall::FormatAdItem(item, module).size() > 511) std::abort();
        return 0;
    }
    ZExcelTable table;
    table.LoadMemory(data + 1, size - 1, "fuzz");
    switch (pick % 4) {
    case 0: {
        GameHallView::TableConfig config;
        if (GameHallView::ReadTableConfig(table, (pick & 0x10) != 0, config) &&
            (config.maxUsers < 0 || config.maxUsers > GameHallView::MAX_SEATS || config.normal.empty()))
            std::abort();
        break;
    }
    case 1: {
        GameHallView::SeatLayout layout;
        const int seats = (pick >> 2) % 12;
        if (GameHallView::ReadSeatLayout(table, seats, layout) &&
            (layout.seats < 0 || layout.seats > GameHallView::MAX_SEATS))
            std::abort();
        break;
    }
    case 2: {
        UserLevel levels;
        levels.Init(table, (pick & 0x10) != 0, "fuzz");
        CheckLevels(levels, data + 1, size - 1);
        break;
    }
    default: break;
    }
    return 0;
}
