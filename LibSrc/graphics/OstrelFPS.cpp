// Frame pacing.
#include "graphics/OstrelFPS.h"

#include "platform/Clock.h"

// Whole milliseconds: 60 fps gives 1000/60 = 16; fps of zero or less keeps the old period.
void OstrelFPS::SetFPS(int fps) {
    if (fps > 0) m_nPeriod = 1000 / fps;
}

void OstrelFPS::Wait() {
    if (m_dwLast != 0) {
        const DWORD now = timeGetTime();
        // Unsigned subtraction stays right across a timeGetTime wrap; m_nMeasured gets the time
        // left, negative when late.
        const int wait = m_nPeriod - static_cast<int>(now - m_dwLast);
        m_nMeasured = wait;
        if (wait > 0) (m_sleep ? m_sleep : Sleep)(static_cast<DWORD>(wait));
    }
    m_dwLast = timeGetTime();
}

bool OstrelFPS::CheckRender() {
    if (m_dwLast == 0) return false;
    const int elapsed = static_cast<int>(timeGetTime() - m_dwLast);
    m_nMeasured = elapsed;
    return elapsed < m_nPeriod;
}
