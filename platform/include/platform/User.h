// Windows on screen, headless: geometry and visibility, painting, window
// DCs, mouse and keyboard input, focus, capture, cursors, message boxes,
// the clipboard and system metrics. Tests drive them through the hooks of
// "platform/TestHooks.h".
//
// Model. Every top-level window has a 32-bit surface the size of its window
// rectangle; its children draw into it, each clipped to itself (and to its
// siblings above it with WS_CLIPSIBLINGS, without its children with
// WS_CLIPCHILDREN). Invalidation accumulates an update region per window;
// when the owning thread's queue has no posted message left, GetMessage and
// PeekMessage hand out WM_PAINT for it, parents before children. BeginPaint
// sends WM_ERASEBKGND when asked, validates, and clips to the update region.
//
// The virtual screen is 1024 x 768 with the whole of it as work area unless
// a test sets another. Input is injected at screen points and routed as
// Windows routes it: to the capture window, else to the deepest visible,
// enabled window under the point (a disabled child passes the click to its
// parent). Double clicks are synthesised for classes with CS_DBLCLKS on the
// clock in force. No thread waits on another's message loop for input:
// focus, activation and capture changes are sent to windows of the calling
// thread and posted to those of other threads, and injection hit-tests a
// window of another thread by the default rules instead of asking it.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Gdi.h"
#include "platform/Message.h"

// ---- Codes of this layer ------------------------------------------------------

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20

// The edge a WM_SIZING rectangle is being dragged by.
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// System metrics and parameters.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SPI_GETWORKAREA 0x0030

// Mouse tracking.
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// Cursors and icons (system ones by MAKEINTRESOURCE id).
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// Keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_CLEAR 0x0C
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_SNAPSHOT 0x2C
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The punctuation keys, named by their place on a US keyboard.
#define VK_OEM_1 0xBA       // ;:
#define VK_OEM_PLUS 0xBB    // =+
#define VK_OEM_COMMA 0xBC   // ,<
#define VK_OEM_MINUS 0xBD   // -_
#define VK_OEM_PERIOD 0xBE  // .>
#define VK_OEM_2 0xBF       // /?
#define VK_OEM_3 0xC0       // `~
#define VK_OEM_4 0xDB       // [{
#define VK_OEM_5 0xDC       // \|
#define VK_OEM_6 0xDD       // ]}
#define VK_OEM_7 0xDE       // '"
#define VK_OEM_102 0xE2     // the extra key beside the left Shift

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_MODEMASK 0x00003000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Clipboard.
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---- Rectangles -----------------------------------------------------------------
PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL CopyRect(LPRECT dest, const RECT* src);
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
// FALSE (and an empty `dest`) when they do not overlap.
PLATFORM_API BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
PLATFORM_API BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b);
PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);
PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);

// ---- Geometry and state --------------------------------------------------------
// Window rectangles in screen coordinates; client rectangles from (0, 0).
PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
PLATFORM_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
// Returns the offset applied (low word x, high word y), 0 on failure.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
// x, y in the parent's client coordinates for a child, screen coordinates
// otherwise. Sends WM_MOVE and WM_SIZE when they change and repaints.
PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
PLATFORM_API BOOL BringWindowToTop(HWND hwnd);
// Returns whether the window was visible before.
PLATFORM_API BOOL ShowWindow(HWND hwnd, int command);
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL IsIconic(HWND hwnd);
PLATFORM_API BOOL IsZoomed(HWND hwnd);
// Returns whether the window was disabled before. Sends WM_ENABLE.
PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
// Every descendant, depth first, in z-order; stops when `proc` returns FALSE.
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
PLATFORM_API HWND WindowFromPoint(POINT point);
// `point` in the parent's client coordinates; the parent itself when no child is there.
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
PLATFORM_API HWND GetDesktopWindow();
// The system owns `region` afterwards (in window coordinates); null removes it.
PLATFORM_API int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
PLATFORM_API int GetWindowRgn(HWND hwnd, HRGN region);
PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API BOOL SetForegroundWindow(HWND hwnd);
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API HWND SetActiveWindow(HWND hwnd);

PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
PLATFORM_API UINT GetDoubleClickTime();

// ---- Window DCs and painting -----------------------------------------------------
// GetDC(NULL) is the virtual screen. A window DC draws into the top-level
// window's surface, clipped to the window's visible area.
PLATFORM_API HDC GetDC(HWND hwnd);
PLATFORM_API HDC GetWindowDC(HWND hwnd);
PLATFORM_API int ReleaseDC(HWND hwnd, HDC hdc);
PLATFORM_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A null hwnd means every top-level window. Rectangles in client coordinates.
PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_API BOOL ValidateRgn(HWND hwnd, HRGN region);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
PLATFORM_API int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
// Sends WM_PAINT now when the window (or a child) has something to paint.
PLATFORM_API BOOL UpdateWindow(HWND hwnd);
PLATFORM_API BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// ---- Input state, focus, capture, cursors -------------------------------------------
PLATFORM_API HWND SetFocus(HWND hwnd);
PLATFORM_API HWND GetFocus();
PLATFORM_API HWND SetCapture(HWND hwnd);
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();
PLATFORM_API BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
PLATFORM_API SHORT GetKeyState(int key);
PLATFORM_API SHORT GetAsyncKeyState(int key);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// The cursor shown over the process's windows (on a desktop, the screen's).
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor();
PLATFORM_API BOOL GetCursorPos(LPPOINT point);
PLATFORM_API BOOL SetCursorPos(int x, int y);
PLATFORM_API int ShowCursor(BOOL show);

// ---- Message boxes and clipboard ------------------------------------------------
// A modal window the layer draws: the caption ("" or null: "Error"), the
// text wrapped to the box, the icon and the buttons of the type, each with
// its standard id. It is a window of the calling thread (any thread) with a
// modal loop of its own; the owner's top-level window is disabled while it
// shows. Answers the id of the button pressed (Return: the default button;
// Escape and closing: IDCANCEL where the type has Cancel, IDOK for MB_OK),
// or 0 when the box ended without an answer (its window destroyed, the
// thread's quit message, an unknown type). Answers queued with
// platform::SetMessageBoxAnswers are given without showing the box; every
// box is logged (platform::MessageBoxLog).
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
PLATFORM_API void MessageBeep(UINT type);

// The clipboard. CF_TEXT (code page 936) and CF_UNICODETEXT are converted
// into each other on request. SetClipboardData takes ownership of the
// block; GetClipboardData's block stays the clipboard's. Where there is a
// desktop (as for the tray, platform/Shell.h) the text is shared with the
// user's other programs: closing the clipboard after a change offers its
// text to them (other formats stay in the program), and once another
// program has copied, its text is what these calls see (GetClipboardData
// waits a bounded time for that program). Headless the clipboard is the
// program's alone.
PLATFORM_API BOOL OpenClipboard(HWND owner);
PLATFORM_API BOOL CloseClipboard();
PLATFORM_API BOOL EmptyClipboard();
PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
PLATFORM_API HANDLE GetClipboardData(UINT format);
PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
// The format after `format` (0: the first), in the order placed, then the
// text form made on request; 0 at the end (last error ERROR_SUCCESS) or when
// the caller has not opened the clipboard (ERROR_CLIPBOARD_NOT_OPEN).
PLATFORM_API UINT EnumClipboardFormats(UINT format);

// ---- Caret ---------------------------------------------------------------------
// One caret per process, owned by the window that created it; it starts
// hidden (ShowCaret shows it) and blinks every GetCaretBlinkTime ms on the
// clock in force. A null bitmap makes a solid caret.
PLATFORM_API BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
PLATFORM_API BOOL DestroyCaret();
// Client coordinates of the owner.
PLATFORM_API BOOL SetCaretPos(int x, int y);
PLATFORM_API BOOL GetCaretPos(LPPOINT point);
// Counted: as many ShowCaret as HideCaret before it shows again.
PLATFORM_API BOOL ShowCaret(HWND hwnd);
PLATFORM_API BOOL HideCaret(HWND hwnd);
PLATFORM_API UINT GetCaretBlinkTime();

namespace platform {

// Where the owner draws the caret now (inverted): false when `hwnd` does
// not own it, or it is hidden or between blinks.
PLATFORM_API bool CaretShape(HWND hwnd, RECT* rect);

// A program's own message boxes answer as the system's do where no person
// sees them. BoxesGoUnanswered(): a box shown now would wait for an answer
// nobody can give (no display, no test's modal hook, no input script
// playing); the box then takes its default button at once. A box waiting
// in its modal loop while a script plays watches for the script's end:
// WatchBoxAnswerers(box, true) has WM_NULL posted to it when the last
// script ends, to ask again; WatchBoxAnswerers(box, false) before it goes.
PLATFORM_API bool BoxesGoUnanswered();
PLATFORM_API void WatchBoxAnswerers(HWND box, bool watch);
// The line on standard error that tells of a box answered where nobody saw
// it, as the system's boxes write it; caption and text in UTF-8.
PLATFORM_API void SayBoxAnswered(const std::string& caption, const std::string& text, int answer);

}  // namespace platform

// Scroll bars and ScrollWindow(Ex).
#include "platform/Scroll.h"
