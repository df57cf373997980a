// Skin bitmaps, theme tinting and the double buffer.
#include "controls/CODBitmap.h"

#include "image/ZImage.h"
#include "platform/CodePage.h"
#include "platform/Handles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <new>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

bool IsWindowsNT() {
    // -1 until asked; the answer cannot change while the process runs.
    static std::atomic<int> known{-1};
    int v = known.load(std::memory_order_relaxed);
    if (v < 0) {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        v = GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
        known.store(v, std::memory_order_relaxed);
    }
    return v == 1;
}

namespace COD {

namespace {

int ScreenDepth() {
    platform::WindowDc screen(nullptr);
    return ::GetDeviceCaps(screen.get(), BITSPIXEL);
}

// The bitmap's header, or a zeroed one when the handle is not a bitmap.
BITMAP HeaderOf(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || ::GetObjectW(bitmap, sizeof bm, &bm) != int(sizeof bm)) bm = BITMAP{};
    return bm;
}

// The memory context a thread draws bitmaps from: made on the thread's
// first draw and kept until the thread ends, so a draw costs selecting the
// bitmap in and the context's own back out, not a context of its own.
// Null when no context can be made.
HDC SourceContext() {
    static thread_local platform::UniqueMemoryDc context;
    if (!context) context.reset(::CreateCompatibleDC(nullptr));
    return context.get();
}

}  // namespace

// ---- CODBitmap ----------------------------------------------------------------------------

CODBitmap::~CODBitmap() = default;

int CODBitmap::Adopt(HBITMAP bitmap, DWORD key) {
    // Ours from here on: deleted unless m_bitmap takes it.
    platform::UniqueGdiObject<HBITMAP> owned(bitmap);
    if (!m_bitmap.Attach(owned.get())) return 0;
    static_cast<void>(owned.release());
    BITMAP bm{};
    if (m_bitmap.GetBitmap(&bm) != int(sizeof bm)) {
        m_bitmap.DeleteObject();
        return 0;
    }
    m_width = bm.bmWidth;
    m_height = bm.bmHeight;
    m_key = key;
    return 1;
}

int CODBitmap::Init(const char* path, DWORD key) {
    if (IsValidate()) return 1;
    if (!path) return 0;
    std::u16string wide = platform::GbkToUtf16(path);
    auto bitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), IMAGE_BITMAP,
                                                    0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    if (!bitmap) {
        std::string line = std::string("CODBitmap: cannot load ") + path;
        ::OutputDebugStringA(line.c_str());
        return 0;
    }
    return Adopt(bitmap, key);
}

int CODBitmap::Init(UINT resourceId, DWORD key) {
    if (IsValidate()) return 1;
    HBITMAP bitmap = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(resourceId));
    if (!bitmap) return 0;
    return Adopt(bitmap, key);
}

int CODBitmap::LoadPixels(const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return 0;
    const int depth = ScreenDepth();
    if (depth != 16 && depth != 32) return 0;
    const size_t rowBytes = size_t((int64_t(width) * depth + 15) / 8) & ~size_t(1);
    std::vector<BYTE> buffer(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        BYTE* out = buffer.data() + rowBytes * size_t(y);
        const uint32_t* in = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const BYTE r = BYTE(in[x] >> 16), g = BYTE(in[x] >> 8), b = BYTE(in[x]);
            if (depth == 16) {
                out[x * 2 + 1] = BYTE((r & 0xF8) + (g >> 5));
                out[x * 2] = BYTE((((g & 0xFC) << 3) & 0xFF) + (b >> 3));
            } else {
                out[x * 4] = b;
                out[x * 4 + 1] = g;
                out[x * 4 + 2] = r;
                out[x * 4 + 3] = 0;
            }
        }
    }
    platform::UniqueGdiObject<HBITMAP> bitmap(::CreateBitmap(width, height, 1, UINT(depth), buffer.data()));
    if (!bitmap) return 0;
    m_bitmap.DeleteObject();
    if (!m_bitmap.Attach(bitmap.get())) {
        m_width = m_height = 0;
        return 0;
    }
    static_cast<void>(bitmap.release());
    m_width = width;
    m_height = height;
    return 1;
}

int CODBitmap::LoadPNG(const char* path) {
    if (!path) return 0;
    const int depth = ScreenDepth();
    if (depth != 16 && depth != 32) return 0;
    auto image = std::make_unique<ZImage>();
    if (!image->Load(path, 4) || !image->IsValid()) return 0;
    const int width = int(image->GetWidth()), height = int(image->GetHeight());
    if (width <= 0 || height <= 0) return 0;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // The image library keeps rows bottom-up: its last row is the top.
        uint32_t* out = pixels.data() + size_t(width) * size_t(y);
        const long srcY = long(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const RGBQUAD c = image->GetPixelColor(x, srcY, false);
            out[x] = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
        }
    }
    image.reset();
    return LoadPixels(pixels.data(), width, height);
}

int CODBitmap::DrawFrom(HBITMAP bitmap, DWORD key, CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop) {
    if (!bitmap || !dc) return 0;
    HDC source = SourceContext();
    if (!source) return 0;
    platform::SelectedObject selected(source, bitmap);
    if (!selected) return 0;
    if (key == 0) {
        return ::BitBlt(dc->GetSafeHdc(), dest.left, dest.top, dest.Width(), dest.Height(), source, int(srcX),
                        int(srcY), rop);
    }
    // NT-family systems (every system here) draw keyed pictures with
    // TransparentBlt; the mask-and-invert route of older systems is not needed.
    return ::TransparentBlt(dc->GetSafeHdc(), dest.left, dest.top, dest.Width(), dest.Height(), source,
                            int(srcX), int(srcY), dest.Width(), dest.Height(), key);
}

int CODBitmap::Draw(CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop) {
    return DrawFrom(static_cast<HBITMAP>(m_bitmap.GetSafeHandle()), m_key, dc, dest, srcX, srcY, rop);
}

int CODBitmap::Draw(CDC* dc, int x, int y) {
    return Draw(dc, CRect(x, y, x + m_width, y + m_height), 0, 0, SRCCOPY);
}

COLORREF CODBitmap::EdgeColorOf(HBITMAP bitmap, int width, int height) {
    if (!bitmap || width <= 0 || height <= 0) return 0;
    platform::UniqueMemoryDc source(::CreateCompatibleDC(nullptr));
    if (!source) return 0;
    platform::SelectedObject selected(source.get(), bitmap);
    if (!selected) return 0;
    return ::GetPixel(source.get(), width / 2, 0);
}

COLORREF CODBitmap::GetEdgeColor() {
    return EdgeColorOf(static_cast<HBITMAP>(m_bitmap.GetSafeHandle()), m_width, m_height);
}

void CODBitmap::Release() {
    m_bitmap.DeleteObject();
    m_width = m_height = 0;
}

// ---- CODThemeBitmap ---------------------------------------------------------------------------

CODThemeBitmap::~CODThemeBitmap() = default;

int CODThemeBitmap::Init(const char* path, DWORD theme, DWORD key) {
    if (!CODBitmap::Init(path, key)) return 0;
    if (!RenderTheme(theme)) return 0;
    m_initialised = 1;
    return 1;
}

CODThemeBitmap::tagRGBQUAD CODThemeBitmap::RGBtoHSL(tagRGBQUAD rgb) {
    const int r = rgb.b2, g = rgb.b1, b = rgb.b0;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int sum = max + min;
    const int l = (sum * 255 + 255) / 510;
    tagRGBQUAD hsl{BYTE(l), 0, 170, 0};
    if (max == min) return hsl;
    const int d = max - min;
    const int s = l <= 127 ? (d * 255 + sum / 2) / sum : (d * 255 + (510 - sum) / 2) / (510 - sum);
    const int rd = ((max - r) * 42 + d / 2) / d;
    const int gd = ((max - g) * 42 + d / 2) / d;
    const int bd = ((max - b) * 42 + d / 2) / d;
    int h;
    if (r == max)
        h = bd - gd;
    else if (g == max)
        h = 85 + rd - bd;
    else
        h = 170 + gd - rd;
    hsl.b1 = BYTE(s);
    hsl.b2 = BYTE(h & 0xFF);
    return hsl;
}

float CODThemeBitmap::HueToRGB(float m1, float m2, float h) {
    if (h > 360.0f) h -= 360.0f;
    if (h < 0.0f) h += 360.0f;
    if (h < 60.0f) return m1 + (m2 - m1) * h * 0.016666668f;
    if (h < 180.0f) return m2;
    if (h < 240.0f) return m1 + (m2 - m1) * (240.0f - h) * 0.016666668f;
    return m1;
}

CODThemeBitmap::tagRGBQUAD CODThemeBitmap::HSLtoRGB(tagRGBQUAD hsl) {
    const float h = float(hsl.b2) * 1.4117647f;
    const float s = float(hsl.b1) * 0.003921569f;
    const float l = float(hsl.b0) * 0.003921569f;
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    tagRGBQUAD rgb{0, 0, 0, 0};
    if (hsl.b1 == 0) {
        const BYTE v = BYTE(l * 255.0f);
        rgb.b0 = rgb.b1 = rgb.b2 = v;
        return rgb;
    }
    rgb.b2 = BYTE(255.0f * HueToRGB(m1, m2, h + 120.0f));
    rgb.b1 = BYTE(255.0f * HueToRGB(m1, m2, h));
    rgb.b0 = BYTE(255.0f * HueToRGB(m1, m2, h - 120.0f));
    return rgb;
}

namespace {

// Tints one 32-bit pixel (blue, green, red at p[0..2]); the fourth byte is
// never touched. Flat skin areas repeat a colour, so the last answer is kept.
struct Tinter32 {
    BYTE hue;
    uint32_t lastIn = 0xFFFFFFFFu, lastOut = 0;

    void Apply(BYTE* p) {
        const uint32_t in = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        if (in == 0xFF00FFu) return;  // magenta is never tinted
        if (in != lastIn) {
            lastIn = in;
            lastOut = in;
            CODThemeBitmap::tagRGBQUAD hsl = CODThemeBitmap::RGBtoHSL({p[0], p[1], p[2], 0});
            if (hsl.b2 > 70 && hsl.b2 < 90) {
                hsl.b2 = hue;
                CODThemeBitmap::tagRGBQUAD rgb = CODThemeBitmap::HSLtoRGB(hsl);
                lastOut = uint32_t(rgb.b0) | uint32_t(rgb.b1) << 8 | uint32_t(rgb.b2) << 16;
            }
        }
        p[0] = BYTE(lastOut);
        p[1] = BYTE(lastOut >> 8);
        p[2] = BYTE(lastOut >> 16);
    }
};

// Tints one 5-6-5 pixel stored low byte first.
void Tint16(BYTE* p, BYTE hue) {
    const BYTE lo = p[0], hi = p[1];
    BYTE red = hi & 0xF8;
    BYTE green = BYTE((((hi & 0x07) << 3) | (lo >> 5)) << 2);
    BYTE blue = BYTE((lo & 0x1F) << 3);
    if (red == 0xF8 && green == 0 && blue == 0xF8) return;  // 5-6-5 magenta
    CODThemeBitmap::tagRGBQUAD hsl = CODThemeBitmap::RGBtoHSL({blue, green, red, 0});
    if (!(hsl.b2 > 65 && hsl.b2 < 95)) return;
    hsl.b2 = hue;
    CODThemeBitmap::tagRGBQUAD rgb = CODThemeBitmap::HSLtoRGB(hsl);
    red = rgb.b2;
    green = rgb.b1;
    blue = rgb.b0;
    p[1] = BYTE((red & 0xF8) + (green >> 5));
    p[0] = BYTE((((green & 0xFC) << 3) & 0xFF) + (blue >> 3));
}

}  // namespace

int CODThemeBitmap::RenderTheme(DWORD theme) {
    if (theme == m_theme && m_themed.GetSafeHandle()) return 1;
    m_themed.DeleteObject();
    auto source = static_cast<HBITMAP>(m_bitmap.GetSafeHandle());
    const BITMAP bm = HeaderOf(source);
    if (!source || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        m_theme = theme;
        return 1;
    }
    // Whole rows as the header gives them (row stride x height): a copy of
    // bits x width x height / 8 bytes would leave the last rows of odd
    // widths unset.
    const size_t bytes = size_t(bm.bmWidthBytes) * size_t(bm.bmHeight);
    std::vector<BYTE> buffer(bytes, 0);
    ::GetBitmapBits(source, LONG(bytes), buffer.data());

    // The copy takes the source's format: made compatible with a memory
    // context in which the source is selected.
    {
        platform::WindowDc screen(nullptr);
        platform::UniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
        if (memory) {
            platform::SelectedObject selected(memory.get(), source);
            if (selected) m_themed.Attach(::CreateCompatibleBitmap(memory.get(), bm.bmWidth, bm.bmHeight));
        }
    }

    const int depth = bm.bmBitsPixel;
    if ((depth == 16 || depth == 32) && theme != 0) {
        const BYTE hue = RGBtoHSL({BYTE(theme >> 16), BYTE(theme >> 8), BYTE(theme), 0}).b2;
        Tinter32 tint{hue};
        for (int y = 0; y < bm.bmHeight; ++y) {
            BYTE* row = buffer.data() + size_t(bm.bmWidthBytes) * size_t(y);
            if (depth == 32) {
                for (int x = 0; x < bm.bmWidth; ++x) tint.Apply(row + x * 4);
            } else {
                for (int x = 0; x < bm.bmWidth; ++x) Tint16(row + x * 2, hue);
            }
        }
    }
    if (m_themed.GetSafeHandle()) m_themed.SetBitmapBits(DWORD(bytes), buffer.data());
    m_theme = theme;
    return 1;
}

int CODThemeBitmap::Draw(CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop) {
    return DrawFrom(GetThemeBitmap(), m_key, dc, dest, srcX, srcY, rop);
}

int CODThemeBitmap::Draw(CDC* dc, int x, int y) {
    return Draw(dc, CRect(x, y, x + m_width, y + m_height), 0, 0, SRCCOPY);
}

int CODThemeBitmap::DrawStretch(CDC* dc, const CRect& dest, CRect& src) {
    if (src.IsRectEmpty()) src.SetRect(0, 0, m_width, m_height);
    if (!GetThemeBitmap() || !dc) return 0;
    HDC source = SourceContext();
    if (!source) return 0;
    platform::SelectedObject selected(source, GetThemeBitmap());
    if (!selected) return 0;
    return ::StretchBlt(dc->GetSafeHdc(), dest.left, dest.top, dest.Width(), dest.Height(), source, src.left,
                        src.top, src.Width(), src.Height(), SRCCOPY);
}

namespace {

// The first pixel from x on whose being the key differs from `isKey`
// (pixels compared without their top byte). Long runs are passed over
// eight pixels at a time.
int RunEnd(const uint32_t* row, int x, int width, uint32_t key, bool isKey) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF), wanted = _mm_set1_epi32(int(key));
    const int all = isKey ? 0xFFFF : 0;
    while (x + 8 <= width) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), mask);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4)), mask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, wanted)) != all ||
            _mm_movemask_epi8(_mm_cmpeq_epi32(b, wanted)) != all)
            break;
        x += 8;
    }
#endif
    while (x < width && ((row[x] & 0xFFFFFF) == key) == isKey) ++x;
    return x;
}

}  // namespace

int CODThemeBitmap::GetBitmapRgn(CRgn& rgn) {
    HBITMAP themed = GetThemeBitmap();
    if (!themed || m_height < 1 || m_width < 1) return 1;
    // One pass over the pixels as GetPixel reads them (0x00RRGGBB rows,
    // top first), instead of a GetPixel call per pixel. The buffer is
    // filled whole by the copy, so it is not cleared first.
    const size_t count = size_t(m_width) * size_t(m_height);
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]);
    if (!pixels) return 1;
    const BITMAP bm = HeaderOf(themed);
    if (bm.bmBitsPixel == 32 && bm.bmWidthBytes == m_width * 4) {
        // A 32-bit device bitmap already holds its rows this way.
        const LONG bytes = LONG(count * 4);
        if (::GetBitmapBits(themed, bytes, pixels.get()) != bytes) return 1;
    } else {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        platform::WindowDc screen(nullptr);
        if (::GetDIBits(screen.get(), themed, 0, UINT(m_height), pixels.get(), &info, DIB_RGB_COLORS) != m_height)
            return 1;
    }
    const uint32_t key = (m_key & 0xFF) << 16 | (m_key & 0xFF00) | (m_key >> 16 & 0xFF);

    // Runs of non-key pixels per row; a row with the same runs as the one
    // above extends its band, so the region is built from few rectangles.
    std::vector<RECT> rects;
    std::vector<std::pair<int, int>> runs, bandRuns;
    int bandTop = 0;
    auto flush = [&](int bottom) {
        for (const auto& run : bandRuns) rects.push_back(RECT{run.first, bandTop, run.second, bottom});
    };
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = pixels.get() + size_t(y) * size_t(m_width);
        runs.clear();
        int x = 0;
        while (x < m_width) {
            x = RunEnd(row, x, m_width, key, true);
            if (x >= m_width) break;
            const int x0 = x;
            x = RunEnd(row, x, m_width, key, false);
            runs.emplace_back(x0, x);
        }
        if (y == 0 || runs != bandRuns) {
            if (y > 0) flush(y);
            bandRuns.swap(runs);
            bandTop = y;
        }
    }
    flush(m_height);
    if (rects.empty()) return 1;

    // One region from all the rectangles at once.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(rects.size()), DWORD(rects.size() * sizeof(RECT)),
                         RECT{0, 0, m_width, m_height}};
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
    platform::UniqueGdiObject<HRGN> shape(
        ::ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data())));
    if (!shape) return 1;
    if (rgn.GetSafeHandle()) {
        ::CombineRgn(static_cast<HRGN>(rgn.GetSafeHandle()), static_cast<HRGN>(rgn.GetSafeHandle()), shape.get(),
                     RGN_OR);
    } else {
        rgn.Attach(shape.release());
    }
    return 1;
}

COLORREF CODThemeBitmap::GetEdgeColor() { return EdgeColorOf(GetThemeBitmap(), m_width, m_height); }

void CODThemeBitmap::Release() {
    CODBitmap::Release();
    m_themed.DeleteObject();
    m_initialised = 0;
}

}  // namespace COD

// ---- MemoryDC ------------------------------------------------------------------------------------

MemoryDC::MemoryDC(CDC* target, const RECT& rect) : m_target(target), m_rect(rect) {
    if (!target || !CreateCompatibleDC(target)) return;
    m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
    if (m_bitmap.GetSafeHandle()) m_selected.emplace(m_hDC, m_bitmap.GetSafeHandle());
    // Callers draw in the target's coordinates.
    SetWindowOrg(m_rect.left, m_rect.top);
}

MemoryDC::~MemoryDC() {
    // The members then put the context's own bitmap back and delete the
    // buffer, before CDC deletes the context.
    if (m_hDC && m_target && m_selected && *m_selected)
        ::BitBlt(m_target->GetSafeHdc(), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left,
                 m_rect.top, SRCCOPY);
}
