// Font objects and realised fonts.
//
// A font object keeps the LOGFONT it was made from. Drawing with it needs a
// realised font: a FreeType face chosen through the face-name mapping, at
// the pixel size the LOGFONT asks for, with Windows-style metrics and a glyph
// cache. Realised fonts are shared by every font object with the same
// description.
//
// Heights follow Windows: a negative lfHeight is the character (em) height,
// a positive one the cell height (ascent + descent), 0 a default. The CJK
// faces stand in for SimSun/SimHei, whose cell equals the em with the
// baseline at 220/256 of it, so layouts measured on Windows still fit.
#pragma once

#include "gdi/GdiObject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gdi {

// A rendered glyph: coverage 0..255, `left` and `top` place its top-left
// corner relative to the pen position on the baseline (top is upward).
struct GlyphImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t advance = 0;
    std::vector<uint8_t> coverage;
};

enum class GlyphRender { Smooth, Mono };

class FontInstance {
public:
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;
    ~FontInstance();

    // The shared realisation of `lf`; never null (falls back to any face
    // fontconfig offers, and to fixed metrics if even that fails).
    static std::shared_ptr<FontInstance> Realize(const LOGFONTW& lf);

    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool fixedPitch = false;
    bool monoByDefault = false;  // NONANTIALIASED_QUALITY
    int32_t underlineOffset = 1;  // below the baseline
    int32_t lineThickness = 1;
    std::u16string faceName;     // as the caller named it

    int32_t Height() const { return ascent + descent; }
    int32_t Advance(char32_t ch) {
        if (ch < kLasting) {
            const int32_t known = m_lastingAdvance[ch].load(std::memory_order_relaxed);
            if (known >= 0) return known;
        }
        return LookUpAdvance(ch);
    }
    // Null when the character cannot be drawn at all.
    std::shared_ptr<const GlyphImage> Glyph(char32_t ch, GlyphRender render);
    // The same glyph for drawing now: ASCII glyphs stay with the font and
    // are read without taking its lock; any other is kept alive in `hold`.
    const GlyphImage* GlyphForDrawing(char32_t ch, GlyphRender render, std::shared_ptr<const GlyphImage>* hold) {
        if (ch < kLasting) {
            const GlyphImage* known = m_lastingGlyph[int(render)][ch].load(std::memory_order_acquire);
            if (known) return known;
        }
        *hold = Glyph(ch, render);
        return hold->get();
    }

private:
    struct Impl;
    FontInstance();
    int32_t LookUpAdvance(char32_t ch);

    // Text is mostly ASCII: its advances and glyphs, once made, are kept for
    // the font's lifetime apart from the bounded caches, so drawing and
    // measuring it takes no lock (-1 and null: not made yet).
    static constexpr char32_t kLasting = 128;
    std::atomic<int32_t> m_lastingAdvance[kLasting];
    std::atomic<const GlyphImage*> m_lastingGlyph[2][kLasting];
    std::unique_ptr<Impl> m_impl;
    std::mutex m_lock;
};
using FontInstanceRef = std::shared_ptr<FontInstance>;

class FontObject final : public GdiObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Font;
    explicit FontObject(const LOGFONTW& f) : GdiObject(kKind), lf(f) {}

    const LOGFONTW lf;
    FontInstanceRef Instance();

private:
    std::once_flag m_once;
    FontInstanceRef m_instance;
};
using FontRef = std::shared_ptr<FontObject>;

FontRef Font_Stock(int index);

}  // namespace platform::gdi
