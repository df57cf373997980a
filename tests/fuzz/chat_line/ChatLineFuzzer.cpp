// Chat lines from arbitrary code-page-936 bytes: the first byte picks the
// speaker's kind, the bytes up to the first zero are the speaker's name and
// the rest is the text. The line goes through escaping and the face table
// below (codes that prefix each other, codes with markup characters, codes
// that look like entities or the wrapper). Once the lobby's own markup is
// taken out of the line, no '<' may be left: every other one came from the
// input.
#include "ChatHtml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::vector<std::pair<std::string, std::string>>& FaceRows() {
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"/wx", "<img src=images/f1.gif>"},  {"/wxx", "<img src=images/f2.gif>"},
        {":<", "<img src=images/f3.gif>"},   {"lt;", "<img src=images/f4.gif>"},
        {"/f", "<img src=images/f5.gif>"},   {"font", "<img src=images/f6.gif>"},
        {"\xB4\xF3\xD0\xA6", "<img src=images/f7.gif>"},  // a double-byte code
        {"\x81", "<img src=images/f8.gif>"},                // half a character
        {"&", "<img src=images/f9.gif>"},    {"img", "<img src=images/f10.gif>"},
    };
    return rows;
}

const ChatHtml::FaceSet& Faces() {
    static const ChatHtml::FaceSet set = [] {
        ChatHtml::FaceSet s;
        for (const auto& row : FaceRows()) s.Add(row.first, row.second);
        return s;
    }();
    return set;
}

// Removes every occurrence of `token`.
void Strip(std::string& line, const std::string& token) {
    for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at)) line.erase(at, token.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t zero = input.find('\0');
    const std::string name = input.substr(0, zero);
    const std::string text = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    ChatHtml::Speaker speaker = ChatHtml::Speaker::None();
    switch (data[0] % 5) {
    case 0: speaker = ChatHtml::Speaker::None(); break;
    case 1: speaker = ChatHtml::Speaker::System(); break;
    case 2: speaker = ChatHtml::Speaker::User(name); break;
    case 3: speaker = ChatHtml::Speaker::GameMaster(name); break;
    default: speaker = ChatHtml::Speaker::Bugle(name); break;
    }
    std::string line = ChatHtml::Line(text, data[0], 0x3C, 0x3E, speaker, &Faces());

    // The lobby's own markup, and nothing else, may hold '<'.
    const std::string open = line.substr(0, 22);
    if (open.compare(0, 14, "<font color=\"#") != 0 || open.compare(20, 2, "\">") != 0) std::abort();
    line.erase(0, 22);
    for (const char* fixed : {"</font><br>", "<br>", "<img border=0 src=images/gm.bmp>",
                              "<img border=0 src=images/bugle.gif>"})
        Strip(line, fixed);
    for (const auto& row : FaceRows()) Strip(line, row.second);
    if (line.find('<') != std::string::npos || line.find('>') != std::string::npos ||
        line.find('"') != std::string::npos || line.find('\'') != std::string::npos)
        std::abort();

    // Escaping alone keeps the text whole: nothing but the five characters changes.
    const std::string escaped = ChatHtml::Escape(text);
    if (escaped.size() < text.size()) std::abort();
    return 0;
}
