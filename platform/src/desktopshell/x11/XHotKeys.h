// Global hot keys as passive key grabs on the root window. A combination is
// grabbed once for every state of the lock keys (Caps Lock, Num Lock,
// Scroll Lock), since the server matches modifiers exactly and a key must
// work whatever the lights show. A grab another program holds fails the
// whole combination (the server answers BadAccess), as RegisterHotKey fails
// on Windows for a combination taken. The keyboard's layout can change
// under us (MappingNotify): the grabs then follow the keys' new codes.
#pragma once

#include "desktopshell/x11/XPart.h"

#include "platform/Types.h"

#include <vector>

namespace platform::desktopshell::x11 {

class XHotKeys final : public Part {
public:
    explicit XHotKeys(Connection& c);

    // MOD_* and a virtual key; false when the key is not on the keyboard or
    // another program holds the combination.
    bool Grab(UINT modifiers, UINT virtualKey);
    void Ungrab(UINT modifiers, UINT virtualKey);

    bool Handle(XEvent& ev) override;
    void Close() override;

private:
    struct Grabbed {
        UINT modifiers;
        UINT virtualKey;
        KeyCode code;
        unsigned int mask;  // the X modifiers of `modifiers`
    };

    void ReadModifiers();
    unsigned int MaskOf(UINT modifiers) const;
    std::vector<unsigned int> LockStates() const;
    bool GrabAll(const Grabbed& g);
    void UngrabAll(const Grabbed& g);
    void UngrabAll(const Grabbed& g, const std::vector<unsigned int>& locks);

    std::vector<Grabbed> m_grabbed;
    // The X modifier bits the keyboard gives these keys now; 0 when none.
    unsigned int m_alt = 0, m_super = 0, m_numLock = 0, m_scrollLock = 0;
};

}  // namespace platform::desktopshell::x11
