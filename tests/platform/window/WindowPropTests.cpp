// Window properties and re-parenting.
#include "WindowTestSupport.h"

#include "platform/User.h"

namespace {

using wintest::WindowTest;

// Turns small integers into distinct HANDLE values stored as property data; they are only
// compared, never used as handles.
HANDLE H(intptr_t v) { return reinterpret_cast<HANDLE>(v); }

TEST_F(WindowTest, PropertiesAreNamedCaseInsensitivelyAndEndWithTheirWindow) {
    wintest::Handler handler;
    HWND a = wintest::MakeWindow(&handler);
    HWND b = wintest::MakeWindow(&handler);
    ASSERT_TRUE(a && b);
    // A name never set reads as null.
    EXPECT_EQ(GetPropA(a, "VideoWndInstance"), nullptr);
    EXPECT_TRUE(SetPropA(a, "VideoWndInstance", H(7)));
    EXPECT_TRUE(SetPropW(b, u"VideoWndInstance", H(9)));
    // Same name in another case names the same entry, A and W alike.
    EXPECT_EQ(GetPropW(a, u"videownDINSTANCE"), H(7));
    EXPECT_EQ(GetPropA(b, "VIDEOWNDINSTANCE"), H(9));
    // Setting under a differently cased name replaces the value instead of adding a second entry.
    EXPECT_TRUE(SetPropA(a, "videowndinstance", H(8)));
    EXPECT_EQ(GetPropA(a, "VideoWndInstance"), H(8));
    // Removal returns the stored value once; after that the name is absent.
    EXPECT_EQ(RemovePropA(a, "VideoWndInstance"), H(8));
    EXPECT_EQ(RemovePropA(a, "VideoWndInstance"), nullptr);
    EXPECT_EQ(GetPropA(a, "VideoWndInstance"), nullptr);
    EXPECT_FALSE(SetPropA(a, "", H(1)));
    EXPECT_TRUE(DestroyWindow(b));
    // Destroying b drops its properties, and the stale handle then fails.
    EXPECT_EQ(GetPropA(b, "VideoWndInstance"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(SetPropA(b, "x", H(1)));
    DestroyWindow(a);
}

TEST_F(WindowTest, SetParentMovesChildrenAndOwnsTopLevelWindows) {
    wintest::Handler handler;
    HWND p1 = wintest::MakeWindow(&handler);
    HWND p2 = wintest::MakeWindow(&handler);
    HWND child = wintest::MakeWindow(&handler, u"", WS_CHILD | WS_VISIBLE, p1);
    HWND grandchild = wintest::MakeWindow(&handler, u"", WS_CHILD, child);
    HWND top = wintest::MakeWindow(&handler);
    ASSERT_TRUE(p1 && p2 && child && grandchild && top);

    // SetParent returns the previous parent, and the grandchild moves along with child.
    EXPECT_EQ(SetParent(child, p2), p1);
    EXPECT_EQ(GetParent(child), p2);
    EXPECT_TRUE(IsChild(p2, grandchild));
    EXPECT_FALSE(IsChild(p1, child));
    EXPECT_EQ(GetWindow(p2, GW_CHILD), child);
    EXPECT_EQ(GetWindow(p1, GW_CHILD), nullptr);

    // Cycles and a child without a parent are refused and change nothing.
    EXPECT_EQ(SetParent(child, grandchild), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetParent(child, child), nullptr);
    // A WS_CHILD window given a null parent is refused as well.
    EXPECT_EQ(SetParent(child, nullptr), nullptr);
    EXPECT_EQ(GetParent(child), p2);

    // A top-level window stays top-level and is owned by the new parent's root.
    EXPECT_EQ(SetParent(top, grandchild), nullptr);
    // grandchild's chain of parents ends at p2, so p2 becomes the owner.
    EXPECT_EQ(GetWindow(top, GW_OWNER), p2);
    EXPECT_EQ(GetParent(top), nullptr);
    // Clearing returns the previous owner, p2.
    EXPECT_EQ(SetParent(top, nullptr), p2);
    EXPECT_EQ(GetWindow(top, GW_OWNER), nullptr);

    // A handle that was never issued is refused.
    EXPECT_EQ(SetParent(reinterpret_cast<HWND>(0x7FFF0001), p1), nullptr);
    for (HWND w : {top, p1, p2}) DestroyWindow(w);
    // grandchild now sits under p2, so destroying p2 took it too.
    EXPECT_FALSE(IsWindow(grandchild));
}

}  // namespace
