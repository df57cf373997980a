// The controls' own scroll bars: keeping a bar in step with what a control
// shows, and reading what a bar message asks for.
#include "commctrl/Common.h"

#include <algorithm>

namespace platform::commctrl {

void SyncScrollBar(HWND hwnd, int bar, int max, int page, int pos) {
    max = std::max(max, 0);
    page = std::max(page, 0);
    SCROLLINFO now{sizeof(now), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &now);
    const bool shown = (GetWindowLongW(hwnd, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    const bool wanted = max > 0 && (page == 0 || max + 1 > page);
    if (now.nMin == 0 && now.nMax == max && now.nPage == UINT(page) && now.nPos == pos && shown == wanted) return;
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, UINT(page), pos, 0};
    // A hidden control draws nothing: it paints its frame, bars included,
    // when it shows. A list filled before it shows would otherwise draw its
    // bar once per row.
    SetScrollInfo(hwnd, bar, &si, IsWindowVisible(hwnd));
}

bool ScrollRequest(HWND hwnd, int bar, int code, int line, int* pos) {
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return false;
    const int page = std::max(1, static_cast<int>(si.nPage));
    switch (code) {
    case SB_LINEUP: *pos = si.nPos - line; return true;
    case SB_LINEDOWN: *pos = si.nPos + line; return true;
    case SB_PAGEUP: *pos = si.nPos - page; return true;
    case SB_PAGEDOWN: *pos = si.nPos + page; return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: *pos = si.nTrackPos; return true;
    case SB_TOP: *pos = si.nMin; return true;
    case SB_BOTTOM: *pos = si.nMax; return true;
    default: return false;
    }
}

}  // namespace platform::commctrl
