// The slider and the progress bar: ranges and positions kept in bounds,
// channel and thumb rectangles, and the slider moved by mouse and keys.
#include "platform/CommCtrl.h"

#include "../input/UiTestSupport.h"
#include "ParentClass.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every scroll message from a child control that reaches ScrollParentProc, as the message and
// LOWORD(wParam).
struct Scrolls {
    std::vector<std::pair<UINT, int>> seen;  // message, code
};

// Records only messages with a non-null lParam, which for WM_HSCROLL and WM_VSCROLL is the sending
// control's handle.
LRESULT ScrollParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<Scrolls*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && s && lParam) {
        s->seen.emplace_back(msg, LOWORD(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class SliderProgressTest : public uitest::UiTest {
protected:
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        uitest::RegisterParentClass(u"ScrollParent", ScrollParentProc);
    }
    // s is stored as user data, so it must stay alive for as long as the window can send scroll
    // messages.
    HWND Top(Scrolls* s) {
        HWND top = CreateWindowExW(0, u"ScrollParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        m_windows.push_back(top);
        return top;
    }
    // The manual clock lasts the whole test, so timers inside the controls advance only when a
    // test asks them to.
    platform::ScopedManualClock m_clock;
};

// Range 10-60. SBM-style answers: PBM_SETPOS and PBM_DELTAPOS answer the previous position, then
// the new one is kept in range. 500 stops at 60, -5 stops at 10, 10 + 25 = 35, and 35 - 100 stops
// at 10.
TEST_F(SliderProgressTest, ProgressKeepsItsPositionInRange) {
    Scrolls s;
    HWND top = Top(&s);
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 18, top, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageW(bar, PBM_SETRANGE32, 10, 60);
    struct Step {
        UINT msg;
        WPARAM w;
        LRESULT before;
        int after;
    };
    const std::vector<Step> steps = {
        {PBM_SETPOS, 30, 10, 30},  {PBM_SETPOS, 500, 30, 60},         {PBM_SETPOS, static_cast<WPARAM>(-5), 60, 10},
        {PBM_DELTAPOS, 25, 10, 35}, {PBM_DELTAPOS, static_cast<WPARAM>(-100), 35, 10},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(SendMessageW(bar, st.msg, st.w, 0), st.before);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), st.after);
    }
    SendMessageW(bar, PBM_SETPOS, 35, 0);
    PBRANGE range{};
    SendMessageW(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 10);
    EXPECT_EQ(range.iHigh, 60);
    // Half way: the left half is filled in the highlight colour, the right is not.
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    // The smooth style is added after creation, and the full redraw below paints with it.
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) | PBS_SMOOTH);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    platform::PumpMessages();
    // At 50 of 0-100 the bar from x 10 to 210 is filled to x 110; x 60 is inside the fill and x
    // 160 is not. y 19 is the bar's middle row.
    EXPECT_EQ(uitest::WindowPixel(top, 10 + 50, 19), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(uitest::WindowPixel(top, 10 + 150, 19), GetSysColor(COLOR_HIGHLIGHT));
    uitest::KeepSnapshot(top, "progress");
}

TEST_F(SliderProgressTest, SliderRectanglesMouseAndKeys) {
    Scrolls s;
    HWND top = Top(&s);
    HWND slider = CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_NOTICKS, 10, 40, 216, 30,
                                  top, nullptr, nullptr, nullptr);
    HWND vert = CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | TBS_VERT, 250, 10, 30, 160,
                                top, nullptr, nullptr, nullptr);
    ASSERT_NE(slider, nullptr);
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 200));
    SendMessageW(slider, TBM_SETPAGESIZE, 0, 50);
    // 500 is past the 0-200 range and stops at 200.
    SendMessageW(slider, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 200);
    SendMessageW(slider, TBM_SETPOS, TRUE, 100);
    RECT channel{}, thumb{};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // Position 100 is the middle of 0-200, so the thumb's centre is the channel's centre.
    EXPECT_EQ((thumb.left + thumb.right) / 2, (channel.left + channel.right) / 2);
    EXPECT_GT(channel.right - channel.left, 150);
    // A click right of the thumb pages on; dragging the thumb to the channel's
    // end reaches the maximum.
    POINT p{channel.right - 5, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(slider, &p);
    platform::InjectClick(p);
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 150);
    ASSERT_GE(s.seen.size(), 2u);
    EXPECT_EQ(s.seen[0].first, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(s.seen[0].second, TB_PAGEDOWN);
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // Dragged 40 pixels past the channel's end, so the position stops at the maximum, 200.
    POINT to{channel.right + 40, from.y};
    ClientToScreen(slider, &from);
    ClientToScreen(slider, &to);
    // Moves time well past the earlier click, so this press is not joined with it.
    m_clock->Advance(1000);
    platform::InjectMouse(platform::MouseAction::LeftDown, from);
    platform::PumpMessages();
    platform::InjectMouse(platform::MouseAction::Move, to);
    platform::PumpMessages();
    platform::InjectMouse(platform::MouseAction::LeftUp, to);
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 200);
    EXPECT_EQ(s.seen.back().second, TB_ENDTRACK);
    // Keys move by the line size and stop at the ends.
    SetFocus(slider);
    // Home goes to 0, right moves one line, and the first left comes back to 0; the second left
    // cannot go below 0.
    testsupport::PressKey(VK_HOME);
    testsupport::PressKey(VK_RIGHT);
    testsupport::PressKey(VK_LEFT);
    testsupport::PressKey(VK_LEFT);
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);
    // The vertical slider tells WM_VSCROLL and runs top to bottom.
    SendMessageW(vert, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    RECT vc{}, vt{};
    SendMessageW(vert, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&vc));
    // A vertical slider's channel is taller than it is wide.
    EXPECT_GT(vc.bottom - vc.top, vc.right - vc.left);
    SetFocus(vert);
    s.seen.clear();
    testsupport::PressKey(VK_END);
    platform::PumpMessages();
    EXPECT_EQ(SendMessageW(vert, TBM_GETPOS, 0, 0), 10);
    ASSERT_FALSE(s.seen.empty());
    EXPECT_EQ(s.seen[0].first, static_cast<UINT>(WM_VSCROLL));
    SendMessageW(vert, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&vt));
    // At the maximum the thumb reaches the channel's bottom, so a vertical slider runs from top to
    // bottom.
    EXPECT_GE(vt.bottom, vc.bottom);
    SendMessageW(slider, TBM_SETPOS, TRUE, 60);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    platform::PumpMessages();
    uitest::KeepSnapshot(top, "slider");
}

}  // namespace
