// Cross-process windows over Unix sockets in the user's runtime folder.
#include "user/RemoteWindow.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "shell/RemoteProtocol.h"
#include "shell/ShellLog.h"
#include "window/WindowHooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::user {

namespace {

// The frames on the wire and the log of refusals are the shell's.
using namespace shell;

// Limit for one call, measured from just before connecting until the whole answer has been read.
constexpr uint64_t kAnswerTimeoutMs = 10000;
// Maximum number of requests served at once; any connection beyond it is closed unanswered.
constexpr int kMaxConnections = 16;
// Marks proxy handles. Local ids carrying this bit are never published.
constexpr uintptr_t kProxyBit = 0x80000000u;

// Number of outgoing calls in progress, reported by Remote_CallsWaiting.
std::atomic<int> g_waiting{0};

// Publishing and remote look-up are both off when this environment variable starts with '1'.
bool WindowsLocal() {
    const char* v = std::getenv("OSTREL_WINDOWS_LOCAL");
    return v && v[0] == '1';
}

std::atomic<int> g_connections{0};
// Requests read whole and being carried out. A process that ends (say its
// window closed on a posted WM_CLOSE) first lets them write their answers,
// so the asking side never takes a delivered message for a failed one.
std::atomic<int> g_answering{0};
// The exit handler polls every millisecond, so it waits at most about this long for in-flight
// answers.
constexpr int kExitAnswerWaitMs = 1000;

// A window of another process: the socket to reach it and that process's window id. Its proxy
// handle is kProxyBit | (index + 1).
struct Proxy {
    std::string socketPath;
    uint32_t window;
    uint32_t pid;  // of the process that answered the look-up (its socket's credentials)
};

std::mutex g_proxyLock;
// Allocated and never freed, so no static destructor runs while exit handlers or detached threads
// still use it.
std::vector<Proxy>& Proxies() {
    static auto* proxies = new std::vector<Proxy>;
    return *proxies;
}

// The zeroed structure supplies the terminating zero. A path that cannot fit with it is rejected.
bool ToAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// Compares the peer's credentials from SO_PEERCRED with this process's uid. Both the serving and
// asking sides make this check.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Loops over short writes and retries on EINTR. MSG_NOSIGNAL makes a closed peer return an error
// instead of raising SIGPIPE.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// ---- the serving side -----------------------------------------------------------

// The numbers the program registered (AllowRemoteMessage), besides the
// layer's own WM_CLOSE; read by the serving thread.
std::mutex g_allowedLock;
std::vector<uint32_t>& AllowedMessages() {
    static auto* allowed = new std::vector<uint32_t>;
    return *allowed;
}

// WM_CLOSE is accepted without taking the lock.
bool IsAllowedMessage(uint32_t message) {
    if (message == WM_CLOSE) return true;
    std::lock_guard<std::mutex> hold(g_allowedLock);
    const std::vector<uint32_t>& allowed = AllowedMessages();
    return std::find(allowed.begin(), allowed.end(), message) != allowed.end();
}

// A titled top-level window of this process.
HWND Published(uint32_t id) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
    // Rejects ids carrying the proxy bit, windows with a parent, and child-styled windows;
    // untitled windows are then rejected too.
    if (id & kProxyBit || !IsWindow(hwnd) || GetParent(hwnd) || (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        return nullptr;
    return GetWindowTextLengthW(hwnd) > 0 ? hwnd : nullptr;
}

std::string Answer(const RemoteRequest& request) {
    // A Find is answered only with a window Published accepts. Its handle value serves as the id
    // the asker stores.
    if (request.op == RemoteOp::Find) {
        std::u16string title = request.title;
        HWND hwnd = FindWindowExW(nullptr, nullptr, nullptr, reinterpret_cast<LPCWSTR>(title.c_str()));
        if (!hwnd || !Published(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd))))
            return EncodeAnswer(RemoteStatus::NoWindow, 0);
        return EncodeAnswer(RemoteStatus::Ok, static_cast<int64_t>(reinterpret_cast<uintptr_t>(hwnd)));
    }
    HWND hwnd = Published(request.window);
    if (!hwnd) return EncodeAnswer(RemoteStatus::NoWindow, 0);
    switch (request.op) {
    case RemoteOp::Send:
    case RemoteOp::Post:
        // Sends and posts are filtered by the allow list, and each refusal is logged.
        if (!IsAllowedMessage(request.message)) {
            Log("refused message " + std::to_string(request.message) + " from another process");
            return EncodeAnswer(RemoteStatus::Refused, 0);
        }
        if (request.op == RemoteOp::Post) {
            BOOL ok = PostMessageW(hwnd, request.message, static_cast<WPARAM>(request.wParam),
                                   static_cast<LPARAM>(request.lParam));
            // The answer value is PostMessageW's own result.
            return EncodeAnswer(ok ? RemoteStatus::Ok : RemoteStatus::NoWindow, ok);
        }
        // Sent across threads, so it runs on the window's own thread.
        return EncodeAnswer(RemoteStatus::Ok, SendMessageW(hwnd, request.message, static_cast<WPARAM>(request.wParam),
                                                           static_cast<LPARAM>(request.lParam)));
    case RemoteOp::Restore:
        // A minimized window is restored; any other is shown. The answer is always Ok with 1.
        ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
        return EncodeAnswer(RemoteStatus::Ok, 1);
    case RemoteOp::BringToFront:
        return EncodeAnswer(RemoteStatus::Ok, SetForegroundWindow(hwnd));
    case RemoteOp::Find: break;
    }
    // Reached only for operation values the switch does not name.
    return EncodeAnswer(RemoteStatus::Refused, 0);
}

void Serve(int fd) {
    // A peer of another user is turned away before anything is read.
    if (!SameUser(fd)) {
        ucred cred{};
        socklen_t len = sizeof cred;
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        Log("refused a window request from uid " + std::to_string(cred.uid));
        close(fd);
        return;
    }
    std::vector<uint8_t> bytes;
    RemoteRequest request;
    // ParseRequest raises `needed` as it learns the request's length. Reads never go past it, so
    // no bytes beyond the request are taken.
    size_t needed = kRequestHeadSize;
    for (;;) {
        ParseResult r = ParseRequest(bytes.data(), bytes.size(), request, needed);
        if (r == ParseResult::Bad) {
            Log("dropped a malformed window request");
            close(fd);
            return;
        }
        if (r == ParseResult::Ok) break;
        uint8_t buf[256];
        size_t want = std::min(sizeof buf, needed - bytes.size());
        ssize_t n = recv(fd, buf, want, 0);
        if (n < 0 && errno == EINTR) continue;
        // A peer that closes, or a read error, before the request is complete ends the connection
        // without an answer.
        if (n <= 0) {
            close(fd);
            return;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    // The count spans from carrying out the request to closing the socket, so RemoveSocket waits
    // through that whole span.
    g_answering.fetch_add(1);
    WriteAll(fd, Answer(request));
    close(fd);
    g_answering.fetch_sub(1);
}

std::string g_listenPath;

void UnlinkSocket() {
    if (!g_listenPath.empty()) unlink(g_listenPath.c_str());
}

// Unlinking first stops new look-ups. Then up to kExitAnswerWaitMs one-millisecond sleeps let
// answers in flight be written.
void RemoveSocket() {
    UnlinkSocket();
    for (int waited = 0; g_answering.load() > 0 && waited < kExitAnswerWaitMs; ++waited) usleep(1000);
}

void Listen() {
    std::string dir = RuntimeDirectory();
    // Without a runtime folder, this process publishes nothing.
    if (dir.empty()) return;
    std::string path = dir + "/w" + std::to_string(getpid()) + ".sock";
    // Bound and listening under a name no look-up reads, then renamed into
    // place: a look-up that met the socket between bind and listen would be
    // refused and take it for a dead process's leftover.
    std::string pending = dir + "/p" + std::to_string(getpid()) + ".sock";
    sockaddr_un addr;
    if (!ToAddress(pending, addr)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    unlink(pending.c_str());  // left by an earlier process with our pid
    // rename replaces any file already at the published path.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        rename(pending.c_str(), path.c_str()) != 0) {
        Log("cannot publish windows at " + path);
        unlink(pending.c_str());
        close(fd);
        return;
    }
    // Set only after publishing succeeds, so otherwise the exit handlers unlink nothing.
    g_listenPath = path;
    // A program that ends because its display went away ends quickly
    // (kernel/DisplayGone.h), and its socket goes then too, without waiting
    // for answers its windows will not give.
    std::atexit(RemoveSocket);
    std::at_quick_exit(UnlinkSocket);
    std::thread([fd] {
        for (;;) {
            int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                // Interrupted or aborted accepts are retried, and running out of descriptors or
                // memory backs off for 50 ms. Any other error ends the thread, and no further
                // requests are served.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                return;
            }
            // fetch_add returns the count before adding. With 16 already being served, the new one
            // is undone and closed.
            if (g_connections.fetch_add(1) >= kMaxConnections) {
                g_connections.fetch_sub(1);
                close(client);
                continue;
            }
            // Each connection is served on its own detached thread, which frees its slot when
            // done.
            std::thread([client] {
                Serve(client);
                g_connections.fetch_sub(1);
            }).detach();
        }
    }).detach();
}

// ---- the asking side --------------------------------------------------------------

// One request to the process listening at `path`. False when nobody
// answered properly in time; `refused` tells a dead socket apart.
bool Call(const std::string& path, const RemoteRequest& request, RemoteStatus& status, int64_t& value,
          bool* refused = nullptr, uint32_t* peerPid = nullptr) {
    sockaddr_un addr;
    if (!ToAddress(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Reading polls in 5 ms steps, so the deadline is checked again even when no data comes.
    const uint64_t deadline = CurrentClock().MonotonicMs() + kAnswerTimeoutMs;
    g_waiting.fetch_add(1);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Only ECONNREFUSED on connect marks the socket as refused; no one is listening on it.
        if (refused) *refused = errno == ECONNREFUSED;
    } else if (SameUser(fd) && WriteAll(fd, EncodeRequest(request))) {
        if (peerPid) {
            ucred cred{};
            socklen_t len = sizeof cred;
            *peerPid = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? static_cast<uint32_t>(cred.pid) : 0;
        }
        uint8_t answer[kAnswerSize];
        size_t got = 0;
        while (got < kAnswerSize && CurrentClock().MonotonicMs() < deadline) {
            pollfd p{fd, POLLIN, 0};
            int r = poll(&p, 1, 5);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            ssize_t n = recv(fd, answer + got, kAnswerSize - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // Succeeds only when the whole fixed-size answer arrived and parsed.
        ok = got == kAnswerSize && ParseAnswer(answer, got, status, value);
    }
    g_waiting.fetch_sub(1);
    close(fd);
    return ok;
}

// Whether the process named in a published socket's file name ("w<pid>.sock")
// has ended, so its socket is a leftover to sweep. A live process keeps its
// socket even while it refuses: it may be publishing it right now.
bool OwnerGone(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() < 7 || name[0] != 'w') return false;
    // For "w1234.sock" the name is 10 characters long, so substr(1, 4) yields "1234".
    const std::string digits = name.substr(1, name.size() - 6);
    // At most nine digits, so strtol cannot overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid <= 0) return false;
    // Signal 0 only probes. Only ESRCH counts as gone, so EPERM leaves the socket in place.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool Resolve(HWND proxy, Proxy& out) {
    uintptr_t v = reinterpret_cast<uintptr_t>(proxy);
    if (!(v & kProxyBit) || v > 0xFFFFFFFFu) return false;
    // Handle 0x80000001 gives index 0. Handle 0x80000000 wraps to the largest size_t and fails the
    // size check.
    size_t index = (v & ~kProxyBit) - 1;
    std::lock_guard<std::mutex> guard(g_proxyLock);
    if (index >= Proxies().size()) return false;
    out = Proxies()[index];
    return true;
}

bool CallProxy(HWND proxy, RemoteRequest request, int64_t& value) {
    Proxy p;
    if (!Resolve(proxy, p)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The window id from the proxy record replaces whatever the request held.
    request.window = p.window;
    RemoteStatus status;
    if (!Call(p.socketPath, request, status, value)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (status != RemoteStatus::Ok) {
        // No proper answer maps to ERROR_TIMEOUT, NoWindow to an invalid handle, and Refused to
        // access denied.
        SetLastError(status == RemoteStatus::NoWindow ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

void Remote_TopLevelCreated() {
    if (WindowsLocal()) return;
    static std::once_flag once;
    // The listener starts at most once per process, on the first top-level window.
    std::call_once(once, Listen);
}

bool Remote_IsProxy(HWND hwnd) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    return (v & kProxyBit) && v <= 0xFFFFFFFFu;
}

HWND Remote_Find(const std::u16string& title) {
    if (WindowsLocal()) return nullptr;
    // Empty titles, titles that are too long, and titles with embedded zeros are never sent.
    if (title.empty() || title.size() > kMaxTitleChars || title.find(u'\0') != std::u16string::npos) return nullptr;
    std::string dir = RuntimeDirectory();
    if (dir.empty()) return nullptr;
    std::vector<std::string> sockets;
    if (DIR* d = opendir(dir.c_str())) {
        const std::string own = "w" + std::to_string(getpid()) + ".sock";
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Only "w" sockets are asked, which skips half-set-up "p" sockets and this process's
            // own socket.
            if (name.size() > 6 && name[0] == 'w' && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own)
                sockets.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    RemoteRequest request;
    request.op = RemoteOp::Find;
    request.title = title;
    for (const std::string& path : sockets) {
        RemoteStatus status;
        int64_t value = 0;
        bool refused = false;
        uint32_t pid = 0;
        if (!Call(path, request, status, value, &refused, &pid)) {
            // A socket file is deleted only when the connection was refused and its owner is gone.
            if (refused && OwnerGone(path)) unlink(path.c_str());
            continue;
        }
        // The id must be positive with the proxy bit clear, as Published requires.
        if (status != RemoteStatus::Ok || value <= 0 || value > 0x7FFFFFFF) continue;
        std::lock_guard<std::mutex> guard(g_proxyLock);
        auto& proxies = Proxies();
        // The same socket and window reuse their slot, so repeated look-ups return the same
        // handle; only the pid is refreshed.
        for (size_t i = 0; i < proxies.size(); ++i) {
            if (proxies[i].socketPath == path && proxies[i].window == static_cast<uint32_t>(value)) {
                proxies[i].pid = pid;
                return reinterpret_cast<HWND>(kProxyBit | (i + 1));
            }
        }
        // The cap keeps index + 1 at or below 0x7FFFFFFF. The largest handle is then 0xFFFFFFFF,
        // which still passes Remote_IsProxy.
        if (proxies.size() >= 0x7FFFFFFE) return nullptr;
        proxies.push_back(Proxy{path, static_cast<uint32_t>(value), pid});
        // The new size equals the new index + 1. The first socket in directory order that answers
        // Ok wins.
        return reinterpret_cast<HWND>(kProxyBit | proxies.size());
    }
    return nullptr;
}

namespace {

RemoteRequest MessageRequest(RemoteOp op, UINT message, WPARAM wParam, LPARAM lParam) {
    RemoteRequest request;
    request.op = op;
    request.message = message;
    request.wParam = static_cast<int64_t>(wParam);
    request.lParam = static_cast<int64_t>(lParam);
    return request;
}

}  // namespace

LRESULT Remote_Send(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam) {
    int64_t value = 0;
    const bool sent = CallProxy(proxy, MessageRequest(RemoteOp::Send, message, wParam, lParam), value);
    // Returns 0 on failure; CallProxy has set the last error.
    return sent ? static_cast<LRESULT>(value) : 0;
}

BOOL Remote_Post(HWND proxy, UINT message, WPARAM wParam, LPARAM lParam) {
    int64_t value = 0;
    return CallProxy(proxy, MessageRequest(RemoteOp::Post, message, wParam, lParam), value) ? TRUE : FALSE;
}

BOOL Remote_Restore(HWND proxy) {
    RemoteRequest request;
    request.op = RemoteOp::Restore;
    int64_t value = 0;
    return CallProxy(proxy, request, value) ? TRUE : FALSE;
}

BOOL Remote_BringToFront(HWND proxy) {
    RemoteRequest request;
    request.op = RemoteOp::BringToFront;
    int64_t value = 0;
    // Succeeds only when the remote SetForegroundWindow reported success.
    return CallProxy(proxy, request, value) && value ? TRUE : FALSE;
}

BOOL Remote_IsWindow(HWND proxy) {
    Proxy p;
    if (!Resolve(proxy, p)) return FALSE;
    // Asking for restore would change the window; a post of nothing is not
    // allowed either, so a proxy stays a window while its process listens.
    return access(p.socketPath.c_str(), F_OK) == 0 ? TRUE : FALSE;
}

DWORD Remote_ProcessId(HWND proxy) {
    Proxy p;
    // This is the pid of the process that answered the look-up, or 0 for a handle that does not
    // resolve.
    return Resolve(proxy, p) ? p.pid : 0;
}

int Remote_CallsWaiting() { return g_waiting.load(); }

namespace {

// Installed while the library loads, before any window can exist, as the
// user layer's other hooks are (UserHooks.cpp).
const bool kInstalled = (window::Window_InstallRemoteHooks(window::RemoteHooks{
                             Remote_TopLevelCreated, Remote_IsProxy, Remote_Find, Remote_Send, Remote_Post,
                             Remote_IsWindow, Remote_ProcessId}),
                         true);

}  // namespace

}  // namespace platform::user

namespace platform {

void AllowRemoteMessage(UINT message) {
    std::lock_guard<std::mutex> hold(user::g_allowedLock);
    std::vector<uint32_t>& allowed = user::AllowedMessages();
    // Duplicates are ignored. The lock shared with IsAllowedMessage allows registering while
    // serving threads run.
    if (std::find(allowed.begin(), allowed.end(), message) == allowed.end()) allowed.push_back(message);
}

}  // namespace platform
