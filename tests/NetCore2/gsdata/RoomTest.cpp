// Rooms: seats, members, the last user leaving, seats held by someone
// else, and the room table.
#include "GSC_RoomData.h"

#include <gtest/gtest.h>

using namespace NetCore2;

namespace {

GS_UserData User(uint32_t id, uint16_t room, uint8_t seat, uint8_t flags = 8) {
    GS_UserData u;
    u.dwUserID = id;
    u.wRoomID = room;
    u.byStation = seat;
    u.byFlags = flags;
    return u;
}

// Seats 0, 9 and 255 fall below and above the accepted range 1 to 8, the last at the byte's top,
// and none of them may raise the user count.
TEST(Room, SeatsOutsideOneToEightAreNeverPlaced) {
    GSC_RoomData room;
    for (uint8_t seat : {0, 9, 255}) {
        GS_UserData u = User(1, 3, seat);
        room.AddMember(&u, 0);
        EXPECT_FALSE(room.IsMember(&u)) << int(seat);
        EXPECT_EQ(room.GetUserCount(), 0);
    }
    EXPECT_EQ(room.GetUser(0), nullptr);
    EXPECT_EQ(room.GetUser(9), nullptr);
}

TEST(Room, LastSeatedUserLeavingClearsTheRoom) {
    GSC_RoomData room;
    // The watcher sits at seat 0, so it counts as a member but never as a seated user, which gives
    // two users and three members.
    GS_UserData a = User(1, 3, 1), b = User(2, 3, 2), w = User(3, 3, 0, 8 | GSU_FLAG_WATCHER);
    room.AddMember(&a, 0);
    room.AddMember(&b, 0);
    room.AddMember(&w, 0);
    room.AddMember(&a, 0);  // twice: no change
    EXPECT_EQ(room.GetUserCount(), 2);
    EXPECT_EQ(room.GetMemberCount(), 3);
    room.MarkLocked();
    room.SetMasterSeat(2);
    room.SetReady(&a);
    // Only seated users are made ready, so the watcher's call leaves it unready and GameBegin then
    // marks only a as playing.
    room.SetReady(&w);
    EXPECT_TRUE(a.IsReady());
    EXPECT_FALSE(w.IsReady());
    room.GameBegin();
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_FALSE(w.IsPlaying());

    room.RemoveMember(&w, false);
    EXPECT_FALSE(w.IsWatcher());
    EXPECT_EQ(w.wRoomID, 0);
    room.RemoveMember(&a, true);  // a run-away stops the game
    EXPECT_FALSE(room.IsPlaying());
    EXPECT_FALSE(a.IsReady() || a.IsPlaying());
    EXPECT_EQ(a.wRoomID, 0);
    EXPECT_EQ(a.byStation, 0);
    // The lock and master seat outlive a's run-away while b is still seated, and only the last
    // seated user leaving clears them along with the member count.
    EXPECT_TRUE(room.IsLocked());
    room.RemoveMember(&b, false);
    EXPECT_EQ(room.GetUserCount(), 0);
    EXPECT_FALSE(room.IsLocked());
    EXPECT_EQ(room.GetMasterSeat(), 0);
    EXPECT_EQ(room.GetMemberCount(), 0);
}

TEST(Room, RemovalOnlyFreesTheSeatOfThatUser) {
    GSC_RoomData room;
    GS_UserData a = User(1, 3, 4), b = User(2, 3, 4), c = User(3, 3, 5);
    room.AddMember(&a, 0);
    room.AddMember(&c, 0);
    room.AddMember(&b, 0);  // the server seated b where a was shown
    EXPECT_EQ(room.GetUser(4), &b);
    // A later user at an occupied seat replaces the earlier one, so a stops counting as a member
    // and the count stays at two.
    EXPECT_FALSE(room.IsMember(&a));
    EXPECT_EQ(room.GetUserCount(), 2);
    room.RemoveMember(&a, false);  // a is not in this room any more
    EXPECT_EQ(room.GetUser(4), &b);
    EXPECT_EQ(room.GetUserCount(), 2);
}

TEST(Room, RemovingWithNoOneSeatedChangesNothing) {
    GSC_RoomData room;
    GS_UserData a = User(1, 3, 2);
    // Removing from an empty room must not touch the user's room and seat, and both calls ignore
    // null users.
    room.RemoveMember(&a, false);
    EXPECT_EQ(a.wRoomID, 3);
    EXPECT_EQ(a.byStation, 2);
    room.AddMember(nullptr, 0);
    room.RemoveMember(nullptr, true);
    EXPECT_EQ(room.GetUserCount(), 0);
}

TEST(Room, GameEndClearsReadyAndPlaying) {
    GSC_RoomData room;
    GS_UserData a = User(1, 3, 1);
    room.AddMember(&a, 0);
    room.SetReady(&a);
    room.GameBegin();
    room.GameEnd();
    EXPECT_FALSE(room.IsPlaying());
    EXPECT_FALSE(a.IsReady() || a.IsPlaying());
}

TEST(RoomManager, NumbersFromOneAndBoundedCounts) {
    // Rooms are numbered from 1 to the count, so 0 and 4 are out of range for three rooms, and a
    // negative count gives an empty table.
    GSC_RoomManager rooms(3);
    EXPECT_TRUE(rooms.IsValid());
    EXPECT_EQ(rooms.GetRoomData(0), nullptr);
    EXPECT_NE(rooms.GetRoomData(1), nullptr);
    EXPECT_NE(rooms.GetRoomData(3), nullptr);
    EXPECT_EQ(rooms.GetRoomData(4), nullptr);
    EXPECT_TRUE(rooms.ValidRoomID(3));
    EXPECT_FALSE(rooms.ValidRoomID(4));

    GSC_RoomManager none(-5);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetRoomData(1), nullptr);

    GSC_RoomData* r2 = rooms.GetRoomData(2);
    GS_UserData a = User(1, 2, 1);
    r2->AddMember(&a, 0);
    // Reset(2) keeps room 2's object but empties it and leaves room 3 unreachable, while a count
    // above the current three is refused.
    EXPECT_TRUE(rooms.Reset(2));
    EXPECT_EQ(rooms.GetRoomData(2), r2);  // same room, cleared
    EXPECT_EQ(r2->GetUserCount(), 0);
    EXPECT_EQ(rooms.GetRoomData(3), nullptr);
    EXPECT_FALSE(rooms.Reset(4));
}

}  // namespace
