// CCodec: the video format, MPEG-4 coding through xvidcore (opened at run
// time by its soname, so a machine without it still shows local video) and
// G.729 speech decoding through bcg729, one decoder per sending user.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "AVPacket.h"

#include "platform/Dib.h"
#include "platform/Kernel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dravel {

constexpr int kVideoWidth = 160;
constexpr int kVideoHeight = 120;
constexpr uint32_t kImageSize = kVideoWidth * kVideoHeight * 3;  // 57,600
constexpr size_t kSpeechPcmBytes = 960;

class DRAVEL_API CCodec {
public:
    CCodec();
    virtual ~CCodec();
    CCodec(const CCodec&) = delete;
    CCodec& operator=(const CCodec&) = delete;

    // The 44-byte format carried in 'S'.
    const uint8_t* Format() const { return m_format; }
    const BITMAPINFOHEADER& FormatHeader() const { return m_header; }
    bool HasXvid() const { return m_global && m_encore && m_decore; }

    bool StartEncoder();
    void StopEncoder();
    // Codes one bottom-up BGR frame of kImageSize bytes; the coded length, or
    // -1 when there is no encoder or it failed.
    int Encode(const uint8_t* frame, uint8_t* out, int outCapacity);

    void SetSpeechOn(bool on);
    // 60 bytes of G.729 (six 10-byte frames) into 960 bytes of PCM; false for
    // any other length or while speech is off.
    bool DecodeSpeech(uint32_t senderId, const uint8_t* in, size_t length, uint8_t* pcm);

    // Decodes one frame of `senderId`'s stream into `out` (kImageSize bytes).
    // Returns kImageSize when a picture came out, 0 when none did (a header
    // only, a stream of another size, which drops that decoder, or a picture
    // that rests on a lost frame), -1 on failure. `format` is the sender's
    // stored 'S' format; `sequence` the frame's number from its header (the
    // sender counts its coded frames modulo 256).
    int DecodeVideo(uint32_t senderId, const uint8_t* format, uint8_t sequence, const uint8_t* in, int length,
                    uint8_t* out);
    void DropDecoder(uint32_t senderId);
    void DropAll();

    // Tests: the library name xvidcore is opened by (null: the real one).
    static void SetLibraryNameForTest(const char* name);

private:
    struct Decoder {
        void* handle = nullptr;
        int width = kVideoWidth;
        int height = kVideoHeight;
        uint8_t format[kFormatBytes] = {};
        // The number of the frame decoded last (-1: none yet). After a gap
        // in the numbers, and before the first key frame, the pictures are
        // predicted from frames this decoder never saw: none is shown until
        // the next key frame.
        int lastSequence = -1;
        bool awaitsKeyFrame = true;
    };
    struct SpeechChannel;

    bool GlobalInit();
    void DestroyDecoder(Decoder& d);

    uint8_t m_format[kFormatBytes] = {};
    BITMAPINFOHEADER m_header{};

    void* m_library = nullptr;
    int (*m_global)(void*, int, void*, void*) = nullptr;
    int (*m_encore)(void*, int, void*, void*) = nullptr;
    int (*m_decore)(void*, int, void*, void*) = nullptr;

    CRITICAL_SECTION m_flagLock;  // encoder and speech flags
    void* m_encoder = nullptr;
    bool m_encoderOn = false;
    bool m_speechOn = false;

    CRITICAL_SECTION m_mapLock;  // decoders and speech channels
    std::map<uint32_t, Decoder> m_decoders;
    // The frame being decoded, with kBitstreamPadding zero bytes behind it.
    static constexpr size_t kBitstreamPadding = 64;
    std::vector<uint8_t> m_bitstream;
    std::map<uint32_t, SpeechChannel*> m_speech;
};

}  // namespace dravel
