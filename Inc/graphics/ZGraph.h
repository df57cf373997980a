// ZGraph: the engine's graphics device. It owns the back screen (a 16-bit
// sprite the size of the drawing area, holding the frame being composed),
// the render engine that records and replays drawing, and the sprite
// manager that shares loaded images; it presents the back screen in its
// window. ZGraph is abstract: its virtual operations after the destructor
// are the back-end interface, and ZGraphGDI is the one back end.
//
// Devices are made by CreateZGraph and destroyed by ReleaseZGraph. Buffers,
// sprites and fonts made through a device belong to it: when the device is
// destroyed first, the sprite handles still bound to it are left empty and
// its fonts are detached, then every buffer it made is freed (the leftover
// count is logged), so nothing is freed twice or used after it was freed.
//
// Result codes: 0 success; 2 a copy clipped to nothing; 0x80004005 a failed
// presentation, bad fill rectangle or wrong buffer kind; -1 a failed Init.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"
#include "graphics/ZSprite.h"

#include <vector>

class GdiSpriteManager;
class ZFont;
class ZRenderEngine;
namespace graphics_detail {
class ImageSource;
}

enum OSTREL_RENDER_MODE : int32 {
    OSTREL_RENDER_NONE = 0,
    OSTREL_RENDER_GDI = 1,
    OSTREL_RENDER_MODE2 = 2,  // no back end; falls back to GDI
    OSTREL_RENDER_MODE3 = 3,  // no back end; falls back to GDI
};

// Device state flag: initialised.
constexpr DWORD ZGRAPH_STATE_INITED = 1;

class OSTREL_API ZGraph {
public:
    ZGraph();
    ZGraph(HWND window, HINSTANCE instance);
    virtual ~ZGraph();
    // Not copyable. A device owns its render engine, its sprite manager
    // (with every buffer made through it) and the back screen's buffer, and
    // the GDI back end its window presenter. A field-by-field copy, even one
    // that shares the back screen by use count, would leave two devices that
    // each delete the same engine and manager, and free the same buffers,
    // when they are released.
    ZGraph(const ZGraph&) = delete;
    ZGraph& operator=(const ZGraph&) = delete;

    // ---- back-end interface ----
    virtual void Release() = 0;
    virtual LONG Init(bool, DWORD w, DWORD h, OSTREL_COLOR_MODE mode, bool) = 0;
    virtual ZFont* CreateSmoothFont(HFONT font) = 0;
    virtual ZFont* CreateFontW(HFONT font) = 0;
    virtual void ReSizeBackScreen(LONG w, LONG h, OSTREL_COLOR_MODE mode, bool) = 0;
    virtual LONG CreateSpriteManager() = 0;
    virtual void _beginrender() = 0;
    virtual void _endrender() = 0;
    // Presents the `src` rectangle of the buffer at the same place of the
    // window's client area (`dst` is not used).
    virtual LONG _render(SPRITE_DATA* buffer, RECT& dst, RECT& src) = 0;
    virtual SPRITE_DATA* _createsprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) = 0;
    // Gives back one use; the last use frees the buffer (after the frame
    // being recorded when it still names it) and nulls the pointer.
    virtual void _releasesprite(SPRITE_DATA*& buffer) = 0;
    virtual LONG _clearsprite(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) = 0;
    virtual LONG _bltsprite(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) = 0;
    virtual LONG _bltsprite_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                               LONG b) = 0;
    virtual LONG _bltsprite_zoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                                 LONG sy, LONG sw, LONG sh) = 0;
    virtual LONG _bltsprite_zoom_alpha(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src,
                                       LONG sx, LONG sy, LONG sw, LONG sh, BYTE alpha) = 0;
    virtual LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                                  SPRITE_DATA* mask, LONG mx, LONG my) = 0;
    virtual LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                  LONG b, SPRITE_DATA* alpha, LONG ax, LONG ay) = 0;
    virtual LONG _bltsprite_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                  LONG b, BYTE alpha) = 0;
    virtual LONG _bltsprite_alpha_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                     LONG b, BYTE alpha) = 0;
    virtual LONG _bltsprite_additive(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                     LONG b, BYTE level) = 0;
    virtual LONG _locksprite(SPRITE_DATA* buffer, void** bits, DWORD& pitch, LONG& w, LONG& h) = 0;
    virtual LONG _unlocksprite(SPRITE_DATA* buffer) = 0;
    virtual LONG _locksprite_r(SPRITE_DATA* buffer, RECT* rect, void** bits, DWORD& pitch, LONG& w, LONG& h) = 0;
    virtual void _setcolorkey(void* buffer) = 0;
    virtual void _line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) = 0;
    virtual void _printanything() = 0;
    // The render engine's partial redraws: only pixels inside `clip`.
    virtual LONG _bltsprite_zoom_clip(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                                      LONG sy, LONG sw, LONG sh, const RECT& clip) = 0;
    virtual void _line_clip(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour,
                            const RECT& clip) = 0;
    // The last recorded frame naming a buffer released meanwhile (use count
    // 0) is done with it: the render engine has lowered its pending-record
    // count to 0, and the back end frees it.
    virtual void _droppending(SPRITE_DATA* buffer) = 0;

    // ---- accessors ----
    ZFont* GetDefaultFont() const { return m_pDefaultFont; }
    void SetDefaultFont(ZFont* font) { m_pDefaultFont = font; }
    OSTREL_COLOR_MODE GetDefaultColorMode() const { return m_nDefaultColorMode; }
    ZSprite* GetBackScreen() { return &m_BackScreen; }
    SPRITE_DATA* GetBackScreenData() const { return m_BackScreen.GetData(); }
    DWORD GetScreenW() const { return m_dwScreenW; }
    DWORD GetScreenH() const { return m_dwScreenH; }
    HWND GetHWND() const { return m_hWnd; }
    void SetHWND(HWND window) { m_hWnd = window; }
    HINSTANCE GetInstance() const { return m_hInstance; }
    void SetInstance(HINSTANCE instance) { m_hInstance = instance; }
    bool IsInited() const { return (m_dwState & ZGRAPH_STATE_INITED) != 0; }
    void IAmInit() { m_dwState |= ZGRAPH_STATE_INITED; }
    void IAmRelease() { m_dwState &= ~ZGRAPH_STATE_INITED; }
    bool Is555() const { return m_bIs555; }
    ZRenderEngine* GetRenderEngine() const { return m_pRenderEngine; }
    GdiSpriteManager* GetSpriteManager() const { return m_pSpriteManager; }
    const RECT& GetWindowRectCached() const { return m_rcWindow; }
    const RECT& GetClientRectCached() const { return m_rcClient; }
    // Reads the client rectangle, then the window rectangle, again.
    void GetRenderRect();

    static WORD R5G6B5_To_A1R5G5B5(WORD c);

    // ---- sprites and fonts ----
    // A new handle on a new buffer (null when the back end makes none).
    ZSprite* CreateSprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags);
    // A new handle sharing the buffer.
    ZSprite* CreateSprite(SPRITE_DATA* buffer);
    void ReleaseZSprite(ZSprite*& sprite);
    void ReleaseZFont(ZFont*& font);
    void ReleaseBackScreen();

    // ---- rendering ----
    LONG CreateRenderEngine();
    void ReleaseRenderEngine();
    LONG Render();
    LONG Render(RECT& rect);
    void RenderToBack();
    LONG RenderToScreen(RECT& rect);
    void Redraw();
    void Clear();
    void ClearBackScreen(LONG l, LONG t, LONG w, LONG h, DWORD colour);
    void ClearBackScreen(DWORD colour);
    void SetCutMode(bool on);
    void SetCutSpr(SPRITE_DATA* sprite);

    // ---- image files ----
    // Through the sprite cache, by extension.
    ZSprite* Load(const char* file, DWORD flags);
    // Through the cache entry of one format; buffers are made in the
    // device's default colour mode whatever `mode` says.
    ZSprite* LoadBmp(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadJpg(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadPng(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadGif(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadTga(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadZpc(const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    // A JPEG held in memory, in the given mode, not cached.
    ZSprite* LoadJpg(const void* data, DWORD size, OSTREL_COLOR_MODE mode, DWORD flags);
    bool IsPNG(const char* file);

protected:
    friend class GdiSpriteManager;
    friend class ZSprite;
    friend class ZFont;

    // Readers: a new buffer (and for TGA an alpha plane through `alpha`), or
    // null after logging why.
    SPRITE_DATA* _loadbmp(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadjpg(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadjpg(const void* data, DWORD size, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadpng(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadgif(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadtga(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadzpc(SPRITE_DATA** alpha, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    // The same readers over an image held in memory (`name` only names it
    // in the log).
    SPRITE_DATA* _loadbmp_mem(const void* data, size_t size, const char* name, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadtga_mem(SPRITE_DATA** alpha, const void* data, size_t size, const char* name,
                              OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* _loadzpc_mem(const void* data, size_t size, const char* name, OSTREL_COLOR_MODE mode,
                              DWORD flags);
    LONG _savebmp(const char* file, SPRITE_DATA* buffer);
    LONG _savezpc(const char* file, const char* jpegFile, SPRITE_DATA* buffer);
    LONG _savezpc(const char* file, DWORD compression, SPRITE_DATA* buffer);
    // Run-length colour-key mask of a buffer: a new block (delete[]) of
    // `size` bytes, or null.
    BYTE* _get_spritecolorkey_maskrle(SPRITE_DATA* buffer, DWORD& size);
    LONG _set_spritecolorkey_maskrle(SPRITE_DATA* buffer, const BYTE* mask, DWORD size);

    SPRITE_DATA* ReadBmp(graphics_detail::ImageSource& in, const char* name, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* ReadTga(graphics_detail::ImageSource& in, SPRITE_DATA** alpha, const char* name,
                         OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* ReadZpc(graphics_detail::ImageSource& in, const char* name, OSTREL_COLOR_MODE mode, DWORD flags);
    SPRITE_DATA* ReadImage(DWORD format, const char* tag, const char* file, OSTREL_COLOR_MODE mode, DWORD flags);
    ZSprite* LoadFormat(int reader, const char* file, DWORD flags);

    // Wraps a loaded buffer (and plane) in a new handle of this device.
    ZSprite* WrapLoaded(SPRITE_DATA* buffer, SPRITE_DATA* alpha);
    // Fonts bound to this device, detached when it is destroyed first.
    void AdoptFont(ZFont* font);
    void ForgetFont(ZFont* font);
    // Detaches handles and fonts; run before the buffers are freed.
    void DetachAll();

    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    DWORD m_dwScreenW = 0;
    DWORD m_dwScreenH = 0;
    RECT m_rcWindow = {0, 0, 0, 0};
    RECT m_rcClient = {0, 0, 0, 0};
    ZSprite m_BackScreen;
    bool m_bIs555 = false;
    OSTREL_COLOR_MODE m_nDefaultColorMode = OSTREL_COLOR_R5G6B5;
    ZRenderEngine* m_pRenderEngine = nullptr;
    ZFont* m_pDefaultFont = nullptr;
    GdiSpriteManager* m_pSpriteManager = nullptr;
    DWORD m_dwState = 0;
    std::vector<ZFont*> m_fonts;

    // Window queries of the back end (the window surface).
    virtual bool ReadWindowRect(RECT& rect) = 0;
    virtual bool ReadClientRect(RECT& rect) = 0;
};

// Makes a device of the render mode (1: GDI; no other mode has a back end)
// and initialises it; with `fallback` a mode that fails steps down to 1.
// Null when no device initialises.
OSTREL_API ZGraph* CreateZGraph(OSTREL_RENDER_MODE mode, bool, DWORD w, DWORD h, OSTREL_COLOR_MODE colourMode, bool,
                     bool fallback);
// Deletes the device; the caller's pointer is left as it is.
OSTREL_API void ReleaseZGraph(ZGraph*& graph);
