// Text layout shared by every font.
#include "graphics/ZFont.h"

#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::atomic<uint64> g_nextFontSerial{1};

constexpr size_t kPrintfBuffer = 10240;

bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

}  // namespace

ZFont::ZFont() : m_qwSerial(g_nextFontSerial.fetch_add(1, std::memory_order_relaxed)) {}

ZFont::~ZFont() {
    if (!m_pGraph) return;
    // A frame recorded but not yet drawn may still name this font.
    if (ZRenderEngine* engine = m_pGraph->GetRenderEngine()) engine->ForgetFont(this);
    m_pGraph->ForgetFont(this);
}

void ZFont::SetGraph(ZGraph* graph) {
    if (graph == m_pGraph) return;
    if (m_pGraph) m_pGraph->ForgetFont(this);
    m_pGraph = graph;
    if (m_pGraph) m_pGraph->AdoptFont(this);
}

int ZFont::NextChar(const char* text, size_t index, unsigned int& code) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[index];
    if (c == 0) return 0;
    if (c >= 0x81 && c <= 0xFE) {
        const unsigned char trail = s[index + 1];
        if (trail == 0) return 0;
        if (IsTrail(trail)) {
            code = static_cast<unsigned int>(c) << 8 | trail;
            return 2;
        }
    }
    code = c;
    return 1;
}

void ZFont::GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) {
    box = RECT{x, y, x + GetWidth(code), y + m_nHeight};
}

LONG ZFont::DrawString(void* dst, LONG x, LONG y, DWORD colour, const char* text) {
    if (!text) return 0;
    unsigned int code = 0;
    for (size_t i = 0;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        i += static_cast<size_t>(n);
        if (code == ' ')
            x += m_nHeight / 2;
        else
            x += DrawChar(dst, x, y, colour, code);
    }
    return 0;
}

LONG ZFont::DrawString(void* dst, LONG x, LONG y, DWORD colour, const char* text, LONG limit, bool wrap) {
    if (!text) return 0;
    const LONG startX = x;
    unsigned int code = 0;
    for (size_t i = 0;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        i += static_cast<size_t>(n);
        const int width = code == ' ' ? m_nHeight / 2 : GetWidth(code);
        // The limit is the x where the line must end: the edit box passes its
        // right edge, the list box its client area's right edge. Comparing the
        // character's own width with it, without its place, would let any
        // limit wider than one character pass the whole text, so texts would
        // run out of their boxes over whatever lies beside them.
        if (static_cast<int64>(x) + width > limit) {
            if (!wrap) break;
            x = startX;
            y += m_nHeight + 1;
        }
        if (code == ' ')
            x += width;
        else
            x += DrawChar(dst, x, y, colour, code);
    }
    return 0;
}

LONG ZFont::Printf(void* dst, LONG x, LONG y, DWORD colour, const char* format, ...) {
    std::vector<char> buffer(kPrintfBuffer);
    va_list args;
    va_start(args, format);
    if (!format || vsnprintf(buffer.data(), buffer.size(), format, args) < 0) buffer[0] = 0;
    va_end(args);
    return DrawString(dst, x, y, colour, buffer.data());
}

int ZFont::GetStringWidth(const char* text) {
    if (!text) return 0;
    int width = 0;
    unsigned int code = 0;
    for (size_t i = 0;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        i += static_cast<size_t>(n);
        width += code == ' ' ? m_nHeight / 2 : GetWidth(code);
    }
    return width;
}

int ZFont::GetStringWidth(const char* text, unsigned int limit) {
    if (!text) return 0;
    int width = 0;
    unsigned int code = 0;
    for (size_t i = 0; i < limit;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        i += static_cast<size_t>(n);
        width += code == ' ' ? m_nHeight / 2 : GetWidth(code);
    }
    return width;
}

int ZFont::GetStringEnd(const char* text, LONG width) {
    if (!text) return 0;
    int64 sum = 0;
    unsigned int code = 0;
    size_t i = 0;
    for (;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        sum += code == ' ' ? m_nHeight / 2 : GetWidth(code);
        if (sum >= width) return static_cast<int>(i);
        i += static_cast<size_t>(n);
    }
    // The end of the text (a lone lead byte before the zero is not part of it).
    return static_cast<int>(i);
}

int ZFont::GetStringBegin(const char* text, LONG width) {
    if (!text) return 0;
    // Character boundaries come from a forward scan, so a trail byte is
    // never taken for the start of a character.
    struct Char {
        size_t start;
        int bytes;
        int width;
    };
    std::vector<Char> chars;
    unsigned int code = 0;
    for (size_t i = 0;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        chars.push_back(Char{i, n, code == ' ' ? m_nHeight / 2 : GetWidth(code)});
        i += static_cast<size_t>(n);
    }
    int64 sum = 0;
    for (size_t k = chars.size(); k-- > 0;) {
        sum += chars[k].width;
        if (sum >= width) return static_cast<int>(chars[k].start + static_cast<size_t>(chars[k].bytes));
    }
    return 0;
}

RECT ZFont::GetStringBox(const char* text, LONG x, LONG y) {
    RECT box = {0, 0, 0, 0};
    if (!text) return box;
    bool any = false;
    unsigned int code = 0;
    for (size_t i = 0;;) {
        const int n = NextChar(text, i, code);
        if (n == 0) break;
        i += static_cast<size_t>(n);
        if (code == ' ') {
            x += m_nHeight / 2;
            continue;
        }
        RECT c;
        GetCharBox(code, x, y, c);
        if (c.right > c.left && c.bottom > c.top) {
            if (!any) {
                box = c;
                any = true;
            } else {
                box.left = std::min(box.left, c.left);
                box.top = std::min(box.top, c.top);
                box.right = std::max(box.right, c.right);
                box.bottom = std::max(box.bottom, c.bottom);
            }
        }
        x += GetWidth(code);
    }
    return box;
}
