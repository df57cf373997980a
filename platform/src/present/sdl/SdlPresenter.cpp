// The SDL2 presenter's operations (queued by the UI threads) and the SDL
// thread's work on them: see SdlBackend.h.
#include "present/sdl/SdlBackend.h"
#include "present/sdl/SdlX11.h"

#include "user/Desktop.h"

#include "platform/TestHooks.h"
#include "platform/User.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace platform::present::sdl {

namespace {

// Rectangles asked of the desktop and not yet seen back: a few at most,
// as a window moves in steps faster than the desktop answers.
constexpr size_t kAskedKept = 16;
// Dirty rectangles kept apart before they are put together as one.
constexpr size_t kDirtyKept = 32;

Sdl& Of(Presenter* self) { return *static_cast<Sdl*>(self->data); }

bool IsManaged(WindowKind kind) {
    return kind == WindowKind::Normal || kind == WindowKind::Dialog || kind == WindowKind::Utility;
}

int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }

// ---- The UI threads' side ----------------------------------------------------------------

// Queues `op` for `window`, with what `fill` sets of it.
template <class Fill>
void Ask(Presenter* self, Command::Op op, void* window, Fill fill) {
    Command c(op);
    c.win = static_cast<SdlWin*>(window);
    fill(c);
    Sdl_Queue(Of(self), std::move(c));
}

void* CreateWin(Presenter* self, const PresentedWindow& info) {
    auto* w = new SdlWin;
    w->hwnd = info.hwnd;
    w->kind = info.kind;
    w->style = info.style;
    w->exStyle = info.exStyle;
    w->activeAtStart = info.active;
    Ask(self, Command::Op::Create, w, [&](Command& c) {
        c.owner = static_cast<SdlWin*>(info.ownerWindow);
        c.rect = info.rect;
    });
    return w;
}

void DestroyWin(Presenter* self, void* window) { Ask(self, Command::Op::Destroy, window, [](Command&) {}); }

void SetTitle(Presenter* self, void* window, const char* title) {
    Ask(self, Command::Op::Title, window, [&](Command& c) { c.text = title ? title : ""; });
}

void SetRect(Presenter* self, void* window, const RECT& rect) {
    Ask(self, Command::Op::Rect, window, [&](Command& c) { c.rect = rect; });
}

void SetVisible(Presenter* self, void* window, bool visible) {
    Ask(self, Command::Op::Visible, window, [&](Command& c) { c.flag = visible; });
}

void SetShowState(Presenter* self, void* window, ShowState state) {
    Ask(self, Command::Op::State, window, [&](Command& c) { c.state = state; });
}

void PresentRects(Presenter* self, void* window, const PresentedPixels& from, const RECT* rects, int count) {
    auto* w = static_cast<SdlWin*>(window);
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(w->pixelMutex);
        if (from.width != w->width || from.height != w->height) {
            // A new size: the whole window comes with it.
            w->width = from.width;
            w->height = from.height;
            w->pixels.assign(size_t(std::max(0, from.width)) * size_t(std::max(0, from.height)), 0);
            w->dirty.clear();
        }
        for (int i = 0; i < count; ++i) {
            const RECT& r = rects[i];
            const RECT in{std::max<LONG>(0, r.left), std::max<LONG>(0, r.top), std::min<LONG>(w->width, r.right),
                          std::min<LONG>(w->height, r.bottom)};
            if (in.left >= in.right || in.top >= in.bottom) continue;
            for (LONG y = in.top; y < in.bottom; ++y) {
                const auto* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(from.pixels) +
                                                                     size_t(y) * from.rowBytes);
                std::memcpy(&w->pixels[size_t(y) * size_t(w->width) + size_t(in.left)], src + in.left,
                            size_t(in.right - in.left) * sizeof(uint32_t));
            }
            w->dirty.push_back(in);
        }
        // Frames the SDL thread has not caught up with: one rectangle round
        // them all, rather than a list that grows with every frame.
        if (w->dirty.size() > kDirtyKept) {
            RECT all = w->dirty.front();
            for (const RECT& r : w->dirty) {
                all.left = std::min(all.left, r.left);
                all.top = std::min(all.top, r.top);
                all.right = std::max(all.right, r.right);
                all.bottom = std::max(all.bottom, r.bottom);
            }
            w->dirty.assign(1, all);
        }
        queue = !w->dirty.empty() && !w->flushQueued;
        if (queue) w->flushQueued = true;
    }
    if (queue) Ask(self, Command::Op::Flush, w, [](Command&) {});
}

// A copy of a picture's pixels into the command.
void CopyImage(Command& c, const PresentedImage& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return;
    c.image.assign(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
    c.width = image.width;
    c.height = image.height;
}

void SetIcon(Presenter* self, void* window, const PresentedImage& icon) {
    Ask(self, Command::Op::Icon, window, [&](Command& c) { CopyImage(c, icon); });
}

void SetShape(Presenter* self, void* window, const RECT* rects, int count) {
    Ask(self, Command::Op::Shape, window, [&](Command& c) {
        c.flag = count >= 0;
        if (count > 0) c.rects.assign(rects, rects + count);
    });
}

void Raise(Presenter* self, void* window, bool activate) {
    Ask(self, Command::Op::Raise, window, [&](Command& c) { c.flag = activate; });
}

void Flash(Presenter* self, void* window, bool on) {
    Ask(self, Command::Op::Flash, window, [&](Command& c) { c.flag = on; });
}

void Beep(Presenter* self) { Ask(self, Command::Op::Beep, nullptr, [](Command&) {}); }

void SetCursorShape(Presenter* self, const PresentedCursor& cursor) {
    Ask(self, Command::Op::Cursor, nullptr, [&](Command& c) {
        c.systemId = cursor.systemId;
        c.key = cursor.key;
        c.hotSpot = cursor.hotSpot;
        CopyImage(c, cursor.image);
    });
}

void SetTextInput(Presenter* self, void* window, const RECT& caret) {
    Ask(self, Command::Op::TextInput, window, [&](Command& c) { c.rect = caret; });
}

// ---- The SDL thread's side -----------------------------------------------------------------

// A surface over the pixels of an image, freed with it.
struct SurfaceOf {
    explicit SurfaceOf(Command& c)
        : surface(c.image.empty() ? nullptr
                                  : SDL_CreateRGBSurfaceWithFormatFrom(c.image.data(), c.width, c.height, 32,
                                                                       c.width * 4, SDL_PIXELFORMAT_ARGB8888)) {}
    ~SurfaceOf() {
        if (surface) SDL_FreeSurface(surface);
    }
    SurfaceOf(const SurfaceOf&) = delete;
    SurfaceOf& operator=(const SurfaceOf&) = delete;
    SDL_Surface* surface;
};

void Ask(SdlWin& w, const RECT& rect) {
    w.rect = rect;
    w.asked.push_back(rect);
    while (w.asked.size() > kAskedKept) w.asked.pop_front();
}

void Create(Sdl& s, Command& c) {
    SdlWin& w = *c.win;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    switch (w.kind) {
    case WindowKind::Normal:
    case WindowKind::Dialog: break;
    case WindowKind::Utility: flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR; break;
    case WindowKind::Menu:
    case WindowKind::DropDown: flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR; break;
    case WindowKind::Tooltip:
    case WindowKind::Notification: flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR; break;
    }
    const bool managed = IsManaged(w.kind);
    if (managed && (w.exStyle & WS_EX_TOPMOST)) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // A window the user may size or maximise says so; any other keeps its size.
    if (managed && (w.style & (WS_THICKFRAME | WS_MAXIMIZEBOX))) flags |= SDL_WINDOW_RESIZABLE;
    if (w.kind == WindowKind::Dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
    w.window = SDL_CreateWindow("", c.rect.left, c.rect.top, Width(c.rect), Height(c.rect), flags);
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
    if (!w.window) {
        SDL_Log("presenter: a window cannot be made: %s", SDL_GetError());
        return;
    }
    w.id = SDL_GetWindowID(w.window);
    s.byId[w.id] = &w;
    Ask(w, c.rect);
    if (!s.x11) s.x11 = X11Desktop::From(w.window);
    if (s.x11) s.x11->Tag(w.window, w.hwnd);
    if (managed) {
        SDL_SetWindowHitTest(w.window, Sdl_HitTest, &w);
        if (c.owner && c.owner->window) SDL_SetWindowModalFor(w.window, c.owner->window);
        if (s.x11 && !w.activeAtStart) s.x11->ShowWithoutFocus(w.window);
    } else if (s.x11) {
        if (w.kind == WindowKind::DropDown) s.x11->SetWindowType(w.window, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        if (w.kind == WindowKind::Notification) s.x11->SetWindowType(w.window, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    }
}

void Destroy(Sdl& s, SdlWin* w) {
    if (w->window) {
        s.byId.erase(w->id);
        SDL_DestroyWindow(w->window);
    }
    s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(),
                                   [w](const std::unique_ptr<SdlWin>& p) { return p.get() == w; }),
                    s.windows.end());
}

void Place(SdlWin& w, const RECT& rect) {
    int x, y, width, height;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    Ask(w, rect);
    // The desktop placed it there itself: nothing to ask.
    if (x == rect.left && y == rect.top && width == Width(rect) && height == Height(rect)) return;
    if (width != Width(rect) || height != Height(rect)) SDL_SetWindowSize(w.window, Width(rect), Height(rect));
    if (x != rect.left || y != rect.top) SDL_SetWindowPosition(w.window, rect.left, rect.top);
}

void SetState(Sdl& s, SdlWin& w, ShowState state) {
    w.state = state;
    const Uint32 flags = SDL_GetWindowFlags(w.window);
    switch (state) {
    case ShowState::Minimised:
        if (!(flags & SDL_WINDOW_MINIMIZED)) SDL_MinimizeWindow(w.window);
        break;
    case ShowState::Maximised:
        // Back from the task bar first, as the desktop kept it (a window
        // minimised from maximised stays maximised there; SDL's restore
        // would end that). A hidden window takes its state as it shows.
        if ((flags & SDL_WINDOW_MINIMIZED) && w.visible) SDL_ShowWindow(w.window);
        // The desktop maximises to its work area; a window whose limits give
        // it another rectangle only stands where the window system put it.
        if (!(flags & SDL_WINDOW_MAXIMIZED) && EqualRect(&w.rect, &s.workArea))
            SDL_MaximizeWindow(w.window);
        break;
    case ShowState::Normal:
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(w.window);
        // The desktop puts a window it stops maximising where it had it
        // before, which need not be where the window system restores it to;
        // that place, asked while the window was maximised, the desktop let
        // pass. It is asked again.
        if (flags & SDL_WINDOW_MAXIMIZED) {
            SDL_SetWindowSize(w.window, Width(w.rect), Height(w.rect));
            SDL_SetWindowPosition(w.window, w.rect.left, w.rect.top);
        }
        break;
    }
}

SDL_Cursor* SystemCursor(Sdl& s, UINT id) {
    auto found = s.systemCursors.find(id);
    if (found != s.systemCursors.end()) return found->second;
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
    switch (id) {
    case 32513: shape = SDL_SYSTEM_CURSOR_IBEAM; break;       // IDC_IBEAM
    case 32514: shape = SDL_SYSTEM_CURSOR_WAIT; break;        // IDC_WAIT
    case 32515: shape = SDL_SYSTEM_CURSOR_CROSSHAIR; break;   // IDC_CROSS
    case 32642: shape = SDL_SYSTEM_CURSOR_SIZENWSE; break;    // IDC_SIZENWSE
    case 32643: shape = SDL_SYSTEM_CURSOR_SIZENESW; break;    // IDC_SIZENESW
    case 32644: shape = SDL_SYSTEM_CURSOR_SIZEWE; break;      // IDC_SIZEWE
    case 32645: shape = SDL_SYSTEM_CURSOR_SIZENS; break;      // IDC_SIZENS
    case 32646: shape = SDL_SYSTEM_CURSOR_SIZEALL; break;     // IDC_SIZEALL
    case 32648: shape = SDL_SYSTEM_CURSOR_NO; break;          // IDC_NO
    case 32649: shape = SDL_SYSTEM_CURSOR_HAND; break;        // IDC_HAND
    case 32650: shape = SDL_SYSTEM_CURSOR_WAITARROW; break;   // IDC_APPSTARTING
    default: break;                                           // IDC_ARROW and the rest
    }
    SDL_Cursor* cursor = SDL_CreateSystemCursor(shape);
    s.systemCursors[id] = cursor;
    return cursor;
}

void ShowCursor(Sdl& s, Command& c) {
    SDL_Cursor* cursor = nullptr;
    if (c.systemId) {
        cursor = SystemCursor(s, c.systemId);
    } else if (!c.image.empty()) {
        auto found = s.cursors.find(c.key);
        if (found != s.cursors.end()) {
            cursor = found->second;
        } else {
            SurfaceOf picture(c);
            cursor = picture.surface ? SDL_CreateColorCursor(picture.surface, c.hotSpot.x, c.hotSpot.y) : nullptr;
            s.cursors[c.key] = cursor;
        }
    }
    // SetCursor(nullptr) hides the cursor over the program's windows.
    const bool hide = !c.systemId && c.image.empty();
    if (hide != s.cursorHidden) {
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
        s.cursorHidden = hide;
    }
    if (cursor) SDL_SetCursor(cursor);
}

void TextInput(Sdl& s, Command& c) {
    if (!c.win || !c.win->window) {
        if (s.textInput) SDL_StopTextInput();
        s.textInput = false;
        return;
    }
    if (!s.textInput) SDL_StartTextInput();
    s.textInput = true;
    SDL_Rect caret{c.rect.left, c.rect.top, std::max<int>(1, c.rect.right - c.rect.left),
                   std::max<int>(1, c.rect.bottom - c.rect.top)};
    SDL_SetTextInputRect(&caret);
}

// Handles every event waiting now. The wake-up for commands queued
// meanwhile is kept for the loop.
void SettleEvents(Sdl& s) {
    SDL_PumpEvents();
    bool woken = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == s.wakeEvent)
            woken = true;
        else
            Sdl_HandleEvent(s, event);
    }
    if (woken) {
        SDL_Event wake{};
        wake.type = s.wakeEvent;
        SDL_PushEvent(&wake);
    }
}

void Run(Sdl& s, Command& c) {
    SdlWin* w = c.win;
    if (c.op == Command::Op::Create) {
        s.windows.emplace_back(w);
        Create(s, c);
        return;
    }
    if (c.op == Command::Op::Destroy) {
        Destroy(s, w);
        return;
    }
    if (c.op == Command::Op::Beep) {
        if (s.x11) s.x11->Bell();
        return;
    }
    if (c.op == Command::Op::Cursor) {
        ShowCursor(s, c);
        return;
    }
    if (c.op == Command::Op::TextInput) {
        TextInput(s, c);
        return;
    }
    if (!w || !w->window) return;  // it could not be made
    switch (c.op) {
    case Command::Op::Title: SDL_SetWindowTitle(w->window, c.text.c_str()); break;
    case Command::Op::Rect: Place(*w, c.rect); break;
    case Command::Op::Visible:
        if (!c.flag) {
            w->visible = false;
            SDL_HideWindow(w->window);
            // SDL leaves a minimised window where it is, on the task bar.
            if (s.x11 && w->state == ShowState::Minimised) s.x11->Withdraw(w->window);
            break;
        }
        // What the desktop said of the window while it was hidden (the
        // window manager drops the state of a window it lets go) is passed
        // on first, while the window still counts as hidden: none of it is
        // taken for the shown window's.
        if (s.x11) s.x11->AwaitWithdrawn(w->window);
        SettleEvents(s);
        // The pixels first, so the window never shows empty.
        Sdl_Flush(s, *w);
        // In the state the window system keeps it in, which the desktop
        // forgot when the window was hidden.
        if (w->state == ShowState::Maximised) {
            if (s.x11)
                s.x11->MapMaximised(w->window);
            else
                SDL_MaximizeWindow(w->window);
        }
        // SDL minimises only a window it does not count minimised already,
        // and one hidden while minimised it still does: the desktop is
        // asked to take it up minimised instead.
        if (s.x11 && w->state == ShowState::Minimised && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED)) {
            s.x11->MapMinimised(w->window);
        } else {
            SDL_ShowWindow(w->window);
            if (w->state == ShowState::Minimised) SDL_MinimizeWindow(w->window);
        }
        // And what it says as it takes the window up again (the state
        // cleared, then set as asked) is passed over too: the window counts
        // as shown once the desktop has it as the window system does, and
        // the window system hears where it stands.
        if (s.x11) {
            s.x11->AwaitState(w->window, w->state);
            SettleEvents(s);
        }
        w->visible = true;
        Sdl_Placed(s, *w);
        break;
    case Command::Op::State: SetState(s, *w, c.state); break;
    case Command::Op::Icon: {
        SurfaceOf icon(c);
        if (icon.surface) SDL_SetWindowIcon(w->window, icon.surface);
        break;
    }
    case Command::Op::Shape:
        if (s.x11) s.x11->SetShape(w->window, c.rects.data(), c.flag ? int(c.rects.size()) : -1);
        break;
    case Command::Op::Raise:
        if (c.flag) s.activationsSeen = user::Desktop_ActivationsAsked();
        SDL_RaiseWindow(w->window);
        if (c.flag && IsManaged(w->kind) && !(SDL_GetWindowFlags(w->window) & SDL_WINDOW_INPUT_FOCUS))
            SDL_SetWindowInputFocus(w->window);
        break;
    case Command::Op::Flash: SDL_FlashWindow(w->window, c.flag ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL); break;
    case Command::Op::Flush: Sdl_Flush(s, *w); break;
    default: break;
    }
}

// ---- Opening, pumping, closing (the SDL thread) ---------------------------------------------------

// Why Open failed, for the layer's line. Written on the SDL thread before
// Open returns, read once the layer has its answer.
std::string g_openError;

const char* OpenError(Presenter*) { return g_openError.c_str(); }

bool Open(Presenter* self) {
    Sdl& s = Of(self);
    // The program keeps its own signals; the screen saver and the
    // compositor go on as for any program; a click that activates a window
    // is a click too, as on Windows; an input method shows its own windows
    // and draws what is being composed in them (SDL would otherwise tell it
    // that the program draws the composition, and it would show none);
    // closing a window is the program's business.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
    // A window's surface is the desktop's own image (shared memory on X11):
    // a renderer behind it would make the window again as an OpenGL one,
    // losing what was set on it, for no gain on pixels drawn in memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    KeepXErrorsFromEndingTheProgram();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_openError = SDL_GetError();
        SDL_Quit();  // and with it what SDL keeps for this thread
        return false;
    }
    // Only a desktop: SDL's stand-ins (a dummy or off-screen driver) show
    // nothing. SDL falls back to them only when neither its X11 nor its
    // Wayland driver could connect.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        g_openError = "no X server or Wayland compositor accepts a connection there";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    s.wakeEvent = SDL_RegisterEvents(1);
    // Text is taken while an edit has the caret (setTextInput), not before.
    SDL_StopTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    Sdl_UpdateWorkArea(s);
    return true;
}

void Close(Presenter* self) {
    Sdl& s = Of(self);
    Sdl_RunCommands(s);
    for (auto& w : s.windows)
        if (w->window) SDL_DestroyWindow(w->window);
    s.windows.clear();
    s.byId.clear();
    for (auto& entry : s.cursors)
        if (entry.second) SDL_FreeCursor(entry.second);
    for (auto& entry : s.systemCursors)
        if (entry.second) SDL_FreeCursor(entry.second);
    s.cursors.clear();
    s.systemCursors.clear();
    s.x11.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void PumpInput(Presenter* self, int timeoutMs) {
    Sdl& s = Of(self);
    // Shorter while SDL holds back a focus change, the program's loss of
    // the keyboard waits to be told or the work area waits to be read.
    int wait = timeoutMs;
    const uint32_t now = SDL_GetTicks();
    for (uint32_t due : {s.focusSettlesAt, s.deactivateAt, s.workAreaSettlesAt}) {
        if (due) wait = std::min<int>(wait, SDL_TICKS_PASSED(now, due) ? 0 : int(due - now));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::max(wait, 1))) Sdl_HandleEvent(s, event);
    Sdl_RunCommands(s);
    while (SDL_PollEvent(&event)) Sdl_HandleEvent(s, event);
    Sdl_RunCommands(s);
    if (s.focusSettlesAt && SDL_TICKS_PASSED(SDL_GetTicks(), s.focusSettlesAt)) s.focusSettlesAt = 0;
    Sdl_CheckDeactivation(s);
    Sdl_CheckWorkArea(s);
}

void Wake(Presenter* self) {
    Sdl& s = Of(self);
    if (!s.wakeEvent) return;
    SDL_Event event{};
    event.type = s.wakeEvent;
    SDL_PushEvent(&event);
}

Presenter* Make() {
    static Presenter presenter;
    presenter.name = "sdl";
    presenter.data = &TheSdl();
    presenter.open = Open;
    presenter.openError = OpenError;
    presenter.close = Close;
    presenter.createWindow = CreateWin;
    presenter.destroyWindow = DestroyWin;
    presenter.setTitle = SetTitle;
    presenter.setRect = SetRect;
    presenter.setVisible = SetVisible;
    presenter.present = PresentRects;
    presenter.setShowState = SetShowState;
    presenter.setIcon = SetIcon;
    presenter.setShape = SetShape;
    presenter.raise = Raise;
    presenter.flash = Flash;
    presenter.beep = Beep;
    presenter.setCursor = SetCursorShape;
    presenter.setTextInput = SetTextInput;
    presenter.pumpInput = PumpInput;
    presenter.wake = Wake;
    return &presenter;
}

const bool kRegistered = (RegisterPresenter("sdl", Make), true);

}  // namespace

Sdl& TheSdl() {
    static auto* s = new Sdl;  // the SDL thread may outlive static destruction
    return *s;
}

SdlWin* Sdl_WindowOf(Sdl& s, Uint32 id) {
    auto found = s.byId.find(id);
    return found == s.byId.end() ? nullptr : found->second;
}

void Sdl_Queue(Sdl& s, Command command) {
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.commands.push_back(std::move(command));
    }
    // One wake-up event at a time is enough: the SDL thread runs every
    // command queued when it wakes.
    if (!s.wakePending.exchange(true) && s.wakeEvent) {
        SDL_Event event{};
        event.type = s.wakeEvent;
        SDL_PushEvent(&event);
    }
}

void Sdl_RunCommands(Sdl& s) {
    s.wakePending = false;
    std::deque<Command> batch;
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        batch.swap(s.commands);
    }
    for (Command& c : batch) Run(s, c);
}

void Sdl_Flush(Sdl& s, SdlWin& w) {
    (void)s;
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    std::vector<SDL_Rect> rects;
    {
        std::lock_guard<std::mutex> lock(w.pixelMutex);
        w.flushQueued = false;
        if (!surface || w.dirty.empty()) return;
        // The surface follows the desktop's size of the window, which may
        // not be the window system's yet: what both have is copied.
        const int width = std::min(w.width, surface->w), height = std::min(w.height, surface->h);
        // The window system's 0x00RRGGBB words are the desktop's on every
        // usual display; another (a 16-bit one) gets them converted.
        const Uint32 format = surface->format->format;
        const bool same = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        for (const RECT& r : w.dirty) {
            const RECT in{r.left, r.top, std::min<LONG>(r.right, width), std::min<LONG>(r.bottom, height)};
            if (in.left >= in.right || in.top >= in.bottom) continue;
            const uint32_t* from = &w.pixels[size_t(in.top) * size_t(w.width) + size_t(in.left)];
            char* to = static_cast<char*>(surface->pixels) + size_t(in.top) * size_t(surface->pitch) +
                       size_t(in.left) * surface->format->BytesPerPixel;
            if (same) {
                for (LONG y = 0; y < in.bottom - in.top; ++y)
                    std::memcpy(to + size_t(y) * size_t(surface->pitch), from + size_t(y) * size_t(w.width),
                                size_t(in.right - in.left) * sizeof(uint32_t));
            } else {
                SDL_ConvertPixels(in.right - in.left, in.bottom - in.top, SDL_PIXELFORMAT_RGB888, from, w.width * 4,
                                  format, to, surface->pitch);
            }
            rects.push_back(SDL_Rect{in.left, in.top, in.right - in.left, in.bottom - in.top});
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        w.dirty.clear();
    }
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(w.window, rects.data(), int(rects.size()));
}

void Sdl_UpdateWorkArea(Sdl& s) {
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
    const RECT work{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    s.workArea = work;
    SetVirtualScreen(bounds.w, bounds.h, &work);
}

}  // namespace platform::present::sdl
