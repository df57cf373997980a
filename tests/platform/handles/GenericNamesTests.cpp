// Generic names pick the form the caller's text or family asks for, and
// never rename members of the same name.
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <string>

// A macro of any of these would rename the class library's members.
#if defined(SendMessage) || defined(PostMessage) || defined(MessageBox) || defined(DrawText) || \
    defined(GetObject) || defined(SetWindowText) || defined(GetWindowText) || defined(TextOut) ||  \
    defined(DefWindowProc) || defined(LoadCursor) || defined(CreateFont) || defined(LOGFONT)
#error "a generic name is a macro"
#endif

namespace {

// As the class library's window class will be: members named after the
// generic calls, reaching the global ones with ::.
struct Wnd {
    HWND hwnd;
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(hwnd, msg, w, l); }
    BOOL SetWindowText(const WCHAR* text) { return ::SetWindowText(hwnd, text); }
    int MessageBox(const WCHAR* text) { return ::MessageBox(hwnd, text, u"caption", MB_OK); }
};

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class GenericNames : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"GenericNamesTest";
        ASSERT_NE(RegisterClass(&wc), 0);
        m_hwnd = CreateWindowEx(0, u"GenericNamesTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(m_hwnd, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_hwnd);
        UnregisterClass(u"GenericNamesTest", nullptr);
    }
    std::u16string Text() {
        WCHAR buffer[64] = {};
        GetWindowText(m_hwnd, buffer, 64);
        return buffer;
    }
    HWND m_hwnd = nullptr;
};

TEST_F(GenericNames, TextsPickTheFormByCharacterType) {
    // "中文" as code page 936 bytes and as UTF-16: both land as the same text.
    EXPECT_TRUE(SetWindowText(m_hwnd, "\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(Text(), u"中文");
    EXPECT_TRUE(SetWindowText(m_hwnd, u"大厅"));
    EXPECT_EQ(Text(), u"大厅");
    char narrow[16] = {};
    EXPECT_EQ(GetWindowText(m_hwnd, narrow, sizeof narrow), 4);
    EXPECT_EQ(std::string(narrow), "\xB4\xF3\xCC\xFC");
}

TEST_F(GenericNames, MessagesWithoutTextAreWide) {
    // WM_SETTEXT through the generic SendMessage carries UTF-16, as the
    // lobby's windows do.
    Wnd wnd{m_hwnd};
    EXPECT_TRUE(wnd.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"房间")));
    EXPECT_EQ(Text(), u"房间");
    EXPECT_EQ(GetWindowTextLength(m_hwnd), 2);
    EXPECT_TRUE(wnd.SetWindowText(u"聊天"));
    EXPECT_EQ(Text(), u"聊天");

    platform::ClearMessageBoxLog();
    platform::SetMessageBoxAnswers({IDOK});
    EXPECT_EQ(wnd.MessageBox(u"提示"), IDOK);
    ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::MessageBoxLog()[0].text, u"提示");
}

TEST(GenericNamesGdi, FontRecordsAreWideAndTextCallsAgree) {
    HFONT font = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"宋体");
    ASSERT_NE(font, nullptr);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"宋体");

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE narrow{}, wide{};
    EXPECT_TRUE(GetTextExtentPoint32(dc, "\xD6\xD0\xCE\xC4", 4, &narrow));
    EXPECT_TRUE(GetTextExtentPoint32(dc, u"中文", 2, &wide));
    EXPECT_GT(wide.cx, 0);
    EXPECT_EQ(narrow.cx, wide.cx);
    EXPECT_EQ(narrow.cy, wide.cy);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
}

TEST(GenericNamesFiles, FileFamilyStructuresAreEightBit) {
    // WIN32_FIND_DATA is the 8-bit record, so FindFirstFile with an 8-bit
    // pattern compiles against it.
    WIN32_FIND_DATA data{};
    HANDLE search = FindFirstFile("/no/such/folder/*", &data);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    HANDLE unnamed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(unnamed, nullptr);
    CloseHandle(unnamed);
}

}  // namespace
