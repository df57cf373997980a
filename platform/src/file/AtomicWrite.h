// Whole-file replacement for small stores (profile files, the registry):
// the new contents go to a temporary file beside the target, which is then
// renamed over it, so a reader sees the old file or the new one, never half.
#pragma once

#include "platform/Types.h"

#include <string>
#include <string_view>

namespace platform::file {

// Replaces the file at `hostPath` with `data`. A replaced file keeps its
// permission bits; a new one gets 0644. Returns 0 or the Win32 error code.
DWORD ReplaceFileContents(const std::string& hostPath, std::string_view data);

// Reads the whole file. Returns 0, or the Win32 error code (a missing file
// gives ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND).
DWORD ReadFileContents(const std::string& hostPath, std::string& data);

}  // namespace platform::file
