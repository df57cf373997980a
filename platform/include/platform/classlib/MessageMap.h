// Message maps: each class holds a static table of entries chained to its
// base class's table. An entry names a message (and for commands and
// notifications a code and an id range) and a handler with the class
// library's arguments; the handler's type is checked where the entry is
// written, so a handler with the wrong arguments does not compile.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <atomic>
#include <cstring>

class CCmdTarget;
class CWnd;

// The shapes of handler the dispatcher knows how to call.
enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_lwl,      // LRESULT (WPARAM, LPARAM)             ON_MESSAGE
    AfxSig_vv,       // void ()                              commands, ON_WM_PAINT...
    AfxSig_vw,       // void (UINT)                          ON_COMMAND_RANGE
    AfxSig_bv,       // BOOL ()
    AfxSig_is,       // int (LPCREATESTRUCT)                 ON_WM_CREATE
    AfxSig_vwii,     // void (UINT, int, int)                ON_WM_SIZE
    AfxSig_vii,      // void (int, int)                      ON_WM_MOVE
    AfxSig_vbw,      // void (BOOL, UINT)                    ON_WM_SHOWWINDOW
    AfxSig_bD,       // BOOL (CDC*)                          ON_WM_ERASEBKGND
    AfxSig_bb,       // BOOL (BOOL)                          ON_WM_NCACTIVATE
    AfxSig_vbNC,     // void (BOOL, NCCALCSIZE_PARAMS*)      ON_WM_NCCALCSIZE
    AfxSig_lp,       // LRESULT (CPoint)                     ON_WM_NCHITTEST
    AfxSig_vMMI,     // void (MINMAXINFO*)                   ON_WM_GETMINMAXINFO
    AfxSig_vwl,      // void (UINT, LPARAM)                  ON_WM_SYSCOMMAND
    AfxSig_bWww,     // BOOL (CWnd*, UINT, UINT)             ON_WM_SETCURSOR
    AfxSig_vt,       // void (UINT_PTR)                      ON_WM_TIMER
    AfxSig_vwww,     // void (UINT, UINT, UINT)              keys, ON_WM_HOTKEY
    AfxSig_vwp,      // void (UINT, CPoint)                  mouse buttons and moves
    AfxSig_bwsp,     // BOOL (UINT, short, CPoint)           ON_WM_MOUSEWHEEL
    AfxSig_vW,       // void (CWnd*)                         focus, palette changed
    AfxSig_vwWb,     // void (UINT, CWnd*, BOOL)             ON_WM_ACTIVATE
    AfxSig_vbh,      // void (BOOL, DWORD)                   ON_WM_ACTIVATEAPP
    AfxSig_iWww,     // int (CWnd*, UINT, UINT)              ON_WM_MOUSEACTIVATE
    AfxSig_vWp,      // void (CWnd*, CPoint)                 ON_WM_CONTEXTMENU
    AfxSig_vOWNER,   // void (int, LPDRAWITEMSTRUCT)         ON_WM_DRAWITEM
    AfxSig_hv,       // HCURSOR ()                           ON_WM_QUERYDRAGICON
    AfxSig_vwwS,     // void (UINT, UINT, CScrollBar*)       ON_WM_VSCROLL/HSCROLL
    AfxSig_hDWw,     // HBRUSH (CDC*, CWnd*, UINT)           ON_WM_CTLCOLOR
    AfxSig_lwwM,     // LRESULT (UINT, UINT, CMenu*)         (reserved)
    AfxSig_vNMHDRpl, // void (NMHDR*, LRESULT*)              ON_NOTIFY(_REFLECT)
    AfxSig_vwNMHDRpl,// void (UINT, NMHDR*, LRESULT*)        ON_NOTIFY_RANGE
    AfxSig_uv,       // UINT ()                              ON_WM_GETDLGCODE
};

// The generic handler type every entry stores; the dispatcher casts it back
// to the type its signature names (a round trip the language defines).
using AFX_PMSG = void (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY;

// Calls an entry's handler with the arguments its AfxSig unpacks from
// wParam and lParam; TRUE when it ran, with the message's answer in
// `*result` (MessageCall.h).
using AFX_PCALL = BOOL (*)(CWnd* self, const AFX_MSGMAP_ENTRY* entry, WPARAM wParam, LPARAM lParam,
                           LRESULT* result);

// The same call made straight from the window procedure, inside the
// dispatch it opened: it answers the message (DefWindowProc's answer when
// the handler leaves it) and closes that dispatch (MessageCall.h). It takes
// the procedure's own arguments, so the window procedure hands them on as
// they came.
using AFX_PFAST = LRESULT (*)(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;   // window message
    UINT nCode;      // notification code, or the control message for reflections
    UINT nID;        // first control or command id
    UINT nLastID;    // last id of a range (== nID otherwise)
    UINT nSig;       // AfxSig
    AFX_PMSG pfn;
    // The call made for this entry's own handler (window messages), or null:
    // the dispatcher then calls `pfn` as nSig says.
    AFX_PCALL pfnCall;
    // With pfnCall; for a menu command of a window class (ON_COMMAND,
    // ON_COMMAND_RANGE), the handler's own call for a command of no control.
    AFX_PFAST pfnFast;
};

// A lookup table over a map's whole chain, keyed by message (Wnd.cpp).
struct AfxMsgIndex;

struct PLATFORM_API AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
    // Built on the first lookup through this map and kept: maps are static
    // tables that never change, so the table never needs invalidating.
    mutable std::atomic<const AfxMsgIndex*> index{nullptr};
};

// Reflected messages travel back to the control with this offset added, as
// the class library does, so a control's map can tell them apart.
#define WM_REFLECT_BASE 0xBC00

// Member-function pointers of single-inheritance classes share one
// representation, so the generic form is a bit copy of the typed one.
template <typename To, typename From>
inline To AfxPmfBitCast(From from) {
    static_assert(sizeof(To) == sizeof(From), "member pointers of one representation");
    To to;
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof to);
    return to;
}

template <typename To, typename From>
inline AFX_PMSG AfxMsgCast(From handler) {
    return AfxPmfBitCast<AFX_PMSG>(static_cast<To>(handler));
}

#define DECLARE_MESSAGE_MAP()                               \
protected:                                                  \
    static const AFX_MSGMAP* GetThisMessageMap();           \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                          \
    {0, 0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr}};                                   \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                               \
        }

// ---- Generic entries -------------------------------------------------------------
#define ON_MESSAGE(message, fn) AFX_WM_(message, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), fn)
#define ON_COMMAND(id, fn)                                                                               \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv,                               \
     AfxMsgCast<void (CCmdTarget::*)()>(&ThisClass::fn), nullptr, AFX_COMMAND_FAST(AfxSig_vv, void (CWnd::*)(), fn)},
#define ON_COMMAND_RANGE(first, last, fn)                                                                \
    {WM_COMMAND, 0, static_cast<UINT>(first), static_cast<UINT>(last), AfxSig_vw,                          \
     AfxMsgCast<void (CCmdTarget::*)(UINT)>(&ThisClass::fn), nullptr, AFX_COMMAND_FAST(AfxSig_vw, void (CWnd::*)(UINT), fn)},
#define ON_CONTROL(code, id, fn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, AfxMsgCast<void (CCmdTarget::*)()>(&ThisClass::fn), nullptr, nullptr},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CONTROL_REFLECT(code, fn) \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AfxSig_vv, AfxMsgCast<void (CCmdTarget::*)()>(&ThisClass::fn), nullptr, nullptr},
#define ON_NOTIFY(code, id, fn)                                                                  \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vNMHDRpl, \
     AfxMsgCast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::fn), nullptr, nullptr},
#define ON_NOTIFY_RANGE(code, first, last, fn)                                                        \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), AfxSig_vwNMHDRpl, \
     AfxMsgCast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(&ThisClass::fn), nullptr, nullptr},
#define ON_NOTIFY_REFLECT(code, fn)                                               \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, AfxSig_vNMHDRpl, \
     AfxMsgCast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::fn), nullptr, nullptr},
#define ON_WM_DRAWITEM_REFLECT() \
    {WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, AfxSig_vOWNER, AfxMsgCast<void (CWnd::*)(LPDRAWITEMSTRUCT)>(&ThisClass::DrawItem), nullptr, nullptr},

// ---- Window messages -------------------------------------------------------------
#define AFX_WM_(msg, sig, type, fn) {msg, 0, 0, 0, sig, AfxMsgCast<type>(&ThisClass::fn), AFX_CALL(sig, type, fn), AFX_FAST(sig, type, fn)},
#define ON_WM_CREATE() AFX_WM_(WM_CREATE, AfxSig_is, int (CWnd::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() AFX_WM_(WM_DESTROY, AfxSig_vv, void (CWnd::*)(), OnDestroy)
#define ON_WM_NCDESTROY() AFX_WM_(WM_NCDESTROY, AfxSig_vv, void (CWnd::*)(), OnNcDestroy)
#define ON_WM_CLOSE() AFX_WM_(WM_CLOSE, AfxSig_vv, void (CWnd::*)(), OnClose)
#define ON_WM_SIZE() AFX_WM_(WM_SIZE, AfxSig_vwii, void (CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_MOVE() AFX_WM_(WM_MOVE, AfxSig_vii, void (CWnd::*)(int, int), OnMove)
#define ON_WM_SHOWWINDOW() AFX_WM_(WM_SHOWWINDOW, AfxSig_vbw, void (CWnd::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_PAINT() AFX_WM_(WM_PAINT, AfxSig_vv, void (CWnd::*)(), OnPaint)
#define ON_WM_ERASEBKGND() AFX_WM_(WM_ERASEBKGND, AfxSig_bD, BOOL (CWnd::*)(CDC*), OnEraseBkgnd)
#define ON_WM_NCPAINT() AFX_WM_(WM_NCPAINT, AfxSig_vv, void (CWnd::*)(), OnNcPaint)
#define ON_WM_NCACTIVATE() AFX_WM_(WM_NCACTIVATE, AfxSig_bb, BOOL (CWnd::*)(BOOL), OnNcActivate)
#define ON_WM_NCCALCSIZE() AFX_WM_(WM_NCCALCSIZE, AfxSig_vbNC, void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), OnNcCalcSize)
#define ON_WM_NCHITTEST() AFX_WM_(WM_NCHITTEST, AfxSig_lp, LRESULT (CWnd::*)(CPoint), OnNcHitTest)
#define ON_WM_GETMINMAXINFO() AFX_WM_(WM_GETMINMAXINFO, AfxSig_vMMI, void (CWnd::*)(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_SYSCOMMAND() AFX_WM_(WM_SYSCOMMAND, AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), OnSysCommand)
#define ON_WM_SETCURSOR() AFX_WM_(WM_SETCURSOR, AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT), OnSetCursor)
#define ON_WM_TIMER() AFX_WM_(WM_TIMER, AfxSig_vt, void (CWnd::*)(UINT_PTR), OnTimer)
#define ON_WM_KEYDOWN() AFX_WM_(WM_KEYDOWN, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() AFX_WM_(WM_KEYUP, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_CHAR() AFX_WM_(WM_CHAR, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnChar)
#define ON_WM_HOTKEY() AFX_WM_(WM_HOTKEY, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnHotKey)
#define ON_WM_MOUSEMOVE() AFX_WM_(WM_MOUSEMOVE, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_WM_(WM_LBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_WM_(WM_LBUTTONUP, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_WM_(WM_LBUTTONDBLCLK, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_WM_(WM_RBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_WM_(WM_RBUTTONUP, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_MOUSEHOVER() AFX_WM_(WM_MOUSEHOVER, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_WM_(WM_MOUSELEAVE, AfxSig_vv, void (CWnd::*)(), OnMouseLeave)
#define ON_WM_MOUSEWHEEL() AFX_WM_(WM_MOUSEWHEEL, AfxSig_bwsp, BOOL (CWnd::*)(UINT, short, CPoint), OnMouseWheel)
#define ON_WM_SETFOCUS() AFX_WM_(WM_SETFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_WM_(WM_KILLFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnKillFocus)
#define ON_WM_ACTIVATE() AFX_WM_(WM_ACTIVATE, AfxSig_vwWb, void (CWnd::*)(UINT, CWnd*, BOOL), OnActivate)
#define ON_WM_ACTIVATEAPP() AFX_WM_(WM_ACTIVATEAPP, AfxSig_vbh, void (CWnd::*)(BOOL, DWORD), OnActivateApp)
#define ON_WM_MOUSEACTIVATE() AFX_WM_(WM_MOUSEACTIVATE, AfxSig_iWww, int (CWnd::*)(CWnd*, UINT, UINT), OnMouseActivate)
#define ON_WM_CONTEXTMENU() AFX_WM_(WM_CONTEXTMENU, AfxSig_vWp, void (CWnd::*)(CWnd*, CPoint), OnContextMenu)
#define ON_WM_DRAWITEM() AFX_WM_(WM_DRAWITEM, AfxSig_vOWNER, void (CWnd::*)(int, LPDRAWITEMSTRUCT), OnDrawItem)
#define ON_WM_QUERYDRAGICON() AFX_WM_(WM_QUERYDRAGICON, AfxSig_hv, HCURSOR (CWnd::*)(), OnQueryDragIcon)
#define ON_WM_QUERYNEWPALETTE() AFX_WM_(WM_QUERYNEWPALETTE, AfxSig_bv, BOOL (CWnd::*)(), OnQueryNewPalette)
#define ON_WM_PALETTECHANGED() AFX_WM_(WM_PALETTECHANGED, AfxSig_vW, void (CWnd::*)(CWnd*), OnPaletteChanged)
#define ON_WM_VSCROLL() AFX_WM_(WM_VSCROLL, AfxSig_vwwS, void (CWnd::*)(UINT, UINT, CScrollBar*), OnVScroll)
#define ON_WM_HSCROLL() AFX_WM_(WM_HSCROLL, AfxSig_vwwS, void (CWnd::*)(UINT, UINT, CScrollBar*), OnHScroll)
#define ON_WM_CTLCOLOR() AFX_WM_(WM_CTLCOLOR, AfxSig_hDWw, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), OnCtlColor)
#define ON_WM_GETDLGCODE() AFX_WM_(WM_GETDLGCODE, AfxSig_uv, UINT (CWnd::*)(), OnGetDlgCode)
