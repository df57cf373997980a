// Users' pictures (avatars): the bounds every path a picture takes keeps,
// and the decoding that runs off the window thread.
//
// A picture comes from the avatar server through the downloader (at most
// AVATAR_DOWNLOAD_MAX_SIZE bytes) or from the stock pictures of the
// installation. Before anything is decoded, its header gives the pixel
// size, and a picture past AVATAR_MAX_SIDE either way is refused: a small
// compressed file can announce gigabytes of pixels. Only PNG, JPEG, GIF and
// BMP are taken, the formats whose size can be read that way. A picture
// that is taken is decoded once and, for a box that stretches it, scaled
// once to the box, so painting copies pixels and never rescales.
#pragma once

#include "HallMessages.h"

#include "Base/ZType.h"
#include "image/ZImageProbe.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The caller's download limit for a user's picture, in bytes.
constexpr uint32 AVATAR_DOWNLOAD_MAX_SIZE = 1u << 20;
// The largest width and height of a picture that is decoded.
constexpr DWORD AVATAR_MAX_SIDE = 1024;

// A decoded picture: 0x00RRGGBB pixels, top row first.
struct AvatarPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

enum class AvatarFit {
    Whole,    // as it is (the box shows a part of it, unscaled)
    Stretch,  // scaled to the box, whatever its proportions
};

// Reads, checks and decodes the picture at `path` (code page 936, relative
// to the current directory) on the calling thread. Null, with the reason
// in `why` when given, for a missing file, one over the download limit, an
// unknown format, a size past the cap, or a picture that does not decode.
std::unique_ptr<AvatarPicture> DecodeAvatarFile(const char* path, AvatarFit fit, int boxWidth, int boxHeight,
                                                std::string* why = nullptr);

// Called, on the decoding thread, with the header of each picture just
// before it is decoded (tests check what the decoder was ever asked for).
using AvatarDecodeObserver = void (*)(const ZImageHeaderInfo& header);
void SetAvatarDecodeObserver(AvatarDecodeObserver observer);

// One window's decoding worker. Request queues a picture; a thread of the
// loader's own decodes it and posts `message` (wParam the key, lParam the
// request's number) to the window, which takes the result with Take. The
// picture stays in the loader until taken, so nothing is lost or leaked
// when the window is gone first (its queue drops the notice), or when the
// post is refused (the result is dropped at once). A newer request for a
// key replaces the older one, queued or done. The destructor waits for the
// picture being decoded, so a window that owns a loader owns its thread.
class AvatarLoader {
public:
    explicit AvatarLoader(UINT message = WM_AVATAR_DECODEDMSG);
    ~AvatarLoader();
    AvatarLoader(const AvatarLoader&) = delete;
    AvatarLoader& operator=(const AvatarLoader&) = delete;

    void Request(HWND window, uint32 key, const char* path, AvatarFit fit, int boxWidth, int boxHeight);
    // For the notice (key, number): true when it answers the key's latest
    // request, with the picture in `*picture` (null when the picture was
    // refused or did not decode); false for a notice a newer request or a
    // Forget has overtaken, which the window ignores.
    bool Take(WPARAM key, LPARAM number, std::unique_ptr<AvatarPicture>* picture);
    // Whether a request is still to be taken (queued, being decoded, or
    // done and its notice not yet handled).
    bool Pending() const;
    // Drops the key's request, queued or done.
    void Forget(uint32 key);
    // Drops every request.
    void ForgetAll();

private:
    struct Job {
        HWND window = nullptr;
        uint32 key = 0;
        uint64_t number = 0;
        std::string path;
        AvatarFit fit = AvatarFit::Whole;
        int boxWidth = 0;
        int boxHeight = 0;
    };
    struct Done {
        uint64_t number = 0;
        std::unique_ptr<AvatarPicture> picture;
    };

    void Run();
    bool IsLatestLocked(uint32 key, uint64_t number) const;

    const UINT m_message;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::map<uint32, uint64_t> m_latest;  // key -> number of its latest request
    std::map<uint32, Done> m_done;
    uint64_t m_next = 0;
    bool m_stop = false;
    std::thread m_thread;  // started by the first request
};
