/*
 * Creates and draws with 240 fonts into a 64 x 32 off-screen 32-bit surface: five face names, two
 * character sets, three qualities, two weights, two slants and two heights. Each font is created,
 * selected, measured, drawn with, deselected and deleted before the next one, so only the surface
 * stays selected throughout. The surface and its DC are released once every combination has run.
 * Calls depend on nothing outside the function and can run at any time.
 */
#include "FuzzSetup.h"

#include "platform/Windows.h"

#include <cstring>

namespace fuzzsetup {

void WarmUpFonts() {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = 32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // The DIB section gives the memory DC a real 32-bit surface to draw on.
    HBITMAP surface = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, surface);

    // Latin, CJK and a symbol outside both, so the fallback faces load too.
    static const WCHAR kText[] = u"Ag\u4E2D\u6587\u2603";
    // Minus one leaves the terminating zero out of the character count.
    const int textLength = static_cast<int>(sizeof kText / sizeof kText[0]) - 1;
    static const char16_t* const kFaces[] = {u"", u"Arial", u"Times New Roman", u"Courier New", u"\u5B8B\u4F53"};
    static const BYTE kCharSets[] = {DEFAULT_CHARSET, GB2312_CHARSET};
    static const BYTE kQualities[] = {DEFAULT_QUALITY, NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY};
    for (const char16_t* face : kFaces) {
        for (BYTE charSet : kCharSets) {
            for (BYTE quality : kQualities) {
                for (LONG weight : {FW_NORMAL, FW_BOLD}) {
                    for (BYTE italic : {BYTE{0}, BYTE{1}}) {
                        for (LONG height : {-14L, -24L}) {
                            LOGFONTW lf{};
                            lf.lfHeight = height;
                            lf.lfWeight = weight;
                            lf.lfItalic = italic;
                            lf.lfCharSet = charSet;
                            lf.lfQuality = quality;
                            // Copying stops one short of LF_FACESIZE, so the zero-initialised name
                            // stays terminated.
                            for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
                            HFONT font = CreateFontIndirectW(&lf);
                            HGDIOBJ oldFont = SelectObject(dc, font);
                            SIZE extent{};
                            GetTextExtentPoint32W(dc, kText, textLength, &extent);
                            TextOutW(dc, 0, 0, kText, textLength);
                            // The old font goes back in before deletion, so the DC never holds a
                            // deleted font.
                            SelectObject(dc, oldFont);
                            DeleteObject(font);
                        }
                    }
                }
            }
        }
    }
    // The original bitmap is restored before the surface is deleted, for the same reason.
    SelectObject(dc, oldBitmap);
    DeleteObject(surface);
    DeleteDC(dc);
}

}  // namespace fuzzsetup
