// The handle owners release exactly once, on every path, and the DC guards
// put back exactly what their scope changed.
#include "platform/Handles.h"
#include "platform/Windows.h"
#include "support/DibCanvas.h"
#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool EventIsOpen(HANDLE h) {
    // A closed handle is retired for good (generation-checked), so a wait on
    // it fails instead of reaching a newer object.
    return WaitForSingleObject(h, 0) != WAIT_FAILED;
}

TEST(UniqueHandle, ClosesOnceWhateverTheOwnerDoes) {
    struct Case {
        const char* name;
        std::function<void(HANDLE raw, platform::UniqueHandle& owner)> act;
        bool openAfterScope;
    };
    const std::vector<Case> cases = {
        {"scope end", [](HANDLE, platform::UniqueHandle&) {}, false},
        {"reset", [](HANDLE raw, platform::UniqueHandle& o) { o.reset(); EXPECT_FALSE(EventIsOpen(raw)); }, false},
        {"release", [](HANDLE raw, platform::UniqueHandle& o) { EXPECT_EQ(o.release(), raw); }, true},
        {"move out",
         [](HANDLE raw, platform::UniqueHandle& o) {
             platform::UniqueHandle other(std::move(o));
             EXPECT_FALSE(o);
             EXPECT_EQ(other.get(), raw);
             EXPECT_TRUE(EventIsOpen(raw));
         },
         false},
        {"move assign over a held handle",
         [](HANDLE raw, platform::UniqueHandle& o) {
             HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
             platform::UniqueHandle other(second);
             other = std::move(o);
             EXPECT_FALSE(EventIsOpen(second));
             EXPECT_TRUE(EventIsOpen(raw));
         },
         false},
        {"self move", [](HANDLE, platform::UniqueHandle& o) {
             platform::UniqueHandle& same = o;
             o = std::move(same);
         }, false},
        {"put", [](HANDLE raw, platform::UniqueHandle& o) {
             *o.put() = nullptr;
             EXPECT_FALSE(EventIsOpen(raw));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(raw, nullptr);
        {
            platform::UniqueHandle owner(raw);
            c.act(raw, owner);
        }
        EXPECT_EQ(EventIsOpen(raw), c.openAfterScope);
        if (c.openAfterScope) {
            EXPECT_TRUE(CloseHandle(raw));
        }
    }
}

TEST(UniqueHandle, FailedCreationIsHeldButNeverClosed) {
    for (HANDLE failed : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        {
            platform::UniqueHandle owner(failed);
            EXPECT_FALSE(owner);
            EXPECT_EQ(owner.get(), failed);
        }
        // CloseHandle was not called on it, so nothing set an error.
        EXPECT_EQ(GetLastError(), 0u);
    }
    platform::UniqueFind search(FindFirstFileA("/no/such/folder/*", nullptr));
    EXPECT_FALSE(search);
}

TEST(UniqueInternet, ClosesTheSession) {
    HINTERNET raw = InternetOpenA("owner test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(raw, nullptr);
    { platform::UniqueInternet session(raw); }
    EXPECT_FALSE(InternetCloseHandle(raw));
}

TEST(UniqueGdiObject, DeletesTypedObjects) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    {
        platform::UniqueGdiObject<HBRUSH> ownedBrush(brush);
        platform::UniqueMemoryDc ownedDc(dc);
        LOGBRUSH lb{};
        EXPECT_EQ(GetObjectW(ownedBrush.get(), sizeof lb, &lb), int(sizeof lb));
    }
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), 0);
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(DcGuards, SelectedObjectPutsThePreviousBackInNestingOrder) {
    testsupport::DibCanvas canvas(4, 4);
    const HGDIOBJ original = GetCurrentObject(canvas.dc(), OBJ_BRUSH);
    platform::UniqueGdiObject<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    platform::UniqueGdiObject<HBRUSH> blue(CreateSolidBrush(RGB(0, 0, 255)));
    {
        platform::SelectedObject outer(canvas.dc(), red.get());
        EXPECT_EQ(outer.previous(), original);
        {
            platform::SelectedObject inner(canvas.dc(), blue.get());
            EXPECT_EQ(inner.previous(), red.get());
        }
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), red.get());
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), original);

    // A failed selection has nothing to put back.
    platform::SelectedObject failed(canvas.dc(), nullptr);
    EXPECT_FALSE(failed);
}

TEST(DcGuards, SavedDcRestoresItsOwnLevelAndDropsInnerSaves) {
    testsupport::DibCanvas canvas(4, 4);
    SetTextColor(canvas.dc(), RGB(10, 20, 30));
    const int before = SaveDC(canvas.dc());
    ASSERT_TRUE(RestoreDC(canvas.dc(), before));
    {
        platform::SavedDc saved(canvas.dc());
        ASSERT_TRUE(saved);
        SetTextColor(canvas.dc(), RGB(200, 0, 0));
        SaveDC(canvas.dc());  // left unrestored inside the scope
        SetTextColor(canvas.dc(), RGB(0, 200, 0));
    }
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(10, 20, 30));
    EXPECT_EQ(SaveDC(canvas.dc()), before);
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(DcGuards, WindowDcDrawsIntoTheWindowAndIsReleased) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"HandlesTestWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 6, 4, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    platform::PumpMessages();
    {
        platform::WindowDc dc(hwnd);
        ASSERT_TRUE(dc);
        platform::UniqueGdiObject<HBRUSH> green(CreateSolidBrush(RGB(0, 128, 0)));
        RECT all{0, 0, 6, 4}, corner{4, 2, 6, 4};
        FillRect(dc.get(), &all, green.get());
        platform::UniqueGdiObject<HBRUSH> white(CreateSolidBrush(RGB(255, 255, 255)));
        FillRect(dc.get(), &corner, white.get());
    }
    testsupport::Image expected;
    expected.width = 6;
    expected.height = 4;
    expected.pixels.assign(24, 0x008000);
    for (int y = 2; y < 4; ++y)
        for (int x = 4; x < 6; ++x) expected.at(x, y) = 0xFFFFFF;
    testsupport::ScratchDir scratch("handles");
    testsupport::Image actual;
    ASSERT_TRUE(platform::SnapshotWindowPng(hwnd, scratch.Path("w.png")));
    ASSERT_TRUE(testsupport::ReadPng(scratch.Path("w.png"), &actual));
    EXPECT_TRUE(testsupport::ImagesMatch("window-dc", actual, expected));
    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, nullptr);
}

}  // namespace
