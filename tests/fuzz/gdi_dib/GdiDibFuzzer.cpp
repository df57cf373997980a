// DIB headers and bits as a file or a peer would hand them to the drawing
// layer: the input is a BITMAPINFO (header, masks, colour table) followed
// by pixel bits. It is drawn with SetDIBitsToDevice and StretchDIBits onto a
// small surface, made into a DIB section and a device bitmap, and read back
// with GetDIBits. The harness supplies as many bits as the header claims
// (zero-padded), as the Windows contract requires of callers.
#include "platform/Windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxBits = size_t{8} << 20;

// Bytes of bits the header claims, or 0 when it makes no sense to supply them.
size_t ClaimedBits(const BITMAPINFOHEADER& h) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > 4096) return 0;
    int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (height == 0 || height > 4096) return 0;
    uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    uint64_t total = stride * uint64_t(height);
    return total == 0 || total > kMaxBits ? 0 : size_t(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The header with room for masks and a full colour table after it.
    std::vector<uint8_t> info(124 + 256 * 4 + 12, 0);
    const size_t headerBytes = std::min(size, info.size());
    std::memcpy(info.data(), data, headerBytes);
    BITMAPINFOHEADER header;
    std::memcpy(&header, info.data(), sizeof header);
    // Keep the declared size within what the harness holds.
    if (header.biSize > 124) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        std::memcpy(info.data(), &header, sizeof header);
    }
    const size_t claimed = ClaimedBits(header);
    if (claimed == 0) {
        // Still exercise the refusal paths, but do not ask for sections of
        // hundreds of megabytes that a sound header describes: making one is
        // right, and only costs the run its time.
        const uint64_t width = header.biWidth < 0 ? 0 : uint64_t(header.biWidth);
        const uint64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
        const uint64_t limit = uint64_t(kMaxBits) * 8, bpp = std::max<uint64_t>(header.biBitCount, 1);
        if (width && height && (height > limit / width || width * height > limit / bpp)) return 0;
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (b) DeleteObject(b);
        return 0;
    }
    std::vector<uint8_t> bits(claimed, 0);
    if (size > headerBytes) std::memcpy(bits.data(), data + headerBytes, std::min(size - headerBytes, claimed));
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(32, 24, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    SetDIBitsToDevice(dc, -3, 2, DWORD(header.biWidth), DWORD(height), 1, 1, 0, UINT(height), bits.data(), bmi,
                      DIB_RGB_COLORS);
    StretchDIBits(dc, 30, 20, -40, -30, 0, 0, header.biWidth, height, bits.data(), bmi, DIB_RGB_COLORS, SRCINVERT);

    void* sectionBits = nullptr;
    HBITMAP section = CreateDIBSection(dc, bmi, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    if (section) {
        std::memcpy(sectionBits, bits.data(), claimed);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ prev = SelectObject(mem, section);
        BitBlt(dc, 0, 0, 32, 24, mem, 0, 0, SRCCOPY);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
        AlphaBlend(dc, 0, 0, 16, 12, mem, 0, 0, std::min(header.biWidth, LONG(8)), std::min(height, 8), blend);
        SelectObject(mem, prev);
        DeleteDC(mem);
        DeleteObject(section);
    }
    HBITMAP ddb = CreateDIBitmap(dc, &header, CBM_INIT, bits.data(), bmi, DIB_RGB_COLORS);
    if (ddb) {
        std::vector<uint8_t> back(claimed + 4096);
        std::vector<uint8_t> backInfo(info);
        GetDIBits(dc, ddb, 0, UINT(height), back.data(), reinterpret_cast<BITMAPINFO*>(backInfo.data()), DIB_RGB_COLORS);
        DeleteObject(ddb);
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return 0;
}
