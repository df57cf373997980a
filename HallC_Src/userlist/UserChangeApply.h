// The one way a user list follows the client's user table: the room's list
// and the in-game frame's list both apply the batch of user changes the
// room takes from the client (GameServerClient::TakeUserChanges) through
// ApplyUserChangeBatch, so the two lists cannot drift apart in how they
// read a batch. A batch that stands for the whole table (`whole`) is not applied
// here: each list refills itself instead.
//
// User-interface thread; the client's user table is locked for the whole
// apply, and the callbacks run inside that lock (they must not show a box
// or send a message to another window).
#pragma once

#include "GameServerClient.h"
#include "UserChangeJournal.h"
#include "UserTableLock.h"

// Applies `batch`'s users: first `gone(record)` for each row whose record
// the user no longer has (he left, or his record was replaced), because a
// departed user's record may already hold a newcomer of the same batch;
// then `now(record, change)` for each changed user still in the table,
// with the record he has now (new users included: `change.before` is null).
template <class Gone, class Now>
void ApplyUserChangeBatch(NetCore2::GameServerClient& client, const NetCore2::UserChangeBatch& batch, Gone&& gone,
                          Now&& now) {
    UserTableLock lock(&client);
    for (const NetCore2::UserChange& change : batch.users)
        if (change.before && change.before != client.FindUserOrMe(change.id)) gone(change.before);
    for (const NetCore2::UserChange& change : batch.users)
        if (NetCore2::GS_UserData* user = client.FindUserOrMe(change.id)) now(user, change);
}
