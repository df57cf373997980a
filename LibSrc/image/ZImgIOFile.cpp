/*
 * Adapts a stdio FILE to the ZImgFile stream interface, with each call passing through to the
 * matching C library function. A stream given to the constructor is used but never closed, while
 * one opened by Open is closed by Close or the destructor. Calls made without a stream return
 * fixed failure values instead of touching a FILE.
 */
#include "image/ZImgIOFile.h"

#include "platform/File.h"

ZImgIOFile::ZImgIOFile(FILE* stream) : m_fp(stream), m_bCloseFile(false) {}

ZImgIOFile::~ZImgIOFile() { Close(); }

bool ZImgIOFile::Open(const char* name, const char* mode) {
    if (m_fp || !name || !mode) return false;
    // Names are system paths ('\\' separators, any letter case).
    m_fp = fopen(platform::MapPath(name).c_str(), mode);
    if (!m_fp) return false;
    m_bCloseFile = true;
    return true;
}

bool ZImgIOFile::Close() {
    // A borrowed stream stays open and attached, so Open keeps refusing a new name while it is
    // held.
    if (!m_fp || !m_bCloseFile) return true;
    const bool ok = fclose(m_fp) == 0;
    m_fp = nullptr;
    m_bCloseFile = false;
    return ok;
}

size_t ZImgIOFile::Read(void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return fread(buffer, size, count, m_fp);
}

size_t ZImgIOFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_fp || !buffer) return 0;
    return fwrite(buffer, size, count, m_fp);
}

bool ZImgIOFile::Seek(long offset, int origin) {
    if (!m_fp) return false;
    return fseek(m_fp, offset, origin) == 0;
}

long ZImgIOFile::Tell() {
    if (!m_fp) return 0;
    return ftell(m_fp);
}

long ZImgIOFile::Size() {
    if (!m_fp) return -1;
    // The caller's position is saved here and restored after the end is measured.
    const long pos = ftell(m_fp);
    if (pos < 0 || fseek(m_fp, 0, SEEK_END) != 0) return -1;
    const long size = ftell(m_fp);
    fseek(m_fp, pos, SEEK_SET);
    return size;
}

bool ZImgIOFile::Flush() {
    if (!m_fp) return false;
    return fflush(m_fp) == 0;
}

bool ZImgIOFile::Eof() {
    if (!m_fp) return true;
    return feof(m_fp) != 0;
}

long ZImgIOFile::Error() {
    if (!m_fp) return -1;
    return ferror(m_fp);
}

bool ZImgIOFile::PutC(unsigned char c) {
    if (!m_fp) return false;
    // fputc returns the byte it wrote, so success compares equal to c.
    return fputc(c, m_fp) == c;
}

long ZImgIOFile::GetC() {
    if (!m_fp) return -1;
    const int c = getc(m_fp);
    return c == EOF ? -1 : c;
}
