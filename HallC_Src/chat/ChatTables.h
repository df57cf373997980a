// The chat panels' small text tables, read from TAB-separated files of the
// installation (rows ended by CR LF, code page 936):
// - faces, "chat\face.txt": face code (what the input gets and the line
//   carries) and the HTML that replaces the code on the chat page; row r is
//   cell r of the picture "chat\images\face.bmp";
// - actions, "chat\action.txt": command, first text, second text;
// - phrases: one phrase per line, in the file a game's "config.txt" names
//   in its row "chatScript".
//
// A row with fewer cells than its table needs is skipped with a log line,
// so nothing ever reads a cell a row does not have. A face row keeps its
// place, so the picture cell and the row stay paired when rows around it
// are bad.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ChatFace {
    int cell = 0;      // the row in the file: the cell of the face picture
    std::string code;  // column 0, never empty
    std::string html;  // column 1
};

class ChatFaceTable {
public:
    // A code longer than this is kept for the page but cannot be picked.
    static constexpr size_t kMaxCodeBytes = 16;

    // Reads `path` (a system path, looked up case-insensitively), replacing
    // what was loaded. false when it cannot be read (the table is empty).
    bool Load(const char* path);
    bool LoadMemory(const void* data, size_t size, const char* name);
    void Clear();

    // Rows of the file, skipped ones included: the number of cells the
    // picture offers.
    int GetRowCount() const { return m_rows; }
    // The usable faces in file order: the order the page replaces them in.
    const std::vector<ChatFace>& GetFaces() const { return m_faces; }
    // The face of picture cell `cell`, or null when that row was skipped
    // or lies outside the file.
    const ChatFace* FindCell(int cell) const;
    // Changes with every Load, LoadMemory and Clear: a cache built from the
    // faces is stale when this differs.
    unsigned GetGeneration() const { return m_generation; }

private:
    unsigned m_generation = 0;
    int m_rows = 0;
    std::vector<ChatFace> m_faces;
};

// The process-wide face table the chat page replaces codes with: the same
// file as the picker's, spelt "chat\Face.txt" (one file through the file
// layer's case lookup). Loaded on first use from the current directory,
// which the program sets to its installation; window thread only.
ChatFaceTable& GetChatFaceTable();

struct ChatAction {
    std::string command;  // column 0
    std::string first;    // column 1
    std::string second;   // column 2
};

class ChatActionTable {
public:
    bool Load(const char* path);
    bool LoadMemory(const void* data, size_t size, const char* name);
    void Clear() { m_actions.clear(); }

    const std::vector<ChatAction>& GetActions() const { return m_actions; }
    // The action list shows two lines per row: line 2r the command with
    // its first text, line 2r+1 the second text. The text line `line`
    // picks, or null outside the list.
    const std::string* TextOfLine(int line) const;

private:
    std::vector<ChatAction> m_actions;
};

// Phrase files. Every function takes system paths.
namespace ChatPhrases {

// The longest phrase in bytes of code page 936.
constexpr size_t kMaxBytes = 128;

// The phrases of `path`, in file order; empty lines are no phrases. false
// when the file cannot be read (out is then empty).
bool Read(const char* path, std::vector<std::string>& out);
bool ReadMemory(const void* data, size_t size, const char* name, std::vector<std::string>& out);

// Writes the phrases, each ended by CR LF, into a temporary file beside
// `path` and renames it over `path`, so a failed write leaves the old file
// whole. The folder must exist. false (logged) on any failure.
bool Write(const char* path, const std::vector<std::string>& phrases);

// The phrase file a game's "config.txt" names (`configPath`, e.g.
// "cards\config.txt"): column 1 of the row "chatScript". It is accepted
// only as a relative path inside the game's folder (the folder of
// `configPath`): no root, no drive, no ".." component, no wildcard or
// control character. Empty when the row is missing or the path refused
// (logged).
std::string PathFromConfig(const char* configPath);
// The same check on a path already read: true when `path` lies inside
// `gameDir` (a relative folder, empty for the installation itself).
bool IsInsideGame(const std::string& gameDir, const std::string& path);

}  // namespace ChatPhrases
