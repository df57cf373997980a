// The zip front over minizip 1.1: sources, entry records and confined
// unpacking.
#include "ZipFront.h"

#include "platform/File.h"
#include "platform/Kernel.h"

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Holds the code of the most recent call that went through SetResult, shared by every handle and
// thread; ZipLastError reads it. A parallel batch's worker threads never store here; only the
// calling thread does, once, at the end.
std::atomic<uint32_t> g_lastError{0};
// Largest uncompressed size an entry may unpack to; zero means no limit. Each single unpack or
// batch loads it once at its start, so a change made during an unpack takes effect from the next
// one.
std::atomic<uint64_t> g_outputCap{0};

// Returns its argument so that callers can record and return a result in one statement, as in
// `return SetResult(ZR_ARGS)`.
uint32_t SetResult(uint32_t code) {
    g_lastError.store(code);
    return code;
}

// ---- sources --------------------------------------------------------------------
// One stream per archive; minizip reaches it through the callbacks below.
struct Source {
    // An archive opened by path starts as Fd and becomes Memory once the file is mapped. Handle is
    // a caller's file handle. Memory is a caller's block or the mapping.
    enum class Kind { Fd, Handle, Memory } kind = Kind::Fd;
    int fd = -1;
    HANDLE handle = nullptr;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    bool error = false;
};

// OpenZipGeneral sets minizip's opaque to the reader's Source, so the stream that minizip passes
// to every other callback is that Source. Any write mode is refused with null, which makes
// unzOpen2_64 fail.
voidpf SourceOpen(voidpf opaque, const void*, int mode) {
    if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
    return opaque;
}

// Tries to fill `size` bytes and returns how many it got. A short count means the end of the data
// or a failed read. A failed read also sets `error`, which SourceError reports to minizip.
uLong SourceRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<Source*>(stream);
    switch (s->kind) {
    case Source::Kind::Memory: {
        // Seeking may leave pos beyond size, so the remaining count is clamped to zero instead of
        // wrapping. Example: with size 100 and pos 120, left is 0 and the read returns 0.
        uint64_t left = s->pos < s->size ? s->size - s->pos : 0;
        uLong n = static_cast<uLong>(left < size ? left : size);
        if (n) std::memcpy(buf, s->data + s->pos, n);
        s->pos += n;
        return n;
    }
    case Source::Kind::Fd: {
        uLong done = 0;
        while (done < size) {
            // A read interrupted by a signal is retried. A read of 0 bytes is the end of the file
            // and stops the loop without setting the error flag.
            ssize_t n = read(s->fd, static_cast<char*>(buf) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) s->error = true;
            if (n <= 0) break;
            done += static_cast<uLong>(n);
        }
        return done;
    }
    case Source::Kind::Handle: {
        uLong done = 0;
        while (done < size) {
            // Each ReadFile request is capped at 0x40000000 bytes so the count always fits a
            // DWORD, however wide uLong is.
            DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
            DWORD got = 0;
            if (!ReadFile(s->handle, static_cast<char*>(buf) + done, chunk, &got, nullptr)) {
                s->error = true;
                break;
            }
            // Zero bytes read with success is the end of the file.
            if (got == 0) break;
            done += got;
        }
        return done;
    }
    }
    return 0;
}

uLong SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }

// Failure is reported as the all-ones ZPOS64_T.
ZPOS64_T SourceTell(voidpf, voidpf stream) {
    auto* s = static_cast<Source*>(stream);
    switch (s->kind) {
    case Source::Kind::Memory: return s->pos;
    case Source::Kind::Fd: {
        off_t p = lseek(s->fd, 0, SEEK_CUR);
        return p < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(p);
    }
    case Source::Kind::Handle: {
        LONG high = 0;
        DWORD low = SetFilePointer(s->handle, 0, &high, FILE_CURRENT);
        // A low word equal to INVALID_SET_FILE_POINTER can also be a real position, so it counts
        // as a failure only when GetLastError is also nonzero.
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return static_cast<ZPOS64_T>(-1);
        // The high word goes through uint32_t first so that its sign bit cannot spread into the
        // upper 32 bits.
        return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    }
    }
    return static_cast<ZPOS64_T>(-1);
}

// Returns 0 on success and -1 on failure, as minizip expects. Any origin other than SET or CUR is
// treated as END.
long SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Source*>(stream);
    switch (s->kind) {
    case Source::Kind::Memory: {
        uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : s->size;
        // minizip seeks backwards from the end with a wrapped offset.
        // As with a file, a position past the end is allowed; reads there give nothing.
        s->pos = base + offset;
        return 0;
    }
    case Source::Kind::Fd: {
        int whence = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : SEEK_END;
        return lseek(s->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
    }
    case Source::Kind::Handle: {
        DWORD method = origin == ZLIB_FILEFUNC_SEEK_SET ? FILE_BEGIN : origin == ZLIB_FILEFUNC_SEEK_CUR ? FILE_CURRENT : FILE_END;
        // The 64-bit offset is split into two halves. The high half goes by pointer, through which
        // SetFilePointer also returns the new high word.
        LONG high = static_cast<LONG>(offset >> 32);
        DWORD low = SetFilePointer(s->handle, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, method);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) return -1;
        return 0;
    }
    }
    return -1;
}

int SourceClose(voidpf, voidpf) { return 0; }  // the reader owns the source
// Nonzero once any read on this source has failed. The flag is never cleared, so a single failure
// marks the stream for the rest of its life.
int SourceError(voidpf, voidpf stream) { return static_cast<Source*>(stream)->error ? 1 : 0; }

// ---- times and attributes ------------------------------------------------------------
constexpr int64_t kUnixToFiletimeSeconds = 11644473600LL;

// Converts Unix seconds to 100-nanosecond ticks counted from 1601. Example: 0 seconds gives
// 11644473600 × 10,000,000 = 116444736000000000 ticks, split into its low and high 32-bit words.
FILETIME FromUnix(int64_t seconds) {
    uint64_t v = static_cast<uint64_t>(seconds + kUnixToFiletimeSeconds) * 10000000ULL;
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// The inverse of FromUnix, keeping the sub-second remainder. Example: 116444736000000005 ticks
// gives tv_sec 0 and tv_nsec 500.
timespec ToTimespec(const FILETIME& t) {
    uint64_t v = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(v / 10000000ULL) - kUnixToFiletimeSeconds);
    ts.tv_nsec = static_cast<long>((v % 10000000ULL) * 100);
    return ts;
}

// Zip header fields are little-endian, so the first byte is the lowest.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The first "UT" block of an extra field: each block bounded by the field,
// each time by its block.
void ApplyExtendedTimestamp(const std::vector<uint8_t>& extra, ZipEntryInfo& info) {
    // Each block is an id and a size (two bytes each) followed by `size` bytes. The loop needs the
    // four header bytes to be present before it reads a block.
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const uint16_t id = Le16(&extra[at]);
        const size_t size = Le16(&extra[at + 2]);
        // The loop condition keeps `extra.size() - at - 4` from wrapping, so this test bounds the
        // block without any overflow.
        if (size > extra.size() - at - 4) return;  // a block longer than the field: stop
        // The id of the block named above, read as a little-endian value.
        if (id == 0x5455) {
            const uint8_t* p = &extra[at + 4];
            if (size < 1) return;
            // Bits 0, 1 and 2 select the modification, access and creation times. The times
            // present follow the flag byte in bit order, four bytes each. Example: flags 5 puts
            // the modification time at offset 1 and the creation time at offset 5, so the block
            // needs at least 9 bytes.
            const uint8_t flags = p[0];
            size_t off = 1;
            FILETIME* slots[3] = {&info.modificationTime, &info.accessTime, &info.creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit))) continue;
                // A time that does not fit in the block ends the parse. Any earlier times already
                // written stay.
                if (off + 4 > size) return;
                *slots[bit] = FromUnix(static_cast<int32_t>(Le32(p + off)));
                off += 4;
            }
            return;
        }
        at += 4 + size;
    }
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A direct unpack's scratch: one per thread.
class DirectScratch {
public:
    DirectScratch() = default;
    ~DirectScratch() {
        if (m_decompressor) libdeflate_free_decompressor(m_decompressor);
    }
    DirectScratch(const DirectScratch&) = delete;
    DirectScratch& operator=(const DirectScratch&) = delete;

    // The buffer only ever grows. A request for 0 bytes still allocates one byte, so the returned
    // pointer is never that of an empty vector.
    uint8_t* Buffer(size_t size) {
        if (m_buffer.size() < size || m_buffer.empty()) m_buffer.resize(std::max<size_t>(size, 1));
        return m_buffer.data();
    }
    // Made on first use. The result can be null if allocation fails, and UnpackDirect checks for
    // that.
    libdeflate_decompressor* Decompressor() {
        if (!m_decompressor) m_decompressor = libdeflate_alloc_decompressor();
        return m_decompressor;
    }

private:
    std::vector<uint8_t> m_buffer;
    libdeflate_decompressor* m_decompressor = nullptr;
};

}  // namespace

// ---- the reader ----------------------------------------------------------------------
// What an entry's unpack needs beyond its ZipEntryInfo.
struct EntryRecord {
    // Tells a filled slot of ZipReader::records apart from the default slots that a resize
    // creates.
    bool valid = false;
    ZipEntryInfo info{};
    bool encrypted = false;
    uint32_t externalAttributes = 0;
    // The full 64-bit sizes. The copies in `info` are clamped to INT32_MAX, so the checks during
    // unpacking use these.
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    uint64_t dataOffset = 0;  // where the entry's data starts in the source
    uint32_t crc = 0;
    // The compression method as reported by the raw open in GetZipEntry. IsDirect accepts only 0
    // (stored) and Z_DEFLATED.
    int method = 0;
};

struct ZipReader {
    unzFile archive = nullptr;
    Source source;
    // Index of the entry that minizip currently has open, or -1. Every path that moves minizip to
    // another entry closes it first.
    int openEntry = -1;
    // Index whose record `current` holds, or -1. UnzipZipEntry and UnzipZipEntries read `current`
    // right after calling GetZipEntry.
    int cachedIndex = -1;
    EntryRecord current;  // of cachedIndex
    bool hasPassword = false;
    std::string password;
    std::unique_ptr<uint8_t[]> buffer;  // 16 KB, made on first use
    DirectScratch scratch;              // for entries read straight from memory
    std::string baseDir;
    uint64_t count = 0;
    int position = -1;                     // minizip's current entry
    std::vector<unz64_file_pos> positions;  // entries reached so far, for going back
    // Every record read so far, so a second look-up (the unpack after the
    // listing) does not read the headers again.
    std::vector<EntryRecord> records;
    void* mapped = nullptr;  // an archive named by path is mapped and read as memory
    size_t mappedSize = 0;

    // The open entry is closed before the archive. The fd is closed only when the file was not
    // mapped, because mapping closes it and sets it to -1. A caller's handle or memory block is
    // never released here.
    ~ZipReader() {
        if (archive) {
            if (openEntry >= 0) unzCloseCurrentFile(archive);
            unzClose(archive);
        }
        if (source.kind == Source::Kind::Fd && source.fd >= 0) close(source.fd);
        if (mapped) munmap(mapped, mappedSize);
    }
};

namespace {

// The default target folder, captured once when the archive is opened; later changes of the
// working folder do not move it. Falls back to "./" when getcwd fails, for example on a path
// longer than 4096 bytes.
std::string CurrentDirectoryWithSlash() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return "./";
    std::string d = buf;
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

// Needed before any call that moves minizip to another entry, because minizip's reader works on
// one entry at a time.
void CloseOpenEntry(ZipReader& r) {
    if (r.openEntry >= 0) {
        unzCloseCurrentFile(r.archive);
        r.openEntry = -1;
    }
}

// Makes `index` minizip's current entry.
bool MoveTo(ZipReader& r, int index) {
    // An entry reached before is jumped to directly through its stored position. An entry not
    // reached yet is walked to forward, storing each new entry's position on the way.
    if (r.position == index) return true;
    if (index < static_cast<int>(r.positions.size())) {
        unz64_file_pos pos = r.positions[static_cast<size_t>(index)];
        if (unzGoToFilePos64(r.archive, &pos) != UNZ_OK) return false;
        r.position = index;
        return true;
    }
    // Example: positions holds entries 0 to 2, the current entry is 2, and 5 is asked for. The
    // walk steps to 3, 4 and 5, storing each of their positions, and then returns true.
    if (r.position < 0 || r.position > index) {
        if (unzGoToFirstFile(r.archive) != UNZ_OK) return false;
        r.position = 0;
    }
    for (;;) {
        if (r.position == static_cast<int>(r.positions.size())) {
            unz64_file_pos pos{};
            if (unzGetFilePos64(r.archive, &pos) != UNZ_OK) return false;
            r.positions.push_back(pos);
        }
        if (r.position == index) return true;
        if (unzGoToNextFile(r.archive) != UNZ_OK) return false;
        ++r.position;
    }
}

// Callers treat any nonzero result as failure. A `kind` of 1 marks a handle made by
// OpenZipGeneral.
uint32_t CheckHandle(ZipHandle* handle) {
    if (!handle || !handle->reader) return ZR_ARGS;
    if (handle->kind != 1) return ZR_NOTOPEN;
    return ZR_OK;
}

// Host numbers from the high byte of "version made by". For these hosts the external attributes
// carry DOS attribute bits. For any other host the high 16 bits are read as a Unix mode.
bool IsDosHost(uint32_t host) { return host == 0 || host == 7 || host == 11 || host == 14; }

}  // namespace

ZipHandle* OpenZipFile(const char* path, const char* password) {
    return OpenZipGeneral(path, 0, ZIP_KIND_NAME, password);
}

// `length` is used only for a memory block. A block or handle is referred to, not copied, so it
// must stay valid until CloseZipFile.
ZipHandle* OpenZipGeneral(const void* source, unsigned length, int kind, const char* password) {
    if (!source) {
        SetResult(ZR_ARGS);
        return nullptr;
    }
    auto reader = std::make_unique<ZipReader>();
    if (password) {
        reader->hasPassword = true;
        reader->password = password;
    }
    Source& s = reader->source;
    if (kind == ZIP_KIND_NAME) {
        // Backslashes become slashes, so a path written in either style opens.
        std::string path = static_cast<const char*>(source);
        for (char& c : path)
            if (c == '\\') c = '/';
        s.kind = Source::Kind::Fd;
        s.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (s.fd < 0) {
            SetResult(ZR_NOFILE);
            return nullptr;
        }
        // A regular file is mapped: minizip's many small reads become copies.
        struct stat st {};
        // An empty or non-regular file is not mapped and is read through `read`. The same happens
        // when mmap fails, in which case the source stays Fd.
        if (fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, s.fd, 0);
            if (map != MAP_FAILED) {
                reader->mapped = map;
                reader->mappedSize = static_cast<size_t>(st.st_size);
                // The mapping stays valid after its fd is closed, so the reader keeps only the
                // mapping.
                close(s.fd);
                s.fd = -1;
                s.kind = Source::Kind::Memory;
                s.data = static_cast<const uint8_t*>(map);
                s.size = static_cast<uint64_t>(st.st_size);
            }
        }
    } else if (kind == ZIP_KIND_HANDLE) {
        s.kind = Source::Kind::Handle;
        s.handle = const_cast<HANDLE>(source);
        LONG high = 0;
        // Only checks that the handle can report its position. An error here fails the open with
        // ZR_SEEK.
        DWORD low = SetFilePointer(s.handle, 0, &high, FILE_CURRENT);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
            SetResult(ZR_SEEK);
            return nullptr;
        }
    } else {
        s.kind = Source::Kind::Memory;
        s.data = static_cast<const uint8_t*>(source);
        s.size = length;
    }
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = SourceOpen;
    funcs.zread_file = SourceRead;
    funcs.zwrite_file = SourceWrite;
    funcs.ztell64_file = SourceTell;
    funcs.zseek64_file = SourceSeek;
    funcs.zclose_file = SourceClose;
    funcs.zerror_file = SourceError;
    funcs.opaque = &reader->source;
    // The name is never used, because SourceOpen returns the opaque Source whatever it is given.
    // On any failure below, `reader` frees everything it holds.
    reader->archive = unzOpen2_64("archive", &funcs);
    if (!reader->archive) {
        SetResult(ZR_NOFILE);
        return nullptr;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader->archive, &global) != UNZ_OK) {
        SetResult(ZR_NOFILE);
        return nullptr;
    }
    reader->count = global.number_entry;
    reader->position = 0;  // unzOpen leaves the first entry current
    reader->baseDir = CurrentDirectoryWithSlash();
    // The handle takes ownership of the reader. Only CloseZipFile frees both.
    auto* handle = new ZipHandle{1, reader.release()};
    SetResult(ZR_OK);
    return handle;
}

// Only the text is checked here: a missing folder shows up when an unpack opens it, as ZR_NOFILE.
// A trailing slash is added when it is missing.
uint32_t SetZipBaseDir(ZipHandle* handle, const char* dir) {
    if (uint32_t r = CheckHandle(handle)) return SetResult(r);
    if (!dir || !*dir) return SetResult(ZR_ARGS);
    std::string d = dir;
    for (char& c : d)
        if (c == '\\') c = '/';
    if (d.back() != '/') d += '/';
    handle->reader->baseDir = d;
    return SetResult(ZR_OK);
}

uint32_t GetZipEntry(ZipHandle* handle, int index, ZipEntryInfo* out) {
    if (!out) return SetResult(ZR_ARGS);
    // Zeroed before any check, so every failure leaves a zeroed record. The one exception is a
    // name that is too long, which leaves the record with its index set.
    std::memset(out, 0, sizeof *out);
    if (uint32_t r = CheckHandle(handle)) return SetResult(r);
    ZipReader& r = *handle->reader;
    if (index == -1) {
        // Index -1 asks for the entry count, clamped to INT32_MAX.
        out->index = r.count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(r.count);
        return SetResult(ZR_OK);
    }
    if (index < -1 || static_cast<uint64_t>(index) >= r.count) return SetResult(ZR_ARGS);
    CloseOpenEntry(r);
    // The last record is returned again without touching minizip. This is the usual case when
    // UnzipZipEntry looks up the entry that was just listed.
    if (index == r.cachedIndex) {
        *out = r.current.info;
        return SetResult(ZR_OK);
    }
    if (static_cast<size_t>(index) < r.records.size() && r.records[static_cast<size_t>(index)].valid) {
        r.current = r.records[static_cast<size_t>(index)];
        r.cachedIndex = index;
        *out = r.current.info;
        return SetResult(ZR_OK);
    }
    // Cleared before moving, so a failure below cannot leave `current` paired with the wrong
    // index.
    r.cachedIndex = -1;
    if (!MoveTo(r, index)) return SetResult(ZR_CORRUPT);

    unz_file_info64 fi{};
    // A zip name length is a 16-bit field, so 65536 bytes holds any name. strnlen below also
    // bounds it by the declared length.
    std::vector<char> name(65536);
    if (unzGetCurrentFileInfo64(r.archive, &fi, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return SetResult(ZR_CORRUPT);
    // The local extra field, read from the entry's local header.
    int method = 0, level = 0;
    // A raw open (last argument 1) neither inflates nor decrypts. It is used only to reach the
    // local header, which gives the data's offset and the local extra field.
    if (unzOpenCurrentFile2(r.archive, &method, &level, 1) != UNZ_OK) return SetResult(ZR_CORRUPT);
    const uint64_t dataOffset = unzGetCurrentFileZStreamPos64(r.archive);
    std::vector<uint8_t> extra;
    // Called first without a buffer to get the field's size; the second call must then return
    // exactly that many bytes.
    int extraSize = unzGetLocalExtrafield(r.archive, nullptr, 0);
    if (extraSize < 0) {
        unzCloseCurrentFile(r.archive);
        return SetResult(ZR_EXTRA);
    }
    if (extraSize > 0) {
        extra.resize(static_cast<size_t>(extraSize));
        int got = unzGetLocalExtrafield(r.archive, extra.data(), static_cast<unsigned>(extraSize));
        if (got != extraSize) {
            unzCloseCurrentFile(r.archive);
            return SetResult(ZR_EXTRA);
        }
    }
    unzCloseCurrentFile(r.archive);

    ZipEntryInfo info{};
    info.index = index;
    // strnlen ends the name at an embedded NUL, if there is one, before it is sanitised.
    std::string sanitised = updater::SanitiseZipName(std::string(name.data(), strnlen(name.data(), fi.size_filename)));
    if (sanitised.size() >= kZipNameMax) {
        // Truncating could change the extension or make two names one.
        *out = info;
        return SetResult(ZR_CORRUPT);
    }
    std::memcpy(info.name, sanitised.c_str(), sanitised.size() + 1);

    const uint32_t host = static_cast<uint32_t>(fi.version >> 8) & 0xFF;
    const uint32_t ext = static_cast<uint32_t>(fi.external_fa);
    if (IsDosHost(host)) {
        info.attributes = ext & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
    } else {
        info.attributes = FILE_ATTRIBUTE_ARCHIVE;
        // For a Unix host, bit 30 of the external attributes is the directory bit of the mode in
        // the high 16 bits (040000 shifted left by 16). Bit 23 is the owner-write bit (0200
        // shifted left by 16), so a file without it is marked read-only.
        if (ext & (1u << 30)) info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (!(ext & (1u << 23))) info.attributes |= FILE_ATTRIBUTE_READONLY;
        info.unixMode = ext >> 16;
        info.isSymlink = (info.unixMode & S_IFMT) == S_IFLNK;
    }
    // A name ending in a separator is also treated as a folder, whatever its attributes say.
    info.isDirectory = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) || (!sanitised.empty() && IsSeparator(sanitised.back()));

    std::tm tm{};
    // The DOS date is taken as local time. minizip gives the full year and a month counted from 0,
    // which matches std::tm once 1900 is taken off the year. An impossible date falls back to Unix
    // time 0.
    tm.tm_year = static_cast<int>(fi.tmu_date.tm_year) - 1900;
    tm.tm_mon = static_cast<int>(fi.tmu_date.tm_mon);
    tm.tm_mday = static_cast<int>(fi.tmu_date.tm_mday);
    tm.tm_hour = static_cast<int>(fi.tmu_date.tm_hour);
    tm.tm_min = static_cast<int>(fi.tmu_date.tm_min);
    tm.tm_sec = static_cast<int>(fi.tmu_date.tm_sec);
    tm.tm_isdst = -1;
    time_t local = std::mktime(&tm);
    FILETIME dos = FromUnix(local == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(local));
    info.accessTime = info.creationTime = info.modificationTime = dos;
    // Each time present in the extended block replaces the DOS time in its slot.
    ApplyExtendedTimestamp(extra, info);

    info.compressedSize = fi.compressed_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(fi.compressed_size);
    info.uncompressedSize = fi.uncompressed_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(fi.uncompressed_size);
    // Bit 0 of the general purpose flag marks an encrypted entry.
    r.current = {true, info, (fi.flag & 1) != 0, ext, fi.uncompressed_size, fi.compressed_size, dataOffset,
                 static_cast<uint32_t>(fi.crc), method};
    r.cachedIndex = index;
    if (static_cast<size_t>(index) < 65536) {  // bounded by the entries a patch has, not by the archive's claim
        if (r.records.size() <= static_cast<size_t>(index)) r.records.resize(static_cast<size_t>(index) + 1);
        r.records[static_cast<size_t>(index)] = r.current;
    }
    *out = info;
    return SetResult(ZR_OK);
}

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes any descriptor already held before taking the new one.
    void Reset(int f) {
        if (fd >= 0) close(fd);
        fd = f;
    }
};

// Empty parts are dropped. Example: "a//b/" gives "a" and "b". The `<=` test lets the text after
// the last slash form a part.
std::vector<std::string> SplitPath(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Opens (making it when missing) each folder of `parts` below `base`,
// never through a link. -1 on failure.
int OpenFolders(int base, const std::vector<std::string>& parts, size_t count) {
    // The base is duplicated so that the caller's descriptor stays open. Each step closes the
    // previous folder. With a count of 0, the result is that duplicate.
    int current = dup(base);
    for (size_t i = 0; i < count && current >= 0; ++i) {
        // An existing name is accepted here. If it is a file or a link, the openat that follows
        // fails because of O_DIRECTORY and O_NOFOLLOW, and the result is -1.
        if (mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            close(current);
            return -1;
        }
        int next = openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(current);
        current = next;
    }
    return current;
}

// Read-only and system bits are not carried over; a Unix entry's own
// permissions are, without set-id and write for others.
mode_t OutputMode(const ZipEntryInfo& info) { return (info.unixMode & 0777) ? (info.unixMode & 0755) : 0644; }

// Makes the file `leaf` in `dir` for writing; a file or link already there
// is replaced, never written through. -1 on failure.
int CreateOutput(int dir, const std::string& leaf, mode_t mode) {
    // O_EXCL together with O_NOFOLLOW means that a name already present, whether a file or a link,
    // is never opened.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dir, leaf.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        // With flags 0, unlinkat removes a file or a link but not a folder. If a folder stands
        // there, the call fails with -1.
        if (unlinkat(dir, leaf.c_str(), 0) != 0) return -1;
        fd = openat(dir, leaf.c_str(), flags, mode);
    }
    if (fd >= 0) fchmod(fd, mode);  // whatever the umask
    return fd;
}

// Interrupted writes are retried. A write that reports 0 bytes counts as a failure, so the loop
// cannot spin forever.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Whether an entry is read straight from the archive's bytes in memory
// rather than through minizip's reader: a plain stored or deflated entry of
// an archive held in memory (a memory block or a mapped file).
bool IsDirect(const ZipReader& r, const EntryRecord& e) {
    // These entries need no shared minizip state, so they are the only ones that the parallel
    // batch can run.
    return r.source.kind == Source::Kind::Memory && !e.encrypted && (e.method == 0 || e.method == Z_DEFLATED);
}

// Entries up to this size are inflated whole into memory, then written;
// larger ones stream through zlib in pieces of this size.
constexpr uint64_t kWholeEntry = 16u << 20;

// Inflates a deflated entry larger than kWholeEntry piece by piece. The
// stream must end within the entry's data, exactly at its declared size.
uint32_t InflateStreaming(const uint8_t* in, const EntryRecord& e, int out, DirectScratch& scratch, uint32_t& crc) {
    // Deflate output goes through one reusable buffer of kWholeEntry bytes per scratch.
    uint8_t* buffer = scratch.Buffer(kWholeEntry);
    z_stream zs{};
    // A negative window size selects raw deflate, with no zlib header or trailer, which is how zip
    // stores deflated data.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return ZR_FLATE;
    uint64_t inLeft = e.compressed;
    uint64_t outLeft = e.uncompressed;
    uint32_t result = ZR_FLATE;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            // Input is handed to zlib in pieces of up to 1 GiB, because avail_in is a uInt.
            const uInt n = static_cast<uInt>(std::min<uint64_t>(inLeft, 1u << 30));
            zs.next_in = const_cast<Bytef*>(in + (e.compressed - inLeft));
            zs.avail_in = n;
            inLeft -= n;
        }
        // One byte more than is left: output beyond the declared size shows.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(outLeft + 1, kWholeEntry));
        zs.next_out = buffer;
        zs.avail_out = static_cast<uInt>(want);
        const int z = inflate(&zs, Z_NO_FLUSH);
        const size_t got = want - zs.avail_out;
        // Example: with 10 bytes left, 11 bytes are asked for. If 11 come back, the stream is
        // longer than declared and the entry fails with ZR_FLATE.
        if (got > outLeft) break;
        if (got) {
            crc = libdeflate_crc32(crc, buffer, got);
            if (!WriteAll(out, buffer, got)) {
                result = ZR_WRITE;
                break;
            }
            outLeft -= got;
        }
        // The end of the stream counts as success only when exactly the declared size has been
        // written.
        if (z == Z_STREAM_END) {
            if (outLeft == 0) result = ZR_OK;
            break;
        }
        // zlib returns Z_BUF_ERROR once no progress is possible, for example when all of the
        // entry's input is used up before the stream ends.
        if (z != Z_OK) break;  // bad data, or the data ends before the stream does
    }
    inflateEnd(&zs);
    return result;
}

// Unpacks a direct entry into `out`: the data must lie within the archive,
// give exactly the declared size (a deflate stream ending there, within the
// entry's data), and have the directory's CRC.
uint32_t UnpackDirect(const Source& src, const EntryRecord& e, int out, uint64_t cap, DirectScratch& scratch) {
    // Written as a subtraction so that dataOffset + compressed cannot overflow. A region that runs
    // past the archive fails before any write.
    if (e.dataOffset > src.size || e.compressed > src.size - e.dataOffset) return ZR_FLATE;
    // The declared size is checked against the cap before anything is written.
    if (cap && e.uncompressed > cap) return ZR_FLATE;
    const uint8_t* in = src.data + e.dataOffset;
    uint32_t crc = 0;
    if (e.method == 0) {
        // A stored entry is copied straight from the archive in 16 MiB pieces. Its compressed size
        // must cover the declared size.
        if (e.compressed < e.uncompressed) return ZR_FLATE;
        for (uint64_t done = 0; done < e.uncompressed;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(e.uncompressed - done, kWholeEntry));
            crc = libdeflate_crc32(crc, in + done, n);
            if (!WriteAll(out, in + done, n)) return ZR_WRITE;
            done += n;
        }
    } else if (e.uncompressed <= kWholeEntry) {
        libdeflate_decompressor* d = scratch.Decompressor();
        if (!d) return ZR_FLATE;
        uint8_t* buffer = scratch.Buffer(static_cast<size_t>(e.uncompressed));
        size_t got = 0;
        // libdeflate reports output that would exceed the buffer as an error. Output that is too
        // short is caught by the `got` test.
        if (libdeflate_deflate_decompress(d, in, static_cast<size_t>(e.compressed), buffer,
                                          static_cast<size_t>(e.uncompressed), &got) != LIBDEFLATE_SUCCESS ||
            got != e.uncompressed)
            return ZR_FLATE;
        crc = libdeflate_crc32(0, buffer, got);
        if (!WriteAll(out, buffer, got)) return ZR_WRITE;
    } else if (uint32_t r = InflateStreaming(in, e, out, scratch, crc)) {
        return r;
    }
    // Every method ends with the same check of the computed CRC against the directory's value.
    return crc == e.crc ? ZR_OK : ZR_FLATE;
}

// Unpacks an entry through minizip's reader (an archive read through a file
// handle, an encrypted or otherwise packed entry).
uint32_t UnpackThroughReader(ZipReader& r, int index, const EntryRecord& e, int out, uint64_t cap) {
    if (unzOpenCurrentFilePassword(r.archive, r.hasPassword ? r.password.c_str() : nullptr) != UNZ_OK) {
        // Debian's minizip is built without decryption: an encrypted entry
        // cannot be opened with any password.
        return e.encrypted ? ZR_PASSWORD : ZR_CORRUPT;
    }
    // Recorded so that the reader's destructor or CloseOpenEntry closes the entry if the loop is
    // left some other way.
    r.openEntry = index;
    if (!r.buffer) r.buffer.reset(new uint8_t[16384]);
    uint32_t result = ZR_OK;
    uint64_t total = 0;
    for (;;) {
        int n = unzReadCurrentFile(r.archive, r.buffer.get(), 16384);
        if (n < 0) {
            result = e.encrypted ? ZR_PASSWORD : ZR_FLATE;
            break;
        }
        if (n == 0) {
            if (total != e.uncompressed) result = ZR_FLATE;
            break;
        }
        total += static_cast<uint64_t>(n);
        // Stops as soon as the output exceeds the declared size or the cap, without waiting for
        // the stream to end.
        if (total > e.uncompressed || (cap && total > cap)) {
            result = ZR_FLATE;
            break;
        }
        if (!WriteAll(out, r.buffer.get(), static_cast<size_t>(n))) {
            result = ZR_WRITE;
            break;
        }
    }
    int closed = unzCloseCurrentFile(r.archive);
    r.openEntry = -1;
    // The close's own result is used only when everything else succeeded. minizip reports a CRC
    // mismatch at close, after the whole entry has been read.
    if (result == ZR_OK && closed != UNZ_OK) result = e.encrypted ? ZR_PASSWORD : ZR_FLATE;
    return result;
}

// Makes `leaf` in `dir`, fills it with `body`, and gives it the entry's
// times; on failure no partial file stays behind.
template <typename Body>
uint32_t WriteEntryFile(int dir, const std::string& leaf, const ZipEntryInfo& info, Body body) {
    // The output is created with the entry's permission bits. Times are applied only to a complete
    // file, and a failed body leaves no file behind.
    Fd out(CreateOutput(dir, leaf, OutputMode(info)));
    if (out.fd < 0) return ZR_NOFILE;
    const uint32_t result = body(out.fd);
    if (result == ZR_OK) {
        timespec times[2] = {ToTimespec(info.accessTime), ToTimespec(info.modificationTime)};
        futimens(out.fd, times);  // Linux keeps no creation time
    } else {
        unlinkat(dir, leaf.c_str(), 0);
    }
    return result;
}

}  // namespace

uint32_t UnzipZipEntry(ZipHandle* handle, int index, const char* target) {
    if (uint32_t r = CheckHandle(handle)) return SetResult(r);
    ZipReader& r = *handle->reader;
    // Runs before the argument checks, so even a refused call leaves no entry open.
    CloseOpenEntry(r);
    if (index < 0 || static_cast<uint64_t>(index) >= r.count || !target) return SetResult(ZR_ARGS);
    ZipEntryInfo info;
    // Fills `r.current`. It is copied at once because later calls can replace it.
    if (uint32_t e = GetZipEntry(handle, index, &info)) return SetResult(e);
    const EntryRecord entry = r.current;
    const bool direct = IsDirect(r, entry);
    if (!direct && !MoveTo(r, index)) return SetResult(ZR_CORRUPT);  // the record may have come from the cache
    const std::string relative = updater::ConfinedName(target);
    if (relative.empty()) return SetResult(ZR_ARGS);
    // Link entries are refused with ZR_NOFILE and never created.
    if (info.isSymlink) return SetResult(ZR_NOFILE);

    // Opened for each call from the base folder's path. Folders and files are then reached only
    // relative to this descriptor.
    Fd base(open(r.baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) return SetResult(ZR_NOFILE);
    const std::vector<std::string> parts = SplitPath(relative);
    if (info.isDirectory) {
        // A folder entry only makes its folders. It creates no file and gets no times.
        Fd dir(OpenFolders(base.fd, parts, parts.size()));
        return SetResult(dir.fd >= 0 ? ZR_OK : ZR_NOFILE);
    }
    Fd dir(OpenFolders(base.fd, parts, parts.size() - 1));
    if (dir.fd < 0) return SetResult(ZR_NOFILE);
    // An encrypted entry fails without a password before any output file is created.
    if (entry.encrypted && !r.hasPassword) return SetResult(ZR_PASSWORD);
    const uint64_t cap = g_outputCap.load();
    if (direct) {
        return SetResult(WriteEntryFile(dir.fd, parts.back(), info,
                                        [&](int out) { return UnpackDirect(r.source, entry, out, cap, r.scratch); }));
    }
    return SetResult(WriteEntryFile(dir.fd, parts.back(), info,
                                    [&](int out) { return UnpackThroughReader(r, index, entry, out, cap); }));
}

namespace {

// `position` ties the work back to the caller's job, whose result and `ran` fields it fills in.
struct BatchJob {
    size_t position;  // in the caller's jobs
    EntryRecord entry;
    std::vector<std::string> parts;
};

// The jobs of one target, run in order on one thread.
struct BatchGroup {
    // All jobs that share one confined target, kept in their order in the caller's list.
    std::vector<BatchJob> jobs;
};

// Whether some job's target is a folder on another job's path (a file
// "a" beside "a/b"): then the outcome depends on the order, and the batch
// runs one by one.
bool TargetsCross(const std::vector<BatchGroup>& groups) {
    std::unordered_set<std::string> files, folders;
    for (const BatchGroup& g : groups) {
        const BatchJob& j = g.jobs.front();
        std::string path;
        for (size_t i = 0; i < j.parts.size(); ++i) {
            path += (i ? "/" : "") + j.parts[i];
            if (i + 1 < j.parts.size() || j.entry.info.isDirectory)
                folders.insert(path);
            else
                files.insert(path);
        }
    }
    for (const std::string& f : files)
        if (folders.count(f)) return true;
    return false;
}

// One thread's share of a batch: groups taken in order until none is left
// or a group starts after the first failure seen.
void RunBatchGroups(const Source& src, int base, std::vector<BatchGroup>& groups, std::vector<updater::ZipJob>& jobs,
                    std::atomic<size_t>& next, std::atomic<size_t>& firstFailure, uint64_t cap) {
    DirectScratch scratch;
    std::string openFolder;  // the folder `folder` holds, relative to the base
    Fd folder(-1);
    for (;;) {
        // Groups are handed out one at a time through `next`, so each group runs on exactly one
        // thread.
        const size_t g = next.fetch_add(1);
        // Groups are made in the order of their first job. A group that begins after the earliest
        // failure known so far is skipped. Groups that begin earlier still run, so the final
        // minimum is the earliest failing job.
        if (g >= groups.size() || groups[g].jobs.front().position > firstFailure.load()) return;
        for (const BatchJob& j : groups[g].jobs) {
            updater::ZipJob& job = jobs[j.position];
            const ZipEntryInfo& info = j.entry.info;
            if (info.isDirectory) {
                Fd dir(OpenFolders(base, j.parts, j.parts.size()));
                job.result = dir.fd >= 0 ? ZR_OK : ZR_NOFILE;
            } else {
                std::string parent;
                for (size_t i = 0; i + 1 < j.parts.size(); ++i) parent += j.parts[i] + "/";
                // The parent folder's descriptor is kept while consecutive jobs share that folder,
                // which saves reopening the path for each file.
                if (folder.fd < 0 || parent != openFolder) {
                    folder.Reset(OpenFolders(base, j.parts, j.parts.size() - 1));
                    openFolder = parent;
                }
                job.result = folder.fd < 0 ? ZR_NOFILE : WriteEntryFile(folder.fd, j.parts.back(), info, [&](int out) {
                    return UnpackDirect(src, j.entry, out, cap, scratch);
                });
            }
            job.ran = true;
            // A failing job marked mayFail neither stops its group nor counts as the batch's
            // failure.
            if (job.result != ZR_OK && !job.mayFail) {
                size_t seen = firstFailure.load();
                // A compare-and-swap loop that only ever lowers firstFailure, so concurrent
                // failures leave the smallest position.
                while (j.position < seen && !firstFailure.compare_exchange_weak(seen, j.position)) {
                }
                // The rest of this group is left unrun, as the one-by-one path would leave it.
                break;
            }
        }
    }
}

}  // namespace

// Returns -1 when every job that matters succeeded. Otherwise it returns the position, in `jobs`,
// of the first failing job that is not marked mayFail, and ZipLastError gives that job's result.
int updater::UnzipZipEntries(ZipHandle* handle, std::vector<ZipJob>& jobs, unsigned threads) {
    auto oneByOne = [&] {
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs[i].result = UnzipZipEntry(handle, jobs[i].index, jobs[i].target.c_str());
            jobs[i].ran = true;
            if (jobs[i].result != ZR_OK && !jobs[i].mayFail) return static_cast<int>(i);
        }
        SetResult(ZR_OK);
        return -1;
    };
    // With fewer than two threads or jobs, or with a bad handle, the jobs run one by one. That
    // path reports the error itself.
    if (threads < 2 || jobs.size() < 2 || CheckHandle(handle) != ZR_OK) return oneByOne();
    ZipReader& r = *handle->reader;
    // Every job must be a direct entry with an acceptable target; anything
    // else fails or needs minizip's one reader, and runs one by one.
    std::vector<BatchGroup> groups;
    std::unordered_map<std::string, size_t> groupOf;
    for (size_t i = 0; i < jobs.size(); ++i) {
        ZipEntryInfo info;
        // Looking each entry up here also fills the reader's records, so the workers need nothing
        // more from minizip.
        if (jobs[i].index < 0 || GetZipEntry(handle, jobs[i].index, &info) != ZR_OK) return oneByOne();
        const EntryRecord& entry = r.current;
        const std::string relative = updater::ConfinedName(jobs[i].target);
        if (!IsDirect(r, entry) || relative.empty() || info.isSymlink) return oneByOne();
        // Keyed by the confined target, so that every job writing one path lands in one group and
        // runs in order.
        auto [it, added] = groupOf.emplace(relative, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].jobs.push_back({i, entry, SplitPath(relative)});
    }
    if (TargetsCross(groups)) return oneByOne();
    Fd base(open(r.baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) return oneByOne();

    // Cleared first, so the caller can tell which jobs the batch reached, since a failure can
    // leave some jobs unrun.
    for (updater::ZipJob& job : jobs) job.ran = false;
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFailure{SIZE_MAX};
    const uint64_t cap = g_outputCap.load();
    auto work = [&] { RunBatchGroups(r.source, base.fd, groups, jobs, next, firstFailure, cap); };
    std::vector<std::thread> helpers;
    // The calling thread is one of the workers, hence the minus one. Example: 4 threads and 2
    // groups start 1 helper. A helper that cannot be started only means fewer workers.
    const size_t helperCount = std::min<size_t>(threads, groups.size()) - 1;
    for (size_t i = 0; i < helperCount; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the work is the same
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    const size_t failed = firstFailure.load();
    if (failed == SIZE_MAX) {
        SetResult(ZR_OK);
        return -1;
    }
    // The earliest failing job has run, so its result is set.
    SetResult(jobs[failed].result);
    return static_cast<int>(failed);
}

// Deleting the reader closes any open entry and the archive, along with an fd or mapping that the
// reader made. The handle is invalid afterwards.
uint32_t CloseZipFile(ZipHandle* handle) {
    if (!handle) return SetResult(ZR_ARGS);
    if (handle->kind != 1) return SetResult(ZR_NOTOPEN);
    delete handle->reader;
    delete handle;
    return SetResult(ZR_OK);
}

// Gives the result of the most recent call from any handle or thread, not necessarily this
// caller's.
uint32_t ZipLastError() { return g_lastError.load(); }

namespace updater {

// Repeats until nothing changes: it drops a drive prefix, leading separators, and everything up to
// and including the first "/../". Example: "C:\x/../y" becomes "\x/../y", then "x/../y", then "y".
// A ".." that is not between two separators stays, and ConfinedName rejects it.
std::string SanitiseZipName(std::string name) {
    for (bool changed = true; changed;) {
        changed = false;
        if (name.size() >= 2 && name[1] == ':') {
            name.erase(0, 2);
            changed = true;
            continue;
        }
        if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            changed = true;
            continue;
        }
        for (size_t i = 0; i + 4 <= name.size(); ++i) {
            if (IsSeparator(name[i]) && name[i + 1] == '.' && name[i + 2] == '.' && IsSeparator(name[i + 3])) {
                name.erase(0, i + 4);
                changed = true;
                break;
            }
        }
    }
    return name;
}

// An empty result means the name is refused. An accepted name comes back with every separator made
// a slash.
std::string ConfinedName(const std::string& sanitised) {
    if (sanitised.empty() || sanitised.size() >= kZipNameMax) return {};
    std::string name = sanitised;
    // Only one trailing separator is dropped. Any other one makes an empty part, which is refused
    // below.
    if (IsSeparator(name.back())) name.pop_back();  // a directory entry's trailing separator
    if (name.empty()) return {};
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string part = name.substr(start, end - start);
        // Example: "a\b/" gives "a/b". Text such as "a//b", "./a" or "c:x" gives an empty result.
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return {};
        if (!out.empty()) out += '/';
        out += part;
        start = end + 1;
    }
    return out;
}

// Zero removes the limit. The value is read at the start of each later unpack or batch.
void SetZipOutputCap(uint64_t bytes) { g_outputCap.store(bytes); }

}  // namespace updater
