// ZGraphGDI: the GDI back end. Every buffer is R5G6B5 (or an 8-bit plane)
// in ordinary memory; the pixel operations are SpriteOps; the back screen
// is shown through the window presenter.
#pragma once

#include "Base/OstrelApi.h"

#include "graphics/ZGraph.h"
#include "graphics/ZGraphPresenter.h"

#include <memory>

// Implements the ZGraph device over plain memory: sprites are created, cleared, blitted, locked
// and freed through the underscore overrides, and _render passes a rectangle of a buffer to the
// presenter for display. The device owns one presenter, installed with SetPresenter before Init.
// Frame brackets, unlocking and colour keys need no device work, so those overrides do nothing or
// return 0. Ending rendering therefore flushes nothing; pixels written through a lock or a blit
// are already in the buffer when the call returns.
class OSTREL_API ZGraphGDI : public ZGraph {
public:
    ZGraphGDI();
    ZGraphGDI(HWND window, HINSTANCE instance);
    ~ZGraphGDI() override;

    // Replaces the presenter (before Init); the default is the window's.
    void SetPresenter(std::unique_ptr<ZGraphPresenter> presenter);
    // The presenter stays owned by m_presenter; callers must not delete the returned pointer or
    // keep it past a later SetPresenter.
    ZGraphPresenter* GetPresenter() const { return m_presenter.get(); }
    OSTREL_COLOR_MODE GetScreenColorMode() const { return m_nScreenColorMode; }

    void Release() override;
    LONG Init(bool, DWORD w, DWORD h, OSTREL_COLOR_MODE mode, bool) override;
    ZFont* CreateSmoothFont(HFONT font) override;
    ZFont* CreateFontW(HFONT font) override;
    void ReSizeBackScreen(LONG w, LONG h, OSTREL_COLOR_MODE mode, bool) override;
    LONG CreateSpriteManager() override;
    // Buffers live in ordinary memory, so a frame needs no surface to be acquired or released
    // around the drawing calls.
    void _beginrender() override {}
    void _endrender() override {}
    LONG _render(SPRITE_DATA* buffer, RECT& dst, RECT& src) override;
    SPRITE_DATA* _createsprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) override;
    void _releasesprite(SPRITE_DATA*& buffer) override;
    LONG _clearsprite(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) override;
    LONG _bltsprite(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) override;
    LONG _bltsprite_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                       LONG b) override;
    LONG _bltsprite_zoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx, LONG sy,
                         LONG sw, LONG sh) override;
    LONG _bltsprite_zoom_alpha(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                               LONG sy, LONG sw, LONG sh, BYTE alpha) override;
    LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                          SPRITE_DATA* mask, LONG mx, LONG my) override;
    LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                          SPRITE_DATA* alpha, LONG ax, LONG ay) override;
    LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                          BYTE alpha) override;
    LONG _bltsprite_alpha_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                             BYTE alpha) override;
    LONG _bltsprite_additive(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                             BYTE level) override;
    LONG _locksprite(SPRITE_DATA* buffer, void** bits, DWORD& pitch, LONG& w, LONG& h) override;
    // Nothing is mapped by _locksprite, so unlocking has nothing to undo and always reports
    // success.
    LONG _unlocksprite(SPRITE_DATA*) override { return 0; }
    LONG _locksprite_r(SPRITE_DATA* buffer, RECT* rect, void** bits, DWORD& pitch, LONG& w, LONG& h) override;
    // Colour keys are kept with the sprite rather than set on the device, so this hook does
    // nothing here.
    void _setcolorkey(void*) override {}
    void _line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) override;
    void _printanything() override;
    LONG _bltsprite_zoom_clip(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                              LONG sy, LONG sw, LONG sh, const RECT& clip) override;
    void _line_clip(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour,
                    const RECT& clip) override;
    // Works with the render engine's pending-record counts: a buffer released while recorded nodes
    // still name it is freed only when those records are dropped.
    void _droppending(SPRITE_DATA* buffer) override;

protected:
    bool ReadWindowRect(RECT& rect) override;
    bool ReadClientRect(RECT& rect) override;

private:
    ZGraphPresenter* Presenter();
    void FreeBuffer(SPRITE_DATA* buffer);
    void FreeResources();

    // Stays OSTREL_COLOR_NONE until a screen mode has been set.
    OSTREL_COLOR_MODE m_nScreenColorMode = OSTREL_COLOR_NONE;
    // Destroyed together with the device.
    std::unique_ptr<ZGraphPresenter> m_presenter;
};
