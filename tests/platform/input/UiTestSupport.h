// Windows for painting and input tests: each records the messages it gets
// and paints its client area in its own colour.
#pragma once

#include "platform/Windows.h"

#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Probe {
    COLORREF color = RGB(255, 255, 255);
    std::vector<Seen> seen;
    int paints = 0;
    bool validate = true;  // BeginPaint on WM_PAINT
    bool ownDestroy = false;  // handles WM_DESTROY without DefWindowProc
    RECT lastPaint{};      // rcPaint of the last BeginPaint
    std::vector<HWND>* order = nullptr;  // shared paint order, when set

    int Count(UINT message) const {
        int n = 0;
        for (const Seen& s : seen) n += s.message == message;
        return n;
    }
    const Seen* Last(UINT message) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
};

inline LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (probe) probe->seen.push_back(Seen{msg, wParam, lParam});
    if (msg == WM_DESTROY && probe && probe->ownDestroy) return 0;
    if (msg == WM_PAINT && probe) {
        ++probe->paints;
        if (!probe->validate) return 0;
        if (probe->order) probe->order->push_back(hwnd);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        probe->lastPaint = ps.rcPaint;
        HBRUSH brush = CreateSolidBrush(probe->color);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        testsupport::RegisterTestClass(u"UiProbe", ProbeProc, face, CS_DBLCLKS);
        testsupport::RegisterTestClass(u"UiProbeSingle", ProbeProc, face);
    }
    void TearDown() override {
        // The probes lived in the test body and are gone now.
        for (HWND w : m_windows) {
            if (IsWindow(w)) SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        }
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
            if (IsWindow(*it)) DestroyWindow(*it);
        }
        platform::PumpMessages();
        ReleaseCapture();
        SetFocus(nullptr);
        for (UINT vk : {VK_LBUTTON, VK_RBUTTON, VK_SHIFT}) {
            if (GetKeyState(int(vk)) & 0x8000) platform::InjectKey(vk, false);
        }
        m_scratch.reset();
    }
    HWND Make(Probe* probe, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
              const char16_t* cls = u"UiProbe", const char16_t* title = u"") {
        HWND hwnd = CreateWindowExW(0, cls, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(probe));
        m_windows.push_back(hwnd);
        return hwnd;
    }
    std::string TempPath(const std::string& name) {
        if (!m_scratch) m_scratch = std::make_unique<testsupport::ScratchDir>("ui-test");
        return m_scratch->Path(name);
    }
    std::vector<HWND> m_windows;
    std::unique_ptr<testsupport::ScratchDir> m_scratch;
};

// Where a window of the system moves a bar for a WM_VSCROLL / WM_HSCROLL
// code: a line is 1, a page the bar's page, the thumb codes go to the
// tracked position (the bar keeps the result within its range).
inline int PosForCode(const SCROLLINFO& si, int code) {
    switch (code) {
    case SB_LINEUP: return si.nPos - 1;
    case SB_LINEDOWN: return si.nPos + 1;
    case SB_PAGEUP: return si.nPos - int(si.nPage);
    case SB_PAGEDOWN: return si.nPos + int(si.nPage);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return si.nTrackPos;
    case SB_TOP: return si.nMin;
    case SB_BOTTOM: return si.nMax;
    default: return si.nPos;
    }
}

// The colour of a screen pixel of a top-level window's surface, via its DC.
inline COLORREF WindowPixel(HWND hwnd, int x, int y) {
    HDC dc = GetWindowDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

}  // namespace uitest
