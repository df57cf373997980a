// A dialog built from the kit's shipped skin holding every kit control, as
// a lobby dialog would: snapshotted before and after a theme change. The
// pictures are written beside the installation folder (and to
// KIT_SNAPSHOT_DIR when set) to be looked at; the checks read the places
// where the theme must and must not show.
#include "controls/CODButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODIPAddressCtrl.h"
#include "controls/CODListCtrl.h"
#include "controls/CODProgCtrl.h"
#include "controls/CODSliderCtrl.h"
#include "controls/CODTreeCtrl.h"
#include "controls/CODWndFrame.h"
#include "controls/KitResources.h"

#include "KitFixtures.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr DWORD kGreen = 0;  // the skin's own accent
// Blue 200 beats red 40 and green 90 by more than 20, so this theme can pass the Bluish check.
constexpr DWORD kBlue = RGB(40, 90, 200);

// A check box strip of four 13 x 13 cells: unchecked, checked, checked and
// disabled, unchecked and disabled.
testsupport::Image CheckStrip() {
    testsupport::Image image;
    // 52 is four 13-pixel cells, so the strip passes the width-divides-by-four rule.
    image.width = 52;
    image.height = 13;
    image.pixels.assign(52 * 13, 0xFFFFFF);
    for (int cell = 0; cell < 4; ++cell) {
        const bool disabled = cell >= 2, checked = cell == 1 || cell == 2;
        const uint32_t ink = disabled ? 0xA0A0A0 : 0x4CA840;  // an accent green
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                // cell * 13 moves x into its cell, e.g. cell 2, x 5 lands on column 31.
                uint32_t& p = image.at(cell * 13 + x, y);
                // The one-pixel outer ring of each cell is the border; only checked cells fill the
                // inner 7 x 7 square from 3 to 9 inclusive.
                if (x == 0 || y == 0 || x == 12 || y == 12) p = disabled ? 0xC0C0C0 : 0x306E26;
                else if (checked && x >= 3 && x <= 9 && y >= 3 && y <= 9) p = ink;
            }
    }
    return image;
}

class SampleDialog : public COD::CODDialog {
public:
    explicit SampleDialog(DWORD theme) : CODDialog("common\\default.ini", "Kit sample", theme) {}

    // The creations are chained with &&, so the first failure skips every later control and
    // returns before any content is set; the window must already exist, because the layout comes
    // from its client rect.
    bool Build(const std::string& checkStrip) {
        CRect client;
        GetClientRect(&client);
        // Controls sit in rows at offsets 0, 36, 72, 226 and 256 below this top edge, inside a
        // 24-pixel left margin.
        const int top = client.top + 14, left = 24;
        const DWORD theme = GetThemeColor();
        bool ok = m_edit.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"player one", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                  CRect(left, top, left + 190, top + 22), this, 1001);
        ok = ok && m_address.CreateEx(WS_EX_CLIENTEDGE, WC_IPADDRESSW, u"", WS_CHILD | WS_VISIBLE,
                                      CRect(left + 214, top, left + 404, top + 22), this, 1002);
        // A drop-down list's rect includes its list, hence 164 pixels of height for one visible
        // field.
        ok = ok && m_combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(left + 2, top + 36, left + 188, top + 200),
                                  this, 1003);
        ok = ok && m_slider.LoadSlider("common\\channel.bmp", "common\\thumb.bmp", left + 230, top + 38, this, 1004, theme,
                                       1, 1);
        ok = ok && m_list.CreateList("common\\header.bmp", "common\\sortarrow.bmp",
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                                     CRect(left, top + 72, left + 250, top + 212), this, 1005, theme);
        ok = ok && m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS,
                                 CRect(left + 264, top + 72, left + 404, top + 212), this, 1006);
        ok = ok && m_progress.CreateProgCtrl("common\\progress.bmp", WS_CHILD | WS_VISIBLE, left, top + 226, this, 1007);
        // The strip written at test time is used here with magenta as its key, as for the two push
        // buttons.
        ok = ok && m_check.LoadButton(checkStrip.c_str(), left + 230, top + 228, this, 1008, theme, 0xFF00FF, 1);
        ok = ok && m_link.LoadButton("Remember me", left + 250, top + 227, this, 1009, RGB(0, 0, 255), 1);
        ok = ok && m_ok.LoadButton("common\\button.bmp", left + 200, top + 256, this, IDOK, theme, 0xFF00FF, 1);
        ok = ok && m_cancel.LoadButton("common\\button.bmp", left + 274, top + 256, this, IDCANCEL, theme, 0xFF00FF, 1);
        if (!ok) return false;

        // Content is filled only once every control exists.
        m_address.SetAddress(127, 0, 0, 1);
        for (const char16_t* room : {u"Novice room", u"Open room", u"Masters"}) m_combo.AddString(room);
        m_combo.SetCurSel(1);
        m_slider.SetRange(0, 100);
        m_slider.SetPos(60);
        m_list.InsertColumn(0, u"Player", LVCFMT_LEFT, 90);
        m_list.InsertColumn(1, u"Score", LVCFMT_RIGHT, 60);
        m_list.InsertColumn(2, u"Rank", LVCFMT_CENTER, 60);
        m_list.InsertColumn(3, u"Seat", LVCFMT_LEFT, 36);
        const char16_t* rows[][4] = {{u"alice", u"1520", u"3", u"1"}, {u"bob", u"1310", u"7", u"2"},
                                     {u"carol", u"990", u"12", u"3"}, {u"dave", u"870", u"15", u"4"}};
        for (int r = 0; r < 4; ++r) {
            m_list.InsertItem(r, rows[r][0]);
            for (int c = 1; c < 4; ++c) m_list.SetItemText(r, c, rows[r][c]);
        }
        // Row 1 is selected so the test can check that it stays selected after the theme changes.
        m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        m_list.GetHeadCtrl()->SetSortColumn(1, 0);
        HTREEITEM games = m_tree.InsertItem(u"Card games");
        m_tree.InsertItem(u"Upgrade", games);
        HTREEITEM pick = m_tree.InsertItem(u"Fight the landlord", games);
        m_tree.InsertItem(u"Board games");
        // Expanding makes the children visible, so the selected leaf is drawn.
        m_tree.Expand(games, TVE_EXPAND);
        m_tree.SelectItem(pick);
        m_progress.SetRange32(0, 100);
        m_progress.SetPos(65);
        m_check.SetCheck(1);
        m_ok.SetBtnText("OK");
        m_cancel.SetBtnText("Cancel");
        return true;
    }

    COD::CODEditBox m_edit;
    COD::CODIPAddressCtrl m_address;
    COD::CODComboBox m_combo;
    COD::CODSliderCtrl m_slider;
    COD::CODListCtrl m_list;
    COD::CODTreeCtrl m_tree;
    COD::CODProgCtrl m_progress;
    COD::CODCheckButton m_check;
    COD::CODTextButton m_link;
    COD::CODNormalButton m_ok;
    COD::CODNormalButton m_cancel;
};

testsupport::Image Shot(HWND window, const std::string& name) {
    // Pending paints are handled first so the snapshot shows the finished controls.
    platform::PumpMessages();
    const std::string png = std::filesystem::absolute(std::string(KIT_INSTALL_DIR) + "/../" + name).string();
    testsupport::Image image;
    EXPECT_TRUE(platform::SnapshotWindowPng(window, png));
    EXPECT_TRUE(testsupport::ReadPng(png, &image));
    // Dropping the top byte lets pixels be compared with plain 0xRRGGBB values such as 0xFF00FF,
    // whatever alpha the PNG holds.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
    // With KIT_SNAPSHOT_DIR set, each picture is also copied there, replacing any older one.
    if (const char* keep = std::getenv("KIT_SNAPSHOT_DIR"))
        std::filesystem::copy_file(png, std::string(keep) + "/" + name, std::filesystem::copy_options::overwrite_existing);
    return image;
}

// Whether a colour is mostly green or mostly blue (the accent's hue).
bool Greenish(uint32_t p) { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 20 && ((p >> 8) & 0xFF) > (p & 0xFF) + 20; }
// Blue is the low byte and must beat both other channels by more than 20, e.g. 0x2850C8: 200 > 40
// + 20 and 200 > 80 + 20.
bool Bluish(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 20 && (p & 0xFF) > ((p >> 8) & 0xFF) + 20; }

TEST(KitDialog, EveryControlDrawsFromTheSkinAndFollowsATheme) {
    testsupport::InFolder folder(KIT_INSTALL_DIR);
    COD::RegisterKitResources();
    platform::ScopedManualClock clock;
    testsupport::ScratchDir dir("kitdlg");
    const std::string check = dir.Path("check.bmp");
    // The check strip is written as a 24-bit BMP in a scratch folder, and its path is handed to
    // Build.
    ASSERT_TRUE(testsupport::WriteFile(check, kittest::Bmp24(CheckStrip())));

    SampleDialog dlg(kGreen);
    // The dialog is created and sized before Build, since Build lays its controls out from the
    // final client rect.
    ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
    dlg.MoveWindow(40, 30, 460, 360);
    ASSERT_TRUE(dlg.Build(check));
    dlg.ShowWindow(SW_SHOW);
    dlg.m_list.SetFocus();

    // Converts a point inside a child into the dialog window's coordinates, which the whole-window
    // snapshot uses, e.g. a child 64 pixels right of the dialog's left edge with x 20 gives 84.
    auto inDialog = [&](CWnd& child, int x, int y) {
        CRect r;
        child.GetWindowRect(&r);
        CRect d;
        dlg.GetWindowRect(&d);
        return POINT{r.left - d.left + x, r.top - d.top + y};
    };
    const testsupport::Image green = Shot(dlg.m_hWnd, "kit_dialog_controls.png");
    const POINT header = inDialog(*dlg.m_list.GetHeadCtrl(), 20, 10);
    const POINT thumb = inDialog(dlg.m_slider, 0, 0);
    CRect thumbRect;
    dlg.m_slider.GetThumbRect(&thumbRect);
    // The knob sample is taken 5 right and 8 down inside the thumb rect, measured from the
    // slider's corner.
    const POINT knob{thumb.x + thumbRect.left + 5, thumb.y + thumbRect.top + 8};
    const POINT bar = inDialog(dlg.m_progress, 10, 8);
    EXPECT_TRUE(Greenish(green.at(header.x, header.y))) << std::hex << green.at(header.x, header.y);
    EXPECT_TRUE(Greenish(green.at(knob.x, knob.y))) << std::hex << green.at(knob.x, knob.y);
    // The progress picture is checked against blue even under the green theme.
    EXPECT_TRUE(Bluish(green.at(bar.x, bar.y))) << "the progress bar is blue in any theme";

    // The same three points are sampled again after the theme change.
    dlg.SendMessage(WM_RENDERTHEME, kBlue);
    const testsupport::Image blue = Shot(dlg.m_hWnd, "kit_dialog_controls_blue.png");
    EXPECT_TRUE(Bluish(blue.at(header.x, header.y))) << std::hex << blue.at(header.x, header.y);
    EXPECT_TRUE(Bluish(blue.at(knob.x, knob.y))) << std::hex << blue.at(knob.x, knob.y);
    // Exact equality: the bar's pixel must not shift at all between themes.
    EXPECT_EQ(blue.at(bar.x, bar.y), green.at(bar.x, bar.y)) << "the progress bar keeps its colours";
    EXPECT_EQ(dlg.m_edit.GetThemeColor(), kBlue);
    EXPECT_EQ(dlg.m_combo.GetThemeColor(), kBlue);
    EXPECT_TRUE(COD::CODListCtrl::IsRowSelected(dlg.m_list, 1));
    // Magenta is the key colour given to the buttons, so any magenta pixel means a key area was
    // drawn instead of being dropped.
    EXPECT_EQ(std::count(green.pixels.begin(), green.pixels.end(), 0xFF00FFu), 0) << "no key colour shows";
    EXPECT_EQ(std::count(blue.pixels.begin(), blue.pixels.end(), 0xFF00FFu), 0);
    dlg.DestroyWindow();
}

// Frames draw the title without a colour key: the shipped skin must not
// show its key colour at the title's ends or the border's corners.
TEST(KitDialog, AFrameFromTheShippedSkinShowsNoKeyColour) {
    testsupport::InFolder folder(KIT_INSTALL_DIR);
    platform::ScopedManualClock clock;
    COD::CODWndFrame frame("common\\default.ini");
    // The frame takes its pictures from the shipped INI and is created with the blue theme.
    ASSERT_TRUE(frame.Create("frame", CRect(20, 20, 820, 620), nullptr, 0, kBlue));
    frame.ShowWindow(SW_SHOW);
    const testsupport::Image shot = Shot(frame.m_hWnd, "kit_frame_shipped_skin.png");
    EXPECT_GT(frame.GetTitleRect().Height(), 0);
    EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0xFF00FFu), 0);
    // The sample sits at the middle of the title bar's width, 3 pixels below half its height.
    EXPECT_TRUE(Bluish(shot.at(shot.width / 2, frame.GetTitleRect().Height() / 2 + 3)));
    frame.DestroyWindow();
}

}  // namespace
