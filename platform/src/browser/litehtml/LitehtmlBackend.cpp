// The built-in back end: pages drawn by litehtml through the GDI container,
// no script. The chat page gets its native model (ChatPage); other local
// pages and remote pages are documents without functions. Remote pages and
// their pictures are fetched on a worker thread; the results come back to
// the window's thread as a kMsgBackend message.
#include "browser/Backend.h"
#include "browser/Url.h"
#include "browser/litehtml/ChatPage.h"
#include "browser/litehtml/Container.h"
#include "browser/litehtml/RemoteFetch.h"

#include "platform/CodePage.h"
#include "platform/Shell.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform::browser {

namespace {

// Codes carried in the wParam of kMsgBackend. The static_assert keeps them apart from ChatPage's
// wake code, so Message can tell every wake-up apart by wParam alone.
constexpr WPARAM kJobDone = 1;
constexpr WPARAM kLinkClicked = 2;
static_assert(ChatPage::kWakeCode != kJobDone && ChatPage::kWakeCode != kLinkClicked, "one code per wake-up");
// PictureAt checks kMaxCachedPictures first. Once the map holds 256 entries, counting the nullptr
// entries for refused or failed pictures, no new picture is loaded or queued. kMaxPicturesPerPage
// caps queued plus cached pictures for a remote page.
constexpr size_t kMaxPicturesPerPage = 64;
constexpr size_t kMaxCachedPictures = 256;
constexpr const char* kChatPageName = "msg.htm";

// One context is built on first use, never freed, and shared by every document, so the master
// stylesheet is parsed only once. Initialisation of a function-local static runs once, even across
// threads.
litehtml::context& SharedContext() {
    static auto* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(MasterStylesheet());
        return c;
    }();
    return *context;
}

// Lowers ASCII byte by byte. The cast to unsigned char keeps bytes above 0x7F inside the range
// tolower accepts.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Refuses anything that is not a regular file, and any file larger than limit, before reading it,
// so an oversized file is never loaded. It succeeds when the read reaches end of file cleanly.
bool ReadCapped(const std::string& path, size_t limit, std::string* out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

// Returns nullptr when no decoder is registered, when there are no bytes, or when decoding fails.
// Callers store that nullptr, so the same URL is not tried again.
std::unique_ptr<Picture> Decode(const std::string& bytes) {
    BrowserImageDecoder decoder = ImageDecoder();
    if (!decoder || bytes.empty()) return nullptr;
    BrowserImage image;
    if (!decoder(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image)) return nullptr;
    return Picture::FromImage(image);
}

const char* kErrorPage =
    "<html><body style=\"font-size:12px;color:#404040\"><p>The page cannot be shown.</p></body></html>";

class LitehtmlBackend final : public Backend, public PictureSource {
public:
    // The container gets this object as its picture source and a click callback. The first size
    // comes from the client rect, so a document shown before any Resize already has a width.
    explicit LitehtmlBackend(HWND hwnd)
        : m_hwnd(hwnd), m_container(this, [this](const std::string& url) { OnLinkClicked(url); }) {
        RECT client{};
        GetClientRect(hwnd, &client);
        m_width = client.right;
        m_height = client.bottom;
    }

    // Joins the worker before the Job it writes into is freed.
    ~LitehtmlBackend() override { CancelJob(); }

    // Cancelling first means a result from the previous address can never be taken for this one.
    // Reset then drops the old page. Each branch ends by showing a document, starting a fetch, or
    // calling Fail.
    void Navigate(const std::u16string& url) override {
        CancelJob();
        Reset();
        m_location = url;
        SetLocation(m_hwnd, url);
        const std::string address = Utf16ToUtf8(url);
        const std::string scheme = UrlScheme(address);
        if (address == "about:blank") {
            ShowDocument(address, "<html><body></body></html>", Origin::Local);
            QueueEvent(m_hwnd, DISPID_NAVIGATECOMPLETE2, url);
            QueueEvent(m_hwnd, DISPID_DOCUMENTCOMPLETE, url);
        } else if (scheme == "file") {
            NavigateLocal(address);
        } else if (scheme == "http" || scheme == "https") {
            // Marked remote while the page loads; ShowDocument sets the origin again when the page
            // arrives.
            m_origin = Origin::Remote;
            StartJob({address}, Job::Page);
        } else {
            Log("navigation refused (only http, https and local pages): " + address);
            Fail();
        }
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    BrowserCallResult Call(const std::u16string& name, const std::vector<std::u16string>& args,
                           std::u16string* result) override {
        // Only the chat page answers calls. A plain document reports NoSuchFunction. No document
        // at all, including while a remote page is still loading, reports NoDocument.
        if (m_chat) return m_chat->Call(name, args, result);
        return m_doc ? BrowserCallResult::NoSuchFunction : BrowserCallResult::NoDocument;
    }

    std::vector<std::u16string> PageText() const override {
        return m_chat ? m_chat->LineTexts() : std::vector<std::u16string>();
    }

    uint64_t ChatLinesLaidOut() const override { return m_chat ? m_chat->LinesLaidOut() : 0; }

    void ScrollToEnd() override {
        if (m_chat) {
            m_chat->ScrollToEnd();
        } else if (m_doc) {
            // The outer max makes a document shorter than the window scroll to 0 rather than to a
            // negative offset.
            m_scroll = std::max(0, m_doc->height() - m_height);
            InvalidateRect(m_hwnd, nullptr, FALSE);
        }
    }

    bool TranslateAccelerator(const MSG& msg) override {
        // Ctrl+C and Ctrl+Insert copy only on the chat page. Every other key, and every other
        // page, returns false so the caller handles the message. GetKeyState gives the Ctrl state
        // as of this message.
        if (msg.message == WM_KEYDOWN && (msg.wParam == 'C' || msg.wParam == VK_INSERT) &&
            (GetKeyState(VK_CONTROL) & 0x8000) && m_chat)
            return m_chat->CopySelection();
        return false;
    }

    void Paint(HDC dc, const RECT& client) override {
        if (m_chat) {
            m_chat->Paint(dc, client);
            return;
        }
        // The background is filled even when there is no document, so a blank or failed navigation
        // still clears the window.
        HBRUSH canvasBrush = CreateSolidBrush(CanvasColor(m_doc));
        FillRect(dc, &client, canvasBrush);
        DeleteObject(canvasBrush);
        if (!m_doc) return;
        m_container.SetViewport(m_width, m_height);
        Canvas canvas;
        canvas.dc = dc;
        litehtml::position clip(client.left, client.top, client.right - client.left, client.bottom - client.top);
        // The document is drawn shifted up by m_scroll and clipped to the client rect. Afterwards,
        // pictures that PictureAt queued during drawing are sent to a fetch.
        m_doc->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, -m_scroll, &clip);
        FetchPendingPictures();
    }

    // Only a width change lays the document out again, because layout depends on width. A change
    // of height alone keeps the existing layout.
    void Resize(int width, int height) override {
        const bool widthChanged = width != m_width;
        m_width = width;
        m_height = height;
        if (m_chat) m_chat->Resize(width, height);
        if (m_doc && widthChanged) Render();
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Going through short keeps coordinates left of or above the window negative instead of
        // wrapping them to large values.
        const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        *result = 0;
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(m_hwnd);
            // A double-click is treated as one more button-down.
            if (m_chat) m_chat->MouseDown(pt);
            else DocMouse(WM_LBUTTONDOWN, pt);
            return true;
        case WM_MOUSEMOVE:
            if (m_chat) m_chat->MouseMove(pt);
            else DocMouse(msg, pt);
            return true;
        case WM_LBUTTONUP:
            if (m_chat) m_chat->MouseUp(pt);
            else DocMouse(msg, pt);
            return true;
        case WM_MOUSEWHEEL: {
            const int delta = static_cast<short>(HIWORD(wParam));
            if (m_chat) {
                m_chat->Wheel(delta);
            } else if (m_doc) {
                // Each 120-unit notch scrolls 48 pixels, and integer division drops partial
                // notches: a delta of 60 scrolls 0, a delta of -240 scrolls down 96. The result is
                // clamped to document height minus window height, then to 0, so max wins for short
                // pages.
                m_scroll = std::max(0, std::min(m_scroll - delta / 120 * 48, m_doc->height() - m_height));
                InvalidateRect(m_hwnd, nullptr, FALSE);
            }
            return true;
        }
        case WM_SETCURSOR:
            // The hand cursor shows only over something the container reports as a pointer in a
            // plain document. Returning false otherwise leaves default cursor handling in place.
            if (!m_chat && m_container.Cursor() == "pointer") {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                *result = TRUE;
                return true;
            }
            return false;
        case WM_TIMER:
            if (wParam == ChatPage::kTickerTimer && m_chat) {
                m_chat->Tick();
                return true;
            }
            return false;
        case kMsgBackend:
            // lParam carries the generation of the job that finished.
            if (wParam == kJobDone) OnJobDone(static_cast<unsigned>(lParam));
            else if (wParam == kLinkClicked) FollowLink();
            else if (wParam == ChatPage::kWakeCode && m_chat) m_chat->Wake();
            return true;
        default:
            return false;
        }
    }

    // Busy while a fetch runs, or while a clicked link waits for its posted message.
    bool Busy() const override { return m_job != nullptr || m_linkPending; }

    // Checks run in order: cache, including nullptr entries so refused or failed URLs are not
    // retried; then the cache cap; then origin. Remote web pictures are only queued, and stay
    // nullptr until their job ends. Local pictures are read and decoded at once.
    const Picture* PictureAt(const std::string& url) override {
        auto it = m_pictures.find(url);
        if (it != m_pictures.end()) return it->second.get();
        if (m_pictures.size() >= kMaxCachedPictures) return nullptr;
        if (m_origin == Origin::Remote) {
            if (IsWebUrl(url)) {
                // At the per-page cap the URL is neither queued nor cached, so later draws ask for
                // it again and it stays missing.
                if (m_pending.size() + m_pictures.size() < kMaxPicturesPerPage) m_pending.insert(url);
                return nullptr;
            }
            Log("picture refused in a remote page: " + url);
            m_pictures[url] = nullptr;
            return nullptr;
        }
        // Local pages show pictures only from files inside the installation.
        std::unique_ptr<Picture> picture;
        const std::string path = PathInside(FileUrlPath(url), InstallationDirectory());
        std::string bytes;
        if (path.empty()) Log("picture refused (not a file inside the installation): " + url);
        else if (ReadCapped(path, FetchLimit(), &bytes)) picture = Decode(bytes);
        // The pointer is taken before the move, because after it picture is empty.
        const Picture* raw = picture.get();
        m_pictures[url] = std::move(picture);
        return raw;
    }

private:
    enum class Origin { Local, Remote };

    // m_job owns the Job. The worker reaches it through a raw pointer, reading urls and session
    // and writing results. CancelJob and OnJobDone both join before the Job is released.
    // generation matches the lParam the worker posts when done.
    struct Job {
        enum Kind { Page, Pictures } kind = Page;
        unsigned generation = 0;
        std::vector<std::string> urls;
        std::vector<FetchResult> results;
        HINTERNET session = nullptr;
        std::thread thread;
    };

    // Leaves m_job and the pending link alone; Navigate cancels the job before calling this.
    void Reset() {
        m_chat.reset();
        m_doc.reset();
        m_pictures.clear();
        m_pending.clear();
        m_scroll = 0;
        m_origin = Origin::Local;
        m_container.SetBaseUrl(std::string());
    }

    // The error page is a local document with no base. The event names m_location, the address
    // that was asked for.
    void Fail() {
        ShowDocument(std::string(), kErrorPage, Origin::Local);
        QueueEvent(m_hwnd, DISPID_NAVIGATEERROR, m_location);
    }

    // The chat page is recognised by its lowercased file name, so MSG.HTM also gets the ChatPage
    // model; on that path m_doc stays null. The base URL is set before either branch.
    void NavigateLocal(const std::string& address) {
        const std::string path = PathInside(FileUrlPath(address), InstallationDirectory());
        std::string bytes;
        if (path.empty() || !ReadCapped(path, FetchLimit(), &bytes)) {
            Log("local page refused or unreadable (must be a file inside the installation): " + address);
            Fail();
            return;
        }
        // A local file has no content type, so the charset comes from a meta tag, or else from the
        // UTF-8 check.
        const std::string html = PageTextToUtf8(bytes, std::string());
        const std::string name = Lower(std::filesystem::path(path).filename().string());
        m_container.SetBaseUrl("file://" + path);
        if (name == kChatPageName) {
            m_chat = std::make_unique<ChatPage>(m_hwnd, m_container, html);
        } else {
            ShowDocument("file://" + path, html, Origin::Local);
        }
        QueueEvent(m_hwnd, DISPID_NAVIGATECOMPLETE2, m_location);
        QueueEvent(m_hwnd, DISPID_DOCUMENTCOMPLETE, m_location);
    }

    // Base URL and viewport are set before parsing and rendering, so both see this page's values.
    void ShowDocument(const std::string& base, const std::string& html, Origin origin) {
        m_origin = origin;
        m_container.SetBaseUrl(base);
        m_container.SetViewport(m_width, m_height);
        m_doc = litehtml::document::createFromUTF8(html.c_str(), &m_container, &SharedContext());
        Render();
    }

    void Render() {
        if (!m_doc) return;
        m_container.SetViewport(m_width, m_height);
        // Width is at least 1, so a zero-width window still gets a layout.
        m_doc->render(std::max(1, m_width));
        // Keeps the old scroll offset within the new document height.
        m_scroll = std::max(0, std::min(m_scroll, m_doc->height() - m_height));
    }

    void DocMouse(UINT msg, POINT pt) {
        if (!m_doc) return;
        litehtml::position::vector boxes;
        // y is moved into document coordinates by the scroll offset; the client point is passed as
        // the second pair.
        const int x = pt.x, y = pt.y + m_scroll;
        bool redraw = false;
        if (msg == WM_MOUSEMOVE) redraw = m_doc->on_mouse_over(x, y, pt.x, pt.y, boxes);
        else if (msg == WM_LBUTTONDOWN) redraw = m_doc->on_lbutton_down(x, y, pt.x, pt.y, boxes);
        else redraw = m_doc->on_lbutton_up(x, y, pt.x, pt.y, boxes);
        if (redraw) InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    // Called from inside litehtml's click handling: act later, when no
    // document call is on the stack (following a link replaces the document).
    void OnLinkClicked(const std::string& url) {
        // Only one link is held. A second click before the message is handled replaces the URL,
        // and only one FollowLink acts, since it clears the flag.
        m_link = url;
        m_linkPending = true;
        PostMessageW(m_hwnd, kMsgBackend, kLinkClicked, 0);
    }

    void FollowLink() {
        if (!m_linkPending) return;
        m_linkPending = false;
        const std::string url = m_link;
        if (m_chat) {
            // The chat page shows other users' text: its links only open in
            // the user's browser, or open a folder of the installation.
            if (IsWebUrl(url)) {
                ShellExecuteW(m_hwnd, u"open", Utf8ToUtf16(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
                return;
            }
            const std::string folder = PathInside(FileUrlPath(url), InstallationDirectory());
            std::error_code ec;
            if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
                ShellExecuteW(m_hwnd, u"open", Utf8ToUtf16(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
                return;
            }
            Log("link refused in the chat page: " + url);
            return;
        }
        // Outside the chat page, web links navigate in place. File links are followed only from
        // local pages, so a remote page cannot open local files.
        if (IsWebUrl(url)) {
            Navigate(Utf8ToUtf16(url));
            return;
        }
        if (m_origin == Origin::Local && UrlScheme(url) == "file") {
            Navigate(Utf8ToUtf16(url));
            return;
        }
        Log("link refused: " + url);
    }

    void StartJob(std::vector<std::string> urls, Job::Kind kind) {
        auto job = std::make_unique<Job>();
        job->kind = kind;
        // Each job gets a new generation. A completion posted by a cancelled job, which may still
        // sit in the queue, no longer matches and OnJobDone drops it.
        job->generation = ++m_generation;
        job->urls = std::move(urls);
        job->results.resize(job->urls.size());
        // The session may be null. The worker then records an error for each URL and still posts
        // completion, so a page job ends in Fail.
        job->session = InternetOpenA("Mozilla/4.0 (compatible; KestovaHall)", INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                     nullptr, 0);
        Job* raw = job.get();
        const HWND hwnd = m_hwnd;
        const size_t limit = FetchLimit();
        m_job = std::move(job);
        // The lambda captures the Job pointer, hwnd and limit by value and touches no member of
        // the backend.
        raw->thread = std::thread([raw, hwnd, limit] {
            for (size_t i = 0; i < raw->urls.size(); ++i) {
                if (!raw->session) {
                    raw->results[i].error = "no Internet session";
                    continue;
                }
                raw->results[i] = FetchUrl(raw->session, raw->urls[i], limit);
            }
            // This is posted even after CancelJob closed the session; the generation check
            // discards it.
            PostMessageW(hwnd, kMsgBackend, kJobDone, static_cast<LPARAM>(raw->generation));
        });
    }

    void CancelJob() {
        if (!m_job) return;
        // Closing the session ends a transfer under way; the thread then
        // finishes its list quickly (every later fetch fails at once).
        HINTERNET session = m_job->session;
        if (session) InternetCloseHandle(session);
        // The join must come before reset, because the thread still writes through raw.
        if (m_job->thread.joinable()) m_job->thread.join();
        m_job.reset();
    }

    void OnJobDone(unsigned generation) {
        // Messages from cancelled or replaced jobs are ignored. Since posting is the worker's last
        // act, the join returns quickly.
        if (!m_job || m_job->generation != generation) return;
        if (m_job->thread.joinable()) m_job->thread.join();
        if (m_job->session) InternetCloseHandle(m_job->session);
        m_job->session = nullptr;
        // The job is moved out of m_job first, because FetchPendingPictures, called below, refuses
        // to start while m_job is set.
        std::unique_ptr<Job> job = std::move(m_job);
        if (job->kind == Job::Page) {
            // A page job always has exactly one URL, so front() exists.
            const FetchResult& page = job->results.front();
            if (!page.ok) {
                Log("page refused: " + page.error);
                Fail();
                InvalidateRect(m_hwnd, nullptr, FALSE);
                return;
            }
            ShowDocument(page.finalUrl, PageTextToUtf8(page.body, page.contentType), Origin::Remote);
            QueueEvent(m_hwnd, DISPID_NAVIGATECOMPLETE2, m_location);
            // DISPID_DOCUMENTCOMPLETE waits for pictures. When a picture job starts, the event
            // fires once a later picture job ends with nothing left pending.
            if (!FetchPendingPictures()) QueueEvent(m_hwnd, DISPID_DOCUMENTCOMPLETE, m_location);
        } else {
            for (size_t i = 0; i < job->urls.size(); ++i) {
                const FetchResult& r = job->results[i];
                if (!r.ok) Log("picture not loaded: " + r.error);
                // Failed pictures are cached as nullptr, so they are not requested again.
                m_pictures[job->urls[i]] = r.ok ? Decode(r.body) : nullptr;
            }
            // The page is laid out again so the arrived pictures' sizes take effect.
            Render();
            if (!FetchPendingPictures()) QueueEvent(m_hwnd, DISPID_DOCUMENTCOMPLETE, m_location);
        }
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    // Starts fetching pictures the document asked for; false when none.
    bool FetchPendingPictures() {
        // Only one job runs at a time. Pictures asked for while another job runs stay in m_pending
        // until OnJobDone calls this again. Local pages never queue pictures.
        if (m_pending.empty() || m_job || m_origin != Origin::Remote) return false;
        std::vector<std::string> urls(m_pending.begin(), m_pending.end());
        m_pending.clear();
        for (const auto& url : urls) m_pictures[url] = nullptr;  // asked once per page
        StartJob(std::move(urls), Job::Pictures);
        return true;
    }

    HWND m_hwnd;
    Container m_container;
    int m_width = 0;
    int m_height = 0;
    std::u16string m_location;
    Origin m_origin = Origin::Local;
    std::unique_ptr<ChatPage> m_chat;
    litehtml::document::ptr m_doc;
    int m_scroll = 0;
    std::map<std::string, std::unique_ptr<Picture>> m_pictures;
    std::set<std::string> m_pending;
    std::unique_ptr<Job> m_job;
    unsigned m_generation = 0;
    std::string m_link;
    bool m_linkPending = false;
};

std::unique_ptr<Backend> Make(HWND hwnd) { return std::make_unique<LitehtmlBackend>(hwnd); }

const bool kRegistered = (RegisterBackend(BrowserBackend::Litehtml, Make), true);

}  // namespace

}  // namespace platform::browser
