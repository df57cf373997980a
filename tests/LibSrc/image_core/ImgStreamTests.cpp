/*
 * Exercises the two streams that image code reads and writes through: ZImgMemFile over a memory
 * block and ZImgIOFile over a C FILE. The memory tests fix growth in 4096-byte steps, reads of
 * whole items, seeks past the end with zero fill on the next write, refusal of overflowing writes,
 * and which side frees the block. The file tests run in a scratch directory and cover the open
 * rules, lookup of paths regardless of slash style or letter case, and leaving a caller's FILE
 * open. Both streams are also checked with no block or stream, where each call returns a fixed
 * value.
 */
#include "image/ZImgIOFile.h"
#include "image/ZImgMemFile.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(ImgMemFile, GrowsInPageStepsAndTracksSizeAndPosition)
{
    struct Step {
        size_t bytes;
        DWORD capacity;
        long size;
    };
    // Capacity is the smallest multiple of 4096 that holds the new end: 5000 bytes need 8192 and
    // 9000 need 12288. 12288 still fits exactly, and one more byte moves capacity to 16384.
    const Step steps[] = {{5000, 8192, 5000}, {4000, 12288, 9000}, {1, 12288, 9001}, {3287, 12288, 12288}, {1, 16384, 12289}};
    ZImgMemFile f;
    ASSERT_TRUE(f.Open());
    EXPECT_FALSE(f.Open()) << "a second Open must refuse";
    std::vector<BYTE> data(5000, 0xAB);
    for (const Step& s : steps) {
        ASSERT_EQ(f.Write(data.data(), 1, s.bytes), s.bytes);
        EXPECT_EQ(f.Capacity(), s.capacity);
        EXPECT_EQ(f.Size(), s.size);
        EXPECT_EQ(f.Tell(), s.size);
    }
}

TEST(ImgMemFile, ReadsWholeItemsAndStopsAtTheEnd)
{
    BYTE src[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ZImgMemFile f(src, sizeof(src));
    BYTE buf[12] = {};
    // Read counts only whole items, yet all 10 remaining bytes are copied and the position reaches
    // 10.
    EXPECT_EQ(f.Read(buf, 4, 3), 2u) << "10 bytes left give two whole 4-byte items";
    EXPECT_EQ(0, memcmp(buf, src, 10));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_EQ(f.Tell(), 10) << "GetC at the end leaves the position alone";
    EXPECT_EQ(f.Read(buf, 1, 1), 0u);
    // Item counts that would overflow size * count are bounded by the data.
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    // SIZE_MAX / 2 items of 2 bytes would overflow the product, so the read is bounded by the 10
    // bytes of data and returns 5.
    EXPECT_EQ(f.Read(buf, 2, SIZE_MAX / 2), 5u);
}

TEST(ImgMemFile, SeekPastTheEndThenWriteZeroFillsTheGap)
{
    ZImgMemFile f;
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Write("abc", 1, 3), 3u);
    // Seeking past the end is allowed, and while the position lies beyond the data Error is 1 and
    // Eof is true. The next write zero-fills bytes 3 to 102 and puts 'z' at 103, giving size 104.
    ASSERT_TRUE(f.Seek(100, SEEK_CUR));
    EXPECT_EQ(f.Error(), 1) << "position past the data";
    EXPECT_TRUE(f.Eof());
    ASSERT_TRUE(f.PutC('z'));
    EXPECT_EQ(f.Size(), 104);
    EXPECT_EQ(f.Error(), 0);
    BYTE* block = f.GetBuffer(false);
    EXPECT_EQ(0, memcmp(block, "abc", 3));
    for (int i = 3; i < 103; ++i)
        ASSERT_EQ(block[i], 0) << "gap byte " << i;
    EXPECT_EQ(block[103], 'z');
}

TEST(ImgMemFile, SeekTable)
{
    struct Case {
        long offset;
        int origin;
        bool ok;
        long position;
    };
    // Each case starts at position 4 in a 10-byte block, and a failed seek leaves the position at
    // 4. Negative targets, origin 3, LONG_MAX, and 4 + INT32_MAX all fail, while SEEK_END may land
    // past the end at 15.
    const Case cases[] = {
        {0, SEEK_SET, true, 0},      {7, SEEK_SET, true, 7},      {-1, SEEK_SET, false, 4},
        {-4, SEEK_CUR, true, 0},     {-5, SEEK_CUR, false, 4},    {0, SEEK_END, true, 10},
        {-10, SEEK_END, true, 0},    {-11, SEEK_END, false, 4},   {5, SEEK_END, true, 15},
        {1, 3, false, 4},            {LONG_MAX, SEEK_SET, false, 4}, {INT32_MAX, SEEK_CUR, false, 4},
    };
    BYTE data[10] = {};
    for (const Case& c : cases) {
        ZImgMemFile f(data, sizeof(data));
        ASSERT_TRUE(f.Seek(4, SEEK_SET));
        EXPECT_EQ(f.Seek(c.offset, c.origin), c.ok) << c.offset << "/" << c.origin;
        EXPECT_EQ(f.Tell(), c.position) << c.offset << "/" << c.origin;
    }
}

TEST(ImgMemFile, WithoutBufferEveryOperationAnswersItsFixedValue)
{
    // A default-built stream has no block until Open, so every call returns its failure value;
    // Close still succeeds.
    ZImgMemFile f;
    BYTE b = 0;
    EXPECT_EQ(f.Read(&b, 1, 1), 0u);
    EXPECT_EQ(f.Write(&b, 1, 1), 0u);
    EXPECT_FALSE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_FALSE(f.Flush());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), -1);
    EXPECT_FALSE(f.PutC(1));
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_TRUE(f.Close());
}

TEST(ImgMemFile, WritesThatWouldOverflowThePositionFailAndChangeNothing)
{
    ZImgMemFile f;
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Write("xy", 1, 2), 2u);
    // A write whose end would pass INT32_MAX fails: SIZE_MAX / 2 times 4 overflows, and 4 bytes at
    // INT32_MAX - 1 would end beyond it.
    EXPECT_EQ(f.Write("x", SIZE_MAX / 2, 4), 0u);
    ASSERT_TRUE(f.Seek(INT32_MAX - 1, SEEK_SET));
    EXPECT_EQ(f.Write("abcd", 1, 4), 0u);
    ASSERT_TRUE(f.Seek(INT32_MAX, SEEK_SET));
    EXPECT_FALSE(f.PutC('q'));
    EXPECT_EQ(f.Size(), 2);
    // Size 2 and capacity 4096 show that none of the refused writes changed the block.
    EXPECT_EQ(f.Capacity(), 4096u);
}

TEST(ImgMemFile, BufferOwnershipFollowsGetBuffer)
{
    // Detached: the caller frees the block; the stream must not (ASan checks).
    BYTE* block = nullptr;
    {
        ZImgMemFile f;
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Write("hello", 1, 5), 5u);
        // GetBuffer(true) detaches the block, so the stream does not free it when destroyed and
        // the caller must.
        block = f.GetBuffer(true);
    }
    EXPECT_EQ(0, memcmp(block, "hello", 5));
    free(block);

    // A caller's malloc'd block handed over with GetBuffer(false) is freed
    // by Close (LeakSanitizer would report it otherwise).
    BYTE* mine = static_cast<BYTE*>(malloc(8));
    memset(mine, 1, 8);
    ZImgMemFile g(mine, 8);
    // With false the block stays owned by the stream, which frees even a caller's malloc'd block
    // on Close; after that Size returns -1.
    EXPECT_EQ(g.GetBuffer(false), mine);
    EXPECT_TRUE(g.Close());
    EXPECT_EQ(g.Size(), -1);
}

TEST(ImgMemFile, WritingPastACallersBlockMovesTheDataInsteadOfResizingIt)
{
    BYTE callers[4] = {'a', 'b', 'c', 'd'};
    // A stream over a caller's array writes in place while the data fits. Growing copies the data
    // to a new block of 4096 + 4 bytes, and the array is not written from then on.
    ZImgMemFile f(callers, sizeof(callers));
    ASSERT_TRUE(f.Seek(2, SEEK_SET));
    ASSERT_EQ(f.Write("XY", 1, 2), 2u) << "fits: written in place";
    EXPECT_EQ(callers[2], 'X');
    ASSERT_EQ(f.Write("Z", 1, 1), 1u) << "needs room: the data moves to an own block";
    EXPECT_EQ(callers[3], 'Y') << "the caller's block is never resized or written past";
    BYTE* own = f.GetBuffer(false);
    ASSERT_NE(own, callers);
    EXPECT_EQ(0, memcmp(own, "abXYZ", 5));
    EXPECT_EQ(f.Capacity(), 4096u + 4);
}

class TempDir : public ::testing::Test {
protected:
    // Each ImgIOFile test runs inside a fresh scratch directory, so relative names such as a.bin
    // are created there.
    testsupport::ScratchDir m_scratch{"imgcore", testsupport::ScratchDir::Enter::Yes};
};

using ImgIOFile = TempDir;

TEST_F(ImgIOFile, OwnsOnlyWhatItOpened)
{
    ZImgIOFile f;
    EXPECT_FALSE(f.Open("missing/dir/file", "rb"));
    ASSERT_TRUE(f.Open("a.bin", "w+b"));
    // One object holds one stream, so a second Open fails while a stream is set.
    EXPECT_FALSE(f.Open("b.bin", "wb")) << "a stream is already set";
    ASSERT_EQ(f.Write("12345", 1, 5), 5u);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.Tell(), 5) << "Size restores the position";
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.GetC(), '1');
    ASSERT_TRUE(f.Seek(0, SEEK_END));
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_TRUE(f.Eof());
    EXPECT_TRUE(f.Close());

    // System paths: backslashes and any letter case.
    ASSERT_EQ(mkdir("Skin", 0700), 0);
    FILE* made = fopen("Skin/Pic.bin", "wb");
    ASSERT_NE(made, nullptr);
    fputc('p', made);
    fclose(made);
    ZImgIOFile sys;
    // A path with backslashes and different letter case still opens the existing Skin/Pic.bin.
    ASSERT_TRUE(sys.Open("skin\\PIC.BIN", "rb"));
    EXPECT_EQ(sys.GetC(), 'p');

    // A caller's stream survives the object.
    FILE* fp = fopen("c.bin", "w+b");
    ASSERT_NE(fp, nullptr);
    {
        // A FILE passed to the constructor stays the caller's: Close leaves it open and it can
        // still be written after the object is gone.
        ZImgIOFile g(fp);
        EXPECT_TRUE(g.PutC('q'));
        EXPECT_TRUE(g.Close()) << "closing a caller's stream is a no-op";
    }
    EXPECT_EQ(fputc('r', fp), 'r');
    EXPECT_EQ(fclose(fp), 0);
}

TEST(ImgIOFileNoStream, AnswersFixedValues)
{
    ZImgIOFile f;
    BYTE b = 0;
    EXPECT_EQ(f.Read(&b, 1, 1), 0u);
    EXPECT_EQ(f.Write(&b, 1, 1), 0u);
    // Without a stream Tell returns 0, whereas the memory stream in the same state returns -1.
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_FALSE(f.Seek(0, SEEK_SET));
    EXPECT_FALSE(f.Flush());
    EXPECT_FALSE(f.PutC(1));
    EXPECT_EQ(f.Size(), -1);
    EXPECT_EQ(f.Error(), -1);
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_TRUE(f.Eof());
    EXPECT_TRUE(f.Close());
}

} // namespace
