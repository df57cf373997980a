// Chat queues: order across growth, empty fetches, bounded texts, and one
// producer against one consumer.
#include "GSC_ChatQueue.h"
#include "Prop_ChatQueue.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace NetCore2;

namespace {

// Value-initialises the record, then copies at most one byte short of the text field, so the last
// byte stays zero and any text is terminated.
_GS_Hall_UserChat Hall(uint32_t id, const std::string& text) {
    _GS_Hall_UserChat r{};
    r.dwUserID = id;
    std::strncpy(r.szText, text.c_str(), sizeof r.szText - 1);
    return r;
}

// Every fetch from an empty queue fails and leaves its output untouched. The prefilled ids and
// text prove nothing was partly written. This holds for the loudspeaker queue's read, delete and
// get too.
TEST(ChatQueue, EmptyFetchFailsAndLeavesTheOutputAlone) {
    GSC_ChatQueue q;
    _GS_Hall_UserChat h = Hall(5, "keep");
    _GS_Private_Chat p{};
    p.dwSenderID = 6;
    EXPECT_EQ(q.GetData(h), ZFAIL);
    EXPECT_EQ(q.GetData(p), ZFAIL);
    EXPECT_EQ(h.dwUserID, 5u);
    EXPECT_STREQ(h.szText, "keep");
    EXPECT_EQ(p.dwSenderID, 6u);
    PropCore::Prop_ChatQueue s;
    PropCore::_Prop_Use_LittleSpeaker l{};
    l.dwSenderID = 7;
    EXPECT_EQ(s.ReadData(l), ZFAIL);
    EXPECT_EQ(s.DelHead(), ZFAIL);
    EXPECT_EQ(s.GetData(l), ZFAIL);
    EXPECT_EQ(l.dwSenderID, 7u);
}

// The mark that stands for lines whose own events were refused: one per
// list while it waits, free again once a fetch finds the list empty.
TEST(ChatQueue, AMarkWaitsUntilAFetchFindsItsListEmpty) {
    GSC_ChatQueue q;
    _GS_Hall_UserChat h;
    _GS_Private_Chat p;
    ASSERT_EQ(q.Add(Hall(1, "a")), 0);
    ASSERT_EQ(q.Add(Hall(2, "b")), 0);
    EXPECT_TRUE(q.ArmMark(GSC_ChatQueue::List::Hall));
    EXPECT_FALSE(q.ArmMark(GSC_ChatQueue::List::Hall));     // one waits
    EXPECT_TRUE(q.ArmMark(GSC_ChatQueue::List::Private));   // the other list's own
    // A fetch that succeeds does not free the mark; only a fetch that finds the list empty does.
    ASSERT_EQ(q.GetData(h), 0);
    EXPECT_FALSE(q.ArmMark(GSC_ChatQueue::List::Hall));     // a line is still there
    ASSERT_EQ(q.GetData(h), 0);
    EXPECT_EQ(q.GetData(h), ZFAIL);
    EXPECT_TRUE(q.ArmMark(GSC_ChatQueue::List::Hall));      // the fetch loop ended
    EXPECT_FALSE(q.ArmMark(GSC_ChatQueue::List::Private));  // untouched by the hall's fetch
    EXPECT_EQ(q.GetData(p), ZFAIL);
    EXPECT_TRUE(q.ArmMark(GSC_ChatQueue::List::Private));
    // DisarmMark frees the mark without any fetch.
    q.DisarmMark(GSC_ChatQueue::List::Private);               // it could not be posted
    EXPECT_TRUE(q.ArmMark(GSC_ChatQueue::List::Private));

    // The loudspeaker queue's the same way; its window reads the head and
    // drops it, so the loop ends on a read that finds it empty.
    using Speakers = PropCore::Prop_ChatQueue;
    // Speakers is an alias for the loudspeaker queue (PropCore::Prop_ChatQueue).
    Speakers s;
    PropCore::_Prop_Use_LittleSpeaker l{};
    ASSERT_EQ(s.Add(l), 0);
    EXPECT_TRUE(s.ArmMark(Speakers::List::Speakers));
    EXPECT_FALSE(s.ArmMark(Speakers::List::Speakers));
    ASSERT_EQ(s.ReadData(l), 0);
    ASSERT_EQ(s.DelHead(), 0);
    // DelHead emptied the list, but only a failing ReadData frees the mark.
    EXPECT_FALSE(s.ArmMark(Speakers::List::Speakers));  // no read has found it empty yet
    EXPECT_EQ(s.ReadData(l), ZFAIL);
    EXPECT_TRUE(s.ArmMark(Speakers::List::Speakers));
    s.DisarmMark(Speakers::List::Speakers);
    EXPECT_TRUE(s.ArmMark(Speakers::List::Speakers));
}

TEST(ChatQueue, OrderSurvivesGrowthPastTheFirstNodes) {
    GSC_ChatQueue q;
    // Each record's id and text both carry its index, so order and content can be checked together
    // on the way out.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(q.Add(Hall(i, std::to_string(i))), 0);
    // Interleave: drain some, add more, so drained nodes are reused.
    _GS_Hall_UserChat out;
    for (uint32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(q.GetData(out), 0);
        EXPECT_EQ(out.dwUserID, i);
    }
    for (uint32_t i = 100; i < 150; ++i) ASSERT_EQ(q.Add(Hall(i, std::to_string(i))), 0);
    // Ids 40 to 149 must follow in order, the old records before the later 50, with each text
    // intact.
    for (uint32_t i = 40; i < 150; ++i) {
        ASSERT_EQ(q.GetData(out), 0);
        EXPECT_EQ(out.dwUserID, i);
        EXPECT_EQ(std::string(out.szText), std::to_string(i));
    }
    EXPECT_EQ(q.GetData(out), ZFAIL);
}

TEST(ChatQueue, RecordsFromBodiesAreTerminatedInTheirFields) {
    // A private body with no zero at all, and the style bytes in order.
    std::string body(4 + 4, '\0');
    body[0] = 1;
    body[4] = 2;
    body += "\x0a\x0b\x0c";
    body += std::string(300, 'x');
    _GS_Private_Chat p;
    ChatRecordFromBody(p, body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(p.dwSenderID, 1u);
    EXPECT_EQ(p.dwReceiverID, 2u);
    EXPECT_EQ(p.byRed, 0x0a);
    EXPECT_EQ(p.byGreen, 0x0b);
    EXPECT_EQ(p.byBlue, 0x0c);
    EXPECT_EQ(std::strlen(p.szText), _GS_Private_Chat::TEXT_SIZE - 1);

    GSC_ChatQueue q;
    q.Add(p);
    _GS_Private_Chat out;
    ASSERT_EQ(q.GetData(out), 0);
    // The record fetched from the queue is byte-identical to the one added.
    EXPECT_EQ(std::memcmp(&out, &p, sizeof p), 0);

    _GS_Hall_UserChat h;
    // Seven zero bytes, then a long run of 'y': the text still ends one byte short of its field.
    std::string hb = std::string(7, '\0') + std::string(400, 'y');
    ChatRecordFromBody(h, hb.data(), static_cast<int>(hb.size()));
    EXPECT_EQ(std::strlen(h.szText), _GS_Hall_UserChat::TEXT_SIZE - 1);

    _GS_Hall_UserChat unterminated;
    // Every byte, text field included, is 'z' with no terminator; GetData terminates the text on
    // the way out.
    std::memset(&unterminated, 'z', sizeof unterminated);
    q.Add(unterminated);
    ASSERT_EQ(q.GetData(h), 0);
    EXPECT_EQ(std::strlen(h.szText), _GS_Hall_UserChat::TEXT_SIZE - 1);

    PropCore::_Prop_Use_LittleSpeaker l;
    std::string lb = std::string(9, '\0') + std::string(300, 'w');
    PropCore::LittleSpeakerFromBody(l, lb.data(), static_cast<int>(lb.size()));
    EXPECT_EQ(std::strlen(l.szText), PropCore::_Prop_Use_LittleSpeaker::TEXT_SIZE - 1);
}

TEST(ChatQueue, LoudspeakerReadThenDelete) {
    PropCore::Prop_ChatQueue s;
    PropCore::_Prop_Use_LittleSpeaker a{}, b{}, out{};
    a.dwSenderID = 1;
    b.dwSenderID = 2;
    s.Add(a);
    s.Add(b);
    // ReadData only peeks, so two reads both give the head. DelHead drops it, and GetData reads
    // and removes in one step.
    ASSERT_EQ(s.ReadData(out), 0);
    EXPECT_EQ(out.dwSenderID, 1u);
    ASSERT_EQ(s.ReadData(out), 0);
    EXPECT_EQ(out.dwSenderID, 1u);
    EXPECT_EQ(s.DelHead(), 0);
    ASSERT_EQ(s.GetData(out), 0);
    EXPECT_EQ(out.dwSenderID, 2u);
    EXPECT_EQ(s.Count(), 0u);
    PropCore::Prop_ChatQueue copy;
    s.Add(a);
    // Assignment copies the records, so the copy counts the one left in the source.
    copy = s;
    EXPECT_EQ(copy.Count(), 1u);
}

TEST(ChatQueue, ACopyHasItsOwnRecords) {
    GSC_ChatQueue q;
    q.Add(Hall(1, "one"));
    // Both queues hand out the record, so the copy holds its own records and fetching from one
    // does not empty the other.
    GSC_ChatQueue copy(q);
    _GS_Hall_UserChat out;
    ASSERT_EQ(q.GetData(out), 0);
    ASSERT_EQ(copy.GetData(out), 0);
    EXPECT_EQ(out.dwUserID, 1u);
}

TEST(ChatQueue, OneProducerOneConsumerKeepEveryRecordInOrder) {
    GSC_ChatQueue q;
    constexpr uint32_t kCount = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount;) {
            // The producer keeps at most 1000 records waiting. i advances only when Add succeeds,
            // so no id is skipped.
            if (q.HallCount() < 1000 && q.Add(Hall(i, "")) == 0) ++i;
            else std::this_thread::yield();
        }
        done = true;
    });
    uint32_t next = 0;
    _GS_Hall_UserChat out;
    while (next < kCount) {
        if (q.GetData(out) == 0) {
            ASSERT_EQ(out.dwUserID, next);
            ++next;
        } else if (done && q.HallCount() == 0 && next < kCount) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(next, kCount);
}

class ChatQueueLog : public vpeer::InTempDir {};

TEST_F(ChatQueueLog, AFullQueueDropsNewRecordsWithALogLine) {
    // The queue is named "test" and holds 3 records.
    ChatFifo<int> fifo("test", 3);
    EXPECT_EQ(fifo.Push(1), 0);
    EXPECT_EQ(fifo.Push(2), 0);
    EXPECT_EQ(fifo.Push(3), 0);
    // With the queue full, the new record is refused with -1 and a log line carrying the queue's
    // name. The head stays the first record, so old records are kept and new ones dropped.
    EXPECT_EQ(fifo.Push(4), -1);
    EXPECT_TRUE(LogHas("test::Add() queue full"));
    int v = 0;
    ASSERT_TRUE(fifo.Front(v));
    EXPECT_EQ(v, 1);
}

}  // namespace
