// The byte stream every codec of the image library reads and writes through,
// so a picture can come from a stdio file (ZImgIOFile) or a memory block
// (ZImgMemFile) alike. The codec glue of the outside image libraries wraps
// it in their own I/O callbacks.
//
// Streams own what they open; they are not copyable, so no two objects ever
// close or free the same handle or block.
#pragma once

#include "Base/OstrelApi.h"

#include "platform/Types.h"

#include <cstddef>

class OSTREL_API ZImgFile {
public:
    ZImgFile() = default;
    ZImgFile(const ZImgFile&) = delete;
    ZImgFile& operator=(const ZImgFile&) = delete;
    virtual ~ZImgFile() = default;

    virtual bool Close() = 0;
    // Whole items of `size` bytes transferred (at most `count`).
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: SEEK_SET (0), SEEK_CUR (1) or SEEK_END (2). True on success.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    // Nonzero when the stream is in an error state (-1 when it has nothing open).
    virtual long Error() = 0;
    // One byte through Write; true when it was written.
    virtual bool PutC(unsigned char c);
    // The next byte as 0-255, or -1 at the end (the position then stays put).
    virtual long GetC() = 0;
};
