// The class-library wrappers reach their controls: a list and a tree made
// through them hold what was put in.
#include "platform/classlib/ClassLib.h"
#include "platform/classlib/CommonControls.h"

#include "../input/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

class WrapperTest : public uitest::UiTest {};

// A list and a tree are made through their wrappers on a popup parent, and each is read back
// through the wrapper.
TEST_F(WrapperTest, ListAndTreeThroughTheirWrappers) {
    uitest::Probe probe;
    HWND top = Make(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
    CWnd* parent = CWnd::FromHandle(top);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 150, 200}, parent, 7));
    list.InsertColumn(0, u"Nick", LVCFMT_LEFT, 80);
    list.InsertColumn(1, u"Score", LVCFMT_RIGHT, 50);
    EXPECT_EQ(list.InsertItem(0, u"ann"), 0);
    list.SetItemText(0, 1, u"42");
    list.SetItemData(0, 99);
    char16_t buf[8];
    list.GetItemText(0, 1, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"42");
    EXPECT_EQ(list.GetItemData(0), 99u);
    EXPECT_EQ(list.InsertItem(1, u"bob"), 1);
    list.SetItemData(1, 99);
    // Both rows carry data 99. A search from the start finds row 0, and a search starting after
    // row 0 finds row 1.
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = 99;
    EXPECT_EQ(list.FindItem(&find), 0);
    EXPECT_EQ(list.FindItem(&find, 0), 1);
    EXPECT_TRUE(list.DeleteItem(1));
    // The checkbox style is set before SetCheck and GetCheck are used.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    list.SetCheck(0);
    EXPECT_TRUE(list.GetCheck(0));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{150, 0, 300, 200}, parent, 8));
    HTREEITEM root = tree.InsertItem(u"Games");
    HTREEITEM leaf = tree.InsertItem(u"Chess", root);
    EXPECT_EQ(tree.GetChildItem(root), leaf);
    EXPECT_EQ(tree.GetParentItem(leaf), root);
    EXPECT_TRUE(tree.SelectItem(leaf));
    EXPECT_EQ(tree.GetSelectedItem(), leaf);
    // Selecting leaf is expected to expand its parent root.
    EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED));  // selecting showed it
    list.DestroyWindow();
    tree.DestroyWindow();
}

}  // namespace
