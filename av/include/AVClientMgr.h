// Dravel: webcam video between the players of a game module.
//
// A game module constructs one CAVClientMgr, creates the local endpoint on
// the relay server, polls IsLocalStart until the server has answered, adds
// one peer per other player (each gets a child video window in the module's
// window), and tears it all down again. The library reports only by posting
// WM_AVNOTIFY to the windows the module gave it. Every operation answers
// 1/0, a window or null; nothing leaves the library as an exception.
#pragma once

#include "DravelApi.h"

#include "platform/Types.h"

#define WM_AVNOTIFY 11024
#define AV_NOTIFY_CAPTURE_STARTED 1
#define AV_NOTIFY_PEER_CONNECTED 11

namespace dravel {
class CLocal;
}

class DRAVEL_API CAVClientMgr {
public:
    CAVClientMgr();
    virtual ~CAVClientMgr();
    // One manager owns one endpoint: copying would delete it twice.
    CAVClientMgr(const CAVClientMgr&) = delete;
    CAVClientMgr& operator=(const CAVClientMgr&) = delete;

    HWND CreateLocal(HINSTANCE instance, HWND parent, RECT rect, DWORD localId, char* serverAddress,
                     WORD serverPort);
    void CloseLocal();
    HWND CreatePeer(HINSTANCE instance, HWND parent, RECT rect, DWORD peerId);
    BOOL ClosePeer(DWORD peerId);
    BOOL CloseAllPeer();
    BOOL IsLocalStart();
    BOOL IsPeerStart(DWORD peerId);
    BOOL SetLocalVideoStatus(DWORD status);
    BOOL SetPeerVideoStatus(DWORD peerId, DWORD status);
    HWND OpenVideoWindow(HINSTANCE instance, HWND parent, const RECT& rect, int number);

    // The endpoint, for the library's own tests.
    dravel::CLocal* Local() { return m_local; }

private:
    dravel::CLocal* m_local = nullptr;
    void* m_lock;  // CRITICAL_SECTION
};
