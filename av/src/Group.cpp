/*
 * CGroup owns the CPeer list of remote users and an outgoing CBuffer of encoded media records.
 * PutOutgoing queues a record and wakes the send thread; under ManualPumping, the owner drives
 * SendRound instead. Each SendRound takes one record and sends it to every peer in state 3, either
 * directly or through the server in 'Q' relay packets, sending the local format once per
 * connection first. A peer goes to state 1 on Create, to 2 when TakeOrder brings its addresses, to
 * 3 on MarkConnected or when relay rounds run out, and back to 1 on MarkLost; ConnectionCheck
 * drives the attempts between these steps. m_listLock guards the list and the peers' connection
 * fields, while m_groupLock guards only the stopping flag.
 */
#include "Group.h"

#include "AVPacket.h"
#include "DvlLog.h"
#include "Local.h"

#include <algorithm>
#include <cstring>

namespace dravel {

namespace {

// After this wait, the destructor logs and waits with no limit before releasing the events and the
// ring the thread uses.
constexpr DWORD kStopWaitMs = 3000;


// Port p + c(c+1)/2 in 16-bit arithmetic: offsets 0, 1, 3, 6, 10, 15, ...
uint16_t GuessPort(uint16_t port, int c) { return static_cast<uint16_t>(port + c * (c + 1) / 2); }

}  // namespace

// ---- CPeer ----------------------------------------------------------------------

CPeer::CPeer() {
    InitializeCriticalSection(&m_stateLock);
    InitializeCriticalSection(&m_sendLock);
}

// Leaves state 0 and passes this user's id to the owner's DropDecoder, so a deleted peer leaves no
// decoder behind.
CPeer::~CPeer() {
    SetState(0);
    if (m_owner && m_userId) m_owner->DropDecoder(m_userId);
    m_window.reset();
    m_external = UNASSIGNED_PLAYER_ID;
    m_awaitsFormat = true;
    DeleteCriticalSection(&m_sendLock);
    DeleteCriticalSection(&m_stateLock);
}

HWND CPeer::Create(HINSTANCE instance, HWND parent, const RECT& rect, uint32_t userId,
                   const BITMAPINFOHEADER* format, CLocal* owner) {
    // Every argument is required, and CGroup::Add refuses user id 0 anyway. On success the peer is
    // in state 1, and it will be sent the format before its first frame.
    if (!instance || !parent || !userId || !format || !owner) return nullptr;
    m_userId = userId;
    m_owner = owner;
    m_parent = parent;
    auto window = std::make_unique<CVideoWnd>();
    if (!window->Create(instance, parent, rect, *format, kWindowRingSize, -1)) return nullptr;
    m_window = std::move(window);
    SetState(1);
    m_awaitsFormat = true;
    return m_window->m_hWnd;
}

void CPeer::SetState(int state) {
    EnterCriticalSection(&m_stateLock);
    m_state = state;
    LeaveCriticalSection(&m_stateLock);
    // Sent outside m_stateLock, and on every call with state 3, including a repeat for a peer that
    // is already connected.
    if (state == 3 && m_window) m_window->Notify(AV_NOTIFY_PEER_CONNECTED, static_cast<LPARAM>(m_userId));
}

int CPeer::State() {
    EnterCriticalSection(&m_stateLock);
    const int s = m_state;
    LeaveCriticalSection(&m_stateLock);
    return s;
}

// In SendRound, bit 0 decides whether this peer gets frames; the format is sent regardless.
DWORD CPeer::SendBits() {
    EnterCriticalSection(&m_sendLock);
    const DWORD bits = m_sendBits;
    LeaveCriticalSection(&m_sendLock);
    return bits;
}

// ---- CGroup ---------------------------------------------------------------------

CGroup::CGroup(CLocal* owner) : m_owner(owner) {
    InitializeCriticalSection(&m_groupLock);
    InitializeCriticalSection(&m_listLock);
}

CGroup::~CGroup() {
    EnterCriticalSection(&m_groupLock);
    // m_stopping is raised first, so Add, PutOutgoing and DeliverDecoded refuse work while the
    // peers are deleted and the thread stops. The ring is freed only after the thread that takes
    // from it has been waited for.
    m_stopping = true;
    LeaveCriticalSection(&m_groupLock);
    RemoveAll();
    if (m_thread) {
        SetEvent(m_stop);
        if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
            DvlLog("CGroup: send thread still busy after %u ms, waiting on\n", kStopWaitMs);
            WaitForSingleObject(m_thread, INFINITE);
        }
        CloseHandle(m_thread);
    }
    if (m_stop) CloseHandle(m_stop);
    if (m_work) CloseHandle(m_work);
    m_ring.Free();
    DeleteCriticalSection(&m_listLock);
    DeleteCriticalSection(&m_groupLock);
}

bool CGroup::Start() {
    // The copy buffer must be kCopyBufferSize bytes because Take fills up to that. The relay
    // buffer holds one 'Q' head plus the largest payload SendRelayed accepts.
    if (!m_ring.Create(kOutgoingRingSize)) return false;
    m_relay.assign(kRelayHeadSize + kRelayPayloadMax, 0);
    m_copy.assign(kCopyBufferSize, 0);
    // m_stop is manual-reset, so it stays signalled for both the thread's wait and its drain
    // check; m_work is auto-reset, giving one wake per wait. After a false return, the destructor
    // releases whatever was created.
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_work = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_stop || !m_work) return false;
    // With manual pumping no thread starts, and the owner must call SendRound itself.
    if (!ManualPumping()) {
        m_thread = CreateThread(nullptr, 0, &CGroup::SendThread, this, 0, nullptr);
        if (!m_thread) return false;
    }
    EnterCriticalSection(&m_groupLock);
    m_stopping = false;
    LeaveCriticalSection(&m_groupLock);
    return true;
}

DWORD CGroup::SendThread(LPVOID self) {
    auto* g = static_cast<CGroup*>(self);
    // Woken by every queued frame rather than polling each millisecond; the
    // time-out only bounds how long a missed wake could delay a frame.
    const HANDLE events[2] = {g->m_stop, g->m_work};
    for (;;) {
        // Exits on stop or on a failed wait; on work or the 100 ms time-out, it drains the ring.
        // SendRound returns false only once the ring holds under 8 bytes, so a record dropped for
        // its length does not end the drain.
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, 100);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
        while (WaitForSingleObject(g->m_stop, 0) == WAIT_TIMEOUT && g->SendRound()) {
        }
    }
    return 0;
}

// The caller holds m_listLock; returns the first peer with that id.
CPeer* CGroup::FindLocked(uint32_t userId) {
    for (CPeer* p : m_peers) {
        if (p && p->m_userId == userId) return p;
    }
    return nullptr;
}

bool CGroup::Add(uint32_t userId, CPeer* peer) {
    EnterCriticalSection(&m_groupLock);
    const bool stopping = m_stopping;
    LeaveCriticalSection(&m_groupLock);
    // On refusal the group does not take the peer, so the caller still owns it.
    if (stopping || !userId || !peer) return false;
    CPeer* old = nullptr;
    EnterCriticalSection(&m_listLock);
    // A peer with the same id is replaced. The old one is deleted after the lock is released,
    // because its destructor calls into the owner and its window.
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](CPeer* p) { return p && p->m_userId == userId; });
    if (it != m_peers.end()) {
        old = *it;
        m_peers.erase(it);
    }
    m_peers.push_back(peer);
    LeaveCriticalSection(&m_listLock);
    delete old;
    return true;
}

// Returns true whether or not the id was listed.
bool CGroup::Remove(uint32_t userId) {
    CPeer* gone = nullptr;
    EnterCriticalSection(&m_listLock);
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](CPeer* p) { return p && p->m_userId == userId; });
    if (it != m_peers.end()) {
        gone = *it;
        m_peers.erase(it);
    }
    LeaveCriticalSection(&m_listLock);
    delete gone;
    return true;
}

bool CGroup::RemoveAll() {
    EnterCriticalSection(&m_listLock);
    std::vector<CPeer*> gone;
    // The list is swapped out under the lock and the peers are deleted after it, so no peer
    // destructor runs with m_listLock held.
    gone.swap(m_peers);
    LeaveCriticalSection(&m_listLock);
    for (CPeer* p : gone) delete p;
    return true;
}

size_t CGroup::PeerCount() {
    EnterCriticalSection(&m_listLock);
    const size_t n = m_peers.size();
    LeaveCriticalSection(&m_listLock);
    return n;
}

bool CGroup::PutOutgoing(const void* record, uint32_t length) {
    EnterCriticalSection(&m_groupLock);
    const bool stopping = m_stopping;
    LeaveCriticalSection(&m_groupLock);
    // Fails while stopping, or when Put refuses the record because of a wrong length word or no
    // contiguous room; only a queued record wakes the thread.
    if (stopping || !m_ring.Put(record, length)) return false;
    SetEvent(m_work);
    return true;
}

bool CGroup::DeliverDecoded(const uint8_t* record, uint32_t length) {
    EnterCriticalSection(&m_groupLock);
    const bool stopping = m_stopping;
    LeaveCriticalSection(&m_groupLock);
    if (stopping || !record || length < kMediaHeaderSize) return false;
    // Offset 12 of the media header holds the sender's user id. Every listed peer with that id and
    // a window is offered the record, and true means at least one accepted it.
    const uint32_t sender = GetU32(record + 12);
    bool any = false;
    EnterCriticalSection(&m_listLock);
    for (CPeer* p : m_peers) {
        if (p && p->m_userId == sender && p->m_window) any = p->m_window->PutFrame(record, length) || any;
    }
    LeaveCriticalSection(&m_listLock);
    return any;
}

bool CGroup::TakeOrder(uint32_t userId, const PlayerID& external, const PlayerID& internal) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    // A connected peer keeps its addresses and state. Any other peer takes the new addresses and
    // moves to state 2, where ConnectionCheck starts relay-assisted attempts.
    const bool taken = p && p->State() != 3;
    if (taken) {
        p->m_external = external;
        p->m_internal = internal;
        p->SetState(2);
    }
    LeaveCriticalSection(&m_listLock);
    return taken;
}

bool CGroup::IsRelayed(uint32_t userId) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    const bool relayed = p && p->m_relayed;
    LeaveCriticalSection(&m_listLock);
    return relayed;
}

bool CGroup::SetState(uint32_t userId, int state) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    if (p) p->SetState(state);
    LeaveCriticalSection(&m_listLock);
    return p != nullptr;
}

int CGroup::StateOf(uint32_t userId) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    const int s = p ? p->State() : 0;
    LeaveCriticalSection(&m_listLock);
    return s;
}

bool CGroup::StoreFormat(uint32_t userId, const uint8_t* format) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    if (p) std::memcpy(p->m_format, format, kFormatBytes);
    LeaveCriticalSection(&m_listLock);
    return p != nullptr;
}

bool CGroup::FormatOf(uint32_t userId, uint8_t* format) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    if (p) std::memcpy(format, p->m_format, kFormatBytes);
    LeaveCriticalSection(&m_listLock);
    return p != nullptr;
}

bool CGroup::IsListed(uint32_t userId) {
    EnterCriticalSection(&m_listLock);
    const bool listed = FindLocked(userId) != nullptr;
    LeaveCriticalSection(&m_listLock);
    return listed;
}

HWND CGroup::WindowOf(uint32_t userId) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    HWND hwnd = p && p->m_window ? p->m_window->m_hWnd : nullptr;
    LeaveCriticalSection(&m_listLock);
    return hwnd;
}

PlayerID CGroup::AddressOf(uint32_t userId) {
    EnterCriticalSection(&m_listLock);
    CPeer* p = FindLocked(userId);
    // Gives the address that answered in MarkConnected: the internal one if that answered, the
    // external one otherwise. Unlisted users get the unassigned address.
    const PlayerID id = !p ? UNASSIGNED_PLAYER_ID : p->m_connectedInternal ? p->m_internal : p->m_external;
    LeaveCriticalSection(&m_listLock);
    return id;
}

uint32_t CGroup::UserAt(const PlayerID& id) {
    // The unassigned address is refused because peers still waiting for their addresses hold it;
    // the first peer matching either address wins.
    if (id == UNASSIGNED_PLAYER_ID) return 0;
    EnterCriticalSection(&m_listLock);
    uint32_t user = 0;
    for (CPeer* p : m_peers) {
        if (p && (p->m_external == id || p->m_internal == id)) {
            user = p->m_userId;
            break;
        }
    }
    LeaveCriticalSection(&m_listLock);
    return user;
}

uint32_t CGroup::UserAtAddress(uint32_t binaryAddress) {
    // Every peer whose addresses the relay server has not given yet holds the
    // unassigned address: asking for it must not pick one of them.
    if (binaryAddress == UNASSIGNED_PLAYER_ID.binaryAddress) return 0;
    EnterCriticalSection(&m_listLock);
    uint32_t user = 0;
    for (CPeer* p : m_peers) {
        if (p && (p->m_external.binaryAddress == binaryAddress || p->m_internal.binaryAddress == binaryAddress)) {
            user = p->m_userId;
            break;
        }
    }
    LeaveCriticalSection(&m_listLock);
    return user;
}

bool CGroup::MarkConnected(const PlayerID& id) {
    if (id == UNASSIGNED_PLAYER_ID) return false;
    EnterCriticalSection(&m_listLock);
    CPeer* found = nullptr;
    for (CPeer* p : m_peers) {
        if (p && (p->m_external == id || p->m_internal == id)) {
            found = p;
            break;
        }
    }
    if (found) {
        // Records which of the two addresses answered, so AddressOf and SendRound use that one; a
        // direct connection also clears the relay fallback.
        found->m_connectedInternal = found->m_internal == id;
        found->m_relayed = false;
        found->SetState(3);
    }
    LeaveCriticalSection(&m_listLock);
    return found != nullptr;
}

bool CGroup::MarkLost(const PlayerID& id) {
    if (id == UNASSIGNED_PLAYER_ID) return false;
    EnterCriticalSection(&m_listLock);
    CPeer* found = nullptr;
    for (CPeer* p : m_peers) {
        if (p && (p->m_external == id || p->m_internal == id)) {
            found = p;
            break;
        }
    }
    if (found) {
        // The window is hidden, the parent is repainted, and the counters and format flag are
        // reset. ConnectionCheck then retries from state 1, and the format goes out again on
        // reconnection.
        if (found->m_window) found->m_window->PostHide();
        if (found->m_parent) PostMessageA(found->m_parent, WM_PAINT, 0, 0);
        found->SetState(1);
        found->m_directTries = 0;
        found->m_relayTries = 0;
        found->m_relayed = false;
        found->m_awaitsFormat = true;
    }
    LeaveCriticalSection(&m_listLock);
    return found != nullptr;
}

void CGroup::AttemptsLocked(CPeer& peer, int count) {
    // Nothing is tried until the server has supplied the external address. Round c tries the
    // external address at port p + c(c+1)/2 and the internal address once. Count 3 tries external
    // ports p, p+1 and p+3 and the internal address three times; count 0 tries nothing.
    if (peer.m_external == UNASSIGNED_PLAYER_ID) return;
    for (int c = 0; c < count; ++c) {
        m_owner->ConnectTo(PlayerID{peer.m_external.binaryAddress, GuessPort(peer.m_external.port, c)});
        m_owner->ConnectTo(peer.m_internal);
    }
}

void CGroup::ConnectionCheck() {
    const uint32_t localId = m_owner->LocalId();
    EnterCriticalSection(&m_listLock);
    for (CPeer* p : m_peers) {
        if (!p) continue;
        const int state = p->State();
        if (state == 3) continue;
        // State 1 gets up to ten rounds (tries 0 to 9). Each round tells the server this pair is
        // not connected, then tries 1 to 10 guessed ports.
        if (state == 1 && p->m_directTries <= 9) {
            const auto k = BuildPair(AV_NOT_CONNECTED, localId, p->m_userId);
            m_owner->SendToServer(k.data(), k.size(), HIGH_PRIORITY, RELIABLE);
            ++p->m_directTries;
            AttemptsLocked(*p, p->m_directTries);
        } else if (state == 2 && p->m_relayTries <= 10) {
            const auto r = BuildIdOnly(AV_PUNCH, localId);
            m_owner->Punch(p->m_external, r.data(), r.size());
            m_owner->Punch(p->m_internal, r.data(), r.size());
            const auto m = BuildPair(AV_CONNECT_REQUEST, localId, p->m_userId);
            m_owner->SendToServer(m.data(), m.size(), HIGH_PRIORITY, RELIABLE);
            AttemptsLocked(*p, p->m_relayTries);
            ++p->m_relayTries;
        }
        // Once the eleventh relay round has run, the peer is marked relayed and connected in the
        // same call, so frames go through the server from the next SendRound.
        if (p->State() == 2 && p->m_relayTries > 10) {
            p->m_relayed = true;
            p->SetState(3);
        }
    }
    LeaveCriticalSection(&m_listLock);
}

void CGroup::SendRelayed(const std::vector<uint32_t>& targets, const uint8_t* payload, uint32_t length) {
    if (targets.empty()) return;
    // A payload over the limit would not fit m_relay, so it is logged and dropped for every
    // target.
    if (length > kRelayPayloadMax) {
        DvlLog("CGroup::SendRound: a relayed packet of %u bytes is over %u, dropped\n", length, kRelayPayloadMax);
        return;
    }
    const uint32_t localId = m_owner->LocalId();
    // The payload is copied once; each batch rewrites only the head.
    std::memcpy(m_relay.data() + kRelayHeadSize, payload, length);
    // One 'Q' for every three targets, so no relayed peer is left out.
    for (size_t i = 0; i < targets.size(); i += kRelayTargets) {
        uint32_t slots[kRelayTargets] = {};
        // Unused slots stay 0: five targets give two packets, the second naming two ids and one
        // empty slot.
        for (size_t j = 0; j < kRelayTargets && i + j < targets.size(); ++j) slots[j] = targets[i + j];
        WriteRelayHead(m_relay.data(), localId, slots, length);
        m_owner->SendToServer(m_relay.data(), kRelayHeadSize + length, MEDIUM_PRIORITY, UNRELIABLE_SEQUENCED);
    }
}

bool CGroup::SendRound() {
    // Takes one record per call. A result of 0 means either an empty ring or a record too long to
    // hand out; in the second case the ring may still hold more, hence the Used() check.
    const uint32_t length = m_ring.Take(m_copy.data());
    if (length == 0) return m_ring.Used() >= 8;
    const uint32_t localId = m_owner->LocalId();
    // The format is built every round, though only peers still awaiting it receive it.
    const auto format = BuildFormat(m_owner->Format44(), localId);
    std::vector<uint32_t> formatTargets, frameTargets;
    EnterCriticalSection(&m_listLock);
    for (CPeer* p : m_peers) {
        // Only peers in state 3 with a known external address get anything.
        if (!p || p->m_external == UNASSIGNED_PLAYER_ID || p->State() != 3) continue;
        const bool sendFrame = (p->SendBits() & 1) != 0;
        if (!p->m_relayed) {
            const PlayerID& to = p->m_connectedInternal ? p->m_internal : p->m_external;
            if (p->m_awaitsFormat) {
                m_owner->SendTo(format.data(), format.size(), MEDIUM_PRIORITY, RELIABLE_ORDERED, to);
                // Cleared as soon as the format is queued, even when the peer's frame bit is off,
                // so the format goes once per connection.
                p->m_awaitsFormat = false;
            }
            // Direct sends are reliable and ordered, while the relayed path uses unreliable
            // sequenced 'Q's.
            if (sendFrame) m_owner->SendTo(m_copy.data(), length, MEDIUM_PRIORITY, RELIABLE_ORDERED, to);
        } else {
            // Format and frame travel in separate 'Q's, so a peer that still
            // waits for the format costs the others no frame.
            if (p->m_awaitsFormat) {
                formatTargets.push_back(p->m_userId);
                p->m_awaitsFormat = false;
            }
            if (sendFrame) frameTargets.push_back(p->m_userId);
        }
    }
    // These sends happen while m_listLock is still held, and the format packets go out before the
    // frame packets of the same round.
    SendRelayed(formatTargets, format.data(), static_cast<uint32_t>(format.size()));
    SendRelayed(frameTargets, m_copy.data(), length);
    LeaveCriticalSection(&m_listLock);
    return true;
}

}  // namespace dravel
