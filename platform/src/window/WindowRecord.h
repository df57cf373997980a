// The window record: what the window system knows about one window.
//
// The core owns every record through the window table (WindowTable.h). A
// record is shared: the table holds it while the handle is valid, and a
// dispatch or a send holds it too, so a window procedure that destroys its
// own window keeps running on a live record until it returns. Once retired,
// a record stays readable but its handle no longer resolves.
//
// Every field is guarded by the window system lock (Window_Lock()), except
// `handle`, `threadId` and `queue`, which never change after insertion.
// Layers above the core (drawing, input, back ends) add their state through
// `backend`, which the core destroys with the record.
#pragma once

#include "platform/Message.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::window {

class MessageQueue;
struct WindowClass;

// Which character form a window procedure or a caller speaks: 8-bit code
// page 936 ("A" entry points) or UTF-16 ("W" entry points).
enum class CharSet { Ansi, Wide };

enum class WindowState {
    Alive,       // handle valid, messages flow
    Destroying,  // it or an ancestor is inside DestroyWindow: still valid, WM_DESTROY/WM_NCDESTROY under way
    Retired,     // handle no longer resolves
};

// Per-window data of a layer above the core or of a presentation back end.
class WindowPrivate {
public:
    virtual ~WindowPrivate() = default;
};

struct WindowRecord {
    WindowRecord() = default;
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;

    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;  // the owning thread's queue
    std::shared_ptr<WindowClass> windowClass;

    WindowState state = WindowState::Alive;
    // Its own destruction has begun: DestroyWindow was called on it, or its
    // WM_DESTROY went out as part of an ancestor's. A window that is only
    // Destroying has not got that far yet (an ancestor's destruction will
    // reach it), and DestroyWindow on it destroys it at once (WindowCreate.cpp).
    bool destroyBegun = false;
    WNDPROC proc = nullptr;
    CharSet procCharSet = CharSet::Wide;
    // The object the procedure serves (a class-library window object) and
    // the procedure's form that takes it, bound while `proc` is `objectFor`
    // (Window_BindObject).
    void* object = nullptr;
    WNDPROC objectFor = nullptr;
    LRESULT (*objectProc)(void*, UINT, WPARAM, LPARAM) = nullptr;

    DWORD style = 0;
    DWORD exStyle = 0;
    // Window rectangle: in the parent's client coordinates for a child,
    // in screen coordinates for a top-level window.
    RECT rect{};

    HWND parent = nullptr;        // set for WS_CHILD windows only
    HWND owner = nullptr;         // set for top-level windows only
    std::vector<HWND> children;   // z-order, topmost first
    bool messageOnly = false;     // created with HWND_MESSAGE as parent

    std::u16string text;          // stored once, UTF-16
    LONG_PTR userData = 0;        // GWLP_USERDATA
    LONG_PTR id = 0;              // GWLP_ID: control id of a child, menu of a top-level window
    HINSTANCE instance = nullptr;
    std::vector<unsigned char> extra;  // the class's cbWndExtra bytes
    // SetProp entries: name (compared without regard to ASCII case) and value.
    std::vector<std::pair<std::u16string, HANDLE>> props;
    // Associated with no input context (InputContext.h): text typed into it
    // comes as key presses, never through the user's input method.
    bool noInputContext = false;

    std::unique_ptr<WindowPrivate> backend;
};

using WindowRef = std::shared_ptr<WindowRecord>;

// Window rectangles keep their corners within +-2^20 and their sizes within
// 2^20, far beyond any screen, so the sums that nest children into screen
// and surface coordinates cannot overflow.
inline RECT Window_PinnedRect(int64_t left, int64_t top, int64_t width, int64_t height) {
    constexpr int64_t kLimit = int64_t{1} << 20;
    auto pin = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<LONG>(v < lo ? lo : v > hi ? hi : v); };
    const LONG l = pin(left, -kLimit, kLimit), t = pin(top, -kLimit, kLimit);
    return RECT{l, t, l + pin(width, 0, kLimit), t + pin(height, 0, kLimit)};
}

}  // namespace platform::window
