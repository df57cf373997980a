/*
 * Runs the local endpoint: it starts the transport, the media session, the local video window and
 * the peer group, then tracks its own state from 0 to 3. State goes to 1 when the server connect
 * is issued, to 2 once the server accepts and the hello is sent, and to 3 when the server's hello
 * reply gives the external address. The receive thread drains the transport and routes each packet
 * through Dispatch to the group, the session or the windows. The timer thread drives the group's
 * connection check. Sends and receives share one send lock, which is never held during dispatch.
 */
#include "Local.h"

#include "AVPacket.h"
#include "DvlLog.h"

#include "platform/Clock.h"
#include "platform/User.h"

#include <cstring>

namespace dravel {

namespace {

// Stopping a thread sets its event, waits this long, logs, then waits without limit.
constexpr DWORD kStopWaitMs = 3000;
// This is the timer loop's wait between connection checks, so a check runs only after a full
// period with no stop.
constexpr DWORD kCheckPeriodMs = 1500;
constexpr size_t kServerTextMax = 50;
// How long teardown waits for the relay server (and connected peers) to
// acknowledge the goodbye: a reachable server does within a round trip or
// two, so the wait ends as soon as it has 'J'; one that has not answered by
// then is taken as gone. A shorter wait lets the forced close overtake 'J'.
constexpr unsigned int kLeaveWaitMs = 1000;

// These are process-wide switches read at Create, so they affect endpoints created after they are
// set.
std::atomic<bool> g_manualPumping{false};
std::atomic<bool> g_manualChecks{false};

}  // namespace

void SetManualPumping(bool on) { g_manualPumping = on; }
bool ManualPumping() { return g_manualPumping; }
void SetManualConnectionChecks(bool on) { g_manualChecks = on; }
bool ManualConnectionChecks() { return g_manualChecks; }

CLocal::CLocal() {
    InitializeCriticalSection(&m_sendLock);
    InitializeCriticalSection(&m_stateLock);
    InitializeCriticalSection(&m_windowLock);
}

// Teardown runs in order: state 0 first, so QueueFrame and RunConnectionCheck go idle. The threads
// are stopped before the session and windows they use are released. The leave message goes out
// before the group and the transport are gone.
CLocal::~CLocal() {
    SetState(0);
    StopThread(m_timerThread, m_timerStop, "timer");
    StopThread(m_receiveThread, m_receiveStop, "receive");
    if (m_session) m_session->Stop();
    m_session.reset();
    EnterCriticalSection(&m_windowLock);
    m_extraWnd.reset();
    LeaveCriticalSection(&m_windowLock);
    m_localWnd.reset();
    if (m_localId) {
        // The goodbye goes only if an id was ever set, and it goes while the transport still
        // exists.
        const auto leave = BuildIdOnly(AV_LEAVE, m_localId);
        SendToServer(leave.data(), leave.size(), HIGH_PRIORITY, RELIABLE);
    }
    SetState(0);
    m_group.reset();
    m_videoRecord.clear();
    m_audioRecord.clear();
    if (m_peer) {
        EnterCriticalSection(&m_sendLock);
        // Disconnect may wait up to kLeaveWaitMs for the goodbye to be acknowledged. It and the
        // reset run under the send lock, so no SendTo is in progress on the transport meanwhile.
        m_peer->Disconnect(kLeaveWaitMs);
        m_peer.reset();
        LeaveCriticalSection(&m_sendLock);
    }
    m_localId = 0;
    DeleteCriticalSection(&m_windowLock);
    DeleteCriticalSection(&m_stateLock);
    DeleteCriticalSection(&m_sendLock);
}

void CLocal::StopThread(HANDLE& thread, HANDLE& stop, const char* name) {
    if (thread) {
        SetEvent(stop);
        // Every loop waits on its stop event and every blocking call it makes
        // is bounded, so the thread ends; a slow one is waited for, never
        // ended by force (that could leave a lock held).
        if (WaitForSingleObject(thread, kStopWaitMs) == WAIT_TIMEOUT) {
            DvlLog("CLocal: %s thread still busy after %u ms, waiting on\n", name, kStopWaitMs);
            WaitForSingleObject(thread, INFINITE);
        }
        CloseHandle(thread);
        thread = nullptr;
    }
    // The stop event is closed even when no thread was created. Both handles end null, so a second
    // call does nothing.
    if (stop) CloseHandle(stop);
    stop = nullptr;
}

int CLocal::State() {
    EnterCriticalSection(&m_stateLock);
    const int s = m_state;
    LeaveCriticalSection(&m_stateLock);
    return s;
}

void CLocal::SetState(int state) {
    EnterCriticalSection(&m_stateLock);
    m_state = state;
    LeaveCriticalSection(&m_stateLock);
}

HWND CLocal::LocalWindowHandle() { return m_localWnd ? m_localWnd->m_hWnd : nullptr; }

int CLocal::Create(HINSTANCE instance, HWND parent, const RECT& rect, DWORD localId, const char* server, WORD port) {
    // This returns the current state, creating nothing, when the endpoint is not in state 0 or an
    // argument is missing.
    if (State() != 0 || !instance || !parent || !localId) return State();
    m_localId = localId;
    if (!server) return State();
    if (port == 0) return 0;
    m_serverPort = port;
    // The server name is copied up to 50 characters; a longer name is cut there.
    m_serverText.assign(server, strnlen(server, kServerTextMax));

    m_peer = GetPeerInterface();
    if (m_peer) {
        m_peer->SetMTUSize(1200);
        // On a failed start the transport is dropped. The endpoint still builds its session,
        // window and group, but every send then returns false.
        if (!m_peer->Initialize(9, 0, 5)) {
            DvlLog("CLocal::Create: the transport cannot start\n");
            m_peer.reset();
        }
    }
    if (m_peer) {
        m_peer->SetMaximumIncomingConnections(9);
        // A name that does not resolve is only logged; creation goes on.
        if (!m_peer->Resolve(m_serverText.c_str(), m_serverPort, &m_server)) {
            DvlLog("CLocal::Create: %s does not resolve\n", m_serverText.c_str());
        }
        m_internal = m_peer->GetInternalID(m_server);
    }
    // Under manual pumping no receive thread exists and the test calls PumpOnce.
    if (!ManualPumping()) {
        m_receiveStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_receiveThread = CreateThread(nullptr, 0, &CLocal::ReceiveThread, this, 0, nullptr);
    }
    m_parent = parent;
    m_rect = rect;

    m_session = std::make_unique<CAVSession>(this);
    // A session that fails to start is dropped. The window format then comes from a default codec
    // header.
    if (!m_session->Start()) m_session.reset();

    const BITMAPINFOHEADER format = m_session ? m_session->GetFormat() : CCodec().FormatHeader();
    auto window = std::make_unique<CVideoWnd>();
    // The local window takes number -1, which never matches a peer id or an extra window's number
    // of at least 1.
    if (window->Create(instance, parent, rect, format, kWindowRingSize, -1)) m_localWnd = std::move(window);
    bool captureRuns = false;
    // The capture's own preview stays hidden: the local window shows the picture.
    if (m_localWnd && m_session) captureRuns = m_session->StartPreview(nullptr, rect);

    // Each buffer is sized for one header plus one decoded frame. HandleMedia checks these exact
    // sizes before decoding into them.
    m_videoRecord.assign(kMediaHeaderSize + kImageSize, 0);
    m_audioRecord.assign(kMediaHeaderSize + kSpeechPcmBytes, 0);

    auto group = std::make_unique<CGroup>(this);
    // The group is kept only when Start succeeds. Without it, peers cannot be created and media is
    // ignored.
    if (group->Start()) m_group = std::move(group);

    // Whatever the capture back end, the module hears when capture runs.
    if (captureRuns && m_localWnd) m_localWnd->Notify(AV_NOTIFY_CAPTURE_STARTED, 0);

    // State 1 is set before the connect, so an accept that arrives at once finds state 1 and moves
    // it to 2.
    SetState(1);
    if (m_peer) {
        EnterCriticalSection(&m_sendLock);
        m_peer->Connect(m_serverText.c_str(), m_serverPort);
        LeaveCriticalSection(&m_sendLock);
    }
    if (!ManualPumping() && !ManualConnectionChecks()) {
        m_timerStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_timerThread = CreateThread(nullptr, 0, &CLocal::TimerThread, this, 0, nullptr);
        // With the timer thread wanted, success depends only on that thread starting.
        return m_timerThread ? 1 : 0;
    }
    return 1;
}

// ---- Threads -----------------------------------------------------------------------

DWORD CLocal::ReceiveThread(LPVOID self) {
    auto* l = static_cast<CLocal*>(self);
    while (WaitForSingleObject(l->m_receiveStop, 1) == WAIT_TIMEOUT) l->PumpOnce();
    return 0;
}

DWORD CLocal::TimerThread(LPVOID self) {
    auto* l = static_cast<CLocal*>(self);
    while (WaitForSingleObject(l->m_timerStop, kCheckPeriodMs) == WAIT_TIMEOUT) l->RunConnectionCheck();
    return 0;
}

void CLocal::RunConnectionCheck() {
    // Checks run only at state 3, after the server has told this endpoint its external address.
    if (State() == 3 && m_group) m_group->ConnectionCheck();
}

int CLocal::PumpOnce() {
    if (!m_peer) return 0;
    int n = 0;
    for (;;) {
        EnterCriticalSection(&m_sendLock);
        // The transport is entered only under the send lock. Each packet is handed back under the
        // same lock after dispatch.
        Packet* p = m_peer->Receive();
        LeaveCriticalSection(&m_sendLock);
        if (!p) break;
        // Dispatch runs outside the send lock: it takes the group's list
        // lock, which the send thread holds while it takes the send lock.
        Dispatch(p->playerId, p->data, p->length);
        EnterCriticalSection(&m_sendLock);
        m_peer->DeallocatePacket(p);
        LeaveCriticalSection(&m_sendLock);
        ++n;
    }
    return n;
}

// ---- Sending -----------------------------------------------------------------------

bool CLocal::SendTo(const void* data, size_t length, int priority, int reliability, const PlayerID& to) {
    EnterCriticalSection(&m_sendLock);
    // This returns false with no transport, without calling it.
    const bool ok = m_peer && m_peer->Send(data, static_cast<int>(length), priority, reliability, 0, to, false);
    LeaveCriticalSection(&m_sendLock);
    return ok;
}

bool CLocal::SendToServer(const void* data, size_t length, int priority, int reliability) {
    return SendTo(data, length, priority, reliability, m_server);
}

void CLocal::Punch(const PlayerID& to, const void* data, size_t length) {
    // An unknown address is skipped. The packet is sent through the transport's advertise call to
    // the address written as text.
    if (to == UNASSIGNED_PLAYER_ID) return;
    const std::string host = AddressToText(to.binaryAddress);
    EnterCriticalSection(&m_sendLock);
    if (m_peer) m_peer->AdvertiseSystem(host.c_str(), to.port, data, static_cast<int>(length));
    LeaveCriticalSection(&m_sendLock);
}

void CLocal::ConnectTo(const PlayerID& to) {
    if (to == UNASSIGNED_PLAYER_ID) return;
    const std::string host = AddressToText(to.binaryAddress);
    EnterCriticalSection(&m_sendLock);
    if (m_peer) m_peer->Connect(host.c_str(), to.port);
    LeaveCriticalSection(&m_sendLock);
}

const uint8_t* CLocal::Format44() {
    // Without a session, callers get a zero-filled format that stays valid for the whole run.
    static const uint8_t kNone[kFormatBytes] = {};
    return m_session ? m_session->Format44() : kNone;
}

void CLocal::DropDecoder(uint32_t userId) {
    if (m_session) m_session->DropDecoder(userId);
}

// ---- Dispatch ----------------------------------------------------------------------

void CLocal::Dispatch(const PlayerID& from, const uint8_t* data, size_t length) {
    if (!data || length == 0) return;
    // The server match requires an assigned server id, so a sender with the unassigned id never
    // counts as the server.
    const bool fromServer = from == m_server && m_server != UNASSIGNED_PLAYER_ID;
    switch (data[0]) {
    case AV_MEDIA: {
        MediaHeader h;
        if (!m_group || !ParseMedia(data, length, &h)) return;
        // The sender id in the header must equal the user listed at the sending address. An
        // unlisted address yields 0, which never matches a nonzero sender.
        if (h.senderId == 0 || m_group->UserAt(from) != h.senderId) return;
        HandleMedia(h, data, static_cast<uint32_t>(length));
        return;
    }
    case AV_FORMAT: {
        const uint8_t* format;
        uint32_t sender;
        if (!m_group || !ParseFormat(data, length, &format, &sender)) return;
        if (sender == 0 || m_group->UserAt(from) != sender) return;
        m_group->StoreFormat(sender, format);
        return;
    }
    case AV_RELAY: {
        RelayPacket q;
        // Relayed packets count only from the server. The payload's own sender id must equal the
        // relay's sender, and empty payloads are dropped.
        if (!fromServer || !m_group || !ParseRelay(data, length, &q) || q.payloadLength == 0) return;
        if (q.payload[0] == AV_MEDIA) {
            MediaHeader h;
            if (ParseMedia(q.payload, q.payloadLength, &h) && h.senderId == q.senderId && h.senderId != 0) {
                HandleMedia(h, q.payload, q.payloadLength);
            }
        } else if (q.payload[0] == AV_FORMAT) {
            const uint8_t* format;
            uint32_t sender;
            if (ParseFormat(q.payload, q.payloadLength, &format, &sender) && sender == q.senderId) {
                m_group->StoreFormat(sender, format);
            }
        }
        return;
    }
    case ID_CONNECTION_REQUEST_ACCEPTED:
        if (fromServer) {
            {
                EnterCriticalSection(&m_sendLock);
                // The internal address is read again now that the server link is up, and the hello
                // carries it.
                if (m_peer) m_internal = m_peer->GetInternalID(m_server);
                LeaveCriticalSection(&m_sendLock);
            }
            const auto hello = BuildHello(m_localId, m_internal);
            SendToServer(hello.data(), hello.size(), HIGH_PRIORITY, RELIABLE);
            SetState(2);
        } else if (m_group) {
            m_group->MarkConnected(from);
        }
        return;
    case ID_NEW_INCOMING_CONNECTION:
        if (m_group && !fromServer) m_group->MarkConnected(from);
        return;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST: {
        // From a packet of 9 bytes or more, the PlayerID after the type byte names the lost
        // connection. A shorter packet means the sender itself.
        const PlayerID gone = length >= 9 ? GetPlayerID(data + 1) : from;
        if (m_group) m_group->MarkLost(gone);
        return;
    }
    case ID_ADVERTISE_SYSTEM:
        DvlLog("收到穿墙包%s, %s\n", "CLocal::HandleOtherPacket", from.ToString().c_str());
        return;
    case AV_HELLO_REPLY: {
        PlayerID external;
        if (!fromServer || !ParseHelloReply(data, length, &external)) return;
        // The external address is what HandleOrder compares against a peer's to detect a shared
        // NAT. State 3 turns on checks and frame queueing.
        m_external = external;
        SetState(3);
        return;
    }
    case AV_CONNECT_ORDER:
    case AV_CONNECT_ORDER_GUESS:
        if (fromServer) HandleOrder(data, length, data[0] == AV_CONNECT_ORDER_GUESS);
        return;
    case AV_KEEP_ALIVE: {
        uint32_t addressed;
        // A keep-alive is answered only when addressed to this endpoint. The answer carries the
        // local id and the current tick count.
        if (!fromServer || !ParseKeepAlive(data, length, &addressed) || addressed != m_localId) return;
        const auto answer = BuildPair(AV_KEEP_ALIVE, m_localId, GetTickCount());
        SendToServer(answer.data(), answer.size(), MEDIUM_PRIORITY, RELIABLE);
        return;
    }
    default:
        // 'O' changes nothing here; everything else is not ours.
        return;
    }
}

void CLocal::HandleOrder(const uint8_t* data, size_t length, bool guessPorts) {
    ConnectOrder order;
    if (!m_group || !ParseConnectOrder(data, length, &order)) return;
    // An order for a peer already connected is a late answer to an earlier
    // request: it must not send a working connection back to punching (the
    // transport reports no second connect to the same address, so the peer
    // would end up relayed).
    if (!m_group->TakeOrder(order.peerId, order.external, order.internal)) return;
    // A plain order punches both of the peer's addresses first, so a return path exists before any
    // connect.
    if (!guessPorts) {
        const auto punch = BuildIdOnly(AV_PUNCH, m_localId);
        Punch(order.external, punch.data(), punch.size());
        Punch(order.internal, punch.data(), punch.size());
        // Behind the same NAT (same external address) the peer's LAN address
        // is the one to try first.
        if (order.external.binaryAddress == m_external.binaryAddress) {
            ConnectTo(order.internal);
        } else {
            const auto request = BuildPair(AV_CONNECT_REQUEST, m_localId, order.peerId);
            SendToServer(request.data(), request.size(), HIGH_PRIORITY, RELIABLE);
        }
        return;
    }
    DvlLog("%s 服务器发出命令要求连接终端（%u %s）！\n", "CLocal::HandleOtherPacket", order.peerId,
           order.external.ToString().c_str());
    for (int i = 0; i < 10; ++i) {
        // Ports are guessed at triangular offsets 0, 1, 3, 6, … 45. For example, external port
        // 5000 gives 5000, 5001, 5003, 5006 and so on up to 5045. The 16-bit cast wraps near
        // 65535.
        ConnectTo(PlayerID{order.external.binaryAddress, static_cast<uint16_t>(order.external.port + i * (i + 1) / 2)});
    }
    DvlLog("%s 服务器发出命令要求连接终端（%u %s）！\n", "CLocal::HandleOtherPacket", order.peerId,
           order.internal.ToString().c_str());
    // The internal address is tried last in guess mode, for a peer on the same LAN.
    ConnectTo(order.internal);
}

void CLocal::HandleMedia(const MediaHeader& header, const uint8_t* packet, uint32_t length) {
    if (!m_session || !m_group) return;
    const uint8_t* payload = packet + kMediaHeaderSize;
    const uint32_t payloadLength = length - kMediaHeaderSize;
    if (header.mediaKind == MEDIA_AUDIO) {
        // Speech decodes into the PCM area after the header. The header is then rewritten with the
        // full record length and the current tick.
        if (m_audioRecord.size() != kMediaHeaderSize + kSpeechPcmBytes ||
            !m_session->DecodeSpeech(header.senderId, payload, payloadLength, m_audioRecord.data() + kMediaHeaderSize)) {
            return;
        }
        MediaHeader h = header;
        h.totalLength = static_cast<uint32_t>(m_audioRecord.size());
        h.tick = GetTickCount();
        WriteMediaHeader(m_audioRecord.data(), h);
        // No audio device is opened in this build: the speech ends here.
        (void)m_session->WaveOut();
        return;
    }
    if (header.mediaKind != MEDIA_VIDEO || header.senderId == 0) return;
    // Only listed peers get a decoder.
    uint8_t format[kFormatBytes];
    // The sender must be listed and have a stored format, or no decoder is made.
    if (!m_group->FormatOf(header.senderId, format)) return;
    if (m_videoRecord.size() != kMediaHeaderSize + kImageSize) return;
    const int out = m_session->DecodeVideo(header.senderId, format, header.sequence, payload,
                                           static_cast<int>(payloadLength), m_videoRecord.data() + kMediaHeaderSize);
    // A negative result is a decode failure and is logged. Zero means no picture came out of this
    // packet, so nothing is shown.
    if (out < 0) {
        DvlLog("解码失败%s, nPacketSize:%d\n", "CLocal::HandleVideoPacket", static_cast<int>(length));
        return;
    }
    if (out == 0) return;
    MediaHeader h = header;
    // The record length is the picture bytes plus the header. For example, 1000 decoded bytes give
    // 1000 + kMediaHeaderSize.
    h.totalLength = static_cast<uint32_t>(out) + kMediaHeaderSize;
    h.tick = GetTickCount();
    WriteMediaHeader(m_videoRecord.data(), h);
    m_group->DeliverDecoded(m_videoRecord.data(), h.totalLength);
    EnterCriticalSection(&m_windowLock);
    // The extra window also shows the picture when its number equals the sender's id. The window
    // lock keeps OpenVideoWindow from swapping it meanwhile.
    if (m_extraWnd && m_extraWnd->m_number == static_cast<int>(header.senderId)) {
        m_extraWnd->PutFrame(m_videoRecord.data(), h.totalLength);
    }
    LeaveCriticalSection(&m_windowLock);
}

// ---- Session side ------------------------------------------------------------------

void CLocal::ShowLocalFrame(const uint8_t* record, uint32_t length) {
    if (m_localWnd) m_localWnd->PutFrame(record, length);
    EnterCriticalSection(&m_windowLock);
    // An extra window numbered with the local id mirrors the local picture.
    if (m_extraWnd && m_extraWnd->m_number == static_cast<int>(m_localId)) m_extraWnd->PutFrame(record, length);
    LeaveCriticalSection(&m_windowLock);
}

void CLocal::QueueFrame(const uint8_t* record, uint32_t length) {
    // Frames are queued to peers only at state 3. Earlier frames are dropped.
    if (State() == 3 && m_group) m_group->PutOutgoing(record, length);
}

// ---- Facade ------------------------------------------------------------------------

HWND CLocal::CreatePeer(HINSTANCE instance, HWND parent, const RECT& rect, DWORD peerId) {
    if (!m_group) return nullptr;
    const BITMAPINFOHEADER format = m_session ? m_session->GetFormat() : CCodec().FormatHeader();
    auto* peer = new CPeer;
    HWND hwnd = peer->Create(instance, parent, rect, peerId, &format, this);
    // On success the group owns the peer. If the window or the add fails, the peer is deleted
    // here.
    if (!hwnd || !m_group->Add(peerId, peer)) {
        delete peer;
        return nullptr;
    }
    return hwnd;
}

BOOL CLocal::ClosePeer(DWORD peerId) { return m_group && m_group->Remove(peerId); }
BOOL CLocal::CloseAllPeer() { return m_group && m_group->RemoveAll(); }
BOOL CLocal::IsPeerStart(DWORD peerId) { return m_group && m_group->IsStarted(peerId); }

BOOL CLocal::SetLocalVideoStatus(DWORD status) {
    if (!m_session) return FALSE;
    m_session->SetStatus(status);
    return TRUE;
}

BOOL CLocal::SetPeerVideoStatus(DWORD peerId, DWORD status) {
    if (!m_session || !m_group) return FALSE;
    if (!m_group->IsListed(peerId)) return FALSE;
    const auto packet = BuildPair(AV_VIDEO_STATUS, m_localId, status);
    // The status goes to the peer's connected address: internal when it connected there, else
    // external.
    const PlayerID to = m_group->AddressOf(peerId);
    return SendTo(packet.data(), packet.size(), HIGH_PRIORITY, RELIABLE, to);
}

HWND CLocal::OpenVideoWindow(HINSTANCE instance, HWND parent, const RECT& rect, int number) {
    if (number < 1 || !m_session) return nullptr;
    if (!parent) parent = GetDesktopWindow();
    EnterCriticalSection(&m_windowLock);
    HWND result = nullptr;
    // A window whose number is negative is discarded and built again. Any other existing window is
    // reused, renumbered, reparented and moved.
    if (m_extraWnd && m_extraWnd->m_number < 0) m_extraWnd.reset();
    if (m_extraWnd) {
        m_extraWnd->m_number = number;
        m_extraWnd->SetParentWnd(parent);
        MoveWindow(m_extraWnd->m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        result = m_extraWnd->m_hWnd;
    } else {
        auto window = std::make_unique<CVideoWnd>();
        // A new window takes the session's format and the caller's number. On failure it returns
        // null and keeps nothing.
        if (window->Create(instance, parent, rect, m_session->GetFormat(), kWindowRingSize, number)) {
            m_extraWnd = std::move(window);
            result = m_extraWnd->m_hWnd;
        }
    }
    LeaveCriticalSection(&m_windowLock);
    return result;
}

}  // namespace dravel
