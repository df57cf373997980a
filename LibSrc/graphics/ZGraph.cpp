// The device's shared members: sprites, fonts, frames and the factory.
#include "graphics/ZGraph.h"

#include "Base/ZDebug.h"
#include "graphics/ColorFunc.h"
#include "graphics/GdiSpriteManager.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZRenderEngine.h"

#include <algorithm>
#include <new>

ZGraph::ZGraph() = default;

ZGraph::ZGraph(HWND window, HINSTANCE instance) : m_hWnd(window), m_hInstance(instance) {}

// Runs after a derived destructor; ZGraphGDI's destructor has already released the engine by then.
// Clearing the back screen's engine pointer keeps it from referring to that deleted engine.
ZGraph::~ZGraph() {
    m_dwState = 0;
    m_BackScreen.Release();
    m_BackScreen.SetRenderEngine(nullptr);
}

WORD ZGraph::R5G6B5_To_A1R5G5B5(WORD c) { return ColorR5G6B5ToA1R5G5B5(c); }

// Refreshes the cached client and window rectangles through the back end's virtual readers. Render
// and RenderToScreen use these cached values, so this must run again whenever the window moves or
// resizes.
void ZGraph::GetRenderRect() {
    ReadClientRect(m_rcClient);
    ReadWindowRect(m_rcWindow);
}

// If the sprite object cannot be allocated, the fresh buffer is handed back to the back end, so a
// failure leaks nothing.
ZSprite* ZGraph::CreateSprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) {
    SPRITE_DATA* buffer = _createsprite(w, h, mode, flags);
    if (!buffer) return nullptr;
    ZSprite* sprite = WrapLoaded(buffer, nullptr);
    if (!sprite) _releasesprite(buffer);
    return sprite;
}

// Shares an existing buffer by raising its use count before wrapping. If the wrap fails, the count
// is lowered again, so the caller's reference is unchanged.
ZSprite* ZGraph::CreateSprite(SPRITE_DATA* buffer) {
    if (!buffer) return nullptr;
    ++buffer->dwUseCount;
    ZSprite* sprite = WrapLoaded(buffer, nullptr);
    if (!sprite) --buffer->dwUseCount;
    return sprite;
}

// The engine is set before Attach, the same order Init uses for the back screen. A null return
// leaves both buffers with the caller.
ZSprite* ZGraph::WrapLoaded(SPRITE_DATA* buffer, SPRITE_DATA* alpha) {
    ZSprite* sprite = new (std::nothrow) ZSprite;
    if (!sprite) return nullptr;
    sprite->SetRenderEngine(m_pRenderEngine);
    sprite->Attach(buffer, alpha);
    return sprite;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
void ZGraph::ReleaseZSprite(ZSprite*& sprite) {
    if (!sprite) return;
    sprite->Release();
    delete sprite;
    sprite = nullptr;
}

// Ignores null and fonts already held, so each font appears in the list at most once.
void ZGraph::AdoptFont(ZFont* font) {
    if (font && std::find(m_fonts.begin(), m_fonts.end(), font) == m_fonts.end()) m_fonts.push_back(font);
}

// Removes the font without deleting it, and clears the default font if it was this one.
void ZGraph::ForgetFont(ZFont* font) {
    m_fonts.erase(std::remove(m_fonts.begin(), m_fonts.end(), font), m_fonts.end());
    if (m_pDefaultFont == font) m_pDefaultFont = nullptr;
}

void ZGraph::ReleaseZFont(ZFont*& font) {
    if (!font) return;
    m_fonts.erase(std::remove(m_fonts.begin(), m_fonts.end(), font), m_fonts.end());
    if (m_pDefaultFont == font) m_pDefaultFont = nullptr;
    delete font;
    font = nullptr;
}

// The list is moved into a local first, so m_fonts is already empty while each font is detached.
void ZGraph::DetachAll() {
    if (m_pRenderEngine) m_pRenderEngine->DetachAllHandles();
    std::vector<ZFont*> fonts;
    fonts.swap(m_fonts);
    for (ZFont* font : fonts) font->DetachGraph();
}

void ZGraph::ReleaseBackScreen() { m_BackScreen.Release(); }

// An existing engine is kept but initialised again on every call. A failed allocation is reported
// as 3 through ZRet.
LONG ZGraph::CreateRenderEngine() {
    if (!m_pRenderEngine) {
        m_pRenderEngine = new (std::nothrow) ZRenderEngine;
        if (!m_pRenderEngine) return ZRet(3, "ZGraph::CreateRenderEngine()");
    }
    return m_pRenderEngine->Init(this);
}

void ZGraph::ReleaseRenderEngine() {
    if (!m_pRenderEngine) return;
    m_pRenderEngine->Release();
    delete m_pRenderEngine;
    m_pRenderEngine = nullptr;
}

// Presents only when the engine reports a non-zero result. With no engine, or a zero result, it
// returns 0 and nothing reaches the screen.
LONG ZGraph::Render() {
    if (!m_pRenderEngine) return 0;
    if (m_pRenderEngine->Render() == 0) return 0;
    return _render(m_BackScreen.GetData(), m_rcWindow, m_rcClient);
}

// Unlike Render(), this presents the rectangle whatever the engine returns.
LONG ZGraph::Render(RECT& rect) {
    if (m_pRenderEngine) m_pRenderEngine->Render();
    return RenderToScreen(rect);
}

void ZGraph::RenderToBack() {
    if (m_pRenderEngine) m_pRenderEngine->Render();
}

// Offsets the rectangle by the window's top-left corner, while the source stays in back-screen
// coordinates. Example: rect {10,20,110,70} with the window at left 100, top 50 gives dst
// {110,70,210,120}.
LONG ZGraph::RenderToScreen(RECT& rect) {
    RECT dst = {rect.left + m_rcWindow.left, rect.top + m_rcWindow.top, rect.right + m_rcWindow.left,
                rect.bottom + m_rcWindow.top};
    return _render(m_BackScreen.GetData(), dst, rect);
}

void ZGraph::Redraw() {
    if (m_pRenderEngine) m_pRenderEngine->Redraw();
}

void ZGraph::Clear() {
    if (m_pRenderEngine) m_pRenderEngine->Clear();
}

// Width and height become right and bottom, so l=5 and w=10 clear up to right 15.
void ZGraph::ClearBackScreen(LONG l, LONG t, LONG w, LONG h, DWORD colour) {
    if (m_pRenderEngine) m_pRenderEngine->Clear(m_BackScreen.GetData(), l, t, l + w, t + h, colour);
}

void ZGraph::ClearBackScreen(DWORD colour) {
    const RECT& r = m_BackScreen.GetRect();
    if (m_pRenderEngine) m_pRenderEngine->Clear(m_BackScreen.GetData(), r.left, r.top, r.right, r.bottom, colour);
}

void ZGraph::SetCutMode(bool on) {
    if (m_pRenderEngine) m_pRenderEngine->SetCutMode(on);
}

void ZGraph::SetCutSpr(SPRITE_DATA* sprite) {
    if (m_pRenderEngine) m_pRenderEngine->SetCutSpr(sprite);
}

ZGraph* CreateZGraph(OSTREL_RENDER_MODE mode, bool b1, DWORD w, DWORD h, OSTREL_COLOR_MODE colourMode, bool b2,
                     bool fallback) {
    // Only mode 1 has a back end, so a higher mode goes straight to it.
    int64 m = mode;
    // With fallback on, any mode above GDI is first lowered to GDI. If GDI's Init then fails, m
    // keeps falling below GDI, where nothing is created, until m < 1 ends the loop with null.
    // Without fallback, a mode other than GDI returns null at once.
    if (fallback && m > OSTREL_RENDER_GDI) m = OSTREL_RENDER_GDI;
    for (;;) {
        ZGraph* graph = nullptr;
        if (m == OSTREL_RENDER_GDI) graph = new (std::nothrow) ZGraphGDI;
        if (graph) {
            if (graph->Init(b1, w, h, colourMode, b2) == 0) return graph;
            delete graph;
        }
        if (!fallback || m < 1) return nullptr;
        --m;
    }
}

void ReleaseZGraph(ZGraph*& graph) {
    if (graph) delete graph;
}
