// The engine's file handle, over a replaceable implementation object.
//
// Modes of Open: 1 reads an existing file (others may read too); 2 creates
// or empties a file for writing; 3 opens or creates a file for reading and
// writing. Modes 2 and 3 share nothing: a second open of the same file in
// the process fails until the first is closed.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>
#include <memory>

// Seek origins: 1 from the beginning, 3 from the end, any other value from
// the current position.
enum ZFILE_SEEKFROM {
    ZFILE_BEGIN = 1,
    ZFILE_CURRENT = 2,
    ZFILE_END = 3,
};

// What a file implementation offers; ZFile forwards to it.
class OSTREL_API ZFileImp {
public:
    // Defined in the engine, which holds the class's type information once.
    virtual ~ZFileImp();
    // 0, or non-zero with the platform's last error describing the failure.
    virtual int32 Open(const char* name, DWORD mode) = 0;
    virtual void Close() = 0;
    // The new position, or 0xFFFFFFFF when the seek failed (the position
    // stays, as before the start of the file).
    virtual DWORD Seek(LONG offset, ZFILE_SEEKFROM from) = 0;
    virtual DWORD GetFilePointer() = 0;
    virtual DWORD GetSize() = 0;
    // Bytes moved.
    virtual DWORD Read(void* buffer, DWORD count) = 0;
    virtual DWORD Write(const void* buffer, DWORD count) = 0;
    virtual bool IsOpen() = 0;
};

class OSTREL_API ZFile {
public:
    ZFile() = default;
    ~ZFile() { Close(); }
    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    // Opens `name` (a system path) in `mode`, closing a file still open
    // first. Returns 0, or 1 after logging
    // "open <name> error, mode=<mode>, lasterror = <error>".
    int32 Open(const char* name, DWORD mode);
    // Opens `size` bytes held by the caller for reading (mode 1 only), so a
    // file already in memory goes through the same reader as one on disk.
    // The bytes must outlive the open file. Returns 0.
    int32 OpenMemory(const void* data, size_t size);
    // Closes the file; nothing when closed.
    void Close();
    bool IsOpen() const;

    // On a closed file these do nothing and return 0 (Seek 0xFFFFFFFF).
    DWORD Seek(LONG offset, ZFILE_SEEKFROM from);
    DWORD GetFilePointer();
    DWORD GetSize();  // the low 32 bits of the size
    DWORD Read(void* buffer, DWORD count);
    DWORD Write(const void* buffer, DWORD count);

private:
    std::unique_ptr<ZFileImp> m_imp;
};
