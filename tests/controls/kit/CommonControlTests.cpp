// The kit's skinned common controls on the headless window layer: each
// keeps the system control's behaviour and draws its own skin; tests read
// the pixels the user would see at the places the skin puts them.
#include "controls/CODComboBox.h"
#include "controls/CODEditBox.h"
#include "controls/CODIPAddressCtrl.h"
#include "controls/CODListCtrl.h"
#include "controls/CODProgCtrl.h"
#include "controls/CODSliderCtrl.h"
#include "controls/CODTreeCtrl.h"

#include "KitFixtures.h"

#include "support/ImageCompare.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kittest::Picture;

// A COLORREF as the snapshot's 0x00RRGGBB.
constexpr uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

// Matches the grey the Parent class erases with.
constexpr uint32_t kParentFill = 0xC0C0C0;

// A plain grey parent: children reflect their notifications through it.
class Parent : public CWnd {
protected:
    // Erases with a solid grey and returns 1 for WM_ERASEBKGND, so the default erase does not run;
    // every other message goes to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            CRect client;
            GetClientRect(&client);
            // For WM_ERASEBKGND the wParam is the HDC; the temporary CDC from FromHandle is
            // released by AfxDeleteTempMaps in TearDown.
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&client, RGB(0xC0, 0xC0, 0xC0));
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A picture of flat blocks: `colours[i]` fills columns [i * w, (i + 1) * w).
testsupport::Image Blocks(int w, int h, std::vector<uint32_t> colours) {
    // Example: Blocks(16, 16, {a, b, c, d}) is 64 x 16, with b filling x = 16..31 on every row.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < colours.size(); ++i)
            for (int x = 0; x < w; ++x) pixels.push_back(colours[i]);
    return Picture(w * int(colours.size()), h, pixels);
}

// The parent is a 320 x 240 visible popup at screen (40, 30). WS_CLIPCHILDREN stops its grey erase
// from painting over the children, so a snapshot shows each control's own drawing.
class KitControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kLeft, kTop, 320,
                                      240, nullptr, nullptr));
        platform::PumpMessages();
    }
    void TearDown() override {
        if (m_parent.GetSafeHwnd()) m_parent.DestroyWindow();
        platform::PumpMessages();
        AfxDeleteTempMaps();
    }

    // Writes the image as a 24-bit bitmap in the scratch folder and returns the path; a failed
    // write is recorded but the test goes on.
    std::string Bmp(const std::string& name, const testsupport::Image& image) {
        const std::string path = m_dir.Path(name);
        EXPECT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(image)));
        return path;
    }
    static POINT At(int x, int y) { return POINT{kLeft + x, kTop + y}; }
    // As in the button tests, the point is in parent client coordinates and messages are pumped
    // after the injection.
    void Mouse(platform::MouseAction action, int x, int y) {
        platform::InjectMouse(action, At(x, y));
        platform::PumpMessages();
    }
    // Where a child's client rectangle lies in the parent's client area.
    CRect ClientInParent(CWnd& child) {
        CRect r;
        child.GetClientRect(&r);
        child.ClientToScreen(&r);
        m_parent.ScreenToClient(&r);
        return r;
    }

    // The parent with its children as the user sees it now.
    testsupport::Image Snapshot(const std::string& tag = "") {
        // Pumps first so pending paints are in the picture.
        platform::PumpMessages();
        const std::string png = m_dir.Path("shot.png");
        testsupport::Image image;
        EXPECT_TRUE(platform::SnapshotWindowPng(m_parent.GetSafeHwnd(), png));
        EXPECT_TRUE(testsupport::ReadPng(png, &image));
        // Masks every pixel to 0x00RRGGBB so comparisons can use plain RGB constants.
        for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
        // The tag keeps several snapshots of one test apart in the kept folder.
        if (const char* keep = std::getenv("KIT_SNAPSHOT_DIR")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::copy_file(png, std::string(keep) + "/kit-controls-" + name + tag + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return image;
    }
    // How many pixels of `r` have `colour`.
    static int Count(const testsupport::Image& image, const CRect& r, uint32_t colour) {
        int n = 0;
        for (int y = std::max(0L, long(r.top)); y < std::min(long(image.height), long(r.bottom)); ++y)
            for (int x = std::max(0L, long(r.left)); x < std::min(long(image.width), long(r.right)); ++x)
                n += image.at(x, y) == colour;
        return n;
    }
    // True when every pixel on the outline of `r` has `colour`.
    static bool Outline(const testsupport::Image& image, const CRect& r, uint32_t colour) {
        for (int x = r.left; x < r.right; ++x)
            if (image.at(x, r.top) != colour || image.at(x, r.bottom - 1) != colour) return false;
        for (int y = r.top; y < r.bottom; ++y)
            if (image.at(r.left, y) != colour || image.at(r.right - 1, y) != colour) return false;
        return true;
    }

    static constexpr int kLeft = 40, kTop = 30;
    // The manual clock replaces real time for the duration of each test.
    platform::ScopedManualClock m_clock;
    testsupport::ScratchDir m_dir{"kitctl"};
    Parent m_parent;
};

// ---- Framed boxes ---------------------------------------------------------------------------------

TEST_F(KitControls, EditAndAddressBoxesFrameTheirClientAreaInTheirColours) {
    // Each box is checked first in kTheme, then after a switch to kOther.
    constexpr COLORREF kTheme = RGB(20, 120, 200), kOther = RGB(200, 60, 10);
    // Each case makes its control, sets its theme and gives the colours expected one and two
    // pixels outside the client area. The edit wants the theme at one pixel and white at two; the
    // address box wants pure red at one and the theme at two.
    struct Case {
        const char* name;
        std::function<CWnd*(CWnd* parent)> make;
        std::function<void(CWnd*, COLORREF)> setTheme;
        // The colours at one and two pixels outside the client area, for a theme.
        std::function<std::pair<uint32_t, uint32_t>(COLORREF)> expected;
    };
    COD::CODEditBox edit;
    COD::CODIPAddressCtrl address;
    const Case cases[] = {
        {"edit",
         [&](CWnd* p) {
             // WS_EX_CLIENTEDGE gives the box a border, so its client area lies inside the rings
             // the test reads.
             edit.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", WS_CHILD | WS_VISIBLE, CRect(20, 20, 140, 44), p, 11);
             return &edit;
         },
         [&](CWnd*, COLORREF c) { edit.SetThemeColor(c); },
         [](COLORREF c) { return std::make_pair(Rgb(c), 0xFFFFFFu); }},
        {"address",
         [&](CWnd* p) {
             address.CreateEx(WS_EX_CLIENTEDGE, WC_IPADDRESSW, u"", WS_CHILD | WS_VISIBLE, CRect(20, 80, 180, 104), p,
                              12);
             return &address;
         },
         [&](CWnd*, COLORREF c) { address.SetThemeColor(c); },
         [](COLORREF c) { return std::make_pair(0xFF0000u, Rgb(c)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd* box = c.make(&m_parent);
        ASSERT_NE(box->GetSafeHwnd(), nullptr);
        c.setTheme(box, kTheme);
        // The client rectangle is taken once; the same rings are checked after the theme change
        // and after typing.
        CRect client = ClientInParent(*box);
        testsupport::Image shot = Snapshot(c.name);
        CRect one = client, two = client;
        one.InflateRect(1, 1);
        two.InflateRect(2, 2);
        EXPECT_TRUE(Outline(shot, one, c.expected(kTheme).first));
        EXPECT_TRUE(Outline(shot, two, c.expected(kTheme).second));

        // A theme change through the message reframes it.
        box->SendMessage(WM_RENDERTHEME, kOther);
        shot = Snapshot(c.name);
        EXPECT_TRUE(Outline(shot, one, c.expected(kOther).first));
        EXPECT_TRUE(Outline(shot, two, c.expected(kOther).second));

        // Still the system's box: it takes the focus and typed text, and a
        // repaint for the focus keeps the frame.
        box->SetFocus();
        platform::InjectText(u"12");
        shot = Snapshot(c.name);
        EXPECT_TRUE(Outline(shot, one, c.expected(kOther).first));
        EXPECT_TRUE(Outline(shot, two, c.expected(kOther).second));
    }
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"12"));
    DWORD ip = 0;
    address.GetAddress(ip);
    // In the address box the two digits land in the first field, so it reads 12.
    EXPECT_EQ(FIRST_IPADDRESS(ip), 12u);
}

TEST_F(KitControls, ComboBoxDrawsItsEdgeAndTheArrowCellOfItsPicture) {
    // Four 16-pixel cells: the box shows the one at x = 16.
    const std::string arrow = Bmp("arrow.bmp", Blocks(16, 16, {0x102030, 0x30C060, 0x803020, 0x606060}));
    COD::CODComboBox combo;
    // An empty path returns 0; the real picture returns 1.
    EXPECT_EQ(combo.LoadDropArrowFromBitmap(""), 0);
    ASSERT_EQ(combo.LoadDropArrowFromBitmap(arrow.c_str()), 1);
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(30, 30, 190, 200), &m_parent, 21));
    combo.AddString(u"first");
    combo.AddString(u"second");
    combo.SetCurSel(0);
    // RGB(0, 90, 180) appears in the snapshot as 0x005AB4.
    combo.SetThemeColor(RGB(0, 90, 180));

    // For the combo box the client rectangle itself carries the theme outline, with a white
    // outline one pixel inside.
    const CRect edge = ClientInParent(combo);
    testsupport::Image shot = Snapshot();
    EXPECT_TRUE(Outline(shot, edge, 0x005AB4)) << "the theme colour on the client edge";
    CRect white = edge;
    white.DeflateRect(1, 1);
    EXPECT_TRUE(Outline(shot, white, 0xFFFFFF)) << "white one pixel inside";
    // The arrow box is SM_CXHTHUMB wide and ends one pixel in from the white ring's right edge. It
    // starts one pixel below the ring's top and is cut to at most 16 rows, the picture's height.
    const int thumb = ::GetSystemMetrics(SM_CXHTHUMB);
    CRect cell(white.right - 1 - thumb, white.top + 1, white.right - 1, white.bottom - 1);
    cell.bottom = std::min<LONG>(cell.bottom, cell.top + 16);
    // Every pixel of that box is the second cell's colour, and the first cell's colour appears
    // nowhere in the control.
    EXPECT_EQ(Count(shot, cell, 0x30C060), cell.Width() * cell.Height()) << "the second cell, right-aligned";
    EXPECT_EQ(Count(shot, edge, 0x102030), 0);

    // The system behaviour stays: the keyboard moves the selection.
    combo.SetFocus();
    // On a drop list VK_DOWN moves the selection from 0 to 1 without opening the list.
    testsupport::PressKey(VK_DOWN);
    platform::PumpMessages();
    EXPECT_EQ(combo.GetCurSel(), 1);
    shot = Snapshot();
    EXPECT_TRUE(Outline(shot, edge, 0x005AB4)) << "still framed after the change";
    EXPECT_EQ(Count(shot, cell, 0x30C060), cell.Width() * cell.Height());

    // Without an arrow picture the frame alone is drawn.
    COD::CODComboBox plain;
    // A missing arrow file returns 0 and leaves the arrow picture invalid.
    EXPECT_EQ(plain.LoadDropArrowFromBitmap(m_dir.Path("none.bmp").c_str()), 0);
    EXPECT_FALSE(plain.GetDropArrow().IsValidate());
}

// ---- Slider -------------------------------------------------------------------------------------------

TEST_F(KitControls, SliderIsSizedFromItsPicturesAndDrawsThemAtTheSystemPlaces) {
    // The channel is 120 x 4 in one colour.
    const std::string channel = Bmp("channel.bmp", Blocks(120, 4, {0x2050A0}));
    // A thumb with a magenta middle column: the channel shows through.
    std::vector<uint32_t> thumbPixels;
    // The thumb is 11 x 16 with column 5 in the 0xFF00FF key colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 11; ++x) thumbPixels.push_back(x == 5 ? 0xFF00FF : 0xD04010);
    const std::string thumb = Bmp("thumb.bmp", Picture(11, 16, thumbPixels));

    COD::CODSliderCtrl missing;
    // If either picture is missing, LoadSlider returns 0 and no window is made.
    EXPECT_EQ(missing.LoadSlider("", thumb.c_str(), 0, 0, &m_parent, 30, 0, 1, 1), 0);
    EXPECT_EQ(missing.LoadSlider(channel.c_str(), m_dir.Path("none.bmp").c_str(), 0, 0, &m_parent, 30, 0, 1, 1), 0);
    EXPECT_EQ(missing.GetSafeHwnd(), nullptr);

    COD::CODSliderCtrl across, down;
    // The last argument is 1 for the horizontal slider and 0 for the vertical one.
    ASSERT_EQ(across.LoadSlider(channel.c_str(), thumb.c_str(), 20, 20, &m_parent, 31, 0, 1, 1), 1);
    ASSERT_EQ(down.LoadSlider(channel.c_str(), thumb.c_str(), 200, 20, &m_parent, 32, 0, 1, 0), 1);
    CRect r;
    across.GetWindowRect(&r);
    // Horizontal: the channel's width by the taller of the two heights, 120 x max(4, 16) = 120 x
    // 16.
    EXPECT_EQ(r.Size(), CSize(120, 16)) << "channel width x the taller picture";
    EXPECT_EQ(across.GetStyle() & TBS_VERT, 0u);
    down.GetWindowRect(&r);
    // Vertical: 120 + 10 = 130 wide by 4 + 10 = 14 high, and the style gains TBS_VERT and
    // TBS_NOTICKS.
    EXPECT_EQ(r.Size(), CSize(120 + 10, 4 + 10)) << "the wider picture + 10 x the channel + 10";
    EXPECT_EQ(down.GetStyle() & (TBS_VERT | TBS_NOTICKS), DWORD(TBS_VERT | TBS_NOTICKS));

    across.SetRange(0, 100);
    across.SetPos(50);
    // Invalidated after SetPos so the snapshot shows the thumb at 50.
    across.Invalidate();
    const testsupport::Image shot = Snapshot();
    CRect ch, th;
    across.GetChannelRect(&ch);
    across.GetThumbRect(&th);
    // The channel and thumb rectangles are in slider client coordinates; `o` moves them into the
    // snapshot.
    const POINT o = ClientInParent(across).TopLeft();
    EXPECT_EQ(shot.at(o.x + ch.left, o.y + ch.top), 0x2050A0u) << "the channel at its rectangle";
    EXPECT_EQ(shot.at(o.x + th.left, o.y + th.top), 0xD04010u) << "the thumb at its rectangle";
    // th.left + 5 is the thumb's key column, so on the channel's top row the channel colour shows
    // through it.
    EXPECT_EQ(shot.at(o.x + th.left + 5, o.y + ch.top), 0x2050A0u) << "the channel under the thumb's key";

    // Still the system's slider: a click beside the thumb pages towards it.
    Mouse(platform::MouseAction::LeftDown, o.x + ch.right - 3, o.y + ch.top + 1);
    Mouse(platform::MouseAction::LeftUp, o.x + ch.right - 3, o.y + ch.top + 1);
    EXPECT_GT(across.GetPos(), 50);
}

// ---- Header and list ----------------------------------------------------------------------------------

constexpr uint32_t kCellColour = 0x2060A0, kAscending = 0xF0E010, kDescending = 0x10E0F0;

// Adds the header pictures to each list test: a cell 8 x 20 in kCellColour and a 12 x 6 arrow
// strip made of two 6 x 6 cells.
class KitList : public KitControls {
protected:
    void SetUp() override {
        KitControls::SetUp();
        m_cell = Bmp("cell.bmp", Blocks(8, 20, {kCellColour}));
        // Two 6 x 6 cells with a magenta corner each.
        std::vector<uint32_t> arrow;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) arrow.push_back((x % 6 == 0 && y == 0) ? 0xFF00FF : x < 6 ? kAscending : kDescending);
        m_arrow = Bmp("arrow.bmp", Picture(12, 6, arrow));
    }
    // Creates the list with columns of `widths` and three rows.
    void MakeList(COD::CODListCtrl& list, const std::vector<int>& widths) {
        // CreateList takes both pictures and returns 1 on success; three rows all labelled "row"
        // are added after the columns.
        ASSERT_EQ(list.CreateList(m_cell.c_str(), m_arrow.c_str(), WS_CHILD | WS_VISIBLE | LVS_REPORT,
                                  CRect(10, 10, 300, 200), &m_parent, 40, 0),
                  1);
        for (size_t i = 0; i < widths.size(); ++i)
            list.InsertColumn(int(i), (u"C" + std::u16string(1, char16_t(u'0' + i))).c_str(), LVCFMT_LEFT, widths[i]);
        for (int row = 0; row < 3; ++row) list.InsertItem(row, u"row");
    }
    // Which arrow cell column `column` shows: 0, 1, or -1 for none.
    int ArrowOn(const testsupport::Image& shot, COD::CODListCtrl& list, int column) {
        CRect item;
        list.GetHeadCtrl()->GetItemRect(column, &item);
        const POINT o = ClientInParent(*list.GetHeadCtrl()).TopLeft();
        // The middle of the arrow cell at (right - 10, 3).
        const uint32_t p = shot.at(o.x + item.right - 10 + 3, o.y + 3 + 3);
        // The sample lands 3 pixels into the cell, clear of its magenta corner. Any colour other
        // than the two arrow colours, such as the header cell, means no arrow.
        return p == kAscending ? 0 : p == kDescending ? 1 : -1;
    }

    std::string m_cell, m_arrow;
};

// Reading the table: a fresh list sorts on column 3 and shows the second (descending) cell there.
// SetSortColumn(column, 1) shows the first cell and (column, 0) the second. A 10-pixel column
// shows no arrow, while an 11-pixel one does.
TEST_F(KitList, HeaderArrowOnlyOnTheSortColumnWiderThanTenPixels) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        int sortColumn;  // -1: as constructed
        int ascending;
        std::vector<int> arrows;  // per column
    };
    const Case cases[] = {
        {"column 3 until told otherwise", {50, 50, 50, 50}, -1, 0, {-1, -1, -1, 1}},
        {"ascending shows the first cell", {50, 50, 50, 50}, 1, 1, {-1, 0, -1, -1}},
        {"descending shows the second", {50, 50, 50, 50}, 0, 0, {1, -1, -1, -1}},
        {"ten pixels is too narrow", {50, 10, 50, 50}, 1, 1, {-1, -1, -1, -1}},
        {"eleven is wide enough", {50, 11, 50, 50}, 1, 0, {-1, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COD::CODListCtrl list;
        MakeList(list, c.widths);
        ASSERT_NE(list.GetHeadCtrl()->GetSafeHwnd(), nullptr);
        // Every fresh list reports column 3 before anything is changed.
        EXPECT_EQ(list.GetHeadCtrl()->GetSortColumn(), 3);
        if (c.sortColumn >= 0) list.GetHeadCtrl()->SetSortColumn(c.sortColumn, c.ascending);
        const testsupport::Image shot = Snapshot();
        for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(ArrowOn(shot, list, int(i)), c.arrows[i]) << "column " << i;
        // Destroyed so the next case's list, made with the same id and place, is the only one in
        // the snapshot.
        list.DestroyWindow();
    }
}

TEST_F(KitList, HeaderItemsAreTheStretchedCellWithWhiteTextAndAPressedEdge) {
    COD::CODListCtrl list;
    MakeList(list, {80, 60, 100});
    COD::CODHeaderCtrl& header = *list.GetHeadCtrl();
    // CreateList turns on full-row selection.
    EXPECT_NE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT, 0u);
    CRect item;
    header.GetItemRect(0, &item);
    const POINT o = ClientInParent(header).TopLeft();
    testsupport::Image shot = Snapshot("-normal");
    // The first header item's top 20 rows (the cell picture's height) in snapshot coordinates.
    const CRect first(o.x + item.left, o.y + item.top, o.x + item.right, o.y + item.top + 20);
    // More than half of the item is the stretched cell colour, and some pixels are the white
    // column text.
    EXPECT_GT(Count(shot, first, kCellColour), first.Width() * first.Height() / 2);
    EXPECT_GT(Count(shot, first, 0xFFFFFF), 0) << "the white column text";
    // Past the last column the header continues with its cell.
    CRect client;
    header.GetClientRect(&client);
    // Two pixels in from the header's right edge lie past the three columns (80 + 60 + 100 = 240),
    // where the cell still fills the header.
    EXPECT_EQ(shot.at(o.x + client.right - 2, o.y + 10), kCellColour);

    // Pressed under the mouse: a sunken edge, the cell's edge colour top-left.
    Mouse(platform::MouseAction::LeftDown, first.left + 20, first.top + 10);
    shot = Snapshot("-pressed");
    EXPECT_EQ(shot.at(first.left, first.top + 10), kCellColour);
    EXPECT_EQ(shot.at(first.right - 1, first.top + 10), 0xFFFFFFu) << "white bottom-right";
    EXPECT_EQ(shot.at(first.left + 10, first.bottom - 1), 0xFFFFFFu);
    Mouse(platform::MouseAction::LeftUp, first.left + 20, first.top + 10);
    shot = Snapshot("-released");
    // After the release the right edge is the cell colour again.
    EXPECT_EQ(shot.at(first.right - 1, first.top + 10), kCellColour);
}

TEST_F(KitList, SelectedRowIsDrawnInTheKitColoursAndStaysSelected) {
    COD::CODListCtrl list;
    MakeList(list, {120, 120});
    // RGB(250, 240, 200) is the 0xFAF0C8 read below the rows.
    list.SetBkColor(RGB(250, 240, 200));
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetFocus();
    testsupport::Image shot = Snapshot();
    // Snapshot has pumped the paint, so these checks see the state after the list's custom
    // drawing.
    EXPECT_TRUE(COD::CODListCtrl::IsRowSelected(list, 1)) << "after a custom-draw cycle";
    EXPECT_TRUE(COD::CODListCtrl::IsRowHighlighted(list, 1));
    EXPECT_FALSE(COD::CODListCtrl::IsRowSelected(list, 0));

    auto rowIn = [&](int row) {
        CRect r;
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        const POINT o = ClientInParent(list).TopLeft();
        r.OffsetRect(o.x, o.y);
        return r;
    };
    // The system highlight colour must not appear anywhere in the selected row.
    const uint32_t highlight = Rgb(::GetSysColor(COLOR_HIGHLIGHT));
    const CRect selected = rowIn(1), plain = rowIn(0);
    // Over half of row 1 is kSelectedBack with some kSelectedText, while row 0 has none of the
    // selection background.
    EXPECT_GT(Count(shot, selected, Rgb(COD::CODListCtrl::kSelectedBack)), selected.Width() * selected.Height() / 2);
    EXPECT_GT(Count(shot, selected, Rgb(COD::CODListCtrl::kSelectedText)), 0) << "text in the kit's colour";
    EXPECT_EQ(Count(shot, selected, highlight), 0) << "never the system highlight";
    EXPECT_EQ(Count(shot, plain, Rgb(COD::CODListCtrl::kSelectedBack)), 0);
    // Below the rows: the list's own background.
    const CRect area = ClientInParent(list);
    EXPECT_EQ(shot.at(area.left + 5, area.bottom - 5), 0xFAF0C8u);

    // A click selects another row; it is drawn the same way.
    const CRect third = rowIn(2);
    // A click inside row 2 moves the single selection there, and row 1 loses the kit colours.
    Mouse(platform::MouseAction::LeftDown, third.left + 30, third.top + 3);
    Mouse(platform::MouseAction::LeftUp, third.left + 30, third.top + 3);
    shot = Snapshot();
    EXPECT_TRUE(COD::CODListCtrl::IsRowSelected(list, 2));
    EXPECT_FALSE(COD::CODListCtrl::IsRowSelected(list, 1));
    EXPECT_GT(Count(shot, third, Rgb(COD::CODListCtrl::kSelectedBack)), third.Width() * third.Height() / 2);
    EXPECT_EQ(Count(shot, rowIn(1), Rgb(COD::CODListCtrl::kSelectedBack)), 0);

    // EnableHighlighting with true makes row 0 selected; with false it clears its highlight.
    COD::CODListCtrl::EnableHighlighting(list, 0, true);
    EXPECT_TRUE(COD::CODListCtrl::IsRowSelected(list, 0));
    COD::CODListCtrl::EnableHighlighting(list, 0, false);
    EXPECT_FALSE(COD::CODListCtrl::IsRowHighlighted(list, 0));
}

TEST_F(KitList, ListCreationFailsWithoutItsHeaderPictures) {
    struct Case {
        const char* name;
        std::string cell;
    };
    // Each case must fail: an empty path, a missing file, and a path of 128 bytes.
    const Case cases[] = {
        {"no cell picture", ""},
        {"a cell picture that is not there", m_dir.Path("none.bmp")},
        {"a path longer than 127 bytes", std::string(128, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COD::CODListCtrl list;
        EXPECT_EQ(list.CreateList(c.cell.c_str(), m_arrow.c_str(), WS_CHILD | LVS_REPORT, CRect(0, 0, 100, 100),
                                  &m_parent, 41, 0),
                  0);
        // A failed CreateList leaves no window.
        EXPECT_EQ(list.GetSafeHwnd(), nullptr);
    }
}

// ---- Tree ------------------------------------------------------------------------------------------------

TEST_F(KitControls, TreeShowsItsSelectionColourOnlyWithTheFocus) {
    COD::CODTreeCtrl tree;
    // Create also makes an image list and sets it as the tree's normal image list.
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES, CRect(10, 10, 200, 200), &m_parent, 50));
    EXPECT_NE(tree.GetImages().GetSafeHandle(), nullptr);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(tree.SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL)), tree.GetImages().GetSafeHandle());
    // In the checks below the first colour (0xFFC878) fills the selected row and the second
    // (0xF0FFF0) is the background.
    tree.SetCtrlColor(RGB(255, 200, 120), RGB(240, 255, 240));
    HTREEITEM first = tree.InsertItem(u"first");
    HTREEITEM second = tree.InsertItem(u"second");
    tree.SelectItem(second);

    // Another child takes the focus so the tree is first drawn unfocused.
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(210, 10, 300, 30), &m_parent, 51));
    other.SetFocus();
    const CRect area = ClientInParent(tree);
    // A point 2 pixels in from the tree's right edge on an item's middle row, far from its text,
    // where only a fill spanning the row can show.
    auto rowRight = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, TRUE);
        return POINT{area.right - 2, area.top + (r.top + r.bottom) / 2};
    };
    // Without the focus the selected row shows only the background at that point.
    testsupport::Image shot = Snapshot("-unfocused");
    POINT p = rowRight(second);
    EXPECT_EQ(shot.at(p.x, p.y), 0xF0FFF0u) << "the background without the focus";

    tree.SetFocus();
    shot = Snapshot("-focused");
    // With the focus the selected row is filled right across the client; the other row keeps the
    // background.
    EXPECT_EQ(shot.at(p.x, p.y), 0xFFC878u) << "the selected row filled across the client";
    p = rowRight(first);
    EXPECT_EQ(shot.at(p.x, p.y), 0xF0FFF0u);
    CRect text;
    tree.GetItemRect(second, &text, TRUE);
    text.OffsetRect(area.left, area.top);
    // The item's text is drawn over the fill in the window text colour.
    EXPECT_GT(Count(shot, text, Rgb(::GetSysColor(COLOR_WINDOWTEXT))), 0) << "its text redrawn";

    // Still the system's tree: the keyboard moves the selection.
    testsupport::PressKey(VK_UP);
    shot = Snapshot("-moved");
    EXPECT_EQ(tree.GetSelectedItem(), first);
    EXPECT_EQ(shot.at(p.x, p.y), 0xFFC878u);
}

// ---- Progress bar ------------------------------------------------------------------------------------------

TEST(KitProgress, FilledWidthIsTheShareOfTheClientTruncated) {
    // Reading the table: filled = width x (pos - lower) / (upper - lower), truncated. 22 x 1/3 =
    // 7.33 gives 7; (-5 + 10) / 20 x 40 gives 10. An empty range (5..5) or a reversed one (10..0)
    // gives 0.
    struct Case {
        int pos, lower, upper, width, filled;
    };
    const Case cases[] = {
        {0, 0, 100, 22, 0}, {50, 0, 100, 22, 11}, {100, 0, 100, 22, 22}, {1, 0, 3, 22, 7},
        {-5, -10, 10, 40, 10}, {5, 5, 5, 22, 0}, {7, 10, 0, 22, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COD::CODProgCtrl::FilledWidth(c.pos, c.lower, c.upper, c.width), c.filled)
            << c.pos << " in " << c.lower << ".." << c.upper;
}

TEST_F(KitControls, ProgressBarRejectsPositionsItCannotShowAndFillsFromItsLowerHalf) {
    constexpr uint32_t kTrack = 0xB0B0B0, kBar = 0x3070E0;
    std::vector<uint32_t> pixels;
    // The bar picture is 20 x 8: the top 4 rows are the track and the bottom 4 the bar colour.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) pixels.push_back(y < 4 ? kTrack : kBar);
    const std::string bar = Bmp("bar.bmp", Picture(20, 8, pixels));
    COD::CODProgCtrl progress;
    // A missing picture returns 0; the real one returns 1.
    EXPECT_EQ(progress.CreateProgCtrl(m_dir.Path("none.bmp").c_str(), WS_CHILD, 0, 0, &m_parent, 60), 0);
    ASSERT_EQ(progress.CreateProgCtrl(bar.c_str(), WS_CHILD | WS_VISIBLE, 30, 40, &m_parent, 61), 1);
    CRect r;
    progress.GetWindowRect(&r);
    // 20 + 2 = 22 wide and 8 / 2 + 2 = 6 high.
    EXPECT_EQ(r.Size(), CSize(22, 6)) << "the picture's width + 2 x half its height + 2";
    progress.SetBKColor(RGB(255, 255, 255));
    progress.SetRange32(0, 100);

    const CRect area = ClientInParent(progress);
    // Counts the unbroken run of bar colour from the left along client row 1.
    auto filled = [&](const testsupport::Image& shot) {
        int n = 0;
        while (n < area.Width() && shot.at(area.left + n, area.top + 1) == kBar) ++n;
        return n;
    };
    testsupport::Image shot = Snapshot("-lower");
    EXPECT_EQ(filled(shot), 0) << "at the lower bound only the track";
    EXPECT_EQ(shot.at(area.left, area.top + 1), kTrack);
    // x = 20, beside the 20-pixel picture, shows the white set by SetBKColor.
    EXPECT_EQ(shot.at(area.left + 20, area.top + 1), 0xFFFFFFu) << "the background beside the picture";

    progress.SetPos(50);
    EXPECT_EQ(progress.GetPos(), 50);
    shot = Snapshot("-half");
    // 50 of 0..100 across 22 pixels gives 11; pixel 11 is the track again.
    EXPECT_EQ(filled(shot), 11);
    EXPECT_EQ(shot.at(area.left + 11, area.top + 1), kTrack);

    struct Rejected {
        const char* name;
        int low, high, pos;
    };
    // An out-of-range position, an empty range and a reversed range must each leave the position
    // unchanged.
    const Rejected rejected[] = {
        {"outside above", 0, 100, 101}, {"outside below", 0, 100, -1},
        {"empty range", 50, 50, 50},    {"reversed range", 100, 0, 20},
    };
    for (const Rejected& c : rejected) {
        SCOPED_TRACE(c.name);
        // Each case restarts from 0..100 at 50, so `before` is a known position when the range
        // under test is set.
        progress.SetRange32(0, 100);
        progress.SetPos(50);
        progress.SetRange32(c.low, c.high);
        const int before = progress.GetPos();
        progress.SetPos(c.pos);
        EXPECT_EQ(progress.GetPos(), before);
    }
    // A theme change leaves the bar's colours alone.
    progress.SetRange32(0, 100);
    progress.SetPos(100);
    progress.SendMessage(WM_RENDERTHEME, RGB(0, 200, 0));
    shot = Snapshot("-full");
    // FilledWidth would give 22 at full range, but the bar picture is only 20 wide, so the run of
    // bar colour stops at 20 in the theme's colour-free bar.
    EXPECT_EQ(filled(shot), 20) << "the picture's width of bar";
}

}  // namespace
