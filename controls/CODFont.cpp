// The kit's font and its three text drawers.
#include "controls/CODFont.h"

#include "platform/CodePage.h"
#include "platform/Handles.h"

#include <algorithm>
#include <cstring>

namespace COD {

namespace {

// char16_t and WCHAR are both 16-bit UTF-16 units on Windows, so the pointer is reinterpreted, not
// converted.
LPCWSTR Wide(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

int Measure(HDC dc, const std::u16string& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, Wide(text), int(text.size()), &size);
    return size.cx;
}

}  // namespace

int CODFont::CreateFontW(const char* face, int height, bool underline, DWORD colour) {
    // An existing font is kept, so later calls change neither face, height nor the stored colour.
    if (GetSafeHandle()) return 1;
    if (!face || !*face) return 0;
    m_colour = colour;
    std::u16string wide = platform::GbkToUtf16(face);
    // Weight 10 is the kit's own value; the renderer draws anything below
    // medium at the normal weight, as the skins expect.
    return Attach(::CreateFontW(height, 0, 0, 0, 10, 0, underline ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                Wide(wide)));
}

int CODFont::CreateFontW() {
    // Converted once and kept for the process: the face is a UTF-8 literal and the creator takes
    // code page 936.
    static const std::string face = platform::Utf8ToGbk("宋体");
    return CreateFontW(face.c_str(), 12, false, 0xFFFFFFFFu);
}

UINT CODFont::GetFontWidth(const char* text) {
    if (!text || !*text) return 0;
    // Measured on a fresh memory DC, so no window DC is needed; 0 if it cannot be made.
    platform::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return 0;
    platform::SelectedObject font(dc.get(), GetSafeHandle());
    SIZE size{};
    ::GetTextExtentPoint32A(dc.get(), text, int(std::strlen(text)), &size);
    return UINT(std::max<LONG>(0, size.cx));
}

CODFont::Batch::Batch(CODFont& font, CDC* dc) : m_dc(dc) {
    if (!dc) return;
    m_hdc = dc->GetSafeHdc();
    // The old mode is kept for the destructor; without a font handle the DC's current font is
    // used.
    m_oldMode = ::SetBkMode(m_hdc, TRANSPARENT);
    if (font.GetSafeHandle()) m_font.emplace(m_hdc, font.GetSafeHandle());
}

CODFont::Batch::~Batch() {
    // m_font puts the DC's own font back.
    if (m_dc) ::SetBkMode(m_hdc, m_oldMode);
}

int CODFont::Batch::Draw(const std::u16string& text, RECT rect, UINT format, DWORD colour) {
    if (!m_dc) return 0;
    const COLORREF oldColour = ::SetTextColor(m_hdc, colour);
    ::DrawTextW(m_hdc, Wide(text), int(text.size()), &rect, format);
    ::SetTextColor(m_hdc, oldColour);
    return 1;
}

int CODFont::Batch::Draw(const char* text, CRect& rect, UINT format, DWORD colour) {
    if (!text || !*text || !m_dc) return 0;
    return Draw(platform::GbkToUtf16(text), rect, format, colour);
}

int CODFont::Draw(CDC* dc, const std::u16string& text, RECT rect, UINT format, DWORD colour) {
    if (!dc) return 0;
    // A one-text batch: font and background mode are set and restored around this single draw.
    return Batch(*this, dc).Draw(text, rect, format, colour);
}

int CODFont::DrawTextW(CDC* dc, const char* text, UINT x, UINT y, DWORD colour) {
    if (!text || !*text || !dc) return 0;
    std::u16string wide = platform::GbkToUtf16(text);
    HDC hdc = dc->GetSafeHdc();
    SIZE size{};
    {
        // The font is selected only while measuring; Draw selects it again through its own batch.
        platform::SelectedObject font(hdc, GetSafeHandle());
        ::GetTextExtentPoint32W(hdc, Wide(wide), int(wide.size()), &size);
    }
    // The rectangle is exactly the measured text, e.g. 14×12 at (10,5) gives (10,5)-(24,17);
    // DT_NOCLIP keeps glyphs past its edge visible.
    RECT rect{LONG(x), LONG(y), LONG(x) + size.cx, LONG(y) + size.cy};
    return Draw(dc, wide, rect, DT_WORDBREAK | DT_NOCLIP, colour);
}

int CODFont::DrawTextA(CDC* dc, const char* text, CRect& rect, UINT format, DWORD colour) {
    if (!text || !*text || !dc) return 0;
    return Draw(dc, platform::GbkToUtf16(text), rect, format, colour);
}

int CODFont::DrawTextL(CDC* dc, const char* text, CRect& rect, UINT format, DWORD colour) {
    if (!text || !*text || !dc) return 0;
    HDC hdc = dc->GetSafeHdc();
    std::u16string shown;
    {
        platform::SelectedObject font(hdc, GetSafeHandle());
        // Widths must be measured with this font selected, or they would come from the DC's own
        // font and the cut would land elsewhere.
        shown = Ellipsize(platform::GbkToUtf16(text), rect.Width(),
                          [hdc](const std::u16string& s) { return Measure(hdc, s); });
    }
    return Draw(dc, shown, rect, format, colour);
}

}  // namespace COD
