/*
 * Turns a picture file into rows of 0x00RRGGBB pixels, top row first, and decodes such files on
 * one worker thread for the windows that ask. DecodeAvatarFile checks the file size and the
 * header's pixel size, then decodes only with the codec the header names. AvatarLoader keeps the
 * job queue, the latest job number per key and the finished pictures under one mutex; a newer
 * Request for a key makes its older jobs and results unreachable. When a picture is ready, the
 * worker posts the loader's message with key and job number, and the window's thread collects it
 * with Take.
 */
#include "AvatarPicture.h"

#include "Base/ZDebug.h"
#include "image/ZImage.h"
#include "platform/File.h"
#include "platform/Message.h"

#include <cstdio>

namespace {

// Read by every decode, including those on the worker thread, hence atomic; null means no
// observer.
std::atomic<AvatarDecodeObserver> s_observer{nullptr};

std::unique_ptr<AvatarPicture> Refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return nullptr;
}

// The file's bytes, one more than the limit at most: a longer file shows
// itself by that byte.
bool ReadCapped(const char* path, std::vector<BYTE>* bytes) {
    FILE* file = std::fopen(platform::MapPath(path).c_str(), "rb");
    if (!file) return false;
    // A file of exactly the limit is read whole; one byte more makes the size limit+1, which
    // DecodeAvatarFile refuses.
    bytes->resize(size_t(AVATAR_DOWNLOAD_MAX_SIZE) + 1);
    const size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
    std::fclose(file);
    bytes->resize(got);
    return true;
}

}  // namespace

void SetAvatarDecodeObserver(AvatarDecodeObserver observer) { s_observer = observer; }

// Each refusal returns null and puts its reason in `why` when given. The checks run in this order:
// file size, readable header, side cap, decode.
std::unique_ptr<AvatarPicture> DecodeAvatarFile(const char* path, AvatarFit fit, int boxWidth, int boxHeight,
                                                std::string* why) {
    if (!path) return Refuse(why, "no path");
    std::vector<BYTE> bytes;
    if (!ReadCapped(path, &bytes)) return Refuse(why, "cannot be read");
    if (bytes.size() > AVATAR_DOWNLOAD_MAX_SIZE) return Refuse(why, "larger than the download limit");
    ZImageHeaderInfo header;
    if (!ZImageReadHeader(bytes.data(), bytes.size(), &header)) return Refuse(why, "not a PNG, JPEG, GIF or BMP picture");
    if (header.width > AVATAR_MAX_SIDE || header.height > AVATAR_MAX_SIDE) {
        return Refuse(why, std::to_string(header.width) + " x " + std::to_string(header.height) +
                               " pixels, past the cap of " + std::to_string(AVATAR_MAX_SIDE));
    }
    // The observer sees only headers that passed the size checks, before any pixel is decoded.
    if (AvatarDecodeObserver observer = s_observer.load()) observer(header);

    // Only the codec the header names: trying the others could let a
    // picture whose size was not checked through.
    ZImage image;
    bool decoded = false;
    try {
        decoded = image.Decode(bytes.data(), DWORD(bytes.size()), header.type) && image.IsValid();
    } catch (...) {
        decoded = false;  // a damaged picture must not end the program
    }
    if (!decoded) return Refuse(why, std::string("does not decode: ") + image.GetLastError());
    // Frees the file bytes before resampling and copying.
    bytes = {};
    // Stretch applies only when both box sides are positive and the picture differs from the box:
    // 120 x 90 in a 64 x 64 box becomes 64 x 64, while Keep-style fits leave it at 120 x 90.
    if (fit == AvatarFit::Stretch && boxWidth > 0 && boxHeight > 0 &&
        (long(image.GetWidth()) != boxWidth || long(image.GetHeight()) != boxHeight)) {
        if (!image.Resample(boxWidth, boxHeight, 0)) return Refuse(why, "cannot be scaled");
    }
    auto picture = std::make_unique<AvatarPicture>();
    picture->width = int(image.GetWidth());
    picture->height = int(image.GetHeight());
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height));
    for (int y = 0; y < picture->height; ++y) {
        // The image library counts rows from the bottom.
        uint32_t* out = picture->pixels.data() + size_t(y) * size_t(picture->width);
        // Output row y reads source row height-1-y, so in a 90-row picture row 0 comes from row
        // 89.
        const long sourceY = long(picture->height - 1 - y);
        for (int x = 0; x < picture->width; ++x) {
            const RGBQUAD c = image.GetPixelColor(x, sourceY, false);
            // Alpha is dropped; red goes to bits 16-23, green to 8-15 and blue to 0-7.
            out[x] = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
        }
    }
    return picture;
}

AvatarLoader::AvatarLoader(UINT message) : m_message(message) {}

// Stop is set and the queue emptied under the lock, then the worker is woken. It returns at its
// next check, after any decode it is in, and join waits for that.
AvatarLoader::~AvatarLoader() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// A later request for the same key takes a new number, becomes the key's latest and drops any
// untaken result. An older job for the key is then skipped in the queue, or discarded after its
// decode.
void AvatarLoader::Request(HWND window, uint32 key, const char* path, AvatarFit fit, int boxWidth,
                           int boxHeight) {
    Job job;
    job.window = window;
    job.key = key;
    job.path = path ? path : "";
    job.fit = fit;
    job.boxWidth = boxWidth;
    job.boxHeight = boxHeight;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job.number = ++m_next;
        m_latest[key] = job.number;
        m_done.erase(key);
        m_jobs.push_back(std::move(job));
        // Started on the first request, under the lock, so two requests cannot both start a
        // thread.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

// The caller holds m_mutex.
bool AvatarLoader::IsLatestLocked(uint32 key, uint64_t number) const {
    const auto it = m_latest.find(key);
    return it != m_latest.end() && it->second == number;
}

// Key 7 asked twice, as numbers 3 and 4: a message for 3 finds no result with that number and
// gives false, while 4 gives the picture. Erasing m_latest ends the key's pending state.
bool AvatarLoader::Take(WPARAM key, LPARAM number, std::unique_ptr<AvatarPicture>* picture) {
    // Request numbers start at 1 and keys are 32 bits, so values outside that never came from this
    // loader.
    if (key > 0xFFFFFFFFu || number <= 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_done.find(uint32(key));
    if (it == m_done.end() || it->second.number != uint64_t(number)) return false;
    if (picture) *picture = std::move(it->second.picture);
    m_done.erase(it);
    m_latest.erase(uint32(key));
    return true;
}

// True while any key has a picture requested or finished but not yet taken.
bool AvatarLoader::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_latest.empty();
}

// The key's queued job is then skipped, and a decode already running is discarded when it ends.
void AvatarLoader::Forget(uint32 key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest.erase(key);
    m_done.erase(key);
}

void AvatarLoader::ForgetAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest.clear();
    m_done.clear();
    m_jobs.clear();
}

void AvatarLoader::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The loop goes back to waiting for the next job.
            if (!IsLatestLocked(job.key, job.number)) continue;  // replaced or forgotten meanwhile
        }
        std::string why;
        // Decoding runs with the lock released, so Request, Take and Forget are not held up by it.
        std::unique_ptr<AvatarPicture> picture =
            DecodeAvatarFile(job.path.c_str(), job.fit, job.boxWidth, job.boxHeight, &why);
        if (!picture) Debug("avatar %s refused: %s", job.path.c_str(), why.c_str());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            // Rechecked because a newer request or Forget may have come during the decode. A null
            // picture is stored too, so the window still gets a message for a refused file.
            if (!IsLatestLocked(job.key, job.number)) continue;
            Done& done = m_done[job.key];
            done.number = job.number;
            done.picture = std::move(picture);
        }
        // Posted outside the lock: the window's thread may be in Take.
        if (!PostMessageW(job.window, m_message, WPARAM(job.key), LPARAM(job.number))) {
            // A failed post means the result would never be taken, so it and the key's pending
            // state are removed, unless a newer request has meanwhile replaced them.
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_done.find(job.key);
            if (it != m_done.end() && it->second.number == job.number) m_done.erase(it);
            if (IsLatestLocked(job.key, job.number)) m_latest.erase(job.key);
            Debug("avatar %s decoded but its window takes no message; dropped", job.path.c_str());
        }
    }
}
