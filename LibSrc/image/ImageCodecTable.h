// The codecs the format dispatch (ZImage::Decode/Encode) can pick, by
// format id. A format whose codec is not built has no entry: the dispatch
// then answers as for an unknown format. Adding a codec is one entry in
// ImageCodecTable.cpp: its ids, its place in the format-0 retry, and the
// functions that make it and run it.
#pragma once

#include "image/ZImage.h"

#include <cstddef>
#include <memory>

struct ImageCodec {
    DWORD firstId;
    DWORD lastId;
    // Position in the retry over every decoder (format 0), lowest first;
    // kNotRetried keeps a codec out of it (a decoder too risky to run on a
    // stream of unknown origin).
    int retryRank;
    // A failed decode still tells the caller how many frames or pages the
    // stream holds.
    bool reportsFrames;
    // A new codec object of format `id` (0 in the retry).
    std::unique_ptr<ZImage> (*create)(DWORD id);
    bool (*decode)(ZImage& codec, ZImgFile* file, DWORD id);
    // Null for a format that is only read.
    bool (*encode)(ZImage& codec, ZImgFile* file, DWORD id);
    // Null for a format that holds one image per stream.
    bool (*encodeMany)(ZImage& codec, ZImgFile* file, ZImage** images, int count);
};

constexpr int kNotRetried = -1;

// The codec for format id `id`, or null when none is built.
const ImageCodec* FindImageCodec(DWORD id);

// The codecs of the format-0 retry, in the order they are tried.
size_t ImageCodecRetryCount();
const ImageCodec& ImageCodecRetryAt(size_t index);
