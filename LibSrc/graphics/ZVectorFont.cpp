// Cached 1-bit glyphs.
#include "graphics/ZVectorFont.h"

#include "Base/ZDebug.h"
#include "ImageSource.h"
#include "graphics/SpriteData.h"
#include "platform/User.h"

#include <algorithm>
#include <cstring>
#include <new>

using graphics_detail::GbkText;

namespace {

// Reads glyphs through GDI: a memory DC holds the font selected into it, and the old object is put
// back before the DC is deleted.
class GdiGlyphSource final : public ZGlyphSource {
public:
    explicit GdiGlyphSource(HFONT font) {
        m_dc = CreateCompatibleDC(nullptr);
        // With a null font the DC keeps its default font.
        if (m_dc && font) m_old = SelectObject(m_dc, font);
    }
    ~GdiGlyphSource() override {
        if (!m_dc) return;
        if (m_old) SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    GdiGlyphSource(const GdiGlyphSource&) = delete;
    GdiGlyphSource& operator=(const GdiGlyphSource&) = delete;

    bool GetMetrics(int& height, int& ascent) override {
        TEXTMETRICW tm = {};
        if (!m_dc || !GetTextMetricsW(m_dc, &tm)) return false;
        height = tm.tmHeight;
        ascent = tm.tmAscent;
        return true;
    }
    DWORD GetGlyph(unsigned int code, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer) override {
        if (!m_dc) return GDI_ERROR;
        MAT2 identity = {};
        // In FIXED notation, a value of 1 with a zero fraction is 1.0, so this matrix gives the
        // glyph unscaled and unrotated.
        identity.eM11.value = 1;
        identity.eM22.value = 1;
        // Called with size 0 and no buffer, GetGlyphOutline returns only the bytes the bitmap
        // needs.
        return GetGlyphOutlineA(m_dc, code, format, metrics, size, buffer, &identity);
    }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Row stride of a glyph bitmap: 1-bit rows padded to 32 bits, grey rows to 4 bytes.
int StrideOf(UINT format, int width) {
    // With a width of 33, a 1-bit row takes 8 bytes and a grey row 36.
    return format == GGO_BITMAP ? ((width + 31) / 32) * 4 : (width + 3) & ~3;
}

}  // namespace

std::unique_ptr<ZGlyphSource> CreateGdiGlyphSource(HFONT font) { return std::make_unique<GdiGlyphSource>(font); }

ZVectorFont::ZVectorFont(ZGraph* graph, HFONT font, DWORD cacheSize)
    : ZVectorFont(graph, CreateGdiGlyphSource(font), cacheSize, GGO_BITMAP) {}

ZVectorFont::ZVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, DWORD cacheSize)
    : ZVectorFont(graph, std::move(source), cacheSize, GGO_BITMAP) {}

// The graph is set first, even if the font fails. If metrics fail, bit 0 of the flags stays clear,
// so there are no nodes and Release does nothing.
ZVectorFont::ZVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, DWORD cacheSize, UINT format)
    : m_nFormat(format), m_source(std::move(source)) {
    SetGraph(graph);
    int height = 0, ascent = 0;
    if (!m_source || !m_source->GetMetrics(height, ascent)) return;
    m_nHeight = height;
    m_nAscent = ascent;
    MakeNodes(cacheSize);
    m_dwFlags |= 1;
}

ZVectorFont::~ZVectorFont() { ZVectorFont::Release(); }

void ZVectorFont::MakeNodes(size_t count) {
    // Replaces all nodes. Node pointers in the list and the code map point into this vector, so it
    // must not be resized afterwards.
    m_nodes.assign(count, _node{});
    m_byCode.clear();
    m_byCode.reserve(count);
    // Every node starts free, in array order; filled nodes move to the front.
    m_pHead = count ? &m_nodes[0] : nullptr;
    m_pTail = count ? &m_nodes[count - 1] : nullptr;
    for (size_t i = 0; i < count; ++i) {
        m_nodes[i].prev = i ? &m_nodes[i - 1] : nullptr;
        m_nodes[i].next = i + 1 < count ? &m_nodes[i + 1] : nullptr;
    }
}

void ZVectorFont::Release() {
    // Bit 0 makes a second call a no-op, as when the destructor follows an explicit release.
    // Resetting the source closes its DC.
    if (!(m_dwFlags & 1)) return;
    for (_node& n : m_nodes) delete[] n.pData;
    m_nodes.clear();
    m_byCode.clear();
    m_pHead = m_pTail = nullptr;
    m_source.reset();
    m_dwFlags &= ~1u;
}

// The width comes from the code alone, not from the glyph's advance: at height 16, codes below
// 0xA0 are 8 wide and the rest 16.
int ZVectorFont::GetWidth(unsigned int code) { return code >= 0xA0 ? m_nHeight : m_nHeight / 2; }

void ZVectorFont::MoveToFront(_node* n) {
    // The list keeps the most recently used glyph at the head and the least recently used or free
    // node at the tail.
    if (n == m_pHead) return;
    // Unlink.
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    if (n == m_pTail) m_pTail = n->prev;
    // Put first.
    n->prev = nullptr;
    n->next = m_pHead;
    if (m_pHead) m_pHead->prev = n;
    m_pHead = n;
    // This happens only when the list was empty before.
    if (!m_pTail) m_pTail = n;
}

ZVectorFont::_node* ZVectorFont::GetData(unsigned int code) {
    if (!m_source || m_nodes.empty()) return nullptr;
    auto hit = m_byCode.find(code);
    if (hit != m_byCode.end()) {
        MoveToFront(hit->second);
        return hit->second;
    }
    GLYPHMETRICS gm = {};
    // The first call only asks for the size. If the glyph fails, the cache is left as it was.
    const DWORD size = m_source->GetGlyph(code, m_nFormat, &gm, 0, nullptr);
    if (size == GDI_ERROR) return nullptr;
    // Free nodes sit behind the filled ones, so the last node is either
    // free or the least recently used glyph.
    _node* n = m_pTail;
    // The tail is reused, and its old glyph drops out of the map.
    if (n->filled) m_byCode.erase(n->code);
    n->filled = false;
    // A blank glyph, such as a space, needs 0 bytes but still gets a 1-byte buffer, so pData is
    // never null for a filled node.
    const DWORD need = std::max<DWORD>(size, 1);
    if (!n->pData || n->size < need) {
        delete[] n->pData;
        n->pData = new (std::nothrow) BYTE[need];
        n->size = n->pData ? need : 0;
        // If any step from here fails, the node stays unfilled at the tail and is the first
        // reused.
        if (!n->pData) return nullptr;
    }
    std::memset(n->pData, 0, n->size);
    if (size > 0 && m_source->GetGlyph(code, m_nFormat, &gm, size, n->pData) == GDI_ERROR) return nullptr;
    const int width = size > 0 ? static_cast<int>(gm.gmBlackBoxX) : 0;
    n->rows = size > 0 ? static_cast<int>(gm.gmBlackBoxY) : 0;
    n->stride = StrideOf(m_nFormat, width);
    // A bitmap shorter than its metrics say is drawn only as far as it goes.
    if (n->stride > 0 && static_cast<int64>(n->stride) * n->rows > static_cast<int64>(size))
        n->rows = static_cast<int>(size / static_cast<DWORD>(n->stride));
    // The drawable column count is the width rounded up to 4.
    n->pitch = (width + 3) & ~3;
    n->advance = gm.gmCellIncX;
    // Drawing at gx = x - xoff and gy = y - yoff puts the glyph origin at x and the top of the
    // line at y: with ascent 14 and origin y 10, the bitmap starts 4 rows below y.
    n->xoff = -gm.gmptGlyphOrigin.x;
    n->yoff = gm.gmptGlyphOrigin.y - m_nAscent;
    n->code = code;
    n->filled = true;
    m_byCode[code] = n;
    MoveToFront(n);
    // The hook runs once the glyph is filled, mapped and at the front.
    OnFilled(n);
    return n;
}

void ZVectorFont::GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) {
    _node* n = GetData(code);
    if (!n) {
        box = RECT{0, 0, 0, 0};
        return;
    }
    const LONG gx = x - n->xoff, gy = y - n->yoff;
    // The box is clipped to the font height, as DrawChar clips.
    box = RECT{gx, gy, gx + std::min(n->pitch, m_nHeight), gy + std::min(n->rows, m_nHeight)};
}

int ZVectorFont::DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) {
    // The advance is returned whether or not anything is drawn.
    const int advance = GetWidth(code);
    _node* n = GetData(code);
    if (!n) {
        Debug("%s", GbkText("ZVectorFont::GetData(c) 返回空指针！"));
        return advance;
    }
    if (!n->pData) {
        Debug("%s", GbkText("data = dat->pData 返回空指针！"));
        return advance;
    }
    auto* p = static_cast<SPRITE_DATA*>(dst);
    if (!p) return advance;
    const LONG gx = x - n->xoff, gy = y - n->yoff;
    // Glyphs wholly left of, above, right of or below the target are skipped; the loops below clip
    // the rest.
    if ((gy < 0 && n->rows + gy < 1) || (gx < 0 && n->pitch + gx < 1) || gx >= p->nWidth || gy >= p->nHeight)
        return advance;
    if (!SpriteIs16(p)) {
        Debug("%s", GbkText("ZVectorFont::DrawChar() 未定义的颜色模式！"));
        return advance;
    }
    const uint16 c = static_cast<uint16>(colour);
    const int rows = std::min(n->rows, m_nHeight), cols = std::min(n->pitch, m_nHeight);
    for (int j = std::max<LONG>(0, -gy); j < rows && gy + j < p->nHeight; ++j) {
        const BYTE* bits = n->pData + static_cast<size_t>(j) * static_cast<size_t>(n->stride);
        uint16* row = SpriteRow16(p, gy + j);
        for (int i = std::max<LONG>(0, -gx); i < cols && gx + i < p->nWidth; ++i)
            if (i / 8 < n->stride && (bits[i / 8] & (0x80 >> (i % 8)))) row[gx + i] = c;
    }
    return advance;
}
