// Format dispatch: every way of reading an image into a ZImage or writing
// one out picks its codec here (ImageCodecTable) by format id.
//
// A codec object lives on the heap for one call only and is destroyed on
// every path. Decoding hands it a copy of this image's information block
// (frame, quality, codec options, escape) and takes over its result only on
// success; encoding lets it share this image's pixels as a ghost, which it
// only reads.
#include "image/ZImage.h"

#include "image/ImageCodecTable.h"
#include "image/ZImgIOFile.h"
#include "image/ZImgMemFile.h"
#include "platform/File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDecodeUnknown[] = "Decode: Unknown or wrong format";
const char kEncodeUnknown[] = "Encode: Unknown format";
const char kMultiUnsupported[] = "Multipage Encode, Unsupported operation for this format";

}  // namespace

// ---- loading constructors ------------------------------------------------------

ZImage::ZImage(const char* filename, DWORD imagetype) {
    Startup(imagetype);
    Load(filename, imagetype);
}

ZImage::ZImage(FILE* stream, DWORD imagetype) {
    Startup(imagetype);
    Decode(stream, imagetype);
}

ZImage::ZImage(ZImgFile* stream, DWORD imagetype) {
    Startup(imagetype);
    Decode(stream, imagetype);
}

ZImage::ZImage(BYTE* buffer, DWORD size, DWORD imagetype) {
    Startup(imagetype);
    Decode(buffer, size, imagetype);
}

// ---- decoding ------------------------------------------------------------------

bool ZImage::Decode(ZImgFile* hFile, DWORD imagetype) {
    if (hFile == nullptr) return false;

    // One try with one codec: true when the image now holds its result.
    auto tryCodec = [this, hFile](const ImageCodec& codec, DWORD id, bool keepFailure) -> bool {
        try {
            std::unique_ptr<ZImage> c = codec.create(id);
            c->CopyInfo(*this);
            if (codec.decode(*c, hFile, id)) return Transfer(*c);
            if (keepFailure) {
                SetLastError(c->GetLastError());
                if (codec.reportsFrames) info.nNumFrames = c->info.nNumFrames;
            }
        } catch (const std::exception& e) {
            // Codecs report through their text; only an allocation can throw.
            if (keepFailure) SetLastError(e.what());
        }
        return false;
    };

    if (imagetype == ZIMAGE_FORMAT_UNKNOWN) {
        const long start = hFile->Tell();
        for (size_t i = 0; i < ImageCodecRetryCount(); ++i) {
            if (tryCodec(ImageCodecRetryAt(i), ZIMAGE_FORMAT_UNKNOWN, false)) return true;
            hFile->Seek(start, SEEK_SET);
        }
        SetLastError(kDecodeUnknown);
        return false;
    }

    const ImageCodec* codec = FindImageCodec(imagetype);
    if (codec == nullptr) {
        SetLastError(kDecodeUnknown);
        return false;
    }
    return tryCodec(*codec, imagetype, true);
}

bool ZImage::Decode(FILE* hFile, DWORD imagetype) {
    if (hFile == nullptr) return Decode(static_cast<ZImgFile*>(nullptr), imagetype);
    ZImgIOFile file(hFile);
    return Decode(&file, imagetype);
}

bool ZImage::Decode(BYTE* buffer, DWORD size, DWORD imagetype) {
    if (buffer == nullptr) return false;
    ZImgMemFile file(buffer, size);
    return Decode(&file, imagetype);
}

// ---- encoding ------------------------------------------------------------------

bool ZImage::Encode(ZImgFile* hFile, DWORD imagetype) {
    const ImageCodec* codec = imagetype == ZIMAGE_FORMAT_UNKNOWN ? nullptr : FindImageCodec(imagetype);
    if (codec == nullptr || codec->encode == nullptr) {
        SetLastError(kEncodeUnknown);
        return false;
    }
    try {
        std::unique_ptr<ZImage> c = codec->create(imagetype);
        c->Ghost(this);
        if (codec->encode(*c, hFile, imagetype)) return true;
        SetLastError(c->GetLastError());
    } catch (const std::exception& e) {
        SetLastError(e.what());
    }
    return false;
}

bool ZImage::Encode(FILE* hFile, DWORD imagetype) {
    if (hFile == nullptr) return Encode(static_cast<ZImgFile*>(nullptr), imagetype);
    ZImgIOFile file(hFile);
    return Encode(&file, imagetype);
}

bool ZImage::Encode(BYTE*& buffer, long& size, DWORD imagetype) {
    if (buffer != nullptr) return false;
    ZImgMemFile file;
    if (!file.Open()) return false;
    if (!Encode(&file, imagetype)) return false;  // the stream frees its block
    size = file.Size();
    buffer = file.GetBuffer(true);
    return true;
}

bool ZImage::Encode(ZImgFile* hFile, ZImage** pImages, int pagecount, DWORD imagetype) {
    const ImageCodec* codec = imagetype == ZIMAGE_FORMAT_UNKNOWN ? nullptr : FindImageCodec(imagetype);
    if (codec == nullptr || codec->encodeMany == nullptr) {
        SetLastError(kMultiUnsupported);
        return false;
    }
    try {
        std::unique_ptr<ZImage> c = codec->create(imagetype);
        c->Ghost(this);
        if (codec->encodeMany(*c, hFile, pImages, pagecount)) return true;
        SetLastError(c->GetLastError());
    } catch (const std::exception& e) {
        SetLastError(e.what());
    }
    return false;
}

bool ZImage::Encode(FILE* hFile, ZImage** pImages, int pagecount, DWORD imagetype) {
    if (hFile == nullptr) return Encode(static_cast<ZImgFile*>(nullptr), pImages, pagecount, imagetype);
    ZImgIOFile file(hFile);
    return Encode(&file, pImages, pagecount, imagetype);
}

// ---- files ---------------------------------------------------------------------

bool ZImage::Load(const char* filename, DWORD imagetype) {
    if (filename == nullptr) return false;
    const std::string path = platform::MapPath(filename);

    if (imagetype >= 1 && imagetype < CMAX_IMAGE_FORMATS) {
        ZImgIOFile file;
        if (!file.Open(path.c_str(), "rb")) return false;
        if (Decode(&file, imagetype)) return true;
    }
    // The format asked for failed: try every decoder, but report the first
    // failure when they all fail too.
    char kept[sizeof info.szLastError];
    std::memcpy(kept, info.szLastError, sizeof kept);
    ZImgIOFile file;
    if (!file.Open(path.c_str(), "rb")) return false;
    const bool ok = Decode(&file, ZIMAGE_FORMAT_UNKNOWN);
    if (!ok && imagetype != ZIMAGE_FORMAT_UNKNOWN) std::memcpy(info.szLastError, kept, sizeof kept);
    return ok;
}

bool ZImage::Save(const char* filename, DWORD imagetype) {
    if (filename == nullptr || *filename == '\0') return false;
    // The picture is written beside the target and moved over it only when
    // complete, so a failed save leaves an existing file as it was.
    const std::string path = platform::MapPath(filename);
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    struct stat st;
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    fchmod(fd, mode);
    FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok;
    {
        ZImgIOFile file(fp);
        ok = Encode(&file, imagetype);
    }
    if (fclose(fp) != 0 && ok) {
        SetLastError("Save: the file could not be written");
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        SetLastError("Save: the file could not be replaced");
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}
