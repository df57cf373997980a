// Profile (INI) files with the Windows semantics the system relies on.
//
// Sections and keys compare case-insensitively (ASCII letters; GBK double-
// byte characters exactly). Values lose the blanks around them and one pair
// of enclosing quotes. The first of duplicate sections or keys counts. Lines
// before the first section, comments (';') and lines without '=' are kept
// as they stand when the file is rewritten. Rewrites replace the file
// atomically (a new file renamed over the old) and keep its line ends.
//
// File names: a relative name is relative to the current directory, and so
// is a bare name: on Windows a bare name means the Windows folder, but the
// system only names its own files this way, and those sit beside it.
// Names map like every other path (platform/File.h).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

namespace platform {
// The largest profile file the profile calls read or rewrite. The lobby's
// own files are a few kilobytes; one much larger is damaged or padded, and
// reading it whole would hold up every window that takes settings from it.
// Reads of a larger file answer as for a missing one (defaults), with the
// last error ERROR_FILE_TOO_LARGE; writes to it, or writes that would make a
// file larger, fail with that error and leave the file as it was. Each
// refused file is logged once (OutputDebugStringA) with its size.
inline constexpr DWORD kProfileFileLimit = 1024 * 1024;
}  // namespace platform

// The value of `key` in `section`, or `defaultValue` (null: "") with its
// trailing blanks removed, copied into `buffer` and cut to size - 1 bytes;
// returns the bytes copied without the NUL. A null `key` lists the keys of
// `section`, a null `section` lists the sections: each name ends in a NUL
// and the list in one more; a list too long for the buffer is cut and ends
// in two NULs, and the result is size - 2. A cut value or list sets
// ERROR_MORE_DATA; a missing file sets ERROR_FILE_NOT_FOUND.
//
// Each file is parsed once and kept while it is unchanged on disk (the same
// device, inode, size and modification time to the nanosecond, checked with
// one stat per call), so lookups cost no read or parse; a write through
// these calls is seen by every read after it.
PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);

// The leading decimal digits of the value (an optional '-' first), 0 when
// the value starts with something else; `defaultValue` when the key is
// missing or its value empty.
PLATFORM_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

// Sets `key` in `section` to `value`, creating the file, the section and the
// key as needed. A null `value` deletes the key, a null `key` the whole
// section (its header and every line up to the next section). Names and
// values holding a line break, a key holding '=' and a section holding ']'
// are refused (ERROR_INVALID_PARAMETER), so no caller can inject lines.
PLATFORM_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
PLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
