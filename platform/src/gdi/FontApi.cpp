// Font objects: creation, stock fonts, metrics and face names.
#include "gdi/DeviceContext.h"
#include "kernel/Fail.h"
#include "gdi/TextRender.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::gdi {

namespace {

// Builds a description from only height, weight, pitch and family, and face name; every other
// field stays zero from value-initialisation. The copy stops at LF_FACESIZE - 1 units, so the last
// unit stays zero and the name is always terminated.
LOGFONTW MakeLogFont(LONG height, LONG weight, const char16_t* face, BYTE pitchAndFamily) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = pitchAndFamily;
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

}  // namespace

// Maps a stock-object index to a shared font that is created once, on the first call. Slots are
// indexed by index - 10, so OEM_FIXED_FONT (10) lands in slot 0 and DEFAULT_GUI_FONT (17) in slot
// 7.
FontRef Font_Stock(int index) {
    // The stock fonts of a Chinese system: SimSun at 12 pixels, with fixed
    // and bold variants where Windows has them.
    static std::array<FontRef, 8>* fonts = [] {
        auto* f = new std::array<FontRef, 8>;
        // Negative heights request a 12-pixel character height. The system font below instead asks
        // for a 16-pixel cell height.
        const LOGFONTW simsun = MakeLogFont(-12, FW_NORMAL, u"宋体", DEFAULT_PITCH);
        const LOGFONTW fixed = MakeLogFont(-12, FW_NORMAL, u"Courier New", FIXED_PITCH | FF_MODERN);
        (*f)[OEM_FIXED_FONT - 10] = std::make_shared<FontObject>(fixed);
        (*f)[ANSI_FIXED_FONT - 10] = std::make_shared<FontObject>(fixed);
        (*f)[ANSI_VAR_FONT - 10] = std::make_shared<FontObject>(simsun);
        (*f)[SYSTEM_FONT - 10] = std::make_shared<FontObject>(MakeLogFont(16, FW_BOLD, u"宋体", DEFAULT_PITCH));
        (*f)[DEVICE_DEFAULT_FONT - 10] = std::make_shared<FontObject>(simsun);
        (*f)[SYSTEM_FIXED_FONT - 10] = std::make_shared<FontObject>(fixed);
        (*f)[DEFAULT_GUI_FONT - 10] = std::make_shared<FontObject>(simsun);
        // Only filled slots are registered; the slot at DEFAULT_PALETTE - 10 stays null and is
        // skipped.
        for (auto& font : *f) {
            if (font) Gdi_Insert(font, true);
        }
        return f;
    }();
    // DEFAULT_PALETTE lies inside the 10..17 range but names a palette, so it returns null like
    // any index outside that range.
    if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == DEFAULT_PALETTE) return nullptr;
    return (*fonts)[size_t(index - 10)];
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

template <class Metrics, class Char>
void FillMetrics(FontInstance& f, Metrics* m) {
    // Zeroing first leaves every field not set below at zero.
    std::memset(m, 0, sizeof *m);
    m->tmHeight = f.Height();
    m->tmAscent = f.ascent;
    m->tmDescent = f.descent;
    m->tmInternalLeading = f.internalLeading;
    m->tmExternalLeading = 0;
    m->tmAveCharWidth = f.aveCharWidth;
    m->tmMaxCharWidth = f.maxCharWidth;
    m->tmWeight = f.weight;
    m->tmOverhang = 0;
    m->tmDigitizedAspectX = 96;
    m->tmDigitizedAspectY = 96;
    m->tmFirstChar = Char(0x20);
    // The character range depends on the character width: the byte variant ends at 0xFE with
    // default 0x1F, the wide one at 0xFFFD with default 0x20.
    m->tmLastChar = Char(sizeof(Char) == 1 ? 0xFE : 0xFFFD);
    m->tmDefaultChar = Char(sizeof(Char) == 1 ? 0x1F : 0x20);
    m->tmBreakChar = Char(0x20);
    m->tmItalic = f.italic ? 255 : 0;
    m->tmUnderlined = f.underline ? 255 : 0;
    m->tmStruckOut = f.strikeOut ? 255 : 0;
    // Windows sets the "fixed pitch" bit for variable-pitch fonts.
    m->tmPitchAndFamily = BYTE((f.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    // The charset is reported as GB2312 whatever charset the font was requested with.
    m->tmCharSet = GB2312_CHARSET;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    // A null description fails with ERROR_INVALID_PARAMETER and a null handle.
    if (!font) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    LOGFONTW lf = *font;
    // Forcing the last unit to zero bounds the face name even if the caller left it unterminated;
    // only the copy is changed, never the caller's struct.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Gdi_Insert(std::make_shared<FontObject>(lf)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    LOGFONTW lf{};
    // LOGFONTA and LOGFONTW share their layout up to lfFaceName, so one copy moves every numeric
    // field, and the wide face name stays zeroed for the loop below.
    std::memcpy(&lf, font, offsetof(LOGFONTA, lfFaceName));
    // strnlen caps the scan at LF_FACESIZE bytes for an unterminated name. The GBK text is then
    // converted to UTF-16 and cut to 31 units, which keeps the zeroed terminator.
    size_t n = strnlen(font->lfFaceName, LF_FACESIZE);
    std::u16string face = platform::GbkToUtf16(std::string_view(font->lfFaceName, n));
    for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Any nonzero flag becomes 1, and the charset, precision, quality and pitch values keep only
    // their low byte, as LOGFONTW stores each in one byte.
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strikeOut != 0);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // A null face leaves the name empty, and realisation then resolves the font from charset,
    // pitch and family.
    for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    // The converted name lives in wide until CreateFontW returns; a null face stays null rather
    // than becoming an empty string.
    std::u16string wide = face ? platform::GbkToUtf16(face) : std::u16string();
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                       face ? wide.c_str() : nullptr);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics) {
    DcRef dc = Dc_Get(hdc);
    // Returns FALSE for an unknown handle or a null output, without setting an error code.
    if (!dc || !metrics) return FALSE;
    // The metrics come from the font instance Text_Font gives for the DC, using wide characters
    // for the character-range fields.
    FillMetrics<TEXTMETRICW, WCHAR>(*Text_Font(*dc), metrics);
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) {
    DcRef dc = Dc_Get(hdc);
    if (!dc || !metrics) return FALSE;
    FillMetrics<TEXTMETRICA, BYTE>(*Text_Font(*dc), metrics);
    return TRUE;
}

int GetTextFaceW(HDC hdc, int size, LPWSTR face) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    std::u16string name = Text_Font(*dc)->faceName;
    // A null buffer asks for the needed size, which counts the terminator: a 5-unit name returns
    // 6.
    if (!face) return int(name.size()) + 1;
    if (size <= 0) return 0;
    // At most size - 1 units are copied and the result is always terminated. The return counts
    // copied units without the terminator, so a 5-unit name with size 4 copies 3 and returns 3.
    size_t n = std::min(name.size(), size_t(size - 1));
    std::copy(name.begin(), name.begin() + ptrdiff_t(n), face);
    face[n] = 0;
    return int(n);
}

int GetTextFaceA(HDC hdc, int size, LPSTR face) {
    DcRef dc = Dc_Get(hdc);
    if (!dc) return 0;
    // The name is converted to GBK first, so all sizes and counts here are in bytes, not UTF-16
    // units.
    std::string name = platform::Utf16ToGbk(Text_Font(*dc)->faceName);
    if (!face) return int(name.size()) + 1;
    if (size <= 0) return 0;
    size_t n = std::min(name.size(), size_t(size - 1));
    std::memcpy(face, name.data(), n);
    face[n] = 0;
    return int(n);
}
