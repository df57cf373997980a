// CWnd: a C++ object attached to a window of the platform's window system.
//
// Model. One process-wide map, under a lock, takes a window handle to its
// object (windows may live on more than one thread). A window created
// through CreateEx is attached before its first message; a window made
// elsewhere is attached with Attach or SubclassWindow. FromHandle of a
// window without an object answers a temporary wrapper owned by the calling
// thread and freed when that thread's loop is next idle (AfxDeleteTempMaps),
// so callers must not keep it.
//
// Dispatch. Messages go through WindowProc -> OnWndMsg, which looks the
// message up in the class's message map and then its bases', and calls
// DefWindowProc when no entry takes it. WM_COMMAND, WM_NOTIFY and
// WM_DRAWITEM go to the sending control's own map first (reflection), then
// to the parent's. A handler may destroy its own window: the object stays
// alive until the outermost dispatch on it returns, and PostNcDestroy (where
// heap windows delete themselves) runs after everything else.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/GdiExtras.h"
#include "platform/Message.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"
#include "platform/classlib/Geometry.h"
#include "platform/classlib/MessageMap.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/String.h"

#include <typeinfo>

using LPCREATESTRUCT = CREATESTRUCTW*;

class CDC;
class CMenu;
class CScrollBar;
class CRgn;

class PLATFORM_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Routes a command (menu item, button) through this object's map;
    // TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT id, int code);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The first entry of the map chain for `message` (and, for commands and
    // notifications, `code` and an id in its range); null when none.
    static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
};

class PLATFORM_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    // Destroys a window still attached; PostNcDestroy is not called then.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // ---- The handle map --------------------------------------------------------
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // ---- Creation and destruction --------------------------------------------------
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);

    // ---- Messages ----------------------------------------------------------------
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Gives the current message to DefWindowProc (inside a handler).
    LRESULT Default();
    // Calls PreTranslateMessage from the message's window up to `stop`.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);

    // ---- State, geometry and painting -------------------------------------------------
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }
    // The window's own scroll bars and moving its client area.
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }
    void GetScrollRange(int bar, int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) {
        return info ? (::SetScrollInfo(m_hWnd, bar, info, redraw), TRUE) : FALSE;
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const {
        if (!info) return FALSE;
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    // The highest position the bar's page leaves.
    int GetScrollLimit(int bar) const {
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
        return si.nPage ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
    }
    void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, UINT(bar), arrows); }
    void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr) {
        ::ScrollWindow(m_hWnd, dx, dy, scroll, clip);
    }
    int ScrollWindowEx(int dx, int dy, LPCRECT scroll, LPCRECT clip, CRgn* update, LPRECT updateRect, UINT flags);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    // ---- Text, ids, styles, family ------------------------------------------------------
    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowText(LPWSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    int GetDlgCtrlID() const { return static_cast<int>(::GetWindowLongPtrW(m_hWnd, GWLP_ID)); }
    int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, id)); }
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, LPCWSTR text);
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetTopLevelParent() const;
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL FlashWindow(BOOL invert) { return ::FlashWindow(m_hWnd, invert); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }

    // ---- Handlers with the class library's arguments ---------------------------------------
    // Each default passes the message on to DefWindowProc unchanged.
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    void OnShowWindow(BOOL show, UINT status);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    BOOL OnNcActivate(BOOL active);
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    LRESULT OnNcHitTest(CPoint point);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSysCommand(UINT id, LPARAM lParam);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnTimer(UINT_PTR id);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnHotKey(UINT id, UINT modifiers, UINT key);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseHover(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnActivateApp(BOOL active, DWORD threadId);
    int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message);
    void OnContextMenu(CWnd* wnd, CPoint point);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    HCURSOR OnQueryDragIcon();
    BOOL OnQueryNewPalette();
    void OnPaletteChanged(CWnd* focus);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    UINT OnGetDlgCode();
    // Owner drawing of a control that reflects WM_DRAWITEM to itself.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
    DECLARE_MESSAGE_MAP()

    // Called after the window is attached by SubclassWindow / SubclassDlgItem
    // and, for windows created through CreateEx, before WM_CREATE returns.
    virtual void PreSubclassWindow() {}
    // The last call a window's object gets, after WM_NCDESTROY's dispatch
    // has returned: heap windows `delete this` here.
    virtual void PostNcDestroy() {}
    // The original procedure of a subclassed window (or of the window's
    // class), which DefWindowProc calls.
    WNDPROC m_pfnSuper = nullptr;

private:
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend struct CWndDispatchScope;
    friend struct AfxFastDispatch;
    // The dispatch path runs for every message of every window: it stays
    // inside the library (no exported entry points between its steps).
#define AFX_DISPATCH_PATH __attribute__((visibility("hidden")))
    AFX_DISPATCH_PATH LRESULT DispatchFromProc(UINT message, WPARAM wParam, LPARAM lParam);
    AFX_DISPATCH_PATH BOOL DispatchEntry(const AFX_MSGMAP_ENTRY* entry, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result);
    AFX_DISPATCH_PATH BOOL OnRoutedMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    AFX_DISPATCH_PATH void OnWindowGone();
    AFX_DISPATCH_PATH void TakeClassOfObject();
    void FinishDispatch();
    AFX_DISPATCH_PATH static CWnd* AttachCreating(HWND hwnd);
    bool AttachPermanent(HWND hwnd);

    // The message being dispatched, which Default passes on; meaningful
    // while a dispatch is in progress (m_dispatchState's depth is not 0).
    UINT m_dispatchMessage = WM_NULL;
    WPARAM m_dispatchWParam = 0;
    LPARAM m_dispatchLParam = 0;
    // The look-up table of the message map of the class the object is
    // (GetMessageMap), kept with that class's type: an object changes class
    // only while it is being constructed or destroyed, and the type tells.
    // m_fastVtable is that class's virtual table when the class dispatches
    // as CWnd does (its own WindowProc, OnWndMsg and DefWindowProc), so
    // AfxWndProc may go straight from the table to the handler after one
    // comparison with the object's own table pointer; null otherwise.
    const std::type_info* m_mapType = nullptr;
    const void* m_fastVtable = nullptr;
    const AfxMsgIndex* m_mapIndex = nullptr;
    AFX_DISPATCH_PATH BOOL OnWndMsgSlow(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
#undef AFX_DISPATCH_PATH
    // Dispatches in progress on this object (the low bits), plus
    // kPostNcDestroyPending once the window is gone: the last dispatch to
    // return finds the word not dropping to 0 and runs PostNcDestroy.
    static constexpr unsigned kPostNcDestroyPending = 1u << 30;
    unsigned m_dispatchState = 0;
    bool m_temporary = false;
    // With m_fastVtable: the class also takes commands as CWnd does (its
    // own OnCommand and OnCmdMsg), so a menu command goes from the map's
    // command entries to its handler.
    bool m_commandsDirect = false;
};

// The procedure of windows created through CWnd (class "AfxWnd" and those
// registered with AfxRegisterWndClass).
PLATFORM_API LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the calling thread's temporary wrappers (FromHandle results).
PLATFORM_API void AfxDeleteTempMaps();
// Registers (once) a window class with these attributes and answers its name.
PLATFORM_API LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

class CScrollBar : public CWnd {};

#include "platform/classlib/MessageCall.h"
