// The resume record "resume_pirsk.dat": where an interrupted download of a
// resuming task stands.
//
// The record keeps its 200-byte layout (DownloadResume). The last-modified
// field holds the server's text (at most 47 characters, terminated) and,
// from byte 48, a key of the task's host, path and target ("ORK1" and a
// 64-bit FNV-1a digest, little-endian), so a record left by another host or
// for another target is never applied: a wrong Range would corrupt the file.
#pragma once

#include "Base/OstrelApi.h"

#include "Download/DownloadTypes.h"

namespace Ostrel3 {

constexpr const char* DOWNLOAD_RESUME_FILE = "resume_pirsk.dat";
// Longest last-modified text kept with a record.
constexpr size_t DOWNLOAD_RESUME_LASTMODIFIED_MAX = 47;

// The record of `task` (its URL, last-modified, size and bytes done).
// The record codec is exported for the resume-record tests and the
// response fuzzer only; not part of the engine's interface.
OSTREL_API DownloadResume MakeResumeRecord(const DownloadTask& task);
// When `record` belongs to `task` (same URL, host and target, a size and a
// position that make sense), copies its last-modified text, size and bytes
// done into the task and returns true.
OSTREL_API bool MatchResumeRecord(const DownloadResume& record, DownloadTask* task);

// The record as stored (200 bytes, little-endian) and back.
OSTREL_API void EncodeResumeRecord(const DownloadResume& record, unsigned char out[sizeof(DownloadResume)]);
OSTREL_API DownloadResume DecodeResumeRecord(const unsigned char in[sizeof(DownloadResume)]);

// Writes the task's record at offset 0 of the resume file; false on failure.
bool WriteResumeFile(const DownloadTask& task);
// Reads the resume file and applies it to the task when it matches.
bool ReadResumeFile(DownloadTask* task);
void DeleteResumeFile();

}  // namespace Ostrel3
