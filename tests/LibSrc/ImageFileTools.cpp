/*
 * Loads fixtures and scratch files as whole byte vectors and passes a fixture to ZImage::Decode.
 * It also parses binary PNM/PAM output into Pixels, so decoded results can be compared pixel by
 * pixel. ParsePnm reads the header through Token and SizeTokens, which advance one shared byte
 * position, then copies the raw samples into Pixels::data. Pixels::Get scales samples of any depth
 * to 8-bit RGBA. ParsePnm writes *out only on a path that returns true, so a failed parse leaves
 * the caller's Pixels as it was.
 */
#include "ImageFileTools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace imagefiles {

std::string FixturePath(const std::string& name)
{
    // No existence check is made here, so a missing fixture only shows up later as an empty read.
    return std::string(OSTREL_TEST_DIR) + "/fixtures/" + name;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves the stream failed, so the two iterators compare equal at
    // once and the result is empty, the same as for an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // True only if opening and writing both left the stream in a good state.
    return static_cast<bool>(out);
}

Bytes Fixture(const std::string& name)
{
    return ReadFile(FixturePath(name));
}

bool DecodeFixture(ZImage& img, const std::string& name, DWORD id)
{
    Bytes data = Fixture(name);
    // An empty vector covers both a missing fixture and an empty file, and it is refused before
    // data.data() of an empty vector reaches Decode.
    if (data.empty())
        return false;
    return img.Decode(data.data(), static_cast<DWORD>(data.size()), id);
}

void Pixels::Get(int x, int y, uint8_t rgba[4]) const
{
    // Samples are stored row by row with channels samples per pixel, so pixel (x, y) starts at
    // (y*width + x)*channels; there is no bounds check.
    const uint16_t* p = &data[(size_t(y) * width + x) * channels];
    // Rounds to the nearest value: with maxval 65535, v = 32768 gives (32768*255 + 32767)/65535 =
    // 128; with maxval 1, v = 1 gives 255.
    auto to8 = [this](uint16_t v) { return static_cast<uint8_t>((uint32_t(v) * 255 + maxval / 2) / maxval); };
    // One or two channels are grey or grey plus alpha; the grey value fills red, green and blue,
    // and a missing alpha is opaque.
    if (channels <= 2) {
        rgba[0] = rgba[1] = rgba[2] = to8(p[0]);
        rgba[3] = channels == 2 ? to8(p[1]) : 255;
    } else {
        rgba[0] = to8(p[0]);
        rgba[1] = to8(p[1]);
        rgba[2] = to8(p[2]);
        rgba[3] = channels == 4 ? to8(p[3]) : 255;
    }
}

namespace {

// Reads the next header token of a PNM file, skipping comments.
bool Token(const Bytes& f, size_t& pos, std::string& out)
{
    // Returns false when only whitespace or comments remain; pos stops on the whitespace byte
    // after the token, which callers step over before binary data.
    out.clear();
    while (pos < f.size()) {
        if (f[pos] == '#') {
            // The comment's newline is left in place and then skipped as whitespace by the next
            // pass.
            while (pos < f.size() && f[pos] != '\n')
                ++pos;
        } else if (isspace(f[pos])) {
            ++pos;
        } else {
            break;
        }
    }
    while (pos < f.size() && !isspace(f[pos]))
        out.push_back(static_cast<char>(f[pos++]));
    return !out.empty();
}

// Reads the width and height tokens of a PNM header.
bool SizeTokens(const Bytes& f, size_t& pos, Pixels* p)
{
    std::string t;
    if (!Token(f, pos, t))
        return false;
    // atoi gives 0 for text that is not a number, which the later width and height checks refuse.
    p->width = atoi(t.c_str());
    if (!Token(f, pos, t))
        return false;
    p->height = atoi(t.c_str());
    return true;
}

} // namespace

bool ParsePnm(const Bytes& f, Pixels* out)
{
    size_t pos = 0;
    std::string magic, t;
    if (!Token(f, pos, magic))
        return false;
    Pixels p;
    if (magic == "P4") {
        // Bitmaps: a set bit is black.
        p.channels = 1;
        p.maxval = 1;
        if (!SizeTokens(f, pos, &p))
            return false;
        // Steps over the single whitespace byte that ends the header; P4 has no maxval token, so
        // the raster starts here.
        ++pos;
        // Each row is padded to a whole byte: width 10 takes (10+7)/8 = 2 bytes.
        const size_t rowBytes = (size_t(p.width) + 7) / 8;
        if (p.width <= 0 || p.height <= 0 || f.size() < pos + rowBytes * p.height)
            return false;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.data.push_back((f[pos + y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 1);
        *out = std::move(p);
        return true;
    }
    if (magic == "P5" || magic == "P6") {
        p.channels = magic == "P5" ? 1 : 3;
        if (!SizeTokens(f, pos, &p))
            return false;
        if (!Token(f, pos, t))
            return false;
        p.maxval = atoi(t.c_str());
        // Skips the one whitespace byte after maxval that separates the header from the raster.
        ++pos;
    } else if (magic == "P7") {
        // The PAM header is a series of KEY value pairs up to ENDHDR; unknown keys consume one
        // value token and are otherwise ignored.
        for (;;) {
            if (!Token(f, pos, t))
                return false;
            if (t == "ENDHDR")
                break;
            std::string v;
            // The TUPLTYPE value may hold several words, so the rest of its line is skipped
            // instead of being read as one token.
            if (t == "TUPLTYPE") {
                while (pos < f.size() && f[pos] != '\n')
                    ++pos;
                continue;
            }
            if (!Token(f, pos, v))
                return false;
            if (t == "WIDTH")
                p.width = atoi(v.c_str());
            else if (t == "HEIGHT")
                p.height = atoi(v.c_str());
            else if (t == "DEPTH")
                p.channels = atoi(v.c_str());
            else if (t == "MAXVAL")
                p.maxval = atoi(v.c_str());
        }
        ++pos;
    } else {
        return false;
    }
    // These checks are shared by P5, P6 and P7; channels 1 to 4 are exactly the layouts that Get
    // handles.
    if (p.width <= 0 || p.height <= 0 || p.channels < 1 || p.channels > 4 || p.maxval < 1 || p.maxval > 65535)
        return false;
    const size_t n = size_t(p.width) * p.height * p.channels;
    // Samples above 255 take two bytes, most significant first: bytes 0x03 0xE8 give 1000.
    const size_t bytes = p.maxval > 255 ? 2 : 1;
    // The whole raster must be present; any bytes after it are ignored.
    if (f.size() < pos + n * bytes)
        return false;
    p.data.resize(n);
    for (size_t i = 0; i < n; ++i)
        p.data[i] = bytes == 2 ? static_cast<uint16_t>(f[pos + 2 * i] << 8 | f[pos + 2 * i + 1]) : f[pos + i];
    *out = std::move(p);
    return true;
}

}  // namespace imagefiles
