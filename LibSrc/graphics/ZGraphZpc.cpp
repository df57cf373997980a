// The engine's ZPC sprite files and their run-length colour-key masks.
//
// File (little-endian): "Zzpc", chunk size (24), then flags, colour mode,
// payload size, width, height, reserved; the payload (raw R5G6B5 rows, top
// row first, or a JPEG stream without its FF D8 start marker); and, when
// flags 0x10, 0x1000 and 0x2000 are all set, a "mask" chunk.
//
// Mask data: the row width (4 bytes), then run bytes in pixel order: bit 7
// set, (b & 0x7F) opaque pixels; 1-127 transparent pixels; 0 nothing.
//
// Files come with downloaded game packages: every size is checked against
// the file and the buffer before it is used.
#include "graphics/ZGraph.h"

#include "Base/ZDebug.h"
#include "ImageSource.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

#include <csetjmp>

using namespace graphics_detail;

namespace {

constexpr DWORD kZpcJpeg = 0x1;
constexpr DWORD kZpcRle = 0x2 | 0x4;
constexpr DWORD kZpcMask = 0x10 | 0x1000 | 0x2000;
constexpr DWORD kZpcColorKey = 0x100;

// Largest JPEG payload or mask a reader takes into memory.
constexpr uint64 kMaxZpcBlock = 64u * 1024u * 1024u;

struct JpegSizeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void OnSizeError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegSizeError*>(cinfo->err)->jump, 1);
}

void OnSizeMessage(j_common_ptr) {}

// Width and height of a JPEG stream, or false when its header is not one.
bool JpegSize(const BYTE* data, size_t size, uint32& width, uint32& height) {
    jpeg_decompress_struct cinfo;
    JpegSizeError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnSizeError;
    err.mgr.output_message = OnSizeMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

// ---- masks ----

LONG ZGraph::_set_spritecolorkey_maskrle(SPRITE_DATA* buffer, const BYTE* mask, DWORD size) {
    if (!buffer || !mask || size < 4) return ZFAIL;
    const OSTREL_COLOR_MODE mode = buffer->nColorMode;
    if (mode != OSTREL_COLOR_R5G6B5 && mode != OSTREL_COLOR_X1R5G5B5 && mode != OSTREL_COLOR_A1R5G5B5)
        return static_cast<LONG>(size - 4);
    // The runs wrap at the stored width; a mask made for another width
    // would put its runs in the wrong places.
    if (ReadLe32(mask) != static_cast<uint32>(buffer->nWidth)) return ZFAIL;
    const uint16 opaqueBit = mode == OSTREL_COLOR_R5G6B5 ? 0x0001 : 0x8000;
    const uint64 total = static_cast<uint64>(buffer->nWidth) * static_cast<uint64>(buffer->nHeight);
    uint64 pos = 0;
    for (DWORD i = 4; i < size && pos < total; ++i) {
        const BYTE run = mask[i];
        const bool opaque = (run & 0x80) != 0;
        uint64 count = run & 0x7F;
        // Runs past the last pixel are not written.
        if (count > total - pos) count = total - pos;
        for (uint64 k = 0; k < count; ++k, ++pos) {
            uint16& p = SpriteRow16(buffer, static_cast<LONG>(pos / buffer->nWidth))[pos % buffer->nWidth];
            p = opaque ? static_cast<uint16>(p | opaqueBit) : 0;
        }
    }
    return 0;
}

BYTE* ZGraph::_get_spritecolorkey_maskrle(SPRITE_DATA* buffer, DWORD& size) {
    size = 0;
    if (!buffer) return nullptr;
    // Worst case: one run byte per pixel.
    const uint64 capacity = 4 + static_cast<uint64>(buffer->nWidth) * static_cast<uint64>(buffer->nHeight);
    BYTE* out = new (std::nothrow) BYTE[capacity];
    if (!out) {
        ZRet(3, "get_spritecolorkey_maskrle()");
        return nullptr;
    }
    WriteLe32(out, static_cast<uint32>(buffer->nWidth));
    size = 4;
    const OSTREL_COLOR_MODE mode = buffer->nColorMode;
    if (mode != OSTREL_COLOR_R5G6B5 && mode != OSTREL_COLOR_X1R5G5B5 && mode != OSTREL_COLOR_A1R5G5B5) return out;

    bool transparent = SpriteRow16(buffer, 0)[0] == 0;
    uint64 count = 0;
    auto emit = [&](uint64 n, bool clear) {
        while (n > 127) {
            out[size++] = clear ? 127 : 255;
            n -= 127;
        }
        out[size++] = static_cast<BYTE>(clear ? n : (n | 0x80));
    };
    for (LONG y = 0; y < buffer->nHeight; ++y) {
        const uint16* row = SpriteRow16(buffer, y);
        for (LONG x = 0; x < buffer->nWidth; ++x) {
            if ((row[x] == 0) == transparent) {
                ++count;
                continue;
            }
            emit(count, transparent);
            transparent = !transparent;
            count = 1;
        }
    }
    emit(count, transparent);
    return out;
}

// ---- reading ----

SPRITE_DATA* ZGraph::ReadZpc(ImageSource& in, const char* name, OSTREL_COLOR_MODE mode, DWORD flags) {
    BYTE chunk[8];
    if (!in.ReadAll(chunk, sizeof chunk) || ReadLe32(chunk + 4) == 0) {
        ZRet(8, "_loadzpc(%s)", name);
        return nullptr;
    }
    // The header is 24 bytes whatever the chunk says; a longer chunk's rest
    // is skipped, a shorter one leaves the remaining fields 0.
    const uint32 chunkSize = ReadLe32(chunk + 4);
    BYTE head[24] = {};
    const size_t headBytes = chunkSize < sizeof head ? chunkSize : sizeof head;
    if (!in.ReadAll(head, headBytes) || (chunkSize > sizeof head && !in.Skip(chunkSize - sizeof head))) {
        ZRet(8, "_loadzpc(%s)", name);
        return nullptr;
    }
    const DWORD fileFlags = ReadLe32(head);
    const uint64 payload = ReadLe32(head + 8);
    const uint32 width = ReadLe32(head + 12), height = ReadLe32(head + 16);

    SPRITE_DATA* buffer = nullptr;
    if (fileFlags & kZpcJpeg) {
        // The stream lies in the file: it cannot be longer than what is left.
        if (payload > in.Remaining() || payload + 2 > kMaxZpcBlock) {
            ZRet(8, "_loadzpc(%s)", name);
            return nullptr;
        }
        std::unique_ptr<BYTE[]> jpeg(new (std::nothrow) BYTE[payload + 2]);
        if (!jpeg) {
            ZRet(3, "_loadzpc(%s)", name);
            return nullptr;
        }
        jpeg[0] = 0xFF;
        jpeg[1] = 0xD8;
        if (!in.ReadAll(jpeg.get() + 2, static_cast<size_t>(payload))) {
            ZRet(8, "_loadzpc(%s)", name);
            return nullptr;
        }
        buffer = _loadjpg(jpeg.get(), static_cast<DWORD>(payload + 2), mode, flags);
        if (!buffer) return nullptr;
    } else if (fileFlags & kZpcRle) {
        Debug("_loadzpc(%s):%s", name, GbkText("不支持该rle压缩方式!"));
        return nullptr;
    } else {
        if (width <= static_cast<uint32>(SPRITE_MAX_DIMENSION) && height <= static_cast<uint32>(SPRITE_MAX_DIMENSION))
            buffer = _createsprite(static_cast<LONG>(width), static_cast<LONG>(height), mode, flags);
        if (!buffer) {
            ZRet(-1, "_loadzpc(%s):_createsprite(%u,%u)", name, width, height);
            return nullptr;
        }
        const size_t rowBytes = static_cast<size_t>(width) * 2;
        bool ok = in.Remaining() >= static_cast<uint64>(rowBytes) * height;
        if (ok && buffer->nColorMode == OSTREL_COLOR_R5G6B5) {
            for (uint32 y = 0; ok && y < height; ++y) {
                BYTE* row = SpriteRow8(buffer, static_cast<LONG>(y));
                ok = in.ReadAll(row, rowBytes);
                // Rows are stored little-endian, as the buffer holds them here.
            }
        } else if (ok && buffer->nColorMode == OSTREL_COLOR_A1R5G5B5) {
            std::vector<BYTE> row(rowBytes);
            for (uint32 y = 0; ok && y < height; ++y) {
                ok = in.ReadAll(row.data(), rowBytes);
                uint16* out = SpriteRow16(buffer, static_cast<LONG>(y));
                for (uint32 x = 0; ok && x < width; ++x) out[x] = ColorR5G6B5ToA1R5G5B5(ReadLe16(&row[x * 2]));
            }
        } else if (ok) {
            ZeroBuffer(buffer);  // no pixels are read for other modes
        }
        if (!ok) {
            _releasesprite(buffer);
            ZRet(8, "_loadzpc(%s)", name);
            return nullptr;
        }
    }

    if ((fileFlags & kZpcMask) == kZpcMask) {
        BYTE maskHead[8];
        const bool tagOk = in.ReadAll(maskHead, sizeof maskHead) && std::memcmp(maskHead, "mask", 4) == 0;
        const uint64 maskSize = tagOk ? ReadLe32(maskHead + 4) : 0;
        std::unique_ptr<BYTE[]> mask;
        if (tagOk && maskSize >= 4 && maskSize <= in.Remaining() && maskSize <= kMaxZpcBlock)
            mask.reset(new (std::nothrow) BYTE[maskSize]);
        if (!mask || !in.ReadAll(mask.get(), static_cast<size_t>(maskSize)) ||
            _set_spritecolorkey_maskrle(buffer, mask.get(), static_cast<DWORD>(maskSize)) < 0) {
            _releasesprite(buffer);
            ZRet(8, "_loadzpc(%s):load mask", name);
            return nullptr;
        }
    }
    if (fileFlags & kZpcColorKey) {
        buffer->dwFlags |= SPRITE_FLAG_COLORKEY;
        _setcolorkey(buffer);
    }
    return buffer;
}

SPRITE_DATA* ZGraph::_loadzpc(SPRITE_DATA**, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    FileSource in;
    if (!in.Open(file)) {
        ZRet(7, "_loadzpc(%s)", file ? file : "");
        return nullptr;
    }
    return ReadZpc(in, file, mode, flags);
}

SPRITE_DATA* ZGraph::_loadzpc_mem(const void* data, size_t size, const char* name, OSTREL_COLOR_MODE mode,
                                  DWORD flags) {
    MemSource in(data, size);
    return ReadZpc(in, name ? name : "", mode, flags);
}

// ---- writing ----

namespace {

bool WriteChunk(ZFile& out, const char* tag, uint32 size) {
    BYTE head[8];
    std::memcpy(head, tag, 4);
    WriteLe32(head + 4, size);
    return out.Write(head, 8) == 8;
}

bool WriteHeader(ZFile& out, DWORD flags, DWORD mode, uint32 payload, const SPRITE_DATA* buffer) {
    BYTE head[24] = {};
    WriteLe32(head, flags);
    WriteLe32(head + 4, mode);
    WriteLe32(head + 8, payload);
    WriteLe32(head + 12, static_cast<uint32>(buffer->nWidth));
    WriteLe32(head + 16, static_cast<uint32>(buffer->nHeight));
    return out.Write(head, sizeof head) == sizeof head;
}

}  // namespace

LONG ZGraph::_savezpc(const char* file, const char* jpegFile, SPRITE_DATA* buffer) {
    if (!buffer || !file) return ZFAIL;
    // The JPEG is checked before anything is written: it must exist, start
    // with FF D8 and have the buffer's size (the mask describes the buffer).
    FileSource jpegIn;
    if (!jpegFile || !jpegIn.Open(jpegFile)) return ZRet(ZFAIL, "_savezpc(%s)", jpegFile ? jpegFile : "");
    const uint64 jpegSize = jpegIn.Size();
    std::unique_ptr<BYTE[]> jpeg(jpegSize >= 2 && jpegSize <= kMaxZpcBlock ? new (std::nothrow) BYTE[jpegSize]
                                                                             : nullptr);
    if (!jpeg) return ZRet(3, "_savezpc(%s)", jpegFile);
    uint32 jw = 0, jh = 0;
    if (!jpegIn.ReadAll(jpeg.get(), static_cast<size_t>(jpegSize)) || jpeg[0] != 0xFF || jpeg[1] != 0xD8 ||
        !JpegSize(jpeg.get(), static_cast<size_t>(jpegSize), jw, jh) ||
        jw != static_cast<uint32>(buffer->nWidth) || jh != static_cast<uint32>(buffer->nHeight))
        return ZRet(ZFAIL, "_savezpc(%s)", jpegFile);

    const bool keyed = (buffer->dwFlags & SPRITE_FLAG_COLORKEY) != 0;
    std::unique_ptr<BYTE[]> mask;
    DWORD maskSize = 0;
    if (keyed) {
        mask.reset(_get_spritecolorkey_maskrle(buffer, maskSize));
        if (!mask) return ZFAIL;
    }
    ZFile out;
    if (out.Open(file, 2) != 0) {
        ZRet(7, "_savezpc(%s)", file);
        return ZFAIL;
    }
    const uint32 payload = static_cast<uint32>(jpegSize - 2);
    bool ok = WriteChunk(out, "Zzpc", 24) && WriteHeader(out, keyed ? 0x3111 : kZpcJpeg, 0, payload, buffer) &&
              out.Write(jpeg.get() + 2, payload) == payload;
    if (ok && keyed) ok = WriteChunk(out, "mask", maskSize) && out.Write(mask.get(), maskSize) == maskSize;
    return ok ? 0 : ZRet(ZFAIL, "_savezpc(%s)", file);
}

LONG ZGraph::_savezpc(const char* file, DWORD compression, SPRITE_DATA* buffer) {
    if (!buffer || !file) return ZFAIL;
    // Refused before the file is touched, so a refusal leaves no stub file.
    if (compression & 0xF) return ZRet(ZFAIL, "_savezpc() %s", GbkText("不支持该格式!"));
    if (buffer->nColorMode != OSTREL_COLOR_R5G6B5) return ZRet(ZFAIL, "_savezpc() %s", GbkText("不支持该颜色格式!"));
    ZFile out;
    if (out.Open(file, 2) != 0) return ZRet(7, "_savezpc(%s)", file);
    const uint32 rowBytes = static_cast<uint32>(buffer->nWidth) * 2;
    const bool keyed = (buffer->dwFlags & SPRITE_FLAG_COLORKEY) != 0;
    bool ok = WriteChunk(out, "Zzpc", 24) &&
              WriteHeader(out, keyed ? kZpcColorKey : 0, OSTREL_COLOR_R5G6B5, rowBytes * buffer->nHeight, buffer);
    for (LONG y = 0; ok && y < buffer->nHeight; ++y) ok = out.Write(SpriteRow8(buffer, y), rowBytes) == rowBytes;
    return ok ? 0 : ZRet(ZFAIL, "_savezpc(%s)", file);
}
