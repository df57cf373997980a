// CZWnd: a class-library window that draws with the engine. It owns an
// engine graphics device (ZGraph, made over the window's client size when
// the window is created, unless one is given), the device's render engine
// and back screen, a window font (GDI and engine form) and an embedded
// toolkit window (a VirtualOstrelWnd on this window) that receives the
// window's mouse input and draws into the same back screen.
//
// Drawing is recorded on the render engine by whoever draws (a derived
// window), then Render(rect) runs one frame of the engine and presents the
// rectangle of the back screen in the window.
//
// User-interface thread only.
#pragma once

#include "HallApi.h"

#include "Windows/OstrelWnd.h"
#include "platform/classlib/ClassLib.h"

class ZFont;
class ZGraph;
class ZRenderEngine;
class ZSprite;

class HALL_API CZWnd : public CWnd {
public:
    // `graph` null: the window makes (and owns) its own device when it is
    // created. A given device stays the caller's.
    CZWnd(HINSTANCE instance, ZGraph* graph);
    ~CZWnd() override;

    ZGraph* GetGraph() const { return m_pGraph; }
    ZRenderEngine* GetRenderEngine() const;
    // The back screen: the surface the window's frame is composed on.
    ZSprite* GetSurface() const;
    ZFont* GetZFont() const { return m_pFont; }
    HFONT GetHFont() const { return m_hFont; }
    VirtualOstrelWnd* GetOstrelWnd() { return &m_ostrel; }
    HINSTANCE GetInstance() const { return m_hInstance; }

    // Runs a frame of the render engine and presents `rect` (client
    // coordinates, clipped to the back screen) in the window. 0, or the
    // device's failure code; 0x80004005 without a device.
    LONG Render(RECT& rect);

protected:
    // Makes the device over the client size (at least 1 x 1), its font and
    // the toolkit window; -1 when the device cannot be made.
    int OnCreate(LPCREATESTRUCT cs);
    // Releases the toolkit window, the font and an own device.
    void OnDestroy();
    // The back screen follows the client size.
    void OnSize(UINT type, int cx, int cy);
    // Passed to the toolkit window, which routes them to its widgets.
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseGraph();

    HINSTANCE m_hInstance;
    ZGraph* m_pGraph;
    bool m_ownsGraph = false;
    ZFont* m_pFont = nullptr;
    HFONT m_hFont = nullptr;
    VirtualOstrelWnd m_ostrel;
};
