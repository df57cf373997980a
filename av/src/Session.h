// CAVSession: captures the local frames, shows them locally, codes them and
// hands them to the endpoint; decodes the video and speech peers send.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "Capture.h"
#include "Codec.h"
#include "VideoWnd.h"

#include "platform/Kernel.h"

#include <memory>
#include <vector>

namespace dravel {

class CLocal;

class DRAVEL_API CAVSession {
public:
    explicit CAVSession(CLocal* owner);
    virtual ~CAVSession();
    CAVSession(const CAVSession&) = delete;
    CAVSession& operator=(const CAVSession&) = delete;

    // The frame entry the capture thread calls.
    virtual void OnFrame(uint32_t time, const uint8_t* frame, uint32_t length);

    // Allocates the buffers (false when that fails), starts the encoder and
    // the speech decoder.
    bool Start();
    // Starts capture when it does not run yet and places the preview: the
    // captured picture as it comes, whatever the status bits say. With a
    // window the preview is a child of it (WS_CHILD | WS_CLIPCHILDREN)
    // filling its client area, shown at once; a later call moves it to the
    // new window. With a null window no preview is shown: one shown before is
    // taken away. The preview always fills the window, so `rect` places
    // nothing. Call it on the thread that runs the window's messages, where
    // the preview window lives. True when capture runs; without capture
    // there is no picture, and no preview either.
    bool StartPreview(HWND window, const RECT& rect);
    void Stop();

    const BITMAPINFOHEADER& GetFormat() const { return m_codec.FormatHeader(); }
    const uint8_t* Format44() const { return m_codec.Format(); }
    DWORD GetStatus();
    void SetStatus(DWORD status);

    // Decodes a peer's 'T' video payload into `out` (kImageSize bytes);
    // see CCodec::DecodeVideo.
    int DecodeVideo(uint32_t sender, const uint8_t* format, uint8_t sequence, const uint8_t* in, int length,
                    uint8_t* out);
    bool DecodeSpeech(uint32_t sender, const uint8_t* in, size_t length, uint8_t* pcm);
    void DropDecoder(uint32_t sender) { m_codec.DropDecoder(sender); }
    // The wave output, when open (never in this build).
    CWaveOut* WaveOut() { return m_waveOut && m_waveOut->IsRunning() ? m_waveOut.get() : nullptr; }
    CCodec& Codec() { return m_codec; }

private:
    CLocal* m_owner;
    CCodec m_codec;
    std::unique_ptr<CWaveOut> m_waveOut;
    std::unique_ptr<CWaveIn> m_waveIn;
    std::unique_ptr<CaptureSource> m_capture;
    std::vector<uint8_t> m_packet;   // header + image
    std::vector<uint8_t> m_encoded;  // image size
    uint32_t m_frameCounter = 0;
    CRITICAL_SECTION m_lock;  // status bits
    DWORD m_status = 3;
    // The preview window: placed by the caller's thread, fed by the capture
    // thread.
    CRITICAL_SECTION m_previewLock;
    std::unique_ptr<CVideoWnd> m_preview;
};

}  // namespace dravel
