// The tooltip: tools are windows (TTF_IDISHWND) or rectangles of a window.
// The owner relays its mouse messages (TTM_RELAYEVENT); resting on a tool for
// the initial delay (500 ms on the platform clock) shows the tip beside the
// cursor; leaving the tool, a click or deactivation hides it.
#include "commctrl/Common.h"

#include <algorithm>
#include <vector>

namespace platform::commctrl {

namespace {

// Timer ids on the tooltip window. kShowTimer fires once after the initial delay to show the tip,
// and kPopTimer fires after the autopop delay to hide it.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// One registered tool, identified by its owner window and id together.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    // Area in the owner's client coordinates. It is ignored for TTF_IDISHWND tools, where the
    // whole window named by `id` is the tool.
    RECT rect{};
    // Empty when the caller passed a resource-string id; an empty text makes Show do nothing.
    std::u16string text;
};

struct ToolTip {
    std::vector<Tool> tools;
    bool active = true;
    int current = -1;  // tool under the cursor
    // Tracks visibility, so Hide calls ShowWindow only when the tip is actually up.
    bool shown = false;
    // Delays in milliseconds: `initial` before showing and `autopop` before hiding. An autopop of
    // 0 arms no pop timer, so the tip stays until something else hides it.
    UINT initial = 500;
    UINT autopop = 5000;
    // Zero or below means single-line tips of any width. A positive value wraps the text at that
    // many pixels.
    int maxWidth = -1;
    HFONT font = nullptr;
};

// Matching uses owner and id only, so adding the same pair twice updates the first entry instead
// of adding a second.
bool Same(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

int FindTool(const ToolTip& tt, const TTTOOLINFOW* info) {
    if (!info) return -1;
    for (size_t i = 0; i < tt.tools.size(); ++i) {
        if (Same(tt.tools[i], info->hwnd, info->uId)) return static_cast<int>(i);
    }
    return -1;
}

// The tool under a point given in `hwnd`'s client coordinates.
int ToolAt(const ToolTip& tt, HWND hwnd, POINT pt) {
    // Tools are checked in insertion order, and the first match wins where areas overlap. A
    // TTF_IDISHWND tool matches any point in the window that sent the message.
    for (size_t i = 0; i < tt.tools.size(); ++i) {
        const Tool& t = tt.tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == hwnd) return static_cast<int>(i);
        } else if (t.hwnd == hwnd && PtInRect(&t.rect, pt)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Kills both timers, so hiding also cancels a tip that was still waiting to show.
void Hide(HWND hwnd, ToolTip& tt) {
    KillTimer(hwnd, kShowTimer);
    KillTimer(hwnd, kPopTimer);
    if (tt.shown) ShowWindow(hwnd, SW_HIDE);
    tt.shown = false;
}

SIZE Measure(HWND hwnd, const ToolTip& tt, const std::u16string& text) {
    platform::WindowDc dc(hwnd);
    platform::SelectedObject font(dc.get(), FontOr(tt.font));
    // Without a maximum width, the measuring rectangle is 10000 wide so a single line never wraps.
    // The result is padded by 8 across and 4 down to match the InflateRect in Paint; 60 by 13
    // pixels of text gives a 68 by 17 window.
    RECT r{0, 0, tt.maxWidth > 0 ? tt.maxWidth : 10000, 0};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (tt.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    return SIZE{r.right - r.left + 8, r.bottom - r.top + 4};
}

void Show(HWND hwnd, ToolTip& tt) {
    // A `current` of -1 or out of range shows nothing.
    if (tt.current < 0 || tt.current >= static_cast<int>(tt.tools.size())) return;
    const Tool& t = tt.tools[static_cast<size_t>(tt.current)];
    if (t.text.empty()) return;
    SIZE size = Measure(hwnd, tt, t.text);
    POINT cursor{};
    GetCursorPos(&cursor);
    int x = cursor.x;
    // The tip goes 20 pixels below the cursor. If it would run past the right edge it shifts left;
    // if it would run past the bottom it flips above the cursor with a 2-pixel gap. Both
    // corrections stop at 0 and use the primary screen's size.
    int y = cursor.y + 20;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (x + size.cx > screenW) x = std::max(0, static_cast<int>(screenW - size.cx));
    if (y + size.cy > screenH) y = std::max(0, static_cast<int>(cursor.y - size.cy - 2));
    // Topmost and shown without activation, so the tip never takes focus from its owner.
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, size.cx, size.cy, SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNA);
    InvalidateRect(hwnd, nullptr, TRUE);
    tt.shown = true;
    // Every Show restarts the pop timer.
    if (tt.autopop > 0) SetTimer(hwnd, kPopTimer, tt.autopop, nullptr);
}

void Relay(HWND hwnd, ToolTip& tt, const MSG& m) {
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSELEAVE:
        Hide(hwnd, tt);
        // A button press hides the tip but keeps `current`. Further moves inside the same tool
        // change nothing, so the tip does not come back until the cursor enters another tool.
        // Leaving the window clears `current`.
        tt.current = m.message == WM_MOUSELEAVE ? -1 : tt.current;
        return;
    case WM_MOUSEMOVE: {
        // While inactive, moves are ignored and `current` stays at the -1 that TTM_ACTIVATE set.
        if (!tt.active) return;
        int tool = ToolAt(tt, m.hwnd, POINT{XOf(m.lParam), YOf(m.lParam)});
        // Moves within the same tool return here, so the show delay counts from entering the tool,
        // not from the last move.
        if (tool == tt.current) return;
        Hide(hwnd, tt);
        tt.current = tool;
        // Entering a different tool hides any tip and starts the delay again. SetTimer with the
        // same id replaces a timer still pending.
        if (tool >= 0) SetTimer(hwnd, kShowTimer, tt.initial, nullptr);
        return;
    }
    default:
        return;
    }
}

void Paint(HWND hwnd, const ToolTip& tt, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Background and frame are drawn even when there is no current tool.
    FillColor(dc, r, GetSysColor(COLOR_INFOBK));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (tt.current < 0 || tt.current >= static_cast<int>(tt.tools.size())) return;
    const std::u16string& text = tt.tools[static_cast<size_t>(tt.current)].text;
    platform::SelectedObject font(dc, FontOr(tt.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // The text is inset by the same padding Measure added.
    InflateRect(&r, -4, -2);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_NOPREFIX | (tt.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
}

// Copies the caller's fields into the tool; the text is kept as an owned string, so the caller's
// buffer is not referenced afterwards.
void Store(Tool& t, const TTTOOLINFOW* info) {
    t.flags = info->uFlags;
    t.hwnd = info->hwnd;
    t.id = info->uId;
    t.rect = info->rect;
    // Resource-string ids (values below 0x10000) are not kept as text.
    t.text = reinterpret_cast<uintptr_t>(info->lpszText) > 0xFFFF ? TextIn(info->lpszText) : std::u16string();
}

}  // namespace

LRESULT ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ToolTip* tt = StateOf<ToolTip>(hwnd);
    if (!tt && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new ToolTip);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, tt);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
        tt->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(tt->font);
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *tt, dc); });
    // The show timer is one-shot: it is killed on its first tick, so Show runs once for each entry
    // into a tool.
    case WM_TIMER:
        if (wParam == kShowTimer) {
            KillTimer(hwnd, kShowTimer);
            if (tt->active) Show(hwnd, *tt);
        } else if (wParam == kPopTimer) {
            Hide(hwnd, *tt);
        }
        return 0;
    case TTM_ACTIVATE:
        tt->active = wParam != 0;
        if (!tt->active) {
            Hide(hwnd, *tt);
            tt->current = -1;
        }
        return 0;
    case TTM_SETDELAYTIME: {
        // The delay is read as a signed 16-bit value, and a negative value restores the defaults.
        // TTDT_AUTOMATIC sets autopop to ten times the initial delay: 300 gives 300 and 3000, and
        // -1 gives 500 and 5000.
        int value = static_cast<short>(LOWORD(lParam));
        UINT ms = value < 0 ? 500 : static_cast<UINT>(value);
        if (wParam == TTDT_INITIAL) tt->initial = ms;
        else if (wParam == TTDT_AUTOPOP) tt->autopop = value < 0 ? 5000 : ms;
        else if (wParam == TTDT_AUTOMATIC) {
            tt->initial = ms;
            tt->autopop = value < 0 ? 5000 : ms * 10;
        }
        return 0;
    }
    case TTM_SETMAXTIPWIDTH: {
        int old = tt->maxWidth;
        tt->maxWidth = static_cast<int>(lParam);
        // Returns the previous width, which is -1 if none was ever set.
        return old;
    }
    case TTM_RELAYEVENT:
        // Relayed messages are only examined here; they are not passed on to any window.
        if (auto* m = reinterpret_cast<const MSG*>(lParam)) Relay(hwnd, *tt, *m);
        return 0;
    case TTM_ADDTOOLW: {
        auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
        if (!info) return FALSE;
        // A pair that already exists is updated in place, which keeps the tool list free of
        // duplicates.
        int at = FindTool(*tt, info);
        if (at < 0) {
            tt->tools.emplace_back();
            at = static_cast<int>(tt->tools.size()) - 1;
        }
        Store(tt->tools[static_cast<size_t>(at)], info);
        return TRUE;
    }
    case TTM_DELTOOLW: {
        int at = FindTool(*tt, reinterpret_cast<const TTTOOLINFOW*>(lParam));
        if (at < 0) return 0;
        // Deleting the current tool hides the tip. Deleting a tool before it moves `current` down
        // by one, so after the erase it still names the same tool.
        if (at == tt->current) {
            Hide(hwnd, *tt);
            tt->current = -1;
        } else if (at < tt->current) {
            --tt->current;
        }
        tt->tools.erase(tt->tools.begin() + at);
        return 0;
    }
    case TTM_NEWTOOLRECTW: {
        auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
        int at = FindTool(*tt, info);
        // Only the stored rectangle changes; a tip already showing is not moved.
        if (at >= 0) tt->tools[static_cast<size_t>(at)].rect = info->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
        int at = FindTool(*tt, info);
        if (at >= 0) {
            tt->tools[static_cast<size_t>(at)].text =
                reinterpret_cast<uintptr_t>(info->lpszText) > 0xFFFF ? TextIn(info->lpszText) : std::u16string();
            // A tip showing for this tool is shown again, so it is re-measured and repainted with
            // the new text.
            if (at == tt->current && tt->shown) Show(hwnd, *tt);
        }
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tt->tools.size());
    case TTM_POP:
        Hide(hwnd, *tt);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
