// Chinese typed through the user's input method into the lobby's edits: a
// real Fcitx with pinyin (scripts/input-method.sh) on a desktop of the
// suite's own, the windows shown by the SDL presenter, the keys typed
// through the X server. Committed text reaches the edit with the caret, in
// UTF-16 or code page 936 as the window speaks, and the candidates stand
// by the caret.
#include "support/DesktopWindows.h"
#include "support/InputMethod.h"
#include "support/PresenterDesktop.h"
#include "support/SecretWatch.h"
#include "support/TestWindow.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>


#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using testsupport::TheDesktop;
using testsupport::Xdotool;

// The input method starts with the desktop, and its environment is the
// process's before SDL starts (SDL finds the input method as it starts).
const auto* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop(testsupport::StartProcessInputMethod));

std::u16string TextOf(HWND hwnd) {
    WCHAR text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return reinterpret_cast<const char16_t*>(text);
}

// Whether the input method's window (its candidates, and what is being
// composed) is on the screen, with its attributes then.
bool InputWindowShown(Display* d, XWindowAttributes* shown) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(d, children[i], &name)) continue;
        const bool input = std::string(name) == "Fcitx5 Input Window";
        XFree(name);
        found = input && XGetWindowAttributes(d, children[i], shown) && shown->map_state == IsViewable;
    }
    if (children) XFree(children);
    return found;
}

// Fcitx's capability flag for a client that draws what is being composed
// itself: Fcitx then sends it the composition and shows none.
constexpr unsigned long long kClientDrawsComposition = 1u << 1;

// The capability flags of the input context that has the keyboard, as
// Fcitx reports its contexts on its D-Bus controller (one line each,
// "... cap:<hex> focus:1"); false when it names none.
bool FocusedCapabilities(unsigned long long* flags) {
    const auto info = TheDesktop().Tool({"gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path",
                                         "/controller", "--method", "org.fcitx.Fcitx.Controller1.DebugInfo"});
    std::smatch found;
    static const std::regex kFocused("cap:([0-9a-f]+) focus:1");
    if (info.status != 0 || !std::regex_search(info.out, found, kFocused)) return false;
    *flags = std::stoull(found[1].str(), nullptr, 16);
    return true;
}

bool PumpUntil(const std::function<bool()>& done) {
    platform::PumpMessages();
    return testsupport::PumpUntil(done);
}

class PresenterInputMethod : public ::testing::Test {
protected:
    PresenterInputMethod() : m_x(TheDesktop().display()) {}
    ~PresenterInputMethod() override {
        if (m_frame) DestroyWindow(m_frame);
        platform::PumpMessages();
    }

    // A captionless frame (as the lobby's are) with a wide edit and an
    // 8-bit one.
    void Frame() {
        InitCommonControls();
        ASSERT_TRUE(testsupport::RegisterTestClass(u"ImeFrame", DefWindowProcW,
                                                   reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)));
        m_frame = CreateWindowExW(0, u"ImeFrame", u"Input method frame", WS_POPUP | WS_VISIBLE, 160, 140, 420, 220,
                                  nullptr, nullptr, nullptr, nullptr);
        m_wide = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 40, 360, 26, m_frame,
                                 nullptr, nullptr, nullptr);
        m_narrow = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 120, 360, 26, m_frame,
                                   nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_frame && m_wide && m_narrow);
        ASSERT_TRUE(PumpUntil([&] {
            const unsigned long x = m_x.WindowOf(m_frame);
            return x && m_x.Viewable(x);
        }));
    }

    // A click into an edit, as the person gives it: the edit then has the
    // caret, and the desktop takes text for it.
    void ClickInto(HWND edit) {
        const POINT p = testsupport::CenterOf(edit);
        Xdotool(testsupport::PointerTo(p.x, p.y, {"click", "1"}));
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    }

    testsupport::DesktopWindows m_x;
    HWND m_frame = nullptr;
    HWND m_wide = nullptr;
    HWND m_narrow = nullptr;
};

TEST_F(PresenterInputMethod, PinyinCommitsChineseToTheEditWithTheCaret) {
    Frame();
    ClickInto(m_wide);
    Xdotool({"type", "--delay", "30", "nihao"});
    Xdotool({"key", "space"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_wide) == u"你好"; })) << platform::Utf16ToUtf8(TextOf(m_wide));

    // An 8-bit edit gets the characters' code page 936 bytes.
    ClickInto(m_narrow);
    Xdotool({"type", "--delay", "30", "nihao"});
    Xdotool({"key", "space"});
    char narrow[64] = {};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowTextA(m_narrow, narrow, sizeof narrow);
        return std::string(narrow) == platform::Utf8ToGbk("你好");
    })) << narrow;
    EXPECT_EQ(TextOf(m_wide), u"你好") << "the first edit took nothing more";
}

// The input method's candidates open just below the caret of the edit
// being typed into.
TEST_F(PresenterInputMethod, TheCandidatesStandBelowTheCaret) {
    Frame();
    ClickInto(m_wide);
    Xdotool({"type", "--delay", "30", "ni"});
    RECT caret{};
    ASSERT_TRUE(PumpUntil([&] { return platform::CaretShape(m_wide, &caret); }));
    POINT below{caret.left, caret.bottom};
    ClientToScreen(m_wide, &below);
    int seenX = -1, seenY = -1;
    const auto candidatesBelow = [&] {
        XWindowAttributes shown;
        if (!InputWindowShown(m_x.display(), &shown)) return false;
        seenX = shown.x;
        seenY = shown.y;
        return seenX == below.x && seenY == below.y;
    };
    EXPECT_TRUE(PumpUntil(candidatesBelow)) << "the candidates were last seen at " << seenX << "," << seenY
                                            << "; the caret's foot is at " << below.x << "," << below.y;
    testsupport::SnapshotScreen(std::string(SNAPSHOT_DIR) + "/desktop-input-method.png");
    Xdotool({"key", "space"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_wide) == u"你"; })) << platform::Utf16ToUtf8(TextOf(m_wide));
}

// What is being composed shows in the input method's own window at the
// caret, above the candidates (the presenter tells Fcitx that the program
// draws no composition of its own), and stays out of the edit until it is
// committed; Escape drops it.
TEST_F(PresenterInputMethod, TheCompositionShowsInTheInputMethodsWindow) {
    Frame();
    ClickInto(m_wide);
    Xdotool({"type", "--delay", "30", "nihao"});
    XWindowAttributes shown;
    ASSERT_TRUE(PumpUntil([&] { return InputWindowShown(m_x.display(), &shown); }));
    unsigned long long flags = 0;
    ASSERT_TRUE(FocusedCapabilities(&flags)) << "Fcitx names no input context with the keyboard";
    EXPECT_EQ(flags & kClientDrawsComposition, 0u) << "Fcitx leaves the composition to the program (flags " << std::hex
                                                   << flags << ")";
    testsupport::SnapshotScreen(std::string(SNAPSHOT_DIR) + "/desktop-input-method-composing.png");
    EXPECT_EQ(TextOf(m_wide), u"");

    Xdotool({"key", "Escape"});
    EXPECT_TRUE(PumpUntil([&] { return !InputWindowShown(m_x.display(), &shown); }));
    Xdotool({"type", "--delay", "30", "ni"});
    Xdotool({"key", "space"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_wide) == u"你"; })) << platform::Utf16ToUtf8(TextOf(m_wide));
}

// Committed text passes the presenter on its way to the edit. It may be
// part of a secret typed elsewhere (a password edit takes keys alone), so
// the presenter's copies, SDL's event and the text's UTF-16 form, are wiped
// once handed on.
TEST_F(PresenterInputMethod, CommittedTextLeavesNoCopyInThePresenter) {
    Frame();
    ClickInto(m_narrow);
    // The 8-bit edit keeps code page 936 bytes: the UTF-8 and UTF-16 forms
    // are the presenter's alone.
    testsupport::SecretWatch watch({"你好", testsupport::SecretWatch::Bytes(u"你好")});
    Xdotool({"type", "--delay", "30", "nihao"});
    Xdotool({"key", "space"});
    char narrow[64] = {};
    ASSERT_TRUE(PumpUntil([&] {
        GetWindowTextA(m_narrow, narrow, sizeof narrow);
        return std::string(narrow) == platform::Utf8ToGbk("你好");
    })) << narrow;
    EXPECT_GE(watch.Wiped(0), 1) << "SDL's event";
    EXPECT_GE(watch.Wiped(1), 1) << "the UTF-16 form";
    EXPECT_EQ(watch.LeftReadable(), 0);
}

}  // namespace
