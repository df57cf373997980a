// CFile round trips and failures without exceptions; CView's paint order.
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CFileTest, WritesReadsSeeksAndFailsWithFalse) {
    std::string dir = testing::TempDir() + "classlib_file";
    CreateDirectoryA(dir.c_str(), nullptr);
    CString path(dir.c_str());
    path += u"\\Scores.DAT";  // system spelling: backslash, any case
    {
        CFile f;
        ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite));
        EXPECT_TRUE(f.Write("hello world", 11));
        EXPECT_EQ(f.GetLength(), 11u);
        EXPECT_TRUE(f.SetLength(5));
    }
    CFile f;
    CString lower(dir.c_str());
    lower += u"\\scores.dat";
    ASSERT_TRUE(f.Open(lower, CFile::modeRead));
    char buffer[16] = {};
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer), "hello");
    EXPECT_EQ(f.Seek(1, CFile::begin), 1u);
    EXPECT_EQ(f.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "el");
    EXPECT_EQ(f.GetPosition(), 3u);
    EXPECT_EQ(f.Read(buffer, 16), 2u);
    EXPECT_EQ(f.Read(buffer, 16), 0u);  // at the end
    EXPECT_FALSE(f.Write("x", 1));      // opened for reading
    f.Close();
    EXPECT_EQ(f.Read(buffer, 1), 0u);  // closed: no throw, nothing read

    CFile missing;
    EXPECT_FALSE(missing.Open(u"no\\such\\folder\\file.txt", CFile::modeRead));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(CFile::Remove(lower));
    EXPECT_FALSE(CFile::Remove(lower));
}

class LogView : public CView {
public:
    std::vector<std::string> calls;
    void OnPrepareDC(CDC* dc, CPrintInfo*) override {
        calls.push_back("prepare");
        dc->SetViewportOrg(10, 0);
    }
    void OnDraw(CDC* dc) override {
        calls.push_back(dc->IsPrinting() ? "draw-printing" : "draw");
        dc->FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));  // at x 10..13 after the origin moved
    }
};

TEST(CViewTest, PaintPreparesThenDraws) {
    LogView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, u"view", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr));
    view.Invalidate();
    view.UpdateWindow();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"prepare", "draw"}));
    CClientDC dc(&view);
    EXPECT_EQ(dc.GetPixel(11, 1), RGB(255, 0, 0));
    EXPECT_NE(dc.GetPixel(1, 1), RGB(255, 0, 0));
    view.DestroyWindow();
}

}  // namespace

namespace {

// Shapes with the current pen and brush, icons on a DC, and FlashWindow.
TEST(CDCShapesTest, EllipsesRoundRectsAndIcons) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap surface;
    CClientDC screen(nullptr);  // a colour bitmap: the memory DC's own is monochrome
    ASSERT_TRUE(surface.CreateCompatibleBitmap(&screen, 40, 40));
    CBitmap* old = dc.SelectObject(&surface);
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    CBrush red(RGB(255, 0, 0));
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&red);
    CPen* oldPen = dc.SelectObject(&black);
    dc.Ellipse(0, 0, 20, 20);
    dc.RoundRect(20, 20, 40, 40, 10, 10);
    struct Case { int x, y; COLORREF expected; };
    const Case cases[] = {
        {10, 10, RGB(255, 0, 0)},     // inside the ellipse
        {1, 1, RGB(255, 255, 255)},   // its bounding box corner stays
        {10, 0, RGB(0, 0, 0)},        // its outline at the top
        {30, 30, RGB(255, 0, 0)},     // inside the rounded rectangle
        {20, 20, RGB(255, 255, 255)}, // its rounded corner stays
        {30, 20, RGB(0, 0, 0)},       // its straight top edge
    };
    for (const Case& c : cases) EXPECT_EQ(dc.GetPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);

    // A 2x2 icon: mask clears the top row, the image paints blue there;
    // the bottom row keeps what was under it.
    const BYTE maskBits[4] = {0x00, 0x00, 0xC0, 0x00};  // WORD rows: top 00, bottom 11
    const DWORD colourBits[4] = {0x0000FF, 0x0000FF, 0, 0};
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
    HBITMAP colour = CreateBitmap(2, 2, 1, 32, colourBits);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    dc.FillSolidRect(0, 0, 4, 4, RGB(0, 255, 0));
    EXPECT_TRUE(dc.DrawIcon(0, 0, icon));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 255, 0));
    DestroyIcon(icon);
    DeleteObject(mask);
    DeleteObject(colour);
    dc.SelectObject(old);

    platform::ClearFlashWindowLog();
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"flash", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    wnd.FlashWindow(TRUE);
    ASSERT_EQ(platform::FlashWindowLog().size(), 1u);
    EXPECT_EQ(platform::FlashWindowLog()[0].hwnd, wnd.m_hWnd);
    wnd.DestroyWindow();
}

}  // namespace
