// The clipboard shared with other programs through the X server, met by
// xclip as a person's other programs would: text copied here is pasted
// there (Chinese too, as UTF-8, in every text form they may ask for), text
// copied there is read here as CF_UNICODETEXT and CF_TEXT (GBK), large
// texts go both ways incrementally (up to 16 MiB taken), another program's
// copy ends ours, an owner that never answers or gives its text a byte at a
// time fails the paste in bounded time, and a program told to run headless
// keeps its clipboard to itself.
#include "ShellDesktop.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Shell.h"
#include "platform/User.h"

#include <X11/Xatom.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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

// Pastes on a thread of its own, as a window's thread would while this one
// plays the owner; the clock in force is the test's manual one, so the
// paste's time runs only as the test moves it on.
// How long a step of a paste (an answer, the next chunk) and a whole paste
// may take, from the caller's asking.
constexpr uint64_t kStepMs = 2000;
constexpr uint64_t kPasteMs = 5000;

class Paster {
public:
    // Under a manual clock, a paste still waiting when the test ends (one
    // of its checks failed) is let go by the clock moved past its time.
    explicit Paster(platform::ScopedManualClock* clock = nullptr)
        : m_clock(clock), m_thread([this] {
              Pasted got = Paste();
              std::lock_guard<std::mutex> lock(m_mutex);
              m_got = std::move(got);
          }) {}
    ~Paster() {
        if (m_clock && !Got()) (*m_clock)->Advance(kPasteMs);
        if (m_thread.joinable()) m_thread.join();
    }
    std::optional<Pasted> Got() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }

private:
    std::mutex m_mutex;
    std::optional<Pasted> m_got;
    platform::ScopedManualClock* m_clock;
    std::thread m_thread;
};

// An owner that takes the clipboard and never answers: the paste fails once
// a step's time is up, instead of holding the window's thread.
TEST_F(ClipboardTest, AnOwnerThatNeverAnswersFailsThePasteOnceAStepsTimeIsUp) {
    platform::ScopedManualClock clock;
    const Window silent = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_x, XInternAtom(m_x, "CLIPBOARD", False), silent, CurrentTime);
    XSync(m_x, False);
    ASSERT_EQ(silent, SelectionOwner("CLIPBOARD"));
    Paster paster(&clock);
    // Asked, and not answered.
    XEvent asked{};
    ASSERT_TRUE(m_desktop.WaitFor([&] { return XCheckTypedWindowEvent(m_x, silent, SelectionRequest, &asked); }));
    clock->Advance(kStepMs);
    std::optional<Pasted> got;
    ASSERT_TRUE(m_desktop.WaitFor([&] { return (got = paster.Got()).has_value(); })) << "the paste waits on";
    EXPECT_FALSE(got->wide || got->narrow);
    XDestroyWindow(m_x, silent);
    XSync(m_x, False);
}

// An owner that answers every step in time but gives its text a byte at a
// time (the next each time the paste asks, a step's time apart) holds the
// transfer open for good: the paste fails all the same once the whole
// paste's time is up, and the next paste, from another owner, is not kept
// waiting behind it.
TEST_F(ClipboardTest, AnOwnerThatGivesItsTextAByteAtATimeFailsThePasteOnceItsTimeIsUp) {
    platform::ScopedManualClock clock;
    const Window slow = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(m_x, "CLIPBOARD", False);
    const Atom targets = XInternAtom(m_x, "TARGETS", False);
    const Atom utf8 = XInternAtom(m_x, "UTF8_STRING", False);
    const Atom incr = XInternAtom(m_x, "INCR", False);
    XSetSelectionOwner(m_x, clipboard, slow, CurrentTime);
    XSync(m_x, False);
    ASSERT_EQ(slow, SelectionOwner("CLIPBOARD"));
    Paster paster(&clock);

    // Answers the paste: its targets, then the text as INCR; each time the
    // paste asks for the next chunk (deletes the property) `asked` says
    // whether to serve on. True once it said no or the paste ended.
    Window requestor = 0;
    Atom property = None;
    auto serve = [&](const std::function<bool()>& asked, int watchdogMs) {
        return m_desktop.WaitFor(
            [&] {
                XEvent ev;
                while (XPending(m_x)) {
                    XNextEvent(m_x, &ev);
                    if (ev.type == SelectionRequest && ev.xselectionrequest.owner == slow) {
                        const XSelectionRequestEvent& r = ev.xselectionrequest;
                        XEvent reply{};
                        reply.xselection.type = SelectionNotify;
                        reply.xselection.requestor = r.requestor;
                        reply.xselection.selection = r.selection;
                        reply.xselection.target = r.target;
                        reply.xselection.time = r.time;
                        reply.xselection.property = r.property;
                        if (r.target == targets) {
                            const Atom offered[] = {targets, utf8};
                            XChangeProperty(m_x, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                            reinterpret_cast<const unsigned char*>(offered), 2);
                        } else if (r.target == utf8) {
                            requestor = r.requestor;
                            property = r.property;
                            XSelectInput(m_x, requestor, PropertyChangeMask);
                            const long size = 1000000;
                            XChangeProperty(m_x, r.requestor, r.property, incr, 32, PropModeReplace,
                                            reinterpret_cast<const unsigned char*>(&size), 1);
                        } else {
                            reply.xselection.property = None;
                        }
                        XSendEvent(m_x, r.requestor, False, NoEventMask, &reply);
                        XFlush(m_x);
                    } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor &&
                               ev.xproperty.atom == property && ev.xproperty.state == PropertyDelete) {
                        if (!asked()) return true;
                    }
                }
                return paster.Got().has_value();
            },
            watchdogMs);
    };
    auto giveAByte = [&] {
        XChangeProperty(m_x, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("x"), 1);
        XFlush(m_x);
    };
    // A byte a step's time and a half apart: 1.5, 3 and 4.5 seconds on.
    for (int byte = 0; byte < 3; ++byte) {
        ASSERT_TRUE(serve([] { return false; }, 20000)) << "byte " << byte;
        ASSERT_FALSE(paster.Got().has_value()) << "ended after " << byte << " bytes";
        clock->Advance(1500);
        giveAByte();
    }
    // The paste took the third byte in time and asks for the next.
    ASSERT_TRUE(serve([] { return false; }, 20000));
    ASSERT_FALSE(paster.Got().has_value());
    // The whole paste's time is up, and the owner goes on giving a byte
    // each time it is asked, at once.
    clock->Advance(kPasteMs - 3 * 1500);
    giveAByte();
    EXPECT_TRUE(serve(
        [&] {
            giveAByte();
            return true;
        },
        10000))
        << "the paste takes on past its time";
    const std::optional<Pasted> got = paster.Got();
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->wide || got->narrow);

    // Another program copies; its text is pasted, the slow owner still
    // waiting for its next turn.
    const pid_t xclip = XclipIn("good");
    std::optional<Pasted> next;
    Paster again(&clock);
    EXPECT_TRUE(m_desktop.WaitFor([&] { return (next = again.Got()).has_value(); }, 10000))
        << "the next paste waits behind the dead one";
    if (next) {
        EXPECT_EQ(u"good", next->unicode);
    }
    m_desktop.Stop(xclip);
    XDestroyWindow(m_x, slow);
    XSync(m_x, False);
}

// Text up to 16 MiB is taken; an owner offering more fails the paste
// rather than growing the program without end. The paste's time is held
// still (a manual clock) so that only the size decides.
TEST_F(ClipboardTest, TextUpTo16MiBIsPastedAndMoreFailsThePaste) {
    platform::ScopedManualClock clock;
    const struct {
        const char* what;
        size_t bytes;
        bool pasted;
    } cases[] = {
        {"16 MiB", 16u << 20, true},
        {"16 MiB and a byte", (16u << 20) + 1, false},
    };
    for (const auto& c : cases) {
        const pid_t xclip = XclipIn(std::string(c.bytes, 'x'));
        const Pasted got = Paste();
        EXPECT_EQ(c.pasted, got.wide) << c.what;
        EXPECT_EQ(c.pasted ? c.bytes : 0, got.unicode.size()) << c.what;
        m_desktop.Stop(xclip);
    }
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
