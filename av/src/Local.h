// CLocal: the local endpoint. Owns the transport, the media session, the
// local video window and the peer group, with a receive thread (which
// dispatches every packet outside the send lock) and a timer thread (the
// group's connection check every 1500 ms).
//
// Packets from the relay server ('I', 'L', 'N', 'P', 'Q') count only when
// they come from the relay's PlayerID; a direct 'S', 'T' or 'O' only when its
// sender id is the user at the sending PlayerID; inside a 'Q' the embedded
// sender must be the 'Q' sender.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "Group.h"
#include "Session.h"
#include "VideoWnd.h"
#include "transport/PeerInterface.h"

#include "platform/Kernel.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

// Tests: when set, endpoints and groups start no receive, timer or send
// threads; the test runs PumpOnce, RunConnectionCheck and SendRound itself.
DRAVEL_API void SetManualPumping(bool on);
DRAVEL_API bool ManualPumping();
// Tests: when set, endpoints start no timer thread; the test runs
// RunConnectionCheck itself at the points it chooses, so how many checks a
// peer gets depends on the test's steps and not on how fast the machine is.
DRAVEL_API void SetManualConnectionChecks(bool on);
DRAVEL_API bool ManualConnectionChecks();

class DRAVEL_API CLocal {
public:
    CLocal();
    ~CLocal();
    CLocal(const CLocal&) = delete;
    CLocal& operator=(const CLocal&) = delete;

    // The creation of the endpoint; 1 when it started, else the state (0).
    int Create(HINSTANCE instance, HWND parent, const RECT& rect, DWORD localId, const char* server, WORD port);

    HWND LocalWindowHandle();
    uint32_t LocalId() const { return m_localId; }
    int State();

    // ---- The facade's operations ----
    HWND CreatePeer(HINSTANCE instance, HWND parent, const RECT& rect, DWORD peerId);
    BOOL ClosePeer(DWORD peerId);
    BOOL CloseAllPeer();
    BOOL IsPeerStart(DWORD peerId);
    BOOL SetLocalVideoStatus(DWORD status);
    BOOL SetPeerVideoStatus(DWORD peerId, DWORD status);
    HWND OpenVideoWindow(HINSTANCE instance, HWND parent, const RECT& rect, int number);

    // ---- For the session ----
    void ShowLocalFrame(const uint8_t* record, uint32_t length);
    void QueueFrame(const uint8_t* record, uint32_t length);

    // ---- For the group (each under the send lock) ----
    bool SendTo(const void* data, size_t length, int priority, int reliability, const PlayerID& to);
    bool SendToServer(const void* data, size_t length, int priority, int reliability);
    void Punch(const PlayerID& to, const void* data, size_t length);
    void ConnectTo(const PlayerID& to);
    const uint8_t* Format44();
    void DropDecoder(uint32_t userId);

    // ---- Dispatch ----
    void Dispatch(const PlayerID& from, const uint8_t* data, size_t length);
    // One receive round: every packet waiting, dispatched. Returns how many.
    int PumpOnce();
    void RunConnectionCheck();

    CGroup* Group() { return m_group.get(); }
    CAVSession* Session() { return m_session.get(); }
    CVideoWnd* LocalWindow() { return m_localWnd.get(); }
    CVideoWnd* ExtraWindow() { return m_extraWnd.get(); }
    PlayerID ServerId() const { return m_server; }
    PlayerID ExternalId() const { return m_external; }
    PlayerID InternalId() const { return m_internal; }

private:
    static DWORD ReceiveThread(LPVOID self);
    static DWORD TimerThread(LPVOID self);
    void SetState(int state);
    void HandleMedia(const MediaHeader& header, const uint8_t* packet, uint32_t length);
    void HandleOrder(const uint8_t* data, size_t length, bool guessPorts);
    void StopThread(HANDLE& thread, HANDLE& stop, const char* name);

    CRITICAL_SECTION m_sendLock;
    CRITICAL_SECTION m_stateLock;
    CRITICAL_SECTION m_windowLock;
    PlayerID m_server;
    int m_state = 0;
    std::atomic<uint32_t> m_localId{0};
    PlayerID m_external;
    PlayerID m_internal;
    std::unique_ptr<PeerInterface> m_peer;
    std::unique_ptr<CAVSession> m_session;
    std::unique_ptr<CGroup> m_group;
    std::unique_ptr<CVideoWnd> m_localWnd;
    std::unique_ptr<CVideoWnd> m_extraWnd;
    HANDLE m_receiveThread = nullptr, m_receiveStop = nullptr;
    HANDLE m_timerThread = nullptr, m_timerStop = nullptr;
    std::vector<uint8_t> m_videoRecord;  // header + decoded picture
    std::vector<uint8_t> m_audioRecord;  // header + 960 bytes of PCM
    std::string m_serverText;
    WORD m_serverPort = 0;
    HWND m_parent = nullptr;
    RECT m_rect{};
};

}  // namespace dravel
