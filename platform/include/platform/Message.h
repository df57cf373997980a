// Windows as message targets and the per-thread message queues.
//
// A window belongs to the thread that created it; that thread's queue holds
// its posted messages and its timers. HWNDs are generation-checked: a handle
// of a destroyed window never reaches a newer window, and posting to it fails
// with ERROR_INVALID_WINDOW_HANDLE. SendMessage to a window of another thread
// waits until that thread's message loop has run the window procedure.
// Drawing, input and the class-library pieces sit on top of this core.
//
// Each thread gets a queue on first use. Retrieval order: messages sent by
// other threads (run inside GetMessage/PeekMessage/WaitMessage and while the
// thread itself waits in a cross-thread SendMessage), posted messages in
// posting order, then WM_QUIT, then WM_TIMER. A queue holds at most 10,000
// posted messages; PostMessage beyond that fails with ERROR_NOT_ENOUGH_QUOTA
// (platform::PostMessageReserved has a little room past it).
// When a thread ends, its windows are retired without messages, and sends
// still waiting on it return 0.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

#include <cstddef>

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// ---- Errors of the window system ---------------------------------------------
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

#ifndef MAKELPARAM
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
#ifndef MAKEWPARAM
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
#ifndef MAKELRESULT
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
// A class atom in place of a class name.
#define MAKEINTATOM(atom) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(atom))))

// ---- Messages (by value) ------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_GETICON 0x007F
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
// WM_SYSCOMMAND codes DefWindowProc carries out (the low four bits carry the
// hit code of a move or size started with the mouse).
#ifndef SC_MINIMIZE
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#endif
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_IME_CHAR 0x0286
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400
#define WM_APP 0x8000

// ---- Window styles -------------------------------------------------------------
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TABSTOP 0x00010000L
#define WS_OVERLAPPED 0x00000000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

// ---- Dialog styles -------------------------------------------------------------
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L

// ---- Extended window styles ----------------------------------------------------
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_NOACTIVATE 0x08000000L

// ---- Class styles --------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_SAVEBITS 0x0800

// ---- Window data and creation --------------------------------------------------
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

// ---- Classes and windows --------------------------------------------------
// Class names are one process-wide namespace for A and W names, compared
// without regard to ASCII case; the instance argument does not scope them.
// A class with windows left cannot be unregistered (ERROR_CLASS_HAS_WINDOWS).
PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wc);
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* wc);
PLATFORM_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
PLATFORM_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);

// Sends WM_NCCREATE, WM_CREATE (with a CREATESTRUCT in the procedure's
// character form), then WM_SIZE and WM_MOVE. Returns null, with the window
// destroyed, when WM_NCCREATE returns FALSE or WM_CREATE returns -1.
// WS_CHILD needs a parent; a parent without WS_CHILD becomes the owner.
// HWND_MESSAGE as parent makes a message-only window that FindWindow skips.
PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Destroys the windows this one owns, then sends WM_DESTROY to the window
// and then to its children, and WM_NCDESTROY children first, retiring each
// handle after its WM_NCDESTROY. Only the owning thread may destroy a window
// (ERROR_ACCESS_DENIED otherwise). A procedure may destroy its own window;
// the handle is dead when DestroyWindow returns but the procedure finishes.
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
// The parent of a child window, the owner of a WS_POPUP window, else null.
PLATFORM_API HWND GetParent(HWND hwnd);
// For a window of another process (found by title) the process id is the
// one its owner's socket credentials gave, and is also returned.
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd);
// Children are kept in z-order, topmost first; a new child goes to the
// bottom (creation order is tab order), a new top-level window to the top.
PLATFORM_API HWND GetWindow(HWND hwnd, UINT command);

// Window properties: named handles kept with a window until removed or
// the window is destroyed. Names compare without regard to ASCII case; an
// A name is code page 936. SetProp replaces the value of an existing name;
// a null value is stored like any other. GetProp of an unknown name, and
// RemoveProp (which returns the value it took away), give null.
PLATFORM_API BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
PLATFORM_API BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
PLATFORM_API HANDLE GetPropA(HWND hwnd, LPCSTR name);
PLATFORM_API HANDLE GetPropW(HWND hwnd, LPCWSTR name);
PLATFORM_API HANDLE RemovePropA(HWND hwnd, LPCSTR name);
PLATFORM_API HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA

// Moves a window under a new parent and returns the previous one (null on
// failure). A child (WS_CHILD) goes to the top of the new parent's children,
// keeping its rectangle in the new parent's client coordinates; a null or
// desktop parent is refused for it (ERROR_INVALID_PARAMETER), as is a parent
// inside the window itself. A window without WS_CHILD stays top-level and
// takes the new parent's root as its owner (null or the desktop clears it).
// Both the old and the new place are repainted.
PLATFORM_API HWND SetParent(HWND hwnd, HWND newParent);

PLATFORM_API LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GWLP_WNDPROC, GWLP_USERDATA, GWLP_ID, GWL_STYLE, GWL_EXSTYLE,
// GWLP_HINSTANCE, GWLP_HWNDPARENT (the owner of a top-level window; refused
// for a child) and byte offsets into the class's cbWndExtra. Setting
// GWLP_WNDPROC through the A or W entry makes the procedure receive texts in
// that form. A bad index fails with ERROR_INVALID_INDEX.
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// 32-bit forms for 32-bit values only: the pointer-sized indices
// (procedure, instance, owner, user data) fail with ERROR_INVALID_INDEX
// rather than truncate.
PLATFORM_API LONG GetWindowLongA(HWND hwnd, int index);
PLATFORM_API LONG GetWindowLongW(HWND hwnd, int index);
PLATFORM_API LONG SetWindowLongA(HWND hwnd, int index, LONG value);
PLATFORM_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);

// 8-bit texts are code page 936; wide texts UTF-16. The text is stored once
// (UTF-16). On the owning thread these go through WM_SETTEXT/WM_GETTEXT
// (DefWindowProc keeps the text); GetWindowText of another thread's window
// reads the stored text without waiting for that thread.
PLATFORM_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
PLATFORM_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
PLATFORM_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
PLATFORM_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
PLATFORM_API int GetWindowTextLengthA(HWND hwnd);
PLATFORM_API int GetWindowTextLengthW(HWND hwnd);

// Top-level windows of this process, by class and/or title (null matches
// any), topmost first. Titles match exactly.
PLATFORM_API HWND FindWindowA(LPCSTR className, LPCSTR windowName);
PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// The direct children of `parent` (the top-level windows when null) after
// `childAfter` (from the first when null), in z-order, by class and/or title.
PLATFORM_API HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
PLATFORM_API HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
#define FindWindowEx FindWindowExA

// Class values through one of the class's windows: GCL_HCURSOR (the cursor
// shown over its windows) only; another index fails with ERROR_INVALID_INDEX.
// Returns the previous value.
#define GCL_HCURSOR (-12)
#define GCLP_HCURSOR (-12)
PLATFORM_API ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
PLATFORM_API ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);

// ---- Messages and queues --------------------------------------------------
// hwnd null posts a thread message to the calling thread.
PLATFORM_API BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID unless the thread already has a queue
// (or is the calling thread, whose queue is then created).
PLATFORM_API BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

namespace platform {
// Posted messages one queue holds for PostMessage and PostThreadMessage;
// past it they fail with ERROR_NOT_ENOUGH_QUOTA, as on Windows.
constexpr size_t kPostedMessageLimit = 10000;
// Room past that limit kept for PostMessageReserved.
constexpr size_t kReservedPostRoom = 1024;
// Room past that limit for the user's input (keys, characters, mouse), apart
// from the reserved room: a flood of posted messages delays a keystroke or a
// click but never drops it, and input never takes the reserved posts' room.
constexpr size_t kInputPostRoom = 1024;
// PostMessage for the few messages a window must not miss however far its
// thread has fallen behind: that a connection came up or ended. It is
// accepted past kPostedMessageLimit and appended behind everything already
// posted, so it never overtakes a message the same thread posted before it.
// Such posts must be few by construction (a handful per connection, never
// one per message received): past the limit a queue takes at most
// kReservedPostRoom of them, and one more fails with ERROR_NOT_ENOUGH_QUOTA
// and a line in the debug output, since then the window has not drained
// for hundreds of connections or a caller posts ordinary traffic this way.
// To a window of another program it is an ordinary post.
PLATFORM_API BOOL PostMessageReserved(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace platform

// Across threads the caller waits until the owner's loop runs the message,
// running messages sent to its own thread meanwhile; it gets 0 if the window
// is destroyed or its thread ends first.
PLATFORM_API LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessage that waits at most `timeoutMs` (on the clock in force) for a
// window of another thread. Non-zero when the window answered, its answer
// in *result; 0 when the time ran out (ERROR_TIMEOUT; the owner still runs
// the message later and its answer is dropped) or the window is gone. The
// flags are accepted for their names only: every wait is bounded anyway.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
PLATFORM_API LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                                         UINT timeoutMs, DWORD_PTR* result);
PLATFORM_API LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                                         UINT timeoutMs, DWORD_PTR* result);
// Returns 0 for WM_QUIT, -1 on a bad argument, otherwise non-zero. hwnd
// null takes any message of the thread, (HWND)-1 thread messages only;
// filterMin = filterMax = 0 takes every message. WM_QUIT passes any filter.
// A window filter that is destroyed while waiting makes GetMessage return -1.
PLATFORM_API BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
// A WM_TIMER carrying a TIMERPROC calls that procedure, but only if a live
// timer of that window and id was set with it.
PLATFORM_API LRESULT DispatchMessageA(const MSG* msg);
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
PLATFORM_API void PostQuitMessage(int exitCode);
// Waits until the calling thread's queue has something to retrieve, or a
// message sent from another thread has run.
PLATFORM_API BOOL WaitMessage();


// Window timers: WM_TIMER (or the TIMERPROC) on the owning thread, measured
// on the clock in force; a due timer is delivered once however late it is,
// and only when the queue has nothing else to retrieve. Periods are clamped
// to [USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM]. hwnd null sets a thread
// timer and returns its id (a new one unless `id` names an existing one).
PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);
