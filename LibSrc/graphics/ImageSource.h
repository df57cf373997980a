// Bytes of an image file, read from a file or from memory, with every read
// bounded: a reader asks for n bytes at the current position and learns how
// many it got.
#pragma once

#include "Base/ZFile.h"
#include "Base/ZType.h"
#include "graphics/ColorFunc.h"
#include "graphics/SpriteData.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace graphics_detail {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual size_t Read(void* out, size_t bytes) = 0;
    // Moves forward; false past the end.
    virtual bool Skip(uint64 bytes) = 0;
    virtual bool SeekTo(uint64 offset) = 0;
    virtual uint64 Size() = 0;
    virtual uint64 Position() = 0;
    uint64 Remaining() { return Size() > Position() ? Size() - Position() : 0; }
    bool ReadAll(void* out, size_t bytes) { return Read(out, bytes) == bytes; }
};

class FileSource final : public ImageSource {
public:
    // False when the file does not open.
    bool Open(const char* name) {
        if (!name || m_file.Open(name, 1) != 0) return false;
        m_size = m_file.GetSize();
        return true;
    }
    size_t Read(void* out, size_t bytes) override {
        size_t done = 0;
        auto* p = static_cast<BYTE*>(out);
        while (done < bytes) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes - done, 1u << 30));
            const DWORD n = m_file.Read(p + done, chunk);
            if (n == 0) break;
            done += n;
            m_pos += n;
        }
        return done;
    }
    bool Skip(uint64 bytes) override { return SeekTo(m_pos + bytes); }
    bool SeekTo(uint64 offset) override {
        if (offset > m_size || offset > 0x7FFFFFFFu) return false;
        if (m_file.Seek(static_cast<LONG>(offset), ZFILE_BEGIN) == 0xFFFFFFFFu) return false;
        m_pos = offset;
        return true;
    }
    uint64 Size() override { return m_size; }
    uint64 Position() override { return m_pos; }

private:
    ZFile m_file;
    uint64 m_size = 0;
    uint64 m_pos = 0;
};

class MemSource final : public ImageSource {
public:
    MemSource(const void* data, size_t size) : m_data(static_cast<const BYTE*>(data)), m_size(data ? size : 0) {}
    size_t Read(void* out, size_t bytes) override {
        const size_t n = static_cast<size_t>(std::min<uint64>(bytes, Remaining()));
        if (n) std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return n;
    }
    bool Skip(uint64 bytes) override { return SeekTo(m_pos + bytes); }
    bool SeekTo(uint64 offset) override {
        if (offset > m_size) return false;
        m_pos = offset;
        return true;
    }
    uint64 Size() override { return m_size; }
    uint64 Position() override { return m_pos; }

private:
    const BYTE* m_data;
    uint64 m_size;
    uint64 m_pos = 0;
};

inline uint16 ReadLe16(const BYTE* p) { return static_cast<uint16>(p[0] | p[1] << 8); }
inline uint32 ReadLe32(const BYTE* p) {
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16 |
           static_cast<uint32>(p[3]) << 24;
}
inline void WriteLe32(BYTE* p, uint32 v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Converts 8-bit r, g, b into a pixel of a 16-bit mode (5 and 6 pack
// X1R5G5B5; mode 6 sets bit 15, except on 0 when the buffer is colour-keyed).
inline WORD PackForMode(OSTREL_COLOR_MODE mode, DWORD flags, BYTE r, BYTE g, BYTE b) {
    switch (mode) {
    case OSTREL_COLOR_R5G6B5:
        return ColorPack565(r, g, b);
    case OSTREL_COLOR_X1R5G5B5:
        return ColorPack555(r, g, b);
    case OSTREL_COLOR_A1R5G5B5: {
        const WORD v = ColorPack555(r, g, b);
        if ((flags & SPRITE_FLAG_COLORKEY) && v == 0) return 0;
        return static_cast<WORD>(v | 0x8000);
    }
    default:
        return 0;
    }
}

// Sets every byte of the buffer's rows to 0 (any mode).
inline void ZeroBuffer(SPRITE_DATA* p) {
    for (LONG y = 0; y < p->nHeight; ++y) std::memset(p->ppRows[y], 0, static_cast<size_t>(p->nPitchBytes));
}

// A UTF-8 text of the system as the log's GBK bytes.
const char* GbkText(const char* utf8);

}  // namespace graphics_detail

