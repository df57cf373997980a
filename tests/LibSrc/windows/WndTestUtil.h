// Helpers of the window toolkit suites: a headless main window with a GDI
// device and a deterministic font, a recording parent window, a probe
// widget that logs what reaches it, and small BMP and table fixtures.
#pragma once

#include "LibSrc/graphics/GraphicsTestUtil.h"
#include "LibSrc/graphics/TestFont.h"
#include "Windows/OstrelWnd.h"
#include "Windows/ZWndEdit.h"
#include "graphics/ZGraph.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wndtest {

struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted& o) const {
        return hwnd == o.hwnd && msg == o.msg && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::vector<Posted>& Recorded() {
    static std::vector<Posted> log;
    return log;
}

inline LRESULT RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND || msg == WM_VSCROLL || msg == WM_HSCROLL || msg >= WM_USER)
        Recorded().push_back({hwnd, msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A plain window that records commands, scroll messages and user messages.
inline HWND MakeRecorder(HWND parent) {
    testsupport::RegisterTestClass(u"ZWndTestRecorder", RecorderProc);
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP;
    return CreateWindowExW(0, u"ZWndTestRecorder", u"rec", style, 0, 0, 4, 4, parent, nullptr, nullptr, nullptr);
}

// Logs "<name>:<event>" for presses, moves and leaves; answers 0 so the
// base routing runs on.
class Probe : public OstrelWnd {
public:
    Probe(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];
    bool IsIn(LONG x, LONG y) override { return answerIsIn && OstrelWnd::IsIn(x, y); }
    int OnDown(DWORD, DWORD) { return Log("down"); }
    int OnMove(DWORD, DWORD) { return Log("move"); }
    int OnLeave(DWORD, DWORD) { return Log("leave"); }
    int OnTick(DWORD, DWORD) { return Log("tick"); }
    bool answerIsIn = true;

private:
    int Log(const char* what) {
        m_log->push_back(m_name + ":" + what);
        return 0;
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

inline const ZMessageFunc Probe::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, Probe, OnDown),
    ZWND_MSG(WM_MOUSEMOVE, Probe, OnMove),
    ZWND_MSG(WM_ZWND_MOUSELEAVE, Probe, OnLeave),
    ZWND_MSG(ZWM_TIMER, Probe, OnTick),
    ZWND_MSG_END,
};

// A device of w x h with the test font as its default font.
struct Device {
    Device(LONG w, LONG h) : font(12, false) {
        graph = CreateZGraph(OSTREL_RENDER_GDI, false, static_cast<DWORD>(w), static_cast<DWORD>(h),
                             OSTREL_COLOR_R5G6B5, false, false);
        if (graph) graph->SetDefaultFont(&font);
        OstrelWnd::Init(nullptr);
    }
    ~Device() {
        if (graph) graph->SetDefaultFont(nullptr);
        ReleaseZGraph(graph);
    }
    gfxtest::TestFont font;
    ZGraph* graph = nullptr;
};

inline LPARAM Pt(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Posts to a window and runs the queue.
inline void Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PostMessageW(hwnd, msg, wParam, lParam);
    platform::PumpMessages();
}

// A 24-bit BMP of w x h whose pixel (x, y) is pixel(x, y) as 0xRRGGBB.
inline bool WriteBmp(const std::string& path, int w, int h, const std::function<DWORD(int, int)>& pixel) {
    const int row = (w * 3 + 3) & ~3;
    const int size = 54 + row * h;
    std::vector<unsigned char> b(static_cast<size_t>(size), 0);
    auto put32 = [&](int at, DWORD v) {
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<DWORD>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<DWORD>(w));
    put32(22, static_cast<DWORD>(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<DWORD>(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DWORD c = pixel(x, y);
            unsigned char* p = &b[static_cast<size_t>(54 + (h - 1 - y) * row + x * 3)];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// A TAB table: cells joined by TAB, rows ended by CR LF.
inline bool WriteTable(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) text += (i ? "\t" : "") + r[i];
        text += "\r\n";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

inline WORD Pixel(ZSprite* s, LONG x, LONG y) {
    const SPRITE_DATA* d = s->GetData();
    return SpriteRow16(d, s->GetRect().top + y)[s->GetRect().left + x];
}

}  // namespace wndtest
