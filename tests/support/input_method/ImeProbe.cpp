// A window that takes text from the desktop's input method through SDL2, as
// the lobby's edits do, and says on standard output what arrived: the proof
// that a real input method (started by scripts/input-method.sh) reaches an
// SDL program, driven by keys sent through the X server.
//
//   ime_probe [--texts N] [--watchdog SECONDS]
//
// Lines it prints, each flushed at once:
//   ready <x> <y> <w> <h>     the window has the keyboard and text input is
//                             on; the text input rectangle in screen pixels
//   editing <start> <length> <text>   the composition as it changes
//   text <text>               committed text (UTF-8)
// It ends with status 0 after N committed texts (default 1) or when its window
// is closed, 1 when SDL cannot start, 3 when the watchdog ends a hung run.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 200;
// Where the caret of an edit would be: the candidate window should open
// just below this rectangle.
constexpr SDL_Rect kTextRect{60, 110, 240, 28};

Uint32 g_watchdogEvent = 0;

Uint32 OnWatchdog(Uint32, void*) {
    SDL_Event event{};
    event.type = g_watchdogEvent;
    SDL_PushEvent(&event);
    return 0;
}

// The window is drawn so that a screenshot shows where the text rectangle
// is: grey ground, the rectangle white with a dark frame.
void Draw(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0xd8, 0xd8, 0xd8, 0xff);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0xff, 0xff, 0xff, 0xff);
    SDL_RenderFillRect(renderer, &kTextRect);
    SDL_SetRenderDrawColor(renderer, 0x20, 0x20, 0x60, 0xff);
    SDL_RenderDrawRect(renderer, &kTextRect);
    SDL_RenderPresent(renderer);
}

struct Options {
    int texts = 1;
    int watchdogSeconds = 60;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--texts") == 0 && hasValue)
            options.texts = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--watchdog") == 0 && hasValue)
            options.watchdogSeconds = std::atoi(argv[++i]);
        else
            return false;
    }
    return options.texts > 0 && options.watchdogSeconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: ime_probe [--texts N] [--watchdog SECONDS]\n");
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "ime_probe: %s\n", SDL_GetError());
        return 1;
    }
    g_watchdogEvent = SDL_RegisterEvents(1);
    SDL_Window* window = SDL_CreateWindow("ime probe", 100, 100, kWindowWidth, kWindowHeight, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer || g_watchdogEvent == static_cast<Uint32>(-1)) {
        std::fprintf(stderr, "ime_probe: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_AddTimer(static_cast<Uint32>(options.watchdogSeconds) * 1000u, OnWatchdog, nullptr);
    SDL_StartTextInput();
    SDL_SetTextInputRect(&kTextRect);
    Draw(renderer);

    int status = -1;
    int texts = 0;
    bool ready = false;
    SDL_Event event;
    while (status < 0 && SDL_WaitEvent(&event)) {
        if (event.type == g_watchdogEvent) {
            std::fprintf(stderr, "ime_probe: no text within %d s\n", options.watchdogSeconds);
            status = 3;
            continue;
        }
        switch (event.type) {
        case SDL_QUIT:
            status = 0;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Draw(renderer);
            // The input method places its candidate window from the
            // rectangle and the window's place on the screen, which is
            // known for certain only once the window is shown and focused.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !ready) {
                SDL_SetTextInputRect(&kTextRect);
                int x = 0, y = 0;
                SDL_GetWindowPosition(window, &x, &y);
                std::printf("ready %d %d %d %d\n", x + kTextRect.x, y + kTextRect.y, kTextRect.w, kTextRect.h);
                std::fflush(stdout);
                ready = true;
            }
            break;
        case SDL_TEXTEDITING:
            std::printf("editing %d %d %s\n", static_cast<int>(event.edit.start), static_cast<int>(event.edit.length),
                        event.edit.text);
            std::fflush(stdout);
            break;
        case SDL_TEXTINPUT:
            std::printf("text %s\n", event.text.text);
            std::fflush(stdout);
            if (++texts >= options.texts) status = 0;
            break;
        default:
            break;
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status < 0 ? 0 : status;
}
