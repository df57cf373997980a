/*
 * Fixture code for the desktop tests. SetUp refuses to run unless the desktop, its window manager
 * and the platform's X11 back end are all in place, and it opens a second X connection that the
 * cases inspect the screen through. Window lookups filter what the desktop reports. Pixel reads go
 * through XGetImage and keep only the low 24 bits. PumpUntil alternates the thread's message pump
 * with a server round trip until the condition holds or the desktop's watchdog gives up.
 * QuadrantIcon builds its picture from a top-down 32-bit DIB.
 */
#include "ShellDesktop.h"

#include "platform/Shell.h"
#include "platform/TestHooks.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shelltest {

namespace {

// The test's own connection outlives windows that vanish while it looks.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

void ShellDesktopTest::SetUp() {
    ASSERT_TRUE(m_desktop.ok());
    ASSERT_TRUE(m_desktop.StartWindowManager());
    m_desktop.AdoptThisProcess();
    // Xlib's error handler is process-wide and is set before the connection opens. Returning 0
    // lets a request on a window that has since gone fail quietly instead of ending the test
    // process.
    XSetErrorHandler(IgnoreErrors);
    m_x = XOpenDisplay(m_desktop.display().c_str());
    ASSERT_NE(nullptr, m_x);
    ASSERT_STREQ("x11", platform::DesktopShellName());
}

void ShellDesktopTest::TearDown() {
    if (m_x) XCloseDisplay(m_x);
    m_x = nullptr;
}

std::vector<ShellDesktopTest::Shown> ShellDesktopTest::OurIcons() {
    std::vector<Shown> ours;
    // A window counts as ours when it is embedded and its reported name equals this process's
    // short name (a GNU libc global).
    for (const Shown& w : m_desktop.Windows())
        if (w.embedded && w.name == program_invocation_short_name) ours.push_back(w);
    return ours;
}

std::optional<ShellDesktopTest::Shown> ShellDesktopTest::DockedIcon() {
    std::vector<Shown> docked;
    for (const Shown& w : OurIcons())
        if (w.docked && w.viewable) docked.push_back(w);
    // Both zero and several docked windows give nullopt, so a duplicate icon reads as not docked.
    if (docked.size() != 1) return std::nullopt;
    return docked[0];
}

std::optional<ShellDesktopTest::Shown> ShellDesktopTest::ShownPopup(const std::string& title) {
    for (const Shown& w : m_desktop.Windows())
        if (w.viewable && w.overrideRedirect && w.title == title) return w;
    return std::nullopt;
}

std::vector<uint32_t> ShellDesktopTest::Pixels(Window window, int* width, int* height) {
    XWindowAttributes a{};
    // An unmapped or unreadable window gives an empty vector and leaves *width and *height as the
    // caller set them.
    if (!XGetWindowAttributes(m_x, window, &a) || a.map_state != IsViewable) return {};
    XImage* image = XGetImage(m_x, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    *width = a.width;
    *height = a.height;
    return out;
}

uint32_t ShellDesktopTest::ScreenPixel(int x, int y) {
    XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), x, y, 1, 1, AllPlanes, ZPixmap);
    // A masked pixel never has its top byte set, so 0xFFFFFFFF cannot be confused with any real
    // colour.
    if (!image) return 0xFFFFFFFFu;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

Window ShellDesktopTest::SelectionOwner(const char* name) {
    return XGetSelectionOwner(m_x, XInternAtom(m_x, name, False));
}

bool ShellDesktopTest::PumpUntil(const std::function<bool()>& done) {
    return m_desktop.WaitFor([&] {
        platform::PumpMessages();
        // The round trip makes the server's current state visible before done() looks at it.
        XSync(m_x, False);
        return done();
    });
}

void ShellDesktopTest::SaveScreen(const std::string& name) {
    const std::string path = std::string(SNAPSHOT_DIR) + "/" + name;
    EXPECT_TRUE(m_desktop.SnapshotScreen(path)) << path;
}

HICON QuadrantIcon() {
    constexpr int kSize = 32;
    BITMAPINFO bi{};
    // The negative height makes the DIB top-down, so row 0 is the top and y * kSize + x walks rows
    // from the top.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* words = static_cast<uint32_t*>(bits);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool right = x >= kSize / 2, bottom = y >= kSize / 2;
            words[y * kSize + x] = !right && !bottom  ? 0u
                                   : right && !bottom ? 0xFFFF0000u
                                   : !right           ? 0xFF00FF00u
                                                      : 0xFF0000FFu;
        }
    HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace shelltest
