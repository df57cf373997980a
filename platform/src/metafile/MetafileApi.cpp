// The metafile calls: checking the bytes a metafile is made from, its
// header and palette, and playing it.
#include "metafile/MetafilePlay.h"
#include "kernel/Fail.h"

#include "platform/Gdi.h"
#include "platform/Kernel.h"

#include <new>

namespace platform::metafile {
namespace {

// Turns caller bytes into metafile objects, answers header and palette queries on them, and plays
// and deletes them by handle. SetWinMetaFileBits and SetEnhMetaFileBits check the bytes and copy
// them into a new Metafile. For a Windows metafile the header is made up; for an enhanced one it
// is copied from the file. Each new Metafile is passed to Add, whose result is the handle
// returned. The other calls look the handle up with Find and return through Fail with
// ERROR_INVALID_HANDLE when it is unknown; PlayEnhMetaFile hands the stored copy to a Canvas and
// to the player for its kind.
constexpr size_t kWmfHeader = 18;
constexpr size_t kMinEmfHeader = 88;
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
// Largest picture extent accepted, in hundredths of a millimetre (a kilometre).
constexpr LONG kMaxExtent = 100000000;

// Little-endian: bytes 01 00 00 00 read as 1; the caller makes sure four bytes are there.
uint32_t Get32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Get16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The screen's size in pixels and millimetres, for made-up headers. A
// memory DC compatible with the screen tells them as the screen's own DC
// would, and needs no window system.
void ScreenSize(SIZEL& pixels, SIZEL& millimetres) {
    // When no DC can be made, fixed sizes of 1024x768 pixels on 271x203 millimetres are used
    // instead.
    HDC screen = CreateCompatibleDC(nullptr);
    pixels.cx = screen ? GetDeviceCaps(screen, HORZRES) : 1024;
    pixels.cy = screen ? GetDeviceCaps(screen, VERTRES) : 768;
    millimetres.cx = screen ? GetDeviceCaps(screen, HORZSIZE) : 271;
    millimetres.cy = screen ? GetDeviceCaps(screen, VERTSIZE) : 203;
    if (screen) DeleteDC(screen);
}

std::shared_ptr<Metafile> NewMetafile() {
    // The nothrow new gives an empty pointer on allocation failure, which callers report as
    // ERROR_NOT_ENOUGH_MEMORY, instead of throwing.
    return std::shared_ptr<Metafile>(new (std::nothrow) Metafile());
}

}  // namespace
}  // namespace platform::metafile

using namespace platform::metafile;

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC, const METAFILEPICT* picture) {
    // The first word is the type (1 or 2) and the second the header size in words, which must be
    // 9: nine words are the 18 bytes checked for here.
    if (data == nullptr || size < kWmfHeader) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const uint16_t type = Get16(data);
    const uint16_t headerWords = Get16(data + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return Fail(ERROR_INVALID_DATA, nullptr);
    // The picture's extents are checked before anything is sized from them.
    LONG xExt = 0, yExt = 0;
    // Only isotropic and anisotropic pictures give extents; other mapping modes, or no picture,
    // leave the frame at 0x0.
    if (picture != nullptr && (picture->mm == MM_ISOTROPIC || picture->mm == MM_ANISOTROPIC)) {
        if (picture->xExt <= 0 || picture->yExt <= 0 || picture->xExt > kMaxExtent || picture->yExt > kMaxExtent) {
            return Fail(ERROR_INVALID_PARAMETER, nullptr);
        }
        xExt = picture->xExt;
        yExt = picture->yExt;
    }
    std::shared_ptr<Metafile> m = NewMetafile();
    if (!m) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    try {
        // The whole input is kept, not just the header, and an allocation failure becomes an error
        // code rather than an exception.
        m->bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    m->kind = Kind::Windows;
    ENHMETAHEADER& h = m->header;
    h.iType = kEmrHeader;
    h.nSize = sizeof(ENHMETAHEADER);
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    h.nBytes = size;
    ScreenSize(h.szlDevice, h.szlMillimeters);
    // The micrometre size is the millimetre size times 1000.
    h.szlMicrometers = SIZEL{h.szlMillimeters.cx * 1000, h.szlMillimeters.cy * 1000};
    h.rclFrame = RECTL{0, 0, xExt, yExt};
    // Guarding against a zero millimetre size avoids a division by zero; without it the bounds
    // stay as the new Metafile had them.
    if (h.szlMillimeters.cx > 0 && h.szlMillimeters.cy > 0) {
        // Bounds in device pixels are extent (hundredths of a millimetre) times pixels per
        // millimetre: xExt 27100 on 1024 pixels over 271 mm gives 27100*1024/27100 = 1024. The sum
        // is done in 64 bits so it cannot overflow.
        h.rclBounds = RECTL{0, 0, static_cast<LONG>(int64_t(xExt) * h.szlDevice.cx / (h.szlMillimeters.cx * 100)),
                            static_cast<LONG>(int64_t(yExt) * h.szlDevice.cy / (h.szlMillimeters.cy * 100))};
    }
    return Add(std::move(m));
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (data == nullptr || size < kMinEmfHeader) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // The header record has its type at offset 0, its size at 4, the signature at 40 and the
    // file's total byte count at 48.
    const uint32_t headerSize = Get32(data + 4);
    const uint32_t bytes = Get32(data + 48);
    // The count at offset 48 may be smaller than `size`; bytes past it are ignored from here on.
    if (Get32(data) != kEmrHeader || Get32(data + 40) != ENHMETA_SIGNATURE || headerSize < kMinEmfHeader ||
        headerSize % 4 != 0 || headerSize > size || bytes < headerSize || bytes > size) {
        return Fail(ERROR_INVALID_DATA, nullptr);
    }
    // Every record must lie inside the file, and the last be the end record.
    std::vector<PALETTEENTRY> palette;
    size_t pos = 0;
    bool ended = false;
    // A record with a bad length stops the walk, leaving `ended` false so the call fails. A header
    // of 108 bytes puts the next record at pos 108.
    while (pos + 8 <= bytes) {
        const uint32_t type = Get32(data + pos);
        const uint32_t length = Get32(data + pos + 4);
        // Since pos + 8 <= bytes, the subtraction cannot wrap, so this check keeps pos + length
        // within `bytes`.
        if (length < 8 || length % 4 != 0 || length > bytes - pos) break;
        if (type == kEmrEof) {
            // The palette: entry count, offset from the record's start.
            const uint32_t count = length >= 16 ? Get32(data + pos + 8) : 0;
            const uint32_t offset = length >= 16 ? Get32(data + pos + 12) : 0;
            // The entries must fit between the offset and the record's end: with count 2, offset
            // 16 and length 28, (28 - 16) / 4 = 3 >= 2, so the palette is taken.
            if (count > 0 && count <= 65536 && offset >= 16 && offset <= length && (length - offset) / 4 >= count) {
                palette.resize(count);
                std::memcpy(palette.data(), data + pos + offset, 4 * size_t(count));
            }
            // An end record with a bad palette still ends the file; it just yields no palette.
            ended = true;
            break;
        }
        pos += length;
    }
    if (!ended) return Fail(ERROR_INVALID_DATA, nullptr);
    std::shared_ptr<Metafile> m = NewMetafile();
    if (!m) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    try {
        m->bytes.assign(data, data + bytes);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    m->kind = Kind::Enhanced;
    // A header longer than ENHMETAHEADER is cut to the struct's size.
    std::memcpy(&m->header, data, std::min<size_t>(headerSize, sizeof(ENHMETAHEADER)));
    if (headerSize < sizeof(ENHMETAHEADER)) {
        // Older headers end before the pixel-format and micrometre fields.
        std::memset(reinterpret_cast<BYTE*>(&m->header) + headerSize, 0, sizeof(ENHMETAHEADER) - headerSize);
    }
    // The palette count in the header is replaced by the number of entries actually read, so that
    // the header and GetEnhMetaFilePaletteEntries agree.
    m->header.nPalEntries = static_cast<DWORD>(palette.size());
    m->palette = std::move(palette);
    return Add(std::move(m));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
    std::shared_ptr<const Metafile> m = Find(metafile);
    if (!m) return Fail(ERROR_INVALID_HANDLE, 0);
    // A null buffer asks for the size needed; otherwise at most `size` bytes are copied and their
    // number returned, for example 40 when size is 40.
    if (header == nullptr) return sizeof(ENHMETAHEADER);
    const UINT n = std::min<UINT>(size, sizeof(ENHMETAHEADER));
    std::memcpy(header, &m->header, n);
    return n;
}

UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, UINT count, PALETTEENTRY* entries) {
    std::shared_ptr<const Metafile> m = Find(metafile);
    if (!m) return Fail(ERROR_INVALID_HANDLE, GDI_ERROR);
    // A null buffer asks for the entry count; otherwise at most `count` entries of four bytes each
    // are copied.
    if (entries == nullptr) return static_cast<UINT>(m->palette.size());
    const UINT n = std::min<UINT>(count, static_cast<UINT>(m->palette.size()));
    if (n) std::memcpy(entries, m->palette.data(), 4 * size_t(n));
    return n;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) {
    std::shared_ptr<const Metafile> m = Find(metafile);
    if (!m) return Fail(ERROR_INVALID_HANDLE, FALSE);
    // GetObjectType returning 0 rejects a value that is not a GDI object.
    if (hdc == nullptr || rect == nullptr || GetObjectType(hdc) == 0) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    // The Canvas puts the DC back when it goes out of scope at the return. The call returns TRUE
    // even when the work budget cut the drawing short.
    Canvas canvas(hdc, *rect, m->palette);
    if (m->kind == Kind::Windows)
        Metafile_PlayWindows(canvas, *m);
    else
        Metafile_PlayEnhanced(canvas, *m);
    return TRUE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!Remove(metafile)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}
