// Move-only owners of the layer's handles, so a handle is released once, on
// every path, by the scope that owns it.
//
// `UniqueOwner<Traits>` holds one handle and releases it with the traits'
// `Close` when it is destroyed, reset or assigned; `release()` hands the
// handle back without closing it. A handle the traits call unset (null, and
// for kernel handles INVALID_HANDLE_VALUE, which CreateFile and
// FindFirstFile return on failure) is never closed, so an owner can take a
// creation call's result unchecked:
//
//     platform::UniqueHandle file(CreateFileA(...));
//     if (!file) return FALSE;
//
// The DC guards restore what a drawing scope changed: `SelectedObject`
// selects an object and puts the previous one back, `SavedDc` saves the DC's
// state and restores exactly that level.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/Types.h"
#include "platform/User.h"
#include "platform/WinInet.h"

#include <utility>

namespace platform {

template <typename Traits>
class UniqueOwner {
public:
    using Handle = typename Traits::Handle;

    UniqueOwner() = default;
    explicit UniqueOwner(Handle handle) : m_handle(handle) {}
    ~UniqueOwner() { reset(); }
    UniqueOwner(UniqueOwner&& other) noexcept : m_handle(other.release()) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;

    Handle get() const { return m_handle; }
    explicit operator bool() const { return Traits::IsSet(m_handle); }
    // Gives up ownership without closing.
    [[nodiscard]] Handle release() { return std::exchange(m_handle, Handle{}); }
    // Closes the handle held (if set) and takes `handle`.
    void reset(Handle handle = Handle{}) {
        Handle old = std::exchange(m_handle, handle);
        if (Traits::IsSet(old)) Traits::Close(old);
    }
    // For calls that return a handle through an out-parameter
    // (RegOpenKeyExA(..., key.put())): closes what is held first.
    Handle* put() {
        reset();
        return &m_handle;
    }

private:
    Handle m_handle{};
};

struct PLATFORM_API KernelHandleTraits {
    using Handle = HANDLE;
    static bool IsSet(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
struct PLATFORM_API FindHandleTraits {
    using Handle = HANDLE;
    static bool IsSet(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};
struct PLATFORM_API InternetHandleTraits {
    using Handle = HINTERNET;
    static bool IsSet(HINTERNET h) { return h != nullptr; }
    static void Close(HINTERNET h) { InternetCloseHandle(h); }
};
template <typename T>
struct GdiObjectTraits {
    using Handle = T;
    static bool IsSet(T h) { return h != nullptr; }
    static void Close(T h) { DeleteObject(h); }
};
struct PLATFORM_API MemoryDcTraits {
    using Handle = HDC;
    static bool IsSet(HDC h) { return h != nullptr; }
    static void Close(HDC h) { DeleteDC(h); }
};
struct PLATFORM_API IconTraits {
    using Handle = HICON;
    static bool IsSet(HICON h) { return h != nullptr; }
    static void Close(HICON h) { DestroyIcon(h); }
};
struct PLATFORM_API RegistryKeyTraits {
    using Handle = HKEY;
    static bool IsSet(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { RegCloseKey(h); }
};

// Events, threads, files: CloseHandle.
using UniqueHandle = UniqueOwner<KernelHandleTraits>;
// FindFirstFile searches: FindClose.
using UniqueFind = UniqueOwner<FindHandleTraits>;
// Sessions, connections and requests of the Internet library.
using UniqueInternet = UniqueOwner<InternetHandleTraits>;
// Pens, brushes, fonts, bitmaps, regions, palettes: DeleteObject. Must not
// be selected into a DC when the owner lets go (SelectedObject sees to that
// when it is declared after the owner).
template <typename T = HGDIOBJ>
using UniqueGdiObject = UniqueOwner<GdiObjectTraits<T>>;
// DCs of CreateCompatibleDC and CreateDC: DeleteDC.
using UniqueMemoryDc = UniqueOwner<MemoryDcTraits>;
using UniqueIcon = UniqueOwner<IconTraits>;
using UniqueRegistryKey = UniqueOwner<RegistryKeyTraits>;

// A window's DC (GetDC, or GetWindowDC with `Area::Window`), released with
// ReleaseDC. GetDC(nullptr) is the virtual screen.
class PLATFORM_API WindowDc {
public:
    enum class Area { Client, Window };
    explicit WindowDc(HWND hwnd, Area area = Area::Client)
        : m_hwnd(hwnd), m_dc(area == Area::Client ? GetDC(hwnd) : GetWindowDC(hwnd)) {}
    ~WindowDc() {
        if (m_dc) ReleaseDC(m_hwnd, m_dc);
    }
    WindowDc(WindowDc&& other) noexcept
        : m_hwnd(other.m_hwnd), m_dc(std::exchange(other.m_dc, nullptr)) {}
    WindowDc& operator=(WindowDc&&) = delete;
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC get() const { return m_dc; }
    HWND window() const { return m_hwnd; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// BeginPaint in the constructor, EndPaint in the destructor.
class PLATFORM_API PaintDc {
public:
    explicit PaintDc(HWND hwnd) : m_hwnd(hwnd), m_dc(BeginPaint(hwnd, &m_paint)) {}
    ~PaintDc() {
        if (m_dc) EndPaint(m_hwnd, &m_paint);
    }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;

    HDC get() const { return m_dc; }
    const PAINTSTRUCT& paint() const { return m_paint; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

// Selects `object` into `dc` and selects the previous object back when the
// scope ends. A failed selection restores nothing. Not for regions: selecting
// one sets a copy as the clip region and has no previous object (a SavedDc
// restores the clip region).
class PLATFORM_API SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (m_previous) SelectObject(m_dc, m_previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

    // The object that was selected before (null when the selection failed).
    HGDIOBJ previous() const { return m_previous; }
    explicit operator bool() const { return m_previous != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// SaveDC now, RestoreDC to this very level when the scope ends, so states
// saved inside the scope and not restored are dropped with it.
class PLATFORM_API SavedDc {
public:
    explicit SavedDc(HDC dc) : m_dc(dc), m_level(SaveDC(dc)) {}
    ~SavedDc() {
        if (m_level > 0) RestoreDC(m_dc, m_level);
    }
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

    explicit operator bool() const { return m_level > 0; }

private:
    HDC m_dc;
    int m_level;
};

}  // namespace platform
