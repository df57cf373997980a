// The tooltip on the manual clock: shown only after resting 500 ms on a tool,
// hidden on leaving it, on a click and when deactivated.
#include "platform/CommCtrl.h"

#include "../input/UiTestSupport.h"
#include "ParentClass.h"

#include <gtest/gtest.h>

namespace {

class ToolTipTest : public uitest::UiTest {
protected:
    void SetUp() override {
        InitCommonControls();
        m_top = Make(&m_probe, WS_POPUP | WS_VISIBLE, 30, 30, 300, 160);
        m_button = Make(&m_buttonProbe, WS_CHILD | WS_VISIBLE, 200, 20, 80, 30, m_top);
        m_tip = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_top, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(m_tip, nullptr);
        m_windows.push_back(m_tip);
        TTTOOLINFOW rect{};
        rect.cbSize = sizeof(rect);
        rect.hwnd = m_top;
        rect.uId = 1;
        rect.rect = RECT{10, 10, 110, 60};
        std::u16string text = u"Room list: 12 tables";
        rect.lpszText = text.data();
        ASSERT_TRUE(SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&rect)));
        TTTOOLINFOW byWindow{};
        byWindow.cbSize = sizeof(byWindow);
        byWindow.uFlags = TTF_IDISHWND;
        byWindow.hwnd = m_top;
        byWindow.uId = reinterpret_cast<UINT_PTR>(m_button);
        std::u16string text2 = u"进入房间";
        byWindow.lpszText = text2.data();
        ASSERT_TRUE(SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&byWindow)));
        EXPECT_EQ(SendMessageW(m_tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    }
    void Relay(HWND hwnd, UINT message, int x, int y) {
        POINT screen{x, y};
        ClientToScreen(hwnd, &screen);
        platform::InjectMouse(platform::MouseAction::Move, screen);  // where the tip will appear
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.lParam = MAKELPARAM(x, y);
        SendMessageW(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        platform::PumpMessages();
    }
    void Wait(uint64_t ms) {
        m_clock->Advance(ms);
        platform::PumpMessages();
    }
    bool Shown() { return IsWindowVisible(m_tip) != 0; }

    platform::ScopedManualClock m_clock;
    uitest::Probe m_probe, m_buttonProbe;
    HWND m_top = nullptr, m_button = nullptr, m_tip = nullptr;
};

TEST_F(ToolTipTest, ShownAfterTheDelayAndHiddenOnLeaveOrClick) {
    Relay(m_top, WM_MOUSEMOVE, 50, 30);
    Wait(499);
    EXPECT_FALSE(Shown());
    Relay(m_top, WM_MOUSEMOVE, 52, 31);  // moving within the tool keeps the count
    Wait(1);
    EXPECT_TRUE(Shown());
    uitest::KeepSnapshot(nullptr, "tooltip");
    // Leaving the tool hides the tip; a move onto the window tool starts over.
    Relay(m_top, WM_MOUSEMOVE, 150, 100);
    EXPECT_FALSE(Shown());
    Wait(1000);
    EXPECT_FALSE(Shown());
    Relay(m_button, WM_MOUSEMOVE, 5, 5);
    Wait(500);
    EXPECT_TRUE(Shown());
    Relay(m_button, WM_LBUTTONDOWN, 5, 5);
    EXPECT_FALSE(Shown());
    // Deactivated: nothing shows.
    SendMessageW(m_tip, TTM_ACTIVATE, FALSE, 0);
    Relay(m_top, WM_MOUSEMOVE, 20, 20);
    Wait(2000);
    EXPECT_FALSE(Shown());
    SendMessageW(m_tip, TTM_ACTIVATE, TRUE, 0);
    Relay(m_top, WM_MOUSEMOVE, 21, 20);
    Wait(500);
    EXPECT_TRUE(Shown());
    // A deleted tool under the cursor takes the tip with it.
    TTTOOLINFOW gone{};
    gone.cbSize = sizeof(gone);
    gone.hwnd = m_top;
    gone.uId = 1;
    SendMessageW(m_tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&gone));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(SendMessageW(m_tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

}  // namespace
