// CZWnd: the engine device made over the window, a frame recorded and
// presented, the back screen following the window's size, and its mouse
// input handed to the toolkit window's widgets.
#include "CZWnd.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "graphics/ColorFunc.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names of the Probe widgets that got a left press, in the order they got them; each case clears
// it before its press.
std::vector<std::string> g_presses;

// A toolkit widget that logs the presses routed to it.
class Probe : public OstrelWnd {
public:
    explicit Probe(std::string name) : m_name(std::move(name)) {}
    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];
    // Logs this widget's name for every WM_LBUTTONDOWN its message table routes here, and returns
    // 0.
    int OnDown(DWORD, DWORD) {
        g_presses.push_back(m_name);
        return 0;
    }

private:
    std::string m_name;
};

// Chains to OstrelWnd's table first so the base handling stays, adds the one press entry, and ends
// with ZWND_MSG_END.
const ZMessageFunc Probe::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, Probe, OnDown),
    ZWND_MSG_END,
};

class TestZWnd : public CZWnd {
public:
    TestZWnd() : CZWnd(nullptr, nullptr) {}
};

// Saves the window as a PNG in a fresh scratch folder and reads one pixel back. The mask keeps the
// top 5 bits of red and blue and the top 6 of green, so the test's colours (0x20, 0x40, 0xD0 and
// 0xD0, 0x20, 0x20) come back unchanged. A point outside the shot gives 0xFFFFFFFF, which no
// masked pixel can equal.
uint32_t PixelAt(HWND window, int x, int y) {
    testsupport::ScratchDir dir("zwnd");
    testsupport::Image shot;
    const std::string file = dir.Path("shot.png");
    EXPECT_TRUE(platform::SnapshotWindowPng(window, file));
    EXPECT_TRUE(testsupport::ReadPng(file, &shot));
    return shot.width > x && shot.height > y ? shot.at(x, y) & 0xF8FCF8 : 0xFFFFFFFF;
}

TEST(ZWnd, ADeviceOverTheWindowPresentsWhatWasRecorded) {
    platform::SetVirtualScreen(1024, 768);
    TestZWnd wnd;
    RECT all{0, 0, 120, 80};
    // The value is the HRESULT E_FAIL.
    EXPECT_EQ(static_cast<LONG>(0x80004005), wnd.Render(all));  // no window, no device
    // The device is made during CreateEx: the graph's back screen takes the 120 x 80 window
    // rectangle, and the engine and both fonts exist from here on.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), u"zwnd", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
    ASSERT_NE(nullptr, wnd.GetGraph());
    EXPECT_EQ(120u, wnd.GetGraph()->GetScreenW());
    EXPECT_EQ(80u, wnd.GetGraph()->GetScreenH());
    ASSERT_NE(nullptr, wnd.GetRenderEngine());
    EXPECT_NE(nullptr, wnd.GetZFont());
    EXPECT_NE(nullptr, wnd.GetHFont());

    ZSprite* surface = wnd.GetSurface();
    // The whole back screen is blue and its lower-right quarter from (60, 40) is red, so once
    // presented (10, 10) must read blue and (100, 70) red.
    surface->Clear(RECT{0, 0, 120, 80}, rgb(0x20, 0x40, 0xD0));
    surface->Clear(RECT{60, 40, 120, 80}, rgb(0xD0, 0x20, 0x20));
    // A rectangle reaching past the back screen is cut to it.
    RECT wide{-10, -10, 500, 500};
    EXPECT_EQ(0, wnd.Render(wide));
    EXPECT_EQ(0x2040D0u, PixelAt(wnd.GetSafeHwnd(), 10, 10));
    EXPECT_EQ(0xD02020u, PixelAt(wnd.GetSafeHwnd(), 100, 70));

    // The back screen follows the window.
    wnd.MoveWindow(0, 0, 200, 100);
    EXPECT_EQ(200u, wnd.GetGraph()->GetScreenW());
    EXPECT_EQ(100u, wnd.GetGraph()->GetScreenH());
    wnd.DestroyWindow();
}

// Create returns 0 on success here. The probes sit at (10, 10) and (120, 10), 40 by 30 each, under
// the toolkit window: (20, 20) lands in the left one, (130, 35) in the right one and (90, 50)
// between them in neither.
TEST(ZWnd, MouseInputReachesTheToolkitWidgets) {
    platform::SetVirtualScreen(1024, 768);
    g_presses.clear();
    TestZWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), u"zwnd", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    Probe left("left"), right("right");
    ASSERT_EQ(0, left.Create(nullptr, nullptr, WS_CHILD, 10, 10, 40, 30, wnd.GetOstrelWnd(), 1));
    ASSERT_EQ(0, right.Create(nullptr, nullptr, WS_CHILD, 120, 10, 40, 30, wnd.GetOstrelWnd(), 2));
    // Each probe is also added as a child, and at the end it is removed with DelChild before
    // Release and before the window goes.
    wnd.GetOstrelWnd()->AddChild(&left);
    wnd.GetOstrelWnd()->AddChild(&right);
    struct Case {
        int x, y;
        std::vector<std::string> presses;
    };
    const Case cases[] = {{20, 20, {"left"}}, {130, 35, {"right"}}, {90, 50, {}}};
    for (const Case& c : cases) {
        g_presses.clear();
        wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        // Pumps after the sent press so that anything it posts is dispatched before the log is
        // read.
        platform::PumpMessages();
        EXPECT_EQ(c.presses, g_presses) << c.x << "," << c.y;
    }
    wnd.GetOstrelWnd()->DelChild(&left);
    wnd.GetOstrelWnd()->DelChild(&right);
    left.Release();
    right.Release();
    wnd.DestroyWindow();
}

}  // namespace
