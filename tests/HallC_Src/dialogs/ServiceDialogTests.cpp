// The close, boss-key, web and about dialogs, driven through their modal
// loops with clicks and typed keys.
#include "../login/DialogTestSupport.h"
#include "DlgAbout.h"
#include "DlgBossKey.h"
#include "DlgClose.h"
#include "DlgWebInside.h"

#include "controls/CODWndFrame.h"
#include "support/TestWindow.h"

namespace {

using namespace halltest;

class ServiceDialogTest : public HallDialogTest {};

// Each case clicks one button and checks two results: the value the modal loop returns and the
// option the dialog records. The cancel and caption-close cases expect CLOSE_HALL, so leaving
// without a choice reports CLOSE_HALL.
TEST_F(ServiceDialogTest, CloseDialogAnswersWithTheChosenOption) {
    // button is the control id clicked, answer is the modal result expected from RunSteps, and
    // option is the value GetOpClose must give afterwards.
    struct Case {
        UINT button;
        INT_PTR answer;
        int option;
    } cases[] = {
        {DlgClose::kIdCloseHall, IDOK, DlgClose::CLOSE_HALL},
        {DlgClose::kIdSwitchAccount, IDOK, DlgClose::SWITCH_ACCOUNT},
        {DlgClose::kIdCloseRoom, IDOK, DlgClose::CLOSE_ROOM},
        {DlgClose::kIdCancel, IDCANCEL, DlgClose::CLOSE_HALL},
        {COD::kIdCaptionClose, IDCANCEL, DlgClose::CLOSE_HALL},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so an option recorded in one case cannot carry into the
        // next.
        DlgClose dialog(nullptr, 0, "http://127.0.0.1/jump/GameClient.aspx?sort=3&part=29");
        // The first step inspects the open dialog and the second clicks the case's button. The
        // last argument is the result the modal loop must end with.
        RunSteps(dialog,
                 {[&](HWND d) {
                     RECT r{};
                     GetWindowRect(d, &r);
                     EXPECT_EQ(r.right - r.left, 300);
                     EXPECT_EQ(r.bottom - r.top, 380);
                     // The pane hosts the recording browser. A single recorded navigation to the
                     // constructor's URL shows that the page is loaded once, when the dialog
                     // opens.
                     auto* browser = platform::RecordingBrowserOf(dialog.GetPane().GetSafeHwnd());
                     ASSERT_NE(browser, nullptr);
                     ASSERT_EQ(browser->Navigations().size(), 1u);
                     EXPECT_EQ(browser->Navigations()[0], u"http://127.0.0.1/jump/GameClient.aspx?sort=3&part=29");
                     // The close-room button starts hidden whatever the case, and is shown below
                     // only for its own case.
                     EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, DlgClose::kIdCloseRoom)));
                     CString name;
                     dialog.GetPane().GetExplorer().GetWindowText(name);
                     // The explorer's window name is fixed and does not follow the URL.
                     EXPECT_EQ(std::u16string(name.GetString()), u"WebLuckyDraw");
                     if (c.button == DlgClose::kIdCloseHall) {
                         // The window looks the same in every case, so one snapshot is enough.
                         EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_close.png")));
                     }
                     // The room button is only for a caller with a room open.
                     if (c.button == DlgClose::kIdCloseRoom) dialog.GetCloseRoomButton().ShowWindow(SW_SHOW);
                 },
                  [&](HWND d) { ClickChild(d, int(c.button)); }},
                 c.answer);
        // Streaming the button id names the failing case in the report.
        EXPECT_EQ(dialog.GetOpClose(), c.option) << c.button;
    }
    // Enter means cancel.
    DlgClose dialog(nullptr, 0, "");
    // An empty URL is accepted. Enter ends the loop with IDCANCEL rather than IDOK.
    RunSteps(dialog, {[](HWND) {
                          testsupport::PressKey(VK_RETURN);
                      }},
             IDCANCEL);
}

// Each case opens with a current key, types text, checks the box and clicks OK. The box holds at
// most one letter, raised to upper case, and digits are dropped.
TEST_F(ServiceDialogTest, BossKeyTakesOneLetter) {
    struct Case {
        const char* what;
        char16_t current;
        std::u16string typed;
        INT_PTR answer;
        // The letter expected both in the box and from GetBossKey. Zero means the box must be
        // empty.
        char16_t key;
    } cases[] = {
        {"lower case is raised", u'G', u"q", IDOK, u'Q'},
        {"a digit is swallowed", u'G', u"1", IDOK, u'G'},
        {"a new letter replaces the old", u'G', u"ab", IDOK, u'B'},
        {"upper case stays", 0, u"Z", IDOK, u'Z'},
        {"empty box: OK does nothing", 0, u"7", -5, 0},
    };
    for (const Case& c : cases) {
        DlgBossKey dialog(c.current, nullptr, 0);
        RunSteps(dialog,
                 {[&](HWND) { platform::InjectText(c.typed); },
                  [&](HWND d) {
                      // One-character string, or empty when key is zero.
                      const std::u16string expected = c.key ? std::u16string(1, c.key) : std::u16string();
                      EXPECT_EQ(platform::Utf8ToUtf16(ItemText(d, DlgBossKey::kIdKey)), expected) << c.what;
                      if (c.key == u'Q') {
                          EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_bosskey.png")));
                      }
                      ClickChild(d, DlgBossKey::kIdOk);
                  }},
                 c.answer);
        // The key is read back only when OK actually closed the dialog.
        if (c.answer == IDOK) {
            EXPECT_EQ(dialog.GetBossKey(), c.key) << c.what;
        }
    }
}

// The dialog must stay open after a completed navigation to an ordinary bank page, and end with
// IDCANCEL once a FormClose page completes.
TEST_F(ServiceDialogTest, WebDialogClosesWhenThePageSaysSo) {
    DlgWebInside dialog(Gbk("银行").c_str(), nullptr, CRect(0, 0, 400, 300), 0);
    dialog.Navigate("http://127.0.0.1/bank/index.aspx");
    RunSteps(dialog,
             {[&](HWND d) {
                  RECT r{};
                  GetWindowRect(d, &r);
                  // A 400×300 rectangle gives a window 24 pixels larger in both directions, plus
                  // the title bitmap's height. A 30-pixel bitmap, for example, makes it 424×354.
                  EXPECT_EQ(r.right - r.left, 424);
                  EXPECT_EQ(r.bottom - r.top, 324 + dialog.GetTitleBitmap().GetBitmapH());
                  auto* browser = platform::RecordingBrowserOf(dialog.GetWebInside().GetSafeHwnd());
                  ASSERT_NE(browser, nullptr);
                  // The URL passed to Navigate before the modal loop began is the browser's only
                  // navigation.
                  EXPECT_EQ(browser->Navigations(), std::vector<std::u16string>{u"http://127.0.0.1/bank/index.aspx"});
                  EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_web_inside.png")));
                  // This completion must leave the dialog open for the second step.
                  browser->FireNavigateComplete(u"http://127.0.0.1/bank/deposit.aspx");
              },
              [&](HWND) {
                  auto* browser = platform::RecordingBrowserOf(dialog.GetWebInside().GetSafeHwnd());
                  browser->FireNavigateComplete(u"http://127.0.0.1/bank/FormClose.aspx?ok=1");
              }},
             IDCANCEL);
}

// Pages drawn by the built-in browser, as a user sees the dialogs.
TEST_F(ServiceDialogTest, DialogsWithTheirPagesDrawn) {
    // Litehtml really draws pages, where the recording backend only lists navigations, so the
    // snapshots show the page.
    platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
    testsupport::WriteFile(m_dir.Path("lucky.html"),
                           "<html><body style='font-family:sans-serif;background:#fff7e0'>"
                           "<h3 style='color:#c03020;text-align:center'>Lucky draw</h3>"
                           "<p style='text-align:center'>Come back tomorrow for another draw.</p>"
                           "<p style='text-align:center;color:#206020'>Today's prize: 500 silver</p></body></html>");
    // A file URL into the scratch directory, so the page is read from disk.
    const std::string page = "file://" + m_dir.Path("lucky.html");
    DlgClose close(nullptr, 0, page.c_str());
    // The first step pumps messages so the page can load and draw before the snapshot. No button
    // is clicked, so the second step ends the loop itself.
    RunSteps(close,
             {[](HWND) { platform::PumpMessages(); },
              [](HWND d) {
                  EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_close_page.png")));
                  EndModal(d, IDCANCEL);
              }},
             IDCANCEL);
    // A smaller 320×200 rectangle, to show the same page in a narrower pane.
    DlgWebInside web(Gbk("银行").c_str(), nullptr, CRect(0, 0, 320, 200), 0);
    web.Navigate(page.c_str());
    RunSteps(web,
             {[](HWND) { platform::PumpMessages(); },
              [](HWND d) {
                  EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_web_inside_page.png")));
                  EndModal(d, IDCANCEL);
              }},
             IDCANCEL);
}

// The about box has a fixed 322×208 window. Closing it from the caption returns IDCANCEL.
TEST_F(ServiceDialogTest, AboutBox) {
    DlgAbout dialog(nullptr, 0);
    RunSteps(dialog,
             {[](HWND d) {
                  RECT r{};
                  GetWindowRect(d, &r);
                  EXPECT_EQ(r.right - r.left, 322);
                  EXPECT_EQ(r.bottom - r.top, 208);
                  EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_about.png")));
              },
              [](HWND d) { ClickChild(d, COD::kIdCaptionClose); }},
             IDCANCEL);
}

}  // namespace
