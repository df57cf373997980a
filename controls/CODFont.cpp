// The kit's font and its three text drawers.
#include "controls/CODFont.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace COD {

namespace {

LPCWSTR Wide(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

int Measure(HDC dc, const std::u16string& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, Wide(text), int(text.size()), &size);
    return size.cx;
}

}  // namespace

int CODFont::CreateFontW(const char* face, int height, bool underline, DWORD colour) {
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
    static const std::string face = platform::Utf8ToGbk("宋体");
    return CreateFontW(face.c_str(), 12, false, 0xFFFFFFFFu);
}

UINT CODFont::GetFontWidth(const char* text) {
    if (!text || !*text) return 0;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = ::SelectObject(dc, GetSafeHandle());
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    if (old) ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return UINT(std::max<LONG>(0, size.cx));
}

int CODFont::Draw(CDC* dc, const std::u16string& text, RECT rect, UINT format, DWORD colour) {
    if (!dc) return 0;
    HDC hdc = dc->GetSafeHdc();
    const int oldMode = ::SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(hdc, colour);
    HGDIOBJ oldFont = GetSafeHandle() ? ::SelectObject(hdc, GetSafeHandle()) : nullptr;
    ::DrawTextW(hdc, Wide(text), int(text.size()), &rect, format);
    if (oldFont) ::SelectObject(hdc, oldFont);
    ::SetTextColor(hdc, oldColour);
    ::SetBkMode(hdc, oldMode);
    return 1;
}

int CODFont::DrawTextW(CDC* dc, const char* text, UINT x, UINT y, DWORD colour) {
    if (!text || !*text || !dc) return 0;
    std::u16string wide = platform::GbkToUtf16(text);
    HDC hdc = dc->GetSafeHdc();
    HGDIOBJ oldFont = GetSafeHandle() ? ::SelectObject(hdc, GetSafeHandle()) : nullptr;
    SIZE size{};
    ::GetTextExtentPoint32W(hdc, Wide(wide), int(wide.size()), &size);
    if (oldFont) ::SelectObject(hdc, oldFont);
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
    HGDIOBJ oldFont = GetSafeHandle() ? ::SelectObject(hdc, GetSafeHandle()) : nullptr;
    std::u16string shown =
        Ellipsize(platform::GbkToUtf16(text), rect.Width(), [hdc](const std::u16string& s) { return Measure(hdc, s); });
    if (oldFont) ::SelectObject(hdc, oldFont);
    return Draw(dc, shown, rect, format, colour);
}

}  // namespace COD
