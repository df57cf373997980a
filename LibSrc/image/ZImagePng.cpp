/*
 * Reads and writes PNG images through libpng, whose read, write, flush, error and warning
 * callbacks are bridged to a ZImgFile stream and the codec. Decode and Encode create the libpng
 * structures, pass a job record to RunDecode or RunEncode, then free the row buffer and destroy
 * the structures on every outcome. A libpng error reaches OnError or OnEncodeError, which longjmp
 * back to the setjmp at the top of the Run method so it returns false. Bitmap rows are stored
 * bottom-up, so PNG row y maps to bitmap row height-1-y in both directions.
 */
#include "image/ZImagePng.h"

#include "Base/ZDebug.h"
#include "image/ZImgFile.h"

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// Lives in Decode's frame, so the row pointer set inside RunDecode is still reachable for free()
// after a longjmp abandons RunDecode.
struct PngCodec::DecodeJob {
    PngCodec* image;
    ZImgFile* file;
    png_structp png;
    png_infop info;
    BYTE* row;  // malloc'ed row buffer, freed on every path
};

// Same role as DecodeJob for writing; RunEncode sets row and Encode frees it.
struct PngCodec::EncodeJob {
    PngCodec* image;
    ZImgFile* file;
    png_structp png;
    png_infop info;
    BYTE* row;
};

namespace {

// 0.0254 metres per inch, rounded to nearest: 2835 pixels per metre gives 72.009, so 72 dpi.
long DpiFromPelsPerMeter(png_uint_32 ppm) { return static_cast<long>(std::floor(ppm * 0.0254 + 0.5)); }

// pHYs values with no unit are taken as dots per inch as they are; values above 0x7FFFFFFF are
// held at that limit so they stay in the signed 32-bit range.
long ClampDpi(png_uint_32 v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFFL : static_cast<long>(v); }

}  // namespace

// ---- callbacks -----------------------------------------------------------------

void PngCodec::OnRead(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the ZImgFile given to png_set_read_fn; a short read raises a libpng error,
    // which ends in OnError and the longjmp.
    ZImgFile* file = static_cast<ZImgFile*>(png_get_io_ptr(png));
    if (file->Read(data, 1, length) != length) png_error(png, "Read Error");
}

// A short write raises a libpng error; during encoding that ends in OnEncodeError.
void PngCodec::OnWrite(png_structp png, png_bytep data, png_size_t length) {
    ZImgFile* file = static_cast<ZImgFile*>(png_get_io_ptr(png));
    if (file->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void PngCodec::OnFlush(png_structp png) {
    ZImgFile* file = static_cast<ZImgFile*>(png_get_io_ptr(png));
    if (!file->Flush()) png_error(png, "Flush Error");
}

// The error pointer is the codec passed to png_create_read_struct; the message becomes the last
// error, and the longjmp is required because a libpng error handler must not return.
void PngCodec::OnError(png_structp png, png_const_charp message) {
    PngCodec* image = static_cast<PngCodec*>(png_get_error_ptr(png));
    image->SetLastError(message);
    png_longjmp(png, 1);
}

// Encoding errors are only logged here; Encode then reports one generic failure message.
void PngCodec::OnEncodeError(png_structp png, png_const_charp message) {
    OutputLog("PNG: %s", message);
    png_longjmp(png, 1);
}

// Warnings never stop decoding or encoding.
void PngCodec::OnWarning(png_structp, png_const_charp message) { OutputLog("PNG: %s", message); }

void PngCodec::Widen2To4(BYTE* row, DWORD width) {
    // Output byte k holds pixels 2k and 2k+1, read from input byte k / 2.
    // Going from the last byte down, no input byte is overwritten before
    // it has been read.
    auto pixel = [row](DWORD i) -> BYTE { return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3; };
    // Without this, width - 1 would wrap around to the largest DWORD.
    if (width == 0) return;
    // k runs over the ceil(width / 2) output bytes from the last down; width 5 gives k = 2, 1, 0.
    for (DWORD k = (width - 1) / 2 + 1; k-- > 0;) {
        const BYTE hi = pixel(2 * k);
        // With an odd width the last output byte gets 0 in its low nibble.
        const BYTE lo = 2 * k + 1 < width ? pixel(2 * k + 1) : 0;
        row[k] = static_cast<BYTE>(hi << 4 | lo);
    }
}

// ---- decoding ------------------------------------------------------------------

bool PngCodec::Decode(ZImgFile* hFile) {
    // A null stream fails without setting an error message.
    if (hFile == nullptr) return false;
    DecodeJob job{this, hFile, nullptr, nullptr, nullptr};
    // Passing this makes the codec the error pointer that OnError reads.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (job.png == nullptr) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) {
        // Only the read struct exists here, so only it is destroyed.
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    // Cleanup below runs whether RunDecode returned normally or through the longjmp; row may still
    // be null, which free() accepts.
    const bool ok = RunDecode(job);
    free(job.row);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    return ok;
}

bool PngCodec::RunDecode(DecodeJob& job) {
    // setjmp returns nonzero only when OnError jumps back; its message is already set.
    if (setjmp(png_jmpbuf(job.png))) return false;  // OnError left the library's message
    PngCodec& img = *job.image;
    png_structp png = job.png;
    png_infop info = job.info;

    png_set_read_fn(png, job.file, OnRead);
    // Reads the chunks up to the image data.
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const int channels = png_get_channels(png, info);
    // Bits per pixel before any transform: 8-bit RGB gives 24, 16-bit grey gives 16, 8-bit grey
    // with alpha gives 16.
    const int pixelDepth = bitDepth * channels;
    // Any alpha channel is kept as the alpha plane, whatever its depth.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;

    png_color_16p background = nullptr;
    const bool hasBkgd = png_get_bKGD(png, info, &background) != 0 && background != nullptr;
    // Without an alpha channel, any tRNS transparency is composited by libpng over the file's bKGD
    // colour, or over light grey 0xC0 when there is none.
    if (!hasAlpha) {
        if (hasBkgd) {
            png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 grey{};
            grey.red = grey.green = grey.blue = 0xC0;
            grey.gray = 0;
            png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    } else if (hasBkgd) {
        RGBQUAD tc{};
        if (colorType & PNG_COLOR_MASK_COLOR) {
            tc.rgbRed = static_cast<BYTE>(background->red);
            tc.rgbGreen = static_cast<BYTE>(background->green);
            tc.rgbBlue = static_cast<BYTE>(background->blue);
        } else {
            tc.rgbRed = tc.rgbGreen = tc.rgbBlue = static_cast<BYTE>(background->gray);
        }
        img.SetTransColor(tc);
    }
    // Samples of 16 bits are reduced to 8, which the depth choice below relies on.
    if (bitDepth == 16) png_set_strip_16(png);

    // Alpha images become 24-bit plus a separate alpha plane; 16 bits here can only be 16-bit
    // grey, stripped to 8; deeper colour becomes 24; 1, 2, 4 and 8-bit palette or grey keep their
    // depth.
    DWORD depth;
    if (hasAlpha)
        depth = 24;
    else if (pixelDepth == 16)
        depth = 8;
    else if (pixelDepth > 16)
        depth = 24;
    else
        depth = static_cast<DWORD>(pixelDepth);
    if (img.Create(width, height, depth, ZIMAGE_FORMAT_PNG) == nullptr) return false;

    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    // Metre units are converted to dpi; other units are ignored.
    if (png_get_pHYs(png, info, &xres, &yres, &unit)) {
        if (unit == PNG_RESOLUTION_METER) {
            img.SetXDPI(DpiFromPelsPerMeter(xres));
            img.SetYDPI(DpiFromPelsPerMeter(yres));
        } else if (unit == PNG_RESOLUTION_UNKNOWN) {
            img.SetXDPI(ClampDpi(xres));
            img.SetYDPI(ClampDpi(yres));
        }
    }

    // The palette is taken before the row transformations start: libpng
    // composites its own copy with the background then.
    png_colorp plte = nullptr;
    int numPlte = 0;
    const bool havePlte = colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &plte, &numPlte);
    if (havePlte) {
        // Copies no more entries than the bitmap palette holds: a 256-entry PLTE into a 16-colour
        // bitmap copies 16.
        const int n = numPlte < static_cast<int>(img.GetNumColors()) ? numPlte : static_cast<int>(img.GetNumColors());
        for (int i = 0; i < n; ++i) img.SetPaletteColor(static_cast<BYTE>(i), plte[i].red, plte[i].green, plte[i].blue);
    } else if (img.IsIndexed() && bitDepth == 2) {
        static const BYTE kGrey2[4] = {0x00, 0x55, 0xAA, 0xFF};
        for (int i = 0; i < 4; ++i) img.SetPaletteColor(static_cast<BYTE>(i), kGrey2[i], kGrey2[i], kGrey2[i]);
    } else if (img.IsIndexed()) {
        img.SetGrayPalette();
    }

    png_bytep trans = nullptr;
    int numTrans = 0;
    png_color_16p transColor = nullptr;
    // Palette tRNS values become per-entry alpha in rgbReserved, limited to the smallest of the
    // tRNS, PLTE and bitmap palette counts.
    if (havePlte && png_get_tRNS(png, info, &trans, &numTrans, &transColor) && trans != nullptr) {
        RGBQUAD* pal = img.GetPalette();
        const int count = static_cast<int>(img.GetNumColors());
        int n = numTrans < numPlte ? numTrans : numPlte;
        n = n < count ? n : count;
        for (int i = 0; i < n; ++i) pal[i].rgbReserved = trans[i];
        // A single fully transparent first entry is kept as transparent index 0; otherwise the
        // alpha palette is enabled and entries past the tRNS data are opaque.
        if (numTrans == 1 && pal[0].rgbReserved == 0) {
            img.SetTransIndex(0);
        } else {
            img.AlphaPaletteEnable(true);
            for (int i = n; i < count; ++i) pal[i].rgbReserved = 255;
        }
        img.info.last_c_isvalid = false;
    }

    if (hasAlpha) {
        // Grey with alpha is expanded to RGB so every alpha row arrives as 4 bytes per pixel.
        if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        png_set_expand(png);
        img.AlphaCreate();
        if (!img.AlphaIsValid()) {
            img.SetLastError("can't allocate memory");
            return false;
        }
    }
    // The bitmap stores blue first, so libpng is asked for BGR order.
    if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);

    // A nonzero escape value ends decoding with false and no message.
    if (img.GetEscape() != 0) return false;

    // Seven passes for Adam7 interlacing, one otherwise; each pass visits every row.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Row size after all transforms registered above.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const DWORD eff = img.GetEffWidth();
    const bool widen = !hasAlpha && bitDepth == 2;
    // The alpha loop reads 4 bytes per pixel, so the decoded row must hold them.
    if (hasAlpha && rowBytes < size_t(width) * 4) {
        img.SetLastError("Read Error");
        return false;
    }
    // Rows read straight into the bitmap must fit its padded row width.
    if (!hasAlpha && !widen && rowBytes > eff) {
        img.SetLastError("Read Error");
        return false;
    }
    if (hasAlpha || widen) {
        // Sized for both the decoded row and the bitmap row, plus 16 spare bytes; calloc zeroes
        // any padding bits.
        const size_t size = (rowBytes > eff ? rowBytes : eff) + 16;
        job.row = static_cast<BYTE*>(calloc(size, 1));
        if (job.row == nullptr) {
            img.SetLastError("can't allocate memory");
            return false;
        }
    }

    BYTE* alpha = img.AlphaGetBits();
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (img.GetEscape() != 0) return false;
            BYTE* dst = img.GetBits(height - 1 - y);
            if (hasAlpha) {
                BYTE* a = alpha + size_t(height - 1 - y) * width;
                // On later interlace passes the partial row is rebuilt from the bitmap and alpha
                // plane, because libpng fills only the new pass's pixels into it.
                if (pass > 0) {
                    // libpng merges a pass into the row it is given.
                    for (png_uint_32 x = 0; x < width; ++x) {
                        job.row[4 * x] = dst[3 * x];
                        job.row[4 * x + 1] = dst[3 * x + 1];
                        job.row[4 * x + 2] = dst[3 * x + 2];
                        job.row[4 * x + 3] = a[x];
                    }
                }
                png_read_row(png, job.row, nullptr);
                for (png_uint_32 x = 0; x < width; ++x) {
                    dst[3 * x] = job.row[4 * x];
                    dst[3 * x + 1] = job.row[4 * x + 1];
                    dst[3 * x + 2] = job.row[4 * x + 2];
                    a[x] = job.row[4 * x + 3];
                }
            } else if (widen) {
                // Until the last pass the bitmap row holds the 2-bit row.
                if (pass > 0) std::memcpy(job.row, dst, rowBytes);
                png_read_row(png, job.row, nullptr);
                // Widening only on the last pass keeps the 2-bit layout that libpng merges into on
                // earlier passes.
                if (pass == passes - 1) Widen2To4(job.row, width);
                std::memcpy(dst, job.row, eff);
            } else {
                png_read_row(png, dst, nullptr);
            }
        }
    }
    // Reads the chunks after the image data.
    png_read_end(png, nullptr);
    // Keeps the header copy at the start of pDib equal to head after decoding.
    std::memcpy(img.pDib, &img.head, sizeof img.head);
    return true;
}

// ---- encoding ------------------------------------------------------------------

bool PngCodec::Encode(ZImgFile* hFile) {
    // A true result from EncodeSafeCheck means the image cannot be encoded.
    if (EncodeSafeCheck(hFile)) return false;
    EncodeJob job{this, hFile, nullptr, nullptr, nullptr};
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnEncodeError, OnWarning);
    if (job.png == nullptr) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) {
        png_destroy_write_struct(&job.png, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    bool ok = RunEncode(job);
    free(job.row);
    png_destroy_write_struct(&job.png, &job.info);
    // The stream is flushed after libpng is done; any failure gives the single "Error saving PNG
    // file" message.
    if (ok && !hFile->Flush()) ok = false;
    if (!ok) SetLastError("Error saving PNG file");
    return ok;
}

bool PngCodec::RunEncode(EncodeJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    PngCodec& img = *job.image;
    png_structp png = job.png;
    png_infop info = job.info;

    png_set_write_fn(png, job.file, OnWrite, OnFlush);

    const png_uint_32 width = img.GetWidth();
    const png_uint_32 height = img.GetHeight();
    const int bpp = img.GetBpp();
    // Only indexed images of up to 8 bits are written as palette images.
    const bool paletted = img.IsIndexed() && bpp <= 8;
    const long transIndex = img.GetTransIndex();
    const bool hasAlphaPlane = img.AlphaIsValid();
    // A 24-bit transparent colour is written as alpha 0 where it occurs.
    const bool transColor24 = !paletted && transIndex >= 0;
    // RGBA output is chosen whenever there is an alpha plane or a 24-bit transparent colour, even
    // for palette images.
    const bool writeAlpha = hasAlphaPlane || transColor24;
    const RGBQUAD* pal = img.GetPalette();
    const DWORD numColors = img.GetNumColors();

    // bKGD defaults to white, or the transparent colour when there is one.
    png_color_16 bkgd{};
    bkgd.red = bkgd.green = bkgd.blue = 0xFF;
    if (transIndex >= 0) {
        RGBQUAD tc = img.GetTransColor();
        bkgd.red = tc.rgbRed;
        bkgd.green = tc.rgbGreen;
        bkgd.blue = tc.rgbBlue;
    }

    // Palette images: the transparent index is moved to entry 0 in what is
    // written (entries and pixel values exchanged), never in the image.
    const int swap =
        paletted && transIndex > 0 && transIndex < static_cast<long>(numColors) ? static_cast<int>(transIndex) : 0;
    // Exchanges 0 and swap: with swap 5, 0 becomes 5, 5 becomes 0 and 3 stays 3; it is its own
    // inverse, so it also maps written entries back to image entries.
    auto remap = [swap](BYTE i) -> BYTE {
        if (swap == 0) return i;
        return i == 0 ? static_cast<BYTE>(swap) : i == swap ? 0 : i;
    };
    // Reads 8-bit or 4-bit indices, high nibble first, and treats any other depth as 1 bit with
    // the first pixel in the top bit.
    auto pixelIndex = [bpp](const BYTE* row, png_uint_32 x) -> BYTE {
        if (bpp == 8) return row[x];
        if (bpp == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    };

    if (writeAlpha) {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_bKGD(png, info, &bkgd);
    } else if (paletted) {
        png_set_IHDR(png, info, width, height, bpp, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        DWORD n = numColors;
        // Images of under 65536 pixels with more than two colours get a palette cut after the
        // highest index used: highest 9 writes 10 entries.
        if (n > 2 && uint64_t(width) * height < 65536) {
            BYTE highest = 0;
            for (png_uint_32 y = 0; y < height; ++y) {
                const BYTE* row = img.GetBits(y);
                for (png_uint_32 x = 0; x < width; ++x) {
                    BYTE v = remap(pixelIndex(row, x));
                    if (v > highest) highest = v;
                }
            }
            n = highest + 1u;
        }
        png_color plte[256];
        png_byte alphas[256];
        for (DWORD i = 0; i < n; ++i) {
            const RGBQUAD& c = pal[remap(static_cast<BYTE>(i))];
            plte[i].red = c.rgbRed;
            plte[i].green = c.rgbGreen;
            plte[i].blue = c.rgbBlue;
            alphas[i] = c.rgbReserved;
        }
        png_set_PLTE(png, info, plte, static_cast<int>(n));
        // An alpha palette writes one tRNS value per written entry; otherwise a single zero makes
        // written entry 0, the moved transparent index, transparent.
        if (img.AlphaPaletteIsEnabled()) {
            png_set_tRNS(png, info, alphas, static_cast<int>(n), nullptr);
        } else if (transIndex >= 0 && transIndex < static_cast<long>(numColors)) {
            png_byte zero = 0;
            png_set_tRNS(png, info, &zero, 1, nullptr);
        }
        // bKGD of a palette image is an index: the transparent entry, or the
        // written entry nearest to white.
        if (transIndex >= 0 && transIndex < static_cast<long>(numColors)) {
            bkgd.index = 0;
        } else {
            // Squared distance to white is at most 195075, below this start value; on ties the
            // first entry is kept.
            long best = 1 << 30;
            for (DWORD i = 0; i < n; ++i) {
                long dr = 255 - plte[i].red, dg = 255 - plte[i].green, db = 255 - plte[i].blue;
                long d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    bkgd.index = static_cast<png_byte>(i);
                }
            }
        }
        png_set_bKGD(png, info, &bkgd);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_bKGD(png, info, &bkgd);
    }
    // Negative resolutions are written as 0; pHYs is always written in metres.
    const LONG xppm = img.head.biXPelsPerMeter > 0 ? img.head.biXPelsPerMeter : 0;
    const LONG yppm = img.head.biYPelsPerMeter > 0 ? img.head.biYPelsPerMeter : 0;
    png_set_pHYs(png, info, static_cast<png_uint_32>(xppm), static_cast<png_uint_32>(yppm), PNG_RESOLUTION_METER);

    // Header chunks must be written before any row.
    png_write_info(png, info);

    const DWORD eff = img.GetEffWidth();
    if (writeAlpha) {
        // Four bytes per RGBA pixel plus spare bytes; png_error jumps back to the setjmp and
        // Encode frees the buffer.
        job.row = static_cast<BYTE*>(malloc(size_t(width) * 4 + 16));
        if (job.row == nullptr) png_error(png, "out of memory");
        const BYTE* alpha = img.AlphaGetBits();
        const unsigned alphaMax = img.AlphaGetMax();
        const RGBQUAD tc = img.GetTransColor();
        for (png_uint_32 y = 0; y < height; ++y) {
            const BYTE* src = img.GetBits(height - 1 - y);
            const BYTE* a = alpha ? alpha + size_t(height - 1 - y) * width : nullptr;
            BYTE* out = job.row;
            for (png_uint_32 x = 0; x < width; ++x, out += 4) {
                BYTE r, g, b;
                if (paletted) {
                    const RGBQUAD& c = pal[pixelIndex(src, x)];
                    r = c.rgbRed;
                    g = c.rgbGreen;
                    b = c.rgbBlue;
                } else {
                    b = src[3 * x];
                    g = src[3 * x + 1];
                    r = src[3 * x + 2];
                }
                // The alpha plane is scaled by AlphaGetMax: with maximum 128 a stored 255 becomes
                // 128; without a plane pixels are opaque.
                unsigned av = a ? alphaMax * a[x] / 255 : 255;
                // Only an exact match with the transparent colour gets alpha 0.
                if (transColor24 && r == tc.rgbRed && g == tc.rgbGreen && b == tc.rgbBlue) av = 0;
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out[3] = static_cast<BYTE>(av);
            }
            png_write_row(png, job.row);
        }
    } else if (paletted && swap != 0) {
        // The remapped indices are packed into a zeroed copy, since the image itself must not
        // change; bits are ORed in, so the row is cleared each time.
        job.row = static_cast<BYTE*>(calloc(eff + 16, 1));
        if (job.row == nullptr) png_error(png, "out of memory");
        for (png_uint_32 y = 0; y < height; ++y) {
            const BYTE* src = img.GetBits(height - 1 - y);
            BYTE* out = job.row;
            std::memset(out, 0, eff);
            for (png_uint_32 x = 0; x < width; ++x) {
                const BYTE v = remap(pixelIndex(src, x));
                if (bpp == 8)
                    out[x] = v;
                else if (bpp == 4)
                    out[x >> 1] |= static_cast<BYTE>((x & 1) ? v : v << 4);
                else
                    out[x >> 3] |= static_cast<BYTE>((v & 1) << (7 - (x & 7)));
            }
            png_write_row(png, out);
        }
    } else {
        if (!paletted) png_set_bgr(png);  // the bitmap is blue, green, red
        // libpng copies each row before transforming it: the image is only read.
        for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, img.GetBits(height - 1 - y));
    }
    // Writes the chunks after the image data, ending the file.
    png_write_end(png, info);
    return true;
}
