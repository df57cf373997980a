// TCPClient: one lobby connection with its own receive thread.
//
// Model. Init connects and starts the receive thread (an engine thread of
// the owner's thread system, set with SetThreadSystem first). The thread
// reads the stream in large pieces, cuts it into messages in order, and
// hands each, unscrambled, to the worker on that thread (see MsgWorker.h);
// when the stream ends, fails, carries a head over 1440 bytes, a handler
// answers non-zero or the owner releases the connection, it calls PeerCut,
// posts event 3 and leaves the thread system. That cut notice is delivered
// on every path, a handler's exception included.
//
// Sending: any thread may send; each message is written whole under the
// connection's send turn, so messages of two threads never interleave. The
// body is scrambled in a copy; the caller's buffer is left as it was.
//
// Send deadline: a send, its wait for the send turn included, that cannot
// finish within SEND_DEADLINE_MS of the platform clock cuts the connection
// (the usual cut notice and event 3 follow from the receive thread). A
// server that floods requests and never reads the answers therefore blocks
// the receive thread for at most that long, and a request of the window
// thread never waits longer behind it. A connection with nothing to send is
// never cut by the client: a silent server is within the protocol.
//
// Closing: the socket is closed exactly once. While the receive thread runs
// another thread only shuts the socket down (which wakes the receive thread);
// the close itself happens on the receive thread as it ends, or after it was
// joined. Init on a used object first waits for the previous thread to end,
// and the destructor joins the thread, so no receive thread outlives the
// object. Owners still call Wait_Release before deleting their worker.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "ZNet2/MsgFramer.h"
#include "ZNet2/MsgWorker.h"
#include "ZNet2/NetKernel.h"
#include "ZNet2/ZSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ZNet2 {

class OSTRELNET21_API TCPClient : public ClientNetKernel {
public:
    enum : uint32_t { FLAG_CREATED = 1, FLAG_CONNECTED = 2, FLAG_THREAD = 4 };
    // The longest a send may take, from its call until its last byte is in
    // the socket. 15 s: a lobby server reads all the time, so a receive
    // window shut that long means it stopped reading; yet it outlasts TCP's
    // retransmission back-off for a segment lost four times (1+2+4+8 s), so
    // a poor line is not cut, and a frozen lobby window is still short
    // enough for the user to wait out.
    static constexpr DWORD SEND_DEADLINE_MS = 15000;

    explicit TCPClient(MsgWorker* worker);
    ~TCPClient() override;
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // Direct connection with keep-alive (16 s idle, 2 s interval). 0 when
    // connected and the receive thread runs; 0x80004005 (logged) otherwise,
    // with everything made released and the worker not told. Refused on the
    // connection's own receive thread (a handler reconnecting).
    int32_t Init(sockaddr_in& server);

    // Writes len bytes whole: len; 0 without a socket or when nothing could
    // be written; -1 (logged) on error or when the send deadline passed (the
    // connection is then cut).
    int Send(const void* buffer, int len);
    // Sends one message: the body (bytes 4 and up) scrambled in a copy. A
    // message over 1440 bytes is refused (-1, logged); nothing is sent.
    int SendMsg(void* peer, void* msg, int len) override;
    // Reads one framed message into buf (at least 1440 bytes), through the
    // framer the receive thread uses: what a read brings beyond the message
    // stays buffered for the next call. Its length (4 for a head-only
    // message); 0 without a socket, when the stream ended, was reset (the
    // socket is closed then) or announced more than 1440 bytes; -1 on another
    // error, or when a receive time-out set on the socket passed. Only for a
    // connection whose receive thread does not run.
    int RecvMsg(uint8_t* buf);

    virtual int32_t HandleMessage(void* msg, int len);
    int32_t Error(void* peer, int32_t code, const char* text) override;
    void SetData(void* key, void* data) override {}
    void* GetData(void* key) override { return nullptr; }
    using NetKernel::GetData;
    using NetKernel::SetData;

    // Posts event 2, then asks the worker.
    int32_t MsgThreadBegin(void* kernel);
    // Tells the worker, then posts event 3.
    void MsgThreadEnd(void* kernel);

    // worker->PeerCut(null), then Disconnect.
    void ServerCut();
    // Ends the connection (once): clears the created and connected flags and
    // closes the socket, or shuts it down while the receive thread runs.
    void Disconnect();
    void ShutDown(int how) { Disconnect(); }
    // Disconnect, and tells the receive thread to end without waiting.
    void Release();
    // Disconnect, and waits for the receive thread to end.
    void Wait_Release();
    // Exactly Wait_Release; the message is not sent.
    void SendMsg_WaitRelease(void* msg, int len) { Wait_Release(); }

    // Connects the stored server again without a receive thread (no caller
    // in the system). 0, or 0x80004005 (logged).
    int32_t Reconnect();
    int32_t Knock(sockaddr_in& server) { return 0; }

    bool IsInited() const { return m_flags.load() != 0; }
    bool IsConnect() const { return (m_flags.load() & FLAG_CONNECTED) != 0; }
    uint32_t GetLocalIP() const { return m_socket.GetLocalIP(); }
    uint32_t GetFlags() const { return m_flags.load(); }
    SOCKET GetSocket() const { return m_socket.GetSocket(); }

    // The connect time limit (8 s unless a test shortens it).
    void SetConnectTimeout(DWORD ms) { m_connectTimeoutMs = ms; }
    DWORD GetConnectTimeout() const { return m_connectTimeoutMs; }

    // The receive loop (the engine thread's body).
    int32_t Run(void* arg) override;

protected:
    // Waits for a previous receive thread to end, then closes what is left.
    void EndPreviousConnection();
    // Keep-alive with 16 s idle and 2 s interval; false when refused.
    bool SetKeepAlive();
    // Starts the receive thread; false when it cannot be started.
    bool StartReceiveThread();
    // Shuts down and closes the socket under the send lock.
    void CloseSocket();
    bool OnReceiveThread() const;
    // True anywhere inside this connection's receive thread body, its last
    // calls to the worker included. Init there could neither join the thread
    // nor start another on this object, so it is refused.
    bool InsideReceiveThread() const;

    ZSocket m_socket;
    std::atomic<uint32_t> m_flags{0};
    MsgWorker* m_worker;
    sockaddr_in m_server{};

private:
    // The send turn: one sender at a time, waited for with a deadline on
    // the platform clock (a plain mutex cannot give up in time).
    class SendTurn {
    public:
        // False when the turn did not come by `deadline`.
        bool Acquire(uint64_t deadline);
        void Release();

    private:
        std::mutex m_mutex;
        std::condition_variable_any m_free;
        bool m_busy = false;
        int m_waiters = 0;
    };
    struct TurnHolder {
        SendTurn& turn;
        ~TurnHolder() { turn.Release(); }
    };

    // What one step of reading the stream gave.
    enum class RecvStep {
        Message,      // a whole message, unscrambled
        Read,         // bytes came; the next step may hand out messages
        Interrupted,  // a signal cut the read short: read again
        Idle,         // the receive time-out passed with nothing read
        Ended,        // the stream ended (or the socket layer is not set up)
        Reset,        // the peer aborted or reset the connection
        TooLong,      // a head announced more than MAX_MSG_SIZE bytes (logged)
        Failed,       // another read error (logged)
    };
    // The one framer of the connection, under RecvMsg and the receive loop
    // alike: the next whole message buffered (in *msg and *len, valid until
    // the next step), else one read of the socket into the buffer.
    RecvStep RecvNext(uint8_t** msg, int* len);

    // Sends under the turn; cuts the connection when the deadline passes.
    int SendWithin(const void* buffer, int len);
    // 1 when all is written, 0 for a closed peer, -1 on error, -2 when
    // `deadline` passed first.
    int SendLocked(const void* buffer, int len, uint64_t deadline);
    void ReceiveLoop();

    SendTurn m_sendLock;     // one whole message at a time; held while closing
    std::mutex m_closeLock;  // shutdown and close never race each other
    std::atomic<bool> m_recvRunning{false};
    std::atomic<DWORD> m_recvThreadId{0};
    DWORD m_connectTimeoutMs = CONNECT_TIMEOUT_MS;
    MsgFramer m_framer;
};

}  // namespace ZNet2
