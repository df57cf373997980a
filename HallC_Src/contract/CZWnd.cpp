/*
 * Binds an engine graphics device to this window: OnCreate adopts the given device or makes one
 * over the client size, points it at the window, makes the window font in GDI and engine form, and
 * sets up the embedded toolkit window over the whole client area. After that, OnSize keeps the
 * back screen and toolkit rectangle at the client size, mouse moves and left clicks go to the
 * toolkit window, and Render presents a clipped rectangle. ReleaseGraph undoes the font and device
 * setup, freeing the device only when this window made it.
 */
#include "CZWnd.h"

#include "Base/ZDebug.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"

#include <algorithm>

namespace {

// The window font: the system's song face at 12 pixels, as the lobby's
// skinned controls use.
HFONT MakeWindowFont() {
    // The HFONT belongs to the window and is freed with DeleteObject in ReleaseGraph.
    return ::CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH, reinterpret_cast<LPCWSTR>(u"宋体"));
}

}  // namespace

BEGIN_MESSAGE_MAP(CZWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CZWnd::CZWnd(HINSTANCE instance, ZGraph* graph) : m_hInstance(instance), m_pGraph(graph) {}

CZWnd::~CZWnd() {
    // A window still attached is destroyed by CWnd's destructor after this
    // body, when this class's handlers no longer run: release here.
    m_ostrel.Release();
    ReleaseGraph();
}

ZRenderEngine* CZWnd::GetRenderEngine() const { return m_pGraph ? m_pGraph->GetRenderEngine() : nullptr; }

ZSprite* CZWnd::GetSurface() const { return m_pGraph ? m_pGraph->GetBackScreen() : nullptr; }

int CZWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!m_pGraph) {
        // Each side is raised to at least 1, so a create struct with cx 0, or none at all, gives a
        // width of 1.
        const DWORD w = static_cast<DWORD>(std::max(1, cs ? cs->cx : 1));
        const DWORD h = static_cast<DWORD>(std::max(1, cs ? cs->cy : 1));
        m_pGraph = CreateZGraph(OSTREL_RENDER_GDI, false, w, h, OSTREL_COLOR_R5G6B5, false, true);
        if (!m_pGraph) {
            Debug("CZWnd::OnCreate() CreateZGraph fail");
            return -1;
        }
        // Marks the device as this window's own, so ReleaseGraph frees it; a device that was
        // passed in is left to its caller.
        m_ownsGraph = true;
    }
    m_pGraph->SetHWND(m_hWnd);
    m_pGraph->SetInstance(m_hInstance);
    m_pGraph->GetRenderRect();
    if (!m_hFont) m_hFont = MakeWindowFont();
    if (m_hFont && !m_pFont) m_pFont = m_pGraph->CreateFontW(m_hFont);
    // The engine font becomes the device's default only when the device has none, so a passed-in
    // device keeps its default font.
    if (m_pFont && !m_pGraph->GetDefaultFont()) m_pGraph->SetDefaultFont(m_pFont);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_ostrel.Init(m_pGraph, m_hInstance, 0, 0, client.right, client.bottom, m_hWnd);
    m_ostrel.SetZFont(m_pFont);
    return 0;
}

void CZWnd::OnDestroy() {
    m_ostrel.Release();
    CWnd::OnDestroy();
}

void CZWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Minimizing reports a size of 0, which is skipped so the back screen is never resized to
    // nothing.
    if (!m_pGraph || cx <= 0 || cy <= 0) return;
    // The back screen is rebuilt only when its size differs from the new client size.
    if (static_cast<DWORD>(cx) != m_pGraph->GetScreenW() || static_cast<DWORD>(cy) != m_pGraph->GetScreenH()) {
        m_pGraph->ReSizeBackScreen(cx, cy, OSTREL_COLOR_R5G6B5, false);
        m_pGraph->Redraw();
    }
    m_pGraph->GetRenderRect();
    m_ostrel.SetRect(0, 0, cx, cy);
}

void CZWnd::OnMouseMove(UINT flags, CPoint point) {
    // MAKELPARAM packs x into the low word and y into the high word, the layout of a mouse
    // message's lParam.
    m_ostrel.OnMouseMove(flags, static_cast<DWORD>(MAKELPARAM(point.x, point.y)));
}

void CZWnd::OnLButtonDown(UINT flags, CPoint point) {
    m_ostrel.OnLButtonDown(flags, static_cast<DWORD>(MAKELPARAM(point.x, point.y)));
}

LONG CZWnd::Render(RECT& rect) {
    if (!m_pGraph || !m_pGraph->GetBackScreenData()) return static_cast<LONG>(0x80004005);
    RECT r = rect;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, static_cast<LONG>(m_pGraph->GetScreenW()));
    r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(m_pGraph->GetScreenH()));
    // For example, (-10,-10,50,50) on a 40 x 30 back screen becomes (0,0,40,30); if nothing is
    // left after clipping, the frame is still drawn to the back screen, nothing is presented, and
    // 0 is returned.
    if (r.right <= r.left || r.bottom <= r.top) {
        m_pGraph->RenderToBack();
        return 0;
    }
    return m_pGraph->Render(r);
}

void CZWnd::ReleaseGraph() {
    if (m_pGraph && m_pFont) {
        // The default font is cleared before the release so the device does not keep a released
        // font.
        if (m_pGraph->GetDefaultFont() == m_pFont) m_pGraph->SetDefaultFont(nullptr);
        m_pGraph->ReleaseZFont(m_pFont);
    }
    m_pFont = nullptr;
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
    if (m_ownsGraph) ReleaseZGraph(m_pGraph);
    m_pGraph = nullptr;
    m_ownsGraph = false;
}
