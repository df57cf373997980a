// The V4L2 capture back end against scripted devices, and the synthetic source.
#include "Capture.h"
#include "Codec.h"

#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace dravel::test {
namespace {

// A scripted camera: agrees to YUYV at 320x240 whatever is asked, delivers
// `frames` pictures (top half white, bottom half black), then vanishes.
struct FakeDevice {
    // When false, open fails with ENOENT, as it would for a missing device node.
    bool exists = true;
    // The number of pictures to hand out before poll reports the device gone.
    int frames = 3;
    int delivered = 0;
    bool streaming = false;
    // mmap calls minus munmap calls; zero after Stop means every mapping was released.
    int mapped = 0;
    bool closed = false;
    std::vector<std::vector<uint8_t>> buffers;
    // Buffer indices in the order QBUF handed them over; DQBUF returns them first in, first out.
    std::vector<int> queued;
};
// The fakes are plain functions with no context, so they reach the scripted device through this
// global, which each test sets and clears.
FakeDevice* g_dev = nullptr;
// Guards the device between the capture thread and the test; the ioctl, mmap, munmap and poll
// fakes take it.
std::mutex g_devLock;

int FakeOpen(const char*, int, ...) {
    if (!g_dev->exists) {
        errno = ENOENT;
        return -1;
    }
    // Any non-negative descriptor works, since the other fakes ignore it.
    return 42;
}
int FakeClose(int) {
    g_dev->closed = true;
    return 0;
}
int FakeIoctl(int, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // Every request used here passes one pointer, read as the only variadic argument.
    void* arg = va_arg(args, void*);
    va_end(args);
    std::lock_guard<std::mutex> g(g_devLock);
    switch (request) {
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        // Whatever format was asked for, the device answers 320x240 YUYV at two bytes a pixel, so
        // 640 bytes a line.
        f->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        f->fmt.pix.width = 320;
        f->fmt.pix.height = 240;
        f->fmt.pix.bytesperline = 640;
        return 0;
    }
    // Setting the frame rate is refused, yet the first test still gets its frames, so capture
    // carries on past this refusal.
    case VIDIOC_S_PARM: errno = EINVAL; return -1;
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        r->count = 2;
        // Two buffers of 640 * 240 = 153600 bytes each, one full YUYV frame apiece.
        g_dev->buffers.assign(2, std::vector<uint8_t>(640 * 240));
        for (auto& b : g_dev->buffers) {
            for (size_t y = 0; y < 240; ++y) {
                for (size_t x = 0; x < 640; x += 2) {
                    // Luma sits at the even bytes: 235 in the top 120 rows and 16 in the bottom
                    // 120.
                    b[y * 640 + x] = y < 120 ? 235 : 16;  // Y
                    b[y * 640 + x + 1] = 128;             // U or V
                }
            }
        }
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= g_dev->buffers.size()) return errno = EINVAL, -1;
        b->length = static_cast<uint32_t>(g_dev->buffers[b->index].size());
        // The offset is index * 4096, so FakeMmap can divide it back to find the buffer.
        b->m.offset = b->index * 4096;
        return 0;
    }
    case VIDIOC_QBUF: g_dev->queued.push_back(static_cast<v4l2_buffer*>(arg)->index); return 0;
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // An empty queue reports EAGAIN, as a non-blocking dequeue would.
        if (g_dev->queued.empty()) return errno = EAGAIN, -1;
        b->index = static_cast<uint32_t>(g_dev->queued.front());
        g_dev->queued.erase(g_dev->queued.begin());
        // Every dequeue reports a full frame and counts toward frames.
        b->bytesused = 640 * 240;
        ++g_dev->delivered;
        return 0;
    }
    case VIDIOC_STREAMON: g_dev->streaming = true; return 0;
    case VIDIOC_STREAMOFF: g_dev->streaming = false; return 0;
    default: errno = EINVAL; return -1;
    }
}
void* FakeMmap(void*, size_t, int, int, int, int64_t offset) {
    std::lock_guard<std::mutex> g(g_devLock);
    ++g_dev->mapped;
    return g_dev->buffers[static_cast<size_t>(offset / 4096)].data();
}
int FakeMunmap(void*, size_t) {
    std::lock_guard<std::mutex> g(g_devLock);
    --g_dev->mapped;
    return 0;
}
int FakePoll(pollfd* fds, nfds_t, int) {
    std::lock_guard<std::mutex> g(g_devLock);
    // Poll always reports data ready until frames pictures have been dequeued, and from then on
    // reports an error.
    if (g_dev->delivered >= g_dev->frames) {
        fds[0].revents = POLLERR;  // unplugged
        return 1;
    }
    fds[0].revents = POLLIN;
    return 1;
}

V4l2Calls FakeCalls() {
    V4l2Calls c;
    c.open = FakeOpen;
    c.close = FakeClose;
    c.ioctl = FakeIoctl;
    c.mmap = FakeMmap;
    c.munmap = FakeMunmap;
    c.poll = FakePoll;
    return c;
}

struct Frames {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> got;
    // The event is manual-reset, so it stays set once want frames have arrived.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    size_t want = 0;
    ~Frames() { CloseHandle(done); }
    FrameSink Sink() {
        // The sink holds this, so the capture must stop or be destroyed before the Frames object;
        // each test declares its capture after it.
        return [this](uint32_t, const uint8_t* f, uint32_t n) {
            std::lock_guard<std::mutex> g(lock);
            got.emplace_back(f, f + n);
            if (got.size() >= want) SetEvent(done);
        };
    }
};

TEST(V4l2Capture, ConvertsScalesAndFlipsUntilTheDeviceVanishes) {
    FakeDevice dev;
    g_dev = &dev;
    Frames frames;
    frames.want = 3;
    auto capture = CreateV4l2Capture("/dev/video0", FakeCalls());
    ASSERT_TRUE(capture->Start(frames.Sink()));
    // The sixty seconds only bound a hang; the third frame sets the event.
    ASSERT_EQ(WaitForSingleObject(frames.done, 60000), WAIT_OBJECT_0);
    capture->Stop();
    EXPECT_TRUE(dev.closed);
    EXPECT_EQ(dev.mapped, 0);
    EXPECT_FALSE(dev.streaming);
    ASSERT_EQ(frames.got.size(), 3u);
    const std::vector<uint8_t>& f = frames.got[0];
    ASSERT_EQ(f.size(), kImageSize);
    // Bottom-up rows: the first stored row is the picture's bottom (black),
    // the last its top (white); YUYV Y=16 and Y=235 are black and white.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(f[c], 0);
        EXPECT_EQ(f[kImageSize - 1 - c], 255);
    }
    g_dev = nullptr;
}

TEST(V4l2Capture, NoDeviceMeansNoCapture) {
    FakeDevice dev;
    dev.exists = false;
    g_dev = &dev;
    Frames frames;
    auto capture = CreateV4l2Capture("/dev/video0", FakeCalls());
    // Start fails when open fails, and calling Stop afterwards still returns without delivering
    // any frame.
    EXPECT_FALSE(capture->Start(frames.Sink()));
    capture->Stop();
    EXPECT_TRUE(frames.got.empty());
    g_dev = nullptr;
}

TEST(SyntheticCapture, DeliversTheNumberedPatternOnTheClock) {
    platform::ScopedManualClock clock;
    Frames frames;
    frames.want = 2;
    auto capture = CreateSyntheticCapture();
    ASSERT_TRUE(capture->Start(frames.Sink()));
    // Each step of the clock lets the source make a frame; real time only bounds the test.
    for (int i = 0; i < 20000 && WaitForSingleObject(frames.done, 0) == WAIT_TIMEOUT; ++i) {
        // The clock advances 100 per step, and the 1 ms sleep gives the capture thread time to
        // run.
        clock->Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    capture->Stop();
    ASSERT_GE(frames.got.size(), 2u);
    std::vector<uint8_t> expected(kImageSize);
    for (size_t n = 0; n < 2; ++n) {
        DrawTestPattern(static_cast<uint32_t>(n), expected.data());
        // Frame n carries pattern n, so the numbering starts at 0 and advances by one per frame.
        EXPECT_EQ(frames.got[n], expected) << n;
    }
    EXPECT_NE(frames.got[0], frames.got[1]);
}

}  // namespace
}  // namespace dravel::test
