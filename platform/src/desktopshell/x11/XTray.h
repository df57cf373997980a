// Tray icons in the desktop's system tray (the freedesktop system tray
// protocol over XEmbed).
//
// The tray host owns the selection _NET_SYSTEM_TRAY_S<screen>; each icon is
// a small window of ours that we ask it to dock (SYSTEM_TRAY_REQUEST_DOCK),
// which it takes in, sizes and maps. We draw the icon's picture scaled to
// that size over the tray's own background: the window takes its parent's
// background (ParentRelative), so after clearing it we read back what the
// tray shows there and blend the picture over it; a tray that names a
// 32-bit visual (_NET_SYSTEM_TRAY_VISUAL) gets windows of that visual with
// the picture's alpha instead. A tray host that starts later, or again,
// announces itself (MANAGER on the root window) and gets every icon; one
// that goes takes its windows' places with it, and we wait for the next.
//
// Pointer input on an icon goes to its window as the callback message, as
// on Windows: wParam the icon's id, lParam the mouse message (button down,
// up and double click of each button, and moves), with the cursor position
// set to the pointer's first, so a menu opened at the cursor opens by the
// icon. Resting on an icon shows its tip in a tooltip window of our own,
// drawn with the layer's fonts, until the pointer leaves or presses.
#pragma once

#include "desktopshell/x11/XPart.h"

#include "desktopshell/DesktopShell.h"
#include "user/DoubleClick.h"

#include <memory>
#include <vector>

namespace platform::desktopshell::x11 {

class XTray final : public Part {
public:
    explicit XTray(Connection& c);

    // Adds the icon, or changes the one of its window and id.
    void Show(const TrayIconShown& icon);
    void Remove(HWND hwnd, UINT id);

    bool Handle(XEvent& ev) override;
    int64_t Deadline() const override;
    void OnTime(int64_t now) override;
    void Close() override;

private:
    struct Icon {
        TrayIconShown shown;
        Window window = 0;  // 0 while no tray holds it
        GC gc = nullptr;
        bool argb = false;  // a window of the tray's 32-bit visual
        int width = 0;
        int height = 0;
        // The last press, for double clicks.
        user::PointerPress press;
        bool pressWasDouble = false;
    };

    void FindManager();
    void Dock(Icon& icon);
    void Undock(Icon& icon);
    void Name(Icon& icon);
    void Draw(Icon& icon);
    Icon* Find(Window window);
    // Posts the icon's callback message; false when its window is gone.
    bool Post(const Icon& icon, UINT mouseMessage, int rootX, int rootY);
    UINT ButtonMessage(Icon& icon, const XButtonEvent& b, bool down);

    void ShowTip();
    void HideTip();
    void DrawTip();

    std::vector<std::unique_ptr<Icon>> m_icons;
    Window m_manager = 0;
    Visual* m_argbVisual = nullptr;
    Colormap m_colormap = 0;

    Window m_hover = 0;  // the icon window under the pointer
    int64_t m_tipDue;    // when the tip shows, unless the pointer moves on
    Window m_tip = 0;
    GC m_tipGc = nullptr;
    bool m_tipShown = false;
    gdi::ArgbPicture m_tipPicture;
};

}  // namespace platform::desktopshell::x11
