// Damaged files: every fixture cut short at several points and with bytes
// overwritten decodes or fails with a text, through its own codec and the
// retry, without reading or writing outside any buffer (the suite runs under
// AddressSanitizer).
#include "ImageTestTools.h"

#include "image/ZImage.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

struct DamageCase {
    const char* file;
    DWORD id;
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c)
{
    return os << c.file;
}

const DamageCase kFiles[] = {
    {"rgb24.bmp", 1},  {"os2pal.bmp", 1},  {"rle8.bmp", 1},     {"pal4.bmp", 1},     {"rgb8i.png", 4},
    {"trnsmulti.png", 4}, {"grey2i.png", 4}, {"rgba16.png", 4}, {"base.jpg", 3},     {"prog.jpg", 3},
    {"exif_mm.jpg", 3}, {"cmyk.jpg", 3},   {"interlaced.gif", 2}, {"anim.gif", 2}, {"local.gif", 2},
    {"multi.ico", 5},  {"trans8.ico", 5},  {"big.ico", 5},
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

void Check(const Bytes& data, DWORD id, const std::string& what)
{
    for (DWORD tryId : {id, 0u}) {
        ZImage img;
        Bytes copy = data; // exactly the damaged bytes: no slack past the end
        const bool ok = img.Decode(copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()), tryId);
        if (!ok) {
            EXPECT_STRNE(img.GetLastError(), "") << what << " id " << tryId;
            EXPECT_FALSE(img.IsValid()) << what;
        } else {
            EXPECT_TRUE(img.IsValid()) << what;
        }
    }
}

TEST_P(DamagedFile, FailsWithATextOrDecodesWhatItHolds)
{
    const DamageCase& c = GetParam();
    const Bytes whole = Fixture(c.file);
    ASSERT_FALSE(whole.empty());

    for (size_t cut : {size_t(1), size_t(5), size_t(13), size_t(30), size_t(60), whole.size() / 3,
                       whole.size() / 2, whole.size() - 1}) {
        if (cut >= whole.size())
            continue;
        Check(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), c.id,
              std::string(c.file) + " cut at " + std::to_string(cut));
    }

    uint32_t seed = 2024;
    for (int round = 0; round < 24; ++round) {
        Bytes damaged = whole;
        for (int k = 0; k < 1 + round % 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Headers are where damage does the most harm: aim there often.
            size_t limit = round % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 96);
            size_t pos = (seed >> 8) % limit;
            damaged[pos] = static_cast<uint8_t>(seed >> 24);
        }
        Check(damaged, c.id, std::string(c.file) + " damage round " + std::to_string(round));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFile, ::testing::ValuesIn(kFiles));

} // namespace
