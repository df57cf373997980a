// DrawText: prefix marks, line breaking, word wrapping, ellipsis and
// alignment inside a rectangle.
#include "gdi/TextRender.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <algorithm>

using namespace platform::gdi;

namespace {

struct Line {
    std::u32string text;
    int prefixAt = -1;  // index of the character a '&' marked, or -1
};

bool IsCjk(char32_t c) { return c >= 0x2E80 && c < 0xFFF0; }

bool ClosesLine(char32_t c) {
    static const std::u32string kClosing = U"，。、；：？！”’）》」』】〕…,.;:!?)]}";
    return kClosing.find(c) != std::u32string::npos;
}

// Removes '&' marks, remembering which character follows each ("&&" is '&').
std::u32string StripPrefixes(const std::u32string& text, std::vector<int>* marked) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != U'&') marked->push_back(int(out.size()));
        } else if (text[i] == U'&') {
            continue;  // a lone trailing mark shows nothing
        }
        out.push_back(text[i]);
    }
    return out;
}

// Splits into paragraphs at CR, LF and CR LF.
std::vector<std::u32string> Paragraphs(const std::u32string& text) {
    std::vector<std::u32string> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

// Breaks a paragraph into lines no wider than `width` where it can: after
// spaces and between CJK characters. A word wider than the line stays whole,
// unless `breakWords` (DT_EDITCONTROL): then it is cut where the line is
// full, as an edit control shows it.
void Wrap(FontInstance& font, const std::u32string& para, size_t paraStart, int32_t width, bool breakWords,
          std::vector<std::pair<size_t, std::u32string>>* out) {
    if (para.empty()) {
        out->emplace_back(paraStart, U"");
        return;
    }
    size_t i = 0;
    while (i < para.size()) {
        size_t lineStart = i, lastBreak = std::u32string::npos;
        int32_t w = 0;
        size_t j = i;
        for (; j < para.size(); ++j) {
            char32_t c = para[j];
            int32_t adv = font.Advance(c);
            if (c != U' ' && w + adv > width && j > lineStart) {
                if (lastBreak != std::u32string::npos || IsCjk(c) || IsCjk(para[j - 1])) {
                    if (lastBreak != std::u32string::npos) j = lastBreak;
                    // Closing punctuation never starts a line: it takes
                    // the character before it along.
                    if (j < para.size() && ClosesLine(para[j]) && j - 1 > lineStart) --j;
                } else if (!breakWords) {
                    // inside an over-long word: keep going to its end
                    while (j < para.size() && para[j] != U' ' && !IsCjk(para[j])) ++j;
                }
                break;
            }
            w += adv;
            if (c == U' ') lastBreak = j + 1;
            else if (IsCjk(c)) lastBreak = j + 1;
        }
        std::u32string line = para.substr(lineStart, j - lineStart);
        while (!line.empty() && line.back() == U' ') line.pop_back();
        out->emplace_back(paraStart + lineStart, line);
        i = j;
        while (i < para.size() && para[i] == U' ') ++i;
    }
}

// Cuts `line` so that it and "..." fit in `width`.
void Ellipsize(FontInstance& font, std::u32string* line, int32_t width) {
    if (Text_Width(font, *line) <= width) return;
    const std::u32string dots = U"...";
    const int32_t dotsWidth = Text_Width(font, dots);
    int32_t w = 0;
    size_t keep = 0;
    while (keep < line->size() && w + font.Advance((*line)[keep]) + dotsWidth <= width) {
        w += font.Advance((*line)[keep]);
        ++keep;
    }
    line->resize(keep);
    *line += dots;
}

int DrawTextImpl(HDC hdc, const std::u32string& input, LPRECT rect, UINT format) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    if (!rect) return Fail(ERROR_INVALID_PARAMETER, 0);
    FontInstanceRef fontRef = Text_Font(*dc);
    FontInstance& font = *fontRef;
    const int32_t lineHeight = font.Height();
    // Widths and positions in 64 bits, pinned where they meet the surface,
    // so rectangles spanning the whole coordinate range cannot overflow.
    const int32_t width = Coord_Pin(int64_t(rect->right) - rect->left);

    std::vector<int> marked;
    std::u32string text = (format & DT_NOPREFIX) ? input : StripPrefixes(input, &marked);
    if (format & DT_EXPANDTABS) {
        std::u32string expanded;
        for (char32_t c : text) {
            if (c == U'\t') expanded += U"        ";
            else expanded.push_back(c);
        }
        text = expanded;
        marked.clear();  // positions moved; tabs with prefixes are not worth tracking
    }

    // Lines with the text index they start at (for the prefix underline).
    std::vector<std::pair<size_t, std::u32string>> lines;
    const bool empty = text.empty();
    if (format & DT_SINGLELINE) {
        if (text.find_first_of(U"\r\n") == std::u32string::npos) {
            lines.emplace_back(0, std::move(text));
        } else {
            std::u32string line;
            for (char32_t c : text) {
                if (c != U'\r' && c != U'\n') line.push_back(c);
            }
            lines.emplace_back(0, std::move(line));
        }
    } else {
        size_t start = 0;
        for (const std::u32string& para : Paragraphs(text)) {
            if (format & DT_WORDBREAK) {
                Wrap(font, para, start, width, (format & DT_EDITCONTROL) != 0, &lines);
            } else {
                lines.emplace_back(start, para);
            }
            start += para.size() + 1;
        }
    }
    if (empty) lines.clear();
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (auto& line : lines) Ellipsize(font, &line.second, width);
    }

    const int32_t total = lineHeight * int32_t(lines.size());

    if (format & DT_CALCRECT) {
        int32_t maxWidth = 0;
        for (const auto& line : lines) maxWidth = std::max(maxWidth, Text_Width(font, line.second));
        auto saturate = [](int64_t v) { return static_cast<LONG>(std::min<int64_t>(v, INT32_MAX)); };
        if (!lines.empty() || !(format & DT_SINGLELINE)) rect->right = saturate(int64_t(rect->left) + maxWidth);
        rect->bottom = saturate(int64_t(rect->top) + total);
        return total;
    }

    int64_t y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect->top + (int64_t(rect->bottom) - rect->top - total) / 2;
        else if (format & DT_BOTTOM) y = int64_t(rect->bottom) - total;
    }
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    const bool opaque = dc->state.bkMode == OPAQUE;
    for (const auto& [start, line] : lines) {
        int64_t left = rect->left;
        if (format & DT_CENTER) left = rect->left + (int64_t(width) - Text_Width(font, line)) / 2;
        else if (format & DT_RIGHT) left = int64_t(rect->right) - Text_Width(font, line);
        const int32_t x = Coord_Pin(left);
        Text_Draw(*dc, font, x, Coord_Pin(y), line, nullptr, opaque, clip);
        if (!(format & DT_HIDEPREFIX)) {
            for (int m : marked) {
                if (size_t(m) < start || size_t(m) >= start + line.size()) continue;
                size_t at = size_t(m) - start;
                int32_t offset = Text_Width(font, std::u32string_view(line).substr(0, at));
                Text_Underline(*dc, font, x + offset, Coord_Pin(y), font.Advance(line[at]), clip);
            }
        }
        y += lineHeight;
    }
    if (format & DT_SINGLELINE && (format & (DT_VCENTER | DT_BOTTOM))) return int(y - rect->top);
    return total;
}

}  // namespace

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    if (!text) return Fail(ERROR_INVALID_PARAMETER, 0);
    return DrawTextImpl(hdc, Text_FromAnsi(text, length), rect, format);
}

int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
    if (!text) return Fail(ERROR_INVALID_PARAMETER, 0);
    return DrawTextImpl(hdc, Text_FromWide(text, length), rect, format);
}
