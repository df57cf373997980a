/*
 * Reads and writes JPEG-2000 streams, PGX, PNM and Sun raster through a component form. Decode
 * peeks at up to 12 bytes, rewinds, lets DetectComponentFormat pick a reader, then FromComponents
 * makes a 24-bit or grey image. Encode turns the pixels into one grey or three RGB 8-bit
 * components and picks a writer by the format id.
 */
#include "image/ZImageJas.h"

#include "image/ImageComponents.h"
#include "image/ZImgFile.h"

#include <cmath>
#include <string>

namespace {

// Pictures with more components than this are refused before any conversion.
constexpr size_t kMaxComponents = 64;

// A sample of precision `prec` brought to 0-255; signed samples are centred
// first.
int32_t To8Bits(int32_t v, int prec, bool sgnd) {
    // With prec 12 unsigned, v = 2048 gives top 4095 and (2048 * 255 + 2047) / 4095 = 128. A
    // signed 8-bit -128 is shifted to 0, and values are clamped to 0..top before scaling.
    const int64_t top = (int64_t(1) << prec) - 1;
    int64_t u = sgnd ? int64_t(v) + (int64_t(1) << (prec - 1)) : int64_t(v);
    if (u < 0) u = 0;
    if (u > top) u = top;
    return static_cast<int32_t>((u * 255 + top / 2) / top);
}

// Rounds to the nearest integer after clamping to 0-255.
BYTE Clamp8(double v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// Brings the picture to three 8-bit components of the first component's
// size: grey is copied into all three, YCbCr converted, other components
// dropped. Components of another size are sampled nearest.
bool ToRgb8(ComponentImage& img) {
    const ImageComponent& c0 = img.comps[0];
    const DWORD w = c0.width, h = c0.height;
    // Fewer than three components, or a grey picture, puts component 0 into all three outputs.
    const bool grey = img.comps.size() < 3 || img.color == ComponentColor::Grey;
    ComponentImage out;
    out.color = ComponentColor::RGB;
    for (int c = 0; c < 3; ++c)
        if (!out.AddComponent(w, h, 8, false)) return false;
    for (int c = 0; c < 3; ++c) {
        const ImageComponent& src = img.comps[grey ? 0 : static_cast<size_t>(c)];
        ImageComponent& dst = out.comps[static_cast<size_t>(c)];
        for (DWORD y = 0; y < h; ++y) {
            // Nearest sampling: a component of half width maps output x = 99 of 100 to source x =
            // 49.
            const DWORD sy = static_cast<DWORD>(uint64_t(y) * src.height / h);
            for (DWORD x = 0; x < w; ++x) {
                const DWORD sx = static_cast<DWORD>(uint64_t(x) * src.width / w);
                dst.data[size_t(y) * w + x] = To8Bits(src.At(sx, sy), src.prec, src.sgnd);
            }
        }
    }
    // The full-range YCbCr to RGB conversion used by JFIF. Each pixel's Y, U and V are read into
    // locals before any of the three arrays is overwritten in place.
    if (!grey && img.color == ComponentColor::YCC) {
        int32_t* yv = out.comps[0].data.data();
        int32_t* cb = out.comps[1].data.data();
        int32_t* cr = out.comps[2].data.data();
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const double Y = yv[i], U = cb[i] - 128.0, V = cr[i] - 128.0;
            yv[i] = Clamp8(Y + 1.402 * V);
            cb[i] = Clamp8(Y - 0.344136 * U - 0.714136 * V);
            cr[i] = Clamp8(Y + 1.772 * U);
        }
    }
    img = std::move(out);
    return true;
}

}  // namespace

// Quality 50 gives a ratio of 2, quality 0 gives 100, and 100 or more gives 0.
float JasperCodec::RatioForQuality(BYTE quality) {
    if (quality >= 100) return 0.0f;
    if (quality == 0) quality = 1;
    return 100.0f / static_cast<float>(quality);
}

bool JasperCodec::Decode(ZImgFile* hFile, DWORD imagetype) {
    if (hFile == nullptr) return false;

    const long start = hFile->Tell();
    BYTE sig[12];
    // Fewer than 12 bytes are passed on with their count; the stream is rewound so the chosen
    // reader starts at the first byte.
    const size_t got = hFile->Read(sig, 1, sizeof sig);
    if (!hFile->Seek(start, SEEK_SET)) {
        SetLastError("error: cannot open standard input");
        return false;
    }
    const ComponentFormat format = DetectComponentFormat(sig, got);

    ComponentImage img;
    bool ok = false;
    DWORD detected = ZIMAGE_FORMAT_UNKNOWN;
    std::string detail;
    switch (format) {
    case ComponentFormat::JP2:
        detected = ZIMAGE_FORMAT_JP2;
        ok = Jpeg2000Read(hFile, true, img, detail);
        break;
    case ComponentFormat::JPC:
        detected = ZIMAGE_FORMAT_JPC;
        ok = Jpeg2000Read(hFile, false, img, detail);
        break;
    case ComponentFormat::PGX:
        detected = ZIMAGE_FORMAT_PGX;
        ok = PgxRead(hFile, img);
        break;
    case ComponentFormat::PNM:
        detected = ZIMAGE_FORMAT_PNM;
        ok = PnmRead(hFile, img);
        break;
    case ComponentFormat::RAS:
        detected = ZIMAGE_FORMAT_RAS;
        ok = RasRead(hFile, img);
        break;
    case ComponentFormat::None:
        break;
    }
    // An empty component list also fails here, which keeps the comps[0] reads in FromComponents in
    // range.
    if (!ok || img.comps.empty()) {
        SetLastError("error: cannot load image data");
        return false;
    }
    // A nonzero requested id wins over the detected one.
    return FromComponents(img, imagetype != ZIMAGE_FORMAT_UNKNOWN ? imagetype : detected);
}

bool JasperCodec::FromComponents(ComponentImage& img, DWORD imagetype) {
    if (img.comps.size() > kMaxComponents) {
        SetLastError("error: too much components");
        return false;
    }
    const int prec = img.comps[0].prec;
    // After ToRgb8 there are always three equal 8-bit components, so the 24-bit branch below is
    // taken; a single 16-bit grey component ends up as a grey 24-bit image.
    if ((prec != 1 && prec != 4 && prec != 8) || (img.color == ComponentColor::YCC && img.comps.size() >= 3)) {
        if (!ToRgb8(img)) {
            SetLastError("cannot convert to sRGB");
            return false;
        }
    }

    const ImageComponent& c0 = img.comps[0];
    if (img.comps.size() == 3 && img.comps[1].width == c0.width && img.comps[2].width == c0.width &&
        img.comps[1].height == c0.height && img.comps[2].height == c0.height && img.comps[1].prec == c0.prec &&
        img.comps[2].prec == c0.prec) {
        if (Create(c0.width, c0.height, 24, imagetype) == nullptr) {
            SetLastError("Can't allocate memory");
            return false;
        }
        for (DWORD y = 0; y < c0.height; ++y) {
            // Component row 0 is the top of the picture and goes to the last bitmap row. The third
            // component is written first, so the bytes run blue, green, red, each taking the
            // sample's low byte.
            BYTE* row = GetBits(c0.height - 1 - y);
            const size_t base = size_t(y) * c0.width;
            for (DWORD x = 0; x < c0.width; ++x) {
                row[3 * x] = static_cast<BYTE>(img.comps[2].data[base + x]);
                row[3 * x + 1] = static_cast<BYTE>(img.comps[1].data[base + x]);
                row[3 * x + 2] = static_cast<BYTE>(c0.data[base + x]);
            }
        }
        return true;
    }

    // Components that can't form one colour picture are offered as frames, one grey image each.
    info.nNumFrames = static_cast<int32_t>(img.comps.size());
    const long frame = GetFrame();
    if (frame < 0 || frame >= info.nNumFrames) {
        SetLastError("wrong frame!");
        return false;
    }
    const ImageComponent& comp = img.comps[static_cast<size_t>(frame)];
    // Depth is the component's precision, capped at 8.
    if (Create(comp.width, comp.height, static_cast<DWORD>(comp.prec < 8 ? comp.prec : 8), imagetype) == nullptr) {
        SetLastError("Can't allocate memory");
        return false;
    }
    SetGrayPalette();
    for (DWORD y = 0; y < comp.height; ++y)
        for (DWORD x = 0; x < comp.width; ++x)
            BlindSetPixelIndex(static_cast<long>(x), static_cast<long>(comp.height - 1 - y),
                               static_cast<BYTE>(comp.At(x, y)));
    return true;
}

bool JasperCodec::Encode(ZImgFile* hFile, DWORD imagetype) {
    if (EncodeSafeCheck(hFile)) return false;
    if (IsIndexed() && !IsGrayScale()) {
        SetLastError("JasPer can save only RGB or GrayScale images");
        return false;
    }

    const DWORD width = GetWidth(), height = GetHeight();
    const bool grey = IsIndexed();
    ComponentImage img;
    img.color = grey ? ComponentColor::Grey : ComponentColor::RGB;
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        if (!img.AddComponent(width, height, 8, false)) {
            SetLastError("error : jas_image_create");
            return false;
        }
    }
    // Bitmap row height - 1 - y becomes component row y, turning the bottom-up bits into top-down
    // samples.
    for (DWORD y = 0; y < height; ++y) {
        const long row = static_cast<long>(height - 1 - y);
        const size_t base = size_t(y) * width;
        for (DWORD x = 0; x < width; ++x) {
            if (grey) {
                img.comps[0].data[base + x] = BlindGetPixelIndex(static_cast<long>(x), row);
            } else {
                const RGBQUAD c = BlindGetPixelColor(static_cast<long>(x), row, true);
                img.comps[0].data[base + x] = c.rgbRed;
                img.comps[1].data[base + x] = c.rgbGreen;
                img.comps[2].data[base + x] = c.rgbBlue;
            }
        }
    }

    // Checked after the components are built, so a colour image bound for PGX fails here.
    if (imagetype == ZIMAGE_FORMAT_PGX && !grey) {
        SetLastError("PGX can save only GrayScale images");
        return false;
    }
    bool ok = false;
    std::string detail;
    const float ratio = RatioForQuality(GetJpegQuality());
    switch (imagetype) {
    case ZIMAGE_FORMAT_JP2:
        ok = Jpeg2000Write(hFile, true, img, ratio, detail);
        break;
    case ZIMAGE_FORMAT_JPC:
        ok = Jpeg2000Write(hFile, false, img, ratio, detail);
        break;
    case ZIMAGE_FORMAT_PGX:
        ok = PgxWrite(hFile, img);
        break;
    case ZIMAGE_FORMAT_PNM:
        ok = PnmWrite(hFile, img);
        break;
    case ZIMAGE_FORMAT_RAS:
        ok = RasWrite(hFile, img);
        break;
    // An id with no writer leaves ok false and fails below.
    default:
        break;
    }
    if (!ok) {
        SetLastError("error: cannot encode image\n");
        return false;
    }
    return true;
}
