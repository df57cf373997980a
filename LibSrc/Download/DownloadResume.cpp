/*
 * Builds, checks, serializes and stores the single resume record of a download task.
 * MakeResumeRecord copies the task's URL, last-modified text, sizes and a key of host, URL and
 * pack name into a zeroed record. EncodeResumeRecord lays the record out as 200 little-endian
 * bytes, and WriteResumeFile puts them at offset 0 of the resume file. ReadResumeFile reverses
 * this through DecodeResumeRecord and MatchResumeRecord. The task is changed only after every
 * check has passed, so a refused record leaves it as it was.
 */
#include "Download/DownloadResume.h"

#include "platform/File.h"
#include "platform/Kernel.h"

#include <cstring>

namespace Ostrel3 {

namespace {

// The key starts right after the longest kept text and its terminator (bytes 0 to 47), so bytes 48
// to 51 of the last-modified field hold the magic and bytes 52 to 59 the key.
constexpr size_t kKeyOffset = 48;
constexpr char kKeyMagic[4] = {'O', 'R', 'K', '1'};

// Digests host, URL and pack name in that order with 64-bit FNV-1a, reading each text up to its
// terminator.
uint64 TaskKey(const DownloadTask& task) {
    uint64 h = 0xcbf29ce484222325ull;
    auto mix = [&h](const char* text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            h ^= *p;
            h *= 0x100000001b3ull;
        }
        h ^= 0xff;  // separator that no text byte equals after the terminator
        h *= 0x100000001b3ull;
    };
    mix(task.szHost);
    mix(task.szURL);
    mix(task.szPackName);
    return h;
}

// Little-endian whatever the machine's order: 0x11223344 is stored as the bytes 44 33 22 11.
void PutU32(unsigned char* p, uint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32 GetU32(const unsigned char* p) {
    uint32 v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32>(p[i]) << (8 * i);
    return v;
}

}  // namespace

DownloadResume MakeResumeRecord(const DownloadTask& task) {
    DownloadResume r;
    // Zeroing first gives every unused byte a fixed value, so the same task always encodes to the
    // same 200 bytes, and URL and text stay terminated when shorter than their fields.
    std::memset(&r, 0, sizeof(r));
    std::memcpy(r.szURL, task.szURL, strnlen(task.szURL, sizeof(r.szURL)));
    // Text longer than 47 characters is cut to 47, and byte 47 keeps its zero as terminator.
    size_t lm = strnlen(task.szLastModified, DOWNLOAD_RESUME_LASTMODIFIED_MAX);
    std::memcpy(r.szLastModified, task.szLastModified, lm);
    std::memcpy(r.szLastModified + kKeyOffset, kKeyMagic, sizeof(kKeyMagic));
    uint64 key = TaskKey(task);
    // Key bytes go lowest first, the order MatchResumeRecord compares them in.
    for (int i = 0; i < 8; ++i)
        r.szLastModified[kKeyOffset + 4 + i] = static_cast<char>(key >> (8 * i));
    r.dwPackSize = task.dwPackSize;
    r.dwDownSize = task.dwDownSize;
    return r;
}

bool MatchResumeRecord(const DownloadResume& record, DownloadTask* task) {
    // The URL field is compared as a text of at most 128 bytes.
    if (std::strncmp(record.szURL, task->szURL, sizeof(record.szURL)) != 0) return false;
    // A record without the magic at byte 48, such as an all-empty field, is refused before any key
    // is computed.
    if (std::memcmp(record.szLastModified + kKeyOffset, kKeyMagic, sizeof(kKeyMagic)) != 0)
        return false;
    uint64 key = TaskKey(*task);
    for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(record.szLastModified[kKeyOffset + 4 + i]) !=
            static_cast<unsigned char>(key >> (8 * i)))
            return false;
    // Searching 48 bytes finds a terminator at byte 47 or earlier; a result of 48 means there is
    // none, and 0 means no text, and both are refused.
    size_t lm = strnlen(record.szLastModified, DOWNLOAD_RESUME_LASTMODIFIED_MAX + 1);
    if (lm == 0 || lm > DOWNLOAD_RESUME_LASTMODIFIED_MAX) return false;
    // A zero size or a position past the end, e.g. 1200 bytes done of 1000, is refused.
    if (record.dwPackSize == 0 || record.dwDownSize > record.dwPackSize) return false;
    // Clearing the whole field first keeps the copied text terminated.
    std::memset(task->szLastModified, 0, sizeof(task->szLastModified));
    std::memcpy(task->szLastModified, record.szLastModified, lm);
    task->dwPackSize = record.dwPackSize;
    task->dwDownSize = record.dwDownSize;
    return true;
}

void EncodeResumeRecord(const DownloadResume& record, unsigned char out[sizeof(DownloadResume)]) {
    std::memcpy(out, record.szURL, sizeof(record.szURL));
    std::memcpy(out + 128, record.szLastModified, sizeof(record.szLastModified));
    PutU32(out + 192, record.dwPackSize);
    PutU32(out + 196, record.dwDownSize);
}

DownloadResume DecodeResumeRecord(const unsigned char in[sizeof(DownloadResume)]) {
    DownloadResume r;
    std::memcpy(r.szURL, in, sizeof(r.szURL));
    std::memcpy(r.szLastModified, in + 128, sizeof(r.szLastModified));
    r.dwPackSize = GetU32(in + 192);
    r.dwDownSize = GetU32(in + 196);
    return r;
}

bool WriteResumeFile(const DownloadTask& task) {
    unsigned char bytes[sizeof(DownloadResume)];
    EncodeResumeRecord(MakeResumeRecord(task), bytes);
    // OPEN_ALWAYS creates the file when it is missing; a share mode of 0 keeps others from opening
    // it while it is written.
    HANDLE h = CreateFileA(DOWNLOAD_RESUME_FILE, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 &&
              WriteFile(h, bytes, sizeof(bytes), &written, nullptr) && written == sizeof(bytes);
    CloseHandle(h);
    return ok;
}

bool ReadResumeFile(DownloadTask* task) {
    HANDLE h = CreateFileA(DOWNLOAD_RESUME_FILE, GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char bytes[sizeof(DownloadResume)];
    DWORD read = 0;
    // A failed or short read is refused before the bytes are decoded.
    bool ok = ReadFile(h, bytes, sizeof(bytes), &read, nullptr) && read == sizeof(bytes);
    CloseHandle(h);
    return ok && MatchResumeRecord(DecodeResumeRecord(bytes), task);
}

// The result of the delete is ignored.
void DeleteResumeFile() { DeleteFileA(DOWNLOAD_RESUME_FILE); }

}  // namespace Ostrel3
