// JPEG reading of the device over libjpeg.
//
// Only grey (1 channel) and colour (3 channel) images are read; CMYK and
// YCCK files and other channel counts are refused with a log line, since
// their samples do not mean what the conversion expects. libjpeg reports
// errors through a longjmp back into the reader, never by ending the
// program, and its memory use is capped so a hostile header cannot make it
// allocate more than a buffer may take.
#include "graphics/ZGraph.h"

#include "Base/ZDebug.h"
#include "ImageSource.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>

using namespace graphics_detail;

namespace {

// Largest JPEG file the reader takes into memory.
constexpr uint64 kMaxJpegFile = 64u * 1024u * 1024u;

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}  // warnings are not printed

enum class JpegStage { Header, Decode };

}  // namespace

SPRITE_DATA* ZGraph::_loadjpg(const void* data, DWORD size, OSTREL_COLOR_MODE mode, DWORD flags) {
    if (!data || size < 2) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(dat) ijl read file head fail");
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.output_message = OnJpegMessage;
    // Everything the longjmp may skip over lives here, not on the frames
    // between setjmp and the error.
    volatile JpegStage stage = JpegStage::Header;
    SPRITE_DATA* volatile buffer = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SPRITE_DATA* made = buffer;
        if (made) _releasesprite(made);
        ZRet(ZFAIL, stage == JpegStage::Header ? "ZGraph::_loadjpeg(dat) ijl read file head fail"
                                              : "ZGraph::_loadjpeg(dat) read jpeg data fail");
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(SPRITE_MAX_BLOCK);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), size);
    jpeg_read_header(&cinfo, TRUE);

    const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour =
        cinfo.num_components == 3 && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    if (!grey && !colour) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(dat) unsupported channels(%d)", cinfo.num_components);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    if (cinfo.image_width > static_cast<JDIMENSION>(SPRITE_MAX_DIMENSION) ||
        cinfo.image_height > static_cast<JDIMENSION>(SPRITE_MAX_DIMENSION) ||
        !(buffer = _createsprite(static_cast<LONG>(cinfo.image_width), static_cast<LONG>(cinfo.image_height), mode,
                                 flags))) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(dat) create spr fail");
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    SPRITE_DATA* out = buffer;
    const bool sixteen = SpriteIs16(out);
    if (!sixteen) {
        // Nothing to convert into: the buffer comes back black.
        ZeroBuffer(out);
        Debug("_loadbmp() imperfection!");
        jpeg_destroy_decompress(&cinfo);
        return out;
    }
    stage = JpegStage::Decode;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 3) {
        std::longjmp(err.jump, 1);
    }
    // The row lives in libjpeg's pool, so a longjmp leaves nothing behind.
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                  cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const LONG y = static_cast<LONG>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) std::longjmp(err.jump, 1);
        uint16* dst = SpriteRow16(out, y);
        const BYTE* p = rows[0];
        for (LONG x = 0; x < out->nWidth; ++x, p += 3) dst[x] = PackForMode(out->nColorMode, flags, p[2], p[1], p[0]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

SPRITE_DATA* ZGraph::_loadjpg(SPRITE_DATA**, const char* file, OSTREL_COLOR_MODE mode, DWORD flags) {
    const char* name = file ? file : "";
    FileSource in;
    if (!in.Open(file)) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(%s) open fail", name);
        return nullptr;
    }
    const uint64 size = in.Size();
    std::unique_ptr<BYTE[]> bytes(size <= kMaxJpegFile ? new (std::nothrow) BYTE[size ? size : 1] : nullptr);
    if (!bytes) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(%s) alloc memory fail", name);
        return nullptr;
    }
    if (!in.ReadAll(bytes.get(), static_cast<size_t>(size))) {
        ZRet(ZFAIL, "ZGraph::_loadjpeg(%s) read file fail(%d)", name, static_cast<int>(size));
        return nullptr;
    }
    return _loadjpg(bytes.get(), static_cast<DWORD>(size), mode, flags);
}
