// The Win32 time functions, read from the clock in force, and the calendar
// date of an automation date (one civil-date routine serves both).
#include "platform/ClockWait.h"
#include "platform/Clock.h"

#include <sched.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Civil date from days since 1970-01-01 (proleptic Gregorian), by eras of
// 400 years so the arithmetic stays exact for any day.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;  // shift the epoch to 0000-03-01
    int64_t era = FloorDiv(days, 146097);
    auto doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void FillSystemTime(int64_t ms, SYSTEMTIME* st) {
    if (!st) return;
    int64_t days = FloorDiv(ms, 86400000);
    int64_t msOfDay = ms - days * 86400000;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    st->wYear = static_cast<WORD>(year);
    st->wMonth = static_cast<WORD>(month);
    // 1970-01-01 was a Thursday; Sunday is 0.
    st->wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);
    st->wDay = static_cast<WORD>(day);
    st->wHour = static_cast<WORD>(msOfDay / 3600000);
    st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

}  // namespace

DWORD timeGetTime() { return static_cast<DWORD>(platform::CurrentClock().MonotonicMs()); }
DWORD GetTickCount() { return static_cast<DWORD>(platform::CurrentClock().MonotonicMs()); }
ULONGLONG GetTickCount64() { return platform::CurrentClock().MonotonicMs(); }

void GetSystemTime(SYSTEMTIME* st) { FillSystemTime(platform::CurrentClock().UtcMs(), st); }

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st) {
    // The automation dates Windows converts: 0100-01-01 to 9999-12-31.
    constexpr double kFirst = -657434.0, kLast = 2958465.0;
    constexpr int64_t kUnixEpoch = 25569;  // 1970-01-01 as an automation date
    if (!st || !(date >= kFirst) || !(date < kLast + 1.0)) return FALSE;
    const double whole = std::trunc(date);
    auto day = static_cast<int64_t>(whole);
    // The fraction is the time of day whatever the sign of the day.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {  // the day's last half second rounds into the next day
        seconds -= 86400;
        ++day;
    }
    if (day > static_cast<int64_t>(kLast)) return FALSE;
    FillSystemTime(((day - kUnixEpoch) * 86400 + seconds) * 1000, st);
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* st) {
    platform::Clock& clock = platform::CurrentClock();
    int64_t utc = clock.UtcMs();
    FillSystemTime(utc + static_cast<int64_t>(clock.LocalOffsetSeconds(utc)) * 1000, st);
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    // Nobody notifies this condition: the wait ends only when the clock in
    // force reaches the deadline (a ManualClock's Advance, or real time).
    thread_local std::mutex mutex;
    thread_local std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(mutex);
    platform::WaitUntil(cv, lock, platform::DeadlineAfter(ms), [] { return false; });
}
