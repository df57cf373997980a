// Mutexes. Within the process a mutex is a recursive, thread-owned kernel
// object. A name also makes it known to the user's other processes: the
// first creator holds an flock on "<name>.lock" in the runtime folder for
// as long as the object lives, and the kernel drops it when the process
// dies, so a crashed lobby never blocks the next start.
#include "platform/Shell.h"

#include "kernel/HandleTable.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "shell/ShellLog.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace platform::kernel;

class MutexObject final : public KernelObject {
public:
    ~MutexObject() override {
        if (m_lockFd >= 0) close(m_lockFd);
    }
    bool IsWaitable() const override { return true; }
    bool IsSignalledLocked() const override { return m_owner == 0 || m_owner == GetCurrentThreadId(); }
    void ConsumeLocked() override {
        m_owner = GetCurrentThreadId();
        ++m_count;
    }
    bool Release() {
        auto lock = LockWaits();
        if (m_owner != GetCurrentThreadId()) return false;
        if (--m_count == 0) {
            m_owner = 0;
            WakeWaitersLocked();
        }
        return true;
    }
    void Acquire() {
        auto lock = LockWaits();
        ConsumeLocked();
    }
    int m_lockFd = -1;

private:
    DWORD m_owner = 0;  // guarded by LockWaits()
    unsigned m_count = 0;
};

std::mutex g_namesLock;
std::map<std::string, std::weak_ptr<MutexObject>>& Names() {
    static auto* names = new std::map<std::string, std::weak_ptr<MutexObject>>;
    return *names;
}

// A file name for any mutex name: letters, digits, '_' '-' '.' as they are,
// every other byte as %XX.
std::string FileNameFor(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-' || (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + ".lock";
}

HANDLE CreateMutexCommon(BOOL initialOwner, const std::string* name) {
    std::shared_ptr<MutexObject> mutex;
    bool existed = false;
    if (name && !name->empty()) {
        std::lock_guard<std::mutex> guard(g_namesLock);
        auto it = Names().find(*name);
        if (it != Names().end()) mutex = it->second.lock();
        if (mutex) {
            existed = true;
        } else {
            std::string dir = platform::RuntimeDirectory();
            if (dir.empty()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            std::string path = dir + "/" + FileNameFor(*name);
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                platform::shell::Log("cannot open the lock file of a named mutex");
                SetLastError(PlatformErrnoToWin32(errno));
                return nullptr;
            }
            mutex = std::make_shared<MutexObject>();
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                mutex->m_lockFd = fd;
            } else {
                // Another process holds the name. This object stands for it
                // here without holding the lock.
                close(fd);
                existed = true;
            }
            Names()[*name] = mutex;
        }
    } else {
        mutex = std::make_shared<MutexObject>();
    }
    HANDLE h = RegisterHandle(mutex);
    if (!h) return nullptr;
    if (initialOwner && !existed) mutex->Acquire();
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    std::string n = name ? name : "";
    return CreateMutexCommon(initialOwner, name ? &n : nullptr);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    std::string n = name ? platform::Utf16ToUtf8(name) : "";
    return CreateMutexCommon(initialOwner, name ? &n : nullptr);
}

BOOL ReleaseMutex(HANDLE h) {
    auto mutex = ResolveHandleAs<MutexObject>(h);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->Release()) {
        SetLastError(288);  // ERROR_NOT_OWNER
        return FALSE;
    }
    return TRUE;
}
