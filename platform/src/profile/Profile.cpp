// Profile (INI) files: a line-preserving document model, the lookups and
// edits on it, and the Windows buffer rules of the A and W calls.
#include "platform/Profile.h"

#include "file/AtomicWrite.h"
#include "file/FileError.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace {

// Profile calls of all threads go one at a time: a read-modify-write of one
// file must not interleave with another.
std::mutex& ProfileMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One line of the file as read, so a rewrite keeps everything it does not
// change byte for byte.
struct Line {
    enum class Kind { Other, Section, Key };
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

void Classify(Line& line, bool first) {
    std::string_view t(line.text);
    if (first && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);  // a UTF-8 mark
    t = Trim(t);
    line.kind = Line::Kind::Other;
    if (t.empty() || t.front() == ';') return;
    if (t.front() == '[') {
        size_t close = t.find(']');
        line.kind = Line::Kind::Section;
        line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = Line::Kind::Key;
    line.name = std::string(Trim(t.substr(0, eq)));
    std::string_view v = Trim(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    line.value = std::string(v);
}

class IniDocument {
public:
    void Parse(std::string_view data) {
        m_lines.clear();
        while (!data.empty()) {
            Line line;
            size_t nl = data.find('\n');
            std::string_view text = data.substr(0, nl);
            if (nl != std::string_view::npos) {
                if (!text.empty() && text.back() == '\r') {
                    text.remove_suffix(1);
                    line.eol = "\r\n";
                } else {
                    line.eol = "\n";
                }
                data.remove_prefix(nl + 1);
            } else {
                data = std::string_view();
            }
            line.text = std::string(text);
            Classify(line, m_lines.empty());
            m_lines.push_back(std::move(line));
        }
    }

    std::string Serialize() const {
        std::string out;
        for (const Line& l : m_lines) out += l.text + l.eol;
        return out;
    }

    // Index of the first header of `section`, or npos.
    size_t FindSection(std::string_view section) const {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].kind == Line::Kind::Section && platform::EqualsNoCaseAnsi(m_lines[i].name, section))
                return i;
        return npos;
    }

    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < m_lines.size() && m_lines[i].kind != Line::Kind::Section) ++i;
        return i;
    }

    size_t FindKey(size_t header, std::string_view key) const {
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (m_lines[i].kind == Line::Kind::Key && platform::EqualsNoCaseAnsi(m_lines[i].name, key)) return i;
        return npos;
    }

    // Names are listed once, in the spelling of their first occurrence,
    // since lookups only ever reach that one.
    std::vector<std::string> SectionNames() const {
        std::vector<std::string> names;
        for (const Line& l : m_lines)
            if (l.kind == Line::Kind::Section) AddUnique(names, l.name);
        return names;
    }

    std::vector<std::string> KeyNames(size_t header) const {
        std::vector<std::string> names;
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (m_lines[i].kind == Line::Kind::Key) AddUnique(names, m_lines[i].name);
        return names;
    }

    const Line& At(size_t i) const { return m_lines[i]; }

    void SetKey(std::string_view section, std::string_view key, std::string_view value) {
        size_t header = FindSection(section);
        if (header == npos) {
            EndLastLine();
            m_lines.push_back(MakeLine("[" + std::string(section) + "]"));
            m_lines.push_back(MakeLine(std::string(key) + "=" + std::string(value)));
            return;
        }
        size_t at = FindKey(header, key);
        if (at != npos) {
            // Keep the key as the file spells it.
            Line& line = m_lines[at];
            line.text = line.name + "=" + std::string(value);
            Classify(line, at == 0);
            return;
        }
        // After the section's last non-blank line, so blank lines that
        // separate it from the next section stay below the new key.
        size_t insert = header + 1;
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (!Trim(m_lines[i].text).empty()) insert = i + 1;
        if (insert == m_lines.size()) EndLastLine();
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert),
                       MakeLine(std::string(key) + "=" + std::string(value)));
    }

    void DeleteKey(std::string_view section, std::string_view key) {
        size_t header = FindSection(section);
        if (header == npos) return;
        size_t at = FindKey(header, key);
        if (at != npos) m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void DeleteSection(std::string_view section) {
        size_t header = FindSection(section);
        if (header == npos) return;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    static void AddUnique(std::vector<std::string>& names, const std::string& name) {
        for (const std::string& n : names)
            if (platform::EqualsNoCaseAnsi(n, name)) return;
        names.push_back(name);
    }

    // New lines take the file's line end; a new file gets CR LF.
    std::string LineEnd() const {
        for (const Line& l : m_lines)
            if (!l.eol.empty()) return l.eol;
        return "\r\n";
    }

    Line MakeLine(std::string text) const {
        Line line;
        line.text = std::move(text);
        line.eol = LineEnd();
        Classify(line, false);
        return line;
    }

    void EndLastLine() {
        if (!m_lines.empty() && m_lines.back().eol.empty()) m_lines.back().eol = LineEnd();
    }

    std::vector<Line> m_lines;
};

// What a lookup found: one text, or a list of names.
struct ProfileResult {
    bool isList = false;
    std::string text;
    std::vector<std::string> names;
    bool found = false;  // the key exists (the text is its value, not the default)
    DWORD error = ERROR_SUCCESS;
};

ProfileResult Lookup(const std::string& hostFile, const char* section, const char* key, const char* defaultValue) {
    ProfileResult result;
    std::string data;
    DWORD err;
    {
        std::lock_guard<std::mutex> lock(ProfileMutex());
        err = platform::file::ReadFileContents(hostFile, data);
    }
    IniDocument doc;
    if (err == ERROR_SUCCESS) doc.Parse(data);
    else result.error = ERROR_FILE_NOT_FOUND;

    if (!section) {
        result.isList = true;
        result.names = doc.SectionNames();
        return result;
    }
    size_t header = doc.FindSection(section);
    if (!key) {
        result.isList = true;
        if (header != IniDocument::npos) result.names = doc.KeyNames(header);
        return result;
    }
    size_t at = header == IniDocument::npos ? IniDocument::npos : doc.FindKey(header, key);
    if (at != IniDocument::npos) {
        result.text = doc.At(at).value;
        result.found = true;
    } else {
        result.text = std::string(TrimRight(defaultValue ? std::string_view(defaultValue) : std::string_view()));
    }
    return result;
}

// Copies a result into a caller's buffer with the Windows rules (see
// Profile.h). `convert` turns an 8-bit text into the buffer's characters.
template <class Char, class Convert>
DWORD CopyResult(const ProfileResult& result, Char* buffer, DWORD size, Convert convert) {
    DWORD error = result.error;
    DWORD written = 0;
    if (!result.isList) {
        std::basic_string<Char> text = convert(result.text);
        size_t n = text.size();
        if (n > size - 1) {
            n = size - 1;
            error = ERROR_MORE_DATA;
        }
        std::memcpy(buffer, text.data(), n * sizeof(Char));
        buffer[n] = 0;
        written = static_cast<DWORD>(n);
    } else {
        std::basic_string<Char> list;
        for (const std::string& name : result.names) {
            list += convert(name);
            list.push_back(0);
        }
        if (list.size() + 1 <= size) {
            std::memcpy(buffer, list.data(), list.size() * sizeof(Char));
            buffer[list.size()] = 0;
            if (list.empty() && size >= 2) buffer[1] = 0;  // an empty list still ends in two NULs
            written = static_cast<DWORD>(list.size());
        } else {
            error = ERROR_MORE_DATA;
            if (size >= 2) {
                std::memcpy(buffer, list.data(), (size - 2) * sizeof(Char));
                buffer[size - 2] = 0;
                buffer[size - 1] = 0;
                written = size - 2;
            } else {
                buffer[0] = 0;
            }
        }
    }
    return Fail(error, written);
}

UINT ParseProfileInt(const ProfileResult& r, INT defaultValue) {
    if (!r.found || r.text.empty()) return static_cast<UINT>(defaultValue);
    std::string_view t(r.text);
    bool negative = false;
    if (!t.empty() && t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    uint32_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint32_t>(c - '0');  // wraps like the 32-bit original
    }
    return negative ? 0u - value : value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

BOOL Write(const std::string& hostFile, const char* section, const char* key, const char* value) {
    if (!section) {
        // All null asks Windows to flush its cache; there is none here.
        return key || value ? Fail(ERROR_INVALID_PARAMETER, FALSE) : TRUE;
    }
    std::string_view s(section);
    if (HasLineBreak(s) || s.find(']') != std::string_view::npos) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (key && (HasLineBreak(key) || std::strchr(key, '=') || Trim(key).empty()))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (value && HasLineBreak(value)) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    std::lock_guard<std::mutex> lock(ProfileMutex());
    std::string data;
    DWORD err = platform::file::ReadFileContents(hostFile, data);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return Fail(err, FALSE);
    const bool existed = err == ERROR_SUCCESS;
    IniDocument doc;
    doc.Parse(data);
    if (!key) doc.DeleteSection(Trim(section));
    else if (!value) doc.DeleteKey(Trim(section), Trim(key));
    else doc.SetKey(Trim(section), Trim(key), value);
    std::string out = doc.Serialize();
    if (existed && out == data) return TRUE;
    if (!existed && !value) return TRUE;  // deleting from a missing file changes nothing
    err = platform::file::ReplaceFileContents(hostFile, out);
    if (err != ERROR_SUCCESS) return Fail(err, FALSE);
    return TRUE;
}

// Wide arguments: GBK for the file's contents, as Windows converts through
// the ANSI code page; null stays null.
std::optional<std::string> Narrow(LPCWSTR s) {
    if (!s) return std::nullopt;
    return platform::Utf16ToGbk(s);
}

const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0 || !fileName) return Fail(ERROR_INVALID_PARAMETER, 0);
    ProfileResult r = Lookup(platform::MapPath(fileName), section, key, defaultValue);
    return CopyResult(r, buffer, size, [](const std::string& s) { return s; });
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (!buffer || size == 0 || !fileName) return Fail(ERROR_INVALID_PARAMETER, 0);
    auto s = Narrow(section), k = Narrow(key), d = Narrow(defaultValue);
    ProfileResult r = Lookup(platform::MapPath(fileName), Ptr(s), Ptr(k), Ptr(d));
    return CopyResult(r, buffer, size, [](const std::string& text) { return platform::GbkToUtf16(text); });
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(Lookup(platform::MapPath(fileName), section, key, nullptr), defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    auto s = Narrow(section), k = Narrow(key);
    if (!s || !k || !fileName) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(Lookup(platform::MapPath(fileName), s->c_str(), k->c_str(), nullptr), defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return Write(platform::MapPath(fileName), section, key, value);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto s = Narrow(section), k = Narrow(key), v = Narrow(value);
    return Write(platform::MapPath(fileName), Ptr(s), Ptr(k), Ptr(v));
}
