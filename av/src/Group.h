// The peers of the local endpoint and the sending of frames to them.
//
// CGroup's send thread takes the coded frames the session queued and sends
// each to every connected peer: directly, or through the relay server in 'Q'
// packets of up to three targets each. Its connection check, run by the
// endpoint's timer every 1500 ms, walks each peer from "connecting" to
// "connected": direct attempts first, then attempts ordered by the server
// with port guessing, and finally relaying.
//
// Peers are matched by the addresses the relay server gave; nothing else
// authenticates a peer.
//
// Lock order: the list lock, then a peer's own locks, then the endpoint's
// send lock (a leaf).
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "Buffer.h"
#include "VideoWnd.h"
#include "transport/PeerInterface.h"

#include "platform/Kernel.h"

#include <memory>
#include <vector>

namespace dravel {

class CLocal;

constexpr uint32_t kOutgoingRingSize = 0xF00000;
constexpr uint32_t kRelayPayloadMax = 8171;

class CPeer {
public:
    CPeer();
    virtual ~CPeer();
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // Creates the peer's child video window; null (and nothing kept) unless
    // every argument is given.
    HWND Create(HINSTANCE instance, HWND parent, const RECT& rect, uint32_t userId,
                const BITMAPINFOHEADER* format, CLocal* owner);
    // State 3 tells the game module (WM_AVNOTIFY 11 with the user id).
    void SetState(int state);
    int State();
    DWORD SendBits();

    std::unique_ptr<CVideoWnd> m_window;
    HWND m_parent = nullptr;
    bool m_connectedInternal = false;
    bool m_awaitsFormat = true;
    uint32_t m_userId = 0;
    PlayerID m_external;
    PlayerID m_internal;
    CLocal* m_owner = nullptr;
    int m_directTries = 0;
    int m_relayTries = 0;
    uint8_t m_format[44] = {};
    bool m_relayed = false;

private:
    CRITICAL_SECTION m_stateLock;
    int m_state = 0;
    CRITICAL_SECTION m_sendLock;
    DWORD m_sendBits = 3;
};

class DRAVEL_API CGroup {
public:
    explicit CGroup(CLocal* owner);
    virtual ~CGroup();
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    bool Start();
    bool Add(uint32_t userId, CPeer* peer);
    bool Remove(uint32_t userId);
    bool RemoveAll();
    bool PutOutgoing(const void* record, uint32_t length);
    // Hands a decoded record to the window of its sender.
    bool DeliverDecoded(const uint8_t* record, uint32_t length);

    // A connect order from the relay server: a listed peer that is not
    // connected takes the addresses and goes to punching (2). False, with
    // nothing changed, for an unknown or a connected peer.
    bool TakeOrder(uint32_t userId, const PlayerID& external, const PlayerID& internal);
    bool SetState(uint32_t userId, int state);
    int StateOf(uint32_t userId);
    bool IsStarted(uint32_t userId) { return StateOf(userId) == 3; }
    // Whether frames to the peer go through the relay server.
    bool IsRelayed(uint32_t userId);
    bool StoreFormat(uint32_t userId, const uint8_t* format);
    bool FormatOf(uint32_t userId, uint8_t* format);
    bool IsListed(uint32_t userId);
    HWND WindowOf(uint32_t userId);
    // Where the peer is reached: its internal PlayerID when it connected
    // there, else its external one (unassigned when unknown).
    PlayerID AddressOf(uint32_t userId);
    // The listed user whose external or internal PlayerID is `id`, or 0.
    uint32_t UserAt(const PlayerID& id);
    // The listed user whose external or internal binary address is
    // `binaryAddress`, whatever the port, or 0. The first in list order when
    // several peers share the address (players behind one NAT).
    uint32_t UserAtAddress(uint32_t binaryAddress);
    // A transport connection from `id` is up: that peer is connected (3).
    bool MarkConnected(const PlayerID& id);
    // A connection from `id` was lost or closed: hide, repaint the parent,
    // back to state 1 with both counters 0.
    bool MarkLost(const PlayerID& id);

    // Runs by the endpoint's timer every 1500 ms while the endpoint is started.
    void ConnectionCheck();
    // One round of the send thread: takes one record and sends it. False
    // when there was none.
    bool SendRound();
    size_t PeerCount();

private:
    static DWORD SendThread(LPVOID self);
    CPeer* FindLocked(uint32_t userId);
    void AttemptsLocked(CPeer& peer, int count);
    void SendRelayed(const std::vector<uint32_t>& targets, const uint8_t* payload, uint32_t length);

    CLocal* m_owner;
    CRITICAL_SECTION m_groupLock;
    bool m_stopping = true;
    CRITICAL_SECTION m_listLock;
    std::vector<CPeer*> m_peers;
    CBuffer m_ring;
    HANDLE m_stop = nullptr;
    HANDLE m_work = nullptr;
    HANDLE m_thread = nullptr;
    std::vector<uint8_t> m_relay;
    std::vector<uint8_t> m_copy;
};

}  // namespace dravel
