// Text rendered into an image's own pixels: the text is drawn white on
// black into a DIB section with the platform's fonts, and every lit pixel
// of it sets a pixel of the image.
#include "image/ZImage.h"
#include "image/ZTextInfo.h"

#include <cmath>
#include <cstring>

namespace {

// A cleared 24-bit DIB section in its own memory DC, with a font selected
// and white-on-black opaque text.
class TextCanvas {
public:
    // Takes ownership of font, which the destructor deletes; with no font, the stock GUI font is
    // selected. If no DC can be made, Dc() stays null and the callers give up.
    TextCanvas(HDC compatible, HFONT font) : m_font(font) {
        m_dc = CreateCompatibleDC(compatible);
        if (m_dc == nullptr) return;
        m_oldFont = SelectObject(m_dc, m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(m_dc, RGB(255, 255, 255));
        SetBkColor(m_dc, RGB(0, 0, 0));
        SetBkMode(m_dc, OPAQUE);
    }
    // The original bitmap and font are put back into the DC before the objects made here are
    // deleted, and the DC is deleted last.
    ~TextCanvas() {
        if (m_oldBitmap) SelectObject(m_dc, m_oldBitmap);
        if (m_bitmap) DeleteObject(m_bitmap);
        if (m_oldFont) SelectObject(m_dc, m_oldFont);
        if (m_font) DeleteObject(m_font);
        if (m_dc) DeleteDC(m_dc);
    }
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    HDC Dc() const { return m_dc; }

    // Makes the section; false when it cannot be made.
    bool Allocate(int width, int height) {
        if (m_dc == nullptr || width <= 0 || height <= 0) return false;
        BITMAPINFO bmi;
        std::memset(&bmi, 0, sizeof bmi);
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_bitmap == nullptr || bits == nullptr) return false;
        m_bits = static_cast<BYTE*>(bits);
        m_width = width;
        m_height = height;
        m_rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        std::memset(m_bits, 0, m_rowBytes * static_cast<size_t>(height));
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
        return true;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Whether pixel (i, j) of the section (j from the bottom) is lit.
    bool Lit(int i, int j) const {
        return m_bits[m_rowBytes * static_cast<size_t>(j) + 3 * static_cast<size_t>(i)] != 0;
    }

private:
    HFONT m_font;
    HDC m_dc = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    BYTE* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    size_t m_rowBytes = 0;
};

// Packs a COLORREF into an RGBQUAD with rgbReserved set to 255.
RGBQUAD Opaque(COLORREF c) {
    RGBQUAD q = ZImage::RGBtoRGBQUAD(c);
    q.rgbReserved = 255;
    return q;
}

}  // namespace

// Measures the text, draws it into a canvas as tall as the text and wider by that height, then
// sets each lit pixel of the image to color. Every path returns 1.
long ZImage::DrawString(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* font, long lSize,
                        long lWeight, BYTE bItalic, BYTE bUnderline, bool bSetAlpha) {
    if (!pDib) return 1;
    if (text == nullptr || *text == '\0') return 1;
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = static_cast<LONG>(lSize);
    lf.lfWeight = static_cast<LONG>(lWeight);
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    // At most 31 characters are copied; the memset keeps the last byte of the face name zero.
    if (font != nullptr) std::strncpy(lf.lfFaceName, font, LF_FACESIZE - 1);
    TextCanvas canvas(hdc, CreateFontIndirectA(&lf));
    if (canvas.Dc() == nullptr) return 1;
    RECT r = {0, 0, 0, 0};
    DrawTextA(canvas.Dc(), text, -1, &r, DT_CALCRECT);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Room on the right for slanted letters.
    if (!canvas.Allocate(w + h, h)) return 1;
    RECT area = {0, 0, w + h, h};
    DrawTextA(canvas.Dc(), text, -1, &area, DT_LEFT);

    // With an image 100 high and y = 10, base is 89, and canvas row j, counted from the bottom, is
    // written at row 89 + j.
    const long base = static_cast<long>(head.biHeight) - y - 1;
    for (int j = 0; j < canvas.Height(); ++j)
        for (int i = 0; i < canvas.Width(); ++i)
            if (canvas.Lit(i, j)) SetPixelColor(x + i, base + j, color, bSetAlpha);
    return 1;
}

// Returns -1 without an image, 0 without text info and 1 otherwise. Fields that are out of range
// are corrected in the caller's record itself before drawing.
long ZImage::DrawStringEx(HDC hdc, long x, long y, tagZTextInfo* pTextType, bool bSetAlpha) {
    if (!pDib) return -1;
    if (pTextType == nullptr) return 0;
    tagZTextInfo& t = *pTextType;
    if (t.align < 0 || t.align > 2) t.align = 1;
    if (t.b_round > 50) t.b_round = 10;
    if (!(t.b_opacity >= 0.0f && t.b_opacity <= 1.0f)) t.b_opacity = 0.0f;
    t.text[sizeof t.text - 1] = '\0';

    TextCanvas canvas(hdc, CreateFontIndirectA(&t.lfont));
    if (canvas.Dc() == nullptr) return 1;
    // Each carriage return starts a line; the count turns the measured height into a line height.
    long lines = 1;
    for (const char* p = t.text; *p; ++p)
        if (*p == '\r') ++lines;
    RECT r = {0, 0, 0, 0};
    DrawTextA(canvas.Dc(), t.text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
    long w = r.right - r.left;
    const long h = r.bottom - r.top;
    if (t.lfont.lfItalic) w += h / 2 / lines;
    long radius = 0, margin = 0;
    if (t.opaque) {
        const long lineHeight = h / lines;
        // With b_round 20 and a line height of 30, radius is 6, margin is 6 * 0.29289 truncated to
        // 1, and the width grows by 10.
        radius = t.b_round * lineHeight / 100;
        margin = static_cast<long>(radius * 0.29289);
        w += lineHeight / 3;
    }
    const long W = w + 2 * margin, H = h + 2 * margin;
    if (W <= 0 || H <= 0 || W > 32767 || H > 32767 || !canvas.Allocate(static_cast<int>(W), static_cast<int>(H)))
        return 1;
    const UINT alignFlag = t.align == 1 ? DT_CENTER : t.align == 2 ? DT_RIGHT : DT_LEFT;
    RECT area = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // The text sits in a w by h area at the canvas's top left; the margin is added when the pixels
    // are copied.
    DrawTextA(canvas.Dc(), t.text, -1, &area, alignFlag | DT_NOPREFIX);

    // For centred or right alignment, x names the centre or the right edge of the box; afterwards
    // it is clamped to 0.
    if (t.align == 1)
        x -= W / 2;
    else if (t.align == 2)
        x -= W;
    if (x < 0) x = 0;
    const long base = static_cast<long>(head.biHeight) - y - 1;

    if (t.opaque) {
        // Transparency t mixes the old picture in; exactly 1 (like 0)
        // paints the box itself.
        const float opacity = t.b_opacity;
        const RGBQUAD box = Opaque(t.bcolor);
        for (long i = 0; i < W; ++i) {
            // Columns within radius of either end lose cut rows at the top and bottom, which
            // rounds the corners. With radius 6, i = 0 gives e = 6 and cut 6, while i = 6 gives e
            // = 0 and cut 0.
            long cut = 0;
            long e = -1;
            if (i <= radius)
                e = radius - i;
            else if (i >= W - radius - 1)
                e = i - (W - radius - 1);
            if (e >= 0 && e <= radius)
                cut = static_cast<long>(radius + 0.5 - std::sqrt(static_cast<double>(radius * radius - e * e)));
            for (long j = cut; j < H - cut; ++j) {
                RGBQUAD c = box;
                // Blend example: opacity 0.25, old red 200 and box red 40 give 200 * 0.25 + 40 *
                // 0.75 = 80.
                if (opacity > 0.0f && opacity < 1.0f) {
                    const RGBQUAD old = GetPixelColor(x + i, base + j);
                    c.rgbBlue = static_cast<BYTE>(old.rgbBlue * opacity + box.rgbBlue * (1.0f - opacity));
                    c.rgbGreen = static_cast<BYTE>(old.rgbGreen * opacity + box.rgbGreen * (1.0f - opacity));
                    c.rgbRed = static_cast<BYTE>(old.rgbRed * opacity + box.rgbRed * (1.0f - opacity));
                }
                SetPixelColor(x + i, base + j, c, bSetAlpha);
            }
        }
    }

    const RGBQUAD ink = Opaque(t.fcolor);
    // The text lies in the canvas's top h rows, leaving 2 * margin blank rows below it, so placing
    // it margin rows lower in row number and margin columns to the right centres it in the W by H
    // box.
    for (int j = 0; j < canvas.Height(); ++j)
        for (int i = 0; i < canvas.Width(); ++i)
            if (canvas.Lit(i, j)) SetPixelColor(x + margin + i, base - margin + j, ink, bSetAlpha);
    return 1;
}

void ZImage::InitTextInfo(tagZTextInfo* txt) {
    if (txt == nullptr) return;
    std::memset(txt, 0, sizeof *txt);
    // Two accented letters of the East European code page end the sample.
    std::strcpy(txt->text, "Sample Text 01234\xF5\xFB");
    // A negative height asks GDI for a character height of 36 rather than a cell height.
    txt->lfont.lfHeight = -36;
    txt->lfont.lfWeight = 400;
    txt->lfont.lfCharSet = EASTEUROPE_CHARSET;
    txt->lfont.lfQuality = PROOF_QUALITY;
    std::strcpy(txt->lfont.lfFaceName, "Arial");
    txt->fcolor = 0xA0FFFF;
    txt->align = 1;
    txt->opaque = 1;
    txt->bcolor = 0x6020;
    txt->b_opacity = 0.0f;
    txt->b_outline = 0;
    txt->b_round = 20;
}
