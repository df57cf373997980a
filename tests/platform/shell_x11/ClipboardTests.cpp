// The clipboard shared with other programs through the X server, met by
// xclip as a person's other programs would: text copied here is pasted
// there (Chinese too, as UTF-8, in every text form they may ask for), text
// copied there is read here as CF_UNICODETEXT and CF_TEXT (GBK), large
// texts go both ways incrementally, another program's copy ends ours, an
// owner that never answers fails the paste in bounded time, and a program
// told to run headless keeps its clipboard to itself.
#include "ShellDesktop.h"

#include "platform/CodePage.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <cstring>

namespace shelltest {
namespace {

// Puts a text block on the clipboard as the lobby's callers do.
void Copy(UINT format, const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 2);
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = p[bytes.size() + 1] = 0;
    GlobalUnlock(block);
    ASSERT_EQ(block, SetClipboardData(format, block));
    ASSERT_TRUE(CloseClipboard());
}
void CopyWide(const std::u16string& text) {
    Copy(CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

// Both text forms as GetClipboardData gives them now.
struct Pasted {
    bool wide = false, narrow = false;
    std::u16string unicode;
    std::string gbk;
};
Pasted Paste() {
    Pasted out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE w = GetClipboardData(CF_UNICODETEXT)) {
        out.wide = true;
        out.unicode = static_cast<const char16_t*>(GlobalLock(w));
        GlobalUnlock(w);
    }
    if (HANDLE n = GetClipboardData(CF_TEXT)) {
        out.narrow = true;
        out.gbk = static_cast<const char*>(GlobalLock(n));
        GlobalUnlock(n);
    }
    CloseClipboard();
    return out;
}

class ClipboardTest : public ShellDesktopTest {
protected:
    testsupport::Desktop::Result XclipOut(const char* target = nullptr) {
        std::vector<std::string> argv{"xclip", "-o", "-selection", "clipboard"};
        if (target) argv.insert(argv.end(), {"-target", target});
        return m_desktop.Tool(argv);
    }
    // Another program copies `text` (as UTF-8 unless `target` says otherwise)
    // and serves it until it ends.
    pid_t XclipIn(const std::string& text, const char* target = nullptr) {
        return m_desktop.CopyElsewhere(text, target);
    }
};

TEST_F(ClipboardTest, TextCopiedHereIsPastedElsewhereInEveryFormItIsAskedIn) {
    const struct {
        const char* what;
        UINT format;
        std::string bytes;   // as the program puts it
        const char* target;  // what the other program asks for
        int status;          // xclip's
        std::string pasted;  // what it gets
    } cases[] = {
        {"Chinese, wide", CF_UNICODETEXT, "", nullptr, 0, "你好，大厅\nline 2"},
        {"Chinese, GBK", CF_TEXT, platform::Utf8ToGbk("房间 7\r\n座位"), nullptr, 0, "房间 7\n座位"},
        {"as text/plain", CF_TEXT, platform::Utf8ToGbk("牌桌"), "text/plain;charset=utf-8", 0, "牌桌"},
        {"Latin-1 as STRING", CF_TEXT, "caf\xe9", "STRING", 0, "caf\xe9"},
        {"Latin-1 as TEXT", CF_TEXT, "caf\xe9", "TEXT", 0, "caf\xe9"},
        {"Chinese as TEXT", CF_TEXT, platform::Utf8ToGbk("牌桌"), "TEXT", 0, "牌桌"},
        {"Chinese as STRING", CF_TEXT, platform::Utf8ToGbk("牌桌"), "STRING", 1, ""},
    };
    for (const auto& c : cases) {
        if (c.format == CF_UNICODETEXT) {
            CopyWide(u"你好，大厅\r\nline 2");
        } else {
            // GBK's "é" is not Latin-1's: the Latin-1 cases give it as the character.
            std::string gbk = c.bytes;
            if (gbk == "caf\xe9") gbk = platform::Utf8ToGbk("caf\xc3\xa9");
            Copy(CF_TEXT, gbk);
        }
        const auto got = XclipOut(c.target);
        EXPECT_EQ(c.status, got.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(c.pasted, got.out) << c.what;
        }
    }
    // What it offers: text only when there is some.
    CopyWide(u"桌");
    const std::string targets = XclipOut("TARGETS").out;
    for (const char* t : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "TEXT"})
        EXPECT_NE(std::string::npos, targets.find(t)) << t << " in " << targets;
    EXPECT_EQ(std::string::npos, targets.find("\nSTRING")) << "Chinese is no Latin-1";

    // A format other programs cannot take stays in the program.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_EQ(dib, SetClipboardData(CF_DIB, dib));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_NE(0, XclipOut().status);
    EXPECT_EQ(std::string::npos, XclipOut("TARGETS").out.find("UTF8_STRING"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(dib, GetClipboardData(CF_DIB));
    CloseClipboard();
}

TEST_F(ClipboardTest, TextCopiedElsewhereIsPastedHereAsWideAndGbkText) {
    const struct {
        const char* what;
        std::string copied;
        const char* target;
        std::u16string unicode;
    } cases[] = {
        {"Chinese", "你好，大厅", nullptr, u"你好，大厅"},
        {"lines", "一\n二\n", nullptr, u"一\r\n二\r\n"},
        {"Latin-1 only", "caf\xe9", "STRING", u"café"},
    };
    for (const auto& c : cases) {
        const pid_t xclip = XclipIn(c.copied, c.target);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << c.what;
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << c.what;
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB)) << c.what;
        std::vector<UINT> formats;
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
        EXPECT_EQ((std::vector<UINT>{CF_UNICODETEXT, CF_TEXT}), formats) << c.what;
        CloseClipboard();
        const Pasted got = Paste();
        EXPECT_TRUE(got.wide && got.narrow) << c.what;
        EXPECT_EQ(c.unicode, got.unicode) << c.what;
        EXPECT_EQ(platform::Utf16ToGbk(c.unicode), got.gbk) << c.what;
        m_desktop.Stop(xclip);
    }
}

// Larger than one X request each way (and than xclip's own chunk), so both
// sides go incrementally.
TEST_F(ClipboardTest, AMegabyteGoesBothWays) {
    const std::u16string piece = u"大厅牌桌 Kestova 0123456789 ";
    std::u16string big;
    for (size_t bytes = 0; bytes < (1u << 20) + 4096; bytes += platform::Utf16ToUtf8(piece).size()) big += piece;
    const std::string utf8 = platform::Utf16ToUtf8(big);
    ASSERT_GT(utf8.size(), 1u << 20);

    CopyWide(big);
    const auto out = XclipOut();
    EXPECT_EQ(0, out.status);
    EXPECT_EQ(utf8.size(), out.out.size());
    EXPECT_TRUE(out.out == utf8);

    const std::u16string other = u"另一个" + big;
    const pid_t xclip = XclipIn(platform::Utf16ToUtf8(other));
    const Pasted got = Paste();
    EXPECT_EQ(other.size(), got.unicode.size());
    EXPECT_TRUE(got.unicode == other);
    m_desktop.Stop(xclip);
}

TEST_F(ClipboardTest, AnotherProgramsCopyEndsOursAndItsGoingLeavesNothing) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, 64);
    SetClipboardData(CF_DIB, dib);
    const std::u16string mine = u"我的";
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, (mine.size() + 1) * 2);
    std::memcpy(GlobalLock(text), mine.c_str(), (mine.size() + 1) * 2);
    GlobalUnlock(text);
    SetClipboardData(CF_UNICODETEXT, text);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    const pid_t xclip = XclipIn("theirs");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(u"theirs", Paste().unicode);
    // The other program ends, taking its text along (xclip keeps no copy behind).
    m_desktop.Stop(xclip);
    EXPECT_TRUE(m_desktop.WaitFor([&] { return SelectionOwner("CLIPBOARD") == None; }));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    const Pasted none = Paste();
    EXPECT_FALSE(none.wide || none.narrow);
}

// An owner that takes the clipboard and never answers: the paste fails
// instead of holding the window's thread.
TEST_F(ClipboardTest, AnOwnerThatNeverAnswersFailsThePaste) {
    const Window silent = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_x, XInternAtom(m_x, "CLIPBOARD", False), silent, CurrentTime);
    XSync(m_x, False);
    ASSERT_EQ(silent, SelectionOwner("CLIPBOARD"));
    const Pasted got = Paste();
    EXPECT_FALSE(got.wide || got.narrow);
    XDestroyWindow(m_x, silent);
    XSync(m_x, False);
}

using HeadlessClipboardTest = ClipboardTest;

TEST_F(HeadlessClipboardTest, AProgramToldToRunHeadlessKeepsItsClipboardToItself) {
    // As --headless leaves it: the presenter headless, the shell not chosen apart.
    platform::EndDesktopShell();
    unsetenv("OSTREL_SHELL");
    setenv("OSTREL_PRESENTER", "headless", 1);
    EXPECT_STREQ("headless", platform::DesktopShellName());
    CopyWide(u"只在程序里");
    EXPECT_EQ(None, SelectionOwner("CLIPBOARD"));
    EXPECT_NE(0, XclipOut().status);
    EXPECT_EQ(u"只在程序里", Paste().unicode);
}

}  // namespace
}  // namespace shelltest
