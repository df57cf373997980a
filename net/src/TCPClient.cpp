#include "ZNet2/TCPClient.h"

#include "Base/ZDebug.h"
#include "ZNet2/ZNetMsg.h"
#include "platform/ClockWait.h"
#include "platform/Secret.h"

#include <algorithm>
#include <cstring>

namespace ZNet2 {

namespace {
// How often a receive thread waiting for data looks at the exit events.
constexpr DWORD kExitCheckMs = 1000;

// Waits until `s` takes more bytes or `deadline` passes on the platform
// clock; false on the deadline. Polls in slices so that a manual clock's
// Advance (and, on the system clock, a clock swapped in by a test) is seen.
bool WaitWritable(SOCKET s, uint64_t deadline) {
    for (;;) {
        uint64_t now = platform::CurrentClock().MonotonicMs();
        if (now >= deadline) return false;
        uint64_t slice = platform::IsClockManual() ? 2 : std::min<uint64_t>(deadline - now, 500);
        WSAPOLLFD fd{s, POLLOUT, 0};
        int r = WSAPoll(&fd, 1, INT(slice));
        if (r != 0) return true;  // writable, shut down or failed: the send says which
    }
}
}  // namespace

bool TCPClient::SendTurn::Acquire(uint64_t deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_busy) {
        ++m_waiters;
        bool free = platform::WaitUntil(m_free, lock, deadline, [&] { return !m_busy; });
        --m_waiters;
        // A turn that frees only once the deadline has passed (typically
        // because the sender before us timed out and cut the connection) is
        // refused like one that never came: the send reports its deadline.
        // The wake-up it took is handed on to the next waiter.
        if (free && platform::CurrentClock().MonotonicMs() >= deadline) {
            if (m_waiters != 0) m_free.notify_one();
            free = false;
        }
        if (!free) return false;
    }
    m_busy = true;
    return true;
}

void TCPClient::SendTurn::Release() {
    bool waiters;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        waiters = m_waiters != 0;
    }
    // The usual case, one sender at a time, wakes nobody.
    if (waiters) m_free.notify_one();
}

TCPClient::TCPClient(MsgWorker* worker) : m_worker(worker) {}

TCPClient::~TCPClient() {
    Release();
    StopAndJoin();
    CloseSocket();
    m_flags = 0;
}

bool TCPClient::OnReceiveThread() const {
    return m_recvRunning.load() && m_recvThreadId.load() == GetCurrentThreadId();
}

bool TCPClient::InsideReceiveThread() const { return m_recvThreadId.load() == GetCurrentThreadId(); }

void TCPClient::CloseSocket() {
    std::lock_guard<std::mutex> closing(m_closeLock);
    m_socket.ShutDown(SD_BOTH);  // wakes a send blocked while holding the send turn
    m_sendLock.Acquire(platform::kNoDeadline);
    TurnHolder sending{m_sendLock};
    m_socket.Close();
}

void TCPClient::EndPreviousConnection() {
    {
        std::lock_guard<std::mutex> closing(m_closeLock);
        m_socket.ShutDown(SD_BOTH);
    }
    if (GetHandle() && !WaitForExitThread()) {
        // Still running after the limit: wait on, rather than reuse the
        // object under a live thread.
        StopAndJoin();
    }
    CloseSocket();
    m_framer.Reset();
    m_flags = 0;
}

bool TCPClient::SetKeepAlive() {
    int on = 1;
    m_socket.SetSockOpt(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    tcp_keepalive ka{1, 16000, 2000};
    DWORD got = 0;
    return WSAIoctl(m_socket.GetSocket(), SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &got,
                    nullptr, nullptr) == 0;
}

bool TCPClient::StartReceiveThread() {
    m_recvRunning = true;
    if (CreateThread(0, nullptr, nullptr, 0) != 0) {
        m_recvRunning = false;
        return false;
    }
    return true;
}

int32_t TCPClient::Init(sockaddr_in& server) {
    if (InsideReceiveThread()) return ZRet(ZFAIL, "TCPClient::Init() called on its own receive thread!");
    EndPreviousConnection();
    m_server = server;
    m_socket.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!m_socket.IsInit()) {
        int err = WSAGetLastError();
        Release();
        return ZRet(ZFAIL, "TCPClient::Init() create socket fail(0x%x)!", unsigned(err));
    }
    m_flags |= FLAG_CREATED;
    if (!SetKeepAlive()) {
        int err = WSAGetLastError();
        Release();
        return ZRet(ZFAIL, "TCPClient::Init() set keepalive fail(0x%x)!", unsigned(err));
    }
    if (m_socket.Connect(&m_server, sizeof m_server, m_connectTimeoutMs) != 0) {
        int err = WSAGetLastError();
        Release();
        return ZRet(ZFAIL, "TCPClient::Init() connect fail(0x%x)!", unsigned(err));
    }
    m_flags |= FLAG_CONNECTED;
    if (!StartReceiveThread()) {
        Release();
        return ZRet(ZFAIL, "TCPClient::Init() Create main thread fail!");
    }
    if (m_worker) m_worker->PostConnectionEvent(TRANSPORT_CONNECTED, 0);
    m_flags |= FLAG_THREAD;
    return 0;
}

int TCPClient::SendLocked(const void* buffer, int len, uint64_t deadline) {
    SOCKET s = m_socket.GetSocket();
    if (s == INVALID_SOCKET) return 0;
    const char* p = static_cast<const char*>(buffer);
    int sent = 0;
    while (sent < len) {
        // Never blocking in send itself: only a wait with a deadline may stop here.
        int n = send(s, p + sent, len - sent, MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n == 0) return 0;
        int err = WSAGetLastError();
        if (err == WSAEWOULDBLOCK) {
            if (!WaitWritable(s, deadline)) return -2;
            continue;
        }
        if (err == WSAEINTR) continue;
        Debug("TCPClient::Send() fail! (0x%x)", unsigned(err));
        return -1;
    }
    return 1;
}

int TCPClient::SendWithin(const void* buffer, int len) {
    const uint64_t deadline = platform::DeadlineAfter(SEND_DEADLINE_MS);
    int r = -2;
    if (m_sendLock.Acquire(deadline)) {
        TurnHolder sending{m_sendLock};
        r = SendLocked(buffer, len, deadline);
    }
    if (r == 1) return len;
    if (r != -2) return r;
    // The server has not taken our bytes for the whole deadline: cut, as
    // for a broken stream. Done outside the turn, since closing takes it.
    Debug("TCPClient::Send() fail! (0x%x) no progress within %u ms, connection cut",
          unsigned(WSAETIMEDOUT), unsigned(SEND_DEADLINE_MS));
    Disconnect();
    WSASetLastError(WSAETIMEDOUT);
    return -1;
}

int TCPClient::Send(const void* buffer, int len) {
    if (!buffer || len < 0) return -1;
    return SendWithin(buffer, len);
}

int TCPClient::SendMsg(void* peer, void* msg, int len) {
    if (!msg || len < 0) return -1;
    if (len > MAX_MSG_SIZE) {
        Debug("TCPClient::SendMsg() refused a message of %d bytes (at most %d)", len, MAX_MSG_SIZE);
        return -1;
    }
    // The scrambled copy is as good as the message to a reader of this
    // memory, and messages carry passwords: it is wiped once sent.
    uint8_t copy[MAX_MSG_SIZE];
    std::memcpy(copy, msg, size_t(len));
    if (len > MSG_HEAD_SIZE) {
        uint8_t key = MSG_KEY;
        Encode(copy + MSG_HEAD_SIZE, len - MSG_HEAD_SIZE, key);
    }
    const int sent = SendWithin(copy, len);
    platform::WipeSecret(copy, size_t(len));
    return sent;
}

TCPClient::RecvStep TCPClient::RecvNext(uint8_t** msg, int* len) {
    switch (m_framer.Next(msg, len)) {
    case MsgFramer::Status::Message:
        return RecvStep::Message;
    case MsgFramer::Status::TooLong:
        Debug("TCPClient::RecvNext() message head announces more than %d bytes", MAX_MSG_SIZE);
        return RecvStep::TooLong;
    case MsgFramer::Status::NeedMore:
        break;
    }
    SOCKET s = m_socket.GetSocket();
    if (s == INVALID_SOCKET) return RecvStep::Ended;
    int n = recv(s, m_framer.WritePtr(), int(m_framer.WriteSpace()), 0);
    if (n > 0) {
        m_framer.Commit(size_t(n));
        return RecvStep::Read;
    }
    if (n == 0) return RecvStep::Ended;
    int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK) return RecvStep::Idle;
    if (err == WSAEINTR) return RecvStep::Interrupted;
    // A failed read is logged under RecvMsg's name, the text the transport
    // has always written for it and the one log readers search for.
    Debug("TCPClient::RecvMsg() recv fail! ( 0x%x )", unsigned(err));
    if (err == WSAECONNABORTED || err == WSAECONNRESET) return RecvStep::Reset;
    if (err == WSANOTINITIALISED) return RecvStep::Ended;
    return RecvStep::Failed;
}

int TCPClient::RecvMsg(uint8_t* buf) {
    if (m_socket.GetSocket() == INVALID_SOCKET) return 0;
    for (;;) {
        uint8_t* msg;
        int len;
        switch (RecvNext(&msg, &len)) {
        case RecvStep::Message:
            std::memcpy(buf, msg, size_t(len));
            return len;
        case RecvStep::Read:
        case RecvStep::Interrupted:
            continue;
        case RecvStep::Reset:
            CloseSocket();
            return 0;
        case RecvStep::Ended:
        case RecvStep::TooLong:
            return 0;
        case RecvStep::Idle:
        case RecvStep::Failed:
            return -1;
        }
    }
}

int32_t TCPClient::HandleMessage(void* msg, int len) {
    return m_worker ? m_worker->HandleMessage(msg, len, nullptr, this) : 0;
}

int32_t TCPClient::Error(void* peer, int32_t code, const char* text) {
    return ZRet(code, "%s", text ? text : "");
}

int32_t TCPClient::MsgThreadBegin(void* kernel) {
    if (m_worker) m_worker->PostConnectionEvent(TRANSPORT_THREADBEGIN, 0);
    return m_worker ? m_worker->MsgThreadBegin(this) : 0;
}

void TCPClient::MsgThreadEnd(void* kernel) {
    if (m_worker) {
        m_worker->MsgThreadEnd(this);
        m_worker->PostConnectionEvent(TRANSPORT_THREADEND, 0);
    }
}

void TCPClient::ServerCut() {
    if (m_worker) m_worker->PeerCut(nullptr);
    Disconnect();
}

void TCPClient::Disconnect() {
    uint32_t before = m_flags.fetch_and(~uint32_t(FLAG_CREATED | FLAG_CONNECTED));
    if (!(before & (FLAG_CREATED | FLAG_CONNECTED))) return;
    if (m_recvRunning.load() && !OnReceiveThread()) {
        // The receive thread may be inside recv on this socket: wake it and
        // let it close the socket as it ends.
        std::lock_guard<std::mutex> closing(m_closeLock);
        m_socket.ShutDown(SD_BOTH);
        return;
    }
    CloseSocket();
}

void TCPClient::Release() {
    Disconnect();
    if (m_flags.fetch_and(~uint32_t(FLAG_THREAD)) & FLAG_THREAD) ExitThread();
}

void TCPClient::Wait_Release() {
    Disconnect();
    m_flags.fetch_and(~uint32_t(FLAG_THREAD));
    // Also after a Release that did not wait: the thread must be gone when
    // this returns.
    if (GetHandle() && !OnReceiveThread() && !WaitForExitThread()) StopAndJoin();
}

int32_t TCPClient::Reconnect() {
    if (m_recvRunning.load()) return ZRet(ZFAIL, "TCPClient::Reconnect() connect fail!");
    CloseSocket();
    // A new stream: nothing the last one left buffered belongs to it.
    m_framer.Reset();
    m_socket.Init(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!m_socket.IsInit() || m_socket.Connect(&m_server, sizeof m_server, m_connectTimeoutMs) != 0) {
        CloseSocket();
        return ZRet(ZFAIL, "TCPClient::Reconnect() connect fail!");
    }
    return 0;
}

void TCPClient::ReceiveLoop() {
    DWORD idleCheck = kExitCheckMs;
    m_socket.SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, &idleCheck, sizeof idleCheck);
    // Reads are blocking ones that give up after a while, so that the exit
    // events are looked at on an idle connection too (a shut-down of the
    // thread system ends it). They are also looked at once each read's
    // messages are all handed on, never between two of them.
    for (;;) {
        if (m_socket.GetSocket() == INVALID_SOCKET) return;
        uint8_t* msg;
        int len;
        switch (RecvNext(&msg, &len)) {
        case RecvStep::Message:
            // Once the connection is released (by the owner or a handler),
            // nothing more of what is buffered is handed on.
            if (!(m_flags.load() & FLAG_CONNECTED)) return;
            if (HandleMessage(msg, len) != 0) return;
            if (m_framer.Ready()) continue;
            break;
        case RecvStep::Read:
            if (!(m_flags.load() & FLAG_CONNECTED)) return;
            if (m_framer.Ready()) continue;
            break;
        case RecvStep::Interrupted:
            continue;
        case RecvStep::Idle:
            break;
        case RecvStep::Ended:
        case RecvStep::Reset:
        case RecvStep::TooLong:
        case RecvStep::Failed:
            return;
        }
        if (ICanExit()) return;
    }
}

int32_t TCPClient::Run(void* arg) {
    m_recvThreadId = GetCurrentThreadId();
    // A worker that refuses to begin gets no cut notice; any other way out,
    // an exception included, ends with PeerCut.
    bool begun = true;
    try {
        begun = MsgThreadBegin(this) == 0;
        if (begun) ReceiveLoop();
    } catch (...) {
        Debug("TCPClient::Run() Fail,LastError : %d", int(GetLastError()));
    }
    // The cut notice goes out however the loop ended.
    if (begun) {
        try {
            if (m_worker) m_worker->PeerCut(nullptr);
        } catch (...) {
            Debug("TCPClient::Run() Fail,LastError : %d", int(GetLastError()));
        }
    }
    m_flags.fetch_and(~uint32_t(FLAG_CREATED | FLAG_CONNECTED));
    CloseSocket();
    m_framer.Reset();
    m_recvRunning = false;
    try {
        MsgThreadEnd(this);
    } catch (...) {
        Debug("TCPClient::Run() Fail,LastError : %d", int(GetLastError()));
    }
    m_recvThreadId = 0;
    CleanUp();
    return 0;
}

}  // namespace ZNet2
