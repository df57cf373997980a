#include "support/MemoryScan.h"

#include "support/Process.h"

#include "platform/CodePage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_SCAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_SCAN_ASAN 1
#endif
#endif
#ifdef MEMORY_SCAN_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace testsupport {

namespace {

constexpr size_t kFormsSize = 64 * 1024;
// Past what an allocator writes into a block it takes back (AddressSanitizer
// eight bytes, the C library's free lists sixteen); a rest shorter than
// kShortestTail could be anything.
constexpr size_t kTailFrom = 16;
constexpr size_t kShortestTail = 12;
constexpr size_t kReadSize = 1024 * 1024;
// No mapping of the program comes near this size (its largest are a few
// hundred megabytes); the sanitizers reserve their shadow and bookkeeping
// in mappings of a terabyte and more, which reading would fill with page
// tables.
constexpr std::uintptr_t kShadowSize = std::uintptr_t(32) << 30;

struct Mapping {
    std::uintptr_t begin = 0, end = 0;
    std::string line;
};

// The runs of pages of [begin, end) held in memory. A page never touched
// holds nothing, and reading it would make the kernel give it a page (the
// sanitizers reserve gigabytes they never touch); a page swapped out is
// not read either.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ResidentRuns(std::uintptr_t begin, std::uintptr_t end) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t kWindow = std::uintptr_t(256) << 20;
    std::vector<unsigned char> inMemory;
    for (std::uintptr_t at = begin; at < end; at += kWindow) {
        const std::uintptr_t size = std::min(kWindow, end - at);
        inMemory.assign(static_cast<size_t>((size + page - 1) / page), 0);
        if (mincore(reinterpret_cast<void*>(at), size, inMemory.data()) != 0) continue;
        for (size_t i = 0; i < inMemory.size(); ++i) {
            if (!(inMemory[i] & 1)) continue;
            const std::uintptr_t from = at + i * page;
            if (!runs.empty() && runs.back().second == from)
                runs.back().second = from + page;
            else
                runs.emplace_back(from, from + page);
        }
    }
    return runs;
}

std::vector<Mapping> WritableMappings() {
    std::vector<Mapping> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Mapping m;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &m.begin, &m.end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w' || m.end - m.begin >= kShadowSize) continue;
        m.line = line;
        out.push_back(m);
    }
    return out;
}

}  // namespace

MemoryScan::MemoryScan() {
    m_storageSize = kFormsSize + kReadSize;
    void* block = mmap(nullptr, m_storageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED) m_storage = static_cast<char*>(block);
}

MemoryScan::~MemoryScan() {
    if (!m_storage) return;
    explicit_bzero(m_storage, m_storageSize);
    munmap(m_storage, m_storageSize);
}

char* MemoryScan::AddForm(size_t bytes) {
    if (!m_storage || bytes == 0 || bytes > kFormsSize - m_formsUsed) return nullptr;
    char* form = m_storage + m_formsUsed;
    m_formsUsed += bytes;
    m_forms.emplace_back(form, bytes);
    return form;
}

bool MemoryScan::AddTypedForms(const char16_t* text) {
    const int units = static_cast<int>(std::char_traits<char16_t>::length(text));
    char* const typed = AddForm(units * sizeof(char16_t));
    if (!typed) return false;
    std::memcpy(typed, text, units * sizeof(char16_t));
    for (UINT codePage : {UINT(CP_GBK), UINT(CP_UTF8)}) {
        const int bytes = WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr);
        char* const form = bytes > 0 ? AddForm(static_cast<size_t>(bytes)) : nullptr;
        if (!form || WideCharToMultiByte(codePage, 0, text, units, form, bytes, nullptr, nullptr) != bytes)
            return false;
    }
    return true;
}

std::vector<MemoryScan::Hit> MemoryScan::Outside(const std::vector<Hit>& hits,
                                                 const std::vector<std::pair<const void*, size_t>>& places) {
    std::vector<Hit> out;
    for (const Hit& h : hits) {
        const bool inside = std::any_of(places.begin(), places.end(), [&](const auto& place) {
            const auto at = reinterpret_cast<std::uintptr_t>(place.first);
            return h.address >= at && h.address < at + place.second;
        });
        if (!inside) out.push_back(h);
    }
    return out;
}

std::vector<MemoryScan::Hit> MemoryScan::Find() const {
    std::vector<Hit> hits;
    if (!m_storage || m_forms.empty()) return hits;
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return hits;
    struct Pattern {
        const char* bytes;
        size_t size;
        size_t form;
        bool tail;
    };
    std::vector<Pattern> patterns;
    for (size_t i = 0; i < m_forms.size(); ++i) {
        const auto& [form, size] = m_forms[i];
        patterns.push_back(Pattern{form, size, i, false});
        if (size >= kTailFrom + kShortestTail) patterns.push_back(Pattern{form + kTailFrom, size - kTailFrom, i, true});
    }
    size_t longest = 0;
    for (const auto& f : m_forms) longest = std::max(longest, f.second);
    // Consecutive pieces overlap by a form's length less one, so a form
    // across their border is found in the later one; a find is counted in
    // the piece where it starts before the next piece begins.
    const size_t step = kReadSize - (longest - 1);
    char* const buffer = m_storage + kFormsSize;
    const auto own = reinterpret_cast<std::uintptr_t>(m_storage);
    const std::uintptr_t ownEnd = own + m_storageSize;
    for (const Mapping& m : WritableMappings()) {
        // The scan's own storage is left out, and only it: the kernel may
        // have merged it with a neighbouring mapping of the same kind.
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges{{m.begin, m.end}};
        if (m.begin < ownEnd && own < m.end)
            ranges = {{m.begin, std::max(m.begin, own)}, {std::min(m.end, ownEnd), m.end}};
        for (const auto& [rangeBegin, rangeEnd] : ranges) {
            if (rangeBegin >= rangeEnd) continue;
            for (const auto& [runBegin, runEnd] : ResidentRuns(rangeBegin, rangeEnd)) {
                for (std::uintptr_t at = runBegin; at < runEnd; at += step) {
                    const size_t want = static_cast<size_t>(std::min<std::uintptr_t>(kReadSize, runEnd - at));
                    const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
                    if (got <= 0) continue;
                    const bool last = at + step >= runEnd;
                    for (const Pattern& p : patterns) {
                        const char* from = buffer;
                        const char* const end = buffer + got;
                        while (const void* found = memmem(from, static_cast<size_t>(end - from), p.bytes, p.size)) {
                            const size_t offset = static_cast<size_t>(static_cast<const char*>(found) - buffer);
                            if (offset >= step && !last) break;
                            hits.push_back(Hit{at + offset, p.form, p.tail, m.line});
                            from = static_cast<const char*>(found) + 1;
                        }
                    }
                }
            }
        }
    }
    explicit_bzero(buffer, kReadSize);
    close(mem);
    // A rest that belongs to a whole form found is no find of its own.
    std::vector<Hit> out;
    for (const Hit& h : hits) {
        const bool inWhole = h.tail && std::any_of(hits.begin(), hits.end(), [&](const Hit& whole) {
                                 return !whole.tail && whole.form == h.form && whole.address + kTailFrom == h.address;
                             });
        if (!inWhole) out.push_back(h);
    }
    return out;
}

std::string MemoryScan::Describe(const std::vector<Hit>& hits) {
    std::string out;
    for (const Hit& h : hits) {
        char head[64];
        std::snprintf(head, sizeof head, "form %zu%s at 0x%" PRIxPTR " in ", h.form, h.tail ? " (its rest)" : "",
                      h.address);
        out += head + h.mapping + "\n";
#ifdef MEMORY_SCAN_ASAN
        __asan_describe_address(reinterpret_cast<void*>(h.address));
#endif
    }
    return out;
}

bool SearchHere() {
#if defined(__SANITIZE_THREAD__)
    constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
    constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
    constexpr bool kThreadSanitizer = false;
#endif
    if (kThreadSanitizer) {
        [] { GTEST_SKIP() << "ThreadSanitizer's runtime saves the vector registers on the stack"; }();
        return false;
    }
    const char* bindNow = std::getenv("LD_BIND_NOW");
    if (bindNow && *bindNow) return true;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!info || n <= 0) {
        ADD_FAILURE() << "this test binary cannot be started again";
        return false;
    }
    self[n] = '\0';
    const std::vector<std::string> env = EnvironmentWith({"LD_BIND_NOW=1"});
    SpawnOptions options;
    options.env = &env;
    const pid_t pid =
        Spawn({self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}, options);
    // A watchdog for a hung case only.
    EXPECT_EQ(0, pid > 0 ? WaitExit(pid, 10 * 60 * 1000) : -1) << "the case failed where it bound at load (above)";
    return false;
}

}  // namespace testsupport
