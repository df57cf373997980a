// The desktop back end of the tray icon, the global hot keys and the
// clipboard.
//
// The shell keeps its records (the icons with their tips and callbacks, the
// registered hot keys, the clipboard's blocks) whatever the back end; a
// desktop back end mirrors them on the user's desktop and feeds the user's
// actions back: a click on the icon is posted as the icon's callback message,
// a grabbed key press as WM_HOTKEY, another program's copy as the text
// GetClipboardData gives.
//
// The back end is chosen once, on the first call that needs it, the way the
// presenter is: a display (DISPLAY) and OSTREL_SHELL, or where that is
// unset OSTREL_PRESENTER, other than "headless" give the desktop, the back
// end registered as "x11"; otherwise, or when the desktop cannot be
// reached (one line on standard error says so), there is none and the
// records are all there is, as tests and CI want them. A back end stands
// above this front and registers itself as the library loads
// (RegisterDesktopShell), so the front names none.
//
// The clipboard keeps its blocks in the user layer, below this one, and
// finds the desktop's clipboard through the hook it declares
// (user/SharedClipboard.h), which DesktopShell.cpp installs.
//
// Threads. A back end runs a thread of its own for its connection to the
// desktop. Its calls may be made from any thread; those that answer wait for
// that thread for a bounded time, so a desktop that does not answer slows a
// caller but never holds it. The back end's thread takes no lock of the
// callers' while they wait: it only posts window messages and calls
// HotKey_Pressed.
#pragma once

#include "gdi/ArgbPicture.h"
#include "user/SharedClipboard.h"

#include "platform/Types.h"

#include <memory>
#include <string>

namespace platform::desktopshell {

// What the desktop shows of one tray icon, known by its window and id.
struct TrayIconShown {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT callbackMessage = 0;  // 0: clicks are not reported
    gdi::ArgbPicture picture;  // empty: a blank icon
    std::u16string tip;
};

// A desktop back end: the tray's and the hot keys' calls here, the
// clipboard's in SharedClipboard.
class DesktopShell : public user::SharedClipboard {
public:
    ~DesktopShell() override = default;
    virtual const char* Name() const = 0;

    // Puts the icon in the desktop's tray, or changes the one there. A tray
    // that comes later (or again) gets it too. Returns at once.
    virtual void ShowTrayIcon(const TrayIconShown& icon) = 0;
    virtual void RemoveTrayIcon(HWND hwnd, UINT id) = 0;

    // Takes the combination (MOD_* and a virtual key) for the whole desktop,
    // whatever the lock keys; false when another program holds it or the
    // keyboard has no such key. A press calls HotKey_Pressed.
    virtual bool GrabHotKey(UINT modifiers, UINT virtualKey) = 0;
    virtual void UngrabHotKey(UINT modifiers, UINT virtualKey) = 0;
};

// Makes `name`'s back end known: `open` connects to the desktop and starts
// the back end's thread, or gives null (one line on standard error says
// why) when it cannot. Called by each back end as the library loads.
void RegisterDesktopShell(const char* name, std::shared_ptr<DesktopShell> (*open)());

// The back end in force (starting it on the first call); null: headless.
// The caller's reference keeps it alive through an EndDesktop meanwhile.
std::shared_ptr<DesktopShell> Desktop();

// Ends the back end in force: its thread, its icons, grabs and clipboard
// ownership go with its connection. The next Desktop() chooses again.
void EndDesktop();

// What a new back end must show: the shell's icons and hot keys as they
// stand (TrayAndHotKey.cpp). Called once it is in force, holding no lock.
void Tray_ShowAll(DesktopShell& desktop);
void HotKey_GrabAll(DesktopShell& desktop);

// A grabbed combination was pressed: WM_HOTKEY goes to the window (or
// thread) that registered it. Any thread.
void HotKey_Pressed(UINT modifiers, UINT virtualKey);

}  // namespace platform::desktopshell
