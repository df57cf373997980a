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
    int32_t Advance(char32_t ch);
    // Null when the character cannot be drawn at all.
    std::shared_ptr<const GlyphImage> Glyph(char32_t ch, GlyphRender render);

private:
    struct Impl;
    FontInstance();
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
