// Menus: handle operations, templates by id, and TrackPopupMenu driven by
// keys and clicks through the modal hook.
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::classlib::MenuItem;

constexpr UINT kRoomMenu = 139;
constexpr UINT kInvite = 32776, kSit = 32777, kStand = 32778, kLeave = 32779;

void RegisterRoomMenu() {
    // The function-local static runs the registration once per process, however many tests call
    // SetUp.
    static const bool done = [] {
        // The top level holds one pop-up, Room, whose positions are Invite 0, separator 1, the
        // Seat cascade 2 and Leave 3. The tests reach items by these positions.
        platform::classlib::RegisterMenu(nullptr, kRoomMenu, {
            MenuItem{u"Room", 0, 0, {
                MenuItem{u"&Invite\tCtrl+I", kInvite, 0, {}},
                MenuItem{u"", 0, MF_SEPARATOR, {}},
                MenuItem{u"Seat", 0, 0, {
                    MenuItem{u"Sit down", kSit, 0, {}},
                    MenuItem{u"Stand up", kStand, MF_GRAYED, {}},
                }},
                MenuItem{u"Leave", kLeave, MF_CHECKED, {}},
            }},
        });
        return true;
    }();
    (void)done;
}

// This is the window TrackPopupMenu sends its pick to when TPM_RETURNCMD is not given. It records
// each command id in the order it arrives.
class OwnerWnd : public CWnd {
public:
    std::vector<UINT> commands;
    void OnCommandRange(UINT id) { commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnerWnd, CWnd)
    ON_COMMAND_RANGE(32700, 32899, OnCommandRange)
END_MESSAGE_MAP()

void Pump() {
    // Dispatches whatever is queued, so a WM_COMMAND posted by a closed menu reaches OwnerWnd
    // before commands is checked.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

using testsupport::PressKey;

// The centre of item `index` of an open menu window (items 22 pixels high,
// separators 9, inside a 2-pixel edge).
POINT ItemCenter(HWND menuWnd, const std::vector<bool>& separators, size_t index) {
    RECT r;
    GetWindowRect(menuWnd, &r);
    int y = r.top + 2;
    // Example: for Seat at index 2 of Room (separators {false, true, false, false}), y is top + 2
    // + 22 + 9 = top + 33, and the returned centre is at top + 44.
    for (size_t i = 0; i < index; ++i) y += separators[i] ? 9 : 22;
    return POINT{(r.left + r.right) / 2, y + 11};
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRoomMenu();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
        owner.SetFocus();
        ASSERT_TRUE(menu.LoadMenu(kRoomMenu));
    }
    void TearDown() override {
        // The hook is cleared first because the lambdas the tests install capture their locals by
        // reference and must not run after the test has returned.
        platform::SetModalHook(nullptr);
        owner.DestroyWindow();
        // Frees the thread's temporary wrapper objects created during the test, such as the menus
        // GetSubMenu hands out.
        AfxDeleteTempMaps();
    }
    OwnerWnd owner;
    CMenu menu;
};

TEST_F(MenuTest, TemplatesBuildMenusThatCanBeEdited) {
    CMenu* room = menu.GetSubMenu(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetMenuItemCount(), 4u);
    EXPECT_EQ(room->GetMenuItemID(0), kInvite);
    EXPECT_EQ(room->GetMenuItemID(2), static_cast<UINT>(-1));  // a pop-up
    EXPECT_NE(room->GetSubMenu(2), nullptr);
    EXPECT_TRUE(menu.GetMenuState(kStand, MF_BYCOMMAND) & MF_GRAYED);  // found inside the cascade
    CString text;
    room->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text.str(), u"&Invite\tCtrl+I");

    EXPECT_TRUE(room->ModifyMenu(3, MF_BYPOSITION | MF_STRING, kLeave, u"Leave now"));
    room->GetMenuString(kLeave, text, MF_BYCOMMAND);
    EXPECT_EQ(text.str(), u"Leave now");
    // EnableMenuItem answers the item's previous state, which is 0 while the item was still
    // enabled.
    EXPECT_EQ(room->EnableMenuItem(kInvite, MF_GRAYED), 0u);
    EXPECT_EQ(room->GetMenuState(kInvite, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

    HMENU seat = ::GetSubMenu(*room, 2);
    // After the removal, the positions are Invite 0, separator 1 and Leave 2. The appended Seat
    // therefore takes position 3, which DeleteMenu then removes.
    EXPECT_TRUE(room->RemoveMenu(2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(seat));  // removed, not destroyed
    EXPECT_TRUE(room->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(seat), u"Seat"));
    EXPECT_TRUE(room->DeleteMenu(3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(seat));  // deleted with its item
    EXPECT_FALSE(room->DeleteMenu(99, MF_BYPOSITION));
    // An id with no registered template loads nothing.
    EXPECT_EQ(LoadMenuW(nullptr, 4242), nullptr);
}

TEST_F(MenuTest, ACascadedItemPickedByKeysReachesTheOwner) {
    // The hook presses one of these keys each time the menu loop waits.
    const UINT keys[] = {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN, VK_UP, VK_RETURN};
    size_t next = 0;
    std::vector<size_t> openLevels;
    platform::SetModalHook([&](HWND) {
        // Records how many menu windows are open before each key: 1 while only Room is open, and 2
        // once the cascade has opened.
        openLevels.push_back(platform::OpenMenuWindows().size());
        // Ends the test if the loop waits more often than there are keys.
        ASSERT_LT(next, std::size(keys));
        PressKey(keys[next++]);
    });
    // Enter on the grey "Stand up" does nothing; Up then Enter picks "Sit down".
    EXPECT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 100, 100, &owner));
    // Every menu window is closed by the time TrackPopupMenu returns.
    EXPECT_TRUE(platform::OpenMenuWindows().empty());
    Pump();
    EXPECT_EQ(owner.commands, std::vector<UINT>{kSit});
    EXPECT_EQ(openLevels.front(), 1u);
    EXPECT_EQ(openLevels.back(), 2u);
}

TEST_F(MenuTest, ACascadedItemPickedByClicks) {
    int step = 0;
    platform::SetModalHook([&](HWND) {
        std::vector<HWND> open = platform::OpenMenuWindows();
        switch (step++) {
        case 0: platform::InjectClick(ItemCenter(open[0], {false, true, false, false}, 2)); break;  // "Seat"
        // Item 1 of the cascade is the grey Stand up. The click picks nothing and the loop waits
        // again, so step 2 runs with both windows still open.
        case 1: ASSERT_EQ(open.size(), 2u); platform::InjectClick(ItemCenter(open[1], {false, false}, 1)); break;
        case 2: platform::InjectClick(ItemCenter(open[1], {false, false}, 0)); break;  // "Sit down"
        default: FAIL() << "menu still open";
        }
    });
    // With TPM_RETURNCMD, the call answers the picked id itself.
    UINT picked = static_cast<UINT>(::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RETURNCMD, 50, 60, 0, owner.m_hWnd, nullptr));
    EXPECT_EQ(picked, kSit);
    Pump();
    EXPECT_TRUE(owner.commands.empty());  // TPM_RETURNCMD posts nothing
}

TEST_F(MenuTest, EscapeAndOutsideClicksDismiss) {
    struct Case { std::function<void()> act; };
    const Case cases[] = {
        {[] { PressKey(VK_ESCAPE); }},
        {[] { platform::InjectClick(POINT{600, 450}); }},
    };
    for (const Case& c : cases) {
        // Each pass installs a fresh hook before the menu opens, so the hook acts on the current
        // case only.
        platform::SetModalHook([&](HWND) { c.act(); });
        // A dismissed menu answers 0 under TPM_RETURNCMD.
        EXPECT_EQ(::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RETURNCMD, 10, 10, 0, owner.m_hWnd, nullptr), 0);
    }
}

// Opened by a right click in the screen's corner (the tray icon's), the
// menu opens to the point's left and above it, as Windows opens it, so the
// release of that click lands outside it and picks nothing; the next
// click on an item does.
TEST_F(MenuTest, AMenuOpenedInTheScreensCornerLeavesThePointOutsideIt) {
    // The point lies four pixels in from the screen's bottom-right corner, so a menu opened to its
    // right or below it would not fit.
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 4, GetSystemMetrics(SM_CYSCREEN) - 4};
    int step = 0;
    RECT opened{};
    platform::SetModalHook([&](HWND) {
        std::vector<HWND> open = platform::OpenMenuWindows();
        ASSERT_FALSE(open.empty());
        switch (step++) {
        case 0:
            // The rectangle is taken while the menu is still open, for the edge checks made after
            // it closes.
            GetWindowRect(open[0], &opened);
            // Only the button's release is injected. The menu must stay open after it, because
            // step 1 needs a further wait.
            platform::InjectMouse(platform::MouseAction::RightUp, corner);
            break;
        case 1: platform::InjectClick(ItemCenter(open[0], {false, true, false, false}, 0)); break;  // "Invite"
        default: FAIL() << "menu still open";
        }
    });
    const UINT picked = static_cast<UINT>(::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                           corner.x, corner.y, 0, owner.m_hWnd, nullptr));
    EXPECT_EQ(picked, kInvite) << "the release in the corner picked the item under it";
    // Win32 rectangles exclude their right and bottom edges, so a right edge equal to corner.x
    // leaves the point just outside the menu.
    EXPECT_EQ(opened.right, corner.x);
    EXPECT_EQ(opened.bottom, corner.y);
}

TEST_F(MenuTest, ScriptedAnswersSkipTheWindow) {
    // One answer is used per TrackPopupMenu call. kLeave comes first; then 0 means nothing was
    // picked, and that call returns FALSE.
    platform::SetTrackPopupMenuAnswers({kLeave, 0});
    // The scripted answers replace the window entirely, so the modal loop must never wait.
    platform::SetModalHook([](HWND) { FAIL() << "no menu window expected"; });
    EXPECT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(0, 0, 0, &owner));
    EXPECT_FALSE(menu.GetSubMenu(0)->TrackPopupMenu(0, 0, 0, &owner));
    Pump();
    EXPECT_EQ(owner.commands, std::vector<UINT>{kLeave});
}

}  // namespace

namespace {

// The colour dialog: a click on a swatch then OK answers that colour;
// Cancel keeps the initial one; the initial colour starts selected.
TEST(ColorDialogTest, PicksBySwatchAndCancelKeepsTheInitialColour) {
    // A swatch of -1 means no swatch is clicked, so the first wait goes straight to OK or Cancel.
    struct Case { COLORREF initial; int swatch; bool ok; COLORREF expected; INT_PTR result; };
    const Case cases[] = {
        {RGB(1, 2, 3), 8, true, CColorDialog::kBasicColors[8], IDOK},
        {RGB(1, 2, 3), 8, false, RGB(1, 2, 3), IDCANCEL},
        {CColorDialog::kBasicColors[5], -1, true, CColorDialog::kBasicColors[5], IDOK},
    };
    for (const Case& c : cases) {
        CColorDialog dlg(c.initial, CC_RGBINIT);
        int step = 0;
        platform::SetModalHook([&](HWND modal) {
            auto click = [modal](RECT r) {
                // The swatch and button rectangles are in the dialog's client coordinates, so
                // their centre is converted to screen coordinates before the click.
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                ClientToScreen(modal, &p);
                platform::InjectClick(p);
            };
            // Only the first wait may click a swatch. Every later wait clicks OK or Cancel, which
            // ends the dialog.
            if (step++ == 0 && c.swatch >= 0)
                click(CColorDialog::SwatchRect(c.swatch));
            else
                click(c.ok ? CColorDialog::OkRect() : CColorDialog::CancelRect());
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.GetColor(), c.expected);
    }
    // Cleared here because this test has no fixture whose TearDown would do it.
    platform::SetModalHook(nullptr);
}

}  // namespace
