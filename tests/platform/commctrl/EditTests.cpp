// The Edit control driven by injected keys, text and clicks.
#include "ControlTestSupport.h"

#include "support/SecretWatch.h"

#include <cstring>
#include <future>
#include <string>

using namespace ctltest;

namespace {

// Adds nothing to ControlTest; every test here uses that fixture's helpers to make edits, inject
// input and read text, selection and notifications.
class EditTest : public ControlTest {};

// Copies the bytes plus their terminating NUL (hence size + 1) into a movable block and hands it
// to the clipboard as CF_TEXT; ASSERT_TRUE returns from this void helper if the clipboard cannot
// be opened.
void PutClipboardA(const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops whatever formats were on the clipboard, so the CF_TEXT set below is the only data a
    // later read can find.
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    std::memcpy(GlobalLock(block), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// Returns an empty string both when the clipboard cannot be opened and when it holds no CF_TEXT,
// so a test comparing against "" cannot tell those cases apart.
std::string ClipboardA() {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        out = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

// Each character here is two bytes and 'a' is one, so the text is 5 bytes long: 中 at 0-1, a at 2,
// 文 at 3-4; every caret move and deletion must land on 0, 2, 3 or 5.
TEST_F(EditTest, AnsiEditKeepsGbkBytesAndNeverSplitsACharacter) {
    HWND e = EditA(0);
    SetFocus(e);
    Type(u"中a文");
    const std::string zhong = Gbk("中"), wen = Gbk("文");
    struct Step {
        const char* what;
        UINT key;  // 0: none
        std::string text;
        DWORD selStart, selEnd;
    };
    // Rows run in order and each describes the state after its own key, so a row depends on every
    // key before it; for example, the first Left from 5 skips both bytes of 文 and lands on 3.
    const Step steps[] = {
        {"typed", 0, zhong + "a" + wen, 5, 5},
        {"left over 文", VK_LEFT, zhong + "a" + wen, 3, 3},
        {"left over a", VK_LEFT, zhong + "a" + wen, 2, 2},
        {"left over 中", VK_LEFT, zhong + "a" + wen, 0, 0},
        {"right over 中", VK_RIGHT, zhong + "a" + wen, 2, 2},
        {"end", VK_END, zhong + "a" + wen, 5, 5},
        {"backspace takes 文 whole", VK_BACK, zhong + "a", 3, 3},
        {"home", VK_HOME, zhong + "a", 0, 0},
        {"delete takes 中 whole", VK_DELETE, "a", 0, 0},
    };
    for (const Step& s : steps) {
        // A row with key 0 presses nothing and only checks the state the earlier steps left.
        if (s.key) Key(s.key);
        EXPECT_EQ(TextA(e), s.text) << s.what;
        EXPECT_EQ(Sel(e), std::make_pair(s.selStart, s.selEnd)) << s.what;
    }
}

// Same 5-byte text; the cases are {start, end, expected start, expected end}: 1 is inside 中, so it
// snaps to 0, and 4 is inside 文, so it snaps to 3; -1 selects everything (0 to 5); 99 is clamped
// to the length 5; 2 to 5 already lies on boundaries and is kept.
TEST_F(EditTest, SetSelInsideACharacterSnapsToItsStart) {
    HWND e = EditA(0);
    SetWindowTextA(e, (Gbk("中") + "a" + Gbk("文")).c_str());
    const struct {
        int start, end;
        DWORD s, t;
    } cases[] = {{1, 4, 0, 3}, {1, 1, 0, 0}, {0, -1, 0, 5}, {4, 99, 3, 5}, {2, 5, 2, 5}};
    for (const auto& c : cases) {
        SendMessageA(e, EM_SETSEL, c.start, c.end);
        EXPECT_EQ(Sel(e), std::make_pair(c.s, c.t)) << c.start << "," << c.end;
    }
}

// 中 is one UTF-16 unit, the emoji is a surrogate pair of two units and b is one, so the caret
// after typing is at 4; two Lefts pass b (to 3) and the whole pair (to 1), never stopping at 2.
TEST_F(EditTest, WideEditCountsUtf16UnitsAndKeepsSurrogatePairsWhole) {
    HWND e = EditW(0);
    SetFocus(e);
    Type(u"中\U0001F600b");
    WCHAR buffer[16] = {};
    GetWindowTextW(e, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"中\U0001F600b");
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(4), DWORD(4)));
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(1), DWORD(1)));
    // Position 2 falls between the two halves of the pair, so the selection snaps back to 1; the
    // Delete that follows removes both units together.
    SendMessageW(e, EM_SETSEL, 2, 2);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(1), DWORD(1)));
    Key(VK_DELETE);
    GetWindowTextW(e, buffer, 16);
    EXPECT_EQ(std::u16string(buffer), u"中b");
}

TEST_F(EditTest, LimitRefusesACharacterThatWouldPassItWhole) {
    HWND e = EditA(0);
    SendMessageA(e, EM_LIMITTEXT, 5, 0);
    SetFocus(e);
    Type(u"abcd");
    // Clears the recorded notifications so the counts below cover only the refused character.
    Commands().clear();
    Type(u"中");  // two bytes at 4 would make 6
    EXPECT_EQ(TextA(e), "abcd");
    EXPECT_EQ(Count(EN_CHANGE), 0);
    // The refused character raises one EN_MAXTEXT and no EN_CHANGE, because the text did not
    // change.
    EXPECT_EQ(Count(EN_MAXTEXT), 1);
    // A one-byte character fits exactly: 4 + 1 = 5.
    Type(u"e");
    EXPECT_EQ(TextA(e), "abcde");
    // A paste is cut at a character boundary within the limit.
    SetWindowTextA(e, "ab");
    // The limit of 5 set above still applies after SetWindowTextA; with the caret after "ab", 3
    // bytes of room are left.
    SendMessageA(e, EM_SETSEL, 2, 2);
    // Five bytes are offered: x takes 1 and 中 takes 2, which fills the 3 free bytes; 文 would make
    // 7, so the paste stops before it rather than keeping half of it.
    PutClipboardA("x" + Gbk("中文"));
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(TextA(e), "abx" + Gbk("中"));
}

TEST_F(EditTest, InvalidBytesAndLoneLeadBytesAreRefused) {
    HWND e = EditA(0);
    SetFocus(e);
    // A lead byte waits for its trail byte; an invalid trail drops the lead.
    PostMessageA(e, WM_CHAR, 0xD6, 0);
    // Posted characters are only delivered when messages are pumped; after the lone lead byte
    // nothing shows yet.
    platform::PumpMessages();
    EXPECT_EQ(TextA(e), "");
    PostMessageA(e, WM_CHAR, 0xD0, 0);  // 0xD6 0xD0 is 中
    platform::PumpMessages();
    EXPECT_EQ(TextA(e), Gbk("中"));
    PostMessageA(e, WM_CHAR, 0x81, 0);
    PostMessageA(e, WM_CHAR, ' ', 0);  // not a trail byte: only the space stays
    // 0xFF adds nothing to the text, as the expectation below shows.
    PostMessageA(e, WM_CHAR, 0xFF, 0);
    platform::PumpMessages();
    EXPECT_EQ(TextA(e), Gbk("中") + " ");
    // Text set by the program loses only its broken bytes.
    SetWindowTextA(e, "a\xFF" "b\x81 c\xD6");
    EXPECT_EQ(TextA(e), "ab c");
}

TEST_F(EditTest, PasswordShowsStarsAndRefusesCopyAndCut) {
    HWND e = EditA(ES_PASSWORD);
    SetWindowTextA(e, "secret");
    PutClipboardA("before");
    // Selects all of the text, so a copy or cut would have something to take if it were allowed.
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, WM_COPY, 0, 0);
    SendMessageA(e, WM_CUT, 0, 0);
    // Neither copy nor cut touched the clipboard, and the cut did not remove the selected text.
    EXPECT_EQ(ClipboardA(), "before");
    EXPECT_EQ(TextA(e), "secret");
    EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '*');
    // A plain edit copies.
    HWND plain = EditA(0, 10, 40);
    SetWindowTextA(plain, "open");
    // Selection 1 to 3 of "open" covers "pe".
    SendMessageA(plain, EM_SETSEL, 1, 3);
    SendMessageA(plain, WM_COPY, 0, 0);
    EXPECT_EQ(ClipboardA(), "pe");
    Snapshot(m_host, "edit-password.png");
}

// Reads at most 255 units, since the last slot holds the NUL; the zeroed buffer makes a failed
// read return an empty string.
std::u16string TextW(HWND hwnd) {
    WCHAR buffer[256] = {};
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

// A password edit keeps no undo copy of what is typed into it, another
// thread reading its window record gets nothing, and the buffer its text
// lives in is wiped before it is given back: when the text is cleared (as
// the credentials dialog clears it) and when the edit goes with its text.
// Read back after each wipe, no block still holds the password.
TEST_F(EditTest, APasswordEditKeepsNoUndoCopyAndWipesItsText) {
    const std::u16string password = u"Proxy-Pass-Of-24-Letters";  // longer than a string's inner buffer
    // Watches for the password's bytes, so the checks at the end can count wipes and any copy
    // still readable.
    testsupport::SecretWatch watch({testsupport::SecretWatch::Bytes(password)});
    // Two passes, one that clears the text before destroying the edit and one that destroys it
    // with its text.
    for (bool cleared : {true, false}) {
        SCOPED_TRACE(cleared ? "cleared, then destroyed" : "destroyed with its text");
        HWND e = EditW(ES_PASSWORD);
        SetFocus(e);
        Type(password);
        // A password edit reports nothing to undo, and Ctrl+Z below leaves the typed text as it
        // is.
        EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
        Chord(VK_CONTROL, 'Z');
        EXPECT_EQ(password, TextW(e));
        // Reads the text from a second thread; the password edit gives that reader an empty string
        // while its own thread still gets the text.
        std::future<std::u16string> record = std::async(std::launch::async, [e] { return TextW(e); });
        EXPECT_EQ(u"", record.get());
        if (cleared) {
            SetWindowTextW(e, u"");
            EXPECT_EQ(u"", TextW(e));
        }
        DestroyWindow(e);
    }
    // At least one wipe is expected for each of the two passes.
    EXPECT_GE(watch.Wiped(0), 2);
    EXPECT_EQ(0, watch.LeftReadable());

    // A plain edit keeps its undo copy and shows its text to every thread.
    HWND plain = EditW(0);
    SetFocus(plain);
    Type(u"plain");
    EXPECT_TRUE(SendMessageW(plain, EM_CANUNDO, 0, 0));
    std::future<std::u16string> record = std::async(std::launch::async, [plain] { return TextW(plain); });
    EXPECT_EQ(u"plain", record.get());
}

// 22 is the character Ctrl+V types (V is the 22nd letter); returning 0 swallows it before the edit
// sees it, and every other message goes to the procedure saved in the "old" property.
LRESULT BlockPaste(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR && wParam == 22) return 0;
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "old"));
    return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

// Trace: copying everything puts "hello" on the clipboard, pasting at the end gives "hellohello",
// undo goes back to "hello", and cutting 0 to 2 leaves "llo" with "he" on the clipboard and the
// caret at 0.
TEST_F(EditTest, CtrlLettersCopyCutPasteUnlessASubclassSwallowsThem) {
    HWND e = EditA(0);
    SetFocus(e);
    Type(u"hello");
    Chord(VK_CONTROL, 'A');
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(ClipboardA(), "hello");
    Key(VK_END);
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(TextA(e), "hellohello");
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(TextA(e), "hello");
    SendMessageA(e, EM_SETSEL, 0, 2);
    Chord(VK_CONTROL, 'X');
    EXPECT_EQ(TextA(e), "llo");
    EXPECT_EQ(ClipboardA(), "he");

    // The old procedure is stored before BlockPaste is installed, since BlockPaste reads it back
    // on its first message.
    SetPropA(e, "old", reinterpret_cast<HANDLE>(GetWindowLongPtrA(e, GWLP_WNDPROC)));
    SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BlockPaste));
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(TextA(e), "llo");
    // Plain characters still get through the subclass; the caret is at 0 after the cut, so '!'
    // goes in front.
    Type(u"!");
    EXPECT_EQ(TextA(e), "!llo");
    // Puts the saved procedure back before the property holding it is removed.
    SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(e, "old")));
    RemovePropA(e, "old");
}

TEST_F(EditTest, NotifiesChangeAndFocus) {
    HWND e = EditA(0);
    SetFocus(e);
    Type(u"ab");
    Key(VK_BACK);
    SendMessageA(e, EM_SETSEL, 0, 0);  // selection alone changes nothing
    EXPECT_EQ(Count(EN_SETFOCUS), 1);
    // Three changes: two typed characters and one Backspace; EM_SETSEL adds none.
    EXPECT_EQ(Count(EN_CHANGE), 3);
    EXPECT_EQ(TextA(e), "a");
}

TEST_F(EditTest, MultilineWrapsBreaksLinesAndMovesByLine) {
    // ES_WANTRETURN makes the typed '\r' a line break instead of a key passed on to a dialog.
    HWND e = EditA(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 10, 10, 120, 80);
    SetFocus(e);
    Type(u"first\rsecond line that wraps around");
    const std::string text = TextA(e);
    EXPECT_EQ(text.substr(0, 7), "first\r\n");
    EXPECT_GE(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 7);
    // Up from the last line, Home, then Backspace joins the first two lines.
    Chord(VK_CONTROL, VK_HOME);
    Key(VK_DOWN);
    Key(VK_HOME);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(7), DWORD(7)));
    // At index 7, Backspace removes both characters of the "\r\n" pair at once, joining the two
    // lines.
    Key(VK_BACK);
    EXPECT_EQ(TextA(e).substr(0, 11), "firstsecond");
    Snapshot(m_host, "edit-multiline.png");
}

TEST_F(EditTest, ClickPlacesTheCaretAndDragSelects) {
    HWND e = EditA(0, 10, 10, 200, 24);
    SetWindowTextA(e, "abcdefgh");
    RECT r;
    GetWindowRect(e, &r);
    // EM_POSFROMCHAR at 8, one past the last character, packs the client x of the end of the text
    // into its low word.
    const LRESULT end = SendMessageA(e, EM_POSFROMCHAR, 8, 0);
    const POINT past{r.left + 2 + LOWORD(end) + 20, r.top + 12};
    // A click one pixel into the text gives the edit focus and puts the caret before the first
    // character.
    platform::InjectClick(POINT{r.left + 2 + 1, r.top + 12});
    platform::PumpMessages();
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(0), DWORD(0)));
    platform::InjectMouse(platform::MouseAction::LeftDown, POINT{r.left + 3, r.top + 12});
    // The drag runs from the start of the text to 20 pixels past its end, so all 8 characters end
    // up selected.
    platform::InjectMouse(platform::MouseAction::Move, past);
    platform::InjectMouse(platform::MouseAction::LeftUp, past);
    platform::PumpMessages();
    EXPECT_EQ(Sel(e), std::make_pair(DWORD(0), DWORD(8)));
}

TEST_F(EditTest, CaretBlinksOnTheClock) {
    HWND e = EditA(0);
    SetFocus(e);
    platform::PumpMessages();
    RECT caret;
    EXPECT_TRUE(platform::CaretShape(e, &caret));
    // Time moves only when the fixture's clock is advanced; one blink period hides the caret, the
    // next shows it again, and losing focus removes it.
    m_clock->Advance(GetCaretBlinkTime());
    platform::PumpMessages();
    EXPECT_FALSE(platform::CaretShape(e, &caret));
    m_clock->Advance(GetCaretBlinkTime());
    platform::PumpMessages();
    EXPECT_TRUE(platform::CaretShape(e, &caret));
    SetFocus(nullptr);
    EXPECT_FALSE(platform::CaretShape(e, &caret));
}

TEST_F(EditTest, LoginLikeSnapshot) {
    HWND user = EditA(0, 80, 20, 180, 24, 1);
    HWND pass = EditA(ES_PASSWORD, 80, 56, 180, 24, 2);
    HWND note = EditW(ES_MULTILINE | ES_AUTOVSCROLL, 20, 92, 240, 60, 3);
    SetWindowTextA(user, Gbk("玩家abc").c_str());
    SetWindowTextA(pass, "hunter2");
    SetWindowTextW(note, u"多行文本 wraps across the width of the box\r\nsecond line");
    SetFocus(user);
    // Each of the two leading characters takes two bytes, so 0 to 4 selects exactly those two
    // characters.
    SendMessageA(user, EM_SETSEL, 0, 4);
    const std::string path = Snapshot(m_host, "edit-login.png");
    EXPECT_TRUE(std::filesystem::exists(path));
    (void)pass;
    (void)note;
}

}  // namespace
