// The top-level window of a game screen and its message loops.
#include "Base/ZDebug.h"
#include "Windows/OstrelWnd.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"
#include "platform/User.h"

// Entry 0 chains to OstrelWnd's map, so Dispatch tries these handlers first and then the base
// ones.
const ZMessageFunc OstrelMainWnd::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_PAINT, OstrelMainWnd, OnPaint),
    ZWND_MSG(WM_MOVE, OstrelMainWnd, OnMove),
    ZWND_MSG(WM_ACTIVATE, OstrelMainWnd, OnActivate),
    ZWND_MSG_END,
};

int OstrelMainWnd::OnPaint(DWORD, DWORD) {
    PAINTSTRUCT ps;
    if (BeginPaint(m_hWnd, &ps)) EndPaint(m_hWnd, &ps);
    Draw(nullptr);
    // Returning -1 ends Dispatch here, so no base map sees WM_PAINT.
    return -1;
}

int OstrelMainWnd::OnMove(DWORD, DWORD) {
    if (m_pGraph) m_pGraph->GetRenderRect();
    return 0;
}

int OstrelMainWnd::OnActivate(DWORD wParam, DWORD) {
    // True whenever the high word of wParam is zero, whatever activation state the low word gives.
    m_bActive = wParam < 0x10000;
    return 0;
}

int OstrelMainWnd::OnIdle() {
    Render(nullptr);
    return 0;
}

LONG OstrelMainWnd::Render(RECT*) {
    Draw(nullptr);
    if (!m_pGraph) return 0;
    return m_pGraph->Render();
}

LONG OstrelMainWnd::MessageRun() {
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LONG OstrelMainWnd::MessageRunIdle() {
    MSG msg;
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (m_bActive) {
            if (OnIdle() != 0) break;
        } else {
            WaitMessage();
        }
    }
    return 0;
}
