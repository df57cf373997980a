/*
 * Shows a single line of text in a small top-most pop-up that never takes the focus, owned and run
 * by a thread of its own. Create starts that thread, waits until it has made the window and font,
 * and then the thread runs a message loop. ShowText, RunOnThread and Destroy only post private
 * messages to the window, so PopupProc handles each of them on the pop-up thread in the order they
 * were posted. The text and font live in a PopupState on that thread's stack and are reached
 * through a thread-local pointer, so only code running on that thread can see them.
 */
#include "WndInfoPopup.h"

#include "controls/CODFont.h"

#include "platform/CodePage.h"
#include "platform/Gdi.h"
#include "platform/Handles.h"
#include "platform/Message.h"
#include "platform/User.h"

#include <future>
#include <memory>

namespace {

// The pop-up procedure owns the posted ShowRequest and frees it after handling, so the sender must
// release its own pointer only when the post succeeds.
constexpr UINT kShowText = WM_APP + 1;  // lParam: a heap ShowRequest the pop-up takes over
constexpr UINT kClose = WM_APP + 2;
// The RunRequest stays on the caller's stack; this is possible because RunOnThread blocks until
// `done` is set.
constexpr UINT kRun = WM_APP + 3;       // lParam: a RunRequest to run and answer

struct RunRequest {
    std::function<void(HWND)> work;
    std::promise<void> done;
};

struct ShowRequest {
    std::string text;
    RECT main;
};

// What the pop-up thread keeps; only that thread touches it.
struct PopupState {
    std::string text;
    COD::CODFont font;
};

// Set by the thread lambda in Create for as long as its message loop runs; PopupProc dereferences
// it for every message it handles on that thread.
thread_local PopupState* t_state = nullptr;

LRESULT PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Take ownership at once so the request is freed on every return path, including the hide
    // path.
    case kShowText: {
        std::unique_ptr<ShowRequest> request(reinterpret_cast<ShowRequest*>(lParam));
        if (request->text.empty()) {
            ::ShowWindow(hwnd, SW_HIDE);
            return 0;
        }
        // Caps the text at 255 bytes, then sizes the window to the rendered width plus 40 and a
        // fixed height of 50.
        t_state->text = request->text.substr(0, 255);
        const int w = int(t_state->font.GetFontWidth(t_state->text.c_str())) + 40, h = 50;
        // For example, a main rect of 0,0,800,600 and w=240 gives x=280, y=275; the all-zero rect
        // used without a main window gives x=-120, y=-25.
        const RECT& m = request->main;
        // Centred on the main window where it is.
        const int x = m.left + (m.right - m.left - w) / 2, y = m.top + (m.bottom - m.top - h) / 2;
        ::MoveWindow(hwnd, x, y, w, h, TRUE);
        ::InvalidateRect(hwnd, nullptr, TRUE);
        // The window is shown only if hidden, so repeated texts just move and repaint it and never
        // activate it.
        if (!::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        return 0;
    }
    case kRun: {
        auto* request = reinterpret_cast<RunRequest*>(lParam);
        request->work(hwnd);
        // Setting the promise releases the waiting RunOnThread caller; `request` must not be
        // touched after this.
        request->done.set_value();
        return 0;
    }
    case kClose:
        ::DestroyWindow(hwnd);
        return 0;
    // Two nested rectangles form a double border, and the text is centred on one line starting 19
    // px down.
    case WM_PAINT: {
        platform::PaintDc paint(hwnd);
        const HDC dc = paint.get();
        RECT r{};
        ::GetClientRect(hwnd, &r);
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::Rectangle(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
        CDC* cdc = CDC::FromHandle(dc);
        CRect line(r.left, 19, r.right, r.bottom);
        t_state->font.DrawTextA(cdc, t_state->text.c_str(), line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX, 0);
        return 0;
    }
    // Quitting the loop ends the thread, which is what Destroy's join waits for.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The static local makes registration run once per process even when several pop-ups or threads
// call this; the result is not checked, and a failure shows up as CreateWindowExW returning null.
void RegisterPopupClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PopupProc;
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = u"KestovaInfoWindow";
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

WndInfoPopup::~WndInfoPopup() { Destroy(); }

bool WndInfoPopup::Create(HWND main) {
    if (m_hwnd) return true;
    m_main = main;
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    // `made` is captured by reference; this holds because Create blocks on the future until
    // set_value has run, and the lambda does not use `made` after that.
    m_thread = std::thread([&made] {
        PopupState state;
        t_state = &state;
        RegisterPopupClass();
        HWND hwnd = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, u"KestovaInfoWindow", u"", WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, nullptr, nullptr);
        if (hwnd) {
            ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            state.font.CreateFontW();
        }
        // The window handle, or null, is reported before the message loop starts; on null the
        // thread skips the loop and ends.
        made.set_value(hwnd);
        if (hwnd) {
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        t_state = nullptr;
    });
    m_hwnd = window.get();
    if (!m_hwnd) {
        // The thread has already finished on this path, so the join returns without waiting.
        m_thread.join();
        return false;
    }
    return true;
}

void WndInfoPopup::ShowText(const char* text) {
    if (!m_hwnd) return;
    auto request = std::make_unique<ShowRequest>();
    request->text = text ? text : "";
    request->main = RECT{0, 0, 0, 0};
    if (m_main) ::GetWindowRect(m_main, &request->main);
    // If the post fails, the unique_ptr still owns the request and frees it here.
    if (::PostMessageW(m_hwnd, kShowText, 0, reinterpret_cast<LPARAM>(request.get()))) request.release();
}

bool WndInfoPopup::RunOnThread(const std::function<void(HWND)>& work) {
    if (!m_hwnd) return false;
    RunRequest request{work, {}};
    std::future<void> done = request.done.get_future();
    // Posted messages are handled in order, so `work` runs after any ShowText posted earlier.
    if (!::PostMessageW(m_hwnd, kRun, 0, reinterpret_cast<LPARAM>(&request))) return false;
    done.get();
    return true;
}

std::string WndInfoPopup::ShownText() {
    std::string text;
    RunOnThread([&text](HWND hwnd) {
        // Visibility is checked because a hide keeps the last text in the state, so a hidden
        // pop-up reports empty.
        if (::IsWindowVisible(hwnd)) text = t_state->text;
    });
    return text;
}

// After the join the thread and window are gone; clearing m_hwnd makes a second call, and the
// destructor's call, do nothing.
void WndInfoPopup::Destroy() {
    if (!m_hwnd) return;
    ::PostMessageW(m_hwnd, kClose, 0, 0);
    if (m_thread.joinable()) m_thread.join();
    m_hwnd = nullptr;
}
