// Object handles, stock objects, selection rules, palettes and global memory.
#include "GdiTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace gditest;

namespace {

TEST(Objects, DeletedAndForeignHandlesFailCleanly) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(brush));
    HBRUSH newer = CreateSolidBrush(RGB(4, 5, 6));
    EXPECT_NE(newer, brush);
    const HGDIOBJ bad[] = {brush, nullptr, reinterpret_cast<HGDIOBJ>(uintptr_t{0x12345}),
                           reinterpret_cast<HGDIOBJ>(~uintptr_t{0})};
    Canvas c(2, 2);
    for (HGDIOBJ h : bad) {
        SetLastError(0);
        EXPECT_FALSE(DeleteObject(h));
        EXPECT_EQ(GetObjectType(h), 0u);
        EXPECT_EQ(SelectObject(c.dc(), h), nullptr);
        EXPECT_EQ(GetObject(h, 0, nullptr), 0);
        EXPECT_FALSE(BitBlt(static_cast<HDC>(h), 0, 0, 1, 1, c.dc(), 0, 0, SRCCOPY));
        EXPECT_EQ(FillRect(c.dc(), nullptr, static_cast<HBRUSH>(h)), 0);
    }
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(newer, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(4, 5, 6));
    EXPECT_EQ(GetObjectType(newer), DWORD(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(c.dc()), DWORD(OBJ_MEMDC));
    DeleteObject(newer);
}

// Lookups a thread made a moment ago never outlive the handle: deleted, it
// fails at once, on this thread and on another, even while a DC keeps the
// object itself alive; and once its slot holds a newer object, each handle
// still finds only its own.
TEST(Objects, AHandleFailsOnceDeletedHoweverRecentlyItWasUsed) {
    Canvas c(2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
    HGDIOBJ previous = SelectObject(c.dc(), brush);  // the DC holds the brush from here on
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(brush, sizeof lb, &lb), int(sizeof lb));
    std::thread([&] { EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH)); }).join();
    ASSERT_TRUE(DeleteObject(brush));
    SetLastError(0);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    std::thread([&] { EXPECT_EQ(GetObjectType(brush), 0u); }).join();
    RECT all{0, 0, 2, 2};
    EXPECT_EQ(FillRect(c.dc(), &all, brush), 0);
    EXPECT_TRUE(PatBlt(c.dc(), 0, 0, 2, 2, PATCOPY));  // the selected brush still paints
    EXPECT_EQ(c.rgb(1, 1), Px(RGB(9, 8, 7)));
    SelectObject(c.dc(), previous);

    // A pen looked up, deleted, then enough objects made and deleted for
    // its slot to be given out again.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
    ASSERT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    ASSERT_TRUE(DeleteObject(pen));
    // Handles keep their slot in the low 20 bits.
    auto slot = [](HGDIOBJ h) { return reinterpret_cast<uintptr_t>(h) & 0xFFFFF; };
    std::vector<HBRUSH> later;
    bool reused = false;
    for (int i = 0; i < 200000 && !reused; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(pen));
        reused = slot(b) == slot(pen);
        later.push_back(b);
        if (later.size() > 4) {
            EXPECT_EQ(GetObjectType(later.front()), DWORD(OBJ_BRUSH));
            DeleteObject(later.front());
            later.erase(later.begin());
        }
        EXPECT_EQ(GetObjectType(pen), 0u);
    }
    EXPECT_TRUE(reused);
    for (HBRUSH b : later) {
        EXPECT_EQ(GetObject(b, sizeof lb, &lb), int(sizeof lb));
        DeleteObject(b);
    }
}

// Memory DCs on several threads at once share the stock bitmap they start
// with; one bitmap still goes into only one DC, however the threads race.
TEST(Objects, DcsOnSeveralThreadsShareStockObjectsSafely) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP contested = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(contested, nullptr);
    std::atomic<int> holders{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Canvas own(2, 2, 0);
                RECT r{0, 0, 2, 2};
                HBRUSH brush = CreateSolidBrush(RGB(t, i & 0xFF, 7));
                FillRect(own.dc(), &r, brush);
                DeleteObject(brush);
                if (own.rgb(1, 1) != Px(RGB(t, i & 0xFF, 7))) ++failures;
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(dc, contested);
                if (old) {
                    if (++holders > 1) ++failures;
                    --holders;
                    SelectObject(dc, old);
                }
                DeleteDC(dc);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(DeleteObject(contested));  // selected nowhere any more
}

TEST(Objects, StockObjectsSurviveDeletionAndSelectionRulesHold) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), DWORD(OBJ_BRUSH));
    for (int stock : {BLACK_PEN, NULL_PEN, DEFAULT_GUI_FONT, SYSTEM_FONT, DEFAULT_PALETTE, NULL_BRUSH}) {
        EXPECT_NE(GetStockObject(stock), nullptr) << stock;
    }
    EXPECT_EQ(GetStockObject(9), nullptr);

    // A bitmap lives in one DC at a time and cannot be deleted while there.
    HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HGDIOBJ oldA = SelectObject(a, bm);
    ASSERT_NE(oldA, nullptr);
    EXPECT_EQ(SelectObject(b, bm), nullptr);
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_EQ(SelectObject(a, oldA), bm);
    EXPECT_TRUE(DeleteObject(bm));

    // A font deleted while selected stays usable by the DC.
    HFONT font = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    SelectObject(a, font);
    EXPECT_TRUE(DeleteObject(font));
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(a, &tm));
    EXPECT_EQ(tm.tmWeight, FW_BOLD);

    // SaveDC / RestoreDC bring back colours and objects.
    SetTextColor(a, RGB(1, 1, 1));
    int saved = SaveDC(a);
    SetTextColor(a, RGB(2, 2, 2));
    EXPECT_TRUE(RestoreDC(a, saved));
    EXPECT_EQ(GetTextColor(a), RGB(1, 1, 1));
    EXPECT_FALSE(RestoreDC(a, 5));
    DeleteDC(a);
    DeleteDC(b);
    EXPECT_EQ(GetObjectType(a), 0u);
}

TEST(Objects, PalettesAreKeptAndHarmless) {
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } lp{};
    lp.head.palVersion = 0x300;
    lp.head.palNumEntries = 2;
    lp.head.palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    lp.more[0] = PALETTEENTRY{0, 0, 255, 0};
    HPALETTE pal = CreatePalette(&lp.head);
    ASSERT_NE(pal, nullptr);
    Canvas c(1, 1);
    HPALETTE old = SelectPalette(c.dc(), pal, FALSE);
    EXPECT_NE(old, nullptr);
    EXPECT_NE(RealizePalette(c.dc()), GDI_ERROR);
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 0, 200)), 1u);
    WORD count = 0;
    EXPECT_EQ(GetObject(pal, sizeof count, &count), int(sizeof count));
    EXPECT_EQ(count, 2);
    SelectPalette(c.dc(), old, FALSE);
    EXPECT_TRUE(DeleteObject(pal));
    lp.head.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&lp.head), nullptr);
}

TEST(GlobalMemory, MoveableAndFixedBlocks) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 7, 100);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(h))[99], 7);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);

    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalSize(fixed), 8u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T{1} << 40), nullptr);
}

}  // namespace
