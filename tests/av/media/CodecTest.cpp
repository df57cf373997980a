// MPEG-4 coding through xvidcore and speech decoding through bcg729.
#include "Capture.h"
#include "Codec.h"
#include "Psnr.h"

#include "platform/TestHooks.h"
#include "platform/User.h"

#include <gtest/gtest.h>

#include <xvid.h>
extern "C" {
#include <bcg729/encoder.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace dravel::test {
namespace {

TEST(Codec, PatternSurvivesTheRoundTrip) {
    CCodec codec;
    ASSERT_TRUE(codec.HasXvid());
    ASSERT_TRUE(codec.StartEncoder());
    // The coded buffer is as large as a raw image and is passed to the encoder as its capacity.
    std::vector<uint8_t> frame(kImageSize), coded(kImageSize), decoded(kImageSize);
    // The start value lies above any expected PSNR, so the minimum over the 25 frames is what
    // remains.
    double worst = 99;
    size_t total = 0;
    for (uint32_t n = 0; n < 25; ++n) {
        DrawTestPattern(n, frame.data());
        const int length = codec.Encode(frame.data(), coded.data(), static_cast<int>(coded.size()));
        ASSERT_GT(length, 0) << n;
        total += static_cast<size_t>(length);
        // Decoder id 5 with the encoder's own format, sequence numbers starting at 1; a success
        // returns the image size.
        ASSERT_EQ(codec.DecodeVideo(5, codec.Format(), static_cast<uint8_t>(n + 1), coded.data(), length, decoded.data()),
                  static_cast<int>(kImageSize)) << n;
        worst = std::min(worst, Psnr(frame.data(), decoded.data(), kImageSize));
    }
    EXPECT_GT(worst, 30.0);
    // A 160x120 stream at 10 frames a second stays well under the relay's payload limit on average.
    EXPECT_LT(total / 25, 8000u);
}

// Relayed frames can be lost. The pictures coded against a lost frame must
// not be shown (they would show the wrong picture); the next key frame
// brings the picture back.
TEST(Codec, AFrameLostOnTheWayHidesThePicturesUntilTheNextKeyFrame) {
    CCodec sender, receiver;
    ASSERT_TRUE(sender.StartEncoder());
    // Coding once up front lets every case replay the same bitstream.
    constexpr uint32_t kFrames = 40;
    std::vector<std::vector<uint8_t>> sources, coded;
    for (uint32_t n = 0; n < kFrames; ++n) {
        std::vector<uint8_t> frame(kImageSize), bits(kImageSize);
        DrawTestPattern(n, frame.data());
        const int length = sender.Encode(frame.data(), bits.data(), static_cast<int>(bits.size()));
        ASSERT_GT(length, 0) << n;
        bits.resize(static_cast<size_t>(length));
        sources.push_back(frame);
        coded.push_back(bits);
    }
    struct Case { const char* name; std::vector<uint32_t> lost; uint32_t joinAt; };
    const Case cases[] = {
        {"nothing lost", {}, 0},
        {"one frame lost", {13}, 0},
        {"two frames lost apart", {5, 23}, 0},
        {"joined in the middle of the stream", {}, 7},
    };
    std::vector<uint8_t> out(kImageSize);
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;  // a new decoder each case
        uint32_t shown = 0, shownAfterLoss = 0;
        for (uint32_t n = c.joinAt; n < kFrames; ++n) {
            // A lost frame is never decoded, which leaves a gap in the sequence numbers passed in.
            if (std::find(c.lost.begin(), c.lost.end(), n) != c.lost.end()) continue;
            const int result = receiver.DecodeVideo(id, sender.Format(), static_cast<uint8_t>(n + 1), coded[n].data(),
                                                    static_cast<int>(coded[n].size()), out.data());
            ASSERT_GE(result, 0) << n;
            // A result of 0 means the picture was withheld rather than an error; only pictures
            // that are shown get measured.
            if (result == 0) continue;
            ++shown;
            // Counts pictures after the last loss, which only a later key frame can bring back.
            if (!c.lost.empty() && n > c.lost.back()) ++shownAfterLoss;
            EXPECT_GT(Psnr(sources[n].data(), out.data(), kImageSize), 28.0) << "frame " << n;
        }
        // More than 20 of the 40 must show, even when joining at frame 7 without the stream's
        // start.
        EXPECT_GT(shown, kFrames / 2);
        if (!c.lost.empty()) {
            EXPECT_GT(shownAfterLoss, 0u);
        } else if (c.joinAt == 0) {
            // With nothing lost and decoding from the start, every frame shows.
            EXPECT_EQ(shown, kFrames);
        }
    }
}

// A 320x240 stream made with xvidcore directly, as another client might send.
std::vector<std::vector<uint8_t>> LargeStream() {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    // xvidcore is initialised before this function creates an encoder of its own.
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = 320;
    create.height = 240;
    // fincr / fbase gives 10 frames a second.
    create.fincr = 1;
    create.fbase = 10;
    EXPECT_GE(xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr), 0);
    // A flat grey BGR picture at three bytes a pixel; only its size matters here.
    std::vector<uint8_t> picture(320 * 240 * 3, 90);
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> bits(320 * 240 * 3);
        xvid_enc_frame_t f{};
        f.version = XVID_VERSION;
        f.input.csp = XVID_CSP_BGR;
        f.input.plane[0] = picture.data();
        f.input.stride[0] = 320 * 3;
        f.quant = 4;
        f.bitstream = bits.data();
        f.length = static_cast<int>(bits.size());
        const int n = xvid_encore(create.handle, XVID_ENC_ENCODE, &f, nullptr);
        EXPECT_GT(n, 0);
        // A failed encode leaves an empty frame rather than a negative size.
        bits.resize(static_cast<size_t>(std::max(n, 0)));
        out.push_back(bits);
    }
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return out;
}

TEST(Codec, AStreamOfAnotherSizeIsDroppedBeforeAnyPixelIsWritten) {
    CCodec codec;
    ASSERT_TRUE(codec.StartEncoder());
    // Exactly the picture's size: anything written beyond it is caught by ASan.
    std::vector<uint8_t> out(kImageSize, 0xCD);
    uint8_t sequence = 0;
    // Decoder 9 meets the wrong-size stream first, and each of its three frames is refused with 0.
    for (const std::vector<uint8_t>& bits : LargeStream()) {
        EXPECT_EQ(codec.DecodeVideo(9, codec.Format(), ++sequence, bits.data(), static_cast<int>(bits.size()),
                                    out.data()),
                  0);
    }
    EXPECT_EQ(out, std::vector<uint8_t>(kImageSize, 0xCD));
    // The same sender's proper stream decodes afterwards.
    std::vector<uint8_t> frame(kImageSize), coded(kImageSize);
    DrawTestPattern(1, frame.data());
    const int length = codec.Encode(frame.data(), coded.data(), static_cast<int>(coded.size()));
    // After those refusals, the same id decodes a properly sized frame that restarts at sequence
    // 1.
    EXPECT_EQ(codec.DecodeVideo(9, codec.Format(), 1, coded.data(), length, out.data()), static_cast<int>(kImageSize));
    EXPECT_GT(Psnr(frame.data(), out.data(), kImageSize), 30.0);
}

TEST(Codec, SpeechIsSixtyBytesExactly) {
    // A 500 Hz tone through bcg729's encoder: six 10-byte frames.
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
    std::vector<uint8_t> payload;
    double toneEnergy = 0;
    for (int f = 0; f < 6; ++f) {
        int16_t pcm[80];
        for (int i = 0; i < 80; ++i) {
            // 80 samples at 8 kHz make a 10 ms frame; indexing by f * 80 + i keeps the
            // amplitude-8000 tone continuous across frames.
            pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 500 * (f * 80 + i) / 8000.0));
            toneEnergy += double(pcm[i]) * pcm[i];
        }
        uint8_t bits[10];
        uint8_t length = 0;
        bcg729Encoder(enc, pcm, bits, &length);
        // Each 10 ms frame codes to 10 bytes, so six frames make the 60-byte payload.
        ASSERT_EQ(length, 10);
        payload.insert(payload.end(), bits, bits + 10);
    }
    closeBcg729EncoderChannel(enc);

    CCodec codec;
    codec.SetSpeechOn(true);
    // One byte past the expected 960 holds 0xEE, to catch any write beyond the PCM.
    std::vector<uint8_t> pcm(kSpeechPcmBytes + 1, 0xEE);
    // A payload one byte short or one byte long is rejected.
    for (size_t length : {59u, 61u}) {
        std::vector<uint8_t> in = payload;
        in.resize(length, 0);
        EXPECT_FALSE(codec.DecodeSpeech(3, in.data(), length, pcm.data())) << length;
    }
    ASSERT_TRUE(codec.DecodeSpeech(3, payload.data(), payload.size(), pcm.data()));
    EXPECT_EQ(pcm[kSpeechPcmBytes], 0xEE);  // 960 bytes, not one more
    double energy = 0;
    for (size_t i = 0; i < 480; ++i) {
        // Samples are little-endian 16-bit, and 480 of them fill the 960 bytes.
        const int16_t s = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        energy += double(s) * s;
    }
    // The decoder starts from silence, so allow a wide margin around the tone's energy.
    EXPECT_GT(energy, toneEnergy * 0.2);
    EXPECT_LT(energy, toneEnergy * 3);
    codec.SetSpeechOn(false);
    // With speech off, even a valid payload is refused.
    EXPECT_FALSE(codec.DecodeSpeech(3, payload.data(), payload.size(), pcm.data()));
}

TEST(Codec, WithoutXvidcoreTheUserIsToldAndNothingCodes) {
    platform::ClearMessageBoxLog();
    // The box is answered in advance, so the failed load can show it without waiting.
    platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the box
    // Naming a library that is not there makes loading xvidcore fail.
    CCodec::SetLibraryNameForTest("libxvidcore-missing.so.4");
    {
        // The codec lives in its own scope, so it is gone before the library name is restored.
        CCodec codec;
        EXPECT_FALSE(codec.HasXvid());
        EXPECT_FALSE(codec.StartEncoder());
        std::vector<uint8_t> frame(kImageSize), out(kImageSize);
        EXPECT_EQ(codec.Encode(frame.data(), out.data(), static_cast<int>(out.size())), -1);
        // Without the library, both encode and decode answer -1.
        EXPECT_EQ(codec.DecodeVideo(1, codec.Format(), 1, frame.data(), 100, out.data()), -1);
    }
    // Restores the default library name for later tests.
    CCodec::SetLibraryNameForTest(nullptr);
    const auto log = platform::MessageBoxLog();
    // Only one box appears, although the codec was called several times.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, u"xvidcore.dll not found!");
    EXPECT_EQ(log[0].caption, u"Error!");
}

}  // namespace
}  // namespace dravel::test
