// Capture from a V4L2 device through a table of device calls (libv4l2's in
// use, which converts the camera's own format to BGR24 where it can). We
// ask for 160x120 BGR24 at 10 frames a second, take what the device agrees
// to (BGR24, RGB24 or YUYV at any size) and scale, convert and flip it to
// bottom-up BGR ourselves. The capture thread waits in poll with a time-out,
// so stopping never needs to end it by force.
#include "Capture.h"

#include "Codec.h"
#include "DvlLog.h"

#include "platform/Kernel.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace dravel {

namespace {

// The number of buffers asked of the driver. It may grant a different count, and only the first
// four granted are mapped and queued.
constexpr unsigned kBufferCount = 4;
// The poll time-out, which roughly bounds how long Stop waits for the capture thread to see the
// stop event.
constexpr int kPollMs = 100;

// Adapts libv4l2's open to the table's variadic signature; any mode argument is dropped.
int CallOpen(const char* path, int flags, ...) { return v4l2_open(path, flags); }
int CallIoctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // Each request passes one pointer argument, which is taken out of the variadic list and
    // forwarded.
    void* arg = va_arg(args, void*);
    va_end(args);
    return v4l2_ioctl(fd, request, arg);
}
void* CallMmap(void* start, size_t length, int prot, int flags, int fd, int64_t offset) {
    return v4l2_mmap(start, length, prot, flags, fd, offset);
}

// Saturates to a byte, e.g. -20 gives 0 and 300 gives 255.
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

class V4l2Capture final : public CaptureSource {
public:
    V4l2Capture(std::string device, const V4l2Calls& calls) : m_device(std::move(device)), m_calls(calls) {}
    ~V4l2Capture() override { Stop(); }

    // When already running, returns true without replacing the sink or reopening the device.
    bool Start(FrameSink sink) override {
        if (m_thread) return true;
        m_sink = std::move(sink);
        // Open can fail partway, so Close releases whatever it had set up: descriptor, mappings
        // and streaming.
        if (!Open()) {
            Close();
            return false;
        }
        m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &V4l2Capture::Run, this, 0, nullptr);
        // Without a thread the device is closed again and Start fails; m_thread stays null, so a
        // later Start tries again.
        if (!m_thread) {
            CloseHandle(m_stop);
            m_stop = nullptr;
            Close();
        }
        return m_thread != nullptr;
    }

    // The thread is joined first, so no capture loop still reads the mapped buffers when Close
    // unmaps them; if Start failed or never ran, only Close runs.
    void Stop() override {
        if (m_thread) {
            SetEvent(m_stop);
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
            CloseHandle(m_stop);
            m_thread = m_stop = nullptr;
        }
        Close();
    }

private:
    // Repeats a call interrupted by a signal; any other failure is returned with errno as the call
    // left it.
    int Ioctl(unsigned long request, void* arg) {
        int r;
        do {
            r = m_calls.ioctl(m_fd, request, arg);
        } while (r < 0 && errno == EINTR);
        return r;
    }

    bool Open() {
        // The descriptor is non-blocking, so VIDIOC_DQBUF returns EAGAIN instead of waiting when
        // poll woke without a filled buffer.
        m_fd = m_calls.open(m_device.c_str(), O_RDWR | O_NONBLOCK);
        if (m_fd < 0) {
            DvlLog("V4L2: %s cannot be opened (%d)\n", m_device.c_str(), errno);
            return false;
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = kVideoWidth;
        fmt.fmt.pix.height = kVideoHeight;
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        // S_FMT writes back what the driver settled on, which can differ from the request in
        // format and size; Convert works from that answer.
        if (Ioctl(VIDIOC_S_FMT, &fmt) < 0) return false;
        m_format = fmt.fmt.pix.pixelformat;
        m_width = fmt.fmt.pix.width;
        m_height = fmt.fmt.pix.height;
        // YUYV has two bytes per pixel and the RGB formats three. The stride is the larger of
        // bytesperline and width times that, e.g. 640-wide YUYV with bytesperline 0 gives 1280.
        const uint32_t bpp = m_format == V4L2_PIX_FMT_YUYV ? 2 : 3;
        m_stride = std::max(fmt.fmt.pix.bytesperline, m_width * bpp);
        // Only the three formats Convert handles are accepted, with width and height from 1 to
        // 8192.
        if ((m_format != V4L2_PIX_FMT_BGR24 && m_format != V4L2_PIX_FMT_RGB24 && m_format != V4L2_PIX_FMT_YUYV) ||
            m_width == 0 || m_height == 0 || m_width > 8192 || m_height > 8192) {
            DvlLog("V4L2: unusable format %08x %ux%u\n", m_format, m_width, m_height);
            return false;
        }
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = 10;
        Ioctl(VIDIOC_S_PARM, &parm);  // a device without frame-rate control still captures

        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A grant of zero buffers leaves nothing to capture into, so Open fails.
        if (Ioctl(VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
        for (unsigned i = 0; i < std::min(req.count, kBufferCount); ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(VIDIOC_QUERYBUF, &buf) < 0) return false;
            // Each buffer is mapped at the offset the driver reports and recorded before it is
            // queued, so Close unmaps it even if queueing then fails.
            void* p = m_calls.mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
            if (p == MAP_FAILED || !p) return false;
            m_buffers.push_back({p, buf.length});
            if (Ioctl(VIDIOC_QBUF, &buf) < 0) return false;
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming starts only after every mapped buffer is queued; m_streaming tells Close to
        // turn it off.
        if (Ioctl(VIDIOC_STREAMON, &type) < 0) return false;
        m_streaming = true;
        return true;
    }

    // Undoes Open in reverse order: stream off, unmap, close. With no descriptor it returns at
    // once, so a second call does nothing.
    void Close() {
        if (m_fd < 0) return;
        if (m_streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(VIDIOC_STREAMOFF, &type);
            m_streaming = false;
        }
        for (auto& [p, length] : m_buffers) m_calls.munmap(p, length);
        m_buffers.clear();
        m_calls.close(m_fd);
        m_fd = -1;
    }

    // One device picture (m_width x m_height, top-down) to 160x120 bottom-up
    // BGR, nearest neighbour.
    void Convert(const uint8_t* src, size_t size, uint8_t* out) const {
        for (int y = 0; y < kVideoHeight; ++y) {
            // The nearest-neighbour source row is computed in 64 bits, e.g. on a 480-line device
            // output row 60 reads source row 60 * 480 / 120 = 240.
            const uint32_t sy = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(y)} * m_height / kVideoHeight);
            // Output row y is stored at row height - 1 - y, which gives the bottom-up layout.
            uint8_t* row = out + (kVideoHeight - 1 - y) * kVideoWidth * 3;
            for (int x = 0; x < kVideoWidth; ++x) {
                const uint32_t sx = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(x)} * m_width / kVideoWidth);
                uint8_t* p = row + x * 3;
                if (m_format == V4L2_PIX_FMT_YUYV) {
                    // Two YUYV pixels share four bytes (Y0 U Y1 V), starting at the even column,
                    // e.g. sx = 5 reads from byte (5 & ~1) * 2 = 8 of the row and takes its Y at
                    // offset 2.
                    const size_t at = size_t{sy} * m_stride + (sx & ~1u) * 2;
                    // A read past the bytes the driver filled is skipped, and that output pixel
                    // keeps its value from the previous frame.
                    if (at + 4 > size) continue;
                    const int yv = src[at + ((sx & 1) ? 2 : 0)] - 16, u = src[at + 1] - 128, v = src[at + 3] - 128;
                    // Fixed-point BT.601 conversion from limited-range YCbCr, scaled by 256 with
                    // rounding, e.g. Y 235 with U and V at 128 gives (298 * 219 + 128) >> 8 = 255
                    // in each channel.
                    p[2] = Clamp((298 * yv + 409 * v + 128) >> 8);
                    p[1] = Clamp((298 * yv - 100 * u - 208 * v + 128) >> 8);
                    p[0] = Clamp((298 * yv + 516 * u + 128) >> 8);
                } else {
                    const size_t at = size_t{sy} * m_stride + size_t{sx} * 3;
                    if (at + 3 > size) continue;
                    // RGB24 stores red first and BGR24 stores blue first; the output is always
                    // blue, green, red.
                    const bool rgb = m_format == V4L2_PIX_FMT_RGB24;
                    p[0] = src[at + (rgb ? 2 : 0)];
                    p[1] = src[at + 1];
                    p[2] = src[at + (rgb ? 0 : 2)];
                }
            }
        }
    }

    static DWORD Run(LPVOID self) {
        auto* s = static_cast<V4l2Capture*>(self);
        std::vector<uint8_t> frame(kImageSize);
        // The stop event is checked without waiting before each poll.
        while (WaitForSingleObject(s->m_stop, 0) == WAIT_TIMEOUT) {
            pollfd pfd{s->m_fd, POLLIN, 0};
            const int r = s->m_calls.poll(&pfd, 1, kPollMs);
            // A signal interrupting poll is not an error.
            if (r < 0 && errno == EINTR) continue;
            // A poll failure, or an error, hang-up or invalid-descriptor flag, ends the thread.
            // The source then delivers nothing more, and Stop still joins the thread and closes
            // the device.
            if (r < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                DvlLog("V4L2: %s went away\n", s->m_device.c_str());
                break;
            }
            // A time-out with no frame goes back to the stop check.
            if (r == 0) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (s->Ioctl(VIDIOC_DQBUF, &buf) < 0) {
                // EAGAIN means no buffer was ready after all; any other error ends capture.
                if (errno == EAGAIN) continue;
                DvlLog("V4L2: %s stopped delivering (%d)\n", s->m_device.c_str(), errno);
                break;
            }
            // An index outside the mapped buffers is not converted, but the buffer is still handed
            // back to the driver.
            if (buf.index < s->m_buffers.size()) {
                const auto& [p, length] = s->m_buffers[buf.index];
                // Only bytesused is read, capped at the mapped length, so a short buffer never
                // leads Convert past the mapping.
                s->Convert(static_cast<const uint8_t*>(p), std::min<size_t>(buf.bytesused, length), frame.data());
                s->m_sink(GetTickCount(), frame.data(), kImageSize);
            }
            // Every dequeued buffer goes back to the driver; if that fails the thread ends.
            if (s->Ioctl(VIDIOC_QBUF, &buf) < 0) break;
        }
        return 0;
    }

    std::string m_device;
    V4l2Calls m_calls;
    FrameSink m_sink;
    int m_fd = -1;
    bool m_streaming = false;
    uint32_t m_format = 0, m_width = 0, m_height = 0, m_stride = 0;
    std::vector<std::pair<void*, size_t>> m_buffers;
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;
};

}  // namespace

// The call table over libv4l2, which converts the camera's own format where it can; another table
// can be passed to CreateV4l2Capture instead.
V4l2Calls LibV4l2Calls() {
    V4l2Calls c;
    c.open = &CallOpen;
    c.close = &v4l2_close;
    c.ioctl = &CallIoctl;
    c.mmap = &CallMmap;
    c.munmap = &v4l2_munmap;
    c.poll = &::poll;
    return c;
}

std::unique_ptr<CaptureSource> CreateV4l2Capture(const std::string& device, const V4l2Calls& calls) {
    return std::make_unique<V4l2Capture>(device, calls);
}

}  // namespace dravel
