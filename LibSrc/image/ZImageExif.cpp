/*
 * Reads a JPEG stream's marker sections up to its first scan and fills an ExifInfoBlock from the
 * frame header, the first comment section and an APP1 segment that begins with "Exif".
 * ScanSections drives everything: it stores the sections it keeps and hands frame headers,
 * comments and the EXIF payload to ParseFrameHeader, ParseComment and ParseExifSegment.
 * ParseExifSegment fixes the byte order and the base that all TIFF offsets count from.
 * ParseDirectory then walks each directory, follows linked ones and passes the remaining entries
 * to ParseTag, which turns each into a field. m_base and m_length are set only during that call
 * and m_visited is reset at its start, while m_motorola keeps the last segment's order for Get16,
 * Get32 and ValueAsDouble.
 */
#include "image/ZImageExif.h"

#include "Base/ZDebug.h"
#include "image/ZImgFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// EXIF value formats 1-12 and their sizes in bytes.
constexpr int kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Format codes index kFormatSize; ParseDirectory rejects codes outside 1-12 before indexing, so
// the zero entry is never used as a size.
enum ExifFormat {
    FMT_BYTE = 1,
    FMT_STRING = 2,
    FMT_USHORT = 3,
    FMT_ULONG = 4,
    FMT_URATIONAL = 5,
    FMT_SBYTE = 6,
    FMT_UNDEFINED = 7,
    FMT_SSHORT = 8,
    FMT_SLONG = 9,
    FMT_SRATIONAL = 10,
    FMT_SINGLE = 11,
    FMT_DOUBLE = 12,
};

// Only these tags are acted on: ParseDirectory handles the offset and thumbnail tags itself, and
// ParseTag handles the rest and ignores any other tag value.
enum ExifTag : unsigned {
    TAG_MAKE = 0x010F,
    TAG_MODEL = 0x0110,
    TAG_ORIENTATION = 0x0112,
    TAG_X_RESOLUTION = 0x011A,
    TAG_Y_RESOLUTION = 0x011B,
    TAG_RESOLUTION_UNIT = 0x0128,
    TAG_THUMBNAIL_OFFSET = 0x0201,
    TAG_THUMBNAIL_LENGTH = 0x0202,
    TAG_EXPOSURETIME = 0x829A,
    TAG_FNUMBER = 0x829D,
    TAG_EXIF_OFFSET = 0x8769,
    TAG_EXPOSURE_PROGRAM = 0x8822,
    TAG_ISO_EQUIVALENT = 0x8827,
    TAG_EXIF_VERSION = 0x9000,
    TAG_DATETIME_ORIGINAL = 0x9003,
    TAG_COMPRESSION_LEVEL = 0x9102,
    TAG_SHUTTERSPEED = 0x9201,
    TAG_APERTURE = 0x9202,
    TAG_BRIGHTNESS = 0x9203,
    TAG_EXPOSURE_BIAS = 0x9204,
    TAG_MAXAPERTURE = 0x9205,
    TAG_SUBJECT_DISTANCE = 0x9206,
    TAG_METERING_MODE = 0x9207,
    TAG_LIGHT_SOURCE = 0x9208,
    TAG_FLASH = 0x9209,
    TAG_FOCALLENGTH = 0x920A,
    TAG_USERCOMMENT = 0x9286,
    TAG_EXIF_IMAGEWIDTH = 0xA002,
    TAG_EXIF_IMAGELENGTH = 0xA003,
    TAG_INTEROP_OFFSET = 0xA005,
    TAG_FOCALPLANEXRES = 0xA20E,
    TAG_FOCALPLANEYRES = 0xA20F,
    TAG_FOCALPLANEUNITS = 0xA210,
};

// True for the frame-header markers whose payload ParseFrameHeader reads; 0xC4, 0xC8 and 0xCC are
// absent, so those reach the default case and are stored as ordinary sections.
bool IsStartOfFrame(int marker) {
    switch (marker) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return true;
    default:
        return false;
    }
}

// Unit codes of the resolution and focal-plane tags as a factor to inches.
float UnitToInchFactor(int unit) {
    // Codes 1 and 2 both map to 1.0; any other code, including 0 or negatives, gives 0.0, which
    // for focal_plane_units makes ccd_width 0.
    switch (unit) {
    case 1:
    case 2:
        return 1.0f;
    case 3:
        return 0.3937007f;
    case 4:
        return 0.03937007f;
    case 5:
        return 0.00003937008f;
    default:
        return 0.0f;
    }
}

// Copies at most `max` characters of a possibly unterminated value and
// terminates the result; `dst` holds max + 1 bytes.
void CopyText(char* dst, size_t max, const BYTE* src, size_t srcLen) {
    size_t n = 0;
    // Stops at the first zero byte, at srcLen or at max, whichever comes first; e.g. max 3 with
    // source "Model" yields "Mod".
    while (n < max && n < srcLen && src[n] != 0) {
        dst[n] = static_cast<char>(src[n]);
        ++n;
    }
    dst[n] = '\0';
}

// Tag values are doubles from the file; converting one that does not fit
// an integer would be undefined, so they are clamped first.
int32_t ToInt32(double v) {
    // NaN fails every comparison, so v == v is false only for NaN, which maps to 0.
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

uint64_t ToOffset(double v) {
    // Written as !(v >= 0.0) so that NaN also yields 0; negatives and values above the 32-bit
    // range give 0 too, which the thumbnail check treats as absent.
    if (!(v >= 0.0) || v > 4294967295.0) return 0;
    return static_cast<uint64_t>(v);
}

}  // namespace

// Resets every field to zero or empty, including the thumbnail bytes, so one block can be reused
// for another image.
void ExifInfoBlock::Clear() {
    std::memset(exif_version, 0, sizeof exif_version);
    std::memset(make, 0, sizeof make);
    std::memset(model, 0, sizeof model);
    std::memset(date_time, 0, sizeof date_time);
    height = width = orientation = is_color = process = flash_used = 0;
    focal_length = exposure_time = aperture = distance = ccd_width = exposure_bias = 0.0f;
    light_source = metering_mode = exposure_program = iso_equivalent = compression_level = 0;
    focal_plane_x_res = focal_plane_y_res = focal_plane_units = 0.0f;
    x_resolution = y_resolution = resolution_unit = brightness = 0.0f;
    std::memset(comments, 0, sizeof comments);
    thumbnail.clear();
    thumbnail_size = 0;
    is_exif = false;
}

ExifReader::ExifReader(ExifInfoBlock* info)
    : m_info(info), m_ownsInfo(info == nullptr), m_motorola(false), m_exifImageWidth(0.0), m_base(nullptr),
      m_length(0) {
    // With no block given, the reader allocates its own and m_ownsInfo makes the destructor delete
    // it; a caller's block is never freed here, and copying is deleted so the owned block has one
    // deleter.
    if (m_ownsInfo) m_info = new ExifInfoBlock();
    m_error[0] = '\0';
}

ExifReader::~ExifReader() {
    if (m_ownsInfo) delete m_info;
}

// Passing the text through "%s" keeps any '%' in it literal; snprintf truncates to the 255
// characters m_error can hold.
void ExifReader::SetError(const char* text) { std::snprintf(m_error, sizeof m_error, "%s", text); }

unsigned ExifReader::Get16(const BYTE* p) const {
    // Motorola order takes the first byte as the high one: bytes 0x12 0x34 give 0x1234, and Intel
    // order gives 0x3412.
    return m_motorola ? (unsigned(p[0]) << 8 | p[1]) : (unsigned(p[1]) << 8 | p[0]);
}

uint32_t ExifReader::Get32(const BYTE* p) const {
    if (m_motorola) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool ExifReader::ScanSections(ZImgFile* file) {
    m_sections.clear();
    if (file == nullptr) return false;
    // The stream must start, at its current position, with the bytes FF D8; sections from any
    // earlier scan have already been cleared.
    if (file->GetC() != 0xFF || file->GetC() != 0xD8) return false;

    bool haveComment = false;
    // Only stored sections count toward kMaxSections; reaching it ends with "Too many sections in
    // jpg file".
    while (m_sections.size() < static_cast<size_t>(kMaxSections)) {
        // Markers may be preceded by fill bytes; seven in a row is no JPEG.
        int marker = -1;
        // Each 0xFF is counted and skipped, and the first other byte is the marker, so FF E1
        // yields 0xE1 after one fill byte, while seven 0xFF in a row fail.
        for (int fill = 0;;) {
            long c = file->GetC();
            if (c < 0) {
                SetError("Premature end of file?");
                return false;
            }
            if (c != 0xFF) {
                marker = static_cast<int>(c);
                break;
            }
            if (++fill >= 7) {
                OutputLog("JPEG: too many padding bytes");
                SetError("too many padding bytes");
                return false;
            }
        }

        long hi = file->GetC();
        long lo = file->GetC();
        if (hi < 0 || lo < 0) {
            SetError("Premature end of file?");
            return false;
        }
        // The big-endian length counts its own two bytes, so anything below 2 is invalid; bytes
        // 0x00 0x10 give 16, of which 14 are payload.
        size_t length = static_cast<size_t>(hi << 8 | lo);
        if (length < 2) {
            SetError("invalid marker");
            return false;
        }

        Section section;
        section.marker = marker;
        try {
            // A length is at most 65535, but resize can still throw; the exception becomes an
            // error text instead of leaving the function.
            section.data.resize(length);
        } catch (const std::bad_alloc&) {
            SetError("Could not allocate memory");
            return false;
        }
        // The length bytes are stored back in front so every section keeps the layout the Parse
        // methods expect, with payload from index 2.
        section.data[0] = static_cast<BYTE>(hi);
        section.data[1] = static_cast<BYTE>(lo);
        if (length > 2 && file->Read(section.data.data() + 2, 1, length - 2) != length - 2) {
            SetError("Premature end of file?");
            return false;
        }

        const BYTE* data = section.data.data();
        // Frame headers are parsed and kept, and scanning continues until the scan marker.
        if (IsStartOfFrame(marker)) {
            ParseFrameHeader(data, length, marker);
            m_sections.push_back(std::move(section));
            continue;
        }
        switch (marker) {
        case 0xD9:  // end of image before any scan
            OutputLog("JPEG: No image in jpeg!");
            SetError("No image in jpeg!");
            return false;
        case 0xDA:  // start of scan: the picture data follows, nothing more to read
            m_sections.push_back(std::move(section));
            return true;
        case 0xE0:  // JFIF: libjpeg reads it itself
            break;
        case 0xE1:
            // APP1 sections without "Exif" after the length bytes are dropped; a kept one records
            // in is_exif whether its EXIF block parsed.
            if (length >= 6 && std::memcmp(data + 2, "Exif", 4) == 0) {
                m_info->is_exif = ParseExifSegment(data + 2, length - 2);
                m_sections.push_back(std::move(section));
            }
            break;
        case 0xFE:
            // Only the first comment section is parsed and kept; later ones are skipped.
            if (!haveComment) {
                haveComment = true;
                ParseComment(data, length);
                m_sections.push_back(std::move(section));
            }
            break;
        default:
            m_sections.push_back(std::move(section));
            break;
        }
    }
    SetError("Too many sections in jpg file");
    return false;
}

void ExifReader::ParseFrameHeader(const BYTE* section, size_t size, int marker) {
    // The marker is recorded even when the header is too short to give dimensions.
    m_info->process = marker;
    // length (2), precision (1), height (2), width (2), components (1)
    if (size < 8) return;
    // JPEG frame fields are always big-endian, so these reads ignore m_motorola; bytes 0x01 0xE0
    // give 480.
    m_info->height = section[3] << 8 | section[4];
    m_info->width = section[5] << 8 | section[6];
    // Three components count as colour; one or any other count does not.
    m_info->is_color = section[7] == 3 ? 1 : 0;
}

void ExifReader::ParseComment(const BYTE* section, size_t size) {
    // Copies from index 2 up to the smaller of the section size and the buffer size, always
    // leaving room for the terminator.
    size_t limit = std::min<size_t>(size, sizeof m_info->comments);
    size_t n = 0;
    for (size_t a = 2; a < limit && n + 1 < sizeof m_info->comments; ++a) {
        BYTE ch = section[a];
        // A CR followed by LF is dropped, so "a\r\nb" becomes "a\nb"; a lone CR is a control byte
        // and becomes '?'.
        if (ch == '\r' && a + 1 < limit && section[a + 1] == '\n') continue;  // keep the line feed alone
        if (ch >= 32 || ch == '\n' || ch == '\t')
            m_info->comments[n++] = static_cast<char>(ch);
        else
            m_info->comments[n++] = '?';
    }
    m_info->comments[n] = '\0';
}

// Reads exactly one item, so the caller must make sure at least kFormatSize[format] bytes are
// readable at value.
double ExifReader::ValueAsDouble(const BYTE* value, int format) const {
    switch (format) {
    case FMT_SBYTE:
        return static_cast<int8_t>(value[0]);
    case FMT_BYTE:
        return value[0];
    case FMT_USHORT:
        return Get16(value);
    case FMT_ULONG:
        return Get32(value);
    case FMT_URATIONAL:
    case FMT_SRATIONAL: {
        uint32_t num = Get32(value);
        uint32_t den = Get32(value + 4);
        // A zero denominator yields 0 instead of infinity or NaN.
        if (den == 0) return 0.0;
        // Signed rationals read both words as two's complement: 0xFFFFFFFF over 3 gives -1/3,
        // while unsigned 1 over 250 gives 0.004.
        if (format == FMT_SRATIONAL) return double(int32_t(num)) / double(int32_t(den));
        return double(num) / double(den);
    }
    case FMT_SSHORT:
        return static_cast<int16_t>(Get16(value));
    case FMT_SLONG:
        return static_cast<int32_t>(Get32(value));
    case FMT_SINGLE: {
        uint32_t bits = Get32(value);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case FMT_DOUBLE: {
        uint64_t hi = Get32(value);
        uint64_t lo = Get32(value + 4);
        // Each 32-bit half is already read in segment order; in Intel order the first word is the
        // low half, so the halves are swapped before the bit pattern is copied into a double.
        uint64_t bits = m_motorola ? (hi << 32 | lo) : (lo << 32 | hi);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default:
        return 0.0;
    }
}

bool ExifReader::ParseExifSegment(const BYTE* data, size_t length) {
    // Resets the fields this segment may set, so a comment section read before it is cleared and a
    // UserComment tag can refill it.
    m_info->flash_used = 0;
    m_info->comments[0] = '\0';
    m_exifImageWidth = 0.0;
    m_visited.clear();

    if (length < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) {
        SetError("Incorrect Exif header");
        return false;
    }
    // "Exif\0\0", then the TIFF header: byte order, 42, first directory offset.
    if (length < 6 + 8) {
        SetError("Incorrect Exif header");
        return false;
    }
    // The byte-order mark has to set m_motorola before any Get16 or Get32 call, including the
    // check for 42 that follows.
    if (std::memcmp(data + 6, "II", 2) == 0) {
        m_motorola = false;
    } else if (std::memcmp(data + 6, "MM", 2) == 0) {
        m_motorola = true;
    } else {
        SetError("Invalid Exif alignment marker.");
        return false;
    }
    if (Get16(data + 8) != 42) {
        SetError("Invalid Exif start (1)");
        return false;
    }

    // TIFF offsets count from the byte-order mark, so m_base points there and m_length bounds
    // every offset check in ParseDirectory.
    m_base = data + 6;
    m_length = length - 6;
    uint32_t firstOffset = Get32(data + 10);
    // The first directory is read at offset 8, right after the TIFF header; a larger offset named
    // by the header is read as well.
    bool ok = ParseDirectory(8, 0, false);
    if (ok && firstOffset > 8) ok = ParseDirectory(firstOffset, 0, false);

    // Skipped when the focal-plane resolution is zero, which avoids a division by zero; width
    // 3000, unit factor 1.0 and resolution 4000 give a ccd_width of 0.75.
    if (m_info->focal_plane_x_res != 0.0f) {
        m_info->ccd_width =
            static_cast<float>(m_exifImageWidth * m_info->focal_plane_units / m_info->focal_plane_x_res);
    }
    // m_base points into the caller's section buffer, so it is cleared before returning.
    m_base = nullptr;
    m_length = 0;
    return ok;
}

bool ExifReader::ParseDirectory(size_t dirOffset, int depth, bool thumbnailOnly) {
    // Depth grows on both subdirectory and next-directory links, so a long chain ends at
    // kMaxDirectoryDepth even without a cycle.
    if (depth > kMaxDirectoryDepth) {
        SetError("Illegal subdirectory link");
        return false;
    }
    if (std::find(m_visited.begin(), m_visited.end(), dirOffset) != m_visited.end())
        return true;  // already read: a link cycle ends here
    m_visited.push_back(dirOffset);

    if (uint64_t(dirOffset) + 2 > m_length) {
        SetError("Illegally sized directory");
        return false;
    }
    const BYTE* dir = m_base + dirOffset;
    unsigned entries = Get16(dir);
    // Two count bytes plus 12 per entry, computed in 64 bits: 3 entries at offset 8 end at 46.
    uint64_t dirEnd = uint64_t(dirOffset) + 2 + 12ull * entries;
    if (dirEnd > m_length) {
        SetError("Illegally sized directory");
        return false;
    }

    uint64_t thumbOffset = 0;
    uint64_t thumbSize = 0;
    for (unsigned i = 0; i < entries; ++i) {
        const BYTE* entry = dir + 2 + 12 * size_t(i);
        unsigned tag = Get16(entry);
        int format = static_cast<int>(Get16(entry + 2));
        uint32_t components = Get32(entry + 4);
        if (format < 1 || format > 12) {
            SetError("Illegal format code in EXIF dir");
            return false;
        }
        // Format 5 (8 bytes) with 2 components gives 16 bytes, found at the offset in the entry's
        // last four bytes; format 3 with 2 components gives 4 bytes, held inline.
        uint64_t byteCount = uint64_t(components) * kFormatSize[format];
        const BYTE* value;
        if (byteCount > 4) {
            uint64_t valueOffset = Get32(entry + 8);
            // Both terms are 64-bit, so an offset near 4 GiB cannot wrap past this check.
            if (valueOffset + byteCount > m_length) {
                SetError("Illegal pointer offset value in EXIF.");
                return false;
            }
            value = m_base + valueOffset;
        } else {
            value = entry + 8;
        }
        // A value shorter than one item of its format (no components) reads as 0.
        double number = byteCount >= uint64_t(kFormatSize[format]) ? ValueAsDouble(value, format) : 0.0;

        if (tag == TAG_EXIF_OFFSET || tag == TAG_INTEROP_OFFSET) {
            // A link of at least four bytes is read as a raw 32-bit word; a shorter one goes
            // through the converted number.
            uint64_t sub = byteCount >= 4 ? Get32(value) : ToOffset(number);
            if (sub >= m_length)
                SetError("Illegal subdirectory link");
            else
                ParseDirectory(static_cast<size_t>(sub), depth + 1, thumbnailOnly);  // its failure stays its own
            continue;
        }
        // Thumbnail offset and length are only collected here; the copy happens after the loop,
        // once both are known, whatever their order in the directory.
        if (tag == TAG_THUMBNAIL_OFFSET) {
            thumbOffset = ToOffset(number);
            continue;
        }
        if (tag == TAG_THUMBNAIL_LENGTH) {
            thumbSize = ToOffset(number);
            continue;
        }
        if (!thumbnailOnly) ParseTag(tag, value, static_cast<size_t>(byteCount), number);
    }

    // The link to the next directory (the thumbnail's, after the first).
    if (dirEnd + 4 <= m_length) {
        // A nonzero link is followed with thumbnailOnly set; a link outside the segment only sets
        // the error text.
        uint64_t next = Get32(m_base + dirEnd);
        if (next != 0) {
            if (next < m_length)
                ParseDirectory(static_cast<size_t>(next), depth + 1, true);
            else
                SetError("Illegal subdirectory link");
        }
    }

    // Copied only when both values are nonzero and the range fits the segment; offset 500 and size
    // 4000 need m_length of at least 4500.
    if (thumbOffset != 0 && thumbSize != 0 && thumbOffset + thumbSize <= m_length) {
        m_info->thumbnail.assign(m_base + thumbOffset, m_base + thumbOffset + thumbSize);
        m_info->thumbnail_size = static_cast<DWORD>(thumbSize);
    }
    // Entry errors return false, but failures in linked directories only set the error text, and
    // this still returns true.
    return true;
}

void ExifReader::ParseTag(unsigned tag, const BYTE* value, size_t byteCount, double number) {
    ExifInfoBlock& x = *m_info;
    switch (tag) {
    case TAG_MAKE:
        // sizeof minus one leaves the last byte for CopyText's terminator.
        CopyText(x.make, sizeof x.make - 1, value, byteCount);
        break;
    case TAG_MODEL:
        CopyText(x.model, sizeof x.model - 1, value, byteCount);
        break;
    case TAG_DATETIME_ORIGINAL:
        CopyText(x.date_time, sizeof x.date_time - 1, value, byteCount);
        break;
    case TAG_EXIF_VERSION:
        // Zero-filled first, so a version shorter than four bytes leaves the rest at 0.
        std::memset(x.exif_version, 0, sizeof x.exif_version);
        std::memcpy(x.exif_version, value, std::min<size_t>(byteCount, 4));
        break;
    case TAG_USERCOMMENT: {
        size_t n = byteCount;
        while (n > 0 && value[n - 1] == ' ') --n;
        const size_t kMax = 199;
        // After an "ASCII" prefix, the text starts at the first of positions 5 to 9 holding
        // neither 0 nor a space; when all of them do, comments stay unchanged.
        if (n >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
            for (size_t a = 5; a < 10 && a < n; ++a) {
                if (value[a] != 0 && value[a] != ' ') {
                    CopyText(x.comments, kMax, value + a, n - a);
                    break;
                }
            }
        } else {
            CopyText(x.comments, kMax, value, n);
        }
        break;
    }
    case TAG_ORIENTATION: {
        int32_t o = ToInt32(number);
        // Values outside 1-8 store 0 and set an error text, but parsing goes on.
        if (o < 1 || o > 8) {
            SetError("Undefined rotation value");
            o = 0;
        }
        x.orientation = o;
        break;
    }
    case TAG_FNUMBER:
        // FNumber always overwrites, while the APEX forms below only fill an empty aperture, so
        // FNumber wins whichever comes first.
        x.aperture = static_cast<float>(number);
        break;
    case TAG_APERTURE:
    case TAG_MAXAPERTURE:
        // An APEX value v gives 2^(v/2): 5 gives about 5.66.
        if (x.aperture == 0.0f) x.aperture = static_cast<float>(std::exp2(number / 2.0));
        break;
    case TAG_FOCALLENGTH:
        x.focal_length = static_cast<float>(number);
        break;
    case TAG_SUBJECT_DISTANCE:
        x.distance = static_cast<float>(number);
        break;
    case TAG_EXPOSURETIME:
        x.exposure_time = static_cast<float>(number);
        break;
    case TAG_SHUTTERSPEED:
        // Likewise 1/2^v only fills an empty exposure time: 7 gives 1/128, about 0.0078.
        if (x.exposure_time == 0.0f) x.exposure_time = static_cast<float>(1.0 / std::exp2(number));
        break;
    case TAG_FLASH:
        // Only the low three bits count: 0x10 gives 0, 0x19 gives 1.
        x.flash_used = (ToInt32(number) & 7) != 0 ? 1 : 0;
        break;
    case TAG_METERING_MODE:
        x.metering_mode = ToInt32(number);
        break;
    case TAG_EXPOSURE_BIAS:
        x.exposure_bias = static_cast<float>(number);
        break;
    case TAG_LIGHT_SOURCE:
        x.light_source = ToInt32(number);
        break;
    case TAG_EXPOSURE_PROGRAM:
        x.exposure_program = ToInt32(number);
        break;
    case TAG_ISO_EQUIVALENT: {
        int32_t iso = ToInt32(number);
        // Values 0 to 49 are multiplied by 200, so 2 becomes 400; negatives and values of 50 or
        // more are kept as they are.
        x.iso_equivalent = iso >= 0 && iso < 50 ? iso * 200 : iso;
        break;
    }
    case TAG_COMPRESSION_LEVEL:
        x.compression_level = ToInt32(number);
        break;
    case TAG_BRIGHTNESS:
        x.brightness = static_cast<float>(number);
        break;
    case TAG_X_RESOLUTION:
        x.x_resolution = static_cast<float>(number);
        break;
    case TAG_Y_RESOLUTION:
        x.y_resolution = static_cast<float>(number);
        break;
    case TAG_RESOLUTION_UNIT:
        x.resolution_unit = UnitToInchFactor(ToInt32(number));
        break;
    case TAG_FOCALPLANEXRES:
        x.focal_plane_x_res = static_cast<float>(number);
        break;
    case TAG_FOCALPLANEYRES:
        x.focal_plane_y_res = static_cast<float>(number);
        break;
    case TAG_FOCALPLANEUNITS:
        x.focal_plane_units = UnitToInchFactor(ToInt32(number));
        break;
    case TAG_EXIF_IMAGEWIDTH:
    case TAG_EXIF_IMAGELENGTH:
        // Width and length both feed one value, the larger of the two, which ParseExifSegment uses
        // for ccd_width.
        m_exifImageWidth = std::max(m_exifImageWidth, number);
        break;
    default:
        break;
    }
}
