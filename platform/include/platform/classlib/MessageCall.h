// How a message map entry's handler is called: the arguments each handler
// shape (AfxSig) unpacks from wParam and lParam, and what the message then
// answers. A window-message entry (ON_WM_*, ON_MESSAGE) carries a call made
// for its own handler, so dispatch reaches the handler in one step; other
// entries are called through their generic handler pointer, unpacked the
// same way. Included by Wnd.h once CWnd is complete.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/classlib/Wnd.h"

#include <cstdint>
#include <type_traits>

// CDC::FromHandle of a message's device context (DC.h needs Wnd.h first).
PLATFORM_API CDC* AfxDCArg(WPARAM handle);

namespace platform::classlib {

// Runs `call` and stores what the handler answers (0 for a void handler);
// TRUE: the message was taken.
template <typename Call>
inline BOOL Answer(LRESULT* result, Call call) {
    using R = decltype(call());
    if constexpr (std::is_void_v<R>) {
        call();
        *result = 0;
    } else if constexpr (std::is_pointer_v<R>) {
        *result = reinterpret_cast<LRESULT>(call());
    } else {
        *result = static_cast<LRESULT>(call());
    }
    return TRUE;
}

inline CWnd* WndArg(uintptr_t handle) { return CWnd::FromHandle(reinterpret_cast<HWND>(handle)); }
inline int LowShort(LPARAM l) { return static_cast<SHORT>(LOWORD(l)); }
inline int HighShort(LPARAM l) { return static_cast<SHORT>(HIWORD(l)); }

// Unpack<Sig>: `Pmf`, the handler's type, and `Call(f, w, l, result)`, which
// hands `f` the handler's arguments and answers as the message expects.
template <UINT Sig>
struct Unpack;

#define AFX_UNPACK(sig, pmf, ...)                                                  \
    template <>                                                                    \
    struct Unpack<sig> {                                                           \
        using Pmf = pmf;                                                           \
        template <typename F>                                                      \
        static BOOL Call(F f, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l, \
                         LRESULT* result) {                                        \
            return Answer(result, [&] { return f(__VA_ARGS__); });                 \
        }                                                                          \
    };

AFX_UNPACK(AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), w, l)
AFX_UNPACK(AfxSig_vv, void (CWnd::*)())
AFX_UNPACK(AfxSig_bv, BOOL (CWnd::*)())
AFX_UNPACK(AfxSig_uv, UINT (CWnd::*)())
AFX_UNPACK(AfxSig_is, int (CWnd::*)(LPCREATESTRUCT), reinterpret_cast<LPCREATESTRUCT>(l))
AFX_UNPACK(AfxSig_vwii, void (CWnd::*)(UINT, int, int), static_cast<UINT>(w), LowShort(l), HighShort(l))
AFX_UNPACK(AfxSig_vii, void (CWnd::*)(int, int), LowShort(l), HighShort(l))
AFX_UNPACK(AfxSig_vbw, void (CWnd::*)(BOOL, UINT), static_cast<BOOL>(w), static_cast<UINT>(l))
AFX_UNPACK(AfxSig_bD, BOOL (CWnd::*)(CDC*), AfxDCArg(w))
AFX_UNPACK(AfxSig_bb, BOOL (CWnd::*)(BOOL), static_cast<BOOL>(w))
AFX_UNPACK(AfxSig_vbNC, void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), static_cast<BOOL>(w),
           reinterpret_cast<NCCALCSIZE_PARAMS*>(l))
AFX_UNPACK(AfxSig_lp, LRESULT (CWnd::*)(CPoint), CPoint(l))
AFX_UNPACK(AfxSig_vMMI, void (CWnd::*)(MINMAXINFO*), reinterpret_cast<MINMAXINFO*>(l))
AFX_UNPACK(AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), static_cast<UINT>(w), l)
AFX_UNPACK(AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT), WndArg(w), LOWORD(l), HIWORD(l))
AFX_UNPACK(AfxSig_vt, void (CWnd::*)(UINT_PTR), static_cast<UINT_PTR>(w))
AFX_UNPACK(AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), static_cast<UINT>(w), LOWORD(l), HIWORD(l))
AFX_UNPACK(AfxSig_vwp, void (CWnd::*)(UINT, CPoint), static_cast<UINT>(w), CPoint(l))
AFX_UNPACK(AfxSig_bwsp, BOOL (CWnd::*)(UINT, short, CPoint), LOWORD(w), static_cast<short>(HIWORD(w)), CPoint(l))
AFX_UNPACK(AfxSig_vW, void (CWnd::*)(CWnd*), WndArg(w))
AFX_UNPACK(AfxSig_vwWb, void (CWnd::*)(UINT, CWnd*, BOOL), LOWORD(w), WndArg(static_cast<uintptr_t>(l)),
           HIWORD(w) != 0)
AFX_UNPACK(AfxSig_vbh, void (CWnd::*)(BOOL, DWORD), static_cast<BOOL>(w), static_cast<DWORD>(l))
AFX_UNPACK(AfxSig_iWww, int (CWnd::*)(CWnd*, UINT, UINT), WndArg(w), LOWORD(l), HIWORD(l))
AFX_UNPACK(AfxSig_vWp, void (CWnd::*)(CWnd*, CPoint), WndArg(w), CPoint(l))
AFX_UNPACK(AfxSig_hv, HCURSOR (CWnd::*)())
AFX_UNPACK(AfxSig_vwwS, void (CWnd::*)(UINT, UINT, CScrollBar*), LOWORD(w), HIWORD(w),
           static_cast<CScrollBar*>(WndArg(static_cast<uintptr_t>(l))))
AFX_UNPACK(AfxSig_hDWw, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), AfxDCArg(w), WndArg(static_cast<uintptr_t>(l)), 0)
#undef AFX_UNPACK

// Owner drawing answers TRUE.
template <>
struct Unpack<AfxSig_vOWNER> {
    using Pmf = void (CWnd::*)(int, LPDRAWITEMSTRUCT);
    template <typename F>
    static BOOL Call(F f, WPARAM w, LPARAM l, LRESULT* result) {
        f(static_cast<int>(w), reinterpret_cast<LPDRAWITEMSTRUCT>(l));
        *result = TRUE;
        return TRUE;
    }
};

// The type of `&Class::fn` for a handler of type `Pmf` (a CWnd member
// type), with the class that declares it: Pick(&Class::fn) chooses among
// overloads the way the entry's cast does.
template <typename Pmf>
struct HandlerOf;
template <typename R, typename... A>
struct HandlerOf<R (CWnd::*)(A...)> {
    template <typename C>
    static constexpr auto Pick(R (C::*handler)(A...)) {
        return handler;
    }
};
template <typename T>
struct ClassOf;
template <typename R, typename C, typename... A>
struct ClassOf<R (C::*)(A...)> {
    using type = C;
};

// The call an entry makes for its own handler, known when the map is written.
template <UINT Sig, typename T, T Handler>
BOOL CallHandler(CWnd* self, const AFX_MSGMAP_ENTRY*, WPARAM w, LPARAM l, LRESULT* result) {
    auto* object = static_cast<typename ClassOf<T>::type*>(self);
    return Unpack<Sig>::Call([object](auto... a) { return (object->*Handler)(a...); }, w, l, result);
}

// The call made through an entry's generic handler pointer.
template <UINT Sig>
BOOL CallGeneric(CWnd* self, const AFX_MSGMAP_ENTRY* e, WPARAM w, LPARAM l, LRESULT* result) {
    const auto handler = AfxPmfBitCast<typename Unpack<Sig>::Pmf>(e->pfn);
    return Unpack<Sig>::Call([self, handler](auto... a) { return (self->*handler)(a...); }, w, l, result);
}

}  // namespace platform::classlib

// Closes a dispatch the window procedure opened on `wnd` and answers
// `result`: PostNcDestroy runs here when the window went meanwhile.
struct AfxFastDispatch {
    static LRESULT Leave(CWnd* wnd, LRESULT result) {
        if (__builtin_expect(--wnd->m_dispatchState != 0, 0)) wnd->FinishDispatch();
        return result;
    }
};

namespace platform::classlib {

// The entry's own call, made straight from the window procedure.
template <UINT Sig, typename T, T Handler>
LRESULT FastHandler(CWnd* self, UINT, WPARAM w, LPARAM l) {
    auto* object = static_cast<typename ClassOf<T>::type*>(self);
    LRESULT result;
    Unpack<Sig>::Call([object](auto... a) { return (object->*Handler)(a...); }, w, l, &result);
    return AfxFastDispatch::Leave(self, result);
}

// A menu command's handler called straight from the window procedure: a
// command of no control answers 1 once its handler ran.
template <UINT Sig, typename T, T Handler>
LRESULT FastCommand(CWnd* self, UINT, WPARAM w, LPARAM) {
    auto* object = static_cast<typename ClassOf<T>::type*>(self);
    if constexpr (Sig == AfxSig_vw)
        (object->*Handler)(LOWORD(w));
    else
        (object->*Handler)();
    return AfxFastDispatch::Leave(self, 1);
}
// That call for a handler of a window class; none for other command
// targets, whose commands reach them through their own routing.
template <UINT Sig, typename T, T Handler>
constexpr AFX_PFAST CommandFastFor() {
    if constexpr (std::is_base_of_v<CWnd, typename ClassOf<T>::type>)
        return &FastCommand<Sig, T, Handler>;
    else
        return nullptr;
}

}  // namespace platform::classlib

#define AFX_COMMAND_FAST(sig, type, fn)                                                                    \
    platform::classlib::CommandFastFor<sig, decltype(platform::classlib::HandlerOf<type>::Pick(&ThisClass::fn)), \
                                       &ThisClass::fn>()

// The entry's own call, for a handler `fn` of ThisClass of type `type`.
#define AFX_CALL(sig, type, fn)                                                                          \
    &platform::classlib::CallHandler<sig, decltype(platform::classlib::HandlerOf<type>::Pick(&ThisClass::fn)), \
                                     &ThisClass::fn>
#define AFX_FAST(sig, type, fn)                                                                          \
    &platform::classlib::FastHandler<sig, decltype(platform::classlib::HandlerOf<type>::Pick(&ThisClass::fn)), \
                                     &ThisClass::fn>
