// MsgWorker: where a connection delivers what it receives.
//
// Every protocol client derives from it. The connection calls, on its own
// receive thread and in this order: MsgThreadBegin, HandleMessage for each
// complete, unscrambled message, PeerCut once the connection has ended (also
// after the owner's own Release), MsgThreadEnd. Around them it posts the
// transport events to the worker's window (when it has one):
//   TRANSPORT_CONNECTED   (wParam 1) the connection is up;
//   TRANSPORT_THREADBEGIN (wParam 2) the receive thread runs;
//   TRANSPORT_THREADEND   (wParam 3) the receive thread ends, after PeerCut.
// Events 1 and 2 may arrive in either order. These three are posted
// reserved (PostConnectionEvent), so a window whose queue a flood of other
// events has filled still learns that its connection came up and ended, and
// learns it after those events. Handlers must only post to the
// user-interface thread, never wait for it.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "platform/Message.h"
#include "platform/Types.h"

#include <cstdint>

namespace ZNet2 {

enum : WPARAM { TRANSPORT_CONNECTED = 1, TRANSPORT_THREADBEGIN = 2, TRANSPORT_THREADEND = 3 };

class OSTRELNET21_API MsgWorker {
public:
    MsgWorker(HWND window, UINT messageNumber) : m_hWnd(window), m_msgNo(messageNumber) {}

    // One message (head included, body unscrambled); peer is null on a
    // client connection, kernel the connection. Non-zero ends the connection.
    virtual int32_t HandleMessage(void* msg, int len, void* peer, void* kernel) = 0;
    virtual void PeerCut(void* peer) = 0;
    // Never called by the transport.
    virtual void PeerConnect(void* peer) = 0;
    // First call on the receive thread; non-zero stops the thread at once.
    virtual int32_t MsgThreadBegin(void* kernel) { return 0; }
    // Last call on the receive thread.
    virtual void MsgThreadEnd(void* kernel) {}

    // PostMessageA / SendMessageA to the worker's window and message number
    // when it has a window; otherwise nothing. A post the window refuses
    // (its queue is full) is lost; the log tells of the first refusal of a
    // burst on the posting thread, and of their count when posts go through
    // again, not of each one.
    void PostMsg(WPARAM wParam, LPARAM lParam);
    // PostMsg for the connection's state, the transport events and each
    // client's end-of-connection event: a reserved post
    // (platform::PostMessageReserved) that the window gets however full its
    // queue is, behind everything this thread posted before. Only events
    // that come a fixed few times per connection may go this way.
    void PostConnectionEvent(WPARAM wParam, LPARAM lParam);
    void SendMsg(WPARAM wParam, LPARAM lParam);

    HWND GetWnd() const { return m_hWnd; }
    UINT GetMsgNo() const { return m_msgNo; }

protected:
    // Never deleted through this type; subclasses give their own destructor.
    ~MsgWorker() = default;
    MsgWorker(const MsgWorker&) = default;
    MsgWorker& operator=(const MsgWorker&) = default;

    HWND m_hWnd;
    UINT m_msgNo;
};

}  // namespace ZNet2
