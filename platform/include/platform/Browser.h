// The embedded web browser: a child window of class WC_BROWSERW that
// navigates to addresses, reports navigate- and document-complete events to
// its parent, calls a loaded page's functions by name and scrolls.
//
// Model: the window is a host; what it shows comes from a back end picked
// when the window is created (SetBrowserBackend):
// - the built-in back end draws pages with litehtml and runs no script.
//   The chat page ("msg.htm" under the installation directory) gets a
//   native page model that offers the page's functions; other local pages
//   and remote http/https pages are drawn as documents without functions.
//   The chat page's "addChat" appends each of its arguments as a line; it
//   lays lines out in slices on wake-ups it posts to the browser window, so
//   a flood of lines never holds the thread's input back for long, and a
//   line the page's cap would drop at once is never laid out;
// - the recording back end draws nothing: it records navigations and calls,
//   answers calls from results a test scripted, and fires events on demand.
//
// Events reach the parent as WM_NOTIFY with an NMBROWSER whose code is the
// browser event number and whose url is the address as navigated to. They
// are posted to the browser's own queue first, so they arrive from the
// message loop after Navigate returned, as a real browser's do.
//
// Mouse and key messages reach the browser window through the ordinary
// queue, so the hosting window's PreTranslateMessage chain sees them first
// (the chat page's context menu); BrowserTranslateAccelerator gives the
// browser its own keys (Ctrl+C copies the selection).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Message.h"
#include "platform/Types.h"
#include "platform/User.h"
#include "platform/WindowRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define WC_BROWSERW u"PlatformBrowser"

// Event numbers carried in NMHDR::code.
#define DISPID_NAVIGATECOMPLETE2 252
#define DISPID_DOCUMENTCOMPLETE 259
#define DISPID_NAVIGATEERROR 271

struct NMBROWSER {
    NMHDR hdr;
    LPCWSTR url;  // valid during the notification only
};

namespace platform {

// What a script call answered.
enum class BrowserCallResult {
    Done,            // the function ran; its result is in *result
    NoDocument,      // nothing loaded (yet)
    NoSuchFunction,  // the page offers no function of that name
};

// Creates a browser child window (WS_CHILD is added to `style`).
PLATFORM_API HWND CreateBrowserWindow(HWND parent, UINT id, const RECT& rect, DWORD style);

// Starts loading `url` (http, https, file:/// or about:blank). FALSE for
// a window that is no browser or an empty address.
PLATFORM_API BOOL BrowserNavigate(HWND browser, const std::u16string& url);
// Calls the loaded page's function `name` with `args` (args[0] first).
PLATFORM_API BrowserCallResult BrowserCall(HWND browser, const std::u16string& name,
                              const std::vector<std::u16string>& args, std::u16string* result);
// Scrolls the page to its end.
PLATFORM_API BOOL BrowserScrollToEnd(HWND browser);
// Gives the browser a message aimed at it before it is dispatched; TRUE when
// the browser handled it (Ctrl+C with a selection).
PLATFORM_API BOOL BrowserTranslateAccelerator(HWND browser, const MSG* msg);
// The address of the page shown (empty before the first navigation).
PLATFORM_API std::u16string BrowserLocation(HWND browser);

// ---- Back ends ------------------------------------------------------------
enum class BrowserBackend { Litehtml, Recording };
// The back end of browser windows created from now on (process-wide).
PLATFORM_API void SetBrowserBackend(BrowserBackend backend);
PLATFORM_API BrowserBackend CurrentBrowserBackend();

// A recording back end's view for tests. Valid while its window lives.
class PLATFORM_API RecordingBrowser {
public:
    struct Call {
        std::u16string name;
        std::vector<std::u16string> args;
    };
    virtual ~RecordingBrowser() = default;
    virtual const std::vector<std::u16string>& Navigations() const = 0;
    virtual const std::vector<Call>& Calls() const = 0;
    virtual int ScrollsToEnd() const = 0;
    // Until SetHasDocument(true) (or a navigation with events fired) calls
    // answer NoDocument.
    virtual void SetHasDocument(bool has) = 0;
    // Functions the page offers and what each answers (others: NoSuchFunction).
    virtual void SetFunction(const std::u16string& name, const std::u16string& result = u"") = 0;
    // Sends the events to the parent now, with the address given.
    virtual void FireNavigateComplete(const std::u16string& url) = 0;
    virtual void FireDocumentComplete(const std::u16string& url) = 0;
    virtual void ClearRecord() = 0;
};
// The recording back end of `browser`, or null when it has another.
PLATFORM_API RecordingBrowser* RecordingBrowserOf(HWND browser);

// ---- Settings the lobby installs -----------------------------------------
// A decoded picture: 0xAARRGGBB pixels (straight alpha), top row first.
struct BrowserImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
// Decodes a picture file's bytes; false when it cannot. Without a decoder
// pages show no pictures.
using BrowserImageDecoder = std::function<bool(const uint8_t* data, size_t size, BrowserImage* out)>;
PLATFORM_API void SetBrowserImageDecoder(BrowserImageDecoder decoder);

// The folder local pages, their pictures and openable folders must lie in
// (default: the current directory when a page is loaded).
PLATFORM_API void SetBrowserInstallationDirectory(const std::string& hostPath);

// The largest remote page or picture fetched (default 4 MiB); bigger ones
// are refused.
PLATFORM_API void SetBrowserFetchLimit(size_t bytes);
// Redirects followed for one fetch.
constexpr int kBrowserMaxRedirects = 5;

// What the browser refused or could not load, newest last (at most 200
// lines; also written to stderr).
PLATFORM_API std::vector<std::string> BrowserLog();
PLATFORM_API void ClearBrowserLog();

// Waits (pumping this thread's messages) until the remote fetches of
// `browser` are done and their results handled; false when they do not end
// within `watchdogMs` of real time (a guard against a hung test only).
PLATFORM_API bool BrowserWaitIdle(HWND browser, int watchdogMs = 30000);

}  // namespace platform
