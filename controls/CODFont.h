// The kit's font: a font with three ways of drawing 8-bit (code page 936)
// texts. The colour given at creation is kept with the font; the drawing
// operations take theirs as an argument.
#pragma once

#include "controls/CODApi.h"
#include "platform/Handles.h"
#include "platform/classlib/ClassLib.h"

#include <optional>
#include <string>

namespace COD {

class COD_API CODFont : public CFont {
public:
    CODFont() = default;

    // 1 at once when the font exists; 0 for an empty face. The face is in
    // code page 936.
    int CreateFontW(const char* face, int height, bool underline, DWORD colour);
    // The kit's default: "宋体", 12 pixels, no underline.
    int CreateFontW();
    // The text's width in pixels in this font; 0 for an empty text.
    UINT GetFontWidth(const char* text);
    // One line at (x, y) in `colour` on a transparent background; the DC's
    // font and text colour are restored. 0 for an empty text, else 1.
    int DrawTextW(CDC* dc, const char* text, UINT x, UINT y, DWORD colour);
    // The text into `rect` with the caller's DrawText format.
    int DrawTextA(CDC* dc, const char* text, CRect& rect, UINT format, DWORD colour);
    // As DrawTextA, but a text wider than `rect` is shortened to fit and
    // ends in "..." (never cut inside a surrogate pair).
    int DrawTextL(CDC* dc, const char* text, CRect& rect, UINT format, DWORD colour);

    DWORD GetColour() const { return m_colour; }

    // Draws a run of texts on one DC: the font and the transparent
    // background are set once for the run and the DC's own come back when
    // it ends. Each text sets its colour and puts the DC's back, so what is
    // drawn between two texts (a two-colour bitmap takes the DC's text
    // colour) meets the DC as it was.
    class Batch {
    public:
        Batch(CODFont& font, CDC* dc);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        CDC* Dc() const { return m_dc; }
        // As DrawTextA.
        int Draw(const char* text, CRect& rect, UINT format, DWORD colour);
        int Draw(const std::u16string& text, RECT rect, UINT format, DWORD colour);

    private:
        CDC* m_dc;
        HDC m_hdc = nullptr;
        int m_oldMode = 0;
        std::optional<platform::SelectedObject> m_font;
    };

    // The text DrawTextL draws for `text` in `width` pixels, given the
    // measure of a text in this font (kept apart so the rule can be checked
    // with exact widths).
    template <typename Measure>
    static std::u16string Ellipsize(std::u16string text, int width, Measure measure);

private:
    int Draw(CDC* dc, const std::u16string& text, RECT rect, UINT format, DWORD colour);
    DWORD m_colour = 0xFFFFFFFFu;
};

template <typename Measure>
std::u16string CODFont::Ellipsize(std::u16string text, int width, Measure measure) {
    const int textWidth = measure(text);
    if (textWidth <= width) return text;
    const int blank = std::max(1, measure(u" "));
    // The first guess: as many blanks as the text is too wide, plus four
    // (room for the "..."), clamped to the text.
    size_t cut = std::min(text.size(), size_t((textWidth - width) / blank + 4));
    size_t keep = text.size() - cut;
    auto startsInsidePair = [&](size_t n) {
        return n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 &&
               text[n] <= 0xDFFF;
    };
    if (startsInsidePair(keep)) --keep;
    std::u16string out = text.substr(0, keep) + u"...";
    while (keep > 0 && measure(out) > width) {
        --keep;
        if (startsInsidePair(keep)) --keep;
        out = text.substr(0, keep) + u"...";
    }
    return out;
}

}  // namespace COD
