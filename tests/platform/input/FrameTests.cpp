// The default procedure's frame: client areas the window answers
// (WM_NCCALCSIZE), moving by the caption and sizing by the borders with
// injected input, limits (WM_GETMINMAXINFO) on sizing and maximising,
// icons, the context menu and the dialog code.
#include "UiTestSupport.h"

#include "platform/classlib/Dialog.h"
#include "support/TestWindow.h"

#include <optional>

using namespace uitest;

namespace {

// A window whose answers to the frame messages a test chooses.
struct Frame {
    std::optional<RECT> insets;           // WM_NCCALCSIZE: client = window less these
    std::optional<LRESULT> hit;           // WM_NCHITTEST inside the window
    std::optional<MINMAXINFO> limits;     // WM_GETMINMAXINFO: non-zero fields replace
    bool dragOnPress = false;             // WM_LBUTTONDOWN starts a caption drag
    COLORREF color = RGB(0, 128, 0);
    std::vector<Seen> seen;
    int Count(UINT m) const {
        int n = 0;
        for (const Seen& s : seen) n += s.message == m;
        return n;
    }
    const Seen* Last(UINT m) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->message == m) return &*it;
        return nullptr;
    }
};

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* f = reinterpret_cast<Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!f) return DefWindowProcW(hwnd, msg, wParam, lParam);
    f->seen.push_back(Seen{msg, wParam, lParam});
    switch (msg) {
    case WM_NCCALCSIZE:
        if (f->insets) {
            RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
            r = RECT{r.left + f->insets->left, r.top + f->insets->top, r.right - f->insets->right,
                     r.bottom - f->insets->bottom};
            return 0;
        }
        break;
    case WM_NCHITTEST:
        if (f->hit) {
            LRESULT def = DefWindowProcW(hwnd, msg, wParam, lParam);
            return def == HTNOWHERE ? def : *f->hit;
        }
        break;
    case WM_GETMINMAXINFO:
        if (f->limits) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            auto take = [](POINT& to, POINT from) {
                if (from.x || from.y) to = from;
            };
            take(info->ptMaxSize, f->limits->ptMaxSize);
            take(info->ptMaxPosition, f->limits->ptMaxPosition);
            take(info->ptMinTrackSize, f->limits->ptMinTrackSize);
            take(info->ptMaxTrackSize, f->limits->ptMaxTrackSize);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        if (f->dragOnPress) {
            // The skins' way of moving a caption-less window.
            SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(f->color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class FrameTest : public UiTest {
protected:
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        testsupport::RegisterTestClass(u"UiFrame", FrameProc, nullptr, CS_DBLCLKS);
    }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        UiTest::TearDown();
    }
    // The window exists before its answers are set, so creation sees the
    // defaults; a frame change asks it again.
    HWND MakeFrame(Frame* f, DWORD style, int x, int y, int w, int h) {
        HWND hwnd = CreateWindowExW(0, u"UiFrame", u"frame", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        m_windows.push_back(hwnd);
        platform::PumpMessages();
        return hwnd;
    }
    // Presses the left button at `from`; once the move loop is idle, moves
    // to `to` and releases (or presses Esc first when `cancel`).
    void Drag(POINT from, POINT to, bool cancel = false) {
        m_clock->Advance(10000);  // no double click with an earlier press
        int calls = 0;
        platform::SetModalHook([&](HWND) {
            if (calls++) return;
            platform::InjectMouse(platform::MouseAction::Move, to);
            if (cancel) {
                testsupport::PressKey(VK_ESCAPE);
            }
            platform::InjectMouse(platform::MouseAction::LeftUp, to);
        });
        platform::InjectMouse(platform::MouseAction::LeftDown, from);
        platform::PumpMessages();
        platform::SetModalHook(nullptr);
        // A release the loop did not need (a press that started nothing).
        if (GetKeyState(VK_LBUTTON) & 0x8000) {
            platform::InjectMouse(platform::MouseAction::LeftUp, to);
            platform::PumpMessages();
        }
    }
    // Double clicks by this clock, not by the machine's speed.
    platform::ScopedManualClock m_clock;
    static RECT WindowRect(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
};

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

TEST_F(FrameTest, ClientAreaIsWhatTheWindowAnswers) {
    Frame skinned;
    skinned.insets = RECT{0, 0, 0, 0};
    // A captioned window that takes its whole rectangle as client area.
    HWND w = MakeFrame(&skinned, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 150);
    RECT c;
    GetClientRect(w, &c);
    ExpectRect(c, 0, 0, 200, 150);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 50);
    EXPECT_EQ(origin.y, 60);
    // Every point is client area, and the frame paints nothing over it.
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(52, 62)), HTCLIENT);
    EXPECT_EQ(WindowPixel(w, 0, 0), RGB(0, 128, 0));
    EXPECT_EQ(WindowPixel(w, 100, 5), RGB(0, 128, 0));

    // Uneven widths are kept through moves and follow resizes.
    skinned.insets = RECT{3, 25, 4, 6};
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(w, &c);
    ExpectRect(c, 0, 0, 193, 119);
    skinned.seen.clear();
    MoveWindow(w, 10, 10, 300, 250, TRUE);
    ASSERT_NE(skinned.Last(WM_NCCALCSIZE), nullptr);
    EXPECT_EQ(skinned.Last(WM_NCCALCSIZE)->wParam, WPARAM(TRUE));
    ASSERT_NE(skinned.Last(WM_SIZE), nullptr);
    EXPECT_EQ(LOWORD(skinned.Last(WM_SIZE)->lParam), 293);
    EXPECT_EQ(HIWORD(skinned.Last(WM_SIZE)->lParam), 219);
    origin = POINT{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 13);
    EXPECT_EQ(origin.y, 35);

    // An answer reaching outside the window is held to it.
    skinned.insets = RECT{-20, -20, 400, 400};
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(w, &c);
    EXPECT_GE(c.right, 0);
    EXPECT_GE(c.bottom, 0);
    EXPECT_LE(c.right, 300);
    GetWindowRect(w, &c);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_GE(p.x, c.left);
    EXPECT_LE(p.x, c.right);

    // A window leaving the message to the default procedure keeps its style's frame.
    Frame plain;
    HWND q = MakeFrame(&plain, WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    GetClientRect(q, &c);
    ExpectRect(c, 0, 0, 200 - 8, 150 - 8 - 18);
    EXPECT_EQ(plain.Count(WM_NCCALCSIZE), 1);
}

TEST_F(FrameTest, CaptionDragMovesTheWindow) {
    struct Case {
        const char* name;
        DWORD style;
        bool hitCaption;   // the window answers HTCAPTION for its client area
        bool dragOnPress;  // its button handler sends WM_NCLBUTTONDOWN
        POINT press;       // window coordinates
        bool cancel;
        POINT expectTopLeft;
    };
    const Case cases[] = {
        {"caption", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, false, {60, 10}, false, {150, 130}},
        {"skin hit test", WS_POPUP | WS_VISIBLE, true, false, {60, 60}, false, {150, 130}},
        {"skin press", WS_POPUP | WS_VISIBLE, false, true, {60, 60}, false, {150, 130}},
        {"escape", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, false, {60, 10}, true, {100, 100}},
        {"client", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, false, {60, 80}, false, {100, 100}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Frame f;
        if (cs.hitCaption) f.hit = HTCAPTION;
        f.dragOnPress = cs.dragOnPress;
        HWND w = MakeFrame(&f, cs.style, 100, 100, 240, 180);
        f.seen.clear();
        const POINT from{100 + cs.press.x, 100 + cs.press.y};
        Drag(from, POINT{from.x + 50, from.y + 30}, cs.cancel);
        const RECT r = WindowRect(w);
        EXPECT_EQ(r.left, cs.expectTopLeft.x);
        EXPECT_EQ(r.top, cs.expectTopLeft.y);
        EXPECT_EQ(r.right - r.left, 240);
        const bool moves = cs.expectTopLeft.x != 100 || cs.cancel;
        EXPECT_EQ(f.Count(WM_ENTERSIZEMOVE), moves ? 1 : 0);
        EXPECT_EQ(f.Count(WM_EXITSIZEMOVE), moves ? 1 : 0);
        if (moves) {
            EXPECT_GE(f.Count(WM_MOVING), 1);
        }
        EXPECT_EQ(GetCapture(), nullptr);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        DestroyWindow(w);
    }
}

TEST_F(FrameTest, BorderSizingKeepsWithinTheLimits) {
    // A 240x180 sizable window at (100,100): 4-pixel frame.
    struct Case {
        const char* name;
        POINT press;  // window coordinates
        POINT delta;
        RECT expect;
    };
    const Case cases[] = {
        {"right", {238, 90}, {30, 0}, {100, 100, 370, 280}},
        {"bottom", {120, 178}, {0, 40}, {100, 100, 340, 320}},
        {"bottom right", {238, 178}, {20, 10}, {100, 100, 360, 290}},
        {"left", {1, 90}, {-20, 0}, {80, 100, 340, 280}},
        {"top left", {1, 1}, {10, 10}, {110, 110, 340, 280}},
        {"right past the largest", {238, 90}, {500, 0}, {100, 100, 400, 280}},
        {"left past the smallest", {1, 90}, {200, 0}, {200, 100, 340, 280}},
        {"top past the smallest", {120, 1}, {0, 150}, {100, 130, 340, 280}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Frame f;
        f.limits = MINMAXINFO{};
        f.limits->ptMinTrackSize = POINT{140, 150};
        f.limits->ptMaxTrackSize = POINT{300, 260};
        HWND w = MakeFrame(&f, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 240, 180);
        f.seen.clear();
        const POINT from{100 + cs.press.x, 100 + cs.press.y};
        Drag(from, POINT{from.x + cs.delta.x, from.y + cs.delta.y});
        const RECT r = WindowRect(w);
        ExpectRect(r, cs.expect.left, cs.expect.top, cs.expect.right, cs.expect.bottom);
        EXPECT_GE(f.Count(WM_GETMINMAXINFO), 1);
        EXPECT_GE(f.Count(WM_SIZING), 1);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        DestroyWindow(w);
    }
    // Without a sizing frame the border is only a border.
    Frame fixed;
    HWND w = MakeFrame(&fixed, WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 240, 180);
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(339, 190)), HTBORDER);
    Drag(POINT{339, 190}, POINT{379, 190});
    ExpectRect(WindowRect(w), 100, 100, 340, 280);
}

TEST_F(FrameTest, MaximiseGoesWhereTheLimitsSay) {
    const RECT work{0, 0, 1024, 738};
    platform::SetVirtualScreen(1024, 768, &work);
    Frame f;
    HWND w = MakeFrame(&f, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 240, 180);
    SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(w));
    ExpectRect(WindowRect(w), 0, 0, 1024, 738);
    SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(w));
    ExpectRect(WindowRect(w), 100, 100, 340, 280);

    // The window's own maximised place and size, held to its largest size.
    f.limits = MINMAXINFO{};
    f.limits->ptMaxPosition = POINT{10, 20};
    f.limits->ptMaxSize = POINT{800, 600};
    f.limits->ptMaxTrackSize = POINT{700, 900};
    f.seen.clear();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_EQ(f.Count(WM_GETMINMAXINFO), 1);
    ExpectRect(WindowRect(w), 10, 20, 710, 620);
    // A maximised window neither moves by its caption nor sizes.
    Drag(POINT{200, 30}, POINT{260, 90});
    ExpectRect(WindowRect(w), 10, 20, 710, 620);
    // A double click on the caption restores it.
    m_clock->Advance(10000);
    platform::InjectClick(POINT{200, 30});
    m_clock->Advance(100);
    platform::InjectClick(POINT{200, 30});
    platform::PumpMessages();
    EXPECT_FALSE(IsZoomed(w));
    ExpectRect(WindowRect(w), 100, 100, 340, 280);
    SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(w));
    SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(w));
    platform::SetVirtualScreen(1024, 768);
}

TEST_F(FrameTest, IconsContextMenuAndDialogCode) {
    Frame parent, child;
    HWND p = MakeFrame(&parent, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND c = CreateWindowExW(0, u"UiFrame", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p, nullptr, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    SetWindowLongPtrW(c, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&child));
    m_windows.push_back(c);

    HICON big = LoadIconW(nullptr, IDI_APPLICATION), small = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // the information icon
    EXPECT_EQ(SendMessageW(p, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    EXPECT_EQ(SendMessageW(p, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessageW(p, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageW(p, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(p, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(p, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessageW(p, WM_GETICON, ICON_BIG, 0), 0);

    // Right button up in the child: the child is asked first, then its parent,
    // with the child's handle and the screen point.
    platform::InjectMouse(platform::MouseAction::RightDown, POINT{125, 130});
    platform::InjectMouse(platform::MouseAction::RightUp, POINT{125, 130});
    platform::PumpMessages();
    ASSERT_NE(child.Last(WM_CONTEXTMENU), nullptr);
    const Seen* up = parent.Last(WM_CONTEXTMENU);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->wParam, reinterpret_cast<WPARAM>(c));
    EXPECT_EQ(static_cast<SHORT>(LOWORD(up->lParam)), 125);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(up->lParam)), 130);

    // Shift+F10 in the focused child: the keyboard's place, (-1, -1).
    parent.seen.clear();
    SetFocus(c);
    platform::InjectKey(VK_SHIFT, true);
    platform::InjectKey(VK_F10, true);
    platform::PumpMessages();  // while Shift is held
    platform::InjectKey(VK_F10, false);
    platform::InjectKey(VK_SHIFT, false);
    platform::PumpMessages();
    up = parent.Last(WM_CONTEXTMENU);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->lParam, LPARAM(-1));
    // F10 alone asks for nothing.
    parent.seen.clear();
    testsupport::PressKey(VK_F10);
    platform::PumpMessages();
    EXPECT_EQ(parent.Count(WM_CONTEXTMENU), 0);

    EXPECT_EQ(SendMessageW(c, WM_GETDLGCODE, 0, 0), 0);
    SetWindowLongPtrW(c, GWLP_USERDATA, 0);
}

}  // namespace
