/*
 * Puts a lock in front of one dravel::CLocal endpoint. Each call that creates, closes or changes
 * something takes the manager's critical section, then passes the call to the endpoint, or answers
 * null or FALSE when there is none. The section is held through a void* so the public header needs
 * no platform lock type; Lock casts it back. CreateLocal must come first: every peer or status
 * call made before it, or after CloseLocal, answers FALSE or null.
 */
#include "AVClientMgr.h"

#include "Local.h"

#include "platform/Kernel.h"

using dravel::CLocal;

namespace {

CRITICAL_SECTION* Lock(void* p) { return static_cast<CRITICAL_SECTION*>(p); }

class Guard {
public:
    explicit Guard(void* lock) : m_lock(Lock(lock)) { EnterCriticalSection(m_lock); }
    ~Guard() { LeaveCriticalSection(m_lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

}  // namespace

// The section is set up here, before any method can enter it, and it lasts until the destructor.
CAVClientMgr::CAVClientMgr() : m_lock(new CRITICAL_SECTION) { InitializeCriticalSection(Lock(m_lock)); }

// Peers are closed before the endpoint because CloseAllPeer reaches them through m_local. The
// section is deleted last because both calls enter it.
CAVClientMgr::~CAVClientMgr() {
    CloseAllPeer();
    CloseLocal();
    DeleteCriticalSection(Lock(m_lock));
    delete Lock(m_lock);
}

HWND CAVClientMgr::CreateLocal(HINSTANCE instance, HWND parent, RECT rect, DWORD localId, char* serverAddress,
                               WORD serverPort) {
    Guard g(m_lock);
    // A second CreateLocal keeps the endpoint it already has and ignores the new arguments, so it
    // returns the same window.
    if (!m_local) {
        m_local = new CLocal;
        m_local->Create(instance, parent, rect, localId, serverAddress, serverPort);
    }
    return m_local->LocalWindowHandle();
}

void CAVClientMgr::CloseLocal() {
    Guard g(m_lock);
    delete m_local;
    m_local = nullptr;
}

HWND CAVClientMgr::CreatePeer(HINSTANCE instance, HWND parent, RECT rect, DWORD peerId) {
    Guard g(m_lock);
    return m_local ? m_local->CreatePeer(instance, parent, rect, peerId) : nullptr;
}

BOOL CAVClientMgr::ClosePeer(DWORD peerId) {
    Guard g(m_lock);
    return m_local ? m_local->ClosePeer(peerId) : FALSE;
}

BOOL CAVClientMgr::CloseAllPeer() {
    Guard g(m_lock);
    return m_local ? m_local->CloseAllPeer() : FALSE;
}

// These two only read states under the endpoint's own locks, so a module
// can poll them while another thread is inside the manager.
BOOL CAVClientMgr::IsLocalStart() { return m_local && m_local->State() == 3; }

BOOL CAVClientMgr::IsPeerStart(DWORD peerId) { return m_local ? m_local->IsPeerStart(peerId) : FALSE; }

BOOL CAVClientMgr::SetLocalVideoStatus(DWORD status) {
    Guard g(m_lock);
    return m_local ? m_local->SetLocalVideoStatus(status) : FALSE;
}

BOOL CAVClientMgr::SetPeerVideoStatus(DWORD peerId, DWORD status) {
    Guard g(m_lock);
    return m_local ? m_local->SetPeerVideoStatus(peerId, status) : FALSE;
}

HWND CAVClientMgr::OpenVideoWindow(HINSTANCE instance, HWND parent, const RECT& rect, int number) {
    Guard g(m_lock);
    return m_local ? m_local->OpenVideoWindow(instance, parent, rect, number) : nullptr;
}
