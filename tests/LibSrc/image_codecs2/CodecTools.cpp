/*
 * Runs outside decoders as oracles and reads what they produce. Each program gets /dev/null for
 * input and errors and writes a temporary PAM or PNM file, named from the process id and a
 * counter. ParsePnm turns that file into Pixels, and the file is then removed. Compare reads the
 * ZImage through ImagePixel, which maps top-down rows onto the image's bottom-up ones, and reports
 * the first pixel off by more than the tolerance. The Make functions fill test images, and
 * FailingFile is a write-only memory stream that refuses writes past a limit.
 */
#include "CodecTools.h"

#include "support/Process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec2 {

bool Run(const std::vector<std::string>& argv, int timeoutSeconds, const std::string& stdoutPath)
{
    // The program is spawned only when /dev/null and, if requested, the output file both opened.
    // Without an output file, stdout also goes to /dev/null. The parent closes its copies either
    // way. WaitExit takes milliseconds, and success needs a started child that exits with 0.
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int out =
        stdoutPath.empty() ? -1 : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = 0;
    if (nothing >= 0 && (stdoutPath.empty() || out >= 0)) {
        testsupport::SpawnOptions options;
        options.stdinFd = nothing;
        options.stdoutFd = out >= 0 ? out : nothing;
        options.stderrFd = nothing;
        pid = testsupport::Spawn(argv, options);
    }
    if (nothing >= 0)
        close(nothing);
    if (out >= 0)
        close(out);
    // A program that hangs is killed, never waited on.
    return pid > 0 && testsupport::WaitExit(pid, timeoutSeconds * 1000, false) == 0;
}

namespace {

std::string TempName(const std::string& ext)
{
    // The counter keeps names unique within the process and the pid keeps them apart across
    // processes, e.g. oracle_4242_3.pam. The name is relative, so the file lands in the current
    // directory.
    static int counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, "oracle_%d_%d.%s", static_cast<int>(getpid()), ++counter, ext.c_str());
    return name;
}

bool DecodeTo(const std::vector<std::string>& argv, const std::string& out, Pixels* px)
{
    // The output file is removed whether the run or the parse failed. ParsePnm runs only after a
    // successful run.
    const bool ok = Run(argv) && ParsePnm(ReadFile(out), px);
    unlink(out.c_str());
    return ok;
}

} // namespace

bool MagickDecode(const std::string& path, Pixels* out)
{
    const std::string pam = TempName("pam");
    // The pam: prefix fixes the output format. The options apply the orientation, convert to sRGB
    // and force 8 bits per channel.
    return DecodeTo({"/usr/bin/convert", path, "-auto-orient", "-colorspace", "sRGB", "-depth", "8", "pam:" + pam}, pam,
                    out);
}

bool TiffRgbaDecode(const std::string& path, Pixels* out)
{
    const std::string rgba = TempName("tif");
    // tiff2rgba rewrites the input as an RGBA TIFF, which ImageMagick then decodes. The
    // intermediate file is removed either way.
    const bool ok = Run({"/usr/bin/tiff2rgba", path, rgba}) && MagickDecode(rgba, out);
    unlink(rgba.c_str());
    return ok;
}

bool OpjDecode(const std::string& path, const std::string& ext, Pixels* out)
{
    const std::string file = TempName(ext);
    // opj_decompress chooses its output format from the file's extension, hence `ext`.
    return DecodeTo({"/usr/bin/opj_decompress", "-i", path, "-o", file}, file, out);
}

bool NetpbmDecode(const std::string& tool, const std::string& path, Pixels* out)
{
    // netpbm converters write to standard output.
    const std::string pnm = TempName("pnm");
    const bool ok = Run({"/usr/bin/" + tool, path}, 60, pnm) && ParsePnm(ReadFile(pnm), out);
    unlink(pnm.c_str());
    return ok;
}

void ImagePixel(ZImage& img, int x, int yFromTop, uint8_t rgba[4])
{
    // Rows are stored bottom-up, so yFromTop 0 is row height - 1.
    const long y = static_cast<long>(img.GetHeight()) - 1 - yFromTop;
    const RGBQUAD c = img.GetPixelColor(x, y, false);
    rgba[0] = c.rgbRed;
    rgba[1] = c.rgbGreen;
    rgba[2] = c.rgbBlue;
    rgba[3] = img.AlphaIsValid() ? img.AlphaGet(x, y) : 255;
}

std::string Compare(ZImage& img, const Pixels& ref, int tolerance, bool alpha)
{
    if (!img.IsValid())
        return "image not valid: " + std::string(img.GetLastError());
    if (static_cast<int>(img.GetWidth()) != ref.width || static_cast<int>(img.GetHeight()) != ref.height) {
        std::ostringstream s;
        s << "size " << img.GetWidth() << "x" << img.GetHeight() << " vs " << ref.width << "x" << ref.height;
        return s.str();
    }
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            uint8_t a[4], b[4];
            ImagePixel(img, x, y, a);
            ref.Get(x, y, b);
            // A pixel nobody sees has no colour to compare.
            const int first = alpha && a[3] == 0 && b[3] == 0 ? 3 : 0;
            // With alpha, pixels transparent in both images start at channel 3, so only alpha is
            // compared. Without alpha, only channels 0..2 are compared. For example, at tolerance
            // 2, values 100 and 103 fail.
            for (int c = first; c < (alpha ? 4 : 3); ++c)
                if (std::abs(int(a[c]) - int(b[c])) > tolerance) {
                    std::ostringstream s;
                    s << "pixel (" << x << "," << y << ") channel " << c << ": " << int(a[c]) << " vs "
                      << int(b[c]);
                    return s.str();
                }
        }
    return "";
}

void MakeRgb(ZImage& img, DWORD w, DWORD h)
{
    img.Create(w, h, 24, 0);
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x) {
            RGBQUAD c;
            // The guard keeps a 1-pixel-wide image from dividing by zero. For w = 64, this channel
            // runs 0..255, with x = 63 giving 255.
            c.rgbRed = static_cast<BYTE>(x * 255 / (w > 1 ? w - 1 : 1));
            c.rgbGreen = static_cast<BYTE>(y * 255 / (h > 1 ? h - 1 : 1));
            c.rgbBlue = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
            c.rgbReserved = 0;
            img.SetPixelColor(static_cast<long>(x), static_cast<long>(y), c);
        }
}

void MakeGrey(ZImage& img, DWORD w, DWORD h)
{
    img.Create(w, h, 8, 0);
    img.SetGrayPalette();
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x)
            img.SetPixelIndex(static_cast<long>(x), static_cast<long>(y), static_cast<BYTE>((x * 9 + y * 31) & 0xFF));
}

void MakeIndexed(ZImage& img, DWORD w, DWORD h, DWORD bpp)
{
    img.Create(w, h, bpp, 0);
    const DWORD n = img.GetNumColors();
    for (DWORD i = 0; i < n; ++i)
        img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i * 11),
                            static_cast<BYTE>(i * 5 + 3));
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x)
            img.SetPixelIndex(static_cast<long>(x), static_cast<long>(y), static_cast<BYTE>((x + 3 * y) % n));
}

size_t FailingFile::Write(const void* buffer, size_t size, size_t count)
{
    // A write either fits wholly within the limit or stores nothing and returns 0. For example, at
    // limit 10 and position 8, a 4-byte write reaches 12 > 10 and is refused. Writing past the end
    // grows the buffer and zero-fills any gap left by Seek.
    const size_t bytes = size * count;
    if (size == 0 || size_t(m_pos) + bytes > m_limit)
        return 0;
    if (m_data.size() < size_t(m_pos) + bytes)
        m_data.resize(size_t(m_pos) + bytes);
    std::memcpy(m_data.data() + m_pos, buffer, bytes);
    m_pos += static_cast<long>(bytes);
    return count;
}

bool FailingFile::Seek(long offset, int origin)
{
    // SEEK_END counts from the bytes written so far. A target before 0 is refused, but one past
    // the end is allowed.
    long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? m_pos : static_cast<long>(m_data.size());
    if (base + offset < 0)
        return false;
    m_pos = base + offset;
    return true;
}

} // namespace codec2
