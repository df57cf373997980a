// The resume record: its 200-byte layout and which task it belongs to.
#include "Download/DownloadResume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Ostrel3;

namespace {

// Copies each string with strcpy, so each must fit its field with its terminator; the task is
// marked for resuming.
DownloadTask MakeTask(const char* host, const char* url, const char* target) {
    DownloadTask t;
    std::strcpy(t.szHost, host);
    std::strcpy(t.szURL, url);
    std::strcpy(t.szPackName, target);
    t.bResume = true;
    return t;
}

// The record keeps the path from byte 0 and the last-modified text from byte 128, then the pack
// size at 192 and the downloaded size at 196, each low byte first: 0x0A0B0C0D is stored as 0D 0C
// 0B 0A.
TEST(DownloadResumeRecord, StoredLittleEndianInItsFields) {
    DownloadTask t = MakeTask("h", "/a", "t");
    std::strcpy(t.szLastModified, "LM");
    t.dwPackSize = 0x0A0B0C0D;
    t.dwDownSize = 0x01020304;
    unsigned char bytes[200];
    EncodeResumeRecord(MakeResumeRecord(t), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), std::string("/a\0", 3));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 128), 3), std::string("LM\0", 3));
    const unsigned char sizes[8] = {0x0D, 0x0C, 0x0B, 0x0A, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(bytes + 192, sizes, 8), 0);

    DownloadTask back = MakeTask("h", "/a", "t");
    // Matching a decoded record against a task with the same host, path and target copies the
    // last-modified text and both sizes into that task; ASSERT stops before they are read if the
    // match fails.
    ASSERT_TRUE(MatchResumeRecord(DecodeResumeRecord(bytes), &back));
    EXPECT_STREQ(back.szLastModified, "LM");
    EXPECT_EQ(back.dwPackSize, 0x0A0B0C0Du);
    EXPECT_EQ(back.dwDownSize, 0x01020304u);
}

TEST(DownloadResumeRecord, MatchesOnlyTheSameHostPathAndTarget) {
    const std::string url128(128, 'u');  // fills the field with no terminator
    struct Case {
        const char* name;
        DownloadTask written;
        DownloadTask asking;
        void (*spoil)(DownloadResume&);
        bool matches;
    };
    auto base = [] {
        DownloadTask t = MakeTask("cdn.example:80", "/pack/hallpack.zip", "hallpack.zip");
        std::strcpy(t.szLastModified, "Wed, 01 Jan 2025 00:00:00 GMT");
        t.dwPackSize = 1000;
        t.dwDownSize = 400;
        return t;
    };
    // A 128-character path fills bytes 0 to 127, right up to the last-modified text at 128, so
    // szURL must hold 129 bytes for strcpy.
    DownloadTask longUrl = base();
    std::strcpy(longUrl.szURL, url128.c_str());
    DownloadTask shorterUrl = longUrl;
    // One character shorter must not match, so the full-width field is compared over all 128
    // bytes, not as a prefix.
    shorterUrl.szURL[127] = '\0';
    // Besides a different host, path or target, a record is rejected when bytes 48 to 63 of its
    // last-modified field are zeroed, when the position 1001 passes the size 1000, when both sizes
    // are zero, or when the last-modified text is empty.
    const Case cases[] = {
        {"same task", base(), base(), nullptr, true},
        {"other path", base(), MakeTask("cdn.example:80", "/pack/other.zip", "hallpack.zip"), nullptr, false},
        {"other host", base(), MakeTask("mirror.example:80", "/pack/hallpack.zip", "hallpack.zip"), nullptr, false},
        {"other target", base(), MakeTask("cdn.example:80", "/pack/hallpack.zip", "setup.exe"), nullptr, false},
        {"full-width path", longUrl, longUrl, nullptr, true},
        {"path one shorter", longUrl, shorterUrl, nullptr, false},
        {"record without a key", base(), base(),
         [](DownloadResume& r) { std::memset(r.szLastModified + 48, 0, 16); }, false},
        {"position past the size", base(), base(), [](DownloadResume& r) { r.dwDownSize = 1001; }, false},
        {"no size", base(), base(), [](DownloadResume& r) { r.dwPackSize = 0; r.dwDownSize = 0; }, false},
        {"no last-modified", base(), base(), [](DownloadResume& r) { r.szLastModified[0] = '\0'; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DownloadResume r = MakeResumeRecord(k.written);
        if (k.spoil) k.spoil(r);
        // A copy, because a successful match writes the record's values into the task.
        DownloadTask asking = k.asking;
        EXPECT_EQ(MatchResumeRecord(r, &asking), k.matches);
        if (k.matches) {
            EXPECT_EQ(asking.dwDownSize, 400u);
            EXPECT_EQ(asking.dwPackSize, 1000u);
            EXPECT_STREQ(asking.szLastModified, "Wed, 01 Jan 2025 00:00:00 GMT");
        } else {
            // A rejected record leaves the asking task's downloaded size as it was.
            EXPECT_EQ(asking.dwDownSize, k.asking.dwDownSize);
        }
    }
}

TEST(DownloadResumeRecord, AnOverLongLastModifiedIsCutAndLeavesTheKeyIntact) {
    DownloadTask t = MakeTask("h", "/a", "t");
    std::memset(t.szLastModified, 'x', 63);
    t.dwPackSize = 10;
    DownloadResume r = MakeResumeRecord(t);
    DownloadTask back = MakeTask("h", "/a", "t");
    ASSERT_TRUE(MatchResumeRecord(r, &back));
    // Only DOWNLOAD_RESUME_LASTMODIFIED_MAX of the 63 characters come back, and the match still
    // succeeds, so the cut text did not reach the key bytes.
    EXPECT_EQ(std::string(back.szLastModified), std::string(DOWNLOAD_RESUME_LASTMODIFIED_MAX, 'x'));
}

}  // namespace
