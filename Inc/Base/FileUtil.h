// Small file functions of the engine. Names are system paths ('\',
// case-insensitive); failures are ignored, as callers only tidy up.
#pragma once

// True when a directory search for `name` (wildcards allowed) finds a file
// or a directory.
bool HasFile(const char* name);

namespace Ostrel3 {

// Deletes a file.
void DelFile(const char* name);
// Moves or renames a file; an existing target is never replaced.
void RenameFile(const char* from, const char* to);
// Deletes every file (not directory) matching the wildcard pattern; the
// pattern's directory part, up to its last '\' or '/', is put in front of
// each name found. Each match is tried once.
void DelFileEx(const char* pattern);

}  // namespace Ostrel3
