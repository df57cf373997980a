#include "desktopshell/x11/XHotKeys.h"

#include "desktopshell/DesktopShell.h"
#include "shell/ShellLog.h"

#include "platform/Shell.h"

#include <X11/keysym.h>

#include <algorithm>

namespace platform::desktopshell::x11 {

namespace {

// The key a virtual key names on an X keyboard; NoSymbol when there is none.
KeySym KeySymOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);    // VK_F1 .. VK_F24
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);  // VK_NUMPAD0 .. VK_NUMPAD9
    static const struct {
        UINT vk;
        KeySym sym;
    } table[] = {
        {0x08, XK_BackSpace}, {0x09, XK_Tab},    {0x0D, XK_Return}, {0x13, XK_Pause}, {0x1B, XK_Escape},
        {0x20, XK_space},     {0x21, XK_Prior},  {0x22, XK_Next},   {0x23, XK_End},   {0x24, XK_Home},
        {0x25, XK_Left},      {0x26, XK_Up},     {0x27, XK_Right},  {0x28, XK_Down},  {0x2C, XK_Print},
        {0x2D, XK_Insert},    {0x2E, XK_Delete},
    };
    for (const auto& entry : table)
        if (entry.vk == vk) return entry.sym;
    return NoSymbol;
}

}  // namespace

XHotKeys::XHotKeys(Connection& c) : Part(c) { ReadModifiers(); }

void XHotKeys::ReadModifiers() {
    XModifierKeymap* map = XGetModifierMapping(m_c.display);
    auto bitOf = [&](std::initializer_list<KeySym> syms) -> unsigned int {
        if (!map) return 0;
        for (KeySym sym : syms) {
            const KeyCode code = XKeysymToKeycode(m_c.display, sym);
            if (!code) continue;
            for (int mod = 0; mod < 8; ++mod)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[mod * map->max_keypermod + k] == code) return 1u << mod;
        }
        return 0;
    };
    m_alt = bitOf({XK_Alt_L, XK_Alt_R, XK_Meta_L});
    m_super = bitOf({XK_Super_L, XK_Super_R});
    m_numLock = bitOf({XK_Num_Lock});
    m_scrollLock = bitOf({XK_Scroll_Lock});
    if (map) XFreeModifiermap(map);
    // The usual places, for a keyboard that does not say.
    if (!m_alt) m_alt = Mod1Mask;
    if (!m_super) m_super = Mod4Mask;
}

unsigned int XHotKeys::MaskOf(UINT modifiers) const {
    unsigned int mask = 0;
    if (modifiers & MOD_ALT) mask |= m_alt;
    if (modifiers & MOD_CONTROL) mask |= ControlMask;
    if (modifiers & MOD_SHIFT) mask |= ShiftMask;
    if (modifiers & MOD_WIN) mask |= m_super;
    return mask;
}

std::vector<unsigned int> XHotKeys::LockStates() const {
    std::vector<unsigned int> locks{0};
    for (unsigned int bit : {static_cast<unsigned int>(LockMask), m_numLock, m_scrollLock}) {
        if (!bit || std::find(locks.begin(), locks.end(), bit) != locks.end()) continue;
        const size_t n = locks.size();
        for (size_t i = 0; i < n; ++i) locks.push_back(locks[i] | bit);
    }
    return locks;
}

bool XHotKeys::GrabAll(const Grabbed& g) {
    const unsigned long since = m_c.Serial();
    for (unsigned int lock : LockStates())
        XGrabKey(m_c.display, g.code, g.mask | lock, m_c.root, False, GrabModeAsync, GrabModeAsync);
    return !m_c.FailedSince(since);
}

void XHotKeys::UngrabAll(const Grabbed& g) { UngrabAll(g, LockStates()); }

void XHotKeys::UngrabAll(const Grabbed& g, const std::vector<unsigned int>& locks) {
    // Releases only our own grabs: another program's stay as they are.
    const unsigned long since = m_c.Serial();
    for (unsigned int lock : locks) XUngrabKey(m_c.display, g.code, g.mask | lock, m_c.root);
    m_c.FailedSince(since);  // waits until the server let go
}

bool XHotKeys::Grab(UINT modifiers, UINT virtualKey) {
    const KeySym sym = KeySymOf(virtualKey);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_c.display, sym);
    if (!code) return false;
    const Grabbed g{modifiers, virtualKey, code, MaskOf(modifiers)};
    if (!GrabAll(g)) {
        // Some lock states may have been ours before the refusal.
        UngrabAll(g);
        return false;
    }
    m_grabbed.push_back(g);
    return true;
}

void XHotKeys::Ungrab(UINT modifiers, UINT virtualKey) {
    auto it = std::find_if(m_grabbed.begin(), m_grabbed.end(),
                           [&](const Grabbed& g) { return g.modifiers == modifiers && g.virtualKey == virtualKey; });
    if (it == m_grabbed.end()) return;
    UngrabAll(*it);
    m_grabbed.erase(it);
}

bool XHotKeys::Handle(XEvent& ev) {
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        if (ev.xmapping.request == MappingPointer) return true;
        // Programs change the map for a moment to type what the keyboard
        // lacks (xdotool does): a grab whose key and modifiers stay as they
        // were is left alone, so no press meets it ungrabbed, and one that
        // moves is taken at its new place before the old is let go.
        const std::vector<unsigned int> oldLocks = LockStates();
        ReadModifiers();
        for (Grabbed& g : m_grabbed) {
            const Grabbed old = g;
            const KeySym sym = KeySymOf(g.virtualKey);
            g.code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_c.display, sym);
            g.mask = MaskOf(g.modifiers);
            if (g.code == old.code && g.mask == old.mask && LockStates() == oldLocks) continue;
            if (!g.code || !GrabAll(g))
                shell::Log("hot key " + std::to_string(g.virtualKey) + " is lost with the new keyboard map");
            if (old.code != g.code || old.mask != g.mask) UngrabAll(old, oldLocks);
        }
        return true;
    }
    if (ev.type != KeyPress || ev.xkey.window != m_c.root) return false;
    const unsigned int relevant = ShiftMask | ControlMask | m_alt | m_super;
    for (const Grabbed& g : m_grabbed) {
        if (g.code == ev.xkey.keycode && (ev.xkey.state & relevant) == g.mask) {
            HotKey_Pressed(g.modifiers, g.virtualKey);
            return true;
        }
    }
    return true;  // a key of ours whose grab was just taken back
}

void XHotKeys::Close() {
    for (const Grabbed& g : m_grabbed) UngrabAll(g);
    m_grabbed.clear();
}

}  // namespace platform::desktopshell::x11
