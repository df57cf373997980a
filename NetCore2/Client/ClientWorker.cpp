/*
 * Sends one event to the EventSink when one is set and posts it otherwise; with no window nothing
 * happens.
 */
#include "ClientWorker.h"

namespace NetCore2 {

void ClientWorker::Notify(WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return;
    if (EventSink* sink = m_sink.load()) {
        sink->OnEvent(m_hWnd, m_msgNo, wParam, lParam);
        return;
    }
    PostMsg(wParam, lParam);
}

}  // namespace NetCore2
