// A sample window drawn from the kit's shipped skin, before and after a
// theme change: the accent band follows the theme, everything else stays.
// With KIT_SNAPSHOT_DIR set, both pictures are also written there to be
// looked at.
#include "controls/CODBitmap.h"
#include "controls/CODFont.h"
#include "controls/CODINIScript.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using COD::CODThemeBitmap;

// The client size the window is created with; the snapshot's width is checked against kWidth.
constexpr int kWidth = 320, kHeight = 170;

// The constructor loads every picture and the two title positions before any window exists, so Ok
// must be checked before CreateEx. WM_RENDERTHEME re-tints the themed pictures and WM_PAINT draws
// them all.
class SampleSkinWindow : public CWnd {
public:
    explicit SampleSkinWindow(DWORD theme) {
        COD::CODINIScript ini;
        // The INI name is relative to the current folder, which is why the test enters the install
        // folder first; the paths it holds go straight to Init.
        ini.InitINIFile("common\\default.ini");
        char path[255];
        // load reads one path into the 255-byte buffer and initialises a themed picture with the
        // window's theme and the given transparency key.
        auto load = [&](CODThemeBitmap& b, const char* key, DWORD k) {
            ini.GetProfileStringW("GeneralInfo", key, path, sizeof path);
            return b.Init(path, theme, k);
        };
        // The && chain stops at the first picture that fails to load, leaving the remaining
        // pictures uninitialised and m_ok false.
        m_ok = load(m_title, "TitlePath", 0xFF00FF) && load(m_frame, "FramePath", 0) &&
               load(m_close, "ButtonClosePath", 0xFF00FF) && load(m_max, "ButtonMaxPath", 0xFF00FF) &&
               load(m_min, "ButtonMinPath", 0xFF00FF) && load(m_button, "ButtondefaultPath", 0xFF00FF) &&
               m_info.Init("common\\info.bmp", 0) && m_progress.Init("common\\progress.bmp", 0xFF00FF, 0) &&
               m_arrow.Init("common\\droparrow.bmp", theme, 0);
        // T1 and T2 are x positions in the title picture: the left cap is drawn up to T1, and the
        // stretched middle is taken from T1 to T2.
        m_t1 = int(ini.GetProfileIntW("GeneralInfo", "T1"));
        m_t2 = int(ini.GetProfileIntW("GeneralInfo", "T2"));
        m_font.CreateFontW();
    }
    bool Ok() const { return m_ok; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // wParam carries the new theme colour. The progress picture is not in this list, so it
        // keeps its first look while the others are re-tinted and the window is invalidated.
        if (message == WM_RENDERTHEME) {
            for (CODThemeBitmap* b : {&m_title, &m_frame, &m_close, &m_max, &m_min, &m_button, &m_arrow})
                b->RenderTheme(static_cast<DWORD>(wParam));
            Invalidate();
            return 0;
        }
        if (message == WM_PAINT) {
            Paint();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    void Paint() {
        CPaintDC paint(this);
        CRect client;
        GetClientRect(&client);
        MemoryDC dc(&paint, client);
        const int w = client.Width(), th = m_title.GetBitmapH(), tw = m_title.GetBitmapW();
        // Frame below the title: 17-pixel corners, stretched edges, white inside.
        dc.FillSolidRect(0, th, w, client.Height() - th, RGB(255, 255, 255));
        // The frame is drawn as nine parts with c = 17: the corners are copied at full size, the
        // edges are stretched along their length, and the centre keeps the white fill. At w = 320
        // the top edge covers x 17 to 303 from the source's middle fw - 34 pixels.
        const int fw = m_frame.GetBitmapW(), fh = m_frame.GetBitmapH(), c = 17, h = client.Height();
        auto part = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int shh) {
            CRect src(sx, sy, sx + sw, sy + shh);
            m_frame.DrawStretch(&dc, CRect(dx, dy, dx + dw, dy + dh), src);
        };
        part(0, th, c, c, 0, 0, c, c);
        part(w - c, th, c, c, fw - c, 0, c, c);
        part(0, h - c, c, c, 0, fh - c, c, c);
        part(w - c, h - c, c, c, fw - c, fh - c, c, c);
        part(c, th, w - 2 * c, c, c, 0, fw - 2 * c, c);
        part(c, h - c, w - 2 * c, c, c, fh - c, fw - 2 * c, c);
        part(0, th + c, c, h - th - 2 * c, 0, c, c, fh - 2 * c);
        part(w - c, th + c, c, h - th - 2 * c, fw - c, c, c, fh - 2 * c);
        // Title: left cap, stretched middle, right cap.
        m_title.Draw(&dc, CRect(0, 0, m_t1, th), 0, 0, SRCCOPY);
        CRect middle(m_t1, 0, m_t2, th);
        // The right cap is tw - m_t2 wide and ends flush at w. For example, tw = 100 and m_t2 = 80
        // put it at 300..320, copied from source x 80, with the middle stretched from m_t1 to 300.
        m_title.DrawStretch(&dc, CRect(m_t1, 0, w - (tw - m_t2), th), middle);
        m_title.Draw(&dc, CRect(w - (tw - m_t2), 0, w, th), UINT(m_t2), 0, SRCCOPY);
        const std::string caption = platform::Utf8ToGbk("皮肤示例 Skin sample");
        m_font.DrawTextW(&dc, caption.c_str(), 10, 8, RGB(255, 255, 255));
        // Caption buttons (normal cells), right to left.
        int x = w - 8;
        for (CODThemeBitmap* b : {&m_close, &m_max, &m_min}) {
            // A caption-button picture holds four cells side by side, and only the first is drawn.
            // x steps left from w - 8 by one cell plus a 2-pixel gap per button.
            const int bw = b->GetBitmapW() / 4;
            x -= bw;
            b->Draw(&dc, CRect(x, 4, x + bw, 4 + b->GetBitmapH()), 0, 0, SRCCOPY);
            x -= 2;
        }
        m_info.Draw(&dc, 24, th + 24);
        const std::string text = platform::Utf8ToGbk("主题颜色变化后按钮随之变化。");
        m_font.DrawTextW(&dc, text.c_str(), 70, UINT(th + 34), RGB(0, 0, 0));
        // Push buttons: normal and hover cells, with captions.
        const int bw = m_button.GetBitmapW() / 4, bh = m_button.GetBitmapH();
        const char* captions[] = {"确定", "取消"};
        for (int i = 0; i < 2; ++i) {
            // At w = 320 the first button spans 150 - bw to 150 and the second 170 to 170 + bw,
            // both ending 24 pixels above the bottom. The source offset i * bw takes the first
            // cell for the first button and the second cell for the other.
            CRect r(w / 2 - 10 - bw + i * (bw + 20), h - 24 - bh, w / 2 - 10 + i * (bw + 20), h - 24);
            m_button.Draw(&dc, r, UINT(i * bw), 0, SRCCOPY);
            const std::string gbk = platform::Utf8ToGbk(captions[i]);
            m_font.DrawTextL(&dc, gbk.c_str(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, RGB(0, 0, 0));
        }
        // Progress: track, then 60% of the bar.
        const int pw = m_progress.GetBitmapW(), ph = m_progress.GetBitmapH() / 2;
        // The progress picture stacks the track in its top half and the bar in its bottom half. At
        // w = 320 the track spans 236 pixels and the bar 236 * 6 / 10 = 141.
        CRect track(0, 0, pw, ph), bar(0, ph, pw, 2 * ph);
        m_progress.DrawStretch(&dc, CRect(24, th + 66, w - 60, th + 66 + ph), track);
        m_progress.DrawStretch(&dc, CRect(24, th + 66, 24 + (w - 84) * 6 / 10, th + 66 + ph), bar);
        // The arrow is copied from x offset 16 in its picture into a 16 by 16 square.
        m_arrow.Draw(&dc, CRect(w - 52, th + 64, w - 36, th + 80), 16, 0, SRCCOPY);
    }

    bool m_ok = false;
    CODThemeBitmap m_title, m_frame, m_close, m_max, m_min, m_button, m_progress, m_arrow;
    COD::CODBitmap m_info;
    COD::CODFont m_font;
    int m_t1 = 0, m_t2 = 0;
};

TEST(KitSample, AThemeChangeReTintsTheAccentsOnly) {
    testsupport::InFolder folder(KIT_INSTALL_DIR);
    testsupport::ScratchDir dir("kit");
    {
        SampleSkinWindow window(0);
        ASSERT_TRUE(window.Ok());
        // The window is created as a visible popup at 40,40 with the test's size, so it can be
        // captured straight away.
        ASSERT_TRUE(window.CreateEx(0, nullptr, u"kit sample", WS_POPUP | WS_VISIBLE, 40, 40, kWidth, kHeight, nullptr, nullptr));
        const std::string before = dir.Path("before.png"), after = dir.Path("after.png");
        ASSERT_TRUE(platform::SnapshotWindowPng(window.GetSafeHwnd(), before));
        // The theme message carries red, RGB(200, 40, 40), in wParam, and the second snapshot is
        // taken after it returns.
        window.SendMessage(WM_RENDERTHEME, RGB(200, 40, 40));
        ASSERT_TRUE(platform::SnapshotWindowPng(window.GetSafeHwnd(), after));
        if (const char* keep = std::getenv("KIT_SNAPSHOT_DIR")) {
            std::filesystem::copy_file(before, std::string(keep) + "/kit-sample-before.png", std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(after, std::string(keep) + "/kit-sample-after.png", std::filesystem::copy_options::overwrite_existing);
        }
        testsupport::Image a, b;
        ASSERT_TRUE(testsupport::ReadPng(before, &a));
        ASSERT_TRUE(testsupport::ReadPng(after, &b));
        ASSERT_EQ(a.width, kWidth);
        // The title's middle was green and is now red; the white inside, the
        // blue icon and the untinted progress bar are unchanged.
        const uint32_t t0 = a.at(kWidth / 2, 20), t1 = b.at(kWidth / 2, 20);
        EXPECT_GT(t0 >> 8 & 0xFF, t0 >> 16 & 0xFF) << std::hex << t0;
        EXPECT_GT(t1 >> 16 & 0xFF, t1 >> 8 & 0xFF) << std::hex << t1;
        // Each listed point must be identical in both snapshots.
        for (auto [x, y] : {std::pair{60, 150}, std::pair{40, 70}, std::pair{40, 104}}) EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
        window.DestroyWindow();
    }
    // The temporary handle maps are freed only after the window inside the block has been
    // destroyed.
    AfxDeleteTempMaps();
}

}  // namespace
