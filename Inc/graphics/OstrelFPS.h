// OstrelFPS: paces a render loop to a frame rate, on the platform clock.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

class OSTREL_API OstrelFPS {
public:
    // period = 1000 / fps for fps > 0; otherwise the period stays.
    void SetFPS(int fps);
    // Sleeps what is left of the period since the last frame, then notes
    // the time as the last frame.
    void Wait();
    // False before the first frame; otherwise whether the current period is
    // still running (elapsed < period).
    bool CheckRender();

    int GetPeriod() const { return m_nPeriod; }
    int GetMeasured() const { return m_nMeasured; }
    // The sleep used by Wait (Sleep of the platform by default).
    void SetSleepFunction(void (*sleep)(DWORD)) { m_sleep = sleep; }

private:
    int m_nPeriod = 0;
    DWORD m_dwLast = 0;
    int m_nMeasured = 0;
    void (*m_sleep)(DWORD) = nullptr;
};
