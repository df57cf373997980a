// The record ring: put/take sequences as a table.
#include "AVPacket.h"
#include "Buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravel {
namespace {

// Builds a record of `length` bytes, all set to `fill`, and then writes `length` into bytes 4 to
// 7, the record's length word. The fill therefore survives only in bytes 0 to 3 and from byte 8
// on, which is why the takes below check the first and last byte.
std::vector<uint8_t> Record(uint32_t length, uint8_t fill) {
    std::vector<uint8_t> r(length, fill);
    PutU32(r.data() + 4, length);
    return r;
}

// An operation: put a record of `length` (expecting `ok`), or take one
// (expecting a record of `length` filled with `fill`, 0 for none).
struct Op {
    // Picks which of the other fields apply: `ok` is checked only on a put, and `fill` only on a
    // take.
    char kind;  // 'p' put, 't' take
    uint32_t length;
    uint8_t fill;
    bool ok;
};

// One ring scenario. The ring is created with `capacity`, `ops` run in order, and `usedAfter` is
// what Used() must report at the end.
struct RingCase {
    const char* name;
    uint32_t capacity;
    std::vector<Op> ops;
    uint32_t usedAfter;
};

// Traced with capacity 64 in "skipped tail": 40 is put at 0 and 16 at 40..56. After the first
// take, a put of 24 cannot use the 8 bytes left at 56..64, so it goes to 0..24. Used is then 16 +
// 8 + 24 = 48. In "no contiguous room", 40 bytes are free but split 24 and 16, so a put of 30 is
// refused while a put of 16 fits.
TEST(Buffer, PutTakeSequences) {
    const RingCase cases[] = {
        {"exact fill, then refusal, then drain", 64,
         {{'p', 32, 1, true}, {'p', 32, 2, true}, {'p', 8, 3, false}, {'t', 32, 1, true}, {'t', 32, 2, true},
          {'t', 0, 0, true}},
         0},
        {"wrap with a tail of 8 or more marks it", 64,
         {{'p', 40, 1, true}, {'t', 40, 1, true}, {'p', 16, 2, true}, {'p', 24, 3, true},  // tail of 8 at 56
          {'t', 16, 2, true}, {'t', 24, 3, true}, {'t', 0, 0, true}},
         0},
        {"wrap with a tail under 8 needs no mark", 64,
         {{'p', 60, 1, true}, {'t', 60, 1, true}, {'p', 20, 2, true}, {'t', 20, 2, true}, {'t', 0, 0, true}},
         0},
        {"skipped tail counts as used until read past", 64,
         {{'p', 40, 1, true}, {'p', 16, 2, true}, {'t', 40, 1, true}, {'p', 24, 3, true}},
         16 + 8 + 24},
        {"no contiguous room refuses", 64,
         {{'p', 24, 1, true}, {'p', 24, 2, true}, {'t', 24, 1, true}, {'p', 30, 3, false}, {'p', 16, 4, true},
          {'t', 24, 2, true}, {'t', 16, 4, true}},
         0},
        {"zero and short records refused", 64, {{'p', 0, 0, false}, {'p', 7, 0, false}}, 0},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBuffer ring;
        ASSERT_TRUE(ring.Create(c.capacity));
        std::vector<uint8_t> copy(kCopyBufferSize);
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            SCOPED_TRACE(i);
            if (op.kind == 'p') {
                // A record under 8 bytes cannot hold its length word, so an 8-byte zero buffer is
                // passed with the short length, and Put must refuse it on the length alone.
                std::vector<uint8_t> r = op.length >= 8 ? Record(op.length, op.fill) : std::vector<uint8_t>(8, 0);
                EXPECT_EQ(ring.Put(r.data(), op.length), op.ok);
            } else {
                // Take copies the next record into `copy` and returns its length, with 0 meaning
                // the ring is empty.
                const uint32_t got = ring.Take(copy.data());
                EXPECT_EQ(got, op.length);
                if (got) {
                    // Each record has its own fill, so a matching first and last byte shows the
                    // right record came out whole.
                    EXPECT_EQ(copy[0], op.fill);
                    EXPECT_EQ(copy[got - 1], op.fill);
                }
            }
        }
        // Checked after all operations, so bytes skipped at a wrapped tail still count until a
        // take reads past them.
        EXPECT_EQ(ring.Used(), c.usedAfter);
    }
}

// The length word claims 200 bytes while Put is given 32, and the mismatch must be refused with
// nothing stored.
TEST(Buffer, RefusesARecordWhoseLengthWordLies) {
    CBuffer ring;
    ASSERT_TRUE(ring.Create(256));
    std::vector<uint8_t> r = Record(32, 1);
    PutU32(r.data() + 4, 200);
    EXPECT_FALSE(ring.Put(r.data(), 32));
    EXPECT_EQ(ring.Used(), 0u);
}

// The capacity leaves room for a record one byte over kMaxTakenRun. Take must free its bytes and
// report them through `consumed`, yet return 0 and copy nothing out.
TEST(Buffer, AnOversizedRunIsConsumedButNotHandedOut) {
    CBuffer ring;
    ASSERT_TRUE(ring.Create(kMaxTakenRun + 64));
    std::vector<uint8_t> big = Record(kMaxTakenRun + 1, 5);
    ASSERT_TRUE(ring.Put(big.data(), static_cast<uint32_t>(big.size())));
    std::vector<uint8_t> copy(kCopyBufferSize);
    uint32_t consumed = 0;
    EXPECT_EQ(ring.Take(copy.data(), &consumed), 0u);
    EXPECT_EQ(consumed, kMaxTakenRun + 1);
    EXPECT_EQ(ring.Used(), 0u);
}

}  // namespace
}  // namespace dravel
