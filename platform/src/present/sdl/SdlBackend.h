// The SDL2 presenter: every top-level window the window system shows is an
// SDL window on the user's desktop (X11 or Wayland).
//
// Threads. SDL wants every video call on the thread that initialised it, so
// SDL runs entirely on the presenter's own thread (Present.cpp opens, pumps
// and closes the back end there). The UI threads call the presenter's
// operations under Present's state mutex; those never wait for the SDL
// thread: each queues a Command (under `queueMutex`) and wakes the SDL
// thread with an SDL event, and `present` copies the dirty pixels into the
// window's own buffer under that window's `pixelMutex`, which the SDL
// thread holds only while it copies them on into the SDL surface. The SDL
// thread tells the window system what the desktop did by posting
// (user/Desktop.h); the only answer it waits for is a window's own hit
// test (WM_NCHITTEST, for SDL's hit-test callback), through a bounded
// SendMessageTimeout.
//
// Lock order: Present's state mutex, then `queueMutex` or a window's
// `pixelMutex` (never both). The SDL thread takes neither while it calls
// into the window system.
#pragma once

#include "user/DoubleClick.h"

#include "platform/Presenter.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::present::sdl {

// One window the presenter shows.
struct SdlWin {
    // Fixed when it is made (on a UI thread); read by both threads.
    HWND hwnd = nullptr;
    WindowKind kind = WindowKind::Normal;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool activeAtStart = false;

    // The pixels as the window system last gave them, and the parts the SDL
    // thread has not copied yet. Guarded by `pixelMutex`.
    std::mutex pixelMutex;
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::vector<RECT> dirty;
    bool flushQueued = false;  // a Flush command for the window waits

    // The SDL thread's alone.
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    RECT rect{};             // as last asked of the desktop
    std::deque<RECT> asked;  // rectangles asked and not yet seen back, oldest first
    bool visible = false;
    ShowState state = ShowState::Normal;
    uint32_t hitTestQuietUntil = 0;  // SDL ticks: the window did not answer its hit test in time
    // The last press on the window's caption, for a double click there.
    user::PointerPress captionPress;
    bool dropNextPress = false;  // the press SDL delivers next was the caption's double click
};

// What a UI thread asked, for the SDL thread to do.
struct Command {
    enum class Op { Create, Destroy, Title, Rect, Visible, State, Icon, Shape, Raise, Flash, Beep, Cursor, TextInput, Flush };
    explicit Command(Op what) : op(what) {}
    Op op;
    SdlWin* win = nullptr;
    SdlWin* owner = nullptr;  // Create
    RECT rect{};
    bool flag = false;
    ShowState state = ShowState::Normal;
    std::string text;
    std::vector<uint32_t> image;  // 0xAARRGGBB
    int width = 0;
    int height = 0;
    POINT hotSpot{};
    UINT systemId = 0;
    const void* key = nullptr;
    std::vector<RECT> rects;
};

// The desktop's side of the window system that only X11 has (SDL covers
// the rest on every desktop): the window types SDL has no flag for, the
// shape, the bell, the work area's changes. All on the SDL thread.
class X11Desktop;

struct Sdl {
    // Commands from the UI threads, and whether the SDL thread was woken
    // for them already.
    std::mutex queueMutex;
    std::deque<Command> commands;
    std::atomic<bool> wakePending{false};
    Uint32 wakeEvent = 0;  // SDL_RegisterEvents

    // The SDL thread's alone.
    std::unordered_map<Uint32, SdlWin*> byId;
    std::vector<std::unique_ptr<SdlWin>> windows;
    std::map<const void*, SDL_Cursor*> cursors;
    std::map<UINT, SDL_Cursor*> systemCursors;
    bool cursorHidden = false;
    bool textInput = false;
    std::unique_ptr<X11Desktop> x11;
    RECT workArea{};
    // The keyboard went to a window of another program, or is on its way
    // between two of ours (SDL reports the loss and the gain apart): the
    // program is told once no window of ours has had it for a moment.
    HWND lostFocus = nullptr;
    uint32_t deactivateAt = 0;
    // A focus change reached X: SDL reports it a little later, and the wait
    // is kept short until it has.
    uint32_t focusSettlesAt = 0;
    // The desktop's work-area changes counted so far, and when the area is
    // read once they stop coming (Sdl_CheckWorkArea).
    uint64_t workAreaChangesSeen = 0;
    uint32_t workAreaSettlesAt = 0;
    HWND lastFocus = nullptr;
    // The program's activation requests carried out so far, as the window
    // system counts them (user/Desktop.h): passed with the desktop's word of
    // its focus, so the window system drops word older than a request.
    uint64_t activationsSeen = 0;
};

Sdl& TheSdl();
SdlWin* Sdl_WindowOf(Sdl& s, Uint32 id);

// Queues a command and wakes the SDL thread. Any thread.
void Sdl_Queue(Sdl& s, Command command);

// Runs the queued commands. SDL thread.
void Sdl_RunCommands(Sdl& s);
// Copies a window's pending pixels onto its SDL surface and shows them. SDL thread.
void Sdl_Flush(Sdl& s, SdlWin& w);
// Reads the display's work area and tells the window system when it changed. SDL thread.
void Sdl_UpdateWorkArea(Sdl& s);

// The desktop placed the window (moved, sized, maximised it) or answered a
// placement asked of it: the window system hears of a place it did not
// ask for. SDL thread.
void Sdl_Placed(Sdl& s, SdlWin& w);

// Handles one SDL event: what the desktop did goes to the window system.
// Text typed or composed in it is wiped once handed on, since it may be
// part of a password. SDL thread.
void Sdl_HandleEvent(Sdl& s, SDL_Event& event);
// Tells the window system the program lost the keyboard once that has held
// for a moment. SDL thread.
void Sdl_CheckDeactivation(Sdl& s);
// Reads the desktop's work area once its changes have stopped coming for a
// moment. SDL thread.
void Sdl_CheckWorkArea(Sdl& s);

// The window's own hit test, as SDL's hit-test callback asks it: dragging
// a caption or a sizing border moves or sizes the window through the
// desktop. SDL thread.
SDL_HitTestResult Sdl_HitTest(SDL_Window* window, const SDL_Point* point, void* data);

// The virtual key of an SDL key (layout letters by their key code, the rest
// by the key's place), and whether Windows calls it extended.
struct VirtualKey {
    UINT vk = 0;
    bool extended = false;
};
VirtualKey Sdl_VirtualKeyOf(const SDL_Keysym& key);

}  // namespace platform::present::sdl
