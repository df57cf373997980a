// Image decoding through ZImage::Load beside the libraries read directly on
// the same files in the same run: a 2048 x 2048 PNG beside a plain libpng
// read loop, a 4096 x 4096 JPEG beside a plain libjpeg-turbo decode, and a
// GIF beside giflib's DGifSlurp. The pictures are made at start in a
// temporary folder. Printed as time ratios (ours / reference; the goals
// are at most 1.1 for PNG and JPEG and 1.5 for GIF).
// OSTREL_BENCH_QUICK=1 takes the best of fewer rounds.
#include "image/ZImage.h"
#include "image/ZImageGIF.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Rounds per measurement. main sets it to 2 or 5 before any timing starts.
int g_rounds = 5;
// Each reader stores one decoded byte here. The store is volatile, so it cannot be dropped, and
// the decode before it has to produce a result.
volatile unsigned g_sink;

template <class Body>
double BestSeconds(Body body)
{
    // Any real round replaces this starting value, so the result is the shortest of g_rounds
    // wall-clock times in seconds.
    double best = 1e30;
    for (int i = 0; i < g_rounds; ++i) {
        auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A picture with smooth areas and detail, like a skin or a photo.
std::vector<unsigned char> MakeRgb(unsigned w, unsigned h)
{
    // Three bytes per pixel, rows packed with no padding. Red ramps with x and green with y; for
    // example, w = 2048 and x = 1024 give 1024 * 255 / 2048 = 127.
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    uint32_t seed = 7;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // Linear congruential step from a fixed seed, so every run writes identical pictures.
            seed = seed * 1664525u + 1013904223u;
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>((x * 255) / w);
            p[1] = static_cast<unsigned char>((y * 255) / h);
            // The tile pattern gives 0..63 and the top three seed bits add 0..7, so blue never
            // exceeds 70.
            p[2] = static_cast<unsigned char>(((x ^ y) & 0x3F) + (seed >> 29));
        }
    return rgb;
}

bool WritePng(const std::string& path, unsigned w, unsigned h)
{
    std::vector<unsigned char> rgb = MakeRgb(w, h);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here, which frees the structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    // 8-bit RGB without interlace, so each row handed to png_write_row is w * 3 bytes of rgb.
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; ++y)
        png_write_row(png, &rgb[size_t(y) * w * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The fclose result counts, so a failed final flush makes the write fail.
    return std::fclose(fp) == 0;
}

bool WriteJpeg(const std::string& path, unsigned w, unsigned h)
{
    std::vector<unsigned char> rgb = MakeRgb(w, h);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard error manager ends the process on a fatal error, so this writer has no
    // error return after fopen.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, fp);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so it must be set first; the quality call then overrides
    // the tables.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // next_scanline counts the rows written so far, one per call here.
    while (c.next_scanline < h) {
        JSAMPROW row = &rgb[size_t(c.next_scanline) * w * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(fp) == 0;
}

bool WriteGif(const std::string& path, unsigned w, unsigned h)
{
    ZImageGIF gif;
    gif.Create(w, h, 8, ZIMAGE_FORMAT_GIF);
    // Each of the 256 entries gets the bytes i, 255 - i and i * 7 wrapped to a byte; entry 40 gets
    // 40, 215 and 24.
    for (unsigned i = 0; i < 256; ++i)
        gif.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                            static_cast<BYTE>(i * 7));
    // Sprite-like content: flat areas, edges and some noise.
    uint32_t seed = 11;
    for (unsigned y = 0; y < h; ++y) {
        BYTE* row = gif.GetBits(y);
        for (unsigned x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Pixels take their value from 16 x 16 tiles: x = 40, y = 20 give tiles 2 ^ 1 = 3, so
            // 39. When the top four seed bits are zero (about one pixel in 16), seed >> 24 adds
            // 0..15.
            row[x] = static_cast<BYTE>(((x / 16) ^ (y / 16)) * 13 + ((seed >> 28) == 0 ? seed >> 24 : 0));
        }
    }
    gif.SetCodecOption(2); // LZW, as GIF files in the wild are
    return gif.Save(path.c_str(), ZIMAGE_FORMAT_GIF);
}

void ReadPngDirect(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    // The BGR swap is requested before png_read_update_info so that the row size reflects it.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // For the 2048-wide RGB picture this is 6144 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<unsigned char> image(rowBytes * h);
    for (png_uint_32 y = 0; y < h; ++y)
        png_read_row(png, &image[size_t(y) * rowBytes], nullptr);
    png_read_end(png, nullptr);
    // Only reached without error; the middle byte of the buffer goes to the sink.
    g_sink = image[image.size() / 2];
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
}

void ReadJpegDirect(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, fp);
    jpeg_read_header(&d, TRUE);
    // libjpeg-turbo output as BGR, 3 bytes per pixel; 4096 wide gives 12288-byte rows.
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t rowBytes = size_t(d.output_width) * 3;
    std::vector<unsigned char> image(rowBytes * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &image[size_t(d.output_scanline) * rowBytes];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    g_sink = image[image.size() / 2];
    std::fclose(fp);
}

void ReadGifDirect(const std::string& path)
{
    int error = 0;
    // Returns null on failure, with the code left in error.
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr)
        return;
    // DGifSlurp decodes every frame; only the first byte of the first frame is kept.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0)
        g_sink = gif->SavedImages[0].RasterBits[0];
    DGifCloseFile(gif, &error);
}

// Prints ZImage's error text and returns false; the timing lambdas AND the result into ok, so
// timing carries on after a failure.
bool LoadOurs(const std::string& path, DWORD id)
{
    ZImage img;
    if (!img.Load(path.c_str(), id)) {
        std::fprintf(stderr, "Load %s: %s\n", path.c_str(), img.GetLastError());
        return false;
    }
    // Reads the first byte of the middle row.
    g_sink = *img.GetBits(img.GetHeight() / 2);
    return true;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // A nonzero result stops the nftw walk.
    return remove(path);
}

} // namespace

int main()
{
    // Quick mode when the variable is set to any value.
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    g_rounds = quick ? 2 : 5;

    // mkdtemp fills in the XXXXXX in place, so tmpl then holds the created folder's path.
    char tmpl[] = "/tmp/ostrel-imagebench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    const std::string dir = tmpl;
    const std::string png = dir + "/big.png";
    const std::string jpg = dir + "/big.jpg";
    const std::string gif = dir + "/big.gif";
    int status = 0;
    // Short-circuit evaluation: the first writer that fails skips the rest, and only the cleanup
    // runs.
    if (!WritePng(png, 2048, 2048) || !WriteJpeg(jpg, 4096, 4096) || !WriteGif(gif, 1024, 1024)) {
        std::fprintf(stderr, "could not make the test pictures\n");
        status = 1;
    } else {
        struct Row {
            const char* name;
            double ours;
            double reference;
            const char* refName;
        };
        bool ok = true;
        // Initializers run in order, so each format is timed ours first, then its reference, each
        // taking the best of g_rounds.
        Row rows[] = {
            {"PNG 2048x2048 RGB", BestSeconds([&] { ok &= LoadOurs(png, ZIMAGE_FORMAT_PNG); }),
             BestSeconds([&] { ReadPngDirect(png); }), "libpng read loop"},
            {"JPEG 4096x4096 q90", BestSeconds([&] { ok &= LoadOurs(jpg, ZIMAGE_FORMAT_JPG); }),
             BestSeconds([&] { ReadJpegDirect(jpg); }), "libjpeg-turbo decode"},
            {"GIF 1024x1024 LZW", BestSeconds([&] { ok &= LoadOurs(gif, ZIMAGE_FORMAT_GIF); }),
             BestSeconds([&] { ReadGifDirect(gif); }), "giflib DGifSlurp"},
        };
        std::printf("%-22s %10s %10s  %-22s %s\n", "decode", "ours ms", "ref ms", "reference", "ratio");
        for (const Row& r : rows)
            std::printf("%-22s %10.2f %10.2f  %-22s %5.2f\n", r.name, r.ours * 1e3, r.reference * 1e3, r.refName,
                        r.ours / r.reference);
        if (!ok)
            status = 1;
    }
    // FTW_DEPTH removes the files before their folder, and FTW_PHYS does not follow symbolic
    // links. This runs on the failure path too.
    nftw(dir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    return status;
}
