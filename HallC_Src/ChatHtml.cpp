/*
 * Turns one chat line into HTML in code page 936. Line opens a font tag in the line's colour and
 * adds the speaker's prefix and the message. For user speakers, AppendMessage escapes the text
 * first and FaceSet then swaps face codes for their HTML. Because of that order, FaceSet::Add
 * escapes each code so it matches the escaped text. AppendReplaced uses a per-thread PairSet,
 * which it fills from the text and clears again before returning.
 */
#include "ChatHtml.h"

#include "platform/CodePage.h"

#include <array>
#include <cstring>

namespace ChatHtml {

namespace {

// The lobby's fixed texts in code page 936, converted once.
struct Texts {
    // Converted from UTF-8 once, at the first Fixed() call; C++ makes the function-local static's
    // initialisation thread-safe.
    std::string system = platform::Utf8ToGbk("【系统】");
    std::string said = platform::Utf8ToGbk(" 说：<br>　");
    std::string open = platform::Utf8ToGbk("【");
    std::string close = platform::Utf8ToGbk("】");
};
const Texts& Fixed() {
    static const Texts texts;
    return texts;
}

// Only these five bytes have an entity. GBK trailing bytes are 0x40 or above, so escaping byte by
// byte never splits a double-byte character.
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

// Lead-byte range of code page 936: a lead byte and the byte after it form one character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Marks where characters and entities start in an escaped text (and its
// end), so a face code is matched only on whole ones.
void MarkUnits(std::string_view s, std::vector<bool>& starts) {
    // One more slot than bytes, so the end of a match that reaches the end of the text also counts
    // as a boundary.
    starts.assign(s.size() + 1, false);
    size_t i = 0;
    while (i < s.size()) {
        starts[i] = true;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        if (c == '&') {
            const size_t semi = s.find(';', i);
            // A unit runs to ';' only when the ';' is within 6 bytes: "&quot;" is 6 bytes and
            // "&lt;" is 4. Otherwise '&' stands alone as one byte.
            if (semi != std::string_view::npos && semi - i <= 6) len = semi - i + 1;
        } else if (IsLeadByte(c) && i + 1 < s.size()) {
            len = 2;
        }
        i += len;
    }
    starts[s.size()] = true;
}

// Which byte pairs occur in a text: most face codes are absent from most
// lines, and one look-up tells so before any search.
class PairSet {
public:
    // Sets one bit per adjacent byte pair (65536 keys in 1024 words of 64 bits) and one flag per
    // byte, for one-byte codes.
    void Mark(std::string_view s) {
        for (size_t i = 0; i + 1 < s.size(); ++i) Flip(Key(s[i], s[i + 1]), true);
        for (unsigned char c : s) m_single[c] = true;
    }
    // Clears the bits that Mark set for the same text. Calling it with the text passed to Mark
    // leaves the set empty for the next caller on this thread.
    void Unmark(std::string_view s) {
        for (size_t i = 0; i + 1 < s.size(); ++i) Flip(Key(s[i], s[i + 1]), false);
        for (unsigned char c : s) m_single[c] = false;
    }
    // Only the code's first pair, or its single byte, is looked up. False proves the code absent;
    // true only means a search is needed.
    bool MayContain(std::string_view code) const {
        if (code.size() == 1) return m_single[static_cast<unsigned char>(code[0])];
        const uint32_t key = Key(code[0], code[1]);
        return (m_bits[key >> 6] >> (key & 63)) & 1u;
    }

private:
    // Example: 'a', 'b' gives 0x6162, which is word 0x185 (0x6162 >> 6), bit 0x22.
    static uint32_t Key(char a, char b) {
        return uint32_t(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
    }
    void Flip(uint32_t key, bool on) {
        if (on)
            m_bits[key >> 6] |= uint64_t(1) << (key & 63);
        else
            m_bits[key >> 6] &= ~(uint64_t(1) << (key & 63));
    }
    std::array<uint64_t, 1024> m_bits{};
    std::array<bool, 256> m_single{};
};

// A piece of the result: a stretch of the escaped text, or a face.
struct Piece {
    // Half-open range [begin, end) of the escaped text.
    size_t begin = 0;
    size_t end = 0;
    int face = -1;  // -1: text
};

}  // namespace

const char* SystemSpeakerName() { return Fixed().system.c_str(); }

// Compares bytes with the converted system name; null is never the system.
bool IsSystemSpeaker(const char* speaker) { return speaker && Fixed().system == speaker; }

void AppendEscaped(std::string& out, std::string_view text) {
    // Copies unescaped stretches in one append each. Example: "a<b" appends "a", then "&lt;", then
    // "b".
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

void FaceSet::Add(std::string_view code, std::string_view html) {
    if (code.empty()) return;
    // The code is escaped because AppendReplaced searches text that is already escaped.
    m_faces.push_back(Face{Escape(code), std::string(html)});
}

// Faces are tried in the order they were added, and text already turned into a face is not
// searched again. When codes overlap, the face added earlier wins.
void FaceSet::AppendReplaced(std::string& out, std::string_view s) const {
    if (m_faces.empty() || s.empty()) {
        out.append(s);
        return;
    }
    // Per thread, so concurrent calls do not share bits. Every path that marks the text also
    // unmarks it below.
    thread_local PairSet pairs;
    pairs.Mark(s);
    std::vector<Piece> pieces{Piece{0, s.size(), -1}};
    std::vector<Piece> next;
    std::vector<bool> starts;
    for (size_t f = 0; f < m_faces.size(); ++f) {
        const std::string& code = m_faces[f].code;
        // Skips a face that is longer than the text or whose first pair cannot occur in it.
        if (code.size() > s.size() || !pairs.MayContain(code)) continue;
        bool hit = false;
        next.clear();
        for (const Piece& piece : pieces) {
            if (piece.face >= 0) {
                next.push_back(piece);
                continue;
            }
            size_t from = piece.begin;
            size_t at = piece.begin;
            while (at + code.size() <= piece.end) {
                const size_t found = s.find(code, at);
                if (found == std::string_view::npos || found + code.size() > piece.end) break;
                // Unit boundaries are worked out once, only when a first candidate match turns up.
                if (starts.empty()) MarkUnits(s, starts);
                // A match must start and end on unit boundaries. For example, code "lt" inside
                // "&lt;" is rejected, and the search resumes one byte later.
                if (!starts[found] || !starts[found + code.size()]) {
                    at = found + 1;
                    continue;
                }
                if (found > from) next.push_back(Piece{from, found, -1});
                next.push_back(Piece{found, found + code.size(), int(f)});
                from = at = found + code.size();
                hit = true;
            }
            if (from < piece.end) next.push_back(Piece{from, piece.end, -1});
        }
        // Pieces change only when this face matched; otherwise the copy in next is dropped.
        if (hit) pieces.swap(next);
    }
    pairs.Unmark(s);
    for (const Piece& piece : pieces) {
        if (piece.face >= 0)
            out.append(m_faces[size_t(piece.face)].html);
        else
            out.append(s.data() + piece.begin, piece.end - piece.begin);
    }
}

void AppendMessage(std::string& out, std::string_view text, const FaceSet* faces) {
    // Without faces, the message is only escaped.
    if (!faces || faces->Empty()) {
        AppendEscaped(out, text);
        return;
    }
    // Reused scratch buffer for the escaped text, one per thread.
    thread_local std::string escaped;
    escaped.clear();
    AppendEscaped(escaped, text);
    faces->AppendReplaced(out, escaped);
}

Speaker Speaker::None() { return Speaker(Kind::None, std::string()); }

Speaker Speaker::System() { return Speaker(Kind::System, Fixed().system); }

Speaker Speaker::User(std::string_view name) { return Speaker(Kind::User, Escape(name)); }

// Kind User, so a game-master line also gets the "said" text and face replacement.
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

// The system name is already HTML, so it is not escaped; every other name is escaped as a user
// name.
Speaker Speaker::FromText(const char* name) {
    if (!name) return None();
    if (IsSystemSpeaker(name)) return System();
    return User(name);
}

std::string Line(std::string_view text, uint8_t red, uint8_t green, uint8_t blue, const Speaker& speaker,
                 const FaceSet* faces) {
    // Each colour part becomes two lowercase hex digits: red 255, green 0, blue 16 gives
    // "#ff0010".
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size() + text.size() / 8 + speaker.Html().size() + 64);
    line += "<font color=\"#";
    for (uint8_t v : {red, green, blue}) {
        line += kHex[v >> 4];
        line += kHex[v & 15];
    }
    line += "\">";
    // System lines add the text without faces; only User lines get the "said" text and face
    // replacement.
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
