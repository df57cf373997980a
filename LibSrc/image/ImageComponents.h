// The component model of the JPEG-2000 family codec (JasperCodec): a
// picture as a list of sample planes ("components"), each with its own size,
// precision and signedness, the way JPEG-2000 describes images. The
// JPEG-2000 readers (over OpenJPEG) and the small PNM, PGX and Sun raster
// readers produce it; JasperCodec turns it into a ZImage, and back for
// writing.
//
// Readers are outside-input code: they check every size against
// kMaxComponentBytes before allocating, and fail (false) on anything they
// cannot read whole. Writers return false when the stream refuses a write.
#pragma once

#include "image/ZImage.h"

#include <cstdint>
#include <string>
#include <vector>

class ZImgFile;

// Largest sample storage a reader may allocate for one picture (4 bytes a
// sample), the same ceiling as an image's pixel block.
constexpr uint64_t kMaxComponentBytes = ZIMAGE_MAX_MEMORY;

struct ImageComponent {
    DWORD width = 0;
    DWORD height = 0;
    int prec = 8;               // bits per sample, 1..31
    bool sgnd = false;          // samples are signed
    std::vector<int32_t> data;  // width * height samples, rows from the top

    int32_t At(DWORD x, DWORD y) const { return data[size_t(y) * width + x]; }
};

enum class ComponentColor { Unknown, Grey, RGB, YCC };

struct ComponentImage {
    std::vector<ImageComponent> comps;
    ComponentColor color = ComponentColor::Unknown;

    // Appends a component of the given geometry with zeroed samples; false
    // when the picture's samples would pass kMaxComponentBytes.
    bool AddComponent(DWORD width, DWORD height, int prec, bool sgnd);
};

// Formats of the family, detected from the stream's first bytes.
enum class ComponentFormat { None, JP2, JPC, PGX, PNM, RAS };

// Looks at the first bytes of a stream (at least 12 when available).
ComponentFormat DetectComponentFormat(const BYTE* head, size_t n);

bool PnmRead(ZImgFile* f, ComponentImage& img);
// 1 component: binary grey map (P5); 3: binary pixel map (P6). Samples of
// precision 8.
bool PnmWrite(ZImgFile* f, const ComponentImage& img);

bool PgxRead(ZImgFile* f, ComponentImage& img);
// One component, written big-endian.
bool PgxWrite(ZImgFile* f, const ComponentImage& img);

bool RasRead(ZImgFile* f, ComponentImage& img);
// 1 component: 8-bit grey; 3: 24-bit. Standard (uncompressed) type.
bool RasWrite(ZImgFile* f, const ComponentImage& img);

// JP2 files and bare JPEG-2000 code streams through OpenJPEG. `error`
// receives OpenJPEG's last message on failure.
bool Jpeg2000Read(ZImgFile* f, bool jp2, ComponentImage& img, std::string& error);
// `ratio` is the compression ratio of the single quality layer; 0 is
// lossless.
bool Jpeg2000Write(ZImgFile* f, bool jp2, const ComponentImage& img, float ratio, std::string& error);
