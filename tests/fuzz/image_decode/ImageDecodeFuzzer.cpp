// Every decoder of the image library on arbitrary bytes: the retry over
// all decoders (format 0) is what a downloaded avatar of unknown content
// meets. A stream with several frames is also read at its second frame.
#include "image/ZImage.h"

#include "FuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Metafiles among the inputs draw text: the font libraries are set up first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsetup::WarmUpFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact-size copy, so any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    ZImage img;
    if (!img.Decode(copy.data(), static_cast<DWORD>(copy.size()), ZIMAGE_FORMAT_UNKNOWN))
        return 0;
    if (img.GetNumFrames() > 1) {
        ZImage second;
        second.SetFrame(1);
        second.Decode(copy.data(), static_cast<DWORD>(copy.size()), ZIMAGE_FORMAT_UNKNOWN);
    }
    return 0;
}
