// A user's standing: member-type names, the texts of the strong box's
// result codes, and the exported value class UserLevel. Texts are code
// page 936.
#pragma once

#include "Base/ZType.h"

#include <memory>
#include <string>
#include <vector>

class CDC;

// "普通会员" ... "慈善特使" for codes 1-8, else "普通玩家".
const char* GetMemberTypeName(int code);
// The strong box's text for a result code, with "%s" where the caller puts
// the box's name; any other code gives the general failure text.
const char* GetStrongBoxResultText(int code);
// The same with `storeName` in place of every "%s" (no printf: the name is
// text, never a format).
std::string FormatStrongBoxResult(int code, const char* storeName);

// The level-name table of a game. Copies share one table, which lives as
// long as the last copy (a copy never frees what another still uses).
class UserLevel {
public:
    UserLevel() = default;
    virtual ~UserLevel() = default;
    UserLevel(const UserLevel&) = default;
    UserLevel& operator=(const UserLevel&) = default;

    // Takes the names of levels 1, 2, ...
    void SetLevels(std::vector<std::string> names);
    uint32 GetLevelNums() const { return m_count; }
    // The name of level `level` (from 1), or null.
    const char* GetLevelName(uint32 level) const;

    // The badge of member type 1-8 (a 16-pixel cell of bitmap resource
    // 142, key magenta) at (x, y); other types draw nothing.
    static void DrawLevelChar(CDC* dc, int x, int y, int type);
    // The experience bar at (x, y): the empty bar, its filled part
    // (current / maximum of 216 pixels), the level label and number from
    // "WinMain\levelchar.bmp" and the text "current / maximum". Nothing
    // unless current <= maximum and 1 <= level <= 40, or while either
    // skin file is missing (tried again at the next call). `spare` is unused.
    static void DrawExpBar(CDC* dc, int x, int y, int spare, int maximum, int current, int level);

private:
    std::shared_ptr<const std::vector<std::string>> m_data;
    uint32 m_count = 0;
};

// Tests: forgets the loaded skin pictures, so the next drawing loads them again.
void ResetLevelArtForTests();
