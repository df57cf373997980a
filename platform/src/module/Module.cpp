// The library loader over dlopen. Module handles are the dlopen handles,
// kept in a table with their load counts so that a stale or foreign handle
// is refused instead of being handed to dlclose.
#include "platform/Module.h"

#include "platform/File.h"
#include "platform/Kernel.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

namespace {

// The log keeps only this many lines; the oldest go first.
constexpr size_t kLogLimit = 200;

// dlerror's text is per-call state, so dl* calls and the reading of their error stay under this
// lock.
std::mutex g_lock;  // guards the table, the log and the dl* error state

// dlopen handle to the number of successful loads through it; only handles present here are passed
// to dlsym or dlclose.
std::map<void*, unsigned>& Loaded() {
    static auto* table = new std::map<void*, unsigned>;
    return *table;
}

std::deque<std::string>& Lines() {
    static auto* lines = new std::deque<std::string>;
    return *lines;
}

// Caller holds g_lock.
void LogLocked(const std::string& line) {
    std::fprintf(stderr, "module: %s\n", line.c_str());
    Lines().push_back(line);
    if (Lines().size() > kLogLimit) Lines().pop_front();
}

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// A relative path is joined to the current directory, so dlopen gets a path with a slash and opens
// that file instead of searching the library path; empty when getcwd fails.
std::string Absolute(const std::string& hostPath) {
    if (!hostPath.empty() && hostPath[0] == '/') return hostPath;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::string();
    std::string out(cwd);
    if (out.empty() || out.back() != '/') out += '/';
    return out + hostPath;
}

// The path is resolved before taking the lock. RTLD_NOW makes unresolved symbols fail the load
// here rather than at first call, and RTLD_LOCAL keeps the library's symbols out of the global
// namespace.
HMODULE Load(const std::string& hostPath, const std::string& shownName) {
    if (hostPath.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string path = Absolute(hostPath);
    std::lock_guard<std::mutex> guard(g_lock);
    if (path.empty()) {
        LogLocked("LoadLibrary(" + shownName + "): no current directory");
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        LogLocked("LoadLibrary(" + shownName + "): " + DlError());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // dlopen returns the same handle for a library already open, so the count matches the dlclose
    // calls still owed.
    ++Loaded()[handle];
    return reinterpret_cast<HMODULE>(handle);
}

// Ordinals 1 to 3 map to exported names; any other has none.
const char* OrdinalName(uintptr_t ordinal) {
    switch (ordinal) {
    case 1: return "GameModule_CreateCreator";
    case 2: return "GameModule_GetVersion";
    case 3: return "GameModule_ReleaseCreator";
    default: return nullptr;
    }
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Load(platform::MapPath(name), name);
}

// The host path serves both for loading and in log lines.
HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string host = platform::MapPath(name);
    return Load(host, host);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* handle = reinterpret_cast<void*>(module);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(name);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!handle || Loaded().count(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string symbol;
    // As in GetProcAddress, a pointer value below 0x10000 is an ordinal, not a string.
    if (raw < 0x10000) {
        const char* mapped = OrdinalName(raw);
        if (!mapped) {
            LogLocked("GetProcAddress(#" + std::to_string(raw) + "): no such ordinal");
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        symbol = mapped;
    } else {
        symbol = name;
    }
    // Clears any earlier error so DlError reports this dlsym.
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    if (!address) {
        LogLocked("GetProcAddress(" + symbol + "): " + DlError());
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    void* handle = reinterpret_cast<void*>(module);
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Loaded().find(handle);
    if (!handle || it == Loaded().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry goes when the count reaches zero, so later calls with that handle are refused even
    // if dlclose then fails.
    if (--it->second == 0) Loaded().erase(it);
    if (dlclose(handle) != 0) {
        LogLocked("FreeLibrary: " + DlError());
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace platform {

std::vector<std::string> ModuleLog() {
    std::lock_guard<std::mutex> guard(g_lock);
    return std::vector<std::string>(Lines().begin(), Lines().end());
}

void ClearModuleLog() {
    std::lock_guard<std::mutex> guard(g_lock);
    Lines().clear();
}

// Counts distinct handles, not loads.
size_t LoadedModuleCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return Loaded().size();
}

}  // namespace platform
