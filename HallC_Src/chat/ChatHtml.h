// ChatHtml: how a chat line is built. The chat page shows each line as
// HTML, so every text a user or a server wrote (speaker names, chat,
// private and loudspeaker lines, the action echo) is escaped here before it
// enters a line; only the lobby's own markup stays raw: the colour wrapper,
// the game-master and loudspeaker pictures and the face pictures of the
// face table.
//
// Texts are 8-bit (code page 936). Escaping turns & < > " ' into entities
// and keeps every other byte: none of the five can be the trail byte of a
// double-byte character, so a character is never split.
//
// Faces are replaced in the escaped message only, never in the wrapper or
// the speaker. Codes are matched in their escaped form, in table order:
// every occurrence of the first code is replaced, then the second code in
// what text is left, and so on; the HTML a face put in is never searched
// again. A code matches only from the start of a character (or entity) to
// the end of one, so it never takes half a double-byte character or a
// piece of "&lt;".
//
// Who escapes: WebChatWnd::AddChatData takes plain texts and escapes them
// itself (text and speaker name); pass them unescaped. Whoever builds a
// line for WebChat::AddPrivateChat, or a speaker with pictures, uses
// Escape or the Speaker builders below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ChatHtml {

// The system speaker "【系统】" in code page 936.
const char* SystemSpeakerName();
// True for the system speaker's exact bytes.
bool IsSystemSpeaker(const char* speaker);

// Appends `text` with & < > " ' as &amp; &lt; &gt; &quot; &#39;.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escape(std::string_view text);
// A null text escapes to "".
std::string Escape(const char* text);

// The face table compiled for replacement: codes kept escaped, rows in
// table order. Rows with an empty code are left out.
class FaceSet {
public:
    // Adds one row: `code` as the table holds it (plain 8-bit text), `html`
    // the picture markup that replaces it (lobby's own, kept raw).
    void Add(std::string_view code, std::string_view html);
    void Clear();
    size_t Size() const { return m_faces.size(); }
    bool Empty() const { return m_faces.empty(); }

    // Appends the escaped message `escaped` to `out` with every face code
    // replaced by its HTML (see the top of this file).
    void AppendReplaced(std::string& out, std::string_view escaped) const;

private:
    struct Face {
        std::string code;  // escaped
        std::string html;
    };
    std::vector<Face> m_faces;
    // The faces by the first byte of their code, each group in table
    // order: m_byFirst[m_first[b]] up to m_byFirst[m_first[b + 1]].
    std::vector<uint32_t> m_first;
    std::vector<uint32_t> m_byFirst;
};

// Escapes `text` and replaces faces (when `faces` is given) in one go.
void AppendMessage(std::string& out, std::string_view text, const FaceSet* faces);

// Who said a line, as it is shown. The name is escaped; the pictures are
// the lobby's own markup.
class Speaker {
public:
    enum class Kind { None, System, User };

    // No speaker: the line is the text alone; faces are not replaced.
    static Speaker None();
    // "【系统】" before the text; faces are not replaced.
    static Speaker System();
    // "<name> 说：" and the text on the next line; faces are replaced.
    static Speaker User(std::string_view name);
    // A game master: the gm picture and "【name】"; faces are replaced.
    static Speaker GameMaster(std::string_view name);
    // A loudspeaker line: the bugle picture and the name; faces replaced.
    static Speaker Bugle(std::string_view name);
    // A plain name as WebChatWnd::AddChatData's text form takes it: null is
    // None, the system speaker's bytes System, anything else User.
    static Speaker FromText(const char* name);

    Kind GetKind() const { return m_kind; }
    bool ShowsFaces() const { return m_kind == Kind::User; }
    // The speaker's HTML (escaped name with any picture); empty for None.
    const std::string& Html() const { return m_html; }

private:
    Speaker(Kind kind, std::string html) : m_kind(kind), m_html(std::move(html)) {}
    Kind m_kind;
    std::string m_html;
};

// The whole line as the chat page shows it:
//   no speaker: <font color="#rrggbb">text</font><br>
//   system:     <font color="#rrggbb">【系统】text</font><br>
//   others:     <font color="#rrggbb">speaker 说：<br>　text</font><br>
// `text` is plain and escaped here; faces (when given) are replaced in it
// for the speakers that show faces.
std::string Line(std::string_view text, uint8_t red, uint8_t green, uint8_t blue, const Speaker& speaker,
                 const FaceSet* faces);

}  // namespace ChatHtml
