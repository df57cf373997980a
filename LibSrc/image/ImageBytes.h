// Little-endian field access for the file layouts the codecs read and
// write (BMP, ICO, GIF): fixed widths, independent of the host's order.
#pragma once

#include "platform/Types.h"

#include <cstdint>

namespace imagebytes {

inline WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

inline DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

inline void Put16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

inline void Put32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

}  // namespace imagebytes
