// A user's standing: member-type names and the exported value class
// UserLevel (a table of named levels, the member badges and the experience
// bar), with the character-boundary cut of its names and the number reader
// of its files. Texts are code page 936.
#pragma once

#include "HallApi.h"
#include "Base/ZType.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDC;
class ZExcelTable;

// "普通会员" ... "慈善特使" for codes 1-8, else "普通玩家".
const char* GetMemberTypeName(int code);
// The length of the longest start of `text` of at most `maxBytes` bytes that
// ends on a code page 936 character boundary (a lead byte never loses its
// trail byte).
size_t GbkFitLength(std::string_view text, size_t maxBytes);
// A value field of a file: digits, or '-' and digits, within 32 bits signed
// (an empty field is 0). False for anything else.
bool ParseLevelNumber(const char* text, int32& out);

// A table of named levels with ascending lower bounds: a game's level table
// (user lists, avatar rows) or the table grid's table-level table (stars).
// Copies share one table, which lives as long as the last copy (a copy
// never frees what another still uses).
class HALL_API UserLevel {
public:
    static constexpr size_t NAME_SIZE = 64;  // 63 bytes and the zero
    struct Level {
        int32 lBound;
        char szName[NAME_SIZE];
    };

    UserLevel() = default;
    virtual ~UserLevel() = default;
    UserLevel(const UserLevel&) = default;
    UserLevel& operator=(const UserLevel&) = default;

    // Loads a TAB table: column 0 the name, column 1 the lower bound, and a
    // second set of bounds in column 2, used when `second` is set and a
    // "maxcols" row (anywhere; never a level itself) says 3 columns. Blank
    // rows are skipped; names are cut to 63 bytes on a character boundary.
    // A bad column-1 bound ends the table there (1: the levels read so far);
    // a bad column-2 bound, or a bound below the one before, fails (0, with
    // a log line) and leaves the table empty. A file without rows gives an
    // empty table and 1.
    int Init(const char* file, int second);
    // The same from a table already loaded (`name` only for the log).
    int Init(const ZExcelTable& table, int second, const char* name);
    // The name of the level of `value`, or "未定义" when the table is empty.
    const char* GetUserLevel(long value) const;
    // The index (from 0) of the level of `value`; 0 when the table is empty.
    int GetUserLevelLogo(long value) const;
    // The level record `index` (from 0), or null.
    const Level* GetLevel(uint32 index) const;

    // Takes the names of levels 1, 2, ... (bounds 0).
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
    // -1 for no level.
    int Lookup(long value) const;
    void Take(std::vector<Level> levels);

    std::shared_ptr<const std::vector<Level>> m_data;
    uint32 m_count = 0;
};

// Tests: forgets the loaded skin pictures, so the next drawing loads them again.
void ResetLevelArtForTests();
