/*
 * Checks that window titles convert between code page 936 (the A calls) and UTF-16 (the W calls),
 * whichever form the window procedure uses. Each test makes a window with MakeWindow or
 * MakeWindowA and a Handler, exercises the text calls or messages, then destroys the window. The
 * truncation test shows that a short A buffer drops a whole two-byte character rather than half of
 * one.
 */
#include "WindowTestSupport.h"

#include <cstring>

using namespace wintest;

namespace {

class WindowText : public WindowTest {};

// "中文大厅" in code page 936 and UTF-16.
const char kGbk[] = "\xD6\xD0\xCE\xC4\xB4\xF3\xCC\xFC";
const WCHAR kWide[] = u"\u4E2D\u6587\u5927\u5385";

// One row of the round-trip table carries the same text in both encodings, so every getter can be
// checked against either form.
struct TextCase {
    const char* name;
    bool ansiWindow;  // the procedure speaks code page 936 (DefWindowProcA)
    bool setAnsi;     // SetWindowTextA rather than W
    const char* ansi;
    const WCHAR* wide;
};

TEST_F(WindowText, RoundTripsBetweenCodePage936AndUtf16) {
    const TextCase cases[] = {
        {"W window, set W", false, false, kGbk, kWide},
        {"W window, set A", false, true, kGbk, kWide},
        {"A window, set W", true, false, kGbk, kWide},
        {"A window, set A", true, true, kGbk, kWide},
        {"ASCII", true, false, "Hall 21", u"Hall 21"},
        {"mixed", false, true, "Hall \xD6\xD0", u"Hall \u4E2D"},
        {"empty", false, true, "", u""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Handler handler;
        HWND h = c.ansiWindow ? MakeWindowA(&handler, "start") : MakeWindow(&handler, u"start");
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(c.setAnsi ? SetWindowTextA(h, c.ansi) : SetWindowTextW(h, c.wide));

        WCHAR wide[64];
        // The W count is in UTF-16 units and the A count is in bytes, so the four characters read
        // back as 4 and as 8.
        EXPECT_EQ(GetWindowTextW(h, wide, 64), static_cast<int>(std::char_traits<char16_t>::length(c.wide)));
        EXPECT_EQ(std::u16string(wide), std::u16string(c.wide));
        char ansi[64];
        EXPECT_EQ(GetWindowTextA(h, ansi, 64), static_cast<int>(std::strlen(c.ansi)));
        EXPECT_STREQ(ansi, c.ansi);
        EXPECT_EQ(GetWindowTextLengthW(h), static_cast<int>(std::char_traits<char16_t>::length(c.wide)));
        EXPECT_EQ(GetWindowTextLengthA(h), static_cast<int>(std::strlen(c.ansi)));
        DestroyWindow(h);
    }
}

TEST_F(WindowText, TruncationNeverSplitsACharacter) {
    Handler handler;
    for (bool ansiWindow : {false, true}) {
        SCOPED_TRACE(ansiWindow ? "A window" : "W window");
        HWND h = ansiWindow ? MakeWindowA(&handler, kGbk) : MakeWindow(&handler, kWide);
        struct Cut {
            int size;
            const char* expected;
        };
        // Each size leaves room for the terminator. Size 3 fits one two-byte character plus the
        // zero, while size 2 fits none, since one byte plus the zero would split the character.
        for (Cut cut : {Cut{1, ""}, Cut{2, ""}, Cut{3, "\xD6\xD0"}, Cut{4, "\xD6\xD0"}, Cut{6, "\xD6\xD0\xCE\xC4"}}) {
            char buf[16];
            std::memset(buf, 'x', sizeof buf);
            EXPECT_EQ(GetWindowTextA(h, buf, cut.size), static_cast<int>(std::strlen(cut.expected))) << cut.size;
            EXPECT_STREQ(buf, cut.expected) << cut.size;
            // The memset filler must survive at buf[size], which shows the call wrote nothing past
            // the size it was given.
            EXPECT_EQ(buf[cut.size], 'x') << "wrote past the buffer";
        }
        WCHAR wide[4];
        // Three WCHARs hold two characters plus the terminator.
        EXPECT_EQ(GetWindowTextW(h, wide, 3), 2);
        EXPECT_EQ(std::u16string(wide), std::u16string(kWide, 2));
        DestroyWindow(h);
    }
}

TEST_F(WindowText, TitlesGivenAtCreationAreFoundInEitherForm) {
    Handler handler;
    HWND h = MakeWindowA(&handler, kGbk);
    ASSERT_NE(h, nullptr);
    // The title was given through the A call, so finding it by its UTF-16 form shows it was stored
    // converted.
    EXPECT_EQ(FindWindowW(nullptr, kWide), h);
    EXPECT_EQ(FindWindowA(nullptr, kGbk), h);
    EXPECT_EQ(FindWindowA(kClassA, kGbk), h);
    DestroyWindow(h);
}

TEST_F(WindowText, ATextMessageIsConvertedForAProcedureOfTheOtherForm) {
    // SendMessageA to a W procedure: the procedure sees UTF-16 and answers in it.
    std::u16string seen;
    // The handler only records the text it is handed and returns nullopt, so the text is still
    // stored and the reads below see it.
    Handler handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_SETTEXT) seen = reinterpret_cast<const WCHAR*>(l);
        return std::nullopt;
    };
    HWND h = MakeWindow(&handler);
    EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kGbk)));
    EXPECT_EQ(seen, std::u16string(kWide));
    char buf[16];
    // The procedure holds four UTF-16 characters; the A answers count 8 bytes, while the W length
    // message counts 4.
    EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)), 8);
    EXPECT_STREQ(buf, kGbk);
    EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 8);
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 4);
    DestroyWindow(h);
}

}  // namespace
