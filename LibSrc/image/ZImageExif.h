// ExifReader: reads the sections of a JPEG stream up to its first scan and
// fills an ExifInfoBlock from the frame header, the first comment and the
// EXIF (APP1) segment.
//
// Everything it reads is outside input: every offset, count and length is
// checked against the section it points into before use (64-bit sums, so an
// offset near 4 GiB cannot wrap), and directory links are followed at most
// kMaxDirectoryDepth deep and never twice to the same directory, so a
// directory that links to itself ends. Failures set the reader's own text
// (GetLastError) and never touch the image.
#pragma once

#include "image/ZImageJPG.h"

#include <cstddef>
#include <vector>

class ZImgFile;

class ExifReader {
public:
    static constexpr int kMaxSections = 20;
    static constexpr int kMaxDirectoryDepth = 8;

    // Fills `info` (the caller's block), or a block of its own when null.
    explicit ExifReader(ExifInfoBlock* info = nullptr);
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    // Reads sections from the stream's position until the first scan; true
    // when the stream is a JPEG whose sections up to the scan are whole.
    bool ScanSections(ZImgFile* file);

    // The parts of ScanSections, on one section's bytes. `section` starts
    // with the two length bytes and holds `size` bytes in all.
    void ParseFrameHeader(const BYTE* section, size_t size, int marker);
    void ParseComment(const BYTE* section, size_t size);
    // `data` is the segment after its two length bytes ("Exif\0\0..."):
    // true when the EXIF block was parsed without error.
    bool ParseExifSegment(const BYTE* data, size_t length);

    // A number of the given EXIF format (1-12) stored at `value` in the
    // segment's byte order; 0 for other formats and zero denominators.
    double ValueAsDouble(const BYTE* value, int format) const;

    ExifInfoBlock* Info() { return m_info; }
    const char* GetLastError() const { return m_error; }
    int SectionCount() const { return static_cast<int>(m_sections.size()); }

private:
    struct Section {
        std::vector<BYTE> data;  // starts with the two length bytes
        int marker;
    };

    // `thumbnailOnly`: the directory describes the thumbnail (the one after
    // the first), so only its thumbnail location is taken; its resolution
    // and the like are not the picture's.
    bool ParseDirectory(size_t dirOffset, int depth, bool thumbnailOnly);
    void ParseTag(unsigned tag, const BYTE* value, size_t byteCount, double number);
    unsigned Get16(const BYTE* p) const;
    uint32_t Get32(const BYTE* p) const;
    void SetError(const char* text);

    ExifInfoBlock* m_info;
    bool m_ownsInfo;
    char m_error[256];
    bool m_motorola;
    double m_exifImageWidth;
    std::vector<Section> m_sections;
    // Set while ParseExifSegment runs: the TIFF block after "Exif\0\0".
    const BYTE* m_base;
    size_t m_length;
    std::vector<size_t> m_visited;
};
