// Sprite handles.
#include "graphics/ZSprite.h"

#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Formatting buffer of the Printf members: at most 255 bytes of text.
constexpr size_t kPrintfBytes = 256;

// On a null format or a formatting error the text is empty; longer output is cut to size - 1
// bytes, so the Printf members draw at most 255 characters.
__attribute__((format(printf, 3, 0))) void FormatText(char* out, size_t size, const char* format, va_list args) {
    if (!format || vsnprintf(out, size, format, args) < 0) out[0] = 0;
}

// The engine's back screen (ZRenderEngine::GetBackScreenData), read inline:
// the draw calls run for every node of every frame.
SPRITE_DATA* BackScreenOf(const ZRenderEngine* engine) {
    const ZGraph* graph = engine->GetGraph();
    // With no graph the draw calls receive a null back screen and pass it on as it is.
    return graph ? graph->GetBackScreenData() : nullptr;
}

}  // namespace

ZSprite::ZSprite(ZSprite& parent, RECT& rect) {
    // The new handle shares the parent's buffers, taking one more use of each, but sees only the
    // given rect of them.
    if (&parent != this) Share(parent, rect);
}

// A copy takes one more use of each buffer, keeps the same rect and registers with the same
// engine.
ZSprite::ZSprite(const ZSprite& other) { Share(other, other.m_rect); }

ZSprite& ZSprite::operator=(const ZSprite& other) {
    if (this == &other) return *this;
    // Take the new uses before giving back the old ones, so assigning a
    // handle that shares this one's last use keeps the buffer alive.
    SPRITE_DATA* oldData = m_pData;
    SPRITE_DATA* oldAlpha = m_pAlpha;
    ZRenderEngine* oldEngine = m_pEngine;
    // Share does not release what the handle held, so the old pointers are saved above and cleared
    // here before it runs.
    m_pData = nullptr;
    m_pAlpha = nullptr;
    Share(other, other.m_rect);
    // The old buffers are given back through a temporary handle bound to the old engine, so they
    // return to the graph they came from even when Share moved this handle to another engine.
    // Release empties the temporary, so its destructor only unregisters it.
    if (oldData || oldAlpha) {
        ZSprite old;
        old.SetRenderEngine(oldEngine);
        old.m_pData = oldData;
        old.m_pAlpha = oldAlpha;
        old.Release();
    }
    return *this;
}

ZSprite::~ZSprite() {
    // Releasing before leaving the engine keeps the graph reachable, so the buffers go back
    // through it rather than down the no-device path.
    Release();
    SetRenderEngine(nullptr);
}

// Precondition: the handle holds no buffers, because existing ones are overwritten without
// release. Each shared buffer gains one use.
void ZSprite::Share(const ZSprite& other, const RECT& rect) {
    m_pData = other.m_pData;
    m_pAlpha = other.m_pAlpha;
    if (m_pData) ++m_pData->dwUseCount;
    if (m_pAlpha) ++m_pAlpha->dwUseCount;
    m_rect = rect;
    SetRenderEngine(other.m_pEngine);
}

void ZSprite::Release() {
    // The alpha plane goes back before the colour data. Through a graph, the graph's release
    // handles each buffer. With no graph, a buffer used more than once only loses a use, and the
    // last use frees it. Both members end null.
    if (!m_pData && !m_pAlpha) return;
    ZGraph* graph = GetGraph();
    SPRITE_DATA* buffers[2] = {m_pAlpha, m_pData};
    for (SPRITE_DATA*& p : buffers) {
        if (!p) continue;
        if (graph) {
            graph->_releasesprite(p);
        } else if (p->dwUseCount > 1) {
            --p->dwUseCount;
        } else {
            // A buffer made without a device (no engine to reach one).
            SpriteData_Free(p);
        }
    }
    m_pData = nullptr;
    m_pAlpha = nullptr;
}

void ZSprite::Detach() {
    // Everything is forgotten without releasing buffers or calling DetachHandle, so use counts are
    // untouched and the destructor then finds nothing to do.
    m_pData = nullptr;
    m_pAlpha = nullptr;
    m_pEngine = nullptr;
    m_pPrevHandle = nullptr;
    m_pNextHandle = nullptr;
}

void ZSprite::Attach(SPRITE_DATA* data, SPRITE_DATA* alpha) {
    // The given buffers are taken as they are, with no extra use counted, after the old ones are
    // released. The rect then covers the whole colour data.
    Release();
    m_pData = data;
    m_pAlpha = alpha;
    SetRect();
}

DWORD ZSprite::GetWidth() const { return m_pData ? static_cast<DWORD>(m_pData->nWidth) : 0; }
DWORD ZSprite::GetHeight() const { return m_pData ? static_cast<DWORD>(m_pData->nHeight) : 0; }

void ZSprite::SetRect() {
    // An empty handle gets an empty rect, so Clear(colour) and Draw then cover nothing.
    m_rect = m_pData ? RECT{0, 0, m_pData->nWidth, m_pData->nHeight} : RECT{0, 0, 0, 0};
}

void ZSprite::SetRenderEngine(ZRenderEngine* engine) {
    // Setting the same engine again is a no-op, so a handle is never registered twice. Otherwise
    // it leaves the old engine's list before joining the new one.
    if (engine == m_pEngine) return;
    if (m_pEngine) m_pEngine->DetachHandle(this);
    m_pEngine = engine;
    if (m_pEngine) m_pEngine->AttachHandle(this);
}

ZGraph* ZSprite::GetGraph() const { return m_pEngine ? m_pEngine->GetGraph() : nullptr; }

// ---- recorded members ----

void ZSprite::Blt(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b) {
    // This group hands the work to the engine with the raw data pointers; the source rect is given
    // as edges l, t, r, b. Nothing happens without an engine or a source.
    if (m_pEngine && src) m_pEngine->Blt(m_pData, x, y, src->m_pData, l, t, r, b);
}

void ZSprite::Blt_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b) {
    if (m_pEngine && src) m_pEngine->Blt_ck(m_pData, x, y, src->m_pData, l, t, r, b);
}

void ZSprite::Blt_zoom(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh) {
    // Destination and source are given as origin plus width and height, not as edges.
    if (m_pEngine && src) m_pEngine->Blt_zoom(m_pData, x, y, w, h, src->m_pData, sx, sy, sw, sh);
}

void ZSprite::Blt_zoom_alpha(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh,
                             BYTE alpha) {
    if (m_pEngine && src) m_pEngine->Blt_zoom_alpha(m_pData, x, y, w, h, src->m_pData, sx, sy, sw, sh, alpha);
}

void ZSprite::Blt_additive(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE level) {
    if (m_pEngine && src) m_pEngine->Blt_additive(m_pData, x, y, src->m_pData, l, t, r, b, level);
}

void ZSprite::Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha) {
    if (m_pEngine && src) m_pEngine->Blt_alpha(m_pData, x, y, src->m_pData, l, t, r, b, alpha);
}

void ZSprite::Blt_alpha_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha) {
    if (m_pEngine && src) m_pEngine->Blt_alpha_ck(m_pData, x, y, src->m_pData, l, t, r, b, alpha);
}

void ZSprite::Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b) {
    if (!m_pEngine || !src) return;
    // Without its own alpha plane the source is copied plainly. With one, the alpha plane is read
    // at the same l, t as the colour data.
    if (!src->m_pAlpha)
        m_pEngine->Blt(m_pData, x, y, src->m_pData, l, t, r, b);
    else
        m_pEngine->Blt_alpha(m_pData, x, y, src->m_pData, l, t, r, b, src->m_pAlpha, l, t);
}

void ZSprite::Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, ZSprite* alpha) {
    // The alpha sprite is read from the top-left of its own rect, so a sub-rect handle can serve
    // as the mask.
    if (m_pEngine && src && alpha)
        m_pEngine->Blt_alpha(m_pData, x, y, src->m_pData, l, t, r, b, alpha->m_pData, alpha->m_rect.left,
                             alpha->m_rect.top);
}

void ZSprite::Blt_alpha(LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b, ZSprite* mask) {
    // Fills with one colour through the mask's levels; there is no colour source.
    if (m_pEngine && mask)
        m_pEngine->Blt_alpha(m_pData, x, y, colour, l, t, r, b, mask->m_pData, mask->m_rect.left, mask->m_rect.top);
}

void ZSprite::Clear(LONG l, LONG t, LONG w, LONG h, DWORD colour) {
    // Width and height become edges: l 10 with w 5 gives right 15.
    if (m_pEngine) m_pEngine->Clear(m_pData, l, t, l + w, t + h, colour);
}

void ZSprite::Clear(const RECT& rect, DWORD colour) {
    if (m_pEngine) m_pEngine->Clear(m_pData, rect.left, rect.top, rect.right, rect.bottom, colour);
}

// Clears only this handle's rect, which for a sub-rect handle is part of a shared buffer.
void ZSprite::Clear(DWORD colour) { Clear(m_rect, colour); }

void ZSprite::Line(LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    if (m_pEngine) m_pEngine->Line(m_pData, x1, y1, x2, y2, colour);
}

void ZSprite::Rect(LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    // Right and bottom are exclusive: Rect(0, 0, 10, 5) puts the right side at x 9 and the bottom
    // at y 4.
    Line(l, t, r, t, colour);
    Line(l, t, l, b, colour);
    Line(r - 1, t, r - 1, b, colour);
    Line(l, b - 1, r, b - 1, colour);
}

void ZSprite::Printf(ZFont* font, LONG x, LONG y, DWORD colour, const char* format, ...) {
    // The text is formatted even when there is no engine to draw it.
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    if (m_pEngine) m_pEngine->Printf(m_pData, font, x, y, colour, text);
}

void ZSprite::Printf(int height, LONG x, LONG y, DWORD colour, const char* format, ...) {
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    if (m_pEngine) m_pEngine->Printf(m_pData, height, x, y, colour, text);
}

void ZSprite::Printf(ZFont* font, LONG x, LONG y, DWORD colour, LONG length, const char* format, ...) {
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    if (m_pEngine) m_pEngine->Printf(m_pData, font, x, y, colour, text, length);
}

void ZSprite::Printf(int height, LONG x, LONG y, DWORD colour, LONG length, const char* format, ...) {
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    if (m_pEngine) m_pEngine->Printf(m_pData, height, x, y, colour, text, length);
}

void ZSprite::Updata() {
    // Updating is skipped when there is no data to update.
    if (m_pEngine && m_pData) m_pEngine->Update(m_pData);
}

// ---- drawing onto the back screen ----

void ZSprite::Draw(LONG x, LONG y) {
    // Draws the handle's rect onto the engine's back screen at x, y.
    if (m_pEngine)
        m_pEngine->Blt(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top, m_rect.right,
                       m_rect.bottom);
}

void ZSprite::Draw(LONG x, LONG y, DWORD flags) {
    // Bit 0 of the flags picks the colour-keyed copy; other bits are ignored.
    if (flags & 1)
        Draw_ck(x, y);
    else
        Draw(x, y);
}

void ZSprite::Draw_ck(LONG x, LONG y) {
    if (m_pEngine)
        m_pEngine->Blt_ck(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top, m_rect.right,
                          m_rect.bottom);
}

void ZSprite::Draw_zoom(LONG x, LONG y, LONG w, LONG h) {
    // The rect becomes width and height: {2, 3, 12, 8} gives a 10 by 5 source stretched to w by h.
    if (m_pEngine)
        m_pEngine->Blt_zoom(BackScreenOf(m_pEngine), x, y, w, h, m_pData, m_rect.left, m_rect.top,
                            m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
}

void ZSprite::Draw_additive(LONG x, LONG y, BYTE level) {
    if (m_pEngine)
        m_pEngine->Blt_additive(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top,
                                m_rect.right, m_rect.bottom, level);
}

void ZSprite::Draw_alpha(LONG x, LONG y, BYTE alpha) {
    if (m_pEngine)
        m_pEngine->Blt_alpha(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top, m_rect.right,
                             m_rect.bottom, alpha);
}

void ZSprite::Draw_alpha_ck(LONG x, LONG y, BYTE alpha) {
    if (m_pEngine)
        m_pEngine->Blt_alpha_ck(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top,
                                m_rect.right, m_rect.bottom, alpha);
}

void ZSprite::Draw_alpha(LONG x, LONG y, ZSprite* alpha) {
    if (m_pEngine && alpha)
        m_pEngine->Blt_alpha(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top, m_rect.right,
                             m_rect.bottom, alpha->m_pData, alpha->m_rect.left, alpha->m_rect.top);
}

void ZSprite::Draw_alpha(LONG x, LONG y) {
    if (!m_pEngine) return;
    // The handle's own alpha plane is read at the same offsets as its rect; without one this is a
    // plain Draw.
    if (!m_pAlpha)
        Draw(x, y);
    else
        m_pEngine->Blt_alpha(BackScreenOf(m_pEngine), x, y, m_pData, m_rect.left, m_rect.top, m_rect.right,
                             m_rect.bottom, m_pAlpha, m_rect.left, m_rect.top);
}

// ---- immediate members ----

LONG ZSprite::_blt(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b) {
    // This group draws at once through the engine's graph instead of the engine. It returns ZFAIL
    // when the graph or source is missing, and otherwise the graph's result.
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite(m_pData, x, y, src->m_pData, l, t, r, b) : ZFAIL;
}

LONG ZSprite::_blt_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b) {
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite_ck(m_pData, x, y, src->m_pData, l, t, r, b) : ZFAIL;
}

LONG ZSprite::_blt_zoom(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh) {
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite_zoom(m_pData, x, y, w, h, src->m_pData, sx, sy, sw, sh) : ZFAIL;
}

LONG ZSprite::_blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha) {
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite_alpha(m_pData, x, y, src->m_pData, l, t, r, b, alpha) : ZFAIL;
}

LONG ZSprite::_blt_alpha_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha) {
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite_alpha_ck(m_pData, x, y, src->m_pData, l, t, r, b, alpha) : ZFAIL;
}

LONG ZSprite::_blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, ZSprite* alpha) {
    ZGraph* g = GetGraph();
    if (!g || !src || !alpha) return ZFAIL;
    return g->_bltsprite_alpha(m_pData, x, y, src->m_pData, l, t, r, b, alpha->m_pData, alpha->m_rect.left,
                               alpha->m_rect.top);
}

LONG ZSprite::_blt_alpha(LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b, ZSprite* mask) {
    ZGraph* g = GetGraph();
    if (!g || !mask) return ZFAIL;
    return g->_bltsprite_alpha(m_pData, x, y, colour, l, t, r, b, mask->m_pData, mask->m_rect.left,
                               mask->m_rect.top);
}

LONG ZSprite::_blt_additive(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE level) {
    ZGraph* g = GetGraph();
    return g && src ? g->_bltsprite_additive(m_pData, x, y, src->m_pData, l, t, r, b, level) : ZFAIL;
}

LONG ZSprite::_clear(LONG l, LONG t, LONG w, LONG h, DWORD colour) {
    ZGraph* g = GetGraph();
    // As with Clear, w and h are turned into right and bottom edges.
    return g ? g->_clearsprite(m_pData, l, t, l + w, t + h, colour) : ZFAIL;
}

LONG ZSprite::_clear(const RECT& rect, DWORD colour) {
    ZGraph* g = GetGraph();
    return g ? g->_clearsprite(m_pData, rect.left, rect.top, rect.right, rect.bottom, colour) : ZFAIL;
}

// Covers only this handle's rect.
LONG ZSprite::_clear(DWORD colour) { return _clear(m_rect, colour); }

void ZSprite::_line(LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    if (ZGraph* g = GetGraph()) g->_line(m_pData, x1, y1, x2, y2, colour);
}

void ZSprite::_rect(LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    // The rect edges follow the same exclusive right and bottom as Rect.
    _line(l, t, r, t, colour);
    _line(l, t, l, b, colour);
    _line(r - 1, t, r - 1, b, colour);
    _line(l, b - 1, r, b - 1, colour);
}

LONG ZSprite::_printf(ZFont* font, LONG x, LONG y, DWORD colour, const char* format, ...) {
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    // The font draws straight into this handle's data, not into the rect; 0 on success.
    if (!font || !m_pData) return ZFAIL;
    font->DrawString(m_pData, x, y, colour, text);
    return 0;
}

// The height is ignored, and the text uses the graph's default font.
LONG ZSprite::_printf(int, LONG x, LONG y, DWORD colour, const char* format, ...) {
    char text[kPrintfBytes];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    ZGraph* g = GetGraph();
    ZFont* font = g ? g->GetDefaultFont() : nullptr;
    if (!font || !m_pData) return ZFAIL;
    font->DrawString(m_pData, x, y, colour, text);
    return 0;
}

// ---- pixels ----

LONG ZSprite::Lock(void** bits, DWORD& pitch, LONG& width, LONG& height) {
    ZGraph* g = GetGraph();
    // The pointer, pitch and size come from the graph's lock; ZFAIL without a graph. Pair each
    // successful Lock with Unlock.
    return g ? g->_locksprite(m_pData, bits, pitch, width, height) : ZFAIL;
}

LONG ZSprite::Unlock() {
    ZGraph* g = GetGraph();
    return g ? g->_unlocksprite(m_pData) : ZFAIL;
}

// Precondition: the data is present and 16-bit. Pixels equal to the key become 0, the transparent
// value, and pixels already 0 become 1 so they stay visible. With key 31, a pixel of 31 becomes 0
// and a pixel of 0 becomes 1.
void ZSprite::ApplyColorKey(WORD key) {
    for (LONG y = 0; y < m_pData->nHeight; ++y) {
        uint16* row = SpriteRow16(m_pData, y);
        for (LONG x = 0; x < m_pData->nWidth; ++x) {
            if (row[x] == key)
                row[x] = 0;
            else if (row[x] == 0)
                row[x] = 1;
        }
    }
}

void ZSprite::SetColorKey(LONG x, LONG y) {
    if (!m_pData) return;
    if (SpriteIs16(m_pData)) {
        // The key pixel is read in buffer coordinates, not rect coordinates. Outside the buffer
        // nothing changes, not even the flag.
        if (x < 0 || y < 0 || x >= m_pData->nWidth || y >= m_pData->nHeight) return;
        m_pData->dwFlags |= SPRITE_FLAG_COLORKEY;
        // The key is taken by value before the loop, so overwriting that very pixel does not
        // change the key.
        ApplyColorKey(SpriteRow16(m_pData, y)[x]);
    } else {
        // Only the flag is set for data that is not 16-bit; no pixels change.
        m_pData->dwFlags |= SPRITE_FLAG_COLORKEY;
    }
    if (ZGraph* g = GetGraph()) g->_setcolorkey(m_pData);
}

void ZSprite::SetColorKey(DWORD colour) {
    if (!m_pData) return;
    m_pData->dwFlags |= SPRITE_FLAG_COLORKEY;
    // Only the low 16 bits of the colour serve as the key.
    if (SpriteIs16(m_pData)) ApplyColorKey(static_cast<WORD>(colour));
    if (ZGraph* g = GetGraph()) g->_setcolorkey(m_pData);
}

void ZSprite::SetNoColorKey() {
    if (!m_pData) return;
    // Zero pixels become 1, so no pixel still reads as transparent; the flag is left as it is.
    if (SpriteIs16(m_pData)) {
        for (LONG y = 0; y < m_pData->nHeight; ++y) {
            uint16* row = SpriteRow16(m_pData, y);
            for (LONG x = 0; x < m_pData->nWidth; ++x)
                if (row[x] == 0) row[x] = 1;
        }
    }
    if (ZGraph* g = GetGraph()) g->_setcolorkey(m_pData);
}

bool ZSprite::IsColorKey(LONG x, LONG y) {
    if (!SpriteIs16(m_pData)) return false;
    // x, y are relative to the rect. The 64-bit sum avoids overflow before the bounds test, and
    // points outside the buffer or in non-16-bit data read as not keyed.
    const int64 bx = static_cast<int64>(m_rect.left) + x, by = static_cast<int64>(m_rect.top) + y;
    if (bx < 0 || by < 0 || bx >= m_pData->nWidth || by >= m_pData->nHeight) return false;
    return SpriteRow16(m_pData, static_cast<LONG>(by))[bx] == 0;
}

ZSprite* ZSprite::MakeMask(bool blueOnly) {
    ZGraph* g = GetGraph();
    if (!g || !m_pData) return nullptr;
    // The mask has the rect's size and is created by the graph as an 8-bit sprite.
    const LONG w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    ZSprite* mask = g->CreateSprite(w, h, OSTREL_COLOR_ALPHA8, 0);
    if (!mask) return nullptr;
    SPRITE_DATA* m = mask->m_pData;
    // With blueOnly, only R5G6B5 data fills the mask. Otherwise any 16-bit data does. Anything
    // else leaves an all-zero mask.
    const bool fill = blueOnly ? m_pData->nColorMode == OSTREL_COLOR_R5G6B5 : SpriteIs16(m_pData);
    for (LONG j = 0; j < h; ++j) {
        BYTE* out = SpriteRow8(m, j);
        // Each row is zeroed across its full pitch, so padding and the parts outside the source
        // stay 0.
        std::memset(out, 0, static_cast<size_t>(m->nPitch));
        if (!fill) continue;
        const int64 sy = static_cast<int64>(m_rect.top) + j;
        if (sy < 0 || sy >= m_pData->nHeight) continue;
        const uint16* row = SpriteRow16(m_pData, static_cast<LONG>(sy));
        for (LONG i = 0; i < w; ++i) {
            const int64 sx = static_cast<int64>(m_rect.left) + i;
            if (sx < 0 || sx >= m_pData->nWidth) continue;
            const uint16 p = row[sx];
            // Keyed pixels give 0. In blue mode the 5 blue bits are scaled to 8, so blue 31 gives
            // 248 and a nonzero pixel with no blue gives 0. Otherwise any visible pixel gives 255.
            out[i] = p == 0 ? 0 : (blueOnly ? static_cast<BYTE>((p & 0x1F) << 3) : 255);
        }
    }
    return mask;
}

ZSprite* ZSprite::ChangeToMask() { return MakeMask(false); }
ZSprite* ZSprite::ChangeToMaskEx() { return MakeMask(true); }

LONG ZSprite::Save(const char* file) {
    ZGraph* g = GetGraph();
    // Writes a bitmap file through the graph; ZFAIL without one.
    return g ? g->_savebmp(file, m_pData) : ZFAIL;
}

LONG ZSprite::SaveBmp(const char* file) { return Save(file); }

LONG ZSprite::SaveZpc(const char* file, const char* jpegFile) {
    ZGraph* g = GetGraph();
    // The two SaveZpc forms differ only in what the graph receives after the file name: a second
    // file or a format value.
    return g ? g->_savezpc(file, jpegFile, m_pData) : ZFAIL;
}

LONG ZSprite::SaveZpc(const char* file, DWORD format) {
    ZGraph* g = GetGraph();
    return g ? g->_savezpc(file, format, m_pData) : ZFAIL;
}
