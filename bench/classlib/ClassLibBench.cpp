// The class library beside plain code, measured in the same run and printed
// as a ratio of operations per second (class library / reference; above 1
// means faster):
//  - a mix of 20 messages sent to a CWnd with a three-level message map,
//    beside a window of the same queue whose procedure is a plain switch
//    (aim: 0.9 or better);
//  - CString append, find and Format beside std::u16string with snprintf
//    (aim: 1.0).
// OSTREL_BENCH_QUICK=1 runs each measurement briefly.
#include "../BenchCompare.h"
#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double g_seconds = 1.0;
volatile uint64_t g_sink;

// Each side runs `reps` bodies of 1,024 operations a round. Both sides run
// once untimed (a message map's table is built on its first message, the
// heap takes its first pages), then in turn round after round in processor
// time (BenchCompare.h). Each side's rate is that of its median round; the
// ratio is the median of the rounds' own ratios, each taken from two runs
// next to each other, so a change in the machine's speed partway through
// (its other work moved the old best-of-three wall-clock figures by half
// either way) weighs on both sides of a ratio alike. `reps` is set once,
// from the reference, so that all the rounds together take about g_seconds.
template <class Ours, class Reference>
void Compare(const char* what, Ours ours, Reference reference) {
    constexpr int kRounds = 25;
    constexpr int kBody = 1024;
    reference(kBody);
    double once = ThreadSeconds();
    for (int i = 0; i < 16; ++i) reference(kBody);
    once = (ThreadSeconds() - once) / 16;
    const double perRound = g_seconds / (2 * kRounds);
    const int reps = std::max(1, static_cast<int>(perRound / std::max(once, 1e-9)));
    auto side = [reps](auto& body) {
        return BenchSide{[&body, reps] {
                             const double start = ThreadSeconds();
                             for (int i = 0; i < reps; ++i) body(kBody);
                             return std::make_pair(ThreadSeconds() - start, 0L);
                         },
                         {}};
    };
    BenchSide a = side(ours), b = side(reference);
    BenchCompare(kRounds, a, b);
    std::vector<double> ratios;
    for (size_t i = 0; i < a.runs.size(); ++i) ratios.push_back(b.runs[i].first / a.runs[i].first);
    std::sort(ratios.begin(), ratios.end());
    const double ops = static_cast<double>(reps) * kBody;
    const double rateA = ops / a.Median().first, rateB = ops / b.Median().first;
    std::printf("%-40s %12.3f %12.3f %8.2f\n", what, rateA / 1e6, rateB / 1e6, ratios[ratios.size() / 2]);
}

uint64_t g_counter = 0;

// ---- Windows -------------------------------------------------------------------------
class Level1 : public CWnd {
public:
    void OnTimer(UINT_PTR id) { g_counter += id; }
    void OnMouseMove(UINT, CPoint p) { g_counter += static_cast<uint64_t>(p.x); }
    void OnSize(UINT, int cx, int) { g_counter += static_cast<uint64_t>(cx); }
    LRESULT OnUser1(WPARAM w, LPARAM) { return static_cast<LRESULT>(g_counter += w); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Level1, CWnd)
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_USER + 1, OnUser1)
END_MESSAGE_MAP()

class Level2 : public Level1 {
public:
    void OnLButtonDown(UINT, CPoint p) { g_counter += static_cast<uint64_t>(p.y); }
    void OnLButtonUp(UINT, CPoint p) { g_counter += static_cast<uint64_t>(p.y); }
    void OnKeyDown(UINT key, UINT, UINT) { g_counter += key; }
    LRESULT OnUser2(WPARAM w, LPARAM) { return static_cast<LRESULT>(g_counter += w); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Level2, Level1)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_USER + 2, OnUser2)
END_MESSAGE_MAP()

class Level3 : public Level2 {
public:
    void OnCommandRange(UINT id) { g_counter += id; }
    void OnChar(UINT ch, UINT, UINT) { g_counter += ch; }
    LRESULT OnUser3(WPARAM w, LPARAM) { return static_cast<LRESULT>(g_counter += w); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Level3, Level2)
    ON_COMMAND_RANGE(100, 199, OnCommandRange)
    ON_WM_CHAR()
    ON_MESSAGE(WM_USER + 3, OnUser3)
END_MESSAGE_MAP()

LRESULT SwitchProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_TIMER: g_counter += w; return 0;
    case WM_MOUSEMOVE: g_counter += static_cast<uint64_t>(static_cast<SHORT>(LOWORD(l))); return 0;
    case WM_SIZE: g_counter += LOWORD(l); return 0;
    case WM_USER + 1:
    case WM_USER + 2:
    case WM_USER + 3: return static_cast<LRESULT>(g_counter += w);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: g_counter += static_cast<uint64_t>(static_cast<SHORT>(HIWORD(l))); return 0;
    case WM_KEYDOWN:
    case WM_CHAR: g_counter += w; return 0;
    case WM_COMMAND:
        if (LOWORD(w) >= 100 && LOWORD(w) <= 199) {
            g_counter += LOWORD(w);
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

struct Msg { UINT msg; WPARAM w; LPARAM l; };
// 20 messages: most handled at each level of the map, two left to the default.
const Msg kMix[20] = {
    {WM_TIMER, 1, 0}, {WM_MOUSEMOVE, 0, MAKELPARAM(5, 6)}, {WM_MOUSEMOVE, 0, MAKELPARAM(7, 8)},
    {WM_SIZE, 0, MAKELPARAM(10, 20)}, {WM_USER + 1, 1, 0}, {WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2)},
    {WM_LBUTTONUP, 0, MAKELPARAM(1, 2)}, {WM_KEYDOWN, 'A', 0}, {WM_USER + 2, 2, 0}, {WM_COMMAND, 150, 0},
    {WM_CHAR, 'a', 0}, {WM_USER + 3, 3, 0}, {WM_MOUSEMOVE, 0, MAKELPARAM(9, 9)}, {WM_TIMER, 2, 0},
    {WM_COMMAND, 101, 0}, {WM_USER + 1, 4, 0}, {WM_KEYDOWN, 'B', 0}, {WM_USER + 50, 0, 0},
    {WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)}, {WM_NULL, 0, 0},
};

void WindowBench() {
    Level3 mapped;
    mapped.CreateEx(0, nullptr, u"mapped", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = SwitchProc;
    wc.lpszClassName = u"BenchSwitchWindow";
    RegisterClassW(&wc);
    HWND plain = CreateWindowExW(0, u"BenchSwitchWindow", u"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    auto send = [](HWND hwnd) {
        return [hwnd](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                const Msg& m = kMix[i % 20];
                SendMessageW(hwnd, m.msg, m.w, m.l);
            }
            return static_cast<uint64_t>(n);
        };
    };
    Compare("SendMessage mix, 3-level map vs switch", send(mapped.m_hWnd), send(plain));
    mapped.DestroyWindow();
    DestroyWindow(plain);
}

// ---- Strings ---------------------------------------------------------------------------
void StringBench() {
    const char16_t* piece = u"玩家 player";
    Compare(
        "append",
        [&](int n) -> uint64_t {
            CString s;
            for (int i = 0; i < n; ++i) s += piece;
            g_sink = static_cast<uint64_t>(s.GetLength());
            return static_cast<uint64_t>(n);
        },
        [&](int n) -> uint64_t {
            std::u16string s;
            for (int i = 0; i < n; ++i) s += piece;
            g_sink = s.size();
            return static_cast<uint64_t>(n);
        });

    std::u16string text;
    for (int i = 0; i < 200; ++i) text += u"房间 room 桌子 table ";
    text += u"needle";
    CString ctext(text);
    Compare(
        "find",
        [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) g_sink = static_cast<uint64_t>(ctext.Find(u"needle", i % 7));
            return static_cast<uint64_t>(n);
        },
        [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) g_sink = text.find(u"needle", static_cast<size_t>(i % 7));
            return static_cast<uint64_t>(n);
        });

    Compare(
        "Format vs snprintf into u16string",
        [&](int n) -> uint64_t {
            CString s;
            for (int i = 0; i < n; ++i) {
                s.Format(u"%s:%d/%05X", u"seat", i, i);
                g_sink = static_cast<uint64_t>(s.GetLength());
            }
            return static_cast<uint64_t>(n);
        },
        [&](int n) -> uint64_t {
            char buffer[64];
            std::u16string s;
            for (int i = 0; i < n; ++i) {
                int len = std::snprintf(buffer, sizeof buffer, "%s:%d/%05X", "seat", i, i);
                s.assign(buffer, buffer + len);
                g_sink = s.size();
            }
            return static_cast<uint64_t>(n);
        });
}

}  // namespace

int main() {
    if (const char* quick = std::getenv("OSTREL_BENCH_QUICK"); quick && *quick == '1') g_seconds = 0.03;
    std::printf("%-40s %12s %12s %8s\n", "Mops/s", "classlib", "reference", "ratio");
    WindowBench();
    StringBench();
    return 0;
}
