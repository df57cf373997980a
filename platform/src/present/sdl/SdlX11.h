// What the SDL presenter does through X11 itself, on SDL's own connection:
// the window types SDL has no flag for, keeping a window the program shows
// without activating it from taking the keyboard, window shapes, the bell,
// and noticing the desktop's panels change the work area. SDL thread only.
//
// X's headers stay in SdlX11.cpp: their macros (None, Bool, Status) would
// clash with the window system's names.
#pragma once

#include "platform/Presenter.h"
#include "platform/Types.h"

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace platform::present::sdl {

// Before SDL opens the display: an error the X server reports for a
// window that went away (SDL posts its wake-up to its newest window from
// whichever thread pushes an event, and the window may be destroyed by
// then) is logged, not the end of the program, as Xlib's own handler
// would have it. SDL's handler passes errors on to it. A broken connection
// (the X server gone) ends the program through kernel/DisplayGone.h, as
// every X connection of the process does, never through exit().
void KeepXErrorsFromEndingTheProgram();

class X11Desktop {
public:
    // Null unless SDL runs on X11.
    static std::unique_ptr<X11Desktop> From(SDL_Window* window);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // _OSTREL_HWND: the window system's handle of the window, so tools and
    // tests find the X window of a window.
    void Tag(SDL_Window* window, HWND hwnd);
    // _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU".
    void SetWindowType(SDL_Window* window, const char* type);
    // _NET_WM_USER_TIME 0: the desktop does not give the window the keyboard
    // as it first shows.
    void ShowWithoutFocus(SDL_Window* window);
    // The window's bounding shape: `count` rectangles in window coordinates;
    // `count` < 0 for the whole window.
    void SetShape(SDL_Window* window, const RECT* rects, int count);
    void Bell();
    // Where the window is on the screen, as the X server has it. SDL's own
    // word goes wrong once a window the desktop had withdrawn is mapped
    // again (it counts the frame's offset twice).
    bool PlaceOf(SDL_Window* window, RECT* place) const;
    // Waits (a second at most) until the window manager has let go of a
    // window the program withdrew, as a window must before it is mapped
    // again: its WM_STATE withdrawn or gone. Until then the window manager
    // may still be clearing the window's state, and would clear the state
    // it is shown with. Then every event the X server has for us is read,
    // so what the desktop said of the hidden window comes before what it
    // says of the shown one.
    void AwaitWithdrawn(SDL_Window* window);
    // Waits (a second at most) until the X server has the window in `state`,
    // as the desktop takes up a window shown again; then every event the
    // server has for us is read.
    void AwaitState(SDL_Window* window, ShowState state);
    // Asks the desktop to map a withdrawn window maximised: a window shown
    // again after it was hidden comes back as it was (the desktop forgets
    // the state of a window it withdraws).
    void MapMaximised(SDL_Window* window);
    // Hands a withdrawn window to the desktop minimised (ICCCM's initial
    // state), so it never shows on the screen on the way, and waits (a
    // second at most) until the desktop has it so. SDL cannot: it waits for
    // the window to appear on the screen. Its later mappings (a restore from
    // the task bar, SDL's own) are normal again.
    void MapMinimised(SDL_Window* window);
    // Withdraws a window the desktop keeps minimised. SDL hides only a
    // window that is on the screen, and a minimised one is not: it would
    // stay on the task bar.
    void Withdraw(SDL_Window* window);
    // How many times the desktop has said the work area changed
    // (_NET_WORKAREA on the root window) so far. Only the first change
    // since WorkAreaRead reaches SDL's queue, as an event that wakes the
    // SDL thread: the rest are counted and dropped as Xlib reads them, so a
    // program that changes the root window's properties without end costs
    // no memory and no round trips.
    uint64_t WorkAreaChanges() const;
    // Called just before the work area is read: the next change wakes the
    // SDL thread again.
    void WorkAreaRead();
    // Whether an event SDL passed on (SDL_SYSWMEVENT) says the keyboard
    // focus moved to or from a window of ours.
    bool IsFocusChange(const SDL_SysWMmsg& message) const;
    // The window's state as the X server has it now: minimised (WM_STATE
    // iconic, or _NET_WM_STATE_HIDDEN), maximised (both of
    // _NET_WM_STATE_MAXIMIZED_VERT and _HORZ). False when it cannot be read.
    bool StateOf(SDL_Window* window, bool* minimised, bool* maximised) const;

private:
    template <class Done>
    void Await(Done done);

    struct Data;
    explicit X11Desktop(std::unique_ptr<Data> data);
    std::unique_ptr<Data> m_data;
};

}  // namespace platform::present::sdl
