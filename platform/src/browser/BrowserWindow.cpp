// The browser host window: owns its back end, forwards painting, sizing and
// input to it, and delivers the back end's events to the parent.
#include "browser/Backend.h"

#include "platform/Gdi.h"
#include "platform/TestHooks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <unistd.h>

namespace platform::browser {

namespace {

// Per-window state: created in WM_NCCREATE, deleted in WM_NCDESTROY, reached through the window's
// extra bytes at offset 0. Deleting it destroys the back end with it.
struct Host {
    std::unique_ptr<Backend> backend;
    std::deque<std::pair<UINT, std::u16string>> events;
    std::u16string location;
};

// Null for a dead handle, for a window of another class, and for a browser window before
// WM_NCCREATE stores its host or after WM_NCDESTROY clears it. The class check keeps another
// window's extra bytes from being read as a Host.
Host* HostOf(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    char16_t name[32] = {};
    if (GetClassNameW(hwnd, name, 32) <= 0 || std::u16string(name) != WC_BROWSERW) return nullptr;
    return reinterpret_cast<Host*>(GetWindowLongPtrW(hwnd, 0));
}

// Every host, so one whose window is still open when the process ends stays
// reachable (the window table goes with the layer's statics).
std::mutex g_hostsLock;
std::unordered_set<Host*>& Hosts() {
    static auto* hosts = new std::unordered_set<Host*>;
    return *hosts;
}

// Read only when a window is created, so windows already open keep the back end they were made
// with.
std::atomic<BrowserBackend> g_backend{BrowserBackend::Litehtml};

// The back ends registered, one slot per BrowserBackend value. Plain atomics
// are initialised before any static object runs, so a back end's
// registration finds the table ready whichever object the library
// initialises first.
constexpr size_t kBackendSlots = size_t(BrowserBackend::Recording) + 1;
std::atomic<BackendMaker> g_makers[kBackendSlots];

// Null for a value past the table, so RegisterBackend ignores it and WM_NCCREATE refuses the
// window.
std::atomic<BackendMaker>* MakerSlot(BrowserBackend name) {
    const auto index = static_cast<size_t>(name);
    return index < kBackendSlots ? &g_makers[index] : nullptr;
}

std::mutex g_settingsLock;
BrowserImageDecoder& DecoderSlot() {
    static auto* decoder = new BrowserImageDecoder;
    return *decoder;
}
std::string& InstallSlot() {
    static auto* dir = new std::string;
    return *dir;
}
// 4u << 20 is 4194304 bytes (4 MiB) until SetBrowserFetchLimit changes it.
std::atomic<size_t> g_fetchLimit{4u << 20};

std::mutex g_logLock;
std::deque<std::string>& LogLines() {
    static auto* lines = new std::deque<std::string>;
    return *lines;
}

void FireQueued(HWND hwnd) {
    // An event handler may navigate again or destroy the window: take one
    // event at a time and look the host up again after each.
    for (;;) {
        Host* host = HostOf(hwnd);
        if (!host || host->events.empty()) return;
        // Each event is popped before it is sent, so events a handler queues are fired by this
        // same loop.
        auto event = std::move(host->events.front());
        host->events.pop_front();
        SendEvent(hwnd, event.first, event.second);
    }
}

LRESULT BrowserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Zero during WM_NCCREATE, because the slot is set only there; the first switch covers the
    // messages that must run with or without a host.
    Host* host = reinterpret_cast<Host*>(GetWindowLongPtrW(hwnd, 0));
    switch (msg) {
    // Returning FALSE makes CreateWindowExW fail, which is how CreateBrowserWindow gives null. The
    // host is listed and stored before the maker runs, so HostOf already finds it for a back end
    // that calls QueueEvent or SetLocation while it is being made.
    case WM_NCCREATE: {
        const BrowserBackend name = g_backend.load();
        std::atomic<BackendMaker>* slot = MakerSlot(name);
        const BackendMaker make = slot ? slot->load() : nullptr;
        if (!make) {
            Log("no back end is registered under the one chosen (" + std::to_string(static_cast<int>(name)) +
                "); the browser window is refused");
            return FALSE;
        }
        auto* created = new Host;
        {
            std::lock_guard<std::mutex> guard(g_hostsLock);
            Hosts().insert(created);
        }
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(created));
        created->backend = make(hwnd);
        return TRUE;
    }
    case WM_NCDESTROY:
        // Cleared before the delete, so any message the back end's destructor causes finds no host
        // and gets default handling.
        SetWindowLongPtrW(hwnd, 0, 0);
        if (host) {
            std::lock_guard<std::mutex> guard(g_hostsLock);
            Hosts().erase(host);
        }
        delete host;
        return 0;
    default:
        break;
    }
    if (!host) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    // Claims the erase and leaves the background to the back end's Paint.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        host->backend->Paint(dc, client);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        host->backend->Resize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case kMsgFireEvents:
        FireQueued(hwnd);
        return 0;
    case kMsgPageText:
        // lParam points at the caller's vector; SendMessageW from another thread waits until this
        // returns, so writing through it is valid. A zero lParam gets no answer written.
        if (lParam) *reinterpret_cast<std::vector<std::u16string>*>(lParam) = host->backend->PageText();
        return 1;
    default: {
        LRESULT result = 0;
        if (host->backend->Message(msg, wParam, lParam, &result)) return result;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    }
}

// Registers the class during static initialisation; cbWndExtra reserves the pointer-sized slot for
// the Host, and CS_DBLCLKS makes double clicks arrive as messages of their own.
const bool kRegistered = [] {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BrowserProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_BROWSERW;
    return RegisterClassW(&wc) != 0;
}();

}  // namespace

std::vector<std::u16string> PageText(HWND browser) {
    std::vector<std::u16string> lines;
    // Sent so that the browser's own thread answers; a handle that is no browser window gives an
    // empty list and no message.
    if (HostOf(browser)) SendMessageW(browser, kMsgPageText, 0, reinterpret_cast<LPARAM>(&lines));
    return lines;
}

uint64_t ChatLinesLaidOut(HWND browser) {
    Host* host = HostOf(browser);
    return host ? host->backend->ChatLinesLaidOut() : 0;
}

void RegisterBackend(BrowserBackend name, BackendMaker make) {
    if (std::atomic<BackendMaker>* slot = MakerSlot(name)) slot->store(make);
}

// Each call posts one kMsgFireEvents, but the first to arrive drains the whole queue, so later
// ones find it empty; events for a handle that is no browser window are dropped.
void QueueEvent(HWND hwnd, UINT code, const std::u16string& url) {
    Host* host = HostOf(hwnd);
    if (!host) return;
    host->events.emplace_back(code, url);
    PostMessageW(hwnd, kMsgFireEvents, 0, 0);
}

void SendEvent(HWND hwnd, UINT code, const std::u16string& url) {
    // A window without a parent gets no notifications. nm.url points into url, which stays valid
    // because SendMessageW returns only after the parent has handled WM_NOTIFY.
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    NMBROWSER nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
    nm.hdr.code = code;
    nm.url = url.c_str();
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void SetLocation(HWND hwnd, const std::u16string& url) {
    if (Host* host = HostOf(hwnd)) host->location = url;
}

// Printed before the lock is taken; the kept history holds the newest 200 lines, so the 201st push
// drops the oldest.
void Log(const std::string& line) {
    std::fprintf(stderr, "browser: %s\n", line.c_str());
    std::lock_guard<std::mutex> guard(g_logLock);
    LogLines().push_back(line);
    if (LogLines().size() > 200) LogLines().pop_front();
}

BrowserImageDecoder ImageDecoder() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return DecoderSlot();
}

std::string InstallationDirectory() {
    {
        std::lock_guard<std::mutex> guard(g_settingsLock);
        if (!InstallSlot().empty()) return InstallSlot();
    }
    char buf[4096];
    // With no directory set, the working directory is used; the result is empty when getcwd fails,
    // for example when the path is longer than the 4096-byte buffer.
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

size_t FetchLimit() { return g_fetchLimit.load(); }

}  // namespace platform::browser

namespace platform {

using browser::HostOf;

HWND CreateBrowserWindow(HWND parent, UINT id, const RECT& rect, DWORD style) {
    (void)browser::kRegistered;
    // WS_CHILD is always added; the id goes in as the menu handle, which for a child window is its
    // control id, and SendEvent reads it back as idFrom.
    return CreateWindowExW(0, WC_BROWSERW, u"", style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           nullptr, nullptr);
}

BOOL BrowserNavigate(HWND browser, const std::u16string& url) {
    browser::Host* host = HostOf(browser);
    if (!host || url.empty()) return FALSE;
    host->backend->Navigate(url);
    return TRUE;
}

BrowserCallResult BrowserCall(HWND browser, const std::u16string& name, const std::vector<std::u16string>& args,
                              std::u16string* result) {
    browser::Host* host = HostOf(browser);
    if (!host) return BrowserCallResult::NoDocument;
    // The back end always gets a string to write into; without the caller's one, the answer goes
    // here and is dropped.
    std::u16string ignored;
    return host->backend->Call(name, args, result ? result : &ignored);
}

BOOL BrowserScrollToEnd(HWND browser) {
    browser::Host* host = HostOf(browser);
    if (!host) return FALSE;
    host->backend->ScrollToEnd();
    return TRUE;
}

BOOL BrowserTranslateAccelerator(HWND browser, const MSG* msg) {
    browser::Host* host = HostOf(browser);
    if (!host || !msg) return FALSE;
    return host->backend->TranslateAccelerator(*msg) ? TRUE : FALSE;
}

std::u16string BrowserLocation(HWND browser) {
    browser::Host* host = HostOf(browser);
    return host ? host->location : std::u16string();
}

void SetBrowserBackend(BrowserBackend backend) { browser::g_backend = backend; }
BrowserBackend CurrentBrowserBackend() { return browser::g_backend.load(); }

RecordingBrowser* RecordingBrowserOf(HWND browser) {
    browser::Host* host = HostOf(browser);
    return host ? host->backend->Recording() : nullptr;
}

void SetBrowserImageDecoder(BrowserImageDecoder decoder) {
    std::lock_guard<std::mutex> guard(browser::g_settingsLock);
    browser::DecoderSlot() = std::move(decoder);
}

void SetBrowserInstallationDirectory(const std::string& hostPath) {
    std::lock_guard<std::mutex> guard(browser::g_settingsLock);
    browser::InstallSlot() = hostPath;
}

void SetBrowserFetchLimit(size_t bytes) { browser::g_fetchLimit = bytes; }

std::vector<std::string> BrowserLog() {
    std::lock_guard<std::mutex> guard(browser::g_logLock);
    return std::vector<std::string>(browser::LogLines().begin(), browser::LogLines().end());
}

void ClearBrowserLog() {
    std::lock_guard<std::mutex> guard(browser::g_logLock);
    browser::LogLines().clear();
}

// Pumps messages and polls every 2 ms. It returns true when the back end is not Busy and no events
// wait, or when the window is gone, and false once the watchdog time has passed. A zero or
// negative watchdogMs still allows one check after the first pump.
bool BrowserWaitIdle(HWND browser, int watchdogMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
    for (;;) {
        PumpMessages();
        browser::Host* host = HostOf(browser);
        if (!host) return true;
        if (!host->backend->Busy() && host->events.empty()) {
            // One more pump, so messages posted while the state was being checked are handled
            // before returning.
            PumpMessages();
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace platform
