// The two record players and what they share: bounded reading of record
// fields and DIB blits out of a record.
#pragma once

#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileStore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::metafile {

// Little-endian fields of one record; reads past its end give 0 and clear ok().
class Fields {
public:
    Fields(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t U32(size_t at) {
        if (at > m_size || m_size - at < 4) return Fail();
        return uint32_t(m_data[at]) | uint32_t(m_data[at + 1]) << 8 | uint32_t(m_data[at + 2]) << 16 |
               uint32_t(m_data[at + 3]) << 24;
    }
    uint16_t U16(size_t at) {
        if (at > m_size || m_size - at < 2) return static_cast<uint16_t>(Fail());
        return static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8);
    }
    int32_t I32(size_t at) { return static_cast<int32_t>(U32(at)); }
    int16_t I16(size_t at) { return static_cast<int16_t>(U16(at)); }
    float F32(size_t at) {
        const uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // `count` bytes at `at`, or null when they do not all lie inside.
    const BYTE* Bytes(size_t at, size_t count) {
        if (at > m_size || m_size - at < count) {
            Fail();
            return nullptr;
        }
        return m_data + at;
    }
    size_t Size() const { return m_size; }
    bool ok() const { return m_ok; }

private:
    uint32_t Fail() {
        m_ok = false;
        return 0;
    }
    const BYTE* m_data;
    size_t m_size;
    bool m_ok = true;
};

// Draws a DIB held in a record (its header, colour table and bits in
// `dib`, `dibSize` bytes; or header and bits apart) after checking that
// every part lies inside.
void Metafile_StretchDib(Canvas& canvas, const RECT& dest, int xSrc, int ySrc, int wSrc, int hSrc,
                         const BYTE* header, size_t headerSize, const BYTE* bits, size_t bitsSize, DWORD rop);

void Metafile_PlayWindows(Canvas& canvas, const Metafile& metafile);
void Metafile_PlayEnhanced(Canvas& canvas, const Metafile& metafile);

}  // namespace platform::metafile
