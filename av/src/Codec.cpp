/*
 * Loads xvidcore by soname at construction and resolves its three entry points; if any is missing,
 * HasXvid stays false and both StartEncoder and DecodeVideo give up. The single encoder handle
 * lives under m_flagLock together with the speech flag. Per-sender state lives under m_mapLock:
 * xvid decoders and bcg729 channels, both keyed by user id. Both kinds of per-sender state are
 * created on a sender's first packet. Video decoders are freed by DropDecoder or DropAll, and
 * speech channels by DropDecoder or SetSpeechOn(false). The destructor releases all of them before
 * it unloads the library.
 */
#include "Codec.h"

#include "DvlLog.h"

#include "platform/User.h"

extern "C" {
#include <bcg729/decoder.h>
}
#include <xvid.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace dravel {

namespace {

constexpr const char* kXvidSoname = "libxvidcore.so.4";
std::mutex g_nameLock;
std::string g_testName;

// Reads the override under g_nameLock, the same lock SetLibraryNameForTest writes under; while the
// override is empty, the real soname is used.
std::string LibraryName() {
    std::lock_guard<std::mutex> guard(g_nameLock);
    return g_testName.empty() ? kXvidSoname : g_testName;
}

}  // namespace

// The header only declares this type, so bcg729's types stay out of it; a null context marks a
// channel whose initialisation failed.
struct CCodec::SpeechChannel {
    bcg729DecoderChannelContextStruct* context = nullptr;
};

// A null name clears the override, so the next CCodec opens the real soname again.
void CCodec::SetLibraryNameForTest(const char* name) {
    std::lock_guard<std::mutex> guard(g_nameLock);
    g_testName = name ? name : "";
}

CCodec::CCodec() {
    InitializeCriticalSection(&m_flagLock);
    InitializeCriticalSection(&m_mapLock);
    // A 40-byte header for a 160x120, 24-bit picture of 57,600 bytes; its bytes open m_format, the
    // format that Format() returns.
    m_header.biSize = 40;
    m_header.biWidth = kVideoWidth;
    m_header.biHeight = kVideoHeight;
    m_header.biPlanes = 1;
    m_header.biBitCount = 24;
    m_header.biSizeImage = kImageSize;
    std::memcpy(m_format, &m_header, sizeof m_header);

    // By soname only: a bare name would let the search path pick up a
    // planted library from the working directory.
    const std::string name = LibraryName();
    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than at a
    // later call; on failure every entry point stays null and HasXvid reports false.
    m_library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        MessageBoxA(nullptr, "xvidcore.dll not found!", "Error!", MB_OK | MB_ICONWARNING);
        DvlLog("xvidcore: %s\n", dlerror());
        return;
    }
    // A missing symbol leaves its pointer null, which alone makes HasXvid false; the library
    // itself stays open until the destructor.
    m_global = reinterpret_cast<int (*)(void*, int, void*, void*)>(dlsym(m_library, "xvid_global"));
    m_encore = reinterpret_cast<int (*)(void*, int, void*, void*)>(dlsym(m_library, "xvid_encore"));
    m_decore = reinterpret_cast<int (*)(void*, int, void*, void*)>(dlsym(m_library, "xvid_decore"));
    if (!m_global) MessageBoxA(nullptr, "xvid_global_func() not found", "Error", MB_OK);
    if (!m_encore) MessageBoxA(nullptr, "xvid_encore() not found", "Error", MB_OK);
    if (!m_decore) MessageBoxA(nullptr, "xvid_decore() not found", "Error", MB_OK);
}

CCodec::~CCodec() {
    // The encoder and decoders are torn down before dlclose because their destroy calls jump into
    // the library; the locks go last because every teardown step takes one of them.
    StopEncoder();
    SetSpeechOn(false);
    DropAll();
    if (m_library) dlclose(m_library);
    DeleteCriticalSection(&m_mapLock);
    DeleteCriticalSection(&m_flagLock);
}

// Refuses a library whose major version is not 1 before initialising it; this runs again on every
// encoder start and every new decoder.
bool CCodec::GlobalInit() {
    if (!HasXvid()) return false;
    xvid_gbl_info_t info{};
    info.version = XVID_VERSION;
    m_global(nullptr, XVID_GBL_INFO, &info, nullptr);
    if (XVID_VERSION_MAJOR(info.actual_version) != 1) return false;
    // CPU features are detected (0) rather than forced off.
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    init.cpu_flags = 0;
    init.debug = 0;
    return m_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
}

// Idempotent: a running encoder returns true without a second create. The handle is kept only when
// the create call succeeds and yields a non-null handle; otherwise m_encoderOn stays false and a
// later call tries again.
bool CCodec::StartEncoder() {
    EnterCriticalSection(&m_flagLock);
    bool ok = m_encoderOn;
    if (!ok && GlobalInit()) {
        xvid_enc_create_t create{};
        create.version = XVID_VERSION;
        create.profile = XVID_PROFILE_AS_L0;
        create.width = kVideoWidth;
        create.height = kVideoHeight;
        create.fincr = 1;
        create.fbase = 1;
        create.max_key_interval = -1;
        if (m_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) >= 0 && create.handle) {
            m_encoder = create.handle;
            m_encoderOn = ok = true;
        }
    }
    LeaveCriticalSection(&m_flagLock);
    return ok;
}

void CCodec::StopEncoder() {
    EnterCriticalSection(&m_flagLock);
    if (m_encoderOn && m_encoder) m_encore(m_encoder, XVID_ENC_DESTROY, nullptr, nullptr);
    m_encoder = nullptr;
    m_encoderOn = false;
    LeaveCriticalSection(&m_flagLock);
}

int CCodec::Encode(const uint8_t* frame, uint8_t* out, int outCapacity) {
    // m_flagLock is held through the whole encode, so StopEncoder cannot destroy the handle while
    // a frame is being coded. The input rows are 160 * 3 = 480 bytes of BGR.
    EnterCriticalSection(&m_flagLock);
    int result = -1;
    if (m_encoderOn && frame && out && outCapacity > 0) {
        xvid_enc_frame_t f{};
        f.version = XVID_VERSION;
        f.input.csp = XVID_CSP_BGR;
        f.input.plane[0] = const_cast<uint8_t*>(frame);
        f.input.stride[0] = kVideoWidth * 3;
        f.type = XVID_TYPE_AUTO;
        // 0 without a rate-control plugin: xvidcore codes at its finest
        // quantiser (2), which 160x120 frames afford.
        f.quant = 0;
        f.bitstream = out;
        f.length = outCapacity;
        result = m_encore(m_encoder, XVID_ENC_ENCODE, &f, nullptr);
        // A length above outCapacity is reported as failure, the same as a negative result.
        if (result < 0 || result > outCapacity) result = -1;
    }
    LeaveCriticalSection(&m_flagLock);
    return result;
}

void CCodec::SetSpeechOn(bool on) {
    // The flag changes first; while it is off, DecodeSpeech returns false before it would create a
    // channel. Turning speech on creates nothing: channels come one per sender later.
    EnterCriticalSection(&m_flagLock);
    m_speechOn = on;
    LeaveCriticalSection(&m_flagLock);
    if (!on) {
        EnterCriticalSection(&m_mapLock);
        for (auto& [id, channel] : m_speech) {
            closeBcg729DecoderChannel(channel->context);
            delete channel;
        }
        m_speech.clear();
        LeaveCriticalSection(&m_mapLock);
    }
}

bool CCodec::DecodeSpeech(uint32_t senderId, const uint8_t* in, size_t length, uint8_t* pcm) {
    // Each 10-byte G.729 frame decodes to 80 samples, or 160 bytes of PCM, so the six frames fill
    // 6 * 160 = 960 bytes at pcm offsets 0, 160, ..., 800.
    if (!in || !pcm || length != kSpeechPayload) return false;
    EnterCriticalSection(&m_flagLock);
    const bool on = m_speechOn;
    LeaveCriticalSection(&m_flagLock);
    if (!on) return false;
    EnterCriticalSection(&m_mapLock);
    // G.729 decoding keeps state from frame to frame: one channel per sender.
    SpeechChannel*& channel = m_speech[senderId];
    if (!channel) {
        channel = new SpeechChannel;
        channel->context = initBcg729DecoderChannel();
    }
    bool ok = channel->context != nullptr;
    if (ok) {
        int16_t samples[80];
        for (size_t i = 0; i < 6; ++i) {
            bcg729Decoder(channel->context, in + 10 * i, 10, 0, 0, 0, samples);
            std::memcpy(pcm + 160 * i, samples, sizeof samples);
        }
    }
    LeaveCriticalSection(&m_mapLock);
    return ok;
}

void CCodec::DestroyDecoder(Decoder& d) {
    // Leaves the map entry in place; callers erase it.
    if (d.handle) m_decore(d.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    d.handle = nullptr;
}

int CCodec::DecodeVideo(uint32_t senderId, const uint8_t* format, uint8_t sequence, const uint8_t* in, int length,
                        uint8_t* out) {
    if (!HasXvid() || !in || length <= 0 || !out) return -1;
    EnterCriticalSection(&m_mapLock);
    Decoder& d = m_decoders[senderId];
    int result = -1;
    // A failed create leaves the entry without a handle, so this call returns -1 and the sender's
    // next frame tries again. The sender's format is copied only when its decoder is created.
    if (!d.handle && GlobalInit()) {
        // Created without a size: xvidcore then reports every stream header
        // (sent with each key frame) with its size before it decodes a
        // picture, which is what lets a wrong size be refused. Given a size
        // up front it takes a different one silently and writes a picture
        // of that size.
        xvid_dec_create_t create{};
        create.version = XVID_VERSION;
        if (m_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) >= 0) d.handle = create.handle;
        if (format) std::memcpy(d.format, format, kFormatBytes);
    }
    if (d.handle) {
        // Relayed frames travel unreliably: one can be lost on the way.
        if (d.lastSequence >= 0 && sequence != static_cast<uint8_t>(d.lastSequence + 1)) d.awaitsKeyFrame = true;
        d.lastSequence = sequence;
        result = 0;
        // xvidcore's bit reader fetches whole words ahead of where it reads,
        // past the end of the frame: it decodes from a copy with zeroed room
        // behind, never from the received packet itself.
        m_bitstream.assign(in, in + length);
        m_bitstream.resize(static_cast<size_t>(length) + kBitstreamPadding, 0);
        const uint8_t* at = m_bitstream.data();
        int left = length;
        // Only a 160x120 picture fits `out`.
        for (int round = 0; round < 4 && left > 0; ++round) {
            xvid_dec_frame_t frame{};
            frame.version = XVID_VERSION;
            frame.bitstream = const_cast<uint8_t*>(at);
            frame.length = left;
            frame.output.csp = XVID_CSP_BGR;
            frame.output.plane[0] = out;
            frame.output.stride[0] = kVideoWidth * 3;
            xvid_dec_stats_t stats{};
            stats.version = XVID_VERSION;
            // Each call consumes `used` bytes. A packet holding a stream header and then a picture
            // takes two rounds, and a packet gets at most four.
            const int used = m_decore(d.handle, XVID_DEC_DECODE, &frame, &stats);
            if (used < 0) {
                result = -1;
                break;
            }
            if (stats.type == XVID_TYPE_VOL) {
                if (stats.data.vol.width != kVideoWidth || stats.data.vol.height != kVideoHeight) {
                    DvlLog("CCodec::DecodeVideo: stream of %u is %dx%d, dropped\n", senderId,
                           stats.data.vol.width, stats.data.vol.height);
                    // `d` is erased here and must not be touched again; the sender's next frame
                    // starts a fresh decoder, which must again see a header of the right size.
                    DestroyDecoder(d);
                    m_decoders.erase(senderId);
                    result = 0;
                    break;
                }
            } else if (stats.type > 0) {
                // Decoded all the same, so the decoder keeps its state.
                if (stats.type == XVID_TYPE_IVOP) d.awaitsKeyFrame = false;
                // The picture is already in `out` either way; while a key frame is still awaited,
                // the caller gets 0 and shows nothing.
                result = d.awaitsKeyFrame ? 0 : static_cast<int>(kImageSize);
                break;
            }
            // A call that consumed nothing would repeat forever; if no picture came out, the
            // result stays 0.
            if (used == 0) break;
            at += used;
            left -= used;
        }
    }
    LeaveCriticalSection(&m_mapLock);
    return result;
}

// Frees both the sender's video decoder and its speech channel; an unknown id changes nothing.
void CCodec::DropDecoder(uint32_t senderId) {
    EnterCriticalSection(&m_mapLock);
    auto it = m_decoders.find(senderId);
    if (it != m_decoders.end()) {
        DestroyDecoder(it->second);
        m_decoders.erase(it);
    }
    auto sp = m_speech.find(senderId);
    if (sp != m_speech.end()) {
        closeBcg729DecoderChannel(sp->second->context);
        delete sp->second;
        m_speech.erase(sp);
    }
    LeaveCriticalSection(&m_mapLock);
}

// Frees video decoders only; speech channels go through SetSpeechOn(false) or DropDecoder.
void CCodec::DropAll() {
    EnterCriticalSection(&m_mapLock);
    for (auto& [id, d] : m_decoders) DestroyDecoder(d);
    m_decoders.clear();
    LeaveCriticalSection(&m_mapLock);
}

}  // namespace dravel
