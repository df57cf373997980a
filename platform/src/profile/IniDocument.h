// The parsed form of a profile (INI) file: every line as read, classified
// as a section header, a key or anything else, so lookups find names
// without parsing again and a rewrite keeps what it does not change byte
// for byte.
#pragma once

#include "platform/CodePage.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

inline std::string_view TrimRight(std::string_view s) {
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
    std::string folded;  // the name case-folded, so a lookup folds only its own name
};

inline void Classify(Line& line, bool first) {
    std::string_view t(line.text);
    if (first && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);  // a UTF-8 mark
    t = Trim(t);
    line.kind = Line::Kind::Other;
    if (t.empty() || t.front() == ';') return;
    if (t.front() == '[') {
        size_t close = t.find(']');
        line.kind = Line::Kind::Section;
        line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        line.folded = platform::FoldCaseAnsi(line.name);
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = Line::Kind::Key;
    line.name = std::string(Trim(t.substr(0, eq)));
    line.folded = platform::FoldCaseAnsi(line.name);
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
        const std::string folded = platform::FoldCaseAnsi(section);
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].kind == Line::Kind::Section && m_lines[i].folded == folded)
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
        const std::string folded = platform::FoldCaseAnsi(key);
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (m_lines[i].kind == Line::Kind::Key && m_lines[i].folded == folded) return i;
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

}  // namespace platform::profile
