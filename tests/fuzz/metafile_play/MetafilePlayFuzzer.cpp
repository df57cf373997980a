// The metafile player on arbitrary bytes: as a Windows metafile (after a
// placeable header when there is one) or as an enhanced metafile, played
// onto a small memory surface, with its header and palette read back.
#include "platform/Metafile.h"

#include "FuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

HDC Target() {
    static HDC dc = [] {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 64;
        bi.bmiHeader.biHeight = 64;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        HDC mem = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        SelectObject(mem, CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        return mem;
    }();
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsetup::WarmUpFonts();
    Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<BYTE> copy(data, data + size);
    const BYTE* p = copy.data();
    size_t n = copy.size();
    uint32_t key = 0;
    if (n >= 4) std::memcpy(&key, p, 4);
    if (n >= 22 && key == 0x9AC6CDD7u) {
        p += 22;
        n -= 22;
    }
    METAFILEPICT picture{MM_ANISOTROPIC, 1000, 1000, nullptr};
    HENHMETAFILE m = SetWinMetaFileBits(static_cast<UINT>(n), p, nullptr, &picture);
    if (m == nullptr) m = SetEnhMetaFileBits(static_cast<UINT>(n), p);
    if (m == nullptr) return 0;
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(m, sizeof header, &header);
    PALETTEENTRY palette[16];
    GetEnhMetaFilePaletteEntries(m, 16, palette);
    RECT r = {0, 0, 64, 64};
    PlayEnhMetaFile(Target(), m, &r);
    DeleteEnhMetaFile(m);
    return 0;
}
