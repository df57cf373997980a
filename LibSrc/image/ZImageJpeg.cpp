// JPEG codec over libjpeg-turbo (6b interface).
//
// libjpeg reports errors through a callback that must not return, so the
// glue leaves by longjmp to a setjmp in RunDecode/RunEncode. Those two
// functions and every callback hold only trivially destructible locals;
// every C++ object with a destructor (the stream manager, the codec) lives in
// the caller's frame, which the jump never crosses.
#include "image/ZImageJPG.h"

#include "Base/ZDebug.h"
#include "image/ZImageExif.h"
#include "image/ZImgFile.h"
#include "image/ZImgIOFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr size_t kStreamBufferSize = 4096;
// A progressive stream may hold any number of scans; each re-reads the whole
// coefficient buffer, so a crafted file could keep a decoder busy for hours.
constexpr int kMaxScans = 1000;

// One object serves as the library's source or destination over a ZImgFile.
struct JpegStreamManager {
    explicit JpegStreamManager(ZImgFile* f) : file(f), buffer(new JOCTET[kStreamBufferSize]) {}
    ~JpegStreamManager() { delete[] buffer; }
    JpegStreamManager(const JpegStreamManager&) = delete;
    JpegStreamManager& operator=(const JpegStreamManager&) = delete;

    jpeg_source_mgr src{};
    jpeg_destination_mgr dest{};
    ZImgFile* file;
    JOCTET* buffer;
    bool startOfFile = true;
    bool atEnd = false;
};

// The library's standard error manager plus the way back to our frame.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char* errorText;  // the image's last-error text, 256 bytes
    size_t errorSize;
};

JpegStreamManager* StreamOf(j_common_ptr cinfo) { return static_cast<JpegStreamManager*>(cinfo->client_data); }

[[noreturn]] void OnErrorExit(j_common_ptr cinfo) {
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::snprintf(err->errorText, err->errorSize, "%s", message);
    longjmp(err->jump, 1);
}

// Warnings go to the process log, and only the first of a stream: a corrupt
// file can raise one per block.
void OnEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        if (cinfo->err->num_warnings == 0) (*cinfo->err->output_message)(cinfo);
        cinfo->err->num_warnings++;
    }
}

void OnOutputMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    OutputLog("JPEG: %s", message);
}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        std::snprintf(err->errorText, err->errorSize, "too many scans in JPEG file");
        longjmp(err->jump, 1);
    }
}

// ---- source -------------------------------------------------------------

void OnInitSource(j_decompress_ptr cinfo) { StreamOf(reinterpret_cast<j_common_ptr>(cinfo))->startOfFile = true; }

boolean OnFillInputBuffer(j_decompress_ptr cinfo) {
    JpegStreamManager* s = StreamOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t n = s->file->Read(s->buffer, 1, kStreamBufferSize);
    if (n == 0) {
        if (s->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A made-up end-of-image marker lets the library end a truncated
        // stream cleanly with what it has.
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
        s->atEnd = true;
    }
    s->src.next_input_byte = s->buffer;
    s->src.bytes_in_buffer = n;
    s->startOfFile = false;
    return TRUE;
}

void OnSkipInputData(j_decompress_ptr cinfo, long numBytes) {
    JpegStreamManager* s = StreamOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (numBytes <= 0) return;
    size_t skip = static_cast<size_t>(numBytes);
    while (skip > s->src.bytes_in_buffer) {
        skip -= s->src.bytes_in_buffer;
        OnFillInputBuffer(cinfo);
        if (s->atEnd) return;  // only the made-up end marker is left: keep it
    }
    s->src.next_input_byte += skip;
    s->src.bytes_in_buffer -= skip;
}

void OnTermSource(j_decompress_ptr) {}

// ---- destination ----------------------------------------------------------

void OnInitDestination(j_compress_ptr cinfo) {
    JpegStreamManager* s = StreamOf(reinterpret_cast<j_common_ptr>(cinfo));
    s->dest.next_output_byte = s->buffer;
    s->dest.free_in_buffer = kStreamBufferSize;
}

boolean OnEmptyOutputBuffer(j_compress_ptr cinfo) {
    JpegStreamManager* s = StreamOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (s->file->Write(s->buffer, 1, kStreamBufferSize) != kStreamBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
    s->dest.next_output_byte = s->buffer;
    s->dest.free_in_buffer = kStreamBufferSize;
    return TRUE;
}

void OnTermDestination(j_compress_ptr cinfo) {
    JpegStreamManager* s = StreamOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t n = kStreamBufferSize - s->dest.free_in_buffer;
    if (n > 0 && s->file->Write(s->buffer, 1, n) != n) ERREXIT(cinfo, JERR_FILE_WRITE);
    if (!s->file->Flush() || s->file->Error() != 0) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// libjpeg 6b took the scale denominator with numerator 1 and rounded it down
// to 1, 2, 4 or 8; libjpeg-turbo scales by any M/8 (and would read 0 as a
// doubling), so the 6b sizes are kept by rounding here.
unsigned ScaleDenominator(BYTE scale) {
    if (scale >= 8) return 8;
    if (scale >= 4) return 4;
    if (scale >= 2) return 2;
    return 1;
}

void InstallErrorManager(JpegErrorManager& err, char* text, size_t size) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnErrorExit;
    err.pub.emit_message = OnEmitMessage;
    err.pub.output_message = OnOutputMessage;
    err.errorText = text;
    err.errorSize = size;
}

}  // namespace

// The setjmp frames. Everything they touch after a jump lives in the job
// (the caller's frame), so nothing has to be volatile.
class JpegGlue {
public:
    struct DecodeJob {
        ZImageJPG* image;
        JpegStreamManager* stream;
        JpegErrorManager err;
        jpeg_decompress_struct cinfo;
        jpeg_progress_mgr progress;
        bool created;
    };
    struct EncodeJob {
        ZImageJPG* image;
        JpegStreamManager* stream;
        JpegErrorManager err;
        jpeg_compress_struct cinfo;
        bool created;
    };

    static bool RunDecode(DecodeJob& job);
    static bool RunEncode(EncodeJob& job);
    static bool Decode(ZImageJPG& image, ZImgFile* file);
    static bool Encode(ZImageJPG& image, ZImgFile* file);

private:
    static void ApplyResolution(DecodeJob& job);
};

bool JpegGlue::RunDecode(DecodeJob& job) {
    ZImageJPG& img = *job.image;
    jpeg_decompress_struct& cinfo = job.cinfo;

    InstallErrorManager(job.err, img.info.szLastError, sizeof img.info.szLastError);
    cinfo.err = &job.err.pub;
    if (setjmp(job.err.jump)) {
        if (job.created) jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    job.created = true;
    cinfo.client_data = job.stream;
    cinfo.mem->max_memory_to_use = static_cast<long>(ZIMAGE_MAX_MEMORY);
    job.progress.progress_monitor = OnProgress;
    cinfo.progress = &job.progress;

    JpegStreamManager* s = job.stream;
    s->src.init_source = OnInitSource;
    s->src.fill_input_buffer = OnFillInputBuffer;
    s->src.skip_input_data = OnSkipInputData;
    s->src.resync_to_restart = jpeg_resync_to_restart;
    s->src.term_source = OnTermSource;
    s->src.bytes_in_buffer = 0;
    s->src.next_input_byte = nullptr;
    cinfo.src = &s->src;

    jpeg_read_header(&cinfo, TRUE);

    DWORD opt = img.GetCodecOption();
    if (opt & 0x80) cinfo.out_color_space = JCS_GRAYSCALE;
    if (opt & 0x100) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = img.GetJpegQuality();
    }
    if (opt & 0x200) {
        int32_t d = img.m_nDither;
        cinfo.dither_mode = d <= 0 ? JDITHER_NONE : d == 1 ? JDITHER_ORDERED : JDITHER_FS;
    }
    if (opt & 0x400) cinfo.two_pass_quantize = FALSE;
    if (opt & 0x800) cinfo.do_fancy_upsampling = FALSE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = ScaleDenominator(img.GetJpegScale());
    // The library writes blue, green, red itself: the bitmap's order.
    if (!cinfo.quantize_colors && cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGR;

    jpeg_calc_output_dimensions(&cinfo);

    if (img.GetEscape() == -1) {
        img.head.biWidth = static_cast<LONG>(cinfo.output_width);
        img.head.biHeight = static_cast<LONG>(cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    // Refuse before the library allocates its buffers for the whole image.
    uint64_t outBytes = uint64_t(cinfo.output_width) * cinfo.output_height * uint64_t(cinfo.output_components);
    if (outBytes > ZIMAGE_MAX_MEMORY) {
        img.SetLastError("ZIMAGE_MAX_MEMORY exceeded");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    jpeg_start_decompress(&cinfo);

    if (img.Create(cinfo.output_width, cinfo.output_height, 8u * cinfo.output_components, ZIMAGE_FORMAT_JPG) ==
        nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    ApplyResolution(job);

    if (cinfo.quantize_colors) {
        int n = cinfo.actual_number_of_colors;
        bool grey = cinfo.out_color_components == 1;
        for (int i = 0; i < n && i < 256; ++i) {
            BYTE r = cinfo.colormap[0][i];
            BYTE g = grey ? r : cinfo.colormap[1][i];
            BYTE b = grey ? r : cinfo.colormap[2][i];
            img.SetPaletteColor(static_cast<BYTE>(i), r, g, b);
        }
    } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
        img.SetGrayPalette();
    }

    const bool cmyk = !cinfo.quantize_colors && cinfo.output_components == 4;
    JSAMPARRAY temp = nullptr;
    if (cmyk) {
        temp =
            (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
    }
    const DWORD height = cinfo.output_height;
    while (cinfo.output_scanline < height) {
        if (img.GetEscape() != 0) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        BYTE* row = img.GetBits(height - 1 - cinfo.output_scanline);
        if (cmyk) {
            jpeg_read_scanlines(&cinfo, temp, 1);
            // Inverted (Adobe) CMYK as libjpeg hands it over: ink = 255 - value.
            const JSAMPLE* src = temp[0];
            for (DWORD x = 0; x < cinfo.output_width; ++x, src += 4, row += 3) {
                unsigned k = src[3];
                row[0] = static_cast<BYTE>(src[2] * k / 255);
                row[1] = static_cast<BYTE>(src[1] * k / 255);
                row[2] = static_cast<BYTE>(src[0] * k / 255);
            }
        } else {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void JpegGlue::ApplyResolution(DecodeJob& job) {
    ZImageJPG& img = *job.image;
    const ExifInfoBlock& exif = img.m_exifinfo;
    const jpeg_decompress_struct& cinfo = job.cinfo;
    if (exif.is_exif) {
        if (exif.x_resolution != 0.0f && exif.resolution_unit != 0.0f) {
            double dpi = double(exif.x_resolution) / exif.resolution_unit;
            if (dpi >= 1.0 && dpi < 2147483647.0) img.SetXDPI(static_cast<long>(dpi));
        }
        if (exif.y_resolution != 0.0f && exif.resolution_unit != 0.0f) {
            double dpi = double(exif.y_resolution) / exif.resolution_unit;
            if (dpi >= 1.0 && dpi < 2147483647.0) img.SetYDPI(static_cast<long>(dpi));
        }
        return;
    }
    // Without a JFIF marker the densities are the library's placeholders, and
    // with unit 0 they are only a pixel aspect ratio (usually 1:1): neither
    // says anything about dots per inch, so the default stays.
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0) return;
    if (cinfo.density_unit == 2) {
        img.SetXDPI(static_cast<long>(cinfo.X_density * 2.54 + 0.5));
        img.SetYDPI(static_cast<long>(cinfo.Y_density * 2.54 + 0.5));
    } else if (cinfo.density_unit == 1) {
        img.SetXDPI(cinfo.X_density);
        img.SetYDPI(cinfo.Y_density);
    }
}

bool JpegGlue::RunEncode(EncodeJob& job) {
    ZImageJPG& img = *job.image;
    jpeg_compress_struct& cinfo = job.cinfo;

    InstallErrorManager(job.err, img.info.szLastError, sizeof img.info.szLastError);
    cinfo.err = &job.err.pub;
    if (setjmp(job.err.jump)) {
        if (job.created) jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    job.created = true;
    cinfo.client_data = job.stream;

    JpegStreamManager* s = job.stream;
    s->dest.init_destination = OnInitDestination;
    s->dest.empty_output_buffer = OnEmptyOutputBuffer;
    s->dest.term_destination = OnTermDestination;
    cinfo.dest = &s->dest;

    const bool grey = img.IsIndexed();
    const DWORD width = img.GetWidth();
    const DWORD height = img.GetHeight();
    cinfo.image_width = width;
    cinfo.image_height = height;
    if (grey) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;  // the bitmap's byte order
    }
    jpeg_set_defaults(&cinfo);

    DWORD opt = img.GetCodecOption();
    if (opt & 0x04) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (opt & 0x40) {
        int32_t sf = img.m_nSmoothing;
        cinfo.smoothing_factor = sf < 0 ? 0 : sf > 100 ? 100 : sf;
    }
    jpeg_set_quality(&cinfo, img.GetJpegQuality(), (opt & 0x01) ? TRUE : FALSE);

    cinfo.density_unit = 1;
    long xdpi = img.GetXDPI();
    long ydpi = img.GetYDPI();
    cinfo.X_density = static_cast<UINT16>(xdpi < 1 ? 1 : xdpi > 65535 ? 65535 : xdpi);
    cinfo.Y_density = static_cast<UINT16>(ydpi < 1 ? 1 : ydpi > 65535 ? 65535 : ydpi);

    jpeg_start_compress(&cinfo, TRUE);

    JSAMPARRAY sample = nullptr;
    const WORD bpp = img.GetBpp();
    if (grey) {
        sample = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width + 8, 1);
    }
    const RGBQUAD* pal = img.GetPalette();
    while (cinfo.next_scanline < height) {
        BYTE* src = img.GetBits(height - 1 - cinfo.next_scanline);
        JSAMPROW rows[1];
        if (grey) {
            // 1- and 4-bit grey images are widened to one sample per pixel
            // through their palette (its entry i is the grey level i).
            JSAMPLE* dst = sample[0];
            for (DWORD x = 0; x < width; ++x) {
                BYTE idx;
                if (bpp == 8)
                    idx = src[x];
                else if (bpp == 4)
                    idx = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
                else
                    idx = (src[x >> 3] >> (7 - (x & 7))) & 1;
                dst[x] = pal[idx].rgbRed;
            }
            rows[0] = dst;
        } else {
            rows[0] = src;  // read only: the library copies what it needs
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool JpegGlue::Decode(ZImageJPG& image, ZImgFile* file) {
    if (file == nullptr) return false;
    image.DecodeExif(file);
    JpegStreamManager stream(file);
    DecodeJob job{};
    job.image = &image;
    job.stream = &stream;
    return RunDecode(job);
}

bool JpegGlue::Encode(ZImageJPG& image, ZImgFile* file) {
    if (image.EncodeSafeCheck(file)) return false;
    if (image.IsIndexed() && !image.IsGrayScale()) {
        image.SetLastError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    JpegStreamManager stream(file);
    EncodeJob job{};
    job.image = &image;
    job.stream = &stream;
    return RunEncode(job);
}

// ---- ZImageJPG -------------------------------------------------------------

ZImageJPG::ZImageJPG() : ZImage(ZIMAGE_FORMAT_JPG), m_nDither(JDITHER_FS), m_nSmoothing(0), m_nReserved{} {}

ZImageJPG::ZImageJPG(const ZImageJPG& src)
    : ZImage(src), m_exifinfo(src.m_exifinfo), m_nDither(src.m_nDither),
      m_nSmoothing(src.m_nSmoothing), m_nReserved{src.m_nReserved[0], src.m_nReserved[1], src.m_nReserved[2]} {}

ZImageJPG& ZImageJPG::operator=(const ZImageJPG& src) {
    if (this != &src) {
        ZImage::operator=(src);
        m_exifinfo = src.m_exifinfo;
        m_nDither = src.m_nDither;
        m_nSmoothing = src.m_nSmoothing;
        std::memcpy(m_nReserved, src.m_nReserved, sizeof m_nReserved);
    }
    return *this;
}

ZImageJPG::~ZImageJPG() = default;

bool ZImageJPG::DecodeExif(ZImgFile* hFile) {
    m_exifinfo.Clear();
    if (hFile == nullptr) return false;
    long pos = hFile->Tell();
    ExifReader reader(&m_exifinfo);
    reader.ScanSections(hFile);
    hFile->Seek(pos, SEEK_SET);
    return m_exifinfo.is_exif;
}

bool ZImageJPG::DecodeExif(FILE* hFile) {
    ZImgIOFile file(hFile);
    return DecodeExif(&file);
}

bool ZImageJPG::Decode(ZImgFile* hFile) { return JpegGlue::Decode(*this, hFile); }

bool ZImageJPG::Decode(FILE* hFile) {
    ZImgIOFile file(hFile);
    return Decode(&file);
}

bool ZImageJPG::Encode(ZImgFile* hFile) { return JpegGlue::Encode(*this, hFile); }

bool ZImageJPG::Encode(FILE* hFile) {
    ZImgIOFile file(hFile);
    return Encode(&file);
}
