// JP2 files and bare JPEG-2000 code streams through OpenJPEG, over an image
// stream. The library reads the header first; the picture's sample storage
// is checked against kMaxComponentBytes before it decodes anything, since
// it allocates every component in full.
#include "image/ImageComponents.h"

#include "image/ZImgFile.h"

#include <openjpeg.h>

#include <cstring>
#include <memory>

namespace {

// The stream and where OpenJPEG's offset 0 lies in it.
struct StreamContext {
    ZImgFile* file;
    // Position of the file when reading or writing began; OnSeek and the input length are both
    // measured from it.
    long start;
};

// Returning (OPJ_SIZE_T)-1 when nothing was read is how OpenJPEG learns the stream has ended; a
// short read returns the count actually read.
OPJ_SIZE_T OnRead(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    const size_t got = ctx->file->Read(buffer, 1, n);
    return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

// A partial write is reported as failure (-1), so the encoder stops instead of counting a
// truncated write as complete.
OPJ_SIZE_T OnWrite(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    const size_t put = ctx->file->Write(buffer, 1, n);
    return put == n ? put : static_cast<OPJ_SIZE_T>(-1);
}

// Skips from the current position; returns the requested count on success and -1 when the seek
// fails.
OPJ_OFF_T OnSkip(OPJ_OFF_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    return ctx->file->Seek(static_cast<long>(n), SEEK_CUR) ? n : -1;
}

// OpenJPEG seeks by offsets from the start of its own data, so ctx.start is added; this lets the
// code stream begin after other bytes in the file.
OPJ_BOOL OnSeek(OPJ_OFF_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    return ctx->file->Seek(ctx->start + static_cast<long>(n), SEEK_SET) ? OPJ_TRUE : OPJ_FALSE;
}

// OpenJPEG reports through callbacks; the last error is kept for the caller
// and warnings are dropped (they would go to the console otherwise).
void OnError(const char* msg, void* user) {
    // Each call overwrites the text, so only the last error survives; trailing line ends are
    // trimmed.
    auto* text = static_cast<std::string*>(user);
    *text = msg != nullptr ? msg : "";
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
}

void OnQuiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Read streams get the byte count from ctx.start to the end of the file (0 if the file is shorter)
// and a read function; write streams get a write function instead. The stream keeps a pointer to
// ctx, so ctx must outlive it.
StreamPtr MakeStream(StreamContext& ctx, bool input) {
    StreamPtr s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!s) return s;
    opj_stream_set_user_data(s.get(), &ctx, nullptr);
    if (input) {
        const long size = ctx.file->Size();
        const uint64_t length = size > ctx.start ? uint64_t(size - ctx.start) : 0;
        opj_stream_set_user_data_length(s.get(), length);
        opj_stream_set_read_function(s.get(), OnRead);
    } else {
        opj_stream_set_write_function(s.get(), OnWrite);
    }
    opj_stream_set_skip_function(s.get(), OnSkip);
    opj_stream_set_seek_function(s.get(), OnSeek);
    return s;
}

// error is bound to the codec by address and must stay alive until the codec is destroyed.
void SetHandlers(opj_codec_t* codec, std::string& error) {
    opj_set_error_handler(codec, OnError, &error);
    opj_set_warning_handler(codec, OnQuiet, nullptr);
    opj_set_info_handler(codec, OnQuiet, nullptr);
}

// Size of a component on the reference grid: ceil(x1 / dx) - ceil(x0 / dx).
uint64_t Span(uint32_t lo, uint32_t hi, uint32_t step) {
    // Example: x0 = 1, x1 = 10, dx = 2 gives ceil(10/2) - ceil(1/2) = 5 - 1 = 4 samples. A zero
    // step or an empty range gives 0, which the caller refuses.
    if (step == 0 || hi <= lo) return 0;
    return (uint64_t(hi) + step - 1) / step - (uint64_t(lo) + step - 1) / step;
}

}  // namespace

bool Jpeg2000Read(ZImgFile* f, bool jp2, ComponentImage& img, std::string& error) {
    // A negative Tell means the position is unknown, so neither seek offsets nor the length could
    // be computed.
    StreamContext ctx{f, f->Tell()};
    if (ctx.start < 0) return false;
    CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    StreamPtr stream = MakeStream(ctx, true);
    if (!codec || !stream) return false;
    SetHandlers(codec.get(), error);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return false;

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw) != 0;
    // raw is owned here at once, so it is destroyed on every return below, including after a
    // failed header read.
    ImagePtr image(raw);
    if (!header || !image || image->numcomps == 0) return false;

    // The whole picture is decoded at once: refuse what would not fit.
    uint64_t samples = 0;
    // Sizes come from the header's grid and subsampling, before opj_decode allocates anything. The
    // limit is half the sample ceiling because the library's decoded planes and the copies made by
    // AddComponent exist at the same time.
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        const uint64_t w = Span(image->x0, image->x1, c.dx);
        const uint64_t h = Span(image->y0, image->y1, c.dy);
        if (w == 0 || h == 0) return false;
        samples += w * h;
        if (samples > kMaxComponentBytes / sizeof(int32_t) / 2) {
            error = "picture too large";
            return false;
        }
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return false;

    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        const int prec = static_cast<int>(c.prec);
        // The decoded sizes c.w and c.h are used here. AddComponent allocates exactly w * h
        // samples, so the memcpy below fills the new plane whole. Missing data or a precision
        // outside 1..31 fails the read.
        if (c.data == nullptr || prec < 1 || prec > 31 || !img.AddComponent(c.w, c.h, prec, c.sgnd != 0)) return false;
        std::memcpy(img.comps.back().data.data(), c.data, size_t(c.w) * c.h * sizeof(int32_t));
    }
    switch (image->color_space) {
    case OPJ_CLRSPC_GRAY:
        img.color = ComponentColor::Grey;
        break;
    case OPJ_CLRSPC_SRGB:
        img.color = ComponentColor::RGB;
        break;
    case OPJ_CLRSPC_SYCC:
        img.color = ComponentColor::YCC;
        break;
    default:
        // Bare code streams say nothing: one or two components are grey,
        // more are taken as red, green, blue.
        img.color = image->numcomps < 3 ? ComponentColor::Grey : ComponentColor::RGB;
        break;
    }
    return true;
}

bool Jpeg2000Write(ZImgFile* f, bool jp2, const ComponentImage& img, float ratio, std::string& error) {
    const size_t n = img.comps.size();
    // Only grey (one plane) or colour (three planes) pictures are written. Every plane takes the
    // first plane's size and is declared 8-bit unsigned.
    if (n != 1 && n != 3) return false;
    const DWORD w = img.comps[0].width, h = img.comps[0].height;

    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (size_t i = 0; i < n; ++i) {
        parms[i].dx = 1;
        parms[i].dy = 1;
        parms[i].w = w;
        parms[i].h = h;
        parms[i].prec = 8;
        parms[i].sgnd = 0;
    }
    ImagePtr image(opj_image_create(static_cast<OPJ_UINT32>(n), parms, n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) return false;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = w;
    image->y1 = h;
    // Samples are copied as they are, without clamping to the declared 8 bits.
    for (size_t i = 0; i < n; ++i)
        std::memcpy(image->comps[i].data, img.comps[i].data.data(), size_t(w) * h * sizeof(int32_t));

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // One quality layer at compression ratio `ratio` with rate allocation. A ratio above 1 selects
    // the irreversible wavelet, so 0 or 1 stays reversible.
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = ratio;
    params.cp_disto_alloc = 1;
    params.irreversible = ratio > 1.0f ? 1 : 0;
    // Three planes use the library's multiple-component transform.
    params.tcp_mct = n == 3 ? 1 : 0;
    // Each resolution level halves the picture: small pictures get fewer.
    int levels = 1;
    // The library default is read as the cap before it is replaced. Example: for 8 x 20, side 8
    // gives 2 levels, 4 gives 3, 2 gives 4, and side 1 stops the loop at 4, provided the default
    // allows that many.
    for (DWORD side = w < h ? w : h; side > 1 && levels < params.numresolution; side >>= 1) ++levels;
    params.numresolution = levels;

    CodecPtr codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    StreamContext ctx{f, f->Tell()};
    if (!codec || ctx.start < 0) return false;
    StreamPtr stream = MakeStream(ctx, false);
    if (!stream) return false;
    SetHandlers(codec.get(), error);
    if (!opj_setup_encoder(codec.get(), &params, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        return false;
    stream.reset();  // flushes what the library still holds
    // Success also needs the final file flush to succeed.
    return f->Flush();
}
