#include "image/ImageCodecTable.h"

#include "image/ZImageBmp.h"
#include "image/ZImageGIF.h"
#include "image/ZImageIco.h"
#include "image/ZImageJPG.h"
#include "image/ZImageJas.h"
#include "image/ZImagePcx.h"
#include "image/ZImagePng.h"
#include "image/ZImageTIF.h"
#include "image/ZImageTga.h"
#include "image/ZImageWbmp.h"
#include "image/ZImageWmf.h"

#include <algorithm>
#include <array>

namespace {

template <class Codec>
std::unique_ptr<ZImage> Make(DWORD) {
    return std::unique_ptr<ZImage>(new Codec());
}

template <class Codec>
bool DecodeWith(ZImage& codec, ZImgFile* file, DWORD) {
    return static_cast<Codec&>(codec).Decode(file);
}

template <class Codec>
bool EncodeWith(ZImage& codec, ZImgFile* file, DWORD) {
    return static_cast<Codec&>(codec).Encode(file);
}

// The JPEG-2000 family codec is told the format id on each call.
bool DecodeJasper(ZImage& codec, ZImgFile* file, DWORD id) { return static_cast<JasperCodec&>(codec).Decode(file, id); }

bool EncodeJasper(ZImage& codec, ZImgFile* file, DWORD id) { return static_cast<JasperCodec&>(codec).Encode(file, id); }

// Metafiles are rendered at their own size (no forced width or height).
bool DecodeWmf(ZImage& codec, ZImgFile* file, DWORD) { return static_cast<WmfCodec&>(codec).Decode(file, 0, 0); }

bool EncodeTiffPages(ZImage& codec, ZImgFile* file, ZImage** images, int count) {
    return static_cast<ZImageTIF&>(codec).Encode(file, images, count);
}

bool EncodeGifFrames(ZImage& codec, ZImgFile* file, ZImage** images, int count) {
    return static_cast<ZImageGIF&>(codec).Encode(file, images, count, false);
}

// The retry order is BMP, JPG, ICO, GIF, PNG, TIF, TGA, PCX, WBMP, WMF, then
// the JPEG-2000 family. The metafile reader turns away anything without a
// metafile signature before reading it, and plays only within its size
// limits, so it is safe to offer files of unknown kind.
const ImageCodec kCodecs[] = {
    {ZIMAGE_FORMAT_BMP, ZIMAGE_FORMAT_BMP, 0, false, Make<BmpCodec>, DecodeWith<BmpCodec>, EncodeWith<BmpCodec>,
     nullptr},
    {ZIMAGE_FORMAT_JPG, ZIMAGE_FORMAT_JPG, 1, false, Make<ZImageJPG>, DecodeWith<ZImageJPG>, EncodeWith<ZImageJPG>,
     nullptr},
    {ZIMAGE_FORMAT_ICO, ZIMAGE_FORMAT_ICO, 2, true, Make<IcoCodec>, DecodeWith<IcoCodec>, EncodeWith<IcoCodec>,
     nullptr},
    {ZIMAGE_FORMAT_GIF, ZIMAGE_FORMAT_GIF, 3, true, Make<ZImageGIF>, DecodeWith<ZImageGIF>, EncodeWith<ZImageGIF>,
     EncodeGifFrames},
    {ZIMAGE_FORMAT_PNG, ZIMAGE_FORMAT_PNG, 4, false, Make<PngCodec>, DecodeWith<PngCodec>, EncodeWith<PngCodec>,
     nullptr},
    {ZIMAGE_FORMAT_TIF, ZIMAGE_FORMAT_TIF, 5, true, Make<ZImageTIF>, DecodeWith<ZImageTIF>, EncodeWith<ZImageTIF>,
     EncodeTiffPages},
    {ZIMAGE_FORMAT_TGA, ZIMAGE_FORMAT_TGA, 6, false, Make<TgaCodec>, DecodeWith<TgaCodec>, EncodeWith<TgaCodec>,
     nullptr},
    {ZIMAGE_FORMAT_PCX, ZIMAGE_FORMAT_PCX, 7, false, Make<PcxCodec>, DecodeWith<PcxCodec>, EncodeWith<PcxCodec>,
     nullptr},
    {ZIMAGE_FORMAT_WBMP, ZIMAGE_FORMAT_WBMP, 8, false, Make<WbmpCodec>, DecodeWith<WbmpCodec>, EncodeWith<WbmpCodec>,
     nullptr},
    {ZIMAGE_FORMAT_WMF, ZIMAGE_FORMAT_WMF, 10, false, Make<WmfCodec>, DecodeWmf, EncodeWith<WmfCodec>, nullptr},
    {ZIMAGE_FORMAT_JP2, ZIMAGE_FORMAT_RAS, 11, false, Make<JasperCodec>, DecodeJasper, EncodeJasper, nullptr},
};

// The retry order, sorted by rank once (insertion: the table is short).
struct RetryOrder {
    const ImageCodec* codecs[sizeof kCodecs / sizeof kCodecs[0]] = {};
    size_t count = 0;

    RetryOrder() {
        for (const ImageCodec& c : kCodecs) {
            if (c.retryRank == kNotRetried) continue;
            size_t i = count++;
            while (i > 0 && codecs[i - 1]->retryRank > c.retryRank) {
                codecs[i] = codecs[i - 1];
                --i;
            }
            codecs[i] = &c;
        }
    }
};

const RetryOrder& Retry() {
    static const RetryOrder order;
    return order;
}

}  // namespace

const ImageCodec* FindImageCodec(DWORD id) {
    for (const ImageCodec& c : kCodecs)
        if (id >= c.firstId && id <= c.lastId) return &c;
    return nullptr;
}

size_t ImageCodecRetryCount() { return Retry().count; }

const ImageCodec& ImageCodecRetryAt(size_t index) { return *Retry().codecs[index]; }
