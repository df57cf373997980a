/*
 * Reads and writes TIFF images through libtiff, which reaches a ZImgFile only through the
 * callbacks in the anonymous namespace, with offsets counted from where the stream stood at open
 * time. Decode picks the page named by info.nFrame. DecodePage then reads palette, grey,
 * contiguous RGB and L*a*b* pictures itself, strip by strip or tile row by tile row in
 * DecodeStrips, and hands every other colour layout to libtiff's RGBA reader in DecodeRgba. In
 * both directions file row 0 maps to bitmap row height-1. Encoding goes through EncodeBody. The
 * handle kept in m_tif, together with m_pages and m_multipage, lets successive Encode calls with
 * bAppend add pages until CloseFile flushes and closes it.
 */
#include "image/ZImageTIF.h"

#include "image/ZImgFile.h"
#include "image/ZImgIOFile.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// libtiff's view of an image stream: offsets count from where the stream
// stood when the file was opened, so a TIFF inside a larger block reads too.
struct TiffStream {
    // Borrowed stream; it is never closed here, since TiffStreamClose does nothing.
    ZImgFile* file;
    // Stream position at open time, e.g. 100 when the TIFF starts at byte 100 of the stream; every
    // offset libtiff gives is relative to it.
    long base;
};

// Reads byte by byte-count so the return value is the number of bytes read; a short count is how
// libtiff sees the end of the stream.
tmsize_t TiffStreamRead(thandle_t h, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(static_cast<TiffStream*>(h)->file->Read(buffer, 1, static_cast<size_t>(size)));
}

// Same byte-count convention as the read callback, so a short write reports how many bytes made
// it.
tmsize_t TiffStreamWrite(thandle_t h, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(static_cast<TiffStream*>(h)->file->Write(buffer, 1, static_cast<size_t>(size)));
}

// Maps libtiff's offsets onto the stream, returning the new relative position or (toff_t)-1 on
// failure.
toff_t TiffStreamSeek(thandle_t h, toff_t offset, int origin) {
    const toff_t failed = static_cast<toff_t>(-1);
    // libtiff's failure value is passed straight back and never used as a position.
    if (offset == failed) return failed;
    auto* s = static_cast<TiffStream*>(h);
    if (origin == SEEK_SET) {
        // Absolute seek: base plus offset must fit in a long, e.g. base 100 and offset 10 seek to
        // 110 and report 10.
        if (offset > static_cast<toff_t>(std::numeric_limits<long>::max() - s->base)) return failed;
        return s->file->Seek(s->base + static_cast<long>(offset), SEEK_SET) ? offset : failed;
    }
    // Relative or end seeks go to the stream unchanged; the offset is reinterpreted as signed so a
    // backward move stays negative.
    if (!s->file->Seek(static_cast<long>(static_cast<int64_t>(offset)), origin)) return failed;
    const long pos = s->file->Tell();
    // A position before base lies outside the TIFF, so it counts as failure instead of wrapping to
    // a huge unsigned offset.
    return pos < s->base ? failed : static_cast<toff_t>(pos - s->base);
}

// Does nothing; the TiffStream is freed by CloseTiff and the ZImgFile stays with its owner.
int TiffStreamClose(thandle_t) { return 0; }

// Size as libtiff sees it is the stream size minus base, or 0 when base is at or past the end.
toff_t TiffStreamSize(thandle_t h) {
    auto* s = static_cast<TiffStream*>(h);
    const long size = s->file->Size();
    return size > s->base ? static_cast<toff_t>(size - s->base) : 0;
}

// Returning 0 declines memory mapping, so all data comes through the read callback.
int TiffStreamMap(thandle_t, void**, toff_t*) { return 0; }

void TiffStreamUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages would go to the console: the codec reports its own.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens libtiff on the stream at its current position; mode is "r" for decoding or "a" for
// appending pages. Null on any failure.
TIFF* OpenTiffOnStream(ZImgFile* file, const char* mode) {
    if (file == nullptr) return nullptr;
    // A stream that cannot report its position has no base, so nothing is opened.
    const long base = file->Tell();
    if (base < 0) return nullptr;
    // The TiffStream is freed by unique_ptr on every failed path and handed over to the handle
    // only on success.
    std::unique_ptr<TiffStream> stream(new (std::nothrow) TiffStream{file, base});
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!stream || opts == nullptr) {
        TIFFOpenOptionsFree(opts);
        return nullptr;
    }
    // Caps any single libtiff allocation at ZIMAGE_MAX_MEMORY, so a header declaring huge sizes
    // fails inside libtiff instead of allocating.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(ZIMAGE_MAX_MEMORY));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, QuietHandler, nullptr);
    // The first argument is only the name libtiff uses in its messages; the stream struct is the
    // client data that the callbacks receive.
    TIFF* tif = TIFFClientOpenExt("TIFF IMAGE", mode, stream.get(), TiffStreamRead, TiffStreamWrite, TiffStreamSeek,
                                  TiffStreamClose, TiffStreamSize, TiffStreamMap, TiffStreamUnmap, opts);
    TIFFOpenOptionsFree(opts);
    // From here the handle owns the stream struct; CloseTiff is the matching close.
    if (tif != nullptr) stream.release();  // freed with the handle (CloseTiff)
    return tif;
}

// Closes a handle from OpenTiffOnStream and frees its stream struct; a null handle is ignored.
void CloseTiff(TIFF* tif) {
    if (tif == nullptr) return;
    // The client data must be fetched before TIFFClose, which frees the handle it is read from.
    auto* stream = static_cast<TiffStream*>(TIFFClientdata(tif));
    TIFFClose(tif);
    delete stream;
}

// The `bits`-wide sample number `index` of a packed row (16-bit samples are
// in the host's order, as libtiff delivers them).
uint32_t Sample(const BYTE* row, uint64_t index, int bits) {
    // 8- and 16-bit samples are whole bytes; the packed depths (1, 2, 4) are read most significant
    // bit first.
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    // For example bits 2, index 1: bit 2, shift 8-2-2 = 4, so the value is (row[0] >> 4) & 3.
    default: {
        const uint64_t bit = index * static_cast<uint64_t>(bits);
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    }
}

// A sample brought to 8 bits.
BYTE To8(uint32_t v, int bits) {
    // Low depths are scaled so their top value becomes 255 (2 bits: 3*85, 4 bits: 15*17); 16 bits
    // keep the high byte; 8 bits pass through.
    switch (bits) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return static_cast<BYTE>(v * 85);
    case 4:
        return static_cast<BYTE>(v * 17);
    case 16:
        return static_cast<BYTE>(v >> 8);
    default:
        return static_cast<BYTE>(v);
    }
}

// CIE L*a*b* (D65) to red, green, blue.
void LabToRgb(BYTE L, signed char a, signed char b, BYTE* bgr) {
    // L arrives scaled to 0..255 and is brought back to 0..100; a and b are signed.
    const double fy = (L * 100.0 / 255.0 + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // The 0.95047 and 1.0883 factors scale X and Z to the white point the function names.
    const double X = fx * fx * fx * 0.95047;
    const double Y = fy * fy * fy;
    const double Z = fz * fz * fz * 1.0883;
    const double lin[3] = {3.240479 * X - 1.53715 * Y - 0.498535 * Z, -0.969256 * X + 1.875992 * Y + 0.041556 * Z,
                           0.055648 * X - 0.204043 * Y + 1.057311 * Z};
    for (int i = 0; i < 3; ++i) {
        double c = lin[i];
        // Linear values up to 0.00304 take the straight segment; above it the curve uses exponent
        // 0.41667, roughly 1/2.4.
        c = c <= 0.00304 ? 12.92 * c : 1.055 * std::pow(c, 0.41667) - 0.055;
        c *= 255.0;
        const int v = c < 0 ? 0 : c > 255 ? 255 : static_cast<int>(c);
        // Channel 0 is red, so it lands at index 2, giving blue, green, red order in the bitmap;
        // L=255 with a=b=0 clamps to 255 in all three.
        bgr[2 - i] = static_cast<BYTE>(v);
    }
}

// Colour stored multiplied by its alpha, brought back to plain colour.
void Unpremultiply(BYTE* bgr, BYTE a) {
    // Zero alpha has no recoverable colour and full alpha needs no change, so both are left as
    // they stand.
    if (a == 0 || a == 255) return;
    for (int c = 0; c < 3; ++c) {
        // Rounded division, e.g. 64 with alpha 128 gives (16320+64)/128 = 128; results above 255
        // clamp.
        const unsigned v = (bgr[c] * 255u + a / 2u) / a;
        bgr[c] = static_cast<BYTE>(v > 255 ? 255 : v);
    }
}

// A resolution or position tag as a plain number, when it is one.
bool Usable(float v) { return std::isfinite(v) && v > -1e9f && v < 1e9f; }

}  // namespace

// The handle starts closed, with no pages written.
ZImageTIF::ZImageTIF() : ZImage(ZIMAGE_FORMAT_TIF), m_tif(nullptr), m_multipage(false), m_pages(0) {}

// A copy shares pixels through ZImage but never the source's open handle; it starts closed.
ZImageTIF::ZImageTIF(const ZImageTIF& src) : ZImage(src), m_tif(nullptr), m_multipage(false), m_pages(0) {}

// Only the ZImage part is assigned; this object's handle and page count stay as they were.
ZImageTIF& ZImageTIF::operator=(const ZImageTIF& src) {
    if (this != &src) ZImage::operator=(src);
    return *this;
}

// A handle left open by an appending Encode is flushed and closed here, and a borrowed image is
// let go.
ZImageTIF::~ZImageTIF() {
    CloseFile();
    ReleaseGhost();
}

// Only when info.pGhost is set: the pixel, selection, alpha and layer pointers are cleared without
// freeing anything.
void ZImageTIF::ReleaseGhost() {
    if (info.pGhost == nullptr) return;
    pDib = nullptr;
    pSelection = nullptr;
    pAlpha = nullptr;
    ppLayers = nullptr;
    info.pImage = nullptr;
    info.pGhost = nullptr;
}

// Flushes libtiff and then the stream, closes the handle either way, and resets the page state;
// true when nothing was open or both flushes succeeded.
bool ZImageTIF::CloseFile() {
    if (m_tif == nullptr) return true;
    auto* stream = static_cast<TiffStream*>(TIFFClientdata(m_tif));
    // TIFFFlush writes any pending directory; the short-circuit skips the stream flush when it
    // fails.
    const bool ok = TIFFFlush(m_tif) == 1 && stream->file->Flush();
    CloseTiff(m_tif);
    m_tif = nullptr;
    m_multipage = false;
    m_pages = 0;
    return ok;
}

// Decoding always opens read-only at the stream's current position.
tiff* ZImageTIF::TIFFOpenEx(ZImgFile* hFile) { return OpenTiffOnStream(hFile, "r"); }

void ZImageTIF::TIFFCloseEx(tiff* tif) { CloseTiff(tif); }

// Copies rows lines of cols bytes, stepping past outskip bytes in out and inskip bytes in in after
// each line.
void ZImageTIF::TileToStrip(BYTE* out, const BYTE* in, DWORD rows, DWORD cols, DWORD outskip, DWORD inskip) {
    for (DWORD r = 0; r < rows; ++r) {
        std::memcpy(out, in, cols);
        out += size_t(cols) + outskip;
        in += size_t(cols) + inskip;
    }
}

// ---- decoding ------------------------------------------------------------------------

bool ZImageTIF::Decode(FILE* hFile) {
    // A null FILE goes on as a null ZImgFile, so the open fails and reports its error there.
    if (hFile == nullptr) return Decode(static_cast<ZImgFile*>(nullptr));
    ZImgIOFile file(hFile);
    return Decode(&file);
}

// Opens the stream, selects page info.nFrame (counting from 0) and decodes it; the handle is
// closed on every path.
bool ZImageTIF::Decode(ZImgFile* hFile) {
    TIFF* tif = TIFFOpenEx(hFile);
    if (tif == nullptr) {
        SetLastError("Error encountered while opening TIFF file");
        return false;
    }
    const tdir_t dirs = TIFFNumberOfDirectories(tif);
    // The directory count is clamped to fit the signed frame count.
    info.nNumFrames = dirs > static_cast<tdir_t>(std::numeric_limits<int32_t>::max())
                          ? std::numeric_limits<int32_t>::max()
                          : static_cast<int32_t>(dirs);
    // A frame number outside the count, or a directory libtiff cannot reach, fails before any
    // pixel is read.
    if (info.nFrame < 0 || info.nFrame >= info.nNumFrames || !TIFFSetDirectory(tif, static_cast<tdir_t>(info.nFrame))) {
        TIFFCloseEx(tif);
        SetLastError("Error: page not present in TIFF file");
        return false;
    }
    const bool ok = DecodePage(tif);
    TIFFCloseEx(tif);
    return ok;
}

// Reads the current directory's tags, builds the bitmap and its palette or alpha plane, reads the
// pixels and applies the orientation.
bool ZImageTIF::DecodePage(tiff* tif) {
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t compression = 1, samples = 1, bits = 1, photometric = 0, orientation = 1, planar = 1;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length)) {
        SetLastError("Corrupted TIFF file!");
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Read without a default; when absent it stays 0, which is PHOTOMETRIC_MINISWHITE.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // The file's compression is recorded in the codec option before anything else can fail.
    info.dwCodecOpt = compression;

    // An escape of -1 asks only for the size: width and height are stored, clamped to LONG, and no
    // pixels are read.
    if (GetEscape() == -1) {
        head.biWidth = static_cast<LONG>(width > 0x7FFFFFFFu ? 0x7FFFFFFFu : width);
        head.biHeight = static_cast<LONG>(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length);
        SetLastError("output dimensions returned");
        return true;
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float res = 0;
    // Centimetre resolutions are turned into inches and rounded, e.g. 118.11 px/cm gives 300.499
    // and so 300; inch values are truncated.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res) && Usable(res))
        SetXDPI(static_cast<long>(unit == RESUNIT_CENTIMETER ? res * 2.54f + 0.5f : res));
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &res) && Usable(res))
        SetYDPI(static_cast<long>(unit == RESUNIT_CENTIMETER ? res * 2.54f + 0.5f : res));
    float pos = 0;
    if (TIFFGetField(tif, TIFFTAG_XPOSITION, &pos) && Usable(pos)) info.xOffset = static_cast<int32_t>(pos);
    if (TIFFGetField(tif, TIFFTAG_YPOSITION, &pos) && Usable(pos)) info.yOffset = static_cast<int32_t>(pos);
    // The background index is reset to -1 for every decoded page.
    info.nBkgndIndex = -1;
    // An absent tag leaves libtiff's very large default, so rows per strip is clamped to the image
    // length.
    if (rowsPerStrip > length) rowsPerStrip = length;

    // The colour path follows the photometric interpretation: palette and
    // grey pictures, contiguous RGB and L*a*b* are read here, every other
    // colour picture through libtiff's RGBA reader.
    const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // With a single sample the planar setting makes no difference, so it counts as contiguous.
    const bool contiguous = planar == PLANARCONFIG_CONTIG || samples == 1;
    const bool depthOk = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    const bool lab =
        photometric == PHOTOMETRIC_CIELAB && (samples == 3 || samples == 4) && (bits == 8 || bits == 16) && contiguous;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3 && depthOk && contiguous;
    // Grey takes one or two samples at any supported depth; a palette takes at most 8 bits, since
    // its indices must fit the bitmap's palette.
    const bool indexed = (grey && (samples == 1 || samples == 2) && depthOk && contiguous) ||
                         (photometric == PHOTOMETRIC_PALETTE && samples <= 2 && bits <= 8 && depthOk && contiguous);
    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    // The extra-sample count and kinds decide whether a fourth colour sample is alpha and whether
    // it is premultiplied.
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    const bool associated = extra > 0 && kinds != nullptr && kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    // Every picture that fits none of the three paths goes to the RGBA reader, with an alpha plane
    // when any extra sample is declared.
    if (!lab && !indexed && !rgb) return DecodeRgba(tif, extra > 0);

    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }
    // Colour gets 24 bits; 1-bit single-sample and 4-bit pictures keep their depth; all others,
    // e.g. 2- or 16-bit grey and 1-bit grey with alpha, become 8-bit.
    const DWORD bpp = lab || rgb ? 24 : (bits == 1 && samples == 1) ? 1 : bits == 4 ? 4 : 8;
    if (Create(width, length, bpp, ZIMAGE_FORMAT_TIF) == nullptr) {
        SetLastError("ZImageTIF can't create image");
        return false;
    }
    info.dwCodecOpt = compression;  // Create leaves it, but say so
    // The sample after the colour is alpha: always for two samples, for
    // L*a*b* and RGB when there are four (files of this codec's first
    // version did not declare it) or when the file declares one.
    const bool alpha = samples == 2 || ((lab || rgb) && (samples == 4 || (samples > 4 && extra > 0)));
    // Alpha is created right after Create so DecodeStrips can write pAlpha with no further check.
    if (alpha) {
        AlphaCreate();
        if (!AlphaIsValid()) {
            SetLastError("ZImageTIF can't create image");
            return false;
        }
    }

    if (indexed) {
        const DWORD colors = GetNumColors();
        // Two-entry palette: min-is-white puts white at entry 0, min-is-black puts black there.
        if (grey && bpp == 1) {
            const BYTE zero = photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
            SetPaletteColor(0, zero, zero, zero);
            SetPaletteColor(1, static_cast<BYTE>(255 - zero), static_cast<BYTE>(255 - zero),
                            static_cast<BYTE>(255 - zero));
        } else if (grey) {
            // Evenly spaced grey ramp, e.g. 16 colours give step 17, so entries run 0, 17 … 255,
            // reversed for min-is-white.
            const DWORD step = 255 / (colors - 1);
            for (DWORD i = 0; i < colors; ++i) {
                const BYTE v = static_cast<BYTE>(photometric == PHOTOMETRIC_MINISWHITE ? 255 - i * step : i * step);
                SetPaletteColor(static_cast<BYTE>(i), v, v, v);
            }
        } else {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            // A palette picture with no colour map keeps the palette that Create made.
            if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
                // Only as many entries as the sample depth can index and the bitmap holds, e.g. 16
                // for 4 bits.
                DWORD n = 1u << bits;
                if (n > colors) n = colors;
                bool wide = false;
                // Maps are taken as 16-bit only when some entry exceeds 255; otherwise entries are
                // read as 8-bit values.
                for (DWORD i = 0; i < n; ++i) wide = wide || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
                // For 16-bit maps 65535 becomes 255 and 32768 becomes 127; for 8-bit maps the low
                // byte is kept.
                auto component = [wide](uint16_t v) {
                    return static_cast<BYTE>(wide ? uint32_t(v) * 255 / 65535 : v & 0xFF);
                };
                for (DWORD i = 0; i < n; ++i)
                    SetPaletteColor(static_cast<BYTE>(i), component(red[i]), component(green[i]), component(blue[i]));
            }
        }
    }

    if (!DecodeStrips(tif, width, length, rowsPerStrip, samples, bits, photometric, alpha, associated)) return false;

    bool ok = true;
    // After this block RGB pictures take the default case below, so only the flip is applied to
    // them.
    if (rgb) {
        // Colour pictures have always been told only whether their rows
        // start at the top or at the bottom, as libtiff's RGBA reader was.
        if (orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
            orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT)
            ok = Flip();
        orientation = ORIENTATION_TOPLEFT;
    }
    // The remaining orientations are rebuilt with flips, mirrors and quarter turns; any failure
    // among them is reported as one error.
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        ok = Mirror();
        break;
    case ORIENTATION_BOTRIGHT:
        ok = Flip() && Mirror();
        break;
    case ORIENTATION_BOTLEFT:
        ok = Flip();
        break;
    case ORIENTATION_LEFTTOP:  // rows are columns: a transposition
        ok = RotateRight() && Mirror();
        break;
    case ORIENTATION_RIGHTTOP:  // the first row is the right edge
        ok = RotateRight();
        break;
    case ORIENTATION_RIGHTBOT:
        ok = RotateLeft() && Mirror();
        break;
    case ORIENTATION_LEFTBOT:  // the first row is the left edge
        ok = RotateLeft();
        break;
    default:
        break;
    }
    if (!ok) {
        SetLastError("ZImageTIF can't create image");
        return false;
    }
    return true;
}

// Reads a picture through libtiff's RGBA reader into a 24-bit bitmap, with an alpha plane when
// alpha is true.
bool ZImageTIF::DecodeRgba(tiff* tif, bool alpha) {
    // The reader delivers colour multiplied by alpha; the image keeps
    // colour and alpha apart.
    char message[1024] = "";
    // TIFFRGBAImageOK refuses layouts the reader cannot handle, before anything is allocated.
    if (!TIFFRGBAImageOK(tif, message)) {
        SetLastError("Corrupted TIFF file!");
        return false;
    }
    TIFFRGBAImage reader;
    // The reader is begun with stop-on-error set, so a damaged file fails the get instead of
    // leaving gaps.
    if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) {
        SetLastError("Corrupted TIFF file!");
        return false;
    }
    // Ends the reader on every return below, including the error paths.
    struct ReaderEnd {
        TIFFRGBAImage* r;
        ~ReaderEnd() { TIFFRGBAImageEnd(r); }
    } end{&reader};

    const uint32_t width = reader.width, length = reader.height;
    if (GetEscape() != 0) {
        SetLastError("Cancelled");
        return false;
    }
    if (Create(width, length, 24, ZIMAGE_FORMAT_TIF) == nullptr) {
        SetLastError("ZImageTIF can't create image");
        return false;
    }
    if (alpha) {
        AlphaCreate();
        if (!AlphaIsValid()) {
            SetLastError("ZImageTIF can't create image");
            return false;
        }
    }
    // One 32-bit pixel per image pixel; the allocation failing reports an error instead of
    // throwing.
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(width) * length]);
    if (!raster) {
        SetLastError("No space for raster buffer");
        return false;
    }
    // The reader is asked for rows from the bottom, and told only whether
    // the file's rows run from the top or from the bottom: mirrored
    // orientations are not mirrored.
    switch (reader.orientation) {
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_RIGHTBOT:
    case ORIENTATION_LEFTBOT:
        reader.orientation = ORIENTATION_BOTLEFT;
        break;
    default:
        reader.orientation = ORIENTATION_TOPLEFT;
        break;
    }
    // Raster row 0 is the bottom row, matching bitmap row 0, so rows copy across without reversal.
    reader.req_orientation = ORIENTATION_BOTLEFT;
    if (!TIFFRGBAImageGet(&reader, raster.get(), width, length)) {
        SetLastError("Corrupted TIFF file!");
        return false;
    }
    for (uint32_t y = 0; y < length; ++y) {
        if (GetEscape() != 0) {
            SetLastError("Cancelled");
            return false;
        }
        BYTE* row = GetBits(y);
        const uint32_t* src = raster.get() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            BYTE* bgr = row + 3 * size_t(x);
            bgr[0] = static_cast<BYTE>(TIFFGetB(src[x]));
            bgr[1] = static_cast<BYTE>(TIFFGetG(src[x]));
            bgr[2] = static_cast<BYTE>(TIFFGetR(src[x]));
            // pAlpha is set only when the alpha plane was created above.
            if (pAlpha) {
                const BYTE a = static_cast<BYTE>(TIFFGetA(src[x]));
                pAlpha[size_t(y) * width + x] = a;
                Unpremultiply(bgr, a);
            }
        }
    }
    return true;
}

// Reads the pixel data of palette, grey, RGB and L*a*b* pictures into the bitmap made by
// DecodePage, one strip or one row of tiles at a time.
bool ZImageTIF::DecodeStrips(tiff* tif, DWORD width, DWORD length, DWORD rowsPerStrip, WORD samples, WORD bits,
                             WORD photometric, bool alpha, bool associated) {
    // Packed bytes in one file row, rounded up, e.g. width 10 at 1 bit and 1 sample gives 2.
    const uint64_t lineBytes = (uint64_t(samples) * bits * width + 7) / 8;
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint32_t tileWidth = 0, tileLength = 0;
    tmsize_t chunkSize;
    uint64_t stripRows;
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) ||
            tileWidth == 0 || tileLength == 0) {
            SetLastError("Corrupted tiled TIFF file!");
            return false;
        }
        chunkSize = TIFFTileSize(tif);
        // For tiles one pass covers a full row of tiles, tileLength lines high.
        stripRows = tileLength;
    } else {
        chunkSize = TIFFStripSize(tif);
        // Rows per strip of 0 is taken to mean the whole image as one strip.
        stripRows = rowsPerStrip == 0 ? length : rowsPerStrip;
    }
    // Both the chunk libtiff fills and the assembled strip must stay within ZIMAGE_MAX_MEMORY.
    if (chunkSize <= 0 || static_cast<uint64_t>(chunkSize) > ZIMAGE_MAX_MEMORY ||
        lineBytes * stripRows > ZIMAGE_MAX_MEMORY) {
        SetLastError(tiled ? "Corrupted tiled TIFF file!" : "Corrupted TIFF file!");
        return false;
    }
    std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[static_cast<size_t>(chunkSize)]);
    std::unique_ptr<BYTE[]> strip;
    // Tiles are put together into this full-width buffer, so both paths then read rows lineBytes
    // apart.
    if (tiled) strip.reset(new (std::nothrow) BYTE[static_cast<size_t>(lineBytes * stripRows)]);
    if (!chunk || (tiled && !strip)) {
        SetLastError("ZImageTIF can't create image");
        return false;
    }

    const bool lab = photometric == PHOTOMETRIC_CIELAB;
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const int imageBits = GetBpp();
    // The last pass may be shorter, e.g. length 10 with 4 rows per pass reads 4, 4 and then 2.
    for (uint64_t row = 0; row < length; row += stripRows) {
        if (GetEscape() != 0) {
            SetLastError("Cancelled");
            return false;
        }
        const DWORD rows = static_cast<DWORD>(length - row < stripRows ? length - row : stripRows);
        const BYTE* data;
        if (tiled) {
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            // Each tile across the row is read, checked and copied into its column of the strip
            // buffer.
            for (uint64_t col = 0; col < width; col += tileWidth) {
                const tmsize_t got =
                    TIFFReadTile(tif, chunk.get(), static_cast<uint32_t>(col), static_cast<uint32_t>(row), 0, 0);
                // Bit offset of the tile's first column; it must fall on a byte, since TileToStrip
                // copies whole bytes.
                const uint64_t colBits = col * samples * bits;
                const uint64_t cols = width - col < tileWidth ? width - col : tileWidth;
                const uint64_t colBytes = (cols * samples * bits + 7) / 8;
                // The tile must hold rows full tile lines and its used bytes must fit in one tile
                // line.
                if (got < 0 || tileRow <= 0 || colBits % 8 != 0 || colBytes > static_cast<uint64_t>(tileRow) ||
                    uint64_t(rows) * static_cast<uint64_t>(tileRow) > static_cast<uint64_t>(got)) {
                    SetLastError("Corrupted tiled TIFF file!");
                    return false;
                }
                // Example: width 100, tile width 64, three 8-bit samples: the second tile's 108
                // bytes go at offset 192, skipping 192 bytes of the 300-byte strip line and 84 of
                // the 192-byte tile line.
                TileToStrip(strip.get() + colBits / 8, chunk.get(), rows, static_cast<DWORD>(colBytes),
                            static_cast<DWORD>(lineBytes - colBytes), static_cast<DWORD>(tileRow - colBytes));
            }
            data = strip.get();
        } else {
            // TIFFComputeStrip turns the first row of this pass into its strip index; the decoded
            // strip must cover every row used from it.
            const tmsize_t got =
                TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(row), 0), chunk.get(), chunkSize);
            if (got < 0 || uint64_t(rows) * lineBytes > static_cast<uint64_t>(got)) {
                SetLastError("Corrupted TIFF file!");
                return false;
            }
            data = chunk.get();
        }

        for (DWORD r = 0; r < rows; ++r) {
            const BYTE* src = data + r * lineBytes;
            // File row 0 goes to bitmap row length-1, so the last file row lands at row 0.
            const long y = static_cast<long>(length - 1 - (row + r));
            if (lab || rgb) {
                BYTE* dst = GetBits(static_cast<DWORD>(y));
                for (DWORD x = 0; x < width; ++x) {
                    const uint64_t i = uint64_t(x) * samples;
                    BYTE* bgr = dst + 3 * size_t(x);
                    if (lab) {
                        const BYTE L = To8(Sample(src, i, bits), bits);
                        const auto a = static_cast<signed char>(To8(Sample(src, i + 1, bits), bits));
                        const auto b = static_cast<signed char>(To8(Sample(src, i + 2, bits), bits));
                        LabToRgb(L, a, b, bgr);
                    } else {
                        // RGB samples are red, green, blue in the file and are stored blue first.
                        bgr[2] = To8(Sample(src, i, bits), bits);
                        bgr[1] = To8(Sample(src, i + 1, bits), bits);
                        bgr[0] = To8(Sample(src, i + 2, bits), bits);
                    }
                    // Alpha is the sample after the three colour samples.
                    if (alpha) {
                        const BYTE a = To8(Sample(src, i + 3, bits), bits);
                        pAlpha[size_t(y) * width + x] = a;
                        // Colour is divided back out only when the file declares associated alpha.
                        if (associated) Unpremultiply(bgr, a);
                    }
                }
                continue;
            }
            for (DWORD x = 0; x < width; ++x) {
                const uint64_t i = uint64_t(x) * samples;
                uint32_t v = Sample(src, i, bits);
                // Grey samples are brought to the image's depth; palette
                // samples are indices as they stand.
                if (photometric != PHOTOMETRIC_PALETTE && bits != imageBits) v = To8(v, bits);
                // Grey examples: 16-bit 0x8000 becomes 0x80, 2-bit 3 becomes 255, while 4-bit grey
                // in a 4-bit bitmap stays as read.
                BlindSetPixelIndex(static_cast<long>(x), y, static_cast<BYTE>(v));
                // With two samples the second is alpha, brought to 8 bits whatever the sample
                // depth.
                if (alpha) pAlpha[size_t(y) * width + x] = To8(Sample(src, i + 1, bits), bits);
            }
        }
    }
    return true;
}

// ---- encoding ------------------------------------------------------------------------

bool ZImageTIF::EncodeBody(tiff* tif, bool multipage, int page, int pagecount) {
    const DWORD width = GetWidth(), height = GetHeight();
    const WORD bpp = GetBpp();
    // Alpha is written only for 24- and 8-bit images, as a fourth or second sample.
    const bool alpha = AlphaIsValid() && (bpp == 24 || bpp == 8);
    // 24 bits become 3 samples, or 4 with alpha; palette depths become 1 sample, or 2 with alpha.
    const uint16_t samples = bpp == 24 ? (alpha ? 4 : 3) : (alpha ? 2 : 1);
    const uint16_t bitsPerSample = bpp == 24 ? 8 : bpp;

    const RGBQUAD* pal = GetPalette();
    uint16_t photometric;
    bool invert = false;
    if (bpp == 1) {
        // Written min-is-white; a picture whose entry 0 is the darker one
        // has its bits inverted on the way out (never in the image).
        photometric = PHOTOMETRIC_MINISWHITE;
        invert = pal != nullptr && CompareColors(&pal[0], &pal[1]) < 0;
    } else if (bpp == 24) {
        photometric = PHOTOMETRIC_RGB;
    } else {
        // An 8-bit palette whose entry i is grey i everywhere is written as min-is-black grey; any
        // other palette is written as a colour map.
        bool identity = pal != nullptr;
        for (DWORD i = 0; identity && i < GetNumColors(); ++i)
            identity = pal[i].rgbRed == i && pal[i].rgbGreen == i && pal[i].rgbBlue == i;
        photometric = identity ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    }

    // Option 0 picks a default by depth: CCITT G4 for 1 bit, PackBits for 8, JPEG for 24, none for
    // the rest.
    DWORD compression = GetCodecOption();
    if (compression == 0)
        compression = bpp == 1    ? COMPRESSION_CCITTFAX4
                      : bpp == 8  ? COMPRESSION_PACKBITS
                      : bpp == 24 ? COMPRESSION_JPEG
                                  : COMPRESSION_NONE;

    // The && chain stops at the first field libtiff rejects; the depths the path above gives no
    // photometric value for are rejected here too.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(GetXDPI())) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(GetYDPI()));
    if (ok && alpha) {
        // Readers see the last sample as alpha only when it is declared.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (ok && multipage) {
        char name[32];
        std::snprintf(name, sizeof name, "Page %d", page);
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
             TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pagecount)) &&
             TIFFSetField(tif, TIFFTAG_PAGENAME, name);
    } else if (ok) {
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    if (ok && photometric == PHOTOMETRIC_PALETTE) {
        // Entries beyond the image's palette stay 0.
        uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
        for (DWORD i = 0; i < GetNumColors() && i < 256; ++i) {
            // 8-bit components become 16-bit by multiplying by 257, e.g. 255 gives 65535 and 1
            // gives 257.
            red[i] = static_cast<uint16_t>(pal[i].rgbRed * 65535 / 255);
            green[i] = static_cast<uint16_t>(pal[i].rgbGreen * 65535 / 255);
            blue[i] = static_cast<uint16_t>(pal[i].rgbBlue * 65535 / 255);
        }
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    }
    // Compression is set before its own options, since the JPEG quality tag is accepted only once
    // JPEG compression is chosen.
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // libtiff's suggested strip height for this row size, adjusted below for JPEG.
    uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    // Horizontal differencing is added to LZW only for byte-sized samples.
    if (ok && compression == COMPRESSION_LZW && bpp >= 8)
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && compression == COMPRESSION_JPEG) {
        ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(GetJpegQuality()));
        // Rounded up to a multiple of 8, e.g. 13 becomes 16, matching JPEG's 8-line blocks.
        rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
    }
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (!ok) return false;

    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const size_t lineBytes = (size_t(width) * samples * bitsPerSample + 7) / 8;
    // The scanline libtiff expects must hold every packed byte this loop writes.
    if (lineSize <= 0 || static_cast<size_t>(lineSize) < lineBytes) return false;
    // Zero-filled once; pad bits past the last pixel stay 0 in every row.
    std::vector<BYTE> line(static_cast<size_t>(lineSize), 0);
    for (DWORD y = 0; y < height; ++y) {
        // File rows go top first, so file row y comes from bitmap row height-1-y, the reverse of
        // decoding.
        const DWORD row = height - 1 - y;
        const BYTE* src = GetBits(row);
        BYTE* dst = line.data();
        // Bitmap blue, green, red become red, green, blue, followed by alpha when it is written.
        if (bpp == 24) {
            for (DWORD x = 0; x < width; ++x) {
                *dst++ = src[3 * x + 2];
                *dst++ = src[3 * x + 1];
                *dst++ = src[3 * x];
                if (alpha) *dst++ = pAlpha[size_t(row) * width + x];
            }
        } else if (alpha) {
            for (DWORD x = 0; x < width; ++x) {
                *dst++ = src[x];
                *dst++ = pAlpha[size_t(row) * width + x];
            }
        } else {
            // 1-, 4- and 8-bit rows are already packed as the file wants; 1-bit rows are inverted
            // here when entry 0 is the darker colour.
            std::memcpy(dst, src, lineBytes);
            if (invert)
                for (size_t i = 0; i < lineBytes; ++i) dst[i] = static_cast<BYTE>(~dst[i]);
        }
        // Rows are written in order, which strip-compressed files such as JPEG need.
        if (TIFFWriteScanline(tif, line.data(), y, 0) != 1) return false;
    }
    return true;
}

// A null FILE is passed on as a null ZImgFile so the other overload reports it.
bool ZImageTIF::Encode(FILE* hFile, bool bAppend) {
    if (hFile == nullptr) return Encode(static_cast<ZImgFile*>(nullptr), bAppend);
    ZImgIOFile file(hFile);
    return Encode(&file, bAppend);
}

bool ZImageTIF::Encode(ZImgFile* hFile, bool bAppend) {
    if (hFile == nullptr) {
        SetLastError("null file handler");
        return false;
    }
    if (!IsValid()) {
        SetLastError("null image!!!");
        return false;
    }
    // The handle is opened once, in append mode, and kept across calls that pass bAppend.
    if (m_tif == nullptr) {
        m_tif = OpenTiffOnStream(hFile, "a");
        if (m_tif == nullptr) {
            SetLastError("initialization fail");
            return false;
        }
    }
    // Page fields are written once appending starts or a second page follows.
    if (bAppend || m_pages > 0) m_multipage = true;
    ++m_pages;
    // The page number and page count written are both the number of pages written so far.
    if (!EncodeBody(m_tif, m_multipage, m_pages, m_pages)) {
        CloseFile();
        SetLastError("Error saving TIFF file");
        return false;
    }
    // Appending writes this page's directory and leaves the handle open for the next page;
    // CloseFile or a later call without bAppend finishes the file.
    if (bAppend) {
        if (!TIFFWriteDirectory(m_tif)) {
            CloseFile();
            SetLastError("Error saving TIFF directory");
            return false;
        }
        return true;
    }
    // Without bAppend the page is flushed and the handle closed here.
    if (!CloseFile()) {
        SetLastError("Error saving TIFF file");
        return false;
    }
    return true;
}

bool ZImageTIF::Encode(FILE* hFile, ZImage** pImages, int pagecount) {
    if (hFile == nullptr) return Encode(static_cast<ZImgFile*>(nullptr), pImages, pagecount);
    ZImgIOFile file(hFile);
    return Encode(&file, pImages, pagecount);
}

// Writes pagecount images as one multipage file through a separate writer that borrows each
// image's pixels in turn.
bool ZImageTIF::Encode(ZImgFile* hFile, ZImage** pImages, int pagecount) {
    if (hFile == nullptr) {
        SetLastError("invalid file pointer");
        return false;
    }
    if (pImages == nullptr || pagecount <= 0) {
        SetLastError("multipage TIFF, no images!");
        return false;
    }
    // A local writer keeps this object's own image, handle and page count untouched; if it returns
    // early its destructor closes what it opened.
    ZImageTIF writer;
    for (int i = 0; i < pagecount; ++i) {
        if (pImages[i] == nullptr) {
            SetLastError("Bad image pointer");
            return false;
        }
        // Any image borrowed for the previous page is let go before the next one is taken.
        writer.ReleaseGhost();
        writer.Ghost(pImages[i]);
        // Each page goes in with bAppend, so its directory is written and the handle stays open.
        if (!writer.IsValid() || !writer.Encode(hFile, true)) {
            SetLastError("Error saving TIFF file");
            return false;
        }
    }
    writer.ReleaseGhost();
    // After the last page the borrowed image is let go and one CloseFile flushes and closes the
    // whole file.
    if (!writer.CloseFile()) {
        SetLastError("Error saving TIFF file");
        return false;
    }
    return true;
}
