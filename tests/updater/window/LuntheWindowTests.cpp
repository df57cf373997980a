// The updater's window as the program makes it: hidden, titled "lunthe",
// with its own picture (bitmap 130) and icon (icon 128) from "res/lunthe"
// beside the program and the status line over the picture. Snapshots go to
// build/snapshots/lunthe.
#include "UpdaterDlg.h"

#include "platform/GdiExtras.h"
#include "platform/WindowRecords.h"
#include "platform/Windows.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string SnapshotFolder() {
    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots/lunthe";
    fs::create_directories(folder);
    return folder;
}

// The updater's window stays hidden, so nothing paints it on the screen:
// a shown window of the test's paints what it would show, for the snapshot.
LRESULT FaceViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    reinterpret_cast<const updater::CUpdaterDlg*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))->Paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

// The icon at its size and four times over (drawn pixel by pixel from the
// window's own DC), on white, so it can be looked at.
LRESULT IconViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all{0, 0, 200, 140};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    auto icon = reinterpret_cast<HICON>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    DrawIconEx(dc, 4, 4, icon, 32, 32, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            RECT cell{60 + x * 4, 4 + y * 4, 64 + x * 4, 8 + y * 4};
            HBRUSH brush = CreateSolidBrush(GetPixel(dc, 4 + x, 4 + y));
            FillRect(dc, &cell, brush);
            DeleteObject(brush);
        }
    EndPaint(hwnd, &ps);
    return 0;
}

// Shows `data` through a window of `proc` and saves it as build/snapshots/lunthe/<name>.
void Look(WNDPROC proc, const void* data, int width, int height, const std::string& name) {
    const char16_t* className = proc == &FaceViewProc ? u"LuntheFaceView" : u"LuntheIconView";
    testsupport::RegisterTestClass(className, proc);
    HWND view = CreateWindowExW(0, className, u"view", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(nullptr, view);
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    ShowWindow(view, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(platform::SnapshotWindowPng(view, SnapshotFolder() + "/" + name));
    DestroyWindow(view);
}

TEST(LuntheWindow, HiddenWithItsPictureIconAndStatus) {
    platform::ScopedManualClock clock;  // no timer fires: nothing is closed or unpacked
    testsupport::ScratchDir install("luntwin");
    struct Case {
        const char* what;
        std::string commandLine;
        std::u16string status;
        const char* snapshot;
    } cases[] = {
        {"update mode", "大厅", u"正在关闭大厅!", "window-update.png"},
        {"exit mode", "+exithall", u"正在退出大厅!", "window-exit.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        updater::CUpdaterDlg dialog({c.commandLine, install.Path(), HALL_INSTALL_DIR});
        ASSERT_TRUE(dialog.Create());
        EXPECT_FALSE(IsWindowVisible(dialog.Hwnd()));
        WCHAR title[16] = {};
        GetWindowTextW(dialog.Hwnd(), title, 16);
        EXPECT_EQ(std::u16string(u"lunthe"), std::u16string(reinterpret_cast<const char16_t*>(title)));
        EXPECT_EQ(c.status, dialog.Status());
        ASSERT_NE(nullptr, dialog.Picture()) << "bitmap 130 was not found beside the program";
        BITMAP info{};
        ASSERT_NE(0, GetObjectW(dialog.Picture(), sizeof info, &info));
        EXPECT_EQ(293, info.bmWidth);
        EXPECT_EQ(102, info.bmHeight);
        ASSERT_NE(nullptr, dialog.Icon()) << "icon 128 was not found beside the program";
        EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.Icon()), SendMessageW(dialog.Hwnd(), WM_QUERYDRAGICON, 0, 0));
        Look(&FaceViewProc, &dialog, 293, 102, c.snapshot);
    }
}

TEST(LuntheWindow, WithoutItsPicturesItStillRuns) {
    platform::ScopedManualClock clock;
    testsupport::ScratchDir install("luntwin"), bare("luntbare");
    updater::CUpdaterDlg dialog({"大厅", install.Path(), bare.Path()});
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(nullptr, dialog.Picture());
    EXPECT_EQ(nullptr, dialog.Icon());
    platform::PumpMessages();  // paints the status line alone
}

TEST(LuntheWindow, TheIconLookedAtLarge) {
    platform::ScopedManualClock clock;
    testsupport::ScratchDir install("luntwin");
    updater::CUpdaterDlg dialog({"大厅", install.Path(), HALL_INSTALL_DIR});
    ASSERT_TRUE(dialog.Create());
    ASSERT_NE(nullptr, dialog.Icon());
    Look(&IconViewProc, dialog.Icon(), 200, 140, "icon-128.png");
}

}  // namespace
