// ClientWorker: the transport's MsgWorker with the protocol library's way of
// telling its owner.
//
// Every notification is posted, never called: PostMessageA to the window and
// message number the client was built with, the event code in wParam, a
// value or a pointer into the client's own memory in lParam, and only when
// the window is not null. A client built with a null window posts nothing
// but still stores what it reads.
//
// A client's end-of-connection event goes by NotifyConnectionEvent, as the
// transport's own events do: reserved, so it reaches a window whose queue a
// flood of ordinary events has filled (those are refused and lost there,
// and the log says so once per burst). The one other event that goes that
// way is a mark of coalesced changes (NotifyCoalesced), which is posted
// again only after the window has taken what it marks: at most one waits in
// the queue per client.
//
// An EventSink set on the client takes the place of PostMessageA (tests and
// tools use it to watch events without a window); it is called under the
// same rule, with the client's window and message number, on whatever
// thread posts (usually the connection's receive thread).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "ZNet2/MsgWorker.h"
#include "platform/Types.h"

#include <atomic>

namespace NetCore2 {

class VARNICK25_API EventSink {
public:
    virtual void OnEvent(HWND window, UINT messageNumber, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~EventSink() = default;
};

class VARNICK25_API ClientWorker : public ZNet2::MsgWorker {
public:
    ClientWorker(HWND window, UINT messageNumber) : MsgWorker(window, messageNumber) {}

    // The sink must outlive every thread that may post through this client.
    void SetEventSink(EventSink* sink) { m_sink.store(sink); }
    EventSink* GetEventSink() const { return m_sink.load(); }

    void PeerConnect(void* peer) override {}

protected:
    ~ClientWorker() = default;
    ClientWorker(const ClientWorker& other) : MsgWorker(other), m_sink(other.m_sink.load()) {}
    ClientWorker& operator=(const ClientWorker& other) {
        MsgWorker::operator=(other);
        m_sink.store(other.m_sink.load());
        return *this;
    }

    // Posts one event under the rules above. Inline: a busy server's
    // messages post one to three events each.
    void Notify(WPARAM wParam, LPARAM lParam = 0) { Deliver(wParam, lParam, &MsgWorker::PostMsg); }
    // Notify for the client's event that its connection ended, which comes
    // once per connection: a reserved post (MsgWorker::PostConnectionEvent).
    void NotifyConnectionEvent(WPARAM wParam, LPARAM lParam = 0) {
        Deliver(wParam, lParam, &MsgWorker::PostConnectionEvent);
    }

    // Notify for a mark that stands for changes the window takes from the
    // client (EV_GS_USERS_CHANGED): reserved like the end of the connection,
    // as losing it would lose every change it marks. Only for a mark that is
    // posted again only once the window took the last one.
    void NotifyCoalesced(WPARAM wParam) { Deliver(wParam, 0, &MsgWorker::PostConnectionEvent); }

private:
    void Deliver(WPARAM wParam, LPARAM lParam, void (MsgWorker::*post)(WPARAM, LPARAM)) {
        if (!m_hWnd) return;
        if (EventSink* sink = m_sink.load(std::memory_order_acquire)) {
            sink->OnEvent(m_hWnd, m_msgNo, wParam, lParam);
            return;
        }
        (this->*post)(wParam, lParam);
    }

    std::atomic<EventSink*> m_sink{nullptr};
};

}  // namespace NetCore2
