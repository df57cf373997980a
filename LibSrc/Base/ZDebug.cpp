// The process log "debug.log" and the result-code helpers.
//
// Every deliverable logs through this one library, so the line counter and
// its lock below are the process's only ones: all libraries share the
// numbering and only the first line of the process truncates the file.
// Each line is one write() on a descriptor opened for that line, under the
// lock, so lines of concurrent threads never interleave or share a number.
//
// Rate limit. Much of what is logged comes from what servers, files and
// users send, so nobody outside may fill the disk through the log. Two
// limits apply to every line, process-wide:
// - the same text: at most kSameTextLines lines of one text per window of
//   kWindowMs; later ones are counted, and when the window ends (at the next
//   line logged after it) one line per such text tells how many were dropped;
// - all texts together: a budget of kBurstLines lines that refills by one
//   line every kRefillMs; a line finding it empty is counted, and the first
//   line written after that tells how many were dropped.
// Time is the platform clock's, so tests move it by hand.
#include "Base/ZDebug.h"

#include "Base/ZDebugInternal.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Socket.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Buffer sizes of the formatted texts; longer texts are cut.
constexpr size_t kLineText = 1024;
constexpr size_t kResultText = 256;

constexpr uint32 kSameTextLines = 1000;
constexpr uint64_t kWindowMs = 60 * 1000;
constexpr uint32 kBurstLines = 20000;
constexpr uint64_t kRefillMs = 100;
// Texts followed in one window; a text whose slot another takes starts
// counting again (its drops are reported first).
constexpr size_t kTextSlots = 512;

struct TextSlot {
    uint64_t hash = 0;   // 0: free
    uint32 lines = 0;    // written in this window
    uint32 dropped = 0;  // dropped in this window
    char sample[96] = {};
};

struct ProcessLog {
    std::mutex mutex;
    int32 counter = 0;  // lines written so far; 0 means the next open truncates
    // The rate limit (guarded by mutex).
    bool started = false;
    uint64_t windowStart = 0;
    uint64_t budgetTime = 0;  // when the budget was last refilled
    uint32 budget = kBurstLines;
    uint32 overBudget = 0;  // dropped for the budget since the last line written
    TextSlot slots[kTextSlots];
};

ProcessLog& TheLog() {
    // Never destroyed: threads may still log while the process exits.
    static ProcessLog* log = new ProcessLog;
    return *log;
}

void WriteAll(int fd, struct iovec* iov, int count) {
    while (count > 0) {
        ssize_t n = writev(fd, iov, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a log that cannot be written is skipped
        }
        while (count > 0 && static_cast<size_t>(n) >= iov->iov_len) {
            n -= static_cast<ssize_t>(iov->iov_len);
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + n;
            iov->iov_len -= static_cast<size_t>(n);
        }
    }
}

uint64_t HashText(const char* text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 1099511628211ull;
    return h ? h : 1;
}

// Writes one numbered line; the mutex is held.
void AppendLocked(ProcessLog& log, const char* tail, int tailLength) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (log.counter == 0 ? O_TRUNC : O_APPEND);
    int fd = open("debug.log", flags, 0644);
    if (fd < 0) return;  // the counter stays, so the next line tries to truncate again
    const int32 number = ++log.counter;
    char head[16];
    int headLength = snprintf(head, sizeof head, "%d", number);
    struct iovec iov[2] = {{head, static_cast<size_t>(headLength)}, {const_cast<char*>(tail), static_cast<size_t>(tailLength)}};
    WriteAll(fd, iov, 2);
    close(fd);
}

__attribute__((format(printf, 2, 3))) void NoticeLocked(ProcessLog& log, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    char tail[300];
    int n = snprintf(tail, sizeof tail, ": %d: %s\n", static_cast<int>(GetCurrentThreadId()), text);
    if (n > 0) AppendLocked(log, tail, n < static_cast<int>(sizeof tail) ? n : static_cast<int>(sizeof tail) - 1);
}

void ReportSlotLocked(ProcessLog& log, TextSlot& slot) {
    if (slot.dropped > 0)
        NoticeLocked(log, "(%u more lines like \"%s\" were not logged)", slot.dropped, slot.sample);
}

// Decides whether `text` is written, reporting what was dropped before.
// The mutex is held.
bool AdmitLocked(ProcessLog& log, const char* text) {
    const uint64_t now = platform::CurrentClock().MonotonicMs();
    if (!log.started || now < log.windowStart) {
        log.started = true;
        log.windowStart = log.budgetTime = now;
    }
    if (now - log.windowStart >= kWindowMs) {
        for (TextSlot& slot : log.slots) {
            ReportSlotLocked(log, slot);
            slot = TextSlot();
        }
        log.windowStart = now;
    }
    if (now > log.budgetTime) {
        const uint64_t refill = (now - log.budgetTime) / kRefillMs;
        if (refill > 0) {
            log.budget = static_cast<uint32>(std::min<uint64_t>(kBurstLines, log.budget + refill));
            log.budgetTime += refill * kRefillMs;
        }
    }
    const uint64_t hash = HashText(text);
    TextSlot& slot = log.slots[hash % kTextSlots];
    if (slot.hash != hash) {
        ReportSlotLocked(log, slot);
        slot = TextSlot();
        slot.hash = hash;
        snprintf(slot.sample, sizeof slot.sample, "%s", text);
    }
    if (slot.lines >= kSameTextLines) {
        ++slot.dropped;
        return false;
    }
    if (log.budget == 0) {
        ++log.overBudget;
        return false;
    }
    --log.budget;
    ++slot.lines;
    if (log.overBudget > 0) {
        NoticeLocked(log, "(%u lines were not logged: too many lines)", log.overBudget);
        log.overBudget = 0;
    }
    return true;
}

// Appends "N: thread: text\n" to "debug.log" in the current directory.
void WriteLogLine(const char* text) {
    // Everything but the number is formatted outside the lock.
    char tail[kLineText + 32];
    int tailLength = snprintf(tail, sizeof tail, ": %d: %s\n", static_cast<int>(GetCurrentThreadId()), text);
    if (tailLength < 0) return;
    if (static_cast<size_t>(tailLength) >= sizeof tail) {
        tailLength = sizeof tail - 1;
        tail[tailLength - 1] = '\n';
    }

    ProcessLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (AdmitLocked(log, text)) AppendLocked(log, tail, tailLength);
}

__attribute__((format(printf, 3, 0))) void FormatV(char* dst, size_t size, const char* format, va_list args) {
    if (!format) format = "";
    if (vsnprintf(dst, size, format, args) < 0) dst[0] = '\0';
}

// Logs "message suffix" as one line.
void LogWithSuffix(const char* message, const char* suffix) {
    char line[kLineText];
    snprintf(line, sizeof line, "%s%s", message, suffix);
    WriteLogLine(line);
}

const char* ZRetSuffix(uint32 code) {
    static const char* const texts[] = {
        "",
        ":invalid point!",
        ":invalid param!",
        ":out of memory!",
        ":out of video memory!",
        ":file read error!",
        ":file write error!",
        ":open file error!",
        ":file error!",
        ":load jpeg error!",
        ":socket error!",
    };
    return code < sizeof texts / sizeof texts[0] ? texts[code] : "";
}

struct CodeText {
    uint32 code;
    const char* utf8;
};

// Texts in UTF-8 here; the log holds GBK like every 8-bit text of the
// system, so the tables are converted once, on first use.
const CodeText kDxTexts[] = {
    {0x887601AEu, ":Surface busy!"},
    {0x887601C2u, ":Surface lost!"},
    {0x8876021Cu, ":The previous blit operation that is transferring information to or from this surface is "
                  "incomplete. "},
    {0x88760233u, ":没有相应DirectDraw硬件!"},
    {0x88760234u, ":主表面已经存在!"},
    {0x88760235u, ":Software emulation is not available."},
    {0x8876024Eu, ":The display is currently in an unsupported mode."},
    {0x8876024Fu, ":没有mip map硬件支持!"},
    {0x88760091u, ":不合法的pixel format!"},
    {0x88760096u, ":invalid rect!"},
    {0x887600B4u, ":没有alpha硬件支持!"},
    {0x887600D4u, ":A create function was called without the IDirectDraw7::SetCooperativeLevel method."},
    {0x887600E1u, ":需要exclusive mode!"},
    {0x887600E6u, ":no flip hw!"},
    {0x88760104u, ":no overlay hw!"},
    {0x88760154u, ":no zbuffer hw!"},
    {0x8876017Cu, ":没有足够的显存空间!"},
    {0x88760082u, ":Invalid object!"},
    {0x8876005Fu, ":The primary surface creation request does not match the existing primary surface."},
    {0x88760064u, ":Invalid Caps!"},
    {0x88760800u, ":无效的顶点格式"},
    {0x8876080Du, ":无法创建VB，可能是内存不足"},
    {0x8878000Au, ":资源分配问题!"},
    {0x8878001Eu, ":请求的DS缓冲CONTROL不被支持!"},
    {0x88780032u, ":Invalid Call!"},
    {0x88780046u, ":必须要优先级别!"},
    {0x88780064u, ":Wave Format Error!"},
    {0x887800AAu, ":对象还没有被初始化!"},
    {0x80070057u, ":Invalid params!"},
    {0x8007000Eu, ":Out of memory!"},
    {0x80070006u, ":HWND不是顶层窗口句柄!"},
    {0x80040110u, ":The object does not support aggregation!"},
    {0x80004001u, ":请求不支持!"},
    {0x80004005u, ":未定义的错误!"},
};

const CodeText kWsaTexts[] = {
    {10004, ":WSAEINTR"},
    {10013, ":WSAEACCES"},
    {10014, ":WSAEFAULT"},
    {10022, ":WSAEINVAL"},
    {10035, ":WSAEWOULDBLOCK"},
    {10036, ":WSAEINPROGRESS"},
    {10037, ":WSAEALREADY"},
    {10038, ":WSAENOTSOCK"},
    {10039, ":WSAEDESTADDRREQ"},
    {10040, ":WSAEMSGSIZE"},
    {10045, ":WSAEOPNOTSUPP"},
    {10047, ":WSAEAFNOSUPPORT"},
    {10048, ":地址端口被占用"},
    {10049, ":地址不合法"},
    {10050, ":The network subsystem has failed."},
    {10051, ":WSAENETUNREACH"},
    {10052, ":WSAENETRESET"},
    {10053, ":WSAECONNABORTED"},
    {10054, ":WSAECONNRESET"},
    {10055, ":WSAENOBUFS"},
    {10056, ":WSAEISCONN"},
    {10057, ":WSAENOTCONN"},
    {10058, ":WSAESHUTDOWN"},
    {10060, ":WSAETIMEDOUT"},
    {10061, ":WSAECONNREFUSED"},
    {10065, ":WSAEHOSTUNREACH"},
    {10093, ":WSA not inited!"},
};

using SuffixTable = std::unordered_map<uint32, std::string>;

template <size_t N>
SuffixTable ToGbk(const CodeText (&texts)[N]) {
    SuffixTable table;
    for (const CodeText& t : texts) table.emplace(t.code, platform::Utf8ToGbk(t.utf8));
    return table;
}

const char* Lookup(const SuffixTable& table, uint32 code, const char* fallback) {
    auto it = table.find(code);
    return it == table.end() ? fallback : it->second.c_str();
}

// Converted at load time, before any thread can log.
const SuffixTable& DxTable() {
    static const SuffixTable* table = new SuffixTable(ToGbk(kDxTexts));
    return *table;
}

const SuffixTable& WsaTable() {
    static const SuffixTable* table = new SuffixTable(ToGbk(kWsaTexts));
    return *table;
}

[[maybe_unused]] const bool kTablesReady = (DxTable(), WsaTable(), true);

}  // namespace

namespace Ostrel3::detail {

void ResetProcessLog() {
    ProcessLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.counter = 0;
    log.started = false;
    log.budget = kBurstLines;
    log.overBudget = 0;
    for (TextSlot& slot : log.slots) slot = TextSlot();
}

}  // namespace Ostrel3::detail

int _format_str(char* dst, size_t size, const char* format, ...) {
    if (!dst || size == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = format ? vsnprintf(dst, size, format, args) : 0;
    va_end(args);
    if (n < 0) {
        dst[0] = '\0';
        return 0;
    }
    if (!format) dst[0] = '\0';
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

void OutputLog(const char* format, ...) {
    char text[kLineText];
    va_list args;
    va_start(args, format);
    FormatV(text, sizeof text, format, args);
    va_end(args);
    WriteLogLine(text);
}

void Debug(const char* format, ...) {
    char text[kLineText];
    va_list args;
    va_start(args, format);
    FormatV(text, sizeof text, format, args);
    va_end(args);
    WriteLogLine(text);
}

int32 ZRet(int32 code, const char* format, ...) {
    if (code == 0) return 0;
    char message[kResultText];
    va_list args;
    va_start(args, format);
    FormatV(message, sizeof message, format, args);
    va_end(args);
    LogWithSuffix(message, ZRetSuffix(static_cast<uint32>(code)));
    return code;
}

int32 DXRet(int32 code, const char* format, ...) {
    if (code == 0) return 0;
    char message[kResultText];
    va_list args;
    va_start(args, format);
    FormatV(message, sizeof message, format, args);
    va_end(args);
    LogWithSuffix(message, Lookup(DxTable(), static_cast<uint32>(code), ":Other DirectX Errors!"));
    return code;
}

int32 WSARet(int32 code, const char* format, ...) {
    if (code == 0) return 0;
    // Read before anything else can touch the thread's last error.
    const int error = WSAGetLastError();
    char message[kResultText];
    va_list args;
    va_start(args, format);
    FormatV(message, sizeof message, format, args);
    va_end(args);
    LogWithSuffix(message, Lookup(WsaTable(), static_cast<uint32>(error), ":other error!"));
    return code;
}

uint16 GetSysTime() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return static_cast<uint16>((st.wMinute << 8) | (st.wHour & 0xFF));
}

void GetSysDate(ZSYSDATE& date) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    date.year = st.wYear;
    date.month = st.wMonth;
    date.day = st.wDay;
    date.week = st.wDayOfWeek;
}
