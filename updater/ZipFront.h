// The updater's zip front: its own small API over a minizip 1.1 reader and
// zlib's inflate. An archive is opened from a file name, an open file
// handle or a memory block; entries are listed by index (name sanitised,
// Win32 attributes, times as FILETIME UTC) and unpacked under a base
// folder.
//
// Every call sets the process-wide last error (ZipLastError) to its result
// code. Unpacking is confined: a target must be a relative name whose
// components are neither empty, ".", ".." nor a drive, shorter than 260
// bytes; no write follows a symbolic link; nothing is written outside the
// base folder; a symbolic-link entry is refused. An entry's CRC is checked
// when it ends and output never goes beyond its declared size.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Result codes.
constexpr uint32_t ZR_OK = 0;
constexpr uint32_t ZR_NOFILE = 0x200;     // archive cannot be opened, or output cannot be created
constexpr uint32_t ZR_WRITE = 0x400;      // writing the output failed
constexpr uint32_t ZR_CORRUPT = 0x700;    // the entry's local header is bad (or its name cannot be held)
constexpr uint32_t ZR_EXTRA = 0x800;      // the entry's extra field cannot be reached or read
constexpr uint32_t ZR_PASSWORD = 0x1000;  // a password is needed, or it is wrong
constexpr uint32_t ZR_ARGS = 0x10000;     // no handle, an index outside the archive, an unsafe target
constexpr uint32_t ZR_NOTOPEN = 0x80000;  // the handle is not open for reading
constexpr uint32_t ZR_ALREADY = 0x1000000;
constexpr uint32_t ZR_SEEK = 0x2000000;   // a file handle given as the archive cannot seek
constexpr uint32_t ZR_FLATE = 0x5000000;  // decompression failed (bad data, CRC, short entry)

constexpr int ZIP_KIND_HANDLE = 1;  // source: an open file handle (HANDLE)
constexpr int ZIP_KIND_NAME = 2;    // source: a file name (char*)
constexpr int ZIP_KIND_MEMORY = 3;  // source: a memory block of `length` bytes (any other kind too)

constexpr size_t kZipNameMax = 260;

struct ZipEntryInfo {
    int32_t index;  // for the request -1: the number of entries
    char name[kZipNameMax];
    DWORD attributes;  // FILE_ATTRIBUTE_*
    FILETIME accessTime;
    FILETIME creationTime;
    FILETIME modificationTime;
    int32_t compressedSize;
    int32_t uncompressedSize;
    // Beyond the record the system keeps: what a Linux unpack needs.
    uint32_t unixMode;   // the entry's Unix mode bits (0 when made elsewhere)
    bool isSymlink;      // a Unix symbolic-link entry (never unpacked)
    bool isDirectory;
};

struct ZipReader;
struct ZipHandle {
    int32_t kind;  // 1 = open for reading
    ZipReader* reader;
};

ZipHandle* OpenZipFile(const char* path, const char* password);
// The memory block (kind 3) must stay valid until the handle is closed;
// a file handle (kind 1) stays the caller's.
ZipHandle* OpenZipGeneral(const void* source, unsigned length, int kind, const char* password);
uint32_t SetZipBaseDir(ZipHandle* handle, const char* dir);
uint32_t GetZipEntry(ZipHandle* handle, int index, ZipEntryInfo* out);
uint32_t UnzipZipEntry(ZipHandle* handle, int index, const char* target);
uint32_t CloseZipFile(ZipHandle* handle);
uint32_t ZipLastError();

namespace updater {

// The system's name sanitising: repeated until none applies, drop a
// leading drive ("X:"), one leading '\' or '/', and everything up to and
// including the first "\..\", "\../", "/../" or "/..\".
std::string SanitiseZipName(std::string name);

// The confinement rule on top: the sanitised name split at '\' and '/'
// into components, none empty (a trailing separator of a directory entry
// aside), ".", ".." or holding ':', and the whole shorter than 260 bytes.
// Gives the relative host path ('/'-separated, without a trailing '/') or
// an empty text when refused.
std::string ConfinedName(const std::string& sanitised);

// One entry of a batch unpack: the entry's index, its target (held to the
// same rule as UnzipZipEntry's) and whether a failure of it ends the batch.
struct ZipJob {
    int index = 0;
    std::string target;
    bool mayFail = false;
    uint32_t result = ZR_OK;  // set when the job ran
    bool ran = false;
};

// Unpacks `jobs` under the handle's base folder on up to `threads` threads,
// with the checks and results UnzipZipEntry gives one by one: jobs naming
// the same target run in the given order on one thread, and a batch where
// one job's target is a folder on another job's path runs one by one. Stops
// at the first failure of a job that may not fail; every job before that one
// has run. Gives the position in `jobs` of that failure, or -1.
int UnzipZipEntries(ZipHandle* handle, std::vector<ZipJob>& jobs, unsigned threads);

// Caps the bytes one entry may unpack to (fuzzing keeps output small);
// 0 = no cap beyond the entry's declared size.
void SetZipOutputCap(uint64_t bytes);

}  // namespace updater
