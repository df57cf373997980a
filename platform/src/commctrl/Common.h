// Helpers shared by the common controls' window procedures.
#pragma once

#include "platform/CommCtrl.h"
#include "platform/Handles.h"

#include <string>

namespace platform::commctrl {

inline int XOf(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
inline int YOf(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// The control's state object lives in its first extra bytes, read from
// there on every message (as fast as any copy kept beside them, and never
// behind a write). Its own thread sets it, on WM_NCCREATE and WM_NCDESTROY,
// through AttachState and FreeState.
void* Control_State(HWND hwnd);
void Control_SetState(HWND hwnd, void* state);

template <class State>
State* StateOf(HWND hwnd) {
    return static_cast<State*>(Control_State(hwnd));
}

// WM_NCCREATE: the control's state made and attached.
template <class State>
State* AttachState(HWND hwnd, State* state) {
    Control_SetState(hwnd, state);
    return state;
}

// WM_NCDESTROY: the state detached and freed.
template <class State>
void FreeState(HWND hwnd, State* state) {
    Control_SetState(hwnd, nullptr);
    delete state;
}

// WM_PAINT: `paint(dc)` draws into the HDC in wParam when one is given (the
// kit double-buffers so), otherwise between BeginPaint and EndPaint.
template <class PaintFn>
LRESULT PaintMessage(HWND hwnd, WPARAM wParam, const PaintFn& paint) {
    if (wParam) {
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

// Sends WM_NOTIFY with the header filled in to the control's parent.
inline LRESULT Notify(HWND hwnd, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
    hdr->code = code;
    HWND parent = GetParent(hwnd);
    if (!parent) return 0;
    return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

inline HFONT FontOr(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

inline void FillColor(HDC dc, const RECT& r, COLORREF color) {
    platform::UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(color));
    FillRect(dc, &r, brush.get());
}

inline void CopyOut(const std::u16string& text, LPWSTR out, int cap) {
    if (!out || cap <= 0) return;
    size_t n = std::min<size_t>(text.size(), static_cast<size_t>(cap - 1));
    text.copy(out, n);
    out[n] = 0;
}

inline std::u16string TextIn(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// A control's own bar (SB_VERT, SB_HORZ) over positions 0..max with `page`
// shown, at `pos`: shown when there is more than a page, hidden otherwise.
// Nothing is called when the bar already is so, so controls may call it
// after every change.
void SyncScrollBar(HWND hwnd, int bar, int max, int page, int pos);

// The position a bar message (WM_VSCROLL / WM_HSCROLL code) asks for, from
// the bar's current state; `line` positions a line. False for SB_ENDSCROLL
// and codes that move nothing.
bool ScrollRequest(HWND hwnd, int bar, int code, int line, int* pos);

// Registers one control class with a pointer of extra bytes.
bool RegisterControl(const char16_t* name, WNDPROC proc, UINT style, int background);

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT IpAddressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform::commctrl
