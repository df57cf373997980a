// An image stream over a C stdio FILE*. A stream handed to the constructor
// stays the caller's: this object never closes it. A stream opened through
// Open() is owned and closed by Close() or the destructor.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImgFile.h"

#include <cstdio>

class OSTREL_API ZImgIOFile : public ZImgFile {
public:
    explicit ZImgIOFile(FILE* stream = nullptr);
    ~ZImgIOFile() override;

    // `name` is a system path ('\\' or '/', matched case-insensitively).
    // False when a stream is already set or the file cannot be opened.
    bool Open(const char* name, const char* mode);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

protected:
    FILE* m_fp;
    bool m_bCloseFile;
};
