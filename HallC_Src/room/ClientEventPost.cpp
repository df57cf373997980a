/*
 * Forwards a client event by an ordinary post, falling back on the reserved post only for my own
 * session's events, within a per-thread allowance.
 */
#include "ClientEventPost.h"

#include "ClientEventTable.h"

#include "platform/Kernel.h"
#include "platform/Message.h"

namespace {

thread_local int t_reservedForwardsLeft = kReservedForwardsPerBurst;

}  // namespace

bool PostClientEvent(HWND window, UINT message, WPARAM event, LPARAM value, const ClientEventRow* row) {
    if (!window) return false;
    if (::PostMessageW(window, message, event, value)) {
        t_reservedForwardsLeft = kReservedForwardsPerBurst;  // the queue takes posts again
        return true;
    }
    const bool mine = row && row->toFrame == ToFrame::kMine;
    // Only a full queue's refusal of a kMine row spends the allowance; any other failure, or
    // another user's event, returns false.
    if (!mine || ::GetLastError() != ERROR_NOT_ENOUGH_QUOTA || t_reservedForwardsLeft <= 0) return false;
    --t_reservedForwardsLeft;
    return platform::PostMessageReserved(window, message, event, value) != FALSE;
}
