/*
 * Docks each icon the program shows as a small window of its own in the system tray, whose host is
 * the owner of the screen's tray selection: the window gets XEmbed info, a name and a dock request
 * sent to the host. FindManager keeps track of that host; when the host changes, goes away or lets
 * an icon go, every icon is undocked and then docked afresh. Pictures are drawn premultiplied into
 * a 32-bit visual when the host advertises one, or else blended over the tray's background read
 * back from the server. Button and motion events become the owner's callback messages. A tooltip
 * window appears once the pointer has rested for the double-click time, through Deadline and
 * OnTime.
 */
#include "desktopshell/x11/XTray.h"

#include "desktopshell/TipPicture.h"

#include "platform/CodePage.h"
#include "platform/Message.h"
#include "platform/User.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace platform::desktopshell::x11 {

namespace {

// The size an icon window starts at; the tray gives it its own.
constexpr int kFirstSize = 24;
// The most of each side drawn: a tray's icons are tens of pixels, and the
// picture is made at the drawn size, so a window another program made
// huge costs no more than this.
constexpr int kMaxDrawnSide = 256;
constexpr long kRequestDock = 0;   // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1;  // XEMBED_MAPPED of _XEMBED_INFO's flags
// The tooltip deadline when none is due; it is the same value Part::Deadline treats as never.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Pixels of a true-colour visual from 8-bit channels and back.
class Channels {
public:
    // Each mask gives its channel's shift and width. For example, 0xFF0000 gives shift 16 and 8
    // bits, and the 16-bit red mask 0xF800 gives shift 11 and 5 bits.
    explicit Channels(const Visual* v) {
        Take(v->red_mask, m_red);
        Take(v->green_mask, m_green);
        Take(v->blue_mask, m_blue);
    }
    unsigned long Pack(uint32_t rgb) const {
        return Put(m_red, (rgb >> 16) & 0xFF) | Put(m_green, (rgb >> 8) & 0xFF) | Put(m_blue, rgb & 0xFF);
    }
    uint32_t Unpack(unsigned long pixel) const {
        return Get(m_red, pixel) << 16 | Get(m_green, pixel) << 8 | Get(m_blue, pixel);
    }

private:
    struct Channel {
        int shift = 0;
        int bits = 0;
    };
    // Counts the zero bits below the mask as the shift, then the run of one bits as the width. A
    // zero mask leaves 0 bits, so Put and Get give 0 for that channel.
    static void Take(unsigned long mask, Channel& c) {
        if (!mask) return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++c.shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++c.bits;
        }
    }
    // Scales an 8-bit value to the channel's width and moves it into place. For 5 bits at shift
    // 11, 255 >> 3 = 31, which lands as 0xF800.
    static unsigned long Put(const Channel& c, uint32_t value) {
        if (!c.bits) return 0;
        const uint32_t v = c.bits >= 8 ? value << (c.bits - 8) : value >> (8 - c.bits);
        return static_cast<unsigned long>(v) << c.shift;
    }
    // Scales the channel back to 8 bits. Narrow channels are stretched so that their top value
    // maps to 255: for 5 bits, 31 gives 255 and 16 gives 16*255/31 = 131.
    static uint32_t Get(const Channel& c, unsigned long pixel) {
        if (!c.bits) return 0;
        const uint32_t v = uint32_t((pixel >> c.shift) & ((1ul << c.bits) - 1));
        return c.bits >= 8 ? v >> (c.bits - 8) : (v * 255) / ((1u << c.bits) - 1);
    }
    Channel m_red, m_green, m_blue;
};

// Mixes each colour channel of `argb` over `under` by the alpha, rounding to nearest, and leaves
// the alpha byte 0. Alpha 128 of 255 over 0 gives (255*128 + 127)/255 = 128. Over a zero
// background this is the premultiplied colour.
uint32_t Blend(uint32_t argb, uint32_t under) {
    const uint32_t a = argb >> 24;
    auto mix = [&](int shift) {
        const uint32_t over = (argb >> shift) & 0xFF, back = (under >> shift) & 0xFF;
        return ((over * a + back * (255 - a) + 127) / 255) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

// An image of `width` x `height` in the visual's format, its memory Xlib's
// to free with the image.
XImage* NewImage(const Connection& c, Visual* visual, int depth, int width, int height) {
    // Four bytes a pixel covers every depth up to 32. The buffer is zeroed, so a pixel left
    // undrawn stays 0, which is transparent in the 32-bit visual.
    char* data = static_cast<char*>(std::calloc(size_t(width) * size_t(height), 4));
    if (!data) return nullptr;
    XImage* image = XCreateImage(c.display, visual, unsigned(depth), ZPixmap, 0, data, unsigned(width),
                                     unsigned(height), 32, 0);
    // No image took the buffer, so nothing else frees it.
    if (!image) std::free(data);
    return image;
}

// The WM_CLASS value: the instance name, then the class name, each ending in a NUL. The class is
// the program's short name with its first letter in capitals, so "notes" gives "notes\0Notes\0".
std::string ClassName() {
    std::string name = program_invocation_short_name;
    std::string wmClass = name + '\0';
    if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return wmClass + name + '\0';
}

}  // namespace

// No tooltip is due at the start. The first FindManager docks nothing yet, since there are no
// icons.
XTray::XTray(Connection& c) : Part(c), m_tipDue(kNever) {
    // Tray hosts announce themselves to the root window's structure listeners.
    XSelectInput(m_c.display, m_c.root, StructureNotifyMask);
    FindManager();
}

// A zero window never matches, so Find(m_hover) with nothing hovered returns null.
XTray::Icon* XTray::Find(Window window) {
    if (!window) return nullptr;
    for (auto& icon : m_icons)
        if (icon->window == window) return icon.get();
    return nullptr;
}

// An unchanged, nonzero owner returns early, so repeated announcements do not re-dock anything.
// Callers that zero m_manager first force a full re-dock even when the same window still owns the
// selection.
void XTray::FindManager() {
    const Window manager = XGetSelectionOwner(m_c.display, m_c.atoms.traySelection);
    if (manager == m_manager && manager) return;
    // A new host (or none): every icon goes to it afresh.
    for (auto& icon : m_icons) Undock(*icon);
    if (m_colormap) XFreeColormap(m_c.display, m_colormap);
    m_colormap = 0;
    m_argbVisual = nullptr;
    m_manager = manager;
    if (!manager) return;
    // If the host window vanishes, the errors from selecting its input or reading its property
    // show that it is gone.
    const unsigned long since = m_c.Serial();
    // Told when it goes.
    XSelectInput(m_c.display, manager, StructureNotifyMask);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    VisualID visualId = 0;
    // Xlib hands format-32 property data back as longs, which is why the single item is read as an
    // unsigned long.
    if (XGetWindowProperty(m_c.display, manager, m_c.atoms.trayVisual, 0, 1, False, XA_VISUALID, &type, &format,
                                 &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        visualId = VisualID(*reinterpret_cast<const unsigned long*>(data));
    if (data) XFree(data);
    if (m_c.FailedSince(since)) {
        m_manager = 0;  // gone already; its successor announces itself
        return;
    }
    // Only a 32-bit TrueColor visual is taken. Any other answer keeps the default visual and its
    // ParentRelative background.
    if (visualId) {
        XVisualInfo wanted{};
        wanted.visualid = visualId;
        int n = 0;
        XVisualInfo* found = XGetVisualInfo(m_c.display, VisualIDMask, &wanted, &n);
        if (found && n > 0 && found->depth == 32 && found->c_class == TrueColor) {
            m_argbVisual = found->visual;
            m_colormap = XCreateColormap(m_c.display, m_c.root, m_argbVisual, AllocNone);
        }
        if (found) XFree(found);
    }
    for (auto& icon : m_icons) Dock(*icon);
}

void XTray::Name(Icon& icon) {
    const std::string tip = Utf16ToUtf8(icon.shown.tip);
    for (Atom property : {m_c.atoms.netWmName, Atom(XA_WM_NAME)})
        XChangeProperty(m_c.display, icon.window, property, m_c.atoms.utf8String, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(tip.data()), int(tip.size()));
}

// Does nothing without a host or when the icon already has a window. The window is made on the
// root at kFirstSize, and the host reparents it when it embeds it.
void XTray::Dock(Icon& icon) {
    if (!m_manager || icon.window) return;
    XSetWindowAttributes attrs{};
    attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       EnterWindowMask | LeaveWindowMask;
    unsigned long mask = CWEventMask;
    Visual* visual = m_c.visual;
    int depth = m_c.depth;
    // The 32-bit visual differs from the root's. The X protocol then requires the window's own
    // colormap and border pixel, or the server refuses the window with BadMatch.
    if (m_argbVisual) {
        visual = m_argbVisual;
        depth = 32;
        attrs.colormap = m_colormap;
        attrs.background_pixel = 0;
        attrs.border_pixel = 0;
        mask |= CWColormap | CWBackPixel | CWBorderPixel;
    } else {
        // The tray's own background shows through, and Draw reads it back to blend over.
        attrs.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    icon.window = XCreateWindow(m_c.display, m_c.root, 0, 0, kFirstSize, kFirstSize, 0, depth, InputOutput,
                                      visual, mask, &attrs);
    icon.gc = XCreateGC(m_c.display, icon.window, 0, nullptr);
    icon.argb = m_argbVisual != nullptr;
    icon.width = icon.height = kFirstSize;
    const long info[2] = {0, kXEmbedMapped};  // XEmbed version 0; the tray maps it
    XChangeProperty(m_c.display, icon.window, m_c.atoms.xembedInfo, m_c.atoms.xembedInfo, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(info), 2);
    // The size it asks for: trays that take the size of what they embed
    // (trayer's sockets) would give it a sliver otherwise.
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.base_width = kFirstSize;
    hints.min_height = hints.base_height = kFirstSize;
    XSetWMNormalHints(m_c.display, icon.window, &hints);
    const std::string wmClass = ClassName();
    XChangeProperty(m_c.display, icon.window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(wmClass.data()), int(wmClass.size()));
    Name(icon);

    // The dock request in the tray opcode message: l[0] is the time, l[1] the opcode and l[2] the
    // icon's window. If sending it fails, the host has gone, and FindManager looks for its
    // successor.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m_manager;
    ev.xclient.message_type = m_c.atoms.trayOpcode;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = long(icon.window);
    const unsigned long since = m_c.Serial();
    XSendEvent(m_c.display, m_manager, False, NoEventMask, &ev);
    if (m_c.FailedSince(since)) FindManager();
}

// When the hovered icon goes, its tip is hidden and the deadline cleared, so OnTime never shows a
// tip for a window that no longer exists. The GC is freed before the window it was made for.
void XTray::Undock(Icon& icon) {
    if (!icon.window) return;
    if (m_hover == icon.window) {
        HideTip();
        m_hover = 0;
        m_tipDue = kNever;
    }
    XFreeGC(m_c.display, icon.gc);
    XDestroyWindow(m_c.display, icon.window);
    icon.gc = nullptr;
    icon.window = 0;
}

// The picture is fitted to the window's current size, which ConfigureNotify keeps between 1 and
// kMaxDrawnSide on each side.
void XTray::Draw(Icon& icon) {
    if (!icon.window || icon.width <= 0 || icon.height <= 0) return;
    const gdi::ArgbPicture fit = gdi::Picture_Fit(icon.shown.picture, icon.width, icon.height);
    XImage* image = nullptr;
    if (icon.argb) {
        image = NewImage(m_c, m_argbVisual, 32, icon.width, icon.height);
        if (!image) return;
        for (int y = 0; y < fit.height; ++y)
            for (int x = 0; x < fit.width; ++x) {
                // Premultiplied, as a compositor takes it.
                const uint32_t p = fit.At(x, y), a = p >> 24;
                // The alpha stays in the top byte and each channel is multiplied by it. For
                // example, 0x80FF0000 becomes 0x80800000.
                XPutPixel(image, x, y, (unsigned long)(a << 24 | Blend(p, 0)));
            }
    } else {
        // What the tray shows behind the icon, to blend the picture over.
        XClearWindow(m_c.display, icon.window);
        // Clearing paints the ParentRelative background, and XGetImage then reads it back. Pixels
        // with alpha 0 keep what was read.
        image = XGetImage(m_c.display, icon.window, 0, 0, unsigned(icon.width), unsigned(icon.height), AllPlanes,
                                ZPixmap);
        if (!image) return;  // not on screen (yet, or any more)
        const Channels channels(m_c.visual);
        for (int y = 0; y < fit.height && y < image->height; ++y)
            for (int x = 0; x < fit.width && x < image->width; ++x) {
                const uint32_t p = fit.At(x, y);
                if ((p >> 24) == 0) continue;
                // The background pixel is unpacked to 8-bit RGB, the picture's pixel blended over
                // it, and the result packed back into the visual's format.
                XPutPixel(image, x, y, channels.Pack(Blend(p, channels.Unpack(XGetPixel(image, x, y)))));
            }
    }
    XPutImage(m_c.display, icon.window, icon.gc, image, 0, 0, 0, 0, unsigned(image->width),
                    unsigned(image->height));
    XDestroyImage(image);
}

// Returns false only when posting failed and the owner's window no longer exists; Handle then
// removes the icon. An icon without a callback message always counts as alive. The cursor position
// is set first, so the owner sees where the event happened.
bool XTray::Post(const Icon& icon, UINT mouseMessage, int rootX, int rootY) {
    if (!icon.shown.callbackMessage) return true;
    SetCursorPos(rootX, rootY);
    if (PostMessageW(icon.shown.hwnd, icon.shown.callbackMessage, WPARAM(icon.shown.id), LPARAM(mouseMessage)))
        return true;
    return IsWindow(icon.shown.hwnd) != FALSE;  // a full queue drops one message; a window gone drops the icon
}

// Buttons 1 to 3 map to messages; any other button gives 0, so Handle posts nothing.
// pressWasDouble keeps the third of three quick presses from being a second double click: the
// presses give down, double, down, double.
UINT XTray::ButtonMessage(Icon& icon, const XButtonEvent& b, bool down) {
    static const struct {
        unsigned int button;
        UINT down, up, dbl;
    } kButtons[] = {
        {Button1, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
        {Button2, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
        {Button3, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
    };
    const auto* button =
        std::find_if(std::begin(kButtons), std::end(kButtons), [&](const auto& k) { return k.button == b.button; });
    if (button == std::end(kButtons)) return 0;  // the wheel
    if (!down) return button->up;
    // A third press after a double click starts over. Soon enough on the
    // clock in force, as the window system's own double clicks.
    const user::PointerPress press{b.button, POINT{b.x_root, b.y_root}, uint64_t(Connection::NowMs())};
    const bool dbl = !icon.pressWasDouble && user::User_IsDoubleClick(icon.press, press);
    icon.pressWasDouble = dbl;
    icon.press = press;
    return dbl ? button->dbl : button->down;
}

// Icons are keyed by hwnd and id. A new icon, or one without a window, is docked, and its picture
// comes with the first Expose. A docked icon is renamed and redrawn, and its tip is refreshed if
// that tip is showing.
void XTray::Show(const TrayIconShown& shown) {
    auto it = std::find_if(m_icons.begin(), m_icons.end(), [&](const std::unique_ptr<Icon>& i) {
        return i->shown.hwnd == shown.hwnd && i->shown.id == shown.id;
    });
    if (it == m_icons.end()) {
        m_icons.push_back(std::make_unique<Icon>());
        it = m_icons.end() - 1;
    }
    Icon& icon = **it;
    icon.shown = shown;
    if (!icon.window) {
        Dock(icon);
        return;
    }
    Name(icon);
    Draw(icon);
    if (m_tipShown && m_hover == icon.window) ShowTip();
}

void XTray::Remove(HWND hwnd, UINT id) {
    auto it = std::find_if(m_icons.begin(), m_icons.end(),
                           [&](const std::unique_ptr<Icon>& i) { return i->shown.hwnd == hwnd && i->shown.id == id; });
    if (it == m_icons.end()) return;
    Undock(**it);
    m_icons.erase(it);
}

// The checks run in this order: host announcements on the root, the host's destruction, other
// events of the host window, the tip window, then the icons. Events of any other window return
// false, so the other parts get them.
bool XTray::Handle(XEvent& ev) {
    const Window window = ev.xany.window;
    if (ev.type == ClientMessage && window == m_c.root) {
        // l[1] names the selection that was announced; an announcement for any other selection is
        // left for whoever wants it.
        if (ev.xclient.message_type != m_c.atoms.manager || Atom(ev.xclient.data.l[1]) != m_c.atoms.traySelection)
            return false;
        FindManager();
        return true;
    }
    if (ev.type == DestroyNotify && ev.xdestroywindow.window == m_manager && m_manager) {
        // The host went, and with it the places of our windows.
        for (auto& icon : m_icons) Undock(*icon);
        m_manager = 0;
        FindManager();
        return true;
    }
    if (window == m_manager && m_manager) return true;
    if (m_tip && window == m_tip) {
        if (ev.type == Expose && ev.xexpose.count == 0) DrawTip();
        return true;
    }
    Icon* icon = Find(window);
    if (!icon) return false;
    // These are copied so the icon can be removed by its key after the switch, once Post has
    // reported its owner gone.
    const HWND hwnd = icon->shown.hwnd;
    const UINT id = icon->shown.id;
    bool alive = true;
    switch (ev.type) {
    case Expose:
        if (ev.xexpose.count == 0) Draw(*icon);
        break;
    case ConfigureNotify: {
        // The server's word of the window's size only: any program may send
        // us a ConfigureNotify of any size, and a tray that sends its own
        // resizes the window too, which the server then tells.
        if (ev.xconfigure.send_event) break;
        // Kept within range, so a width of 0 becomes 1 and 1000 becomes 256.
        const int width = std::clamp(ev.xconfigure.width, 1, kMaxDrawnSide);
        const int height = std::clamp(ev.xconfigure.height, 1, kMaxDrawnSide);
        if (width != icon->width || height != icon->height) {
            icon->width = width;
            icon->height = height;
            Draw(*icon);
        }
        break;
    }
    case ReparentNotify:
        // Back on the root: the tray let go of it (it is ending).
        if (ev.xreparent.parent == m_c.root) {
            Undock(*icon);
            m_manager = 0;
            FindManager();
        }
        break;
    case ButtonPress:
    case ButtonRelease: {
        const bool down = ev.type == ButtonPress;
        if (down) {
            HideTip();
            m_tipDue = kNever;
        }
        if (const UINT message = ButtonMessage(*icon, ev.xbutton, down))
            alive = Post(*icon, message, ev.xbutton.x_root, ev.xbutton.y_root);
        break;
    }
    case MotionNotify:
        // While no tip is showing, each movement restarts the delay, so the tip appears only after
        // the pointer rests for the double-click time.
        if (!m_tipShown && m_hover == window) m_tipDue = Connection::NowMs() + GetDoubleClickTime();
        alive = Post(*icon, WM_MOUSEMOVE, ev.xmotion.x_root, ev.xmotion.y_root);
        break;
    case EnterNotify:
        m_hover = window;
        m_tipDue = Connection::NowMs() + GetDoubleClickTime();
        break;
    case LeaveNotify:
        if (m_hover == window) {
            HideTip();
            m_hover = 0;
            m_tipDue = kNever;
        }
        break;
    default:
        break;
    }
    if (!alive) Remove(hwnd, id);
    return true;
}

int64_t XTray::Deadline() const { return m_tipDue; }

// Called once the deadline has passed. It clears the deadline before showing, so the tip is shown
// once per rest.
void XTray::OnTime(int64_t now) {
    if (now < m_tipDue) return;
    m_tipDue = kNever;
    ShowTip();
}

// An empty tip hides any tip that is showing. The tip window is made once and then reused. It is
// override-redirect, so the window manager neither places nor decorates it.
void XTray::ShowTip() {
    Icon* icon = Find(m_hover);
    if (!icon || icon->shown.tip.empty()) {
        HideTip();
        return;
    }
    m_tipPicture = Tip_Picture(icon->shown.tip);
    if (m_tipPicture.Empty()) return;
    if (!m_tip) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.save_under = True;
        attrs.event_mask = ExposureMask;
        m_tip = XCreateWindow(m_c.display, m_c.root, 0, 0, 1, 1, 0, m_c.depth, InputOutput, m_c.visual,
                                    CWOverrideRedirect | CWSaveUnder | CWEventMask, &attrs);
        m_tipGc = XCreateGC(m_c.display, m_tip, 0, nullptr);
        const Atom type = m_c.atoms.netWmWindowTypeTooltip;
        XChangeProperty(m_c.display, m_tip, m_c.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(&type), 1);
    }
    // Its text by name too, for the tools that read the screen.
    const std::string text = Utf16ToUtf8(icon->shown.tip);
    XChangeProperty(m_c.display, m_tip, m_c.atoms.netWmName, m_c.atoms.utf8String, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // Below the icon where the screen has room, else above it (a tray at the
    // bottom), centred on it and kept on the screen.
    int iconX = 0, iconY = 0;
    Window child = 0;
    XTranslateCoordinates(m_c.display, icon->window, m_c.root, 0, 0, &iconX, &iconY, &child);
    const int screenW = DisplayWidth(m_c.display, m_c.screen), screenH = DisplayHeight(m_c.display, m_c.screen);
    const int w = m_tipPicture.width, h = m_tipPicture.height;
    // For example, an icon at x 1900 and 24 wide on a 1920-wide screen with a 200-wide tip gives
    // 1900 + 12 - 100 = 1812, which is clamped to 1720. With iconY 1056, an icon 24 high, a tip 30
    // high and a screen 1080 high, 1082 + 30 exceeds 1080, so y becomes 1056 - 30 - 2 = 1024.
    int x = std::clamp(iconX + icon->width / 2 - w / 2, 0, std::max(0, screenW - w));
    int y = iconY + icon->height + 2;
    if (y + h > screenH) y = std::max(0, iconY - h - 2);
    XMoveResizeWindow(m_c.display, m_tip, x, y, unsigned(w), unsigned(h));
    XMapRaised(m_c.display, m_tip);
    m_tipShown = true;
    DrawTip();
}

// The tip is only unmapped; ShowTip maps the same window again.
void XTray::HideTip() {
    if (!m_tipShown) return;
    XUnmapWindow(m_c.display, m_tip);
    m_tipShown = false;
}

// The tip picture is packed straight into pixels with no blend. This runs after each show and on
// each final Expose.
void XTray::DrawTip() {
    if (!m_tipShown || m_tipPicture.Empty()) return;
    XImage* image = NewImage(m_c, m_c.visual, m_c.depth, m_tipPicture.width, m_tipPicture.height);
    if (!image) return;
    const Channels channels(m_c.visual);
    for (int y = 0; y < m_tipPicture.height; ++y)
        for (int x = 0; x < m_tipPicture.width; ++x) XPutPixel(image, x, y, channels.Pack(m_tipPicture.At(x, y)));
    XPutImage(m_c.display, m_tip, m_tipGc, image, 0, 0, 0, 0, unsigned(image->width), unsigned(image->height));
    XDestroyImage(image);
}

// The tip window and its GC go first, then every icon's window, then the colormap of the 32-bit
// visual. All of this happens while the connection is still open.
void XTray::Close() {
    HideTip();
    if (m_tip) {
        XFreeGC(m_c.display, m_tipGc);
        XDestroyWindow(m_c.display, m_tip);
    }
    m_tip = 0;
    m_tipGc = nullptr;
    for (auto& icon : m_icons) Undock(*icon);
    m_icons.clear();
    if (m_colormap) XFreeColormap(m_c.display, m_colormap);
    m_colormap = 0;
}

}  // namespace platform::desktopshell::x11
