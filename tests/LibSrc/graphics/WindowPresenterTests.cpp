// A device on a real (headless) window: the back screen reaches the
// window's surface at the right place and orientation.
#include "GraphicsTestUtil.h"

#include "graphics/ZGraphGDI.h"
#include "graphics/ZSprite.h"
#include "platform/Gdi.h"
#include "platform/Message.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(WindowPresenter, BackScreenReachesTheWindow) {
    testsupport::RegisterTestClass("OstrelGfxTestWindow", DefWindowProcA);
    HWND hwnd = CreateWindowExA(0, "OstrelGfxTestWindow", "gfx", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);
    // The device is the same 40x30 size as the window, so back-screen pixels map one to one onto
    // client pixels.
    ZGraph* g = CreateZGraph(OSTREL_RENDER_GDI, false, 40, 30, OSTREL_COLOR_R5G6B5, false, false);
    ASSERT_NE(nullptr, g);
    g->SetHWND(hwnd);
    g->GetRenderRect();
    EXPECT_EQ(40, g->GetClientRectCached().right);
    ZSprite* red = g->CreateSprite(4, 3, OSTREL_COLOR_R5G6B5, 0);
    gfxtest::Fill(red->GetData(), 0xF800);
    ZSprite* blue = g->CreateSprite(2, 2, OSTREL_COLOR_R5G6B5, 0);
    gfxtest::Fill(blue->GetData(), 0x001F);
    g->ClearBackScreen(0x07E0);
    // The red 4x3 block covers x 5..8 and y 2..4, so (8, 4) is red and (8, 5) is the green
    // background; the blue 2x2 block at (30, 20) covers (31, 21).
    red->Draw(5, 2);
    blue->Draw(30, 20);
    EXPECT_EQ(0, g->Render());

    HDC dc = GetDC(hwnd);
    ASSERT_NE(nullptr, dc);
    // A channel counts as on when it is at least 0xF8, so a full R5G6B5 channel passes whether it
    // is widened by shifting (31 << 3 = 0xF8) or by scaling (0xFF).
    auto channels = [&](int x, int y) {
        const COLORREF c = GetPixel(dc, x, y);
        return std::make_tuple(GetRValue(c) >= 0xF8, GetGValue(c) >= 0xF8, GetBValue(c) >= 0xF8);
    };
    EXPECT_EQ(std::make_tuple(false, true, false), channels(0, 0));
    EXPECT_EQ(std::make_tuple(true, false, false), channels(5, 2));
    EXPECT_EQ(std::make_tuple(true, false, false), channels(8, 4));
    EXPECT_EQ(std::make_tuple(false, true, false), channels(8, 5));
    EXPECT_EQ(std::make_tuple(false, false, true), channels(31, 21));
    EXPECT_EQ(std::make_tuple(false, true, false), channels(39, 29));
    ReleaseDC(hwnd, dc);
    g->ReleaseZSprite(red);
    g->ReleaseZSprite(blue);
    ReleaseZGraph(g);
    DestroyWindow(hwnd);
}

}  // namespace
