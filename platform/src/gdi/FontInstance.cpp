// Realised fonts over FreeType and fontconfig.
#include "gdi/Font.h"

#include "platform/CodePage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace platform::gdi {

namespace {

// FreeType's library object is not thread-safe; every call on it or on a
// face goes through this lock.
std::mutex& FreeTypeLock() {
    // The mutex is allocated once and never destroyed, so it still works in destructors that run
    // during program exit.
    static auto* lock = new std::mutex;
    return *lock;
}

FT_Library Library() {
    // FreeType is initialised once, on first use. If that fails, the library stays null for the
    // whole run and OpenFace returns no face.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// CjkSharp is the CJK face with hand-tuned bitmaps for 12 to 16 pixels.
enum class Family { Cjk, CjkSharp, Sans, Serif, Mono };

// Only ASCII letters are folded; the bytes of multibyte UTF-8 are left alone, so CJK names compare
// exactly.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

// Picks a family by comparing the lowercased name against the CJK, monospace and serif lists, in
// that order; any other non-empty name becomes Sans. For example "Arial" gives Sans, while an
// empty name with GB2312_CHARSET gives Cjk.
Family MapFace(const LOGFONTW& lf) {
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
    std::string face = Lower(Utf16ToUtf8(name));
    // Dropping a leading '@' lets vertical variants match the same list entries as their plain
    // names.
    if (!face.empty() && face[0] == '@') face.erase(0, 1);  // vertical variants
    static const char* const kCjk[] = {"宋体", "新宋体", "黑体", "simsun", "nsimsun", "simhei",
                                       "微软雅黑", "microsoft yahei", "ms song", "ms hei"};
    for (const char* c : kCjk) {
        if (face == c) return Family::Cjk;
    }
    static const char* const kMono[] = {"courier new", "courier", "fixedsys", "terminal",
                                        "lucida console", "consolas"};
    for (const char* c : kMono) {
        if (face == c) return Family::Mono;
    }
    static const char* const kSerif[] = {"times new roman", "times", "georgia", "garamond"};
    for (const char* c : kSerif) {
        if (face == c) return Family::Serif;
    }
    if (face.empty()) {
        // No name: GB2312 text wants the CJK face, then the pitch and family decide.
        if (lf.lfCharSet == GB2312_CHARSET) return Family::Cjk;
        // The low two bits carry the pitch and the high nibble the family. So an empty name with
        // FIXED_PITCH or FF_MODERN is Mono, and one with FF_ROMAN is Serif.
        if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) {
            return Family::Mono;
        }
        if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
    }
    return Family::Sans;
}

// One font file as fontconfig resolved it. The bold and italic flags record whether the file's own
// design has those styles, which Realize uses to decide what to synthesise.
struct FaceFile {
    std::string path;
    // The face index within the file, passed to FT_New_Face.
    int index = 0;
    bool bold = false;    // the file itself is bold
    bool italic = false;  // the file itself slants
};

// fontconfig is initialised on first use and finished at exit, since its
// configuration is otherwise never freed. Lookups and the exit share a lock.
struct FontconfigState {
    std::mutex lock;
    // Set once FcInit has been tried, so a failed initialisation is never retried.
    bool started = false;
    bool ready = false;
    // Set at exit, so no later lookup starts fontconfig again after FcFini.
    bool finished = false;
    // Holds one result per family, bold and italic combination, including empty ones from failed
    // lookups.
    std::map<std::tuple<Family, bool, bool>, FaceFile> cache;
};

FontconfigState& Fontconfig() {
    static auto* state = new FontconfigState;
    return *state;
}

// This is registered with atexit only after a successful FcInit. Holding the lock stops it from
// finishing fontconfig while a lookup is running.
void FinishFontconfig() {
    FontconfigState& fc = Fontconfig();
    std::lock_guard<std::mutex> guard(fc.lock);
    if (fc.ready) FcFini();
    fc.ready = false;
    fc.finished = true;
}

// Returns the file fontconfig matches for a family and style, computing it at most once per key;
// an empty path means there was no match.
FaceFile FindFace(Family family, bool bold, bool italic) {
    FontconfigState& fc = Fontconfig();
    std::lock_guard<std::mutex> guard(fc.lock);
    auto key = std::make_tuple(family, bold, italic);
    auto it = fc.cache.find(key);
    if (it != fc.cache.end()) return it->second;

    FaceFile out;
    if (!fc.started && !fc.finished) {
        fc.started = true;
        fc.ready = FcInit() == FcTrue;
        if (fc.ready) std::atexit(FinishFontconfig);
    }
    if (fc.ready) {
        FcPattern* pattern = FcPatternCreate();
        auto addFamily = [&](const char* f) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f));
        };
        switch (family) {
        // The sharp CJK family goes ahead of the plain CJK names, then falls through so those
        // remain as later choices, all tagged with the zh-cn language.
        case Family::CjkSharp:
            addFamily("WenQuanYi Zen Hei Sharp");
            [[fallthrough]];
        case Family::Cjk:
            addFamily("WenQuanYi Zen Hei");
            addFamily("WenQuanYi Micro Hei");
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
            break;
        case Family::Serif: addFamily("DejaVu Serif"); break;
        case Family::Mono: addFamily("DejaVu Sans Mono"); break;
        case Family::Sans: addFamily("DejaVu Sans"); break;
        }
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
        // Only scalable files are accepted, since glyphs are rendered at any pixel size.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Config substitution and then default substitution must run before FcFontMatch, so the
        // pattern holds the values that matching compares against.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                out.path = reinterpret_cast<const char*>(file);
            }
            // Fields missing from the match keep the defaults above: index 0, regular weight and
            // roman slant.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            // A face fontconfig would embolden or slant itself is not bold
            // or italic on its own; we synthesise those ourselves.
            FcBool embolden = FcFalse;
            FcMatrix* matrix = nullptr;
            FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
            const bool slanted = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                                 matrix->xy != 0;
            out.index = index;
            // A file of demibold weight or heavier counts as bold only if fontconfig would not
            // embolden it, and a slanted file counts as italic only without a shear matrix.
            // Otherwise Realize adds the style itself.
            out.bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
            out.italic = slant != FC_SLANT_ROMAN && !slanted;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // Empty results are stored too, so later calls return them without asking fontconfig again.
    fc.cache[key] = out;
    return out;
}

// Opens a face from a resolved file, or returns null when there is no path, no library, or
// FreeType fails. Realize calls it while holding FreeTypeLock.
FT_Face OpenFace(const FaceFile& file) {
    FT_Face face = nullptr;
    if (file.path.empty() || !Library()) return nullptr;
    if (FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0) return nullptr;
    return face;
}

// Converts 26.6 fixed point to whole pixels, rounding halves up: 416 (6.5 px) becomes (416 + 32)
// >> 6 = 7.
int32_t Round26_6(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

}  // namespace

// Holds the per-instance FreeType faces and glyph caches. LookUpAdvance and Glyph change the
// caches only while holding m_lock.
struct FontInstance::Impl {
    FT_Face primary = nullptr;
    FT_Face fallback = nullptr;  // the CJK face, for characters the primary lacks
    // Each flag is set when bold or italic is requested but that face's own file lacks the style,
    // so FreeType synthesises it.
    bool emboldenPrimary = false, obliquePrimary = false;
    bool emboldenFallback = false, obliqueFallback = false;
    // In pixels; Realize overwrites it with the derived em.
    int32_t pixelSize = 12;
    // Rendered glyphs per render mode, and advances, for characters at or above kLasting. Each map
    // is cleared whole once it grows past kGlyphCacheLimit.
    std::unordered_map<char32_t, std::shared_ptr<const GlyphImage>> smooth, mono;
    std::unordered_map<char32_t, int32_t> advances;
    // Owners of the lasting ASCII glyphs, by render mode.
    std::shared_ptr<const GlyphImage> lasting[2][128];
};

namespace {

// A cache past this size is emptied at once rather than trimmed; glyphs already handed out live on
// through their shared pointers.
constexpr size_t kGlyphCacheLimit = 8192;

// Loads and renders one glyph into the face's slot. It returns false when the face has no glyph
// (index 0) or FreeType fails, which sends callers on to the next face.
bool LoadGlyph(FT_Face face, char32_t ch, bool embolden, bool oblique, GlyphRender render) {
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0) return false;
    FT_Int32 flags = FT_LOAD_DEFAULT | (render == GlyphRender::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, flags) != 0) return false;
    // Shearing applies only to outlines, so embedded bitmap strikes stay upright; emboldening
    // comes after the slant and works on both.
    if (oblique && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(face->glyph);
    if (embolden) FT_GlyphSlot_Embolden(face->glyph);
    // Bitmap-format glyphs arrive already rendered, so only outlines are rasterised here.
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Render_Mode mode = render == GlyphRender::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
        if (FT_Render_Glyph(face->glyph, mode) != 0) return false;
    }
    return true;
}

// Copies the slot's bitmap row by row into one coverage byte per pixel, taking the offsets from
// the slot and rounding the advance to whole pixels.
GlyphImage FromSlot(FT_GlyphSlot slot) {
    GlyphImage g;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = static_cast<int32_t>(bm.width);
    g.height = static_cast<int32_t>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = Round26_6(slot->advance.x);
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    for (int32_t y = 0; y < g.height; ++y) {
        // Stepping by the signed pitch follows FreeType's row order whichever way the buffer runs.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* out = g.coverage.data() + size_t(y) * size_t(g.width);
        for (int32_t x = 0; x < g.width; ++x) {
            switch (bm.pixel_mode) {
            // Mono rows pack eight pixels per byte, most significant bit first. For example, pixel
            // 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
            case FT_PIXEL_MODE_MONO: out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
            case FT_PIXEL_MODE_GRAY:
                // Fewer grey levels are stretched to 0..255: with 4 levels, a value of 3 becomes 3
                // * 255 / 3 = 255. Other pixel modes give no coverage.
                out[x] = bm.num_grays == 256 ? row[x] : uint8_t(row[x] * 255 / std::max(1, bm.num_grays - 1));
                break;
            default: out[x] = 0; break;
            }
        }
    }
    return g;
}

}  // namespace

FontInstance::FontInstance() : m_impl(new Impl) {
    // Every lasting advance starts at -1 and every lasting glyph pointer at null, until
    // LookUpAdvance or Glyph stores a real value.
    for (auto& a : m_lastingAdvance) a.store(-1, std::memory_order_relaxed);
    for (auto& modes : m_lastingGlyph) {
        for (auto& g : modes) g.store(nullptr, std::memory_order_relaxed);
    }
}

FontInstance::~FontInstance() {
    // Faces are released under the FreeType lock, because every instance shares the library they
    // belong to.
    std::lock_guard<std::mutex> ft(FreeTypeLock());
    if (m_impl->primary) FT_Done_Face(m_impl->primary);
    if (m_impl->fallback) FT_Done_Face(m_impl->fallback);
}

// Returns the shared realisation of a description, creating it on the first request. It maps the
// face to a family, resolves primary and fallback files, opens both faces, derives the pixel em
// and cell metrics, then measures the average and widest characters.
std::shared_ptr<FontInstance> FontInstance::Realize(const LOGFONTW& lfIn) {
    LOGFONTW lf = lfIn;
    // A zero height means the default 12-pixel character height.
    if (lf.lfHeight == 0) lf.lfHeight = -12;
    // Beyond any sensible size (and away from INT32_MIN, which has no magnitude).
    lf.lfHeight = std::clamp<LONG>(lf.lfHeight, -2048, 2048);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    // Identical descriptions share one realisation.
    static std::mutex cacheLock;
    static std::map<std::string, std::weak_ptr<FontInstance>> cache;
    // The key is every byte of the normalised LOGFONTW. The cache holds weak pointers, so an
    // instance lives only while callers hold it, and a later identical request realises the font
    // again.
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    // The lock is held for the whole realisation, so two threads asking for the same description
    // get one instance.
    std::lock_guard<std::mutex> cacheGuard(cacheLock);
    if (auto existing = cache[key].lock()) return existing;

    std::shared_ptr<FontInstance> font(new FontInstance);
    Impl& impl = *font->m_impl;
    const Family family = MapFace(lf);
    // Weights from FW_SEMIBOLD (600) up count as bold; FW_DONTCARE (0) is reported as FW_NORMAL.
    const bool bold = lf.lfWeight >= FW_SEMIBOLD;
    const bool italic = lf.lfItalic != 0;
    font->weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
    font->italic = italic;
    font->underline = lf.lfUnderline != 0;
    font->strikeOut = lf.lfStrikeOut != 0;
    font->fixedPitch = family == Family::Mono;
    // SimSun draws its small sizes from hand-tuned bitmaps, crisp and
    // unsmoothed; the CJK stand-in does the same up to 16 pixels.
    font->monoByDefault = lf.lfQuality == NONANTIALIASED_QUALITY ||
                          (family == Family::Cjk && std::abs(lf.lfHeight) <= 16 &&
                           lf.lfQuality != ANTIALIASED_QUALITY && lf.lfQuality != CLEARTYPE_QUALITY);
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) font->faceName.push_back(lf.lfFaceName[i]);

    // A CJK request at 12 to 16 pixels that renders unsmoothed uses the sharp variant. For
    // example, -12 at default quality is monochrome by default and so picks CjkSharp.
    const bool sharpSize = std::abs(lf.lfHeight) >= 12 && std::abs(lf.lfHeight) <= 16;
    FaceFile primaryFile = FindFace(family == Family::Cjk && sharpSize && font->monoByDefault ? Family::CjkSharp : family,
                                    bold, italic);
    // The CJK file is always resolved, and a Sans file only for CJK fonts, to serve as the
    // fallback chosen below.
    FaceFile cjkFile = FindFace(Family::Cjk, bold, italic);
    FaceFile latinFile = family == Family::Cjk ? FindFace(Family::Sans, bold, italic) : FaceFile{};

    int32_t em = std::abs(lf.lfHeight);
    {
    std::lock_guard<std::mutex> ft(FreeTypeLock());
    impl.primary = OpenFace(primaryFile);
    // Latin faces borrow Chinese characters from the CJK face, and the CJK
    // face borrows symbols it lacks from DejaVu.
    impl.fallback = OpenFace(family != Family::Cjk ? cjkFile : latinFile);
    // Synthetic bold and oblique are applied per face, only where the file itself lacks the
    // requested style.
    impl.emboldenPrimary = bold && !primaryFile.bold;
    impl.obliquePrimary = italic && !primaryFile.italic;
    const FaceFile& fallbackFile = family != Family::Cjk ? cjkFile : latinFile;
    impl.emboldenFallback = bold && !fallbackFile.bold;
    impl.obliqueFallback = italic && !fallbackFile.italic;

    // Pixel size and Windows-style cell metrics.
    const int32_t requested = std::abs(lf.lfHeight);
    // The CJK face keeps these fixed ratios. Other faces take theirs from the OS/2 Windows ascent
    // and descent, or from the face's ascender and descender when those are zero or absent.
    double ascentRatio = 220.0 / 256.0, descentRatio = 36.0 / 256.0;  // SimSun's cell
    if (family != Family::Cjk && impl.primary) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(impl.primary, FT_SFNT_OS2));
        double upem = impl.primary->units_per_EM ? impl.primary->units_per_EM : 2048;
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            ascentRatio = os2->usWinAscent / upem;
            descentRatio = os2->usWinDescent / upem;
        } else {
            ascentRatio = impl.primary->ascender / upem;
            descentRatio = -impl.primary->descender / upem;
        }
    }
    // A positive height is the cell height (ascent plus descent), so the em is derived from it.
    // With ratios 1854/2048 and 434/2048 the sum is 1.117, and a height of 20 gives em 18, ascent
    // 16, descent 4 and internal leading 2.
    if (lf.lfHeight > 0) {
        em = std::max(1, static_cast<int32_t>(std::lround(requested / (ascentRatio + descentRatio))));
        font->ascent = static_cast<int32_t>(std::lround(requested * ascentRatio / (ascentRatio + descentRatio)));
        font->descent = requested - font->ascent;
    } else {
        // A negative height is the em itself: -12 with the CJK ratios gives ascent round(10.31) =
        // 10, descent round(1.69) = 2 and internal leading 0.
        font->ascent = static_cast<int32_t>(std::lround(em * ascentRatio));
        font->descent = static_cast<int32_t>(std::lround(em * descentRatio));
    }
    // The positive-height path can pass the clamp above, so the em is capped again before the
    // faces are sized.
    em = std::min(em, 2048);
    impl.pixelSize = em;
    font->internalLeading = std::max(0, font->ascent + font->descent - em);
    for (FT_Face face : {impl.primary, impl.fallback}) {
        if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    }
    if (impl.primary) {
        double scale = double(em) / (impl.primary->units_per_EM ? impl.primary->units_per_EM : 2048);
        // underline_position is negative below the baseline, so it is negated and then scaled to
        // pixels; both results are at least one pixel.
        font->underlineOffset = std::max(1, static_cast<int32_t>(std::lround(-impl.primary->underline_position * scale)));
        font->lineThickness = std::max(1, static_cast<int32_t>(std::lround(impl.primary->underline_thickness * scale)));
    }
    // Limiting the offset to the descent keeps the underline inside the cell.
    font->underlineOffset = std::min(font->underlineOffset, std::max(1, font->descent));
    // Bold text at 16 pixels or more gets a line at least two pixels thick.
    if (bold && font->lineThickness < 2 && em >= 16) font->lineThickness = 2;
    }

    // Average width as Windows reports it: the width of 'x' for a Latin
    // face; half the em for the CJK face (its ASCII is half width).
    if (family == Family::Cjk) {
        // With em 12 the average width is 6, and with em 13 it is 7.
        font->aveCharWidth = (em + 1) / 2;
        font->maxCharWidth = em;
    } else {
        // These measurements run after the FreeType lock's scope has ended; LookUpAdvance takes
        // that lock itself, and std::mutex is not recursive.
        font->aveCharWidth = std::max(1, font->Advance(U'x'));
        font->maxCharWidth = std::max({font->Advance(U'W'), font->Advance(U'M'), font->aveCharWidth});
    }
    // The font is stored only after full setup, while the cache lock is still held.
    cache[key] = font;
    return font;
}

// Returns a character's advance in pixels, trying the primary face and then the fallback. Results
// for characters below kLasting go to the atomic lasting array instead of the map.
int32_t FontInstance::LookUpAdvance(char32_t ch) {
    // Lock order is the instance's m_lock first, then the FreeType lock, as in Glyph.
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_impl->advances.find(ch);
    if (it != m_impl->advances.end()) return it->second;
    int32_t advance = 0;
    {
        std::lock_guard<std::mutex> ft(FreeTypeLock());
        Impl& impl = *m_impl;
        // The advance is measured without the slant, but with the same synthetic bold that Glyph
        // applies.
        if (impl.primary && LoadGlyph(impl.primary, ch, impl.emboldenPrimary, false, GlyphRender::Smooth)) {
            advance = Round26_6(impl.primary->glyph->advance.x);
        } else if (impl.fallback && LoadGlyph(impl.fallback, ch, impl.emboldenFallback, false, GlyphRender::Smooth)) {
            advance = Round26_6(impl.fallback->glyph->advance.x);
        } else if (ch != 0 && ch >= 0x20) {
            advance = (Height() + 1) / 2;  // drawn as an empty box
        }
    }
    if (ch < kLasting) {
        m_lastingAdvance[ch].store(advance, std::memory_order_relaxed);
        return advance;
    }
    // Passing the limit clears every cached advance before this one is added.
    if (m_impl->advances.size() > kGlyphCacheLimit) m_impl->advances.clear();
    m_impl->advances[ch] = advance;
    return advance;
}

// Returns the rendered image of a character for a render mode. It looks in the lasting array, then
// the per-mode map, then the primary face, then the fallback, and finally draws a box.
std::shared_ptr<const GlyphImage> FontInstance::Glyph(char32_t ch, GlyphRender render) {
    std::lock_guard<std::mutex> guard(m_lock);
    const int mode = int(render);
    if (ch < kLasting && m_impl->lasting[mode][ch]) return m_impl->lasting[mode][ch];
    auto& cache = render == GlyphRender::Mono ? m_impl->mono : m_impl->smooth;
    auto it = cache.find(ch);
    if (it != cache.end()) return it->second;
    // Clearing happens before the insert, so a map holds at most kGlyphCacheLimit + 1 entries.
    if (cache.size() > kGlyphCacheLimit) cache.clear();
    GlyphImage image;
    bool found = false;
    {
        std::lock_guard<std::mutex> ft(FreeTypeLock());
        Impl& impl = *m_impl;
        if (impl.primary && LoadGlyph(impl.primary, ch, impl.emboldenPrimary, impl.obliquePrimary, render)) {
            image = FromSlot(impl.primary->glyph);
            found = true;
        } else if (impl.fallback && LoadGlyph(impl.fallback, ch, impl.emboldenFallback, impl.obliqueFallback, render)) {
            image = FromSlot(impl.fallback->glyph);
            found = true;
        }
    }
    if (!found) {
        // Missing control characters give null and are not cached, so each request looks them up
        // again.
        if (ch < 0x20) return nullptr;
        // A character no face has shows as a hollow box, as Windows does.
        int32_t w = std::max(2, (Height() + 1) / 2 - 2), h = std::max(2, ascent - 2);
        image.width = w;
        image.height = h;
        image.left = 1;
        image.top = ascent - 1;
        image.advance = (Height() + 1) / 2;
        image.coverage.assign(size_t(w) * size_t(h), 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) image.coverage[size_t(y) * w + x] = 255;
            }
        }
    }
    auto shared = std::make_shared<const GlyphImage>(std::move(image));
    if (ch < kLasting) {
        // The owner array keeps the image alive for the instance's lifetime before its raw pointer
        // is published with release ordering. A reader that acquires the pointer therefore sees
        // the finished image.
        m_impl->lasting[mode][ch] = shared;
        m_lastingGlyph[mode][ch].store(shared.get(), std::memory_order_release);
        return shared;
    }
    cache.emplace(ch, shared);
    return shared;
}

FontInstanceRef FontObject::Instance() {
    // The font is realised once, on first use, even when several threads ask at the same time;
    // later calls return the stored instance.
    std::call_once(m_once, [this] { m_instance = FontInstance::Realize(lf); });
    return m_instance;
}

}  // namespace platform::gdi
