// Parsed profile files kept between lookups.
//
// The lobby reads its settings one key at a time, hundreds of keys at
// start-up, from a few dozen files; reading and parsing the whole file per
// key made a padded "Reslist.ini" cost seconds. Each file is parsed once and
// the document kept while one stat per lookup finds the file unchanged: the
// same device, inode, size and modification time to the nanosecond. A
// rewrite through this layer renames a new file over the old one, which
// changes the inode; an editor that writes in place changes the time.
//
// Threads: one lock guards the table and is held only to find, insert or
// drop an entry; files are read and parsed outside it, and documents are
// shared read-only, so a lookup keeps its document while another thread
// replaces the entry. Two threads missing the same file at once may both
// parse it; each answer is right for the file that thread read, and the
// next lookup checks the stamp again whichever insert won.
//
// Memory: at most kCachedFiles files and kCachedBytes bytes of file
// contents (the parsed form takes a few times that); the least recently
// used go first. A file over platform::kProfileFileLimit is never read.
#pragma once

#include "profile/IniDocument.h"

#include "platform/Types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform::profile {

constexpr size_t kCachedFiles = 64;
constexpr size_t kCachedBytes = 8 * 1024 * 1024;

struct ProfileLoad {
    std::shared_ptr<const IniDocument> doc;  // null unless error is ERROR_SUCCESS
    DWORD error = ERROR_SUCCESS;
};

// The document of the file at `hostPath`, from the table when the file is
// unchanged. Errors: those of opening the file (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ...), ERROR_FILE_TOO_LARGE for a file over the limit
// (logged the first time it is refused).
ProfileLoad ProfileCache_Load(const std::string& hostPath);

// The file's bytes for a rewrite, read fresh, with the same limit and log as
// ProfileCache_Load. Returns 0 or the error.
DWORD ProfileCache_ReadBytes(const std::string& hostPath, std::string& data);

// Drops the file's entry: called after this layer rewrote it.
void ProfileCache_Forget(const std::string& hostPath);

}  // namespace platform::profile
