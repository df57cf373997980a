// Anti-aliased glyphs through an 8-bit atlas.
#include "graphics/ZSmoothVectorFont.h"

#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

#include <algorithm>
#include <cstring>

// Builds a GDI glyph source over the font and asks for 8-bit grey bitmaps. The base gets zero
// cache nodes because Setup sizes the cache from the atlas.
ZSmoothVectorFont::ZSmoothVectorFont(ZGraph* graph, HFONT font, LONG atlasWidth, LONG atlasHeight)
    : ZVectorFont(graph, CreateGdiGlyphSource(font), 0, GGO_GRAY8_BITMAP) {
    Setup(atlasWidth, atlasHeight);
}

ZSmoothVectorFont::ZSmoothVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, LONG atlasWidth,
                                     LONG atlasHeight)
    : ZVectorFont(graph, std::move(source), 0, GGO_GRAY8_BITMAP) {
    Setup(atlasWidth, atlasHeight);
}

ZSmoothVectorFont::~ZSmoothVectorFont() { ZSmoothVectorFont::Release(); }

void ZSmoothVectorFont::Setup(LONG atlasWidth, LONG atlasHeight) {
    // If the glyph source gave no metrics, the base stays uninited, and the font is left with no
    // atlas and no nodes.
    if (!IsInited()) return;
    // The cell edge is the font height rounded up to a multiple of 4, at least 4: height 13 gives
    // 16, and height 0 gives 4.
    m_nCell = (std::max(m_nHeight, 1) + 3) & ~3;
    if (m_pGraph) m_pAtlas = m_pGraph->CreateSprite(atlasWidth, atlasHeight, OSTREL_COLOR_ALPHA8, 0x11);
    // Without the atlas the base is torn down, so GetData later finds no source and no nodes.
    if (!m_pAtlas) {
        ZVectorFont::Release();  // no atlas, no font
        return;
    }
    const LONG across = atlasWidth / m_nCell, down = atlasHeight / m_nCell;
    // There is one node per whole cell: a 256 by 200 atlas with 16-pixel cells gives 16 × 12 = 192
    // nodes. A negative or too small atlas gives none, which also keeps the loop below from
    // dividing by zero.
    MakeNodes(static_cast<size_t>(std::max<LONG>(across, 0)) * static_cast<size_t>(std::max<LONG>(down, 0)));
    for (size_t k = 0; k < m_nodes.size(); ++k) {
        // Cells are dealt row by row: with 16 across, node 17 gets cellX 16 and cellY 16.
        m_nodes[k].cellX = m_nCell * static_cast<LONG>(k % static_cast<size_t>(across));
        m_nodes[k].cellY = m_nCell * static_cast<LONG>(k / static_cast<size_t>(across));
    }
}

void ZSmoothVectorFont::Release() {
    if (m_pAtlas) {
        if (m_pGraph) {
            m_pGraph->ReleaseZSprite(m_pAtlas);
        } else {
            delete m_pAtlas;  // detached with its device: already empty
            m_pAtlas = nullptr;
        }
    }
    ZVectorFont::Release();
}

void ZSmoothVectorFont::DetachGraph() {
    // The device is going: its engine has emptied the atlas handle already.
    delete m_pAtlas;
    m_pAtlas = nullptr;
    ZVectorFont::DetachGraph();
}

// Copies the node's glyph into its atlas cell, clipped to the atlas edges. Every cell pixel past
// the glyph's rows or columns is written as 0, so nothing remains of the glyph that used the cell
// before.
void ZSmoothVectorFont::DrawCache(_node* n) {
    if (!m_pAtlas || !m_pAtlas->GetData() || !n) return;
    SPRITE_DATA* atlas = m_pAtlas->GetData();
    for (LONG j = 0; j < m_nCell; ++j) {
        const LONG y = n->cellY + j;
        if (y >= atlas->nHeight) break;
        BYTE* out = SpriteRow8(atlas, y) + n->cellX;
        for (LONG i = 0; i < m_nCell && n->cellX + i < atlas->nWidth; ++i) {
            BYTE level = 0;
            if (j < n->rows && i < n->pitch && i < n->stride)
                level = n->pData[static_cast<size_t>(j) * static_cast<size_t>(n->stride) + static_cast<size_t>(i)];
            // Grey levels run from 0 to 64: level 64 becomes 252, and levels 1 and 0 both become
            // 0.
            out[i] = level ? static_cast<BYTE>((level - 1) * 4) : 0;
        }
    }
}

void ZSmoothVectorFont::GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) {
    _node* n = GetData(code);
    if (!n) {
        box = RECT{0, 0, 0, 0};
        return;
    }
    const LONG gx = x - n->xoff, gy = y - n->yoff;
    // Same as the base box, but clipped to the atlas cell instead of the font height.
    box = RECT{gx, gy, gx + std::min<LONG>(n->pitch, m_nCell), gy + std::min<LONG>(n->rows, m_nCell)};
}

int ZSmoothVectorFont::DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) {
    const int advance = GetWidth(code);
    _node* n = GetData(code);
    if (!n || !m_pGraph || !m_pAtlas || !dst) return advance;
    if ((colour & 0xFFFF) == 0) colour = 1;  // 0 is the transparent value
    // The glyph is cut to its cell, so a wide glyph never shows the next one.
    const LONG w = std::min<LONG>(n->pitch, m_nCell), h = std::min<LONG>(n->rows, m_nCell);
    // The atlas cell serves as the alpha mask for a solid fill of the colour, and the blit is cut
    // to the glyph's size within its cell.
    if (w > 0 && h > 0)
        m_pGraph->_bltsprite_alpha(static_cast<SPRITE_DATA*>(dst), x - n->xoff, y - n->yoff, colour, n->cellX,
                                   n->cellY, n->cellX + w, n->cellY + h, m_pAtlas->GetData(), n->cellX, n->cellY);
    return advance;
}
