// Hot keys as global key grabs, pressed through the X server (xdotool): the
// window gets WM_HOTKEY whatever the lock keys, the grab is on the server
// for every lock state, a combination another program holds fails
// RegisterHotKey (and leaves nothing of ours grabbed), and UnregisterHotKey
// gives it back.
#include "ShellDesktop.h"

#include "platform/Shell.h"
#include "support/MessageRecorder.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace shelltest {
namespace {

constexpr int kHotKeyId = 1001;

class HotKeyTest : public ShellDesktopTest {
protected:
    // How many of the lock states given another program is refused Alt+G in.
    int TakenAltG(const std::vector<std::vector<std::string>>& locks) {
        int taken = 0;
        for (std::vector<std::string> mods : locks) {
            mods.push_back("alt");
            if (m_desktop.KeyGrabTaken("g", mods)) ++taken;
        }
        return taken;
    }
    // The lock states a hot key must work in: none, Caps Lock, Num Lock, both.
    static std::vector<std::vector<std::string>> Locks() {
        return {{}, {"caps_lock"}, {"num_lock"}, {"caps_lock", "num_lock"}};
    }
    unsigned int LockState() {
        XkbStateRec state{};
        XkbGetState(m_x, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    void Key(const char* keys) { EXPECT_EQ(0, m_desktop.Tool({"xdotool", "key", keys}).status) << keys; }
};

TEST_F(HotKeyTest, AltGThroughTheServerPostsWmHotkeyWhateverTheLockKeys) {
    testsupport::MessageRecorder frame(testsupport::Only({WM_HOTKEY}));
    ASSERT_TRUE(frame.Make());
    ASSERT_TRUE(RegisterHotKey(frame.GetSafeHwnd(), kHotKeyId, MOD_ALT, 'G'));
    // The grab is on the server, for every lock state: another program is
    // refused each one.
    EXPECT_EQ(4, TakenAltG(Locks()));

    const struct {
        const char* lock;  // the lock key toggled on around the press, or none
        unsigned int mask;
    } cases[] = {{nullptr, 0}, {"Num_Lock", Mod2Mask}, {"Caps_Lock", LockMask}};
    for (const auto& c : cases) {
        frame.Clear();
        if (c.lock) Key(c.lock);
        EXPECT_EQ(c.mask, LockState() & (LockMask | Mod2Mask)) << (c.lock ? c.lock : "no lock");
        Key("alt+g");
        EXPECT_TRUE(PumpUntil([&] { return frame.Count(WM_HOTKEY) > 0; })) << (c.lock ? c.lock : "no lock");
        ASSERT_EQ(1, frame.Count(WM_HOTKEY));
        EXPECT_EQ(WPARAM(kHotKeyId), frame.All()[0].wParam);
        EXPECT_EQ(LPARAM('G' << 16 | MOD_ALT), frame.All()[0].lParam);
        if (c.lock) Key(c.lock);
    }
    // G alone is the user's to type.
    frame.Clear();
    Key("g");
    Key("alt+g");
    EXPECT_TRUE(PumpUntil([&] { return frame.Count(WM_HOTKEY) > 0; }));
    EXPECT_EQ(1, frame.Count(WM_HOTKEY));

    ASSERT_TRUE(UnregisterHotKey(frame.GetSafeHwnd(), kHotKeyId));
    EXPECT_EQ(0, TakenAltG(Locks()));
}

TEST_F(HotKeyTest, ACombinationAnotherProgramHoldsFailsAndLeavesNothingGrabbed) {
    testsupport::MessageRecorder frame(testsupport::Only({WM_HOTKEY}));
    ASSERT_TRUE(frame.Make());
    // Another program holds Alt+G with Num Lock on only.
    const KeyCode g = XKeysymToKeycode(m_x, XK_g);
    XGrabKey(m_x, g, Mod1Mask | Mod2Mask, DefaultRootWindow(m_x), False, GrabModeAsync, GrabModeAsync);
    XSync(m_x, False);

    EXPECT_FALSE(RegisterHotKey(frame.GetSafeHwnd(), kHotKeyId, MOD_ALT, 'G'));
    EXPECT_EQ(DWORD(ERROR_HOTKEY_ALREADY_REGISTERED), GetLastError());
    // The lock states we could have had are not kept.
    EXPECT_EQ(0, TakenAltG({{}, {"caps_lock"}, {"caps_lock", "num_lock"}}));
    EXPECT_FALSE(platform::InjectHotKey(MOD_ALT, 'G'));

    XUngrabKey(m_x, g, Mod1Mask | Mod2Mask, DefaultRootWindow(m_x));
    XSync(m_x, False);
    ASSERT_TRUE(RegisterHotKey(frame.GetSafeHwnd(), kHotKeyId, MOD_ALT, 'G'));
    EXPECT_EQ(4, TakenAltG(Locks()));
    EXPECT_TRUE(UnregisterHotKey(frame.GetSafeHwnd(), kHotKeyId));
}

}  // namespace
}  // namespace shelltest
