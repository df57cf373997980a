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
// Two kinds of event fall back on the reserved room when the window's queue
// is full, within bounds of their own: the events of my own session
// (NotifyOwn: the login's answers, my seat, my room), and the mark of a
// queue of texts whose own events were refused (NotifyUnlessFull, then
// NotifyMark).
//
// An EventSink set on the client takes the place of PostMessageA (tests and
// tools use it to watch events without a window); it is called under the
// same rule, with the client's window and message number, on whatever
// thread posts (usually the connection's receive thread).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "ZNet2/MsgWorker.h"
#include "platform/Kernel.h"
#include "platform/Message.h"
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
    // Reserved posts of NotifyOwn a client may make while the window's queue
    // stays full (see there).
    static constexpr int OWN_RESERVED_PER_BURST = 32;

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
        m_ownReserved.store(OWN_RESERVED_PER_BURST);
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

    // Notify for an event of my own session: an answer of the login, my
    // seat or my room. The window acts on each (EV_GS_I_ENTERED_ROOM opens
    // the in-game frame, EV_GS_LOGIN_OK allows reconnecting), and a flood of
    // other users' events must not make it miss one. An ordinary post first;
    // when the window's queue is full, a reserved one. They come once per
    // request of the user or step of the login, but a server may send them
    // unasked: while the queue stays full a client spends at most
    // OWN_RESERVED_PER_BURST of the reserved room on them, so the
    // connection's own events always find room; an ordinary post of this
    // kind that goes through again gives the allowance back. Past it the
    // event is lost, as an ordinary one is (and logged).
    void NotifyOwn(WPARAM wParam, LPARAM lParam = 0) {
        if (!m_hWnd) return;
        if (NotifyUnlessFull(wParam, lParam)) return;
        int left = m_ownReserved.load();
        while (left > 0 && !m_ownReserved.compare_exchange_weak(left, left - 1)) {
        }
        if (left > 0) {
            PostConnectionEvent(wParam, lParam);
            return;
        }
        PostMsg(wParam, lParam);  // refused again unless the window took some meanwhile
    }

    // An ordinary post (or the sink); false only when the window's queue is
    // full, so the event was not posted. Any other refusal (a window gone)
    // counts as done, as for Notify.
    bool NotifyUnlessFull(WPARAM wParam, LPARAM lParam = 0) {
        if (!TryPost(wParam, lParam, false)) return false;
        m_ownReserved.store(OWN_RESERVED_PER_BURST);  // the window takes events again
        return true;
    }

    // A reserved post of a mark that stands for records queued in the
    // client, which the window fetches until none is left: posted only
    // while no earlier mark of the same queue waits (the queue's owner
    // keeps that flag), so at most one per queue takes reserved room. False
    // when even the reserved room refused it (the owner then clears its
    // flag, so that the next record tries again).
    bool NotifyMark(WPARAM wParam) { return TryPost(wParam, 0, true); }

    // Tells the window that a record entered `queue`'s `list`: its own
    // event, or, when the window's full queue refuses that, the list's mark
    // (unless one waits already). Queue offers ArmMark and DisarmMark.
    template <class Queue, class List>
    void NotifyQueued(WPARAM wParam, Queue& queue, List list) {
        if (NotifyUnlessFull(wParam)) return;
        if (queue.ArmMark(list) && !NotifyMark(wParam)) queue.DisarmMark(list);
    }

private:
    // An ordinary post, or with `reserved` one in the reserved room (or the
    // sink); false only when the window's full queue refused it.
    bool TryPost(WPARAM wParam, LPARAM lParam, bool reserved) {
        if (!m_hWnd) return true;
        if (EventSink* sink = m_sink.load(std::memory_order_acquire)) {
            sink->OnEvent(m_hWnd, m_msgNo, wParam, lParam);
            return true;
        }
        const BOOL posted = reserved ? platform::PostMessageReserved(m_hWnd, m_msgNo, wParam, lParam)
                                     : ::PostMessageA(m_hWnd, m_msgNo, wParam, lParam);
        return posted || ::GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
    }

    void Deliver(WPARAM wParam, LPARAM lParam, void (MsgWorker::*post)(WPARAM, LPARAM)) {
        if (!m_hWnd) return;
        if (EventSink* sink = m_sink.load(std::memory_order_acquire)) {
            sink->OnEvent(m_hWnd, m_msgNo, wParam, lParam);
            return;
        }
        (this->*post)(wParam, lParam);
    }

    std::atomic<EventSink*> m_sink{nullptr};
    std::atomic<int> m_ownReserved{OWN_RESERVED_PER_BURST};
};

}  // namespace NetCore2
