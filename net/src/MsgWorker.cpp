#include "ZNet2/MsgWorker.h"

namespace ZNet2 {

void MsgWorker::PostMsg(WPARAM wParam, LPARAM lParam) {
    if (m_hWnd) PostMessageA(m_hWnd, m_msgNo, wParam, lParam);
}

void MsgWorker::SendMsg(WPARAM wParam, LPARAM lParam) {
    if (m_hWnd) SendMessageA(m_hWnd, m_msgNo, wParam, lParam);
}

}  // namespace ZNet2
