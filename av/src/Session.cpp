#include "Session.h"

#include "AVPacket.h"
#include "Local.h"

#include <cstring>

namespace dravel {

CAVSession::CAVSession(CLocal* owner) : m_owner(owner) { InitializeCriticalSection(&m_lock); }

CAVSession::~CAVSession() {
    Stop();
    DeleteCriticalSection(&m_lock);
}

bool CAVSession::Start() {
    m_packet.assign(kImageSize + kMediaHeaderSize, 0);
    m_encoded.assign(kImageSize, 0);
    m_frameCounter = 0;
    m_waveOut = std::make_unique<CWaveOut>();
    m_waveIn = std::make_unique<CWaveIn>();
    m_codec.StartEncoder();
    m_codec.SetSpeechOn(true);
    return true;
}

bool CAVSession::StartCapture() {
    if (m_capture) return true;
    std::unique_ptr<CaptureSource> source = CreateDefaultCapture();
    if (!source || !source->Start([this](uint32_t time, const uint8_t* frame, uint32_t length) {
            OnFrame(time, frame, length);
        })) {
        return false;
    }
    m_capture = std::move(source);
    return true;
}

void CAVSession::Stop() {
    if (m_waveIn) m_waveIn->Stop();
    if (m_waveOut) m_waveOut->Stop();
    if (m_capture) {
        m_capture->Stop();
        m_capture.reset();
    }
    m_codec.SetSpeechOn(false);
    m_codec.StopEncoder();
    m_codec.DropAll();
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
    const DWORD status = GetStatus();
    const uint32_t localId = m_owner->LocalId();
    MediaHeader h;
    h.mediaKind = MEDIA_VIDEO;
    h.totalLength = length + kMediaHeaderSize;
    h.senderId = localId;
    WriteMediaHeader(m_packet.data(), h);
    std::memcpy(m_packet.data() + kMediaHeaderSize, frame, length);
    if (status & 1) m_owner->ShowLocalFrame(m_packet.data(), h.totalLength);

    const int coded = m_codec.Encode(frame, m_encoded.data(), static_cast<int>(m_encoded.size()));
    if (coded < 0) return;
    ++m_frameCounter;
    h.totalLength = static_cast<uint32_t>(coded) + kMediaHeaderSize;
    h.keyFrame = 0;
    h.sequence = static_cast<uint8_t>(m_frameCounter);
    WriteMediaHeader(m_packet.data(), h);
    std::memcpy(m_packet.data() + kMediaHeaderSize, m_encoded.data(), static_cast<size_t>(coded));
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
