// ZImageJPG: the JPEG codec of the image library (format id 3), over
// libjpeg-turbo with the 6b interface, plus the EXIF facts of the stream.
//
// Decoding honours these image settings (set on the image before Load or
// Decode; the dispatch hands them to the codec):
//   codec option 0x80   greyscale output
//                0x100  quantise to GetJpegQuality() colours (a paletted image)
//                0x200  dither mode = m_nDither (JDITHER_NONE/ORDERED/FS)
//                0x400  one-pass quantising
//                0x800  plain (not fancy) upsampling
//   JPEG scale   the scale denominator as libjpeg 6b took it: 0 and 1 full
//                size, 2 and 3 one half, 4-7 one quarter, 8 and up one eighth
//   escape -1    only the output size is stored in the header
// Encoding honours the quality (GetJpegQuality) and the option bits
// 0x01 (force baseline tables), 0x04 (greyscale JPEG) and 0x40 (smoothing
// factor = m_nSmoothing). Only 24-bit and greyscale-palette images are
// written; the image is never changed by saving.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

#include <vector>

// Facts read from the JPEG frame header, the first comment and the EXIF
// segment. Strings are NUL-terminated. The thumbnail bytes are copied out of
// the segment, so the block stays valid after the reader is gone.
struct OSTREL_API ExifInfoBlock {
    char exif_version[5];
    char make[32];
    char model[40];
    char date_time[20];
    int32_t height;
    int32_t width;
    int32_t orientation;       // 1-8, or 0 when absent or undefined
    int32_t is_color;
    int32_t process;           // start-of-frame marker (0xC0 ...)
    int32_t flash_used;
    float focal_length;
    float exposure_time;
    float aperture;
    float distance;
    float ccd_width;
    float exposure_bias;
    int32_t light_source;
    int32_t metering_mode;
    int32_t exposure_program;
    int32_t iso_equivalent;
    int32_t compression_level;
    float focal_plane_x_res;
    float focal_plane_y_res;
    float focal_plane_units;   // inch factor of the focal plane unit
    float x_resolution;
    float y_resolution;
    float resolution_unit;     // inch factor of the resolution unit
    float brightness;
    char comments[1000];
    std::vector<BYTE> thumbnail; // the EXIF thumbnail (usually a JPEG), copied
    DWORD thumbnail_size;
    bool is_exif;

    ExifInfoBlock() { Clear(); }
    // Back to the state of a stream without any facts.
    void Clear();
};

class OSTREL_API ZImageJPG : public ZImage {
public:
    ZImageJPG();
    ZImageJPG(const ZImageJPG& src);
    ZImageJPG& operator=(const ZImageJPG& src);
    ~ZImageJPG() override;

    // Reads the frame header, the first comment and the EXIF segment of the
    // stream into m_exifinfo; the stream is back at its position afterwards.
    // True when an EXIF segment was parsed.
    bool DecodeExif(ZImgFile* hFile);
    bool DecodeExif(FILE* hFile);

    bool Decode(ZImgFile* hFile);
    bool Decode(FILE* hFile);
    bool Encode(ZImgFile* hFile);
    bool Encode(FILE* hFile);

    const ExifInfoBlock& GetExifInfo() const { return m_exifinfo; }

    ExifInfoBlock m_exifinfo;
    // Dither mode for option 0x200 (0 none, 1 ordered, 2 Floyd-Steinberg)
    // and smoothing factor (0-100) for option 0x40; no operation sets them.
    int32_t m_nDither;
    int32_t m_nSmoothing;
    int32_t m_nReserved[3];

private:
    // The library glue (stream and error managers, the setjmp frames).
    friend class JpegGlue;
};
