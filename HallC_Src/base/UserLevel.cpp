/*
 * Builds level tables from TAB tables or from name lists, and finds the level of a value. Both
 * Init overloads and SetLevels end in Take, which installs a fresh shared table, so copies that
 * hold the old table keep it. Lookup serves GetUserLevel and GetUserLevelLogo. Names are cut by
 * GbkFitLength and bounds are read by ParseLevelNumber.
 */
#include "UserLevel.h"

#include "HallText.h"

#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Base/ZWordParser.h"

#include <cstring>
#include <limits>

const char* GetMemberTypeName(int code) {
    static const char* const kNames[] = {"普通会员", "高级会员", "超级会员", "钻石会员",
                                         "至尊会员", "爱心天使", "慈善天使", "慈善特使"};
    // Codes outside 1-8, including 0 and negative codes, give the general player name.
    if (code >= 1 && code <= 8) return HallGbk(kNames[code - 1]);
    return HallGbk("普通玩家");
}

size_t GbkFitLength(std::string_view text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        // A lead byte at the very end has no trail byte and counts as one byte. Example: "a"
        // followed by a two-byte character, with maxBytes 2, gives 1, because the character would
        // end at byte 3.
        const size_t width = static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size() ? 2 : 1;
        if (at + width > maxBytes) break;
        at += width;
    }
    return at;
}

bool ParseLevelNumber(const char* text, int32& out) {
    if (!text) return false;
    ZWordParser parser;
    ZParserObject value{};
    const uint32 kind = parser.Parse(value, text);
    // The parser wraps long numbers and takes anything after a '-': check
    // the digits and the range here.
    const char* digits = kind == ZPARSE_INT ? text + 1 : text;
    if (kind != ZPARSE_UINT && kind != ZPARSE_INT) return false;
    if (kind == ZPARSE_INT && *digits == '\0') return false;
    int64_t v = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // One past the int32 maximum is let through so that "-2147483648" can be read; the range
        // check after negation refuses that value when it has no '-'.
        if (v > int64_t(std::numeric_limits<int32>::max()) + 1) return false;
    }
    if (kind == ZPARSE_INT) v = -v;
    if (v > std::numeric_limits<int32>::max() || v < std::numeric_limits<int32>::min()) return false;
    out = static_cast<int32>(v);
    return true;
}

namespace {

bool BlankRow(const ZExcelTable& table, int y) {
    for (int x = 0; x < table.GetCol(); ++x) {
        const char* cell = table.GetData(x, y);
        if (cell && *cell) return false;
    }
    return true;
}

}  // namespace

int UserLevel::Init(const char* file, int second) {
    ZExcelTable table;
    table.Load(file ? file : "");
    return Init(table, second, file ? file : "");
}

int UserLevel::Init(const ZExcelTable& table, int second, const char* name) {
    const int rows = table.GetRow();
    const int tableCols = table.GetCol();
    int columns = 2;
    const int maxcolsRow = table.Find_Y(0, "maxcols");
    int32 declared = 0;
    if (maxcolsRow >= 0 && tableCols > 1 && ParseLevelNumber(table.GetData(1, maxcolsRow), declared))
        columns = declared < tableCols ? declared : tableCols;
    const bool useSecond = second != 0 && columns == 3;

    std::vector<Level> levels;
    for (int y = 0; y < rows; ++y) {
        // Only the first "maxcols" row is known by its index; the strcmp below drops any other.
        if (y == maxcolsRow || BlankRow(table, y)) continue;
        const char* title = table.GetData(0, y);
        if (std::strcmp(title, "maxcols") == 0) continue;
        Level level{};
        const std::string_view nameText(title);
        // At most 63 bytes are copied, and Level{} zeroed the rest, so szName stays terminated.
        std::memcpy(level.szName, title, GbkFitLength(nameText, NAME_SIZE - 1));
        if (useSecond) {
            if (!ParseLevelNumber(table.GetData(2, y), level.lBound)) {
                Take({});
                return ZRet(0, "UserLevel::Init(%s) row %d: bad bound", name, y + 1);
            }
        } else if (tableCols < 2 || !ParseLevelNumber(table.GetData(1, y), level.lBound)) {
            break;  // the levels read so far stand
        }
        if (!levels.empty() && level.lBound < levels.back().lBound) {
            Take({});
            return ZRet(0, "UserLevel::Init(%s) row %d: bound below the one before", name, y + 1);
        }
        levels.push_back(level);
    }
    Take(std::move(levels));
    return 1;
}

void UserLevel::Take(std::vector<Level> levels) {
    m_count = static_cast<uint32>(levels.size());
    // A new table is made each time and never changed in place, so copies that still share the old
    // table are unaffected.
    m_data = std::make_shared<const std::vector<Level>>(std::move(levels));
}

int UserLevel::Lookup(long value) const {
    if (!m_data || m_count == 0) return -1;
    const std::vector<Level>& l = *m_data;
    const uint32 n = m_count;
    if (n == 1) return 0;
    // Finds i with l[i].lBound <= value < l[i+1].lBound. With bounds 0, 10, 10, 20 and value 10,
    // the ranges for i 0 and 1 are empty, so the result is 2.
    for (uint32 i = 0; i + 1 < n; ++i)
        if (l[i].lBound <= value && value < l[i + 1].lBound) return static_cast<int>(i);
    // Values below the first bound count as the first level, and values at or above the last bound
    // count as the last level.
    if (value < l[0].lBound) return 0;
    if (value >= l[n - 1].lBound) return static_cast<int>(n - 1);
    return -1;
}

const char* UserLevel::GetUserLevel(long value) const {
    const int level = Lookup(value);
    return level < 0 ? HallGbk("未定义") : (*m_data)[size_t(level)].szName;
}

int UserLevel::GetUserLevelLogo(long value) const {
    const int level = Lookup(value);
    return level < 0 ? 0 : level;
}

const UserLevel::Level* UserLevel::GetLevel(uint32 index) const {
    return m_data && index < m_count ? &(*m_data)[index] : nullptr;
}

void UserLevel::SetLevels(std::vector<std::string> names) {
    std::vector<Level> levels;
    for (const std::string& name : names) {
        Level level{};
        std::memcpy(level.szName, name.data(), GbkFitLength(name, NAME_SIZE - 1));
        levels.push_back(level);
    }
    Take(std::move(levels));
}

const char* UserLevel::GetLevelName(uint32 level) const {
    // Level numbers start at 1, so 0 and any number past the count give null.
    if (!m_data || level == 0 || level > m_data->size()) return nullptr;
    return (*m_data)[level - 1].szName;
}
