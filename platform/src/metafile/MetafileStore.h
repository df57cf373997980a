// The metafiles behind HENHMETAFILE handles: their bytes, their header and
// palette, in one process-wide table. Handles are never reused, so a
// deleted handle finds nothing.
#pragma once

#include "platform/Metafile.h"

#include <memory>
#include <vector>

namespace platform::metafile {

enum class Kind { Windows, Enhanced };

struct Metafile {
    Kind kind = Kind::Enhanced;
    std::vector<BYTE> bytes;            // the records, header first
    ENHMETAHEADER header{};             // an enhanced metafile's own, or made for a Windows one
    std::vector<PALETTEENTRY> palette;  // from the end record of an enhanced metafile
};

HENHMETAFILE Add(std::shared_ptr<const Metafile> metafile);
// The metafile of a handle, or null (kept alive by the caller while used).
std::shared_ptr<const Metafile> Find(HENHMETAFILE handle);
bool Remove(HENHMETAFILE handle);

}  // namespace platform::metafile
