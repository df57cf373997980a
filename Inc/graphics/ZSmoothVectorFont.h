// ZSmoothVectorFont: anti-aliased text. Glyphs are rasterised in 65 grey
// levels (GGO_GRAY8_BITMAP) into the cells of an 8-bit atlas sprite (one
// cell, the font height rounded up to 4, per cached glyph; level l becomes
// (l - 1) * 4), and drawn with the device's colour blend through the
// atlas. Black text (colour 0) is drawn as 1, since 0 is the transparent
// value. A glyph larger than its cell is cut to the cell.
#pragma once

#include "Base/OstrelApi.h"

#include "graphics/ZVectorFont.h"

class ZSprite;

class OSTREL_API ZSmoothVectorFont : public ZVectorFont {
public:
    ZSmoothVectorFont(ZGraph* graph, HFONT font, LONG atlasWidth, LONG atlasHeight);
    ZSmoothVectorFont(ZGraph* graph, std::unique_ptr<ZGlyphSource> source, LONG atlasWidth, LONG atlasHeight);
    ~ZSmoothVectorFont() override;

    void Release() override;
    void DetachGraph() override;
    int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) override;
    void GetCharBox(unsigned int code, LONG x, LONG y, RECT& box) override;
    // Copies a filled node's glyph into its atlas cell.
    void DrawCache(_node* node);

    ZSprite* GetAtlas() const { return m_pAtlas; }
    LONG GetCellSize() const { return m_nCell; }

protected:
    void OnFilled(_node* node) override { DrawCache(node); }

private:
    void Setup(LONG atlasWidth, LONG atlasHeight);

    ZSprite* m_pAtlas = nullptr;
    LONG m_nCell = 0;
};
