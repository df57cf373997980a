/*
 * Ties one capture source, the codec and an optional preview window to the owning CLocal. Start
 * sizes the packet buffers and starts the encoder. StartPreview starts capture, whose thread then
 * calls OnFrame for each frame. OnFrame wraps the raw frame in a media header and feeds it to the
 * preview and, when status bit 1 is set, to the owner's local display. It then encodes the frame
 * into the same packet buffer and, when bit 2 is set, queues it to the owner. m_lock guards the
 * status bits and m_previewLock the preview, because the capture thread and the caller's thread
 * both reach them.
 */
#include "Session.h"

#include "AVPacket.h"
#include "DvlLog.h"
#include "Local.h"

#include "platform/Message.h"
#include "platform/User.h"

#include <cstring>

namespace dravel {

CAVSession::CAVSession(CLocal* owner) : m_owner(owner) {
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_previewLock);
}

// Stop runs before the critical sections are deleted, because stopping still takes m_previewLock.
CAVSession::~CAVSession() {
    Stop();
    DeleteCriticalSection(&m_previewLock);
    DeleteCriticalSection(&m_lock);
}

bool CAVSession::Start() {
    // OnFrame drops every frame unless m_packet is exactly one header plus one raw image, so
    // frames are ignored before Start and after Stop clears the buffer.
    m_packet.assign(kImageSize + kMediaHeaderSize, 0);
    // The encoded output gets room for one raw image, and Encode is given this size as its limit.
    m_encoded.assign(kImageSize, 0);
    m_frameCounter = 0;
    m_waveOut = std::make_unique<CWaveOut>();
    m_waveIn = std::make_unique<CWaveIn>();
    m_codec.StartEncoder();
    m_codec.SetSpeechOn(true);
    return true;
}

bool CAVSession::StartPreview(HWND window, const RECT&) {
    if (!m_capture) {
        std::unique_ptr<CaptureSource> source = CreateDefaultCapture();
        // The sink runs on the capture source's thread. A source that fails to start leaves
        // m_capture empty, so a later call tries again; with capture already running, a call only
        // places the preview again.
        if (!source || !source->Start([this](uint32_t time, const uint8_t* frame, uint32_t length) {
                OnFrame(time, frame, length);
            })) {
            return false;
        }
        m_capture = std::move(source);
    }
    RECT client{};
    // A handle that is not a window is handled like a null window: an earlier preview is dropped
    // and true is still returned.
    if (window && !GetClientRect(window, &client)) {
        DvlLog("CAVSession::StartPreview: %p is no window, no preview\n", static_cast<void*>(window));
        window = nullptr;
    }
    std::unique_ptr<CVideoWnd> gone;
    EnterCriticalSection(&m_previewLock);
    // A preview whose window went with its former host is made anew.
    if (m_preview && (!window || !IsWindow(m_preview->m_hWnd))) gone = std::move(m_preview);
    LeaveCriticalSection(&m_previewLock);
    // Outside the lock: the teardown waits for the window's render thread,
    // and the capture thread must not wait for that.
    gone.reset();
    // Without a window the call ends here, and capture keeps running.
    if (!window) return true;

    const int width = client.right - client.left, height = client.bottom - client.top;
    EnterCriticalSection(&m_previewLock);
    if (!m_preview) {
        auto preview = std::make_unique<CVideoWnd>();
        const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
        // Number -1 makes the preview a child window. If Create fails, m_preview stays empty, yet
        // true is returned because capture runs.
        if (preview->Create(instance, window, RECT{0, 0, width, height}, GetFormat(), kWindowRingSize, -1)) {
            m_preview = std::move(preview);
        } else {
            DvlLog("CAVSession::StartPreview: the preview window cannot be made\n");
        }
    } else {
        // An existing preview is reparented and resized rather than rebuilt.
        m_preview->SetParentWnd(window);
        MoveWindow(m_preview->m_hWnd, 0, 0, width, height, TRUE);
    }
    if (m_preview) ShowWindow(m_preview->m_hWnd, SW_SHOW);
    LeaveCriticalSection(&m_previewLock);
    return true;
}

void CAVSession::Stop() {
    // Capture stops before the preview goes, so no OnFrame is left feeding a window that is being
    // torn down; the preview is destroyed outside the lock, as in StartPreview.
    if (m_waveIn) m_waveIn->Stop();
    if (m_waveOut) m_waveOut->Stop();
    if (m_capture) {
        m_capture->Stop();
        m_capture.reset();
    }
    // The preview shows the capture and goes with it.
    std::unique_ptr<CVideoWnd> preview;
    EnterCriticalSection(&m_previewLock);
    preview = std::move(m_preview);
    LeaveCriticalSection(&m_previewLock);
    preview.reset();
    m_codec.SetSpeechOn(false);
    m_codec.StopEncoder();
    m_codec.DropAll();
    // Emptied buffers make any late OnFrame return at once through its size check.
    m_packet.clear();
    m_encoded.clear();
}

DWORD CAVSession::GetStatus() {
    EnterCriticalSection(&m_lock);
    const DWORD s = m_status;
    LeaveCriticalSection(&m_lock);
    return s;
}

void CAVSession::SetStatus(DWORD status) {
    EnterCriticalSection(&m_lock);
    m_status = status;
    LeaveCriticalSection(&m_lock);
}

void CAVSession::OnFrame(uint32_t, const uint8_t* frame, uint32_t length) {
    if (!frame || length != kImageSize || m_packet.size() != kImageSize + kMediaHeaderSize) return;
    // Status is read once, so both the display decision and the queueing decision for one frame
    // use the same bits.
    const DWORD status = GetStatus();
    const uint32_t localId = m_owner->LocalId();
    MediaHeader h;
    h.mediaKind = MEDIA_VIDEO;
    h.totalLength = length + kMediaHeaderSize;
    h.senderId = localId;
    WriteMediaHeader(m_packet.data(), h);
    std::memcpy(m_packet.data() + kMediaHeaderSize, frame, length);
    EnterCriticalSection(&m_previewLock);
    // The preview gets the raw record; the lock keeps StartPreview or Stop from freeing the window
    // during the call.
    if (m_preview) m_preview->PutFrame(m_packet.data(), h.totalLength);
    LeaveCriticalSection(&m_previewLock);
    // Bit 1 hands the raw record to the owner's local display; the default status 3 sets both
    // bits.
    if (status & 1) m_owner->ShowLocalFrame(m_packet.data(), h.totalLength);

    // m_packet is reused for the encoded record, so the raw record must already have been handed
    // out above. A negative result skips queueing and leaves the counter unchanged.
    const int coded = m_codec.Encode(frame, m_encoded.data(), static_cast<int>(m_encoded.size()));
    if (coded < 0) return;
    ++m_frameCounter;
    h.totalLength = static_cast<uint32_t>(coded) + kMediaHeaderSize;
    h.keyFrame = 0;
    // The sequence is the counter's low byte: the first encoded frame carries 1, and the 256th
    // wraps to 0.
    h.sequence = static_cast<uint8_t>(m_frameCounter);
    WriteMediaHeader(m_packet.data(), h);
    std::memcpy(m_packet.data() + kMediaHeaderSize, m_encoded.data(), static_cast<size_t>(coded));
    // The queued length includes the header, e.g. 500 coded bytes give totalLength 500 +
    // kMediaHeaderSize.
    if (status & 2) m_owner->QueueFrame(m_packet.data(), h.totalLength);
}

int CAVSession::DecodeVideo(uint32_t sender, const uint8_t* format, uint8_t sequence, const uint8_t* in, int length,
                            uint8_t* out) {
    return m_codec.DecodeVideo(sender, format, sequence, in, length, out);
}

bool CAVSession::DecodeSpeech(uint32_t sender, const uint8_t* in, size_t length, uint8_t* pcm) {
    return m_codec.DecodeSpeech(sender, in, length, pcm);
}

}  // namespace dravel
