// Animations, their player and the frame-rate limiter, on a manual clock.
#include "FilesTestUtil.h"

#include "graphics/GdiSpriteManager.h"
#include "graphics/OstrelFPS.h"
#include "graphics/ZAni.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

using namespace gfxtest;

// Action and NextFrame return this LONG with only the sign bit set, rather than 1, when the
// current frame passes the last one and goes back to frame 0.
constexpr LONG kWrap = static_cast<LONG>(0x80000000u);

// A "ZAni" file written here byte by byte (apart from ZAni::Save).
struct AniFrame {
    // image indexes the name table. duration becomes the frame entry's dwDuration. l, t, r, b are
    // the frame's rectangle, written as signed values.
    uint32_t image, duration;
    int32_t l, t, r, b;
};
// Lays out a ZAni file in little-endian order. The 20-byte header holds the magic, the value 12,
// the flags, the name count and the frame count. Each name then takes a 64-byte field and each
// frame 24 bytes. For example, one name and two frames give 20 + 64 + 48 = 132 bytes.
std::vector<BYTE> AniFile(uint32_t flags, const std::vector<std::string>& names, const std::vector<AniFrame>& frames,
                          bool terminate = true) {
    std::vector<BYTE> v = {'Z', 'A', 'n', 'i'};
    // The same 12 appears in the header that ZAni::Save writes, as the saved-file comparison below
    // checks.
    PutLe32(v, 12);
    PutLe32(v, flags);
    PutLe32(v, static_cast<uint32_t>(names.size()));
    PutLe32(v, static_cast<uint32_t>(frames.size()));
    for (const std::string& n : names) {
        // With terminate false the field is prefilled with 'x', so a name shorter than 64 bytes
        // has no NUL anywhere. A longer name is cut to 64 bytes either way.
        std::vector<BYTE> field(64, terminate ? 0 : 'x');
        std::memcpy(field.data(), n.data(), std::min<size_t>(n.size(), 64));
        v.insert(v.end(), field.begin(), field.end());
    }
    for (const AniFrame& f : frames) {
        PutLe32(v, f.image);
        PutLe32(v, f.duration);
        PutLe32(v, static_cast<uint32_t>(f.l));
        PutLe32(v, static_cast<uint32_t>(f.t));
        PutLe32(v, static_cast<uint32_t>(f.r));
        PutLe32(v, static_cast<uint32_t>(f.b));
    }
    return v;
}

TEST(Ani, ActionFollowsTheClock) {
    platform::ScopedManualClock clock;
    ZAni ani;
    ASSERT_EQ(0, ani.Init(3));
    for (DWORD i = 0; i < 3; ++i) {
        RECT r = {0, 0, 1, 1};
        // Each frame lasts 100 ms of the manual clock and has no sprite, which is enough for
        // timing.
        ani.SetFrame(i, nullptr, r, 100, 0);
    }
    // No time has passed, so the frame stays and Action reports 0.
    EXPECT_EQ(0, ani.Action());
    clock->Advance(99);
    EXPECT_EQ(0, ani.Action());
    // The 100th millisecond ends frame 0, and Action returns 2 on entering frame 1.
    clock->Advance(1);
    EXPECT_EQ(2, ani.Action());
    clock->Advance(100);
    EXPECT_EQ(3, ani.Action());
    clock->Advance(100);
    // Frame 2 has run its 100 ms and there is no frame 3, so the animation wraps to frame 0.
    EXPECT_EQ(kWrap, ani.Action());
    EXPECT_EQ(0u, ani.GetCurFrame());
    // NextFrame steps without looking at the clock but returns the same values as Action.
    EXPECT_EQ(2, ani.NextFrame());
    EXPECT_EQ(3, ani.NextFrame());
    EXPECT_EQ(kWrap, ani.NextFrame());
    EXPECT_EQ(0u, ani.GetCurFrame());

    // An animation that was never given frames does nothing and reports 0 or null.
    ZAni empty;
    EXPECT_EQ(0, empty.Action());
    EXPECT_EQ(0, empty.Draw(0, 0));
    EXPECT_EQ(nullptr, empty.GetCurSprite());
}

TEST(Ani, LoadSaveAndFolders) {
    TempDir dir;
    platform::ScopedManualClock clock;
    auto g = MakeFileGraph();
    ASSERT_EQ(0, mkdir("anims", 0755));
    WriteBytes("anims/x.bmp", ReadBytes(Fixture("rgb3x2.bmp")));
    WriteBytes("y.bmp", ReadBytes(Fixture("rgb3x2.bmp")));
    // Flags 0x80000000 mark the file as colour-keyed (see IsColorKey). The second frame's
    // rectangle starts at x = 1, and both frames are 2 wide.
    WriteBytes("anims/a.ani",
               AniFile(0x80000000u, {"x.bmp"}, {{0, 50, 0, 0, 2, 2}, {0, 60, 1, 0, 3, 2}}));
    WriteBytes("b.ani", AniFile(0, {"y.bmp"}, {{0, 10, 0, 1, 3, 2}}));

    // The image name x.bmp is looked up beside a.ani, that is, in anims.
    ZAni a("anims\\a.ani", g.get());  // the folder ends at the backslash
    ASSERT_EQ(2u, a.GetMaxFrames());
    EXPECT_TRUE(a.IsColorKey());
    ASSERT_NE(nullptr, a.GetSprite(1));
    EXPECT_EQ(2u, a.GetWidth());
    // GetData is the whole shared image, not the frame's rectangle, so row 0, column 1 is fixture
    // pixel (1, 0).
    EXPECT_EQ(Fix565(1, 0), SpriteRow16(a.GetSprite(1)->GetData(), 0)[1]);
    EXPECT_EQ(60u, a.GetFrameEntry(1)->dwDuration);
    // Both frames name the same file, so the cache holds one image.
    EXPECT_EQ(1u, g->GetSpriteManager()->GetCachedCount()) << "the image stays loaded by its frames only";
    // The image's use count is 2, one for each frame that refers to it.
    EXPECT_EQ(2u, a.GetSprite(0)->GetData()->dwUseCount);

    ZAni b;
    EXPECT_EQ(0, b.Load("b.ani", g.get()));  // no folder: the current one
    ASSERT_NE(nullptr, b.GetSprite(0));

    // Save and read back.
    ASSERT_EQ(0, a.Save("copy.ani", 1, "anims\\x.bmp\0"));
    // copy.ani lies in the current folder, so its stored name anims\x.bmp resolves from there.
    ZAni c;
    ASSERT_EQ(0, c.Load("copy.ani", g.get()));
    ASSERT_EQ(2u, c.GetMaxFrames());
    EXPECT_TRUE(c.IsColorKey());
    for (DWORD i = 0; i < 2; ++i) {
        const RECT& want = a.GetSprite(i)->GetRect();
        const RECT& got = c.GetSprite(i)->GetRect();
        EXPECT_TRUE(want.left == got.left && want.top == got.top && want.right == got.right && want.bottom == got.bottom);
        EXPECT_EQ(a.GetFrameEntry(i)->dwDuration, c.GetFrameEntry(i)->dwDuration);
    }
    const std::vector<BYTE> saved = ReadBytes("copy.ani");
    // 20 header bytes, one 64-byte name and two 24-byte frames give 132.
    ASSERT_EQ(20u + 64 + 2 * 24, saved.size());
    // The flags word keeps the top bit, so the colour key survives the round trip. It is followed
    // by one name and two frames.
    EXPECT_EQ(0, std::memcmp(saved.data(), "ZAni\x0c\0\0\0\0\0\0\x80\x01\0\0\0\x02\0\0\0", 20));

    // Copies have frames of their own.
    ZAni d = a;
    // Copying makes new sprite handles that point at the same image data.
    EXPECT_NE(a.GetSprite(0), d.GetSprite(0));
    EXPECT_EQ(a.GetSprite(0)->GetData(), d.GetSprite(0)->GetData());

    // Drawing records a colour-keyed copy onto the back screen.
    a.Draw(5, 6);
    ZAniPlayer player;
    player.ani = &a;
    player.x = 7;
    player.y = 8;
    player.Draw();
    ZRenderEngine* e = g->GetRenderEngine();
    // One record comes from a.Draw and one from player.Draw.
    ASSERT_EQ(2u, e->GetRecordCount());
    EXPECT_EQ(4u, e->GetRecordNode(0)->kind);
    EXPECT_EQ(4u, e->GetRecordNode(1)->kind);
    // The player's x and y give the drawn position.
    EXPECT_EQ(7, e->GetRecordNode(1)->rc.left);
    EXPECT_EQ(2u, player.GetMaxFrames());
    g->Clear();
}

TEST(Ani, HostileFiles) {
    TempDir dir;
    auto g = MakeFileGraph();
    WriteBytes("x.bmp", ReadBytes(Fixture("rgb3x2.bmp")));
    // Every damaged variant is built from this one-frame file.
    const std::vector<BYTE> good = AniFile(0, {"x.bmp"}, {{0, 10, 0, 0, 2, 2}});
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        LONG result;
        DWORD frames;
        bool firstHasSprite;
    } cases[] = {
        {"good", good, 0, 1, true},
        {"index out of range", AniFile(0, {"x.bmp"}, {{5, 10, 0, 0, 2, 2}}), 0, 1, false},
        {"name not terminated", AniFile(0, {"x.bmp"}, {{0, 10, 0, 0, 2, 2}}, false), 0, 1, false},
        {"parent folder", AniFile(0, {"..\\x.bmp"}, {{0, 10, 0, 0, 2, 2}}), 0, 1, false},
        {"absolute", AniFile(0, {"/etc/x.bmp"}, {{0, 10, 0, 0, 2, 2}}), 0, 1, false},
        {"missing image", AniFile(0, {"nope.bmp"}, {{0, 10, 0, 0, 2, 2}}), 0, 1, false},
        {"no frames", AniFile(0, {"x.bmp"}, {}), 0, 0, false},
        {"cut", std::vector<BYTE>(good.begin(), good.end() - 1), 8, 0, false},
        {"header only", std::vector<BYTE>(good.begin(), good.begin() + 12), 8, 0, false},
        {"huge counts", [] {
             // Bytes 16 to 19 are the frame count, here set to 0x7FFFFFFF, far beyond the bytes
             // present. Load must then return 8 and keep no frames.
             std::vector<BYTE> v = AniFile(0, {}, {});
             v[16] = 0xFF;
             v[17] = 0xFF;
             v[18] = 0xFF;
             v[19] = 0x7F;
             return v;
         }(), 8, 0, false},
    };
    // Bad image references still yield a frame without a sprite and a result of 0. Short input
    // yields 8 and no frames.
    for (const auto& c : cases) {
        ZAni ani;
        EXPECT_EQ(c.result, ani.Load(c.bytes.data(), c.bytes.size(), "a.ani", g.get())) << c.name;
        EXPECT_EQ(c.frames, ani.GetMaxFrames()) << c.name;
        EXPECT_EQ(c.firstHasSprite, ani.GetSprite(0) != nullptr) << c.name;
        EXPECT_EQ(0, ani.Action());
        EXPECT_EQ(0, ani.Action()) << "a frame without a sprite still times";
        ani.Draw(0, 0);
    }
    ZAni missing;
    // A file that cannot be opened gives 7.
    EXPECT_EQ(7, missing.Load("missing.ani", g.get()));
    g->Clear();
}

TEST(Ani, FrameRateLimiter) {
    platform::ScopedManualClock clock;
    // The sleep lambda captures nothing, so it reaches the clock and the sleep tally through
    // statics. They are reset here so that each run starts from zero.
    static platform::ManualClock* s_clock = nullptr;
    static DWORD s_slept = 0;
    s_clock = &*clock;
    s_slept = 0;
    OstrelFPS fps;
    // Sleeping advances the manual clock by the same amount, so time moves only when the test or
    // the limiter moves it.
    fps.SetSleepFunction([](DWORD ms) {
        s_slept += ms;
        s_clock->Advance(ms);
    });
    fps.SetFPS(30);
    // 1000 / 30 truncates to 33 ms.
    EXPECT_EQ(33, fps.GetPeriod());
    // A rate of zero or below is ignored and the previous period stays.
    fps.SetFPS(0);
    EXPECT_EQ(33, fps.GetPeriod());
    fps.SetFPS(-5);
    EXPECT_EQ(33, fps.GetPeriod());
    EXPECT_FALSE(fps.CheckRender()) << "no frame yet";
    fps.Wait();  // the first frame does not wait
    EXPECT_EQ(0u, s_slept);
    clock->Advance(10);
    EXPECT_TRUE(fps.CheckRender());
    // The measured value is the 10 ms elapsed since the first frame.
    EXPECT_EQ(10, fps.GetMeasured());
    fps.Wait();
    // 33 - 10 = 23 ms is slept to fill the period.
    EXPECT_EQ(23u, s_slept);
    EXPECT_EQ(23, fps.GetMeasured());
    clock->Advance(50);
    EXPECT_FALSE(fps.CheckRender());
    fps.Wait();  // late: no sleep
    EXPECT_EQ(23u, s_slept);
    // 50 ms is 17 past the 33 ms period, so no sleep happens and the measured value is 33 - 50 =
    // -17.
    EXPECT_EQ(-17, fps.GetMeasured());
}

}  // namespace
