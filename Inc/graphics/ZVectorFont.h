// ZVectorFont: a font whose glyphs are rasterised once (1-bit, through the
// platform's GetGlyphOutline on a memory DC with the font selected) and kept
// in a cache of glyph nodes, most recently used first; when every node holds
// a glyph the least recently used one is refilled. DrawChar plots a glyph's
// set bits in the colour's low 16 bits, clipped to the buffer (a glyph
// partly above or left of the buffer draws its visible rows and columns).
//
// The glyph source is replaceable, so the cache can be tested with made-up
// glyphs; the default one is the platform's rasteriser for an HFONT (the
// font object stays the caller's).
#pragma once

#include "Base/OstrelApi.h"

#include "graphics/ZFont.h"
#include "platform/Gdi.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Where glyph bitmaps come from.
class OSTREL_API ZGlyphSource {
public:
    virtual ~ZGlyphSource() = default;
    // Height and ascent of the font; false when they cannot be read.
    virtual bool GetMetrics(int& height, int& ascent) = 0;
    // GetGlyphOutlineA's contract for a code page 936 character code: with
    // a null buffer the size needed (0 for a blank glyph), else fills the
    // buffer; GDI_ERROR on failure. Rows are padded to 4 bytes.
    virtual DWORD GetGlyph(unsigned int code, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer) = 0;
};

// The platform's rasteriser: a memory DC with the font selected.
OSTREL_API std::unique_ptr<ZGlyphSource> CreateGdiGlyphSource(HFONT font);

class OSTREL_API ZVectorFont : public ZFont {
public:
    struct _node {
        BYTE* pData = nullptr;  // the glyph bitmap (owned)
        DWORD size = 0;         // bytes allocated for pData
        int pitch = 0;          // black-box width rounded up to 4
        int rows = 0;           // black-box height
        int advance = 0;        // the cell advance (not used for drawing)
        int xoff = 0;           // minus the glyph origin's x
        int yoff = 0;           // the glyph origin's y minus the ascent
        unsigned int code = 0;
        _node* next = nullptr;  // towards the least recently used
        _node* prev = nullptr;
        int stride = 0;         // bytes per bitmap row
        LONG cellX = 0;         // the smooth font's atlas cell
        LONG cellY = 0;
        bool filled = false;
    };

    ZVectorFont(ZGraph* graph, HFONT font, DWORD cacheSize);
    ZVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, DWORD cacheSize);
    ~ZVectorFont() override;

    // Frees the glyphs and the source; nothing when not initialised.
    virtual void Release();
    int GetWidth(unsigned int code) override;
    int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) override;
    void GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) override;
    // The glyph node of a code, rasterised on a miss; null when the
    // rasteriser fails.
    virtual _node* GetData(unsigned int code);

    int GetAscent() const { return m_nAscent; }
    DWORD GetCacheSize() const { return static_cast<DWORD>(m_nodes.size()); }
    // The most recently used node (the head of the list).
    const _node* GetHead() const { return m_pHead; }

protected:
    // For the smooth font: its glyph format; nodes are made afterwards.
    ZVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, DWORD cacheSize, UINT format);
    void MakeNodes(size_t count);
    // Called after a node was filled (the smooth font copies it to its atlas).
    virtual void OnFilled(_node*) {}

    UINT m_nFormat = GGO_BITMAP;
    std::unique_ptr<ZGlyphSource> m_source;
    int m_nAscent = 0;
    std::vector<_node> m_nodes;
    _node* m_pHead = nullptr;
    _node* m_pTail = nullptr;
    std::unordered_map<unsigned int, _node*> m_byCode;

private:
    void MoveToFront(_node* node);
};
