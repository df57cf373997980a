// ZFont: the engine's abstract font. Texts are 8-bit strings in code page
// 936 (GBK); the engine draws them glyph by glyph into 16-bit buffers.
//
// Characters: a lead byte 0x81-0xFE followed by a trail byte 0x40-0x7E or
// 0x80-0xFE is one two-byte character whose code is lead << 8 | trail; a
// lead byte followed by the terminating zero ends the text; every other byte
// is a one-byte character. Drawing, measuring and fitting all judge lead
// bytes by this one rule, so a width measured is the width drawn.
//
// Widths: GetWidth(code) is the font height for codes at or above 0xA0 and
// half the height below; a blank (0x20) advances by half the height and is
// not drawn.
//
// A font belongs to the device (ZGraph) it was made for and is deleted
// through ZGraph::ReleaseZFont or directly. The device knows every font bound
// to it (SetGraph, also done by the font classes' constructors), and a font
// leaves that list when it is deleted; when the device goes first it
// detaches its fonts (DetachGraph): they keep measuring but draw nothing
// that needs the device.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

class ZGraph;

class OSTREL_API ZFont {
public:
    ZFont();
    virtual ~ZFont();
    // Not copyable. A font is known to its device by its address and to the
    // render engine by its serial, and the font classes own what they
    // rasterise with: the plain font its memory DC and glyph bitmaps, the
    // smooth font its atlas sprite. A field-by-field copy would share those
    // with the original, so the first of the two to be deleted would free
    // them under the other, and the copy would be unknown to the device that
    // detaches its fonts when it goes.
    ZFont(const ZFont&) = delete;
    ZFont& operator=(const ZFont&) = delete;

    virtual int GetWidth(unsigned int code) = 0;
    // Draws one character at (x, y) (the top of the line) into the
    // SPRITE_DATA `dst`; returns its advance.
    virtual int DrawChar(void* dst, LONG x, LONG y, DWORD colour, unsigned int code) = 0;
    // The pixels DrawChar(x, y, code) may touch: the render engine redraws
    // this box when the character appears, moves or vanishes. The default is
    // {x, y, x + GetWidth(code), y + height}; fonts whose glyphs reach
    // beyond their cell report the glyph's box.
    virtual void GetCharBox(unsigned int code, LONG x, LONG y, RECT& box);
    // The device is being destroyed: drop what was made through it.
    virtual void DetachGraph() { m_pGraph = nullptr; }

    // Draws the text from (x, y); returns 0.
    LONG DrawString(void* dst, LONG x, LONG y, DWORD colour, const char* text);
    // As above; a character that would end right of `limit` (x + its width
    // > limit: the limit is an x on the destination, not a width) stops the
    // drawing, or with `wrap` starts a new line at the first x, height + 1
    // lower.
    LONG DrawString(void* dst, LONG x, LONG y, DWORD colour, const char* text, LONG limit, bool wrap);
    // Formats (at most 10,239 bytes; longer results are cut) and draws.
    LONG Printf(void* dst, LONG x, LONG y, DWORD colour, const char* format, ...) Z_PRINTF_FORMAT(6, 7);

    int GetStringWidth(const char* text);
    // Width of the characters that start before byte n.
    int GetStringWidth(const char* text, unsigned int n);
    // Number of leading bytes whose width stays below `width`.
    int GetStringEnd(const char* text, LONG width);
    // Start index of the longest tail whose width stays below `width`
    // (always a character boundary).
    int GetStringBegin(const char* text, LONG width);
    // Union of the character boxes DrawString(x, y, text) touches; an empty
    // rectangle when nothing is drawn.
    RECT GetStringBox(const char* text, LONG x, LONG y);

    int GetHeight() const { return m_nHeight; }
    void SetHeight(int height) { m_nHeight = height; }
    ZGraph* GetGraph() const { return m_pGraph; }
    // Binds the font to a device (null: to none).
    void SetGraph(ZGraph* graph);
    bool IsInited() const { return (m_dwFlags & 1) != 0; }
    // Process-unique identity: the render engine compares it, never the
    // address, between frames.
    uint64 GetSerial() const { return m_qwSerial; }

    // Splits the text at `index` into one character. Returns the bytes it
    // takes (1 or 2), or 0 at the end of the text (a zero byte, or a lead
    // byte followed by zero); `code` receives the character code.
    static int NextChar(const char* text, size_t index, unsigned int& code);

protected:
    int m_nHeight = 0;
    DWORD m_dwFlags = 0;
    ZGraph* m_pGraph = nullptr;

private:
    uint64 m_qwSerial;
};
