// What a browser back end offers its host window, and the host's services
// to back ends. The host (BrowserWindow.cpp) owns one back end per window
// and hands it painting, sizing, input and its own private messages.
//
// Each back end stands in a folder of its own above the host and registers
// itself with it by name as the library loads (RegisterBackend), so the
// host names none of them.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Browser.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::browser {

// Private messages of the browser window class.
constexpr UINT kMsgFireEvents = WM_USER + 100;  // queued events are due
constexpr UINT kMsgBackend = WM_USER + 101;     // a back end's own wake-up (wParam its code)
constexpr UINT kMsgPageText = WM_USER + 102;    // BrowserPageText from another thread (lParam the answer)

class Backend {
public:
    virtual ~Backend() = default;
    virtual void Navigate(const std::u16string& url) = 0;
    virtual BrowserCallResult Call(const std::u16string& name, const std::vector<std::u16string>& args,
                                   std::u16string* result) = 0;
    virtual void ScrollToEnd() = 0;
    virtual bool TranslateAccelerator(const MSG&) { return false; }
    virtual void Paint(HDC, const RECT& /*client*/) {}
    virtual void Resize(int /*width*/, int /*height*/) {}
    // Mouse, timer and kMsgBackend messages; true when handled (*result set).
    virtual bool Message(UINT /*msg*/, WPARAM, LPARAM, LRESULT* /*result*/) { return false; }
    // True while work started by a navigation is still under way.
    virtual bool Busy() const { return false; }
    // The lines of text the page shows, top to bottom (BrowserPageText).
    virtual std::vector<std::u16string> PageText() const { return {}; }
    // The chat lines laid out since the chat page loaded (ChatLinesLaidOut).
    virtual uint64_t ChatLinesLaidOut() const { return 0; }
    virtual RecordingBrowser* Recording() { return nullptr; }
};

// Makes a back end for the browser window `hwnd` while it is created.
using BackendMaker = std::unique_ptr<Backend> (*)(HWND hwnd);

// A back end linked into the layer registers here, from a static object of
// its own folder, under the BrowserBackend value that chooses it
// (SetBrowserBackend); a later registration under the same value replaces
// the earlier. A browser window made while no back end is registered under
// the value in force is refused (CreateBrowserWindow gives null) and the
// refusal is logged. Any thread; the table is ready before any static
// object's initialisation runs, so the order in which the library's
// objects are initialised does not matter.
void RegisterBackend(BrowserBackend name, BackendMaker make);

// The text the page of `browser` shows, a line each: the chat page's lines,
// oldest first (other pages give none). Any thread: the browser's own
// thread answers. What the input-script player reads of a chat page.
// Exported for the browser's page tests only; not part of the layer's interface.
PLATFORM_API std::vector<std::u16string> PageText(HWND browser);
// How many lines the chat page of `browser` has laid out since it loaded
// (0 for other pages); lines it dropped unseen do not count. On the
// browser's own thread. Exported for the chat page's tests only.
PLATFORM_API uint64_t ChatLinesLaidOut(HWND browser);

// Queues an event for the parent; it is sent from the message loop.
void QueueEvent(HWND hwnd, UINT code, const std::u16string& url);
// Sends an event to the parent now.
void SendEvent(HWND hwnd, UINT code, const std::u16string& url);
// Records the address now shown.
void SetLocation(HWND hwnd, const std::u16string& url);

// Refusals and failures (BrowserLog).
void Log(const std::string& line);

// Settings (Browser.h).
BrowserImageDecoder ImageDecoder();
std::string InstallationDirectory();
size_t FetchLimit();

}  // namespace platform::browser
