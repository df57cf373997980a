// The information pop-up on its own thread: shown, hidden and shown again,
// placed on the main window, and shut down with its thread joined.
#include "../login/DialogTestSupport.h"
#include "WndInfoPopup.h"

namespace {

using namespace halltest;

class InfoPopupTest : public HallDialogTest {};

TEST_F(InfoPopupTest, ShowHideShowAndShutDown) {
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, u"STATIC", u"main", WS_POPUP | WS_VISIBLE, 100, 50, 600, 400, nullptr, nullptr));
    WndInfoPopup popup;
    popup.ShowText("ignored without a window");
    ASSERT_TRUE(popup.Create(main.m_hWnd));
    HWND hwnd = popup.GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    bool visible = true;
    popup.RunOnThread([&](HWND w) { visible = IsWindowVisible(w); });
    EXPECT_FALSE(visible);

    const std::string text = Gbk("连接服务器......");
    popup.ShowText(text.c_str());
    EXPECT_EQ(popup.ShownText(), text);
    RECT r{};
    bool snapshot = false;
    // Read and drawn on the pop-up's own thread, which owns the window.
    popup.RunOnThread([&](HWND w) {
        GetWindowRect(w, &r);
        snapshot = platform::SnapshotWindowPng(w, Snapshot("hall_info_popup.png"));
    });
    EXPECT_TRUE(snapshot);
    EXPECT_EQ(r.bottom - r.top, 50);
    EXPECT_GT(r.right - r.left, 40);
    // Centred on the main window where it stands.
    EXPECT_EQ((r.left + r.right) / 2, 400);
    EXPECT_EQ((r.top + r.bottom) / 2, 250);

    popup.ShowText("");
    EXPECT_EQ(popup.ShownText(), "");
    popup.ShowText(nullptr);
    popup.ShowText("again");
    EXPECT_EQ(popup.ShownText(), "again");

    // A text handed over is the pop-up's own copy.
    std::string changing = "first";
    popup.ShowText(changing.c_str());
    changing.assign("overwritten");
    EXPECT_EQ(popup.ShownText(), "first");

    popup.Destroy();
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    popup.Destroy();
    main.DestroyWindow();
}

}  // namespace
