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
