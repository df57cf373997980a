/*
 * Reads the TAB-separated face, action and phrase tables and writes phrase files back. Each loader
 * splits the text into rows that hold only the cells they really have. A Fill step then turns the
 * rows into records and skips, with a log line, any row too short for its table. Faces keep their
 * row index as their picture cell, which lets FindCell binary-search them. A game's phrase file is
 * taken from its config only after a path check.
 */
#include "ChatTables.h"

#include "Base/FileUtil.h"
#include "Base/ZDebug.h"
#include "Base/ZExcelTXT.h"
#include "Base/ZFile.h"
#include "HallPaths.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <cstring>

namespace {

using Row = std::vector<std::string>;

// Every row of the text, with the cells it really has (a short row is not
// padded, so its width can be checked).
std::vector<Row> SplitRows(ZExcelTXT& text) {
    // Cells collect in `row` until a cell comes back marked CELL_ROW, which closes the row; a null
    // cell is stored as an empty string.
    std::vector<Row> rows;
    Row row;
    for (;;) {
        unsigned long kind;
        const char* cell = text.Read(kind);
        if (kind == ZExcelTXT::CELL_END) break;
        row.emplace_back(cell ? cell : "");
        if (kind == ZExcelTXT::CELL_ROW) {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    return rows;
}

bool LoadRows(ZExcelTXT& text, const char* path, std::vector<Row>& rows) {
    rows.clear();
    // On a null path or a failed load, `rows` stays empty, so the Fill step that follows still
    // runs and empties the table.
    if (!path || text.Load(path) != ZOK) return false;
    rows = SplitRows(text);
    return true;
}

bool LoadRowsMemory(ZExcelTXT& text, const void* data, size_t size, std::vector<Row>& rows) {
    rows.clear();
    if (text.LoadMemory(data, size) != ZOK) return false;
    rows = SplitRows(text);
    return true;
}

void FillFaces(const std::vector<Row>& rows, const char* name, int& count, std::vector<ChatFace>& faces) {
    faces.clear();
    // The count includes skipped rows. With rows 0 and 2 good and row 1 one cell short, the count
    // is 3 and the faces carry cells 0 and 2.
    count = static_cast<int>(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.size() < 2 || row[0].empty()) {
            Debug("ChatFaceTable(%s): row %u skipped (%u cells, a face needs a code and its picture)", name,
                  unsigned(r + 1), unsigned(row.size()));
            continue;
        }
        faces.push_back(ChatFace{static_cast<int>(r), row[0], row[1]});
    }
}

void FillActions(const std::vector<Row>& rows, const char* name, std::vector<ChatAction>& actions) {
    actions.clear();
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.size() < 3) {
            Debug("ChatActionTable(%s): row %u skipped (%u cells, an action needs 3)", name, unsigned(r + 1),
                  unsigned(row.size()));
            continue;
        }
        actions.push_back(ChatAction{row[0], row[1], row[2]});
    }
}

void FillPhrases(const std::vector<Row>& rows, std::vector<std::string>& out) {
    out.clear();
    for (const Row& row : rows)
        if (!row.empty() && !row[0].empty()) out.push_back(row[0]);
}

}  // namespace

// ---- faces ---------------------------------------------------------------

bool ChatFaceTable::Load(const char* path) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRows(text, path, rows);
    // Fill runs even when loading failed, so a failed load leaves an empty table rather than the
    // old faces; the generation still moves on.
    FillFaces(rows, path ? path : "", m_rows, m_faces);
    ++m_generation;
    return ok;
}

bool ChatFaceTable::LoadMemory(const void* data, size_t size, const char* name) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRowsMemory(text, data, size, rows);
    FillFaces(rows, name ? name : "", m_rows, m_faces);
    ++m_generation;
    return ok;
}

void ChatFaceTable::Clear() {
    m_rows = 0;
    m_faces.clear();
    ++m_generation;
}

const ChatFace* ChatFaceTable::FindCell(int cell) const {
    // Faces are in cell order, with gaps where rows were skipped.
    size_t lo = 0, hi = m_faces.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (m_faces[mid].cell < cell)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_faces.size() && m_faces[lo].cell == cell ? &m_faces[lo] : nullptr;
}

ChatFaceTable& GetChatFaceTable() {
    // The static's initializer runs once, on the first call. The Load result is not checked, so an
    // unreadable file leaves the table empty for the rest of the process.
    static ChatFaceTable table = [] {
        ChatFaceTable t;
        t.Load("chat\\Face.txt");
        return t;
    }();
    return table;
}

// ---- actions -------------------------------------------------------------

bool ChatActionTable::Load(const char* path) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRows(text, path, rows);
    FillActions(rows, path ? path : "", m_actions);
    return ok;
}

bool ChatActionTable::LoadMemory(const void* data, size_t size, const char* name) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRowsMemory(text, data, size, rows);
    FillActions(rows, name ? name : "", m_actions);
    return ok;
}

const std::string* ChatActionTable::TextOfLine(int line) const {
    if (line < 0 || static_cast<size_t>(line / 2) >= m_actions.size()) return nullptr;
    const ChatAction& action = m_actions[static_cast<size_t>(line / 2)];
    return line % 2 == 0 ? &action.first : &action.second;
}

// ---- phrases -------------------------------------------------------------

namespace ChatPhrases {

bool Read(const char* path, std::vector<std::string>& out) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRows(text, path, rows);
    FillPhrases(rows, out);
    return ok;
}

bool ReadMemory(const void* data, size_t size, const char*, std::vector<std::string>& out) {
    ZExcelTXT text;
    std::vector<Row> rows;
    const bool ok = LoadRowsMemory(text, data, size, rows);
    FillPhrases(rows, out);
    return ok;
}

bool Write(const char* path, const std::vector<std::string>& phrases) {
    if (!path || !*path) return false;
    std::string body;
    for (const std::string& phrase : phrases) {
        body += phrase;
        body += "\r\n";
    }
    // The content goes first to `path` plus ".new", so the real file is replaced only after a
    // complete write.
    const std::string temp = std::string(path) + ".new";
    {
        ZFile file;
        if (file.Open(temp.c_str(), 2) != ZOK) return false;
        const DWORD written = body.empty() ? 0 : file.Write(body.data(), static_cast<DWORD>(body.size()));
        file.Close();
        if (written != body.size()) {
            Debug("ChatPhrases::Write(%s): short write, the file is kept as it was", path);
            DeleteFileA(temp.c_str());
            return false;
        }
    }
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite the old file. On failure the temporary
    // file is removed and `path` keeps its old content.
    if (!MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        Debug("ChatPhrases::Write(%s): cannot replace the file (error %u)", path, unsigned(GetLastError()));
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

bool IsInsideGame(const std::string& gameDir, const std::string& path) {
    // The installation's own path rules first: relative, no "..", no
    // wildcard or control character.
    if (!IsInstallationPath(path, 127)) return false;
    if (gameDir.empty()) return true;
    // `path` needs the folder, a separator and at least one more byte. For gameDir "cards",
    // "cards\" fails here and "cardsx\a" fails at the separator test.
    if (path.size() <= gameDir.size() + 1) return false;
    const char separator = path[gameDir.size()];
    if (separator != '\\' && separator != '/') return false;
    // Folder names compare as the file layer looks them up: ASCII case
    // folded, double-byte characters as they are.
    return platform::EqualsNoCaseAnsi(path.substr(0, gameDir.size()), gameDir);
}

std::string PathFromConfig(const char* configPath) {
    if (!configPath || !*configPath) return std::string();
    const std::string config = configPath;
    const size_t slash = config.find_last_of("\\/");
    // For "cards\config.txt" the game folder is "cards". A config with no folder gives an empty
    // folder, which IsInsideGame accepts for any installation path.
    const std::string gameDir = slash == std::string::npos ? std::string() : config.substr(0, slash);
    ZExcelTXT text;
    std::vector<Row> rows;
    if (!LoadRows(text, configPath, rows)) return std::string();
    for (const Row& row : rows) {
        // Only the first "chatScript" row with two cells counts: a refused path returns empty
        // without looking at later rows.
        if (row.size() < 2 || row[0] != "chatScript") continue;
        if (IsInsideGame(gameDir, row[1])) return row[1];
        Debug("ChatPhrases: %s names a phrase file outside its game (%s): not used", configPath, row[1].c_str());
        return std::string();
    }
    return std::string();
}

}  // namespace ChatPhrases
