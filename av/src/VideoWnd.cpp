/*
 * Implements the frame window and its render loop. Create registers a class under the first free
 * VideoWnd number, makes the window hidden and starts a render thread. That thread takes one
 * record at a time from the ring, copies its pixels into m_pixels under m_frameLock and
 * invalidates the window. Paint, on the window's thread, stretches those pixels over the client
 * area, or fills it black before the first frame. WndProc finds its object through a window
 * property, so messages outside that span reach only DefWindowProcA. The audio classes here only
 * tear down.
 */
#include "VideoWnd.h"

#include "AVPacket.h"
#include "Codec.h"
#include "DvlLog.h"

#include "platform/Gdi.h"
#include "platform/User.h"

#include <cstdio>
#include <cstring>

namespace dravel {

namespace {

// The window property that holds the CVideoWnd pointer read by WndProc.
constexpr const char* kInstanceProp = "VideoWndInstance";
// Posted by the render thread: show the window (on the window's own thread).
constexpr UINT WM_AVSHOW = WM_USER + 0x2B1;
// Posted by PostHide, so the window is hidden on its own thread.
constexpr UINT WM_AVHIDE = WM_USER + 0x2B2;
constexpr DWORD kRenderPeriodMs = 20;
// Teardown waits this long for the render thread, then logs and waits without limit.
constexpr DWORD kStopWaitMs = 3000;

}  // namespace

CVideoWnd::CVideoWnd() { InitializeCriticalSection(&m_frameLock); }

CVideoWnd::~CVideoWnd() {
    Teardown();
    DeleteCriticalSection(&m_frameLock);
}

bool CVideoWnd::Create(HINSTANCE instance, HWND parent, const RECT& rect, const BITMAPINFOHEADER& format,
                       uint32_t ringSize, int number) {
    // A window already made, or a format that is not positive-size 24-bit, fails without changing
    // anything.
    if (m_hWnd || format.biWidth <= 0 || format.biHeight <= 0 || format.biBitCount != 24) return false;
    m_format = format;
    m_number = number;
    char name[32];
    for (int n = 0;; ++n) {
        snprintf(name, sizeof name, "VideoWnd:%d", n);
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &CVideoWnd::WndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = name;
        if (RegisterClassA(&wc)) break;
        // Only ERROR_CLASS_ALREADY_EXISTS moves on to the next number, and the search stops after
        // 0xFFFF.
        if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || n >= 0xFFFF) return false;
    }
    // A number above 0 gives a top-level window; 0 or below gives a child of parent.
    const DWORD style = number > 0 ? WS_OVERLAPPEDWINDOW : (WS_CHILD | WS_CLIPCHILDREN);
    m_hWnd = CreateWindowExA(0, name, "", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, instance, nullptr);
    if (!m_hWnd) {
        Teardown();
        return false;
    }
    m_parent = parent;
    // The property is set only after CreateWindowExA returns, so messages sent during creation go
    // to DefWindowProcA.
    SetPropA(m_hWnd, kInstanceProp, this);
    // m_pixels holds one frame of the format's size, e.g. 160x120 gives 57600 bytes; RenderOnce
    // accepts only records of exactly the header plus that many bytes.
    const size_t pixels = size_t{static_cast<uint32_t>(format.biWidth)} * static_cast<uint32_t>(format.biHeight) * 3;
    m_pixels.assign(pixels, 0);
    m_copy.assign(kCopyBufferSize, 0);
    if (!m_ring.Create(ringSize)) {
        Teardown();
        return false;
    }
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The render thread starts last, after the ring and buffers it reads exist. A failure at any
    // step is undone through Teardown.
    m_thread = m_stop ? CreateThread(nullptr, 0, &CVideoWnd::RenderThread, this, 0, nullptr) : nullptr;
    if (!m_thread) {
        Teardown();
        return false;
    }
    // The window stays hidden until the first drawn frame posts WM_AVSHOW.
    ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

// Touches only the ring, so the producer's thread makes no window call.
bool CVideoWnd::PutFrame(const void* record, uint32_t length) { return m_ring.Put(record, length); }

// Without a window only the stored parent changes; Notify posts to whichever parent is stored.
void CVideoWnd::SetParentWnd(HWND parent) {
    if (m_hWnd) SetParent(m_hWnd, parent);
    m_parent = parent;
}

void CVideoWnd::Notify(WPARAM wParam, LPARAM lParam) {
    if (m_parent) PostMessageA(m_parent, WM_AVNOTIFY, wParam, lParam);
}

void CVideoWnd::PostHide() {
    if (m_hWnd) PostMessageA(m_hWnd, WM_AVHIDE, 0, 0);
}

bool CVideoWnd::LastFrame(std::vector<uint8_t>* pixels) {
    EnterCriticalSection(&m_frameLock);
    const bool has = m_hasFrame;
    // The copy is made under the lock, so the caller never sees a frame half overwritten by
    // RenderOnce.
    if (has && pixels) *pixels = m_pixels;
    LeaveCriticalSection(&m_frameLock);
    return has;
}

void CVideoWnd::RenderOnce() {
    // The record lands in m_copy outside m_frameLock, so Paint waits only for the pixel copy.
    const uint32_t length = m_ring.Take(m_copy.data());
    // Only a whole frame of the window's format is drawn.
    if (length != kMediaHeaderSize + m_pixels.size()) return;
    EnterCriticalSection(&m_frameLock);
    std::memcpy(m_pixels.data(), m_copy.data() + kMediaHeaderSize, m_pixels.size());
    m_hasFrame = true;
    LeaveCriticalSection(&m_frameLock);
    HWND hwnd = m_hWnd;
    InvalidateRect(hwnd, nullptr, FALSE);
    // m_showPosted allows only one WM_AVSHOW in flight while the window is hidden. WndProc clears
    // it on arrival, so a window hidden again later is shown by the next frame.
    if (!IsWindowVisible(hwnd) && !m_showPosted.exchange(true)) PostMessageA(hwnd, WM_AVSHOW, 0, 0);
}

DWORD CVideoWnd::RenderThread(LPVOID self) {
    auto* w = static_cast<CVideoWnd*>(self);
    while (WaitForSingleObject(w->m_stop, kRenderPeriodMs) == WAIT_TIMEOUT) w->RenderOnce();
    return 0;
}

void CVideoWnd::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    EnterCriticalSection(&m_frameLock);
    // Paint reads m_pixels under the same lock that RenderOnce writes it under.
    if (m_hasFrame) {
        BITMAPINFO info{};
        info.bmiHeader = m_format;
        // biCompression is set to BI_RGB because the pixels are raw.
        info.bmiHeader.biCompression = BI_RGB;
        // The whole frame is stretched over the whole client area.
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, m_format.biWidth, m_format.biHeight,
                      m_pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    LeaveCriticalSection(&m_frameLock);
    EndPaint(hwnd, &ps);
}

LRESULT CVideoWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CVideoWnd*>(GetPropA(hwnd, kInstanceProp));
    if (self) {
        switch (msg) {
        case WM_DESTROY:
            // Destruction marks the number -1, and the message still goes on to DefWindowProcA.
            self->m_number = -1;
            break;
        case WM_PAINT:
            self->Paint(hwnd);
            return 0;
        case WM_AVHIDE:
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_AVSHOW:
            // Cleared before showing, so a frame rendered after this point can post again.
            self->m_showPosted = false;
            ShowWindow(hwnd, SW_SHOW);
            return 0;
        default: break;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each step checks what Create got to, so a partial Create is undone as well as a full one.
void CVideoWnd::Teardown() {
    if (m_thread) {
        SetEvent(m_stop);
        // A render thread still busy after kStopWaitMs is logged but still waited for, because the
        // ring and pixels it uses are freed next.
        if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
            DvlLog("CVideoWnd: render thread still busy after %u ms, waiting on\n", kStopWaitMs);
            WaitForSingleObject(m_thread, INFINITE);
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stop) CloseHandle(m_stop);
    m_stop = nullptr;
    m_ring.Free();
    if (m_hWnd) {
        RemovePropA(m_hWnd, kInstanceProp);
        // Only the window's thread may destroy it; from another thread it is
        // asked to close itself.
        if (!DestroyWindow(m_hWnd)) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        m_hWnd = nullptr;
    }
    // From here m_number reads as a destroyed window.
    m_number = -1;
    m_parent = nullptr;
}

CWaveOutPool::~CWaveOutPool() { Clear(); }
void CWaveOutPool::Clear() {}
CWaveMixer::~CWaveMixer() = default;
CWaveIn::~CWaveIn() { Stop(); }
void CWaveIn::Stop() { m_running = false; }
CWaveOut::~CWaveOut() { Stop(); }
// Stop only clears the running flag and the empty pool, so IsRunning reports nothing playing.
void CWaveOut::Stop() {
    m_running = false;
    m_pool.Clear();
}

}  // namespace dravel
