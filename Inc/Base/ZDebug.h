// The process log "debug.log" and the result-code helpers every deliverable
// reports through. Formatting is bounded: an over-long message is cut, never
// overflows, and a '%' in the formatted text is written as it stands.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstdarg>

// Formats into `dst`, which holds `size` bytes (always terminated).
OSTREL_API int _format_str(char* dst, size_t size, const char* format, ...) Z_PRINTF_FORMAT(3, 4);

// One line "%d: %d: %s\n" (line number, thread id, text) in "debug.log" of the
// current directory; the first line of the process truncates the file.
// Rate-limited process-wide: the same text at most 1,000 times a minute, and
// at most 20,000 lines in a burst, refilled by 10 lines a second; what is
// dropped is counted, and a later line of the log gives the count.
OSTREL_API void OutputLog(const char* format, ...) Z_PRINTF_FORMAT(1, 2);
OSTREL_API void Debug(const char* format, ...) Z_PRINTF_FORMAT(1, 2);

// Log the message with the suffix the code selects and return the code.
// Code 0 logs nothing.
OSTREL_API int32 ZRet(int32 code, const char* format, ...) Z_PRINTF_FORMAT(2, 3);
OSTREL_API int32 DXRet(int32 code, const char* format, ...) Z_PRINTF_FORMAT(2, 3);
// The suffix comes from the calling thread's last socket error.
OSTREL_API int32 WSARet(int32 code, const char* format, ...) Z_PRINTF_FORMAT(2, 3);

struct ZSYSDATE {
    uint16 year;
    uint16 month;
    uint16 day;
    uint16 week;
};

// Current UTC time: hour in the low byte, minute in the high byte.
OSTREL_API uint16 GetSysTime();
OSTREL_API void GetSysDate(ZSYSDATE& date);
