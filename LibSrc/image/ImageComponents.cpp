/*
 * Holds the plane list that the family's readers fill, and picks a reader from a stream's first
 * bytes. AddComponent is the one place where a picture's sample storage is bounded. Readers call
 * it once per plane before storing any samples. Its limit counts every plane already added, so it
 * caps the sum over all planes, not each plane on its own.
 */
#include "image/ImageComponents.h"

#include <cstring>
#include <new>

bool ComponentImage::AddComponent(DWORD width, DWORD height, int prec, bool sgnd) {
    if (width == 0 || height == 0 || prec < 1 || prec > 31) return false;
    // Planes already in the list count too, so the cap applies to the whole picture, at four bytes
    // a sample.
    uint64_t total = uint64_t(width) * height;
    for (const ImageComponent& c : comps) total += uint64_t(c.width) * c.height;
    if (total > kMaxComponentBytes / sizeof(int32_t)) return false;
    ImageComponent c;
    c.width = width;
    c.height = height;
    c.prec = prec;
    c.sgnd = sgnd;
    // An allocation failure becomes false instead of an exception escaping into reader code.
    try {
        c.data.assign(size_t(width) * height, 0);
        comps.push_back(std::move(c));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ComponentFormat DetectComponentFormat(const BYTE* head, size_t n) {
    static const BYTE kJp2[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const BYTE kJpc[4] = {0xFF, 0x4F, 0xFF, 0x51};
    static const BYTE kRas[4] = {0x59, 0xA6, 0x6A, 0x95};
    auto isSpace = [](BYTE c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    // Each test checks n first, so a short head is never read past; the 12-byte signature is tried
    // before the 4-byte ones.
    if (n >= sizeof kJp2 && std::memcmp(head, kJp2, sizeof kJp2) == 0) return ComponentFormat::JP2;
    if (n >= sizeof kJpc && std::memcmp(head, kJpc, sizeof kJpc) == 0) return ComponentFormat::JPC;
    if (n >= sizeof kRas && std::memcmp(head, kRas, sizeof kRas) == 0) return ComponentFormat::RAS;
    if (n >= 3 && head[0] == 'P' && head[1] == 'G' && (head[2] == ' ' || head[2] == '\t')) return ComponentFormat::PGX;
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && (isSpace(head[2]) || head[2] == '#'))
        return ComponentFormat::PNM;
    return ComponentFormat::None;
}
