// Video capture: one interface, two back ends. Both deliver 160x120 frames
// of bottom-up BGR rows (57,600 bytes, the DIB order the rest of the library
// keeps end to end) on a capture thread of their own, about 10 a second.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dravel {

// (time stamp in ms, frame, length)
using FrameSink = std::function<void(uint32_t, const uint8_t*, uint32_t)>;

class DRAVEL_API CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Opens the device and starts the capture thread; false when there is none.
    virtual bool Start(FrameSink sink) = 0;
    // Stops the thread (cooperatively) and closes the device. Idempotent.
    virtual void Stop() = 0;
};

// Moving colour bars with the frame number drawn in, one frame every 100 ms
// of the clock in force.
DRAVEL_API std::unique_ptr<CaptureSource> CreateSyntheticCapture();
// The test pattern of frame `n` (what the synthetic source sends).
DRAVEL_API void DrawTestPattern(uint32_t n, uint8_t* frame);

// The device calls the V4L2 back end makes, so tests can script a device.
struct DRAVEL_API V4l2Calls {
    int (*open)(const char* path, int flags, ...) = nullptr;
    int (*close)(int fd) = nullptr;
    int (*ioctl)(int fd, unsigned long request, ...) = nullptr;
    void* (*mmap)(void* start, size_t length, int prot, int flags, int fd, int64_t offset) = nullptr;
    int (*munmap)(void* start, size_t length) = nullptr;
    int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs) = nullptr;
};
// libv4l2's calls (format conversion to BGR24 included).
DRAVEL_API V4l2Calls LibV4l2Calls();
DRAVEL_API std::unique_ptr<CaptureSource> CreateV4l2Capture(const std::string& device, const V4l2Calls& calls);

// What a session captures from: DRAVEL_CAPTURE=synthetic gives the synthetic
// source, otherwise V4L2 on /dev/video0 (or the test factory, when set).
DRAVEL_API std::unique_ptr<CaptureSource> CreateDefaultCapture();
using CaptureFactory = std::function<std::unique_ptr<CaptureSource>()>;
DRAVEL_API void SetCaptureFactory(CaptureFactory factory);

}  // namespace dravel
