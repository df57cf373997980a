#include "ZNet2/MsgWorker.h"

#include "Base/ZDebug.h"

namespace ZNet2 {

namespace {

// Posts this thread had refused since its last accepted one. A burst is one
// receive thread outrunning its window, so it is counted per thread and
// logged twice: when the first event is lost and, with the count, when a
// post goes through again (at the latest the thread's last transport event).
thread_local unsigned long long t_refusedInBurst = 0;

void NoteAccepted() {
    if (t_refusedInBurst == 0) return;
    Debug("MsgWorker::PostMsg() posts go through again; %llu events were lost", t_refusedInBurst);
    t_refusedInBurst = 0;
}

void NoteRefused(HWND window, UINT messageNumber, WPARAM wParam, DWORD error) {
    if (t_refusedInBurst++ != 0) return;
    Debug("MsgWorker::PostMsg() window %p refused event 0x%llx of message %u (error %u); "
          "events are lost until it takes posts again",
          static_cast<void*>(window), static_cast<unsigned long long>(wParam), messageNumber, unsigned(error));
}

}  // namespace

void MsgWorker::PostMsg(WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return;
    if (PostMessageA(m_hWnd, m_msgNo, wParam, lParam)) {
        NoteAccepted();
        return;
    }
    NoteRefused(m_hWnd, m_msgNo, wParam, GetLastError());
}

void MsgWorker::PostConnectionEvent(WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return;
    if (platform::PostMessageReserved(m_hWnd, m_msgNo, wParam, lParam)) {
        NoteAccepted();
        return;
    }
    // A window already destroyed is an owner that is done with us; only a
    // queue out of even its reserved room is worth a line.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_QUOTA) {
        Debug("MsgWorker::PostConnectionEvent() window %p refused event 0x%llx of message %u: "
              "its queue is full past its reserved room",
              static_cast<void*>(m_hWnd), static_cast<unsigned long long>(wParam), m_msgNo);
    }
}

void MsgWorker::SendMsg(WPARAM wParam, LPARAM lParam) {
    if (m_hWnd) SendMessageA(m_hWnd, m_msgNo, wParam, lParam);
}

}  // namespace ZNet2
