// The X11 desktop back end of the shell services: tray icons (XTray),
// global hot keys (XHotKeys) and the shared clipboard (XClipboard) on an X
// connection of their own, run by a thread of their own. It registers
// itself as "x11" with the desktop shell as the library loads.
#include "desktopshell/DesktopShell.h"
#include "desktopshell/x11/XClipboard.h"
#include "desktopshell/x11/XHotKeys.h"
#include "desktopshell/x11/XReply.h"
#include "desktopshell/x11/XTray.h"
#include "shell/ShellLog.h"

#include "platform/ClockWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::desktopshell::x11 {

namespace {

// A request the server answers at once (a grab, an ownership).
constexpr int kCallMs = 5000;

class XDesktopShell final : public DesktopShell {
public:
    XDesktopShell() = default;
    ~XDesktopShell() override { Stop(); }

    bool Start(std::string* why) {
        if (!m_c.Open(why)) return false;
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            *why = "no descriptor to wake its thread";
            m_c.Close();
            return false;
        }
        // From here on only the thread uses the connection.
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    const char* Name() const override { return "x11"; }

    void ShowTrayIcon(const TrayIconShown& icon) override {
        Post([this, icon] { m_tray->Show(icon); });
    }
    void RemoveTrayIcon(HWND hwnd, UINT id) override {
        Post([this, hwnd, id] { m_tray->Remove(hwnd, id); });
    }

    bool GrabHotKey(UINT modifiers, UINT virtualKey) override {
        return Call<bool>([=] { return m_keys->Grab(modifiers, virtualKey); }, false);
    }
    void UngrabHotKey(UINT modifiers, UINT virtualKey) override {
        // Waited for, so the key is free for others once the caller goes on.
        Call<bool>(
            [=] {
                m_keys->Ungrab(modifiers, virtualKey);
                return true;
            },
            false);
    }

    uint64_t OwnClipboard(const std::string* utf8) override {
        std::optional<std::string> text;
        if (utf8) text = *utf8;
        return Call<uint64_t>([this, text] { return m_clipboard->Own(text); }, 0);
    }
    bool OwnsClipboard(uint64_t token) override {
        return Call<bool>([this, token] { return m_clipboard->Owns(token); }, false);
    }
    // A paste waits as long as the back end's thread may take for it
    // (XClipboard::kPasteMs from now, whatever the owner does) and no
    // longer: the thread gives the paste up by the same time, so the next
    // one does not wait behind it.
    bool ReadClipboardText(std::string& utf8) override {
        const int64_t until = Connection::NowMs() + XClipboard::kPasteMs;
        auto reply = std::make_shared<XClipboard::TextReply>();
        if (!Post([this, reply, until] { m_clipboard->Read(reply, until); })) return false;
        std::optional<std::optional<std::string>> got = reply->WaitUntil(until);
        if (!got || !*got) return false;
        utf8 = std::move(**got);
        return true;
    }
    bool ClipboardHasText() override {
        const int64_t until = Connection::NowMs() + XClipboard::kPasteMs;
        auto reply = std::make_shared<Reply<bool>>();
        if (!Post([this, reply, until] { m_clipboard->HasText(reply, until); })) return false;
        return reply->WaitUntil(until).value_or(false);
    }

private:
    void Run();
    bool Post(std::function<void()> job);
    void Stop();

    // Runs `job` on the thread and waits for its answer (at most kCallMs).
    template <class T>
    T Call(std::function<T()> job, T fallback) {
        if (std::this_thread::get_id() == m_thread.get_id()) return job();
        auto reply = std::make_shared<Reply<T>>();
        if (!Post([reply, job = std::move(job)] { reply->Set(job()); })) return fallback;
        return reply->WaitUntil(Connection::NowMs() + kCallMs).value_or(fallback);
    }

    Connection m_c;
    // Made and used on the thread only.
    std::unique_ptr<XHotKeys> m_keys;
    std::unique_ptr<XTray> m_tray;
    std::unique_ptr<XClipboard> m_clipboard;

    std::thread m_thread;
    int m_wake = -1;
    std::mutex m_mutex;  // the fields below
    std::vector<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

bool XDesktopShell::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        m_jobs.push_back(std::move(job));
    }
    const uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    return true;
}

void XDesktopShell::Run() {
    m_c.BindToThisThread();
    m_keys = std::make_unique<XHotKeys>(m_c);
    m_tray = std::make_unique<XTray>(m_c);
    m_clipboard = std::make_unique<XClipboard>(m_c);
    Part* const parts[] = {m_keys.get(), m_tray.get(), m_clipboard.get()};
    for (;;) {
        std::vector<std::function<void()>> jobs;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            jobs.swap(m_jobs);
            stopping = m_stopping;
        }
        for (auto& job : jobs) job();
        if (stopping) break;  // no job comes after the stop
        const int64_t now = Connection::NowMs();
        for (Part* p : parts)
            if (p->Deadline() <= now) p->OnTime(now);
        // The events the server has sent so far, then the jobs, deadlines and
        // stop again: another program that floods us with events never holds
        // the loop. Events a part read while waiting for an answer are queued
        // already, and those left for the next turn keep the loop from
        // sleeping on the connection.
        for (int n = XPending(m_c.display); n > 0; --n) {
            XEvent ev;
            XNextEvent(m_c.display, &ev);
            for (Part* p : parts)
                if (p->Handle(ev)) break;
        }
        int64_t due = std::numeric_limits<int64_t>::max();
        for (Part* p : parts) due = std::min(due, p->Deadline());
        // A deadline is on the clock in force: under a test's manual clock
        // the wait is a few real milliseconds at a time, so the clock moved
        // on is seen promptly.
        int timeout = -1;
        if (due != std::numeric_limits<int64_t>::max()) {
            const int64_t now = Connection::NowMs();
            timeout = due <= now ? 0 : int(WaitSliceMs(uint64_t(due), uint64_t(now)));
        }
        // What the handlers asked of the server goes out before the sleep.
        XFlush(m_c.display);
        if (XQLength(m_c.display) > 0) timeout = 0;
        pollfd fds[2] = {{ConnectionNumber(m_c.display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            (void)!read(m_wake, &count, sizeof count);
        }
    }
    for (Part* p : parts) p->Close();
    m_clipboard.reset();
    m_tray.reset();
    m_keys.reset();
    m_c.Close();
}

void XDesktopShell::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    if (m_wake >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
    }
    // Stopped from its own thread (an exit begun there by something other
    // than the display going, which ends the program without an at-exit
    // stop): that thread cannot wait for itself, and what it holds goes
    // with the process.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_wake >= 0) close(m_wake);
    m_wake = -1;
}

}  // namespace

// Here rather than beside the rest of the connection, whose X protocol
// headers name a BOOL of their own.
int64_t Connection::NowMs() { return int64_t(CurrentClock().MonotonicMs()); }

namespace {

// Connects to the display DISPLAY names and starts the back end's thread;
// null (one line on standard error says why) when it cannot.
std::shared_ptr<DesktopShell> Open() {
    auto desktop = std::make_shared<XDesktopShell>();
    std::string why;
    if (!desktop->Start(&why)) {
        shell::Log("desktop: " + why + "; the tray icon, hot keys and clipboard stay in the program");
        return nullptr;
    }
    return desktop;
}

const bool kRegistered = (RegisterDesktopShell("x11", Open), true);

}  // namespace

}  // namespace platform::desktopshell::x11
