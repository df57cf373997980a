// Small file functions of the engine. Names are system paths ('\',
// case-insensitive); failures are ignored, as callers only tidy up.
#pragma once

#include "Base/OstrelApi.h"

// True when a directory search for `name` (wildcards allowed) finds a file
// or a directory.
OSTREL_API bool HasFile(const char* name);

namespace Ostrel3 {

// Deletes a file.
OSTREL_API void DelFile(const char* name);
// Moves or renames a file; an existing target is never replaced.
OSTREL_API void RenameFile(const char* from, const char* to);
// Deletes every file (not directory) matching the wildcard pattern; the
// pattern's directory part, up to its last '\' or '/', is put in front of
// each name found. Each match is tried once.
OSTREL_API void DelFileEx(const char* pattern);

}  // namespace Ostrel3
