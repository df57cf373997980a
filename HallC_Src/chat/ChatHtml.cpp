#include "ChatHtml.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace ChatHtml {

namespace {

// The lobby's fixed texts in code page 936, converted once.
struct Texts {
    std::string system = platform::Utf8ToGbk("【系统】");
    std::string said = platform::Utf8ToGbk(" 说：<br>　");
    std::string open = platform::Utf8ToGbk("【");
    std::string close = platform::Utf8ToGbk("】");
};
const Texts& Fixed() {
    static const Texts texts;
    return texts;
}

const char* EntityOf(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Marks where characters and entities start in an escaped text (and its
// end), so a face code is matched only on whole ones.
void MarkUnits(std::string_view s, std::vector<uint8_t>& starts) {
    starts.assign(s.size() + 1, 0);
    size_t i = 0;
    while (i < s.size()) {
        starts[i] = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        if (c == '&') {
            const size_t semi = s.find(';', i);
            if (semi != std::string_view::npos && semi - i <= 6) len = semi - i + 1;
        } else if (IsLeadByte(c) && i + 1 < s.size()) {
            len = 2;
        }
        i += len;
    }
    starts[s.size()] = 1;
}

// A place where a face's code stands in the text.
struct Match {
    uint32_t at;
    uint32_t face;
};

}  // namespace

const char* SystemSpeakerName() { return Fixed().system.c_str(); }

bool IsSystemSpeaker(const char* speaker) { return speaker && Fixed().system == speaker; }

void AppendEscaped(std::string& out, std::string_view text) {
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = EntityOf(text[i]);
        if (!entity) continue;
        out.append(text.data() + run, i - run);
        out.append(entity);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendEscaped(out, text);
    return out;
}

std::string Escape(const char* text) { return text ? Escape(std::string_view(text)) : std::string(); }

void FaceSet::Clear() {
    m_faces.clear();
    m_first.clear();
    m_byFirst.clear();
}

void FaceSet::Add(std::string_view code, std::string_view html) {
    if (code.empty()) return;
    m_faces.push_back(Face{Escape(code), std::string(html)});
    // Group the faces by their first byte again (a counting sort, table
    // order kept within each group).
    m_first.assign(257, 0);
    for (const Face& face : m_faces) ++m_first[static_cast<unsigned char>(face.code[0]) + 1];
    for (size_t b = 1; b < m_first.size(); ++b) m_first[b] += m_first[b - 1];
    m_byFirst.assign(m_faces.size(), 0);
    std::vector<uint32_t> next(m_first.begin(), m_first.end() - 1);
    for (size_t f = 0; f < m_faces.size(); ++f)
        m_byFirst[next[static_cast<unsigned char>(m_faces[f].code[0])]++] = uint32_t(f);
}

// The result is what replacing every occurrence of the first code, then of
// the second in the text left, and so on would give; it is worked out in
// one pass: every place where some code stands on whole characters is
// found first, then the faces take their places in table order, each place
// only when no earlier face took any of its bytes and, within one face,
// from left to right without overlap.
void FaceSet::AppendReplaced(std::string& out, std::string_view s) const {
    if (m_faces.empty() || s.empty()) {
        out.append(s);
        return;
    }
    thread_local std::vector<uint8_t> starts;
    thread_local std::vector<Match> found;
    thread_local std::vector<Match> taken;
    thread_local std::vector<uint8_t> used;
    MarkUnits(s, starts);
    found.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (!starts[i]) continue;
        const unsigned char first = static_cast<unsigned char>(s[i]);
        for (uint32_t k = m_first[first]; k < m_first[first + 1u]; ++k) {
            const std::string& code = m_faces[m_byFirst[k]].code;
            if (code.size() > s.size() - i || !starts[i + code.size()]) continue;
            if (std::memcmp(code.data(), s.data() + i, code.size()) == 0) found.push_back(Match{uint32_t(i), m_byFirst[k]});
        }
    }
    if (found.empty()) {
        out.append(s);
        return;
    }
    std::stable_sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.face < b.face; });
    used.assign(s.size(), 0);
    taken.clear();
    size_t faceEnd = 0;  // where the current face's last place ends
    for (size_t m = 0; m < found.size(); ++m) {
        const Match& match = found[m];
        if (m == 0 || found[m - 1].face != match.face) faceEnd = 0;
        const size_t length = m_faces[match.face].code.size();
        if (match.at < faceEnd) continue;
        if (std::memchr(used.data() + match.at, 1, length)) continue;
        std::memset(used.data() + match.at, 1, length);
        taken.push_back(match);
        faceEnd = match.at + length;
    }
    std::sort(taken.begin(), taken.end(), [](const Match& a, const Match& b) { return a.at < b.at; });
    size_t from = 0;
    for (const Match& match : taken) {
        out.append(s.data() + from, match.at - from);
        out.append(m_faces[match.face].html);
        from = match.at + m_faces[match.face].code.size();
    }
    out.append(s.data() + from, s.size() - from);
}

void AppendMessage(std::string& out, std::string_view text, const FaceSet* faces) {
    if (!faces || faces->Empty()) {
        AppendEscaped(out, text);
        return;
    }
    thread_local std::string escaped;
    escaped.clear();
    AppendEscaped(escaped, text);
    faces->AppendReplaced(out, escaped);
}

Speaker Speaker::None() { return Speaker(Kind::None, std::string()); }

Speaker Speaker::System() { return Speaker(Kind::System, Fixed().system); }

Speaker Speaker::User(std::string_view name) { return Speaker(Kind::User, Escape(name)); }

Speaker Speaker::GameMaster(std::string_view name) {
    std::string html = "<img border=0 src=images/gm.bmp>";
    html += Fixed().open;
    AppendEscaped(html, name);
    html += Fixed().close;
    return Speaker(Kind::User, std::move(html));
}

Speaker Speaker::Bugle(std::string_view name) {
    std::string html = "<img border=0 src=images/bugle.gif>";
    AppendEscaped(html, name);
    return Speaker(Kind::User, std::move(html));
}

Speaker Speaker::FromText(const char* name) {
    if (!name) return None();
    if (IsSystemSpeaker(name)) return System();
    return User(name);
}

std::string Line(std::string_view text, uint8_t red, uint8_t green, uint8_t blue, const Speaker& speaker,
                 const FaceSet* faces) {
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size() + text.size() / 8 + speaker.Html().size() + 64);
    line += "<font color=\"#";
    for (uint8_t v : {red, green, blue}) {
        line += kHex[v >> 4];
        line += kHex[v & 15];
    }
    line += "\">";
    switch (speaker.GetKind()) {
    case Speaker::Kind::None:
        AppendEscaped(line, text);
        break;
    case Speaker::Kind::System:
        line += speaker.Html();
        AppendEscaped(line, text);
        break;
    case Speaker::Kind::User:
        line += speaker.Html();
        line += Fixed().said;
        AppendMessage(line, text, faces);
        break;
    }
    line += "</font><br>";
    return line;
}

}  // namespace ChatHtml
