/*
 * Helpers shared by the codec tests: they find external tools, run them with input and output
 * through pipes under a deadline, and turn their PNM or PAM output into Pixels. ConvertDecode and
 * DjpegDecode chain ToolPath, RunTool and ParsePnm, returning false when a tool is missing or
 * fails so callers can skip. ComparePixels and Difference read each ZImage pixel top-down through
 * ImagePixel, which folds every kind of transparency into one alpha value. MakePattern,
 * EncodeToBytes and Snapshot build pictures, encode them to memory and serialise their full state
 * for before-and-after checks.
 */
#include "ImageTestTools.h"

#include "support/Process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imgtest {

// Looks in /usr/bin first, then in each non-empty PATH entry in order. Returns the first
// executable match, or "" when none is found or PATH is unset.
std::string ToolPath(const std::string& name)
{
    std::string first = "/usr/bin/" + name;
    if (access(first.c_str(), X_OK) == 0)
        return first;
    const char* path = getenv("PATH");
    if (path == nullptr)
        return "";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Runs argv with input on its stdin and collects its stdout in out, giving up after
// timeoutSeconds. Returns true only when the child ends in time and WaitExit reports status 0.
bool RunTool(const std::vector<std::string>& argv, Bytes* out, const Bytes& input, int timeoutSeconds)
{
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    testsupport::SpawnOptions options;
    options.stdinFd = toChild[0];
    options.stdoutFd = fromChild[1];
    const pid_t pid = testsupport::Spawn(argv, options);
    // The parent drops its copies of the child's ends at once; while fromChild[1] stayed open
    // here, read would never see end of file.
    close(toChild[0]);
    close(fromChild[1]);
    if (pid <= 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    // Non-blocking ends let one loop both feed input and drain output. With blocking writes, a
    // child filling its output pipe while we still wrote its input would stall both sides.
    fcntl(toChild[1], F_SETFL, O_NONBLOCK);
    fcntl(fromChild[0], F_SETFL, O_NONBLOCK);
    // Ignoring SIGPIPE turns a write to a child that stopped reading into an EPIPE error, which
    // closes the input below, instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    int inFd = toChild[1];
    // With no input, the write end is closed at once so the child sees end of file on stdin.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    uint8_t buf[65536];
    for (;;) {
        pollfd fds[2];
        int n = 0;
        fds[n++] = {fromChild[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // poll waits at most the time left; an interrupted call just goes round again, while any
        // other failure ends the loop.
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        // fds[1] exists only while inFd is open. Partial writes advance written, EAGAIN retries on
        // a later pass, and another error or a finished write closes stdin.
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(inFd, input.data() + written, input.size() - written);
            if (w > 0)
                written += static_cast<size_t>(w);
            if (w < 0 && errno != EAGAIN) {
                close(inFd);
                inFd = -1;
            } else if (written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        // End of file, or a read error other than EAGAIN, ends the loop; EAGAIN only means no data
        // yet.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = read(fromChild[0], buf, sizeof buf);
            if (r > 0)
                out->insert(out->end(), buf, buf + r);
            else if (r == 0 || errno != EAGAIN)
                break;
        }
    }
    if (inFd >= 0)
        close(inFd);
    close(fromChild[0]);
    // On timeout the child is killed and reaped, and whatever output was already collected stays
    // in out.
    if (timedOut) {
        testsupport::KillAndReap(pid);
        return false;
    }
    return testsupport::WaitExit(pid) == 0;
}

// Decodes path with ImageMagick's convert, putting extra options before the output, and reads
// 8-bit PAM from its stdout.
bool ConvertDecode(const std::string& path, Pixels* out, const std::vector<std::string>& extra)
{
    std::string convert = ToolPath("convert");
    if (convert.empty())
        return false;
    std::vector<std::string> argv = {convert, path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-depth", "8", "pam:-"});
    Bytes pam;
    if (!RunTool(argv, &pam))
        return false;
    return ParsePnm(pam, out);
}

bool DjpegDecode(const std::string& path, Pixels* out, const std::vector<std::string>& extra)
{
    std::string djpeg = ToolPath("djpeg");
    if (djpeg.empty())
        return false;
    // djpeg -pnm writes the decoded JPEG to stdout as PNM; the extra options go before the file
    // name.
    std::vector<std::string> argv = {djpeg, "-pnm"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    Bytes pnm;
    if (!RunTool(argv, &pnm))
        return false;
    return ParsePnm(pnm, out);
}

// Reads pixel (x, yFromTop) as RGBA, flipping to ZImage's bottom-first rows: in a 10-row image,
// yFromTop 0 is row 9. Alpha comes from the first source present, in order: the alpha plane, the
// palette's alpha, then the transparent index or colour. Otherwise it is 255.
void ImagePixel(ZImage& img, int x, int yFromTop, uint8_t rgba[4])
{
    const long y = static_cast<long>(img.GetHeight()) - 1 - yFromTop;
    RGBQUAD c = img.GetPixelColor(x, y, false);
    rgba[0] = c.rgbRed;
    rgba[1] = c.rgbGreen;
    rgba[2] = c.rgbBlue;
    rgba[3] = 255;
    if (img.AlphaIsValid()) {
        rgba[3] = img.AlphaGet(x, y);
    } else if (img.IsIndexed() && img.AlphaPaletteIsEnabled()) {
        rgba[3] = img.GetPaletteColor(img.GetPixelIndex(x, y)).rgbReserved;
    } else if (img.GetTransIndex() >= 0) {
        if (img.IsIndexed()) {
            rgba[3] = img.GetPixelIndex(x, y) == img.GetTransIndex() ? 0 : 255;
        } else {
            RGBQUAD t = img.GetTransColor();
            rgba[3] = (t.rgbRed == c.rgbRed && t.rgbGreen == c.rgbGreen && t.rgbBlue == c.rgbBlue) ? 0 : 255;
        }
    }
}

// Returns "" when the sizes and every pixel agree within tolerance; otherwise it returns the text
// of the first mismatch, scanning rows from the top.
std::string ComparePixels(ZImage& img, const Pixels& ref, int tolerance, bool compareAlpha)
{
    std::ostringstream msg;
    if (!img.IsValid())
        return "image holds no pixels";
    if (static_cast<int>(img.GetWidth()) != ref.width || static_cast<int>(img.GetHeight()) != ref.height) {
        msg << "size " << img.GetWidth() << "x" << img.GetHeight() << " vs " << ref.width << "x" << ref.height;
        return msg.str();
    }
    // Alpha is compared only when asked for and when the reference has an alpha channel, that is 2
    // or 4 channels.
    const bool refAlpha = compareAlpha && (ref.channels == 2 || ref.channels == 4);
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            uint8_t a[4], b[4];
            ImagePixel(img, x, y, a);
            ref.Get(x, y, b);
            bool bad = false;
            if (refAlpha && std::abs(a[3] - b[3]) > tolerance)
                bad = true;
            // A fully transparent reference pixel shows no colour, so only its alpha is checked.
            const bool invisible = refAlpha && b[3] == 0;
            for (int c = 0; c < 3 && !invisible; ++c)
                if (std::abs(a[c] - b[c]) > tolerance)
                    bad = true;
            if (bad) {
                msg << "pixel (" << x << "," << y << " from top): ours rgba(" << int(a[0]) << "," << int(a[1])
                    << "," << int(a[2]) << "," << int(a[3]) << ") reference rgba(" << int(b[0]) << ","
                    << int(b[1]) << "," << int(b[2]) << "," << int(b[3]) << ")";
                return msg.str();
            }
        }
    }
    return "";
}

// Gives the mean and largest absolute difference over R, G and B of every pixel. A 2 x 1 image
// with one channel off by 6 gives a mean of 1.0 and a largest of 6. The loops use the reference
// size, so callers compare sizes first.
void Difference(ZImage& img, const Pixels& ref, double* mean, int* largest)
{
    double sum = 0;
    *largest = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            uint8_t a[4], b[4];
            ImagePixel(img, x, y, a);
            ref.Get(x, y, b);
            for (int c = 0; c < 3; ++c) {
                int d = std::abs(a[c] - b[c]);
                sum += d;
                *largest = d > *largest ? d : *largest;
            }
        }
    *mean = sum / (3.0 * ref.width * ref.height);
}

// Encode allocates the buffer, which is released here with free. A failed encode gives an empty
// vector, so callers test empty().
Bytes EncodeToBytes(ZImage& img, DWORD id)
{
    BYTE* buffer = nullptr;
    long size = 0;
    if (!img.Encode(buffer, size, id))
        return Bytes();
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Serialises what a codec could change: size, transparent index and colour, palette, pixel rows
// with their stride padding, and the alpha plane. Two snapshots are equal only when all of these
// agree.
Bytes Snapshot(ZImage& img)
{
    Bytes s;
    auto add = [&s](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        s.insert(s.end(), b, b + n);
    };
    const DWORD w = img.GetWidth(), h = img.GetHeight();
    add(&w, sizeof w);
    add(&h, sizeof h);
    const long trans = img.GetTransIndex();
    add(&trans, sizeof trans);
    RGBQUAD tc = img.GetTransColor();
    add(&tc, sizeof tc);
    if (img.GetPalette() != nullptr)
        add(img.GetPalette(), img.GetPaletteSize());
    if (img.IsValid())
        add(img.GetBits(0), size_t(img.GetEffWidth()) * h);
    if (img.AlphaIsValid())
        add(img.AlphaGetBits(), size_t(w) * h);
    return s;
}

// Builds a fixed picture. With 8 bits or fewer, the palette comes from fixed formulas and the
// indices mix x and y modulo the colour count. Above 8 bits, three bytes per pixel are written
// from ramps.
void MakePattern(ZImage& img, DWORD width, DWORD height, DWORD bpp)
{
    img.Create(width, height, bpp, 0);
    if (bpp <= 8) {
        const DWORD n = img.GetNumColors();
        for (DWORD i = 0; i < n; ++i)
            img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 37 + 11),
                                static_cast<BYTE>(255 - i * 13), static_cast<BYTE>(i * 91 + 7));
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                img.SetPixelIndex(static_cast<long>(x), static_cast<long>(y),
                                  static_cast<BYTE>((x * 7 + y * 3 + (x / 5) * (y / 3)) % n));
    } else {
        for (DWORD y = 0; y < height; ++y) {
            BYTE* row = img.GetBits(y);
            for (DWORD x = 0; x < width; ++x) {
                // The first byte ramps from 0 to 255 across the width and the second down the
                // rows; width 10 puts 255 at x = 9. The width > 1 test avoids dividing by zero for
                // a one-pixel-wide picture.
                row[3 * x] = static_cast<BYTE>(x * 255 / (width > 1 ? width - 1 : 1));
                row[3 * x + 1] = static_cast<BYTE>(y * 255 / (height > 1 ? height - 1 : 1));
                row[3 * x + 2] = static_cast<BYTE>((x * 31 + y * 17) & 0xFF);
            }
        }
    }
}

} // namespace imgtest
