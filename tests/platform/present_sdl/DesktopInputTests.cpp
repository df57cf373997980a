// Keys, text and the pointer as a person gives them at a desktop: through
// the X server (xdotool), to windows the SDL presenter shows under openbox.
#include "platform/present_sdl/DesktopTestWindows.h"

#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/Presenter.h"
#include "platform/TestHooks.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace desktoptest {
namespace {

using testsupport::Xdotool;

std::u16string TextOf(HWND hwnd) {
    WCHAR text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return reinterpret_cast<const char16_t*>(text);
}

class DesktopInput : public DesktopWindowsTest {
protected:
    // Each key pressed and released on the keyboard, through the X server
    // (XTEST): the key that carries the symbol, whatever the lock keys make
    // of it.
    void Keys(std::initializer_list<KeySym> keys) {
        Display* d = m_x.display();
        for (KeySym key : keys) {
            const KeyCode code = XKeysymToKeycode(d, key);
            ASSERT_NE(code, 0) << "no key for " << key;
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
        XSync(d, False);
    }

    // A captionless pop-up frame (as the lobby's frames and skinned dialogs
    // are) holding an edit, with the edit clicked into: it has the keyboard.
    void FrameWithEdit(const char16_t* title) {
        m_frame = Window(title, RECT{120, 100, 520, 340});
        m_edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 20, 60, 340,
                                 26, m_frame, reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
        ASSERT_TRUE(m_edit);
        ASSERT_TRUE(Shown(m_frame));
        ClickAt(testsupport::CenterOf(m_edit));
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == m_edit; }));
    }

    HWND m_frame = nullptr;
    HWND m_edit = nullptr;
};

TEST_F(DesktopInput, AClickIntoAnEditOfACaptionlessFrameGivesItTheKeys) {
    FrameWithEdit(u"Keys frame");
    const unsigned long x = m_x.WindowOf(m_frame);
    {
        SCOPED_TRACE("the frame is the window manager's: it gives it the keyboard on a click");
        EXPECT_FALSE(m_x.OverrideRedirect(x));
        EXPECT_TRUE(PumpUntil([&] { return m_x.Focus() == x; }));
        EXPECT_EQ(GetActiveWindow(), m_frame);
    }
    Xdotool({"type", "--delay", "20", "hello, 123"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_edit) == u"hello, 123"; })) << platform::Utf16ToUtf8(TextOf(m_edit));
}

TEST_F(DesktopInput, CapsLockMakesLettersUpperCaseAndShiftLowersThemAgain) {
    FrameWithEdit(u"Caps frame");
    Xdotool({"key", "Caps_Lock"});
    Xdotool({"type", "--delay", "20", "caps on"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_edit) == u"CAPS ON"; })) << platform::Utf16ToUtf8(TextOf(m_edit));
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    Xdotool({"key", "shift+a", "shift+b"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_edit) == u"CAPS ONab"; })) << platform::Utf16ToUtf8(TextOf(m_edit));
    Xdotool({"key", "Caps_Lock"});
    Xdotool({"type", "--delay", "20", "x"});
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_edit) == u"CAPS ONabx"; })) << platform::Utf16ToUtf8(TextOf(m_edit));
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

// The keypad with Num Lock, and Alt combinations: keys a window handles
// itself (no edit has the caret, so the window system makes the characters).
TEST_F(DesktopInput, KeypadKeysAndAltCombinationsArriveAsWindowsNamesThem) {
    HWND w = Window(u"Keypad frame", RECT{140, 120, 460, 320});
    ASSERT_TRUE(Shown(w));
    ClickAt(testsupport::CenterOf(w));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == w; }));
    // The keypad's own keys (by their place, as the keyboard sends them;
    // Num Lock decides what they mean), with Num Lock on.
    ASSERT_FALSE(GetKeyState(VK_NUMLOCK) & 1);
    Keys({XK_Num_Lock, XK_KP_1, XK_KP_Add, XK_KP_2, XK_KP_Multiply, XK_KP_Decimal, XK_KP_Divide, XK_KP_Subtract});
    ASSERT_TRUE(PumpUntil([&] { return CountOf(w, WM_KEYDOWN, VK_SUBTRACT) == 1; }));
    struct Row {
        UINT vk;
        char16_t ch;
    };
    for (const Row& row : {Row{VK_NUMPAD1, u'1'}, Row{VK_ADD, u'+'}, Row{VK_NUMPAD2, u'2'}, Row{VK_MULTIPLY, u'*'},
                           Row{VK_DECIMAL, u'.'}, Row{VK_DIVIDE, u'/'}, Row{VK_SUBTRACT, u'-'}})
        EXPECT_EQ(CountOf(w, WM_KEYDOWN, row.vk), 1) << "key " << row.vk;
    EXPECT_EQ(CharsOf(w), u"1+2*./-");
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);

    // Num Lock off: the keypad moves.
    Keys({XK_Num_Lock, XK_KP_Home});
    EXPECT_TRUE(PumpUntil([&] { return CountOf(w, WM_KEYDOWN, VK_HOME) == 1; }));

    // Alt+X: a system key and a system character, never a typed one.
    Xdotool({"key", "alt+x"});
    ASSERT_TRUE(PumpUntil([&] { return CountOf(w, WM_SYSCHAR, u'x') == 1; }));
    EXPECT_EQ(CountOf(w, WM_SYSKEYDOWN, VK_MENU), 1);
    EXPECT_EQ(CountOf(w, WM_SYSKEYDOWN, 'X'), 1);
    EXPECT_EQ(CountOf(w, WM_CHAR, u'x'), 0);

    // Alt+F4 closes the window, as its system menu would.
    Xdotool({"key", "alt+F4"});
    EXPECT_TRUE(PumpUntil([&] { return CountOf(w, WM_CLOSE) >= 1; }));
}

// Text the desktop gives on its own, as the user's input method commits it
// (SDL's text event, the path every input method's text takes): characters
// to the focus window, UTF-16 to a wide one, code page 936 bytes to an
// 8-bit one.
TEST_F(DesktopInput, CommittedTextReachesTheEditThatHasTheCaret) {
    FrameWithEdit(u"Text frame");
    // The edit's caret asks the desktop for text: a commit is taken from then on.
    ASSERT_TRUE(PumpUntil([] { return SDL_IsTextInputActive() == SDL_TRUE; }));
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    const std::string text = "中文 ok";
    std::memcpy(commit.text.text, text.c_str(), text.size() + 1);
    ASSERT_EQ(SDL_PushEvent(&commit), 1);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(m_edit) == u"中文 ok"; })) << platform::Utf16ToUtf8(TextOf(m_edit));

    // An 8-bit window gets the lead and trail bytes of each character. The
    // wide edit goes first, so the desktop takes no text until the 8-bit
    // one has the caret.
    DestroyWindow(m_edit);
    ASSERT_TRUE(PumpUntil([] { return SDL_IsTextInputActive() == SDL_FALSE; }));
    HWND narrow = Keep(CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 120, 340, 26, m_frame,
                                       nullptr, nullptr, nullptr));
    ASSERT_TRUE(narrow);
    ClickAt(testsupport::CenterOf(narrow));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == narrow && SDL_IsTextInputActive() == SDL_TRUE; }));
    ASSERT_EQ(SDL_PushEvent(&commit), 1);
    char got[64] = {};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowTextA(narrow, got, sizeof got);
        return std::string(got) == platform::Utf8ToGbk(text);
    })) << got;
}

// The pointer leaving for a window of no program of ours ends a tracked
// window's hover (WM_MOUSELEAVE), as a button's highlight needs.
TEST_F(DesktopInput, ThePointerLeavingForTheDesktopEndsTracking) {
    Behaviour tracking;
    tracking.trackLeave = true;
    HWND w = Window(u"Tracking frame", RECT{200, 200, 360, 320}, WS_POPUP, 0, nullptr, tracking);
    ASSERT_TRUE(Shown(w));
    Xdotool(testsupport::PointerTo(280, 260));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(w, WM_MOUSEMOVE) >= 1; }));
    Xdotool(testsupport::PointerTo(700, 600));
    EXPECT_TRUE(PumpUntil([&] { return CountOf(w, WM_MOUSELEAVE) == 1; }));
}

// A press the window takes the mouse with (SetCapture, as a button or a
// scroll bar does) keeps the mouse while the button is held: a drag out of
// the window still reaches it, and so does the release out there.
TEST_F(DesktopInput, ADragOutOfACapturingWindowStaysWithIt) {
    HWND w = Window(u"Capturing frame", RECT{200, 200, 400, 360});
    ASSERT_TRUE(Shown(w));
    Xdotool(testsupport::PointerTo(300, 280, {"mousedown", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(w, WM_LBUTTONDOWN) == 1; }));
    SetCapture(w);
    Xdotool(testsupport::PointerTo(700, 600, {"mouseup", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return CountOf(w, WM_LBUTTONUP) == 1; }));
    bool outside = false;
    for (const Seen& seen : SeenBy(w)) {
        if (seen.message != WM_MOUSEMOVE) continue;
        // Client coordinates past the window's own size.
        outside = outside || static_cast<SHORT>(LOWORD(seen.lParam)) >= 200;
    }
    EXPECT_TRUE(outside) << "no move reached the window from outside it";
    ReleaseCapture();
}

}  // namespace
}  // namespace desktoptest
