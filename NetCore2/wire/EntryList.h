// The entry lists of the server-list messages: from offset 4, entries one
// after another, each starting with its own length byte; a length byte of 0
// (or the message's end) ends the list.
#pragma once

#include "MsgReader.h"

namespace NetCore2 {

// One pass over the list: calls fn(entry) for each entry, in order, with a
// reader over that entry alone (its length byte at 0). Every entry must hold
// at least `minLen` bytes and end inside the message; the walk stops at the
// first that does not and answers false (the entries before it were given).
template <class Fn>
bool WalkEntries(const MsgReader& r, int minLen, Fn fn) {
    int offset = 4;
    while (offset < r.Size()) {
        const uint8 len = r.Get8(offset);
        if (len == 0) break;
        if (len < minLen || !r.Has(offset, len)) return false;
        fn(MsgReader(r.Data() + offset, len));
        offset += len;
    }
    return true;
}

// True when every entry is well formed (nothing is applied).
inline bool EntriesValid(const MsgReader& r, int minLen) {
    return WalkEntries(r, minLen, [](const MsgReader&) {});
}

// Checks the whole list first, then gives each entry: a malformed list
// changes nothing. False when an entry is malformed.
template <class Fn>
bool ForEachEntry(const MsgReader& r, int minLen, Fn fn) {
    return EntriesValid(r, minLen) && WalkEntries(r, minLen, fn);
}

}  // namespace NetCore2
