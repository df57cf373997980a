// CVideoWnd: a window showing one stream of 160x120 24-bit frames.
//
// Frames are queued into the window's ring from any thread. The window's
// render thread takes one every 20 ms, copies its pixels into the window's
// frame under a lock and invalidates the window; the window's own thread
// paints it (StretchDIBits to the client size). The render thread never
// draws on the window and never waits for its thread: showing a hidden
// window is posted.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "AVClientMgr.h"
#include "Buffer.h"

#include "platform/Dib.h"
#include "platform/Kernel.h"
#include "platform/Message.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace dravel {


constexpr uint32_t kWindowRingSize = 5120000;

class DRAVEL_API CVideoWnd {
public:
    CVideoWnd();
    virtual ~CVideoWnd();
    CVideoWnd(const CVideoWnd&) = delete;
    CVideoWnd& operator=(const CVideoWnd&) = delete;

    // Registers "VideoWnd:%d" with the first free number and creates the
    // window hidden: top-level overlapped when `number` is above 0, else a
    // child of `parent`. False (with everything undone) on failure.
    bool Create(HINSTANCE instance, HWND parent, const RECT& rect, const BITMAPINFOHEADER& format,
                uint32_t ringSize, int number);
    // Queues a record (20-byte media header, then the pixels).
    bool PutFrame(const void* record, uint32_t length);
    void SetParentWnd(HWND parent);
    void Notify(WPARAM wParam, LPARAM lParam);
    // Hides the window from any thread (posted to the window's own).
    void PostHide();

    HWND m_hWnd = nullptr;
    // -1 for local and peer windows, the shown user id for the extra window;
    // -1 once the window is destroyed.
    std::atomic<int> m_number{-1};
    HWND Parent() const { return m_parent; }
    // The last frame drawn, for tests; false before the first.
    bool LastFrame(std::vector<uint8_t>* pixels);
    // Runs one render round now (tests drive the ring without the timer).
    void RenderOnce();

private:
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static DWORD RenderThread(LPVOID self);
    void Paint(HWND hwnd);
    void Teardown();

    HWND m_parent = nullptr;
    BITMAPINFOHEADER m_format{};
    CBuffer m_ring;
    std::vector<uint8_t> m_copy;
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;

    CRITICAL_SECTION m_frameLock;  // m_pixels, m_hasFrame
    std::vector<uint8_t> m_pixels;
    bool m_hasFrame = false;
    std::atomic<bool> m_showPosted{false};
};

// The audio classes: this build opens no audio device, so they only know
// how to tear down (and answer that nothing plays).
class CWaveOutPool {
public:
    virtual ~CWaveOutPool();
    void Clear();
};
class CWaveMixer {
public:
    virtual ~CWaveMixer();
};
class CWaveIn {
public:
    virtual ~CWaveIn();
    void Stop();
    bool IsRunning() const { return m_running; }

private:
    bool m_running = false;
};
class CWaveOut {
public:
    virtual ~CWaveOut();
    void Stop();
    bool IsRunning() const { return m_running; }

private:
    bool m_running = false;
    CWaveMixer m_mixer;
    CWaveOutPool m_pool;
};

}  // namespace dravel
