// The GDI back end: buffers in memory, SpriteOps for the pixels, the
// window presenter for the screen.
#include "graphics/ZGraphGDI.h"

#include "Base/ZDebug.h"
#include "graphics/ColorFunc.h"
#include "graphics/GdiSpriteManager.h"
#include "graphics/SpriteOps.h"
#include "graphics/ZFont.h"
#include "graphics/ZRenderEngine.h"

#include <algorithm>
#include <new>

ZGraphGDI::ZGraphGDI() = default;

ZGraphGDI::ZGraphGDI(HWND window, HINSTANCE instance) : ZGraph(window, instance) {}

ZGraphGDI::~ZGraphGDI() { Release(); }

// Replaces the presenter. It must be set before the first Presenter() call, or the window
// presenter is created instead.
void ZGraphGDI::SetPresenter(std::unique_ptr<ZGraphPresenter> presenter) { m_presenter = std::move(presenter); }

// Creates the window presenter on first use, so every rectangle read and every present has one.
ZGraphPresenter* ZGraphGDI::Presenter() {
    if (!m_presenter) m_presenter = CreateWindowPresenter();
    return m_presenter.get();
}

bool ZGraphGDI::ReadWindowRect(RECT& rect) { return Presenter()->GetWindowRect(m_hWnd, rect); }

bool ZGraphGDI::ReadClientRect(RECT& rect) { return Presenter()->GetClientRect(m_hWnd, rect); }

void ZGraphGDI::FreeResources() {
    // Buffers a recorded frame still names are given back first, then the
    // back screen; then every handle and font is detached before the
    // manager frees the buffers that are left.
    if (m_pRenderEngine) m_pRenderEngine->Clear();
    // The back screen is released while the manager still exists, so its buffer goes back through
    // the normal release path.
    m_BackScreen.Release();
    DetachAll();
    // The manager is deleted only after DetachAll, so handles and fonts are detached before the
    // remaining buffers go.
    delete m_pSpriteManager;
    m_pSpriteManager = nullptr;
    // After this, both the engine and manager pointers are null, so a later Release finds neither
    // of them.
    ReleaseRenderEngine();
    IAmRelease();
}

void ZGraphGDI::Release() {
    // Also after a failed Init, which leaves an engine and a manager.
    if (IsInited() || m_pRenderEngine || m_pSpriteManager) FreeResources();
}

// Both bool parameters are ignored. The default and screen colour modes are fixed to R5G6B5, while
// the back screen uses the mode passed in.
LONG ZGraphGDI::Init(bool, DWORD w, DWORD h, OSTREL_COLOR_MODE mode, bool) {
    if (CreateRenderEngine() != 0 || CreateSpriteManager() != 0) {
        FreeResources();
        return -1;
    }
    m_nDefaultColorMode = OSTREL_COLOR_R5G6B5;
    m_nScreenColorMode = OSTREL_COLOR_R5G6B5;
    RegisterColorFunc(OSTREL_COLOR_R5G6B5);
    // A failed display query is only logged; Init continues.
    if (!Presenter()->QueryDisplay()) ZRet(ZFAIL, "_get_screen_colormode_gdi:EnumDisplaySettings");

    // Sizes above INT32_MAX are passed as -1 rather than being cast to a wrapped negative value
    // such as INT32_MIN.
    const LONG width = w > static_cast<DWORD>(INT32_MAX) ? -1 : static_cast<LONG>(w);
    const LONG height = h > static_cast<DWORD>(INT32_MAX) ? -1 : static_cast<LONG>(h);
    SPRITE_DATA* back = _createsprite(width, height, mode, 0);
    if (!back) {
        ZRet(-1, "_createbackscreen_gdi:_createsprite");
        ZRet(-1, "_init_gdi:_createbackscreen");
        FreeResources();
        return -1;
    }
    // Engine before Attach, as in WrapLoaded.
    m_BackScreen.SetRenderEngine(m_pRenderEngine);
    m_BackScreen.Attach(back, nullptr);
    m_dwScreenW = w;
    m_dwScreenH = h;
    // An initialised device draws its back screen incrementally.
    m_pRenderEngine->SetCutSpr(back);
    // The device is marked initialised only here, after every step has succeeded; each failure
    // path returns -1 before this point.
    GetRenderRect();
    IAmInit();
    return 0;
}

// The existing buffer is kept when the new size fits and replaced only when it is larger. Example:
// an 800x600 buffer resized to 640x480 stays, with its rect set to 0,0,640,480. A resize to
// 1024x600 releases it and makes a new one. If that creation fails, the old buffer is already gone
// and the recorded size is unchanged. The bool parameter is ignored.
void ZGraphGDI::ReSizeBackScreen(LONG w, LONG h, OSTREL_COLOR_MODE mode, bool) {
    SPRITE_DATA* back = m_BackScreen.GetData();
    if (back && (w > back->nWidth || h > back->nHeight)) m_BackScreen.Release();
    if (!m_BackScreen.GetData()) {
        SPRITE_DATA* fresh = _createsprite(w, h, mode, 0);
        if (!fresh) {
            ZRet(-1, "_createbackscreen_gdi:_createsprite");
            ZRet(-1, "ReSizeBackScreen:_createbackscreen");
            return;
        }
        m_BackScreen.SetRenderEngine(m_pRenderEngine);
        m_BackScreen.Attach(fresh, nullptr);
    }
    // The recorded size is the requested one, which may be smaller than the buffer behind it.
    m_dwScreenW = static_cast<DWORD>(w);
    m_dwScreenH = static_cast<DWORD>(h);
    m_BackScreen.SetRenderEngine(m_pRenderEngine);
    GetRenderRect();
    m_BackScreen.SetRect(0, 0, w, h);
    // Points the engine's cut sprite at whichever buffer is now in use, whether it was kept or
    // newly made.
    if (m_pRenderEngine) m_pRenderEngine->SetCutSpr(m_BackScreen.GetData());
}

// Returns 0 when a manager already exists; only a failed allocation reports 3.
LONG ZGraphGDI::CreateSpriteManager() {
    if (!m_pSpriteManager) {
        m_pSpriteManager = new (std::nothrow) GdiSpriteManager(this);
        if (!m_pSpriteManager) return ZRet(3, "ZGraphGDI::CreateSpriteManager()");
    }
    return 0;
}

// The destination rectangle is ignored. Only 16-bit buffers can be presented. Example: src
// {0,0,1024,768} on an 800x600 buffer is clipped to {0,0,800,600}. A rectangle that clips to empty
// returns 0 without presenting anything.
LONG ZGraphGDI::_render(SPRITE_DATA* buffer, RECT&, RECT& src) {
    if (!SpriteIs16(buffer)) return ZFAIL;
    // Only what the buffer holds is shown: a window larger than the back
    // screen must not make the presentation read past it.
    RECT r = {std::max<LONG>(src.left, 0), std::max<LONG>(src.top, 0), std::min<LONG>(src.right, buffer->nWidth),
              std::min<LONG>(src.bottom, buffer->nHeight)};
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    return Presenter()->Present(m_hWnd, buffer, r) ? 0 : ZFAIL;
}

// Records each new buffer with the manager, if there is one, so the manager can free whatever is
// left at shutdown.
SPRITE_DATA* ZGraphGDI::_createsprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) {
    SPRITE_DATA* p = SpriteData_Create(w, h, mode, flags);
    if (p && m_pSpriteManager) m_pSpriteManager->AddCreated(p);
    return p;
}

void ZGraphGDI::FreeBuffer(SPRITE_DATA* buffer) {
    // The engine reads its cut sprite's size and identity every frame: a
    // freed one (a layer released, or the back screen given up by a resize
    // that could not make its replacement) leaves it drawing every frame in
    // full until a new cut sprite is set.
    if (m_pRenderEngine && m_pRenderEngine->GetCutSpr() == buffer) m_pRenderEngine->SetCutSpr(nullptr);
    // The buffer leaves both the manager's name cache and its created list before its memory is
    // freed.
    if (m_pSpriteManager) {
        m_pSpriteManager->Forget(buffer);
        m_pSpriteManager->RemoveCreated(buffer);
    }
    SpriteData_Free(buffer);
}

// While other users remain, only the count drops, and the caller's pointer is left as it was. The
// last release either frees the buffer or, if a frame is pending, sets the use count to 0 so
// _droppending can free it later. In both of those cases the caller's pointer is nulled.
void ZGraphGDI::_releasesprite(SPRITE_DATA*& buffer) {
    if (!buffer) return;
    if (buffer->dwUseCount > 1) {
        --buffer->dwUseCount;
        return;
    }
    if (buffer->dwPendingCount > 0) {
        // The frame being recorded still draws with it: free it once that
        // frame is rendered. Its name leaves the cache now.
        buffer->dwUseCount = 0;
        if (m_pSpriteManager) m_pSpriteManager->Forget(buffer);
    } else {
        FreeBuffer(buffer);
    }
    buffer = nullptr;
}

// Frees a buffer deferred by _releasesprite, but only once both its pending and use counts are
// zero. Any other buffer is left alone.
void ZGraphGDI::_droppending(SPRITE_DATA* buffer) {
    if (buffer && buffer->dwPendingCount == 0 && buffer->dwUseCount == 0) FreeBuffer(buffer);
}

LONG ZGraphGDI::_clearsprite(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    return SpriteOps::Clear(dst, l, t, r, b, colour);
}

// These blitters forward unchanged to SpriteOps; clipping and colour-mode checks happen there.
LONG ZGraphGDI::_bltsprite(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    return SpriteOps::Blt(dst, x, y, src, l, t, r, b);
}

LONG ZGraphGDI::_bltsprite_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    return SpriteOps::BltCk(dst, x, y, src, l, t, r, b);
}

LONG ZGraphGDI::_bltsprite_zoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                                LONG sy, LONG sw, LONG sh) {
    return SpriteOps::BltZoom(dst, x, y, w, h, src, sx, sy, sw, sh);
}

LONG ZGraphGDI::_bltsprite_zoom_clip(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                                     LONG sy, LONG sw, LONG sh, const RECT& clip) {
    return SpriteOps::BltZoom(dst, x, y, w, h, src, sx, sy, sw, sh, &clip);
}

LONG ZGraphGDI::_bltsprite_zoom_alpha(SPRITE_DATA*, LONG, LONG, LONG, LONG, SPRITE_DATA*, LONG, LONG, LONG, LONG,
                                      BYTE) {
    return 0;  // the GDI back end has no scaled blend
}

LONG ZGraphGDI::_bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                                 SPRITE_DATA* mask, LONG mx, LONG my) {
    return SpriteOps::BltAlphaColour(dst, x, y, colour, l, t, r, b, mask, mx, my);
}

LONG ZGraphGDI::_bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                                 SPRITE_DATA* alpha, LONG ax, LONG ay) {
    return SpriteOps::BltAlphaPlane(dst, x, y, src, l, t, r, b, alpha, ax, ay);
}

LONG ZGraphGDI::_bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                                 BYTE alpha) {
    return SpriteOps::BltAlpha(dst, x, y, src, l, t, r, b, alpha);
}

LONG ZGraphGDI::_bltsprite_alpha_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                    LONG b, BYTE alpha) {
    return SpriteOps::BltAlphaCk(dst, x, y, src, l, t, r, b, alpha);
}

LONG ZGraphGDI::_bltsprite_additive(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                    LONG b, BYTE level) {
    return SpriteOps::BltAdditive(dst, x, y, src, l, t, r, b, level);
}

// Nothing is actually locked. The caller gets the buffer's own pixels, with pitch in bytes, and
// there is no matching unlock step here.
LONG ZGraphGDI::_locksprite(SPRITE_DATA* buffer, void** bits, DWORD& pitch, LONG& w, LONG& h) {
    if (!buffer || !bits) return ZFAIL;
    w = buffer->nWidth;
    h = buffer->nHeight;
    pitch = static_cast<DWORD>(buffer->nPitchBytes);
    *bits = SpriteBits(buffer);
    return 0;
}

LONG ZGraphGDI::_locksprite_r(SPRITE_DATA* buffer, RECT* rect, void** bits, DWORD& pitch, LONG& w, LONG& h) {
    // A null rectangle means the whole buffer.
    if (!rect) return _locksprite(buffer, bits, pitch, w, h);
    if (!buffer || !bits) return ZFAIL;
    // An empty rectangle, where right equals left, is accepted and gives zero width.
    if (rect->left < 0 || rect->top < 0 || rect->right > buffer->nWidth || rect->bottom > buffer->nHeight ||
        rect->right < rect->left || rect->bottom < rect->top)
        return ZFAIL;  // the corner address would lie outside the buffer
    w = rect->right - rect->left;
    h = rect->bottom - rect->top;
    pitch = static_cast<DWORD>(buffer->nPitchBytes);
    // Example: a 16-bit buffer with pitch 1600 and a rect at left 10, top 2 gives an offset of
    // 2*1600 + 10*2 = 3220 bytes. 8-bit buffers use 1 byte per pixel.
    const size_t bpp = SpriteIs8(buffer) ? 1 : 2;
    *bits = SpriteRow8(buffer, 0) + static_cast<size_t>(rect->top) * static_cast<size_t>(buffer->nPitchBytes) +
            static_cast<size_t>(rect->left) * bpp;
    return 0;
}

void ZGraphGDI::_line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    SpriteOps::Line(dst, x1, y1, x2, y2, colour);
}

// Same as _line, but the clip rectangle is passed to SpriteOps.
void ZGraphGDI::_line_clip(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour, const RECT& clip) {
    SpriteOps::Line(dst, x1, y1, x2, y2, colour, &clip);
}

void ZGraphGDI::_printanything() {
    Debug("**********   printf everything for gdi   **********");
    Debug("bIs555=%s", m_bIs555 ? "true" : "false");
    Debug("****************    printf end.    ****************");
}
