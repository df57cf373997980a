// ZFile: forwards to its implementation object.
#include "Base/ZFile.h"

#include "Base/ZDebug.h"
#include "Base/ZFileImpMemory.h"
#include "Base/ZFileImpWin32.h"
#include "platform/Kernel.h"

ZFileImp::~ZFileImp() = default;

// Closes any open file first, so a failed Open leaves the object closed. The new implementation is
// kept only on success. A null name reports ERROR_INVALID_PARAMETER instead of the thread's last
// error.
int32 ZFile::Open(const char* name, DWORD mode) {
    Close();
    auto imp = std::make_unique<ZFileImpWin32>();
    if (!name || imp->Open(name, mode) != ZOK) {
        const DWORD error = name ? GetLastError() : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
        return ZRet(1, "open %s error, mode=%d, lasterror = %d", name ? name : "(null)", static_cast<int>(mode),
                    static_cast<int>(error));
    }
    m_imp = std::move(imp);
    return ZOK;
}

int32 ZFile::OpenMemory(const void* data, size_t size) {
    Close();
    // Opening from memory never fails here.
    m_imp = std::make_unique<ZFileImpMemory>(data, size);
    return ZOK;
}

void ZFile::Close() { m_imp.reset(); }

bool ZFile::IsOpen() const { return m_imp && m_imp->IsOpen(); }

// With nothing open, Seek returns 0xFFFFFFFF, the value LogFile::Append checks as failure; the
// other calls return 0.
DWORD ZFile::Seek(LONG offset, ZFILE_SEEKFROM from) { return m_imp ? m_imp->Seek(offset, from) : 0xFFFFFFFFu; }
DWORD ZFile::GetFilePointer() { return m_imp ? m_imp->GetFilePointer() : 0; }
DWORD ZFile::GetSize() { return m_imp ? m_imp->GetSize() : 0; }
DWORD ZFile::Read(void* buffer, DWORD count) { return m_imp ? m_imp->Read(buffer, count) : 0; }
DWORD ZFile::Write(const void* buffer, DWORD count) { return m_imp ? m_imp->Write(buffer, count) : 0; }
