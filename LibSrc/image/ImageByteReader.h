// Buffered byte-at-a-time reading over an image stream, for the decoders
// whose formats are read byte by byte (run-length codes, text headers), so
// they do not call the stream once per byte.
#pragma once

#include "image/ZImgFile.h"

#include <cstddef>
#include <cstdio>

class ImageByteReader {
public:
    explicit ImageByteReader(ZImgFile* f) : m_file(f) {}
    ImageByteReader(const ImageByteReader&) = delete;
    ImageByteReader& operator=(const ImageByteReader&) = delete;

    // The next byte, or -1 at the end of the stream.
    int Next() {
        if (m_pos == m_len) {
            m_len = m_file->Read(m_buf, 1, sizeof m_buf);
            m_pos = 0;
            if (m_len == 0) return -1;
        }
        return m_buf[m_pos++];
    }
    // The next byte without taking it, or -1.
    int Peek() {
        const int c = Next();
        if (c >= 0) --m_pos;
        return c;
    }
    // Reads `n` bytes; false when the stream ends first.
    bool Take(BYTE* out, size_t n) {
        while (n > 0) {
            if (m_pos == m_len) {
                if (Peek() < 0) return false;
            }
            size_t k = m_len - m_pos;
            if (k > n) k = n;
            for (size_t i = 0; i < k; ++i) out[i] = m_buf[m_pos + i];
            m_pos += k;
            out += k;
            n -= k;
        }
        return true;
    }
    // Gives back the bytes read ahead, so the stream stands right after the
    // last byte taken.
    void Rewind() {
        if (m_pos < m_len) m_file->Seek(-static_cast<long>(m_len - m_pos), SEEK_CUR);
        m_pos = m_len = 0;
    }

private:
    ZImgFile* m_file;
    BYTE m_buf[4096];
    size_t m_pos = 0;
    size_t m_len = 0;
};
