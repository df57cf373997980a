// The journal of changed users and tables between two takes by the window:
// each user and table once per take, the mark raised by the first note
// after a take only, and a journal that forgot its users (too many, or all
// changed at once) asks for the whole table, then goes back to single users.
#include "UserChangeJournal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace NetCore2;

namespace {

GS_UserData* Record(uintptr_t n) { return reinterpret_cast<GS_UserData*>(n * 64); }

std::vector<uint32> Ids(const UserChangeBatch& batch) {
    std::vector<uint32> ids;
    for (const UserChange& c : batch.users) ids.push_back(c.id);
    return ids;
}

TEST(UserChangeJournal, EachUserAndTableOncePerTakeAndOneMarkForAll) {
    UserChangeJournal journal;
    UserChangeBatch batch;
    // Three takes in a row: what one take cleared is noted afresh in the next.
    for (int take = 0; take < 3; ++take) {
        SCOPED_TRACE(take);
        EXPECT_TRUE(journal.Touch(7, Record(1)));  // the mark: once
        EXPECT_FALSE(journal.Touch(8, nullptr));
        EXPECT_FALSE(journal.Touch(7, Record(2)));  // the first record stays
        EXPECT_FALSE(journal.TouchTable(3));
        EXPECT_FALSE(journal.TouchTable(3));
        EXPECT_FALSE(journal.TouchTable(5));
        journal.Take(batch);
        EXPECT_FALSE(batch.whole);
        EXPECT_EQ(Ids(batch), (std::vector<uint32>{7, 8}));
        EXPECT_EQ(batch.users[0].before, Record(1));
        EXPECT_EQ(batch.users[1].before, nullptr);
        EXPECT_EQ(batch.tables, (std::vector<uint16>{3, 5}));
    }
    // A table alone raises the mark too; a take of nothing is empty.
    EXPECT_TRUE(journal.TouchTable(9));
    journal.Take(batch);
    EXPECT_TRUE(batch.users.empty());
    EXPECT_EQ(batch.tables, (std::vector<uint16>{9}));
    journal.Take(batch);
    EXPECT_TRUE(batch.users.empty() && batch.tables.empty() && !batch.whole);
}

TEST(UserChangeJournal, AJournalThatForgotItsUsersAsksForTheWholeTableOnce) {
    struct Case {
        const char* name;
        void (*forget)(UserChangeJournal&);
    };
    const Case cases[] = {
        {"more users than it keeps",
         [](UserChangeJournal& j) {
             for (uint32 id = 1; id <= UserChangeJournal::MAX_USERS + 1; ++id) j.Touch(id, Record(id));
         }},
        {"every user changed", [](UserChangeJournal& j) { j.TouchAll(); }},
        {"some users, then every user",
         [](UserChangeJournal& j) {
             j.Touch(7, Record(7));
             j.TouchAll();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserChangeJournal journal;
        c.forget(journal);
        EXPECT_FALSE(journal.Touch(7, Record(7)));  // the mark is up already
        EXPECT_FALSE(journal.TouchAll());
        UserChangeBatch batch;
        journal.Take(batch);
        EXPECT_TRUE(batch.whole);
        EXPECT_TRUE(batch.users.empty());
        // Back to single users after the take, the same ids included.
        EXPECT_TRUE(journal.Touch(7, Record(7)));
        EXPECT_FALSE(journal.Touch(1, nullptr));
        journal.Take(batch);
        EXPECT_FALSE(batch.whole);
        EXPECT_EQ(Ids(batch), (std::vector<uint32>{7, 1}));
    }
}

}  // namespace
