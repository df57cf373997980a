// The account's recent games, "user\<account>\gamelist.dat": a 32-bit
// count, then 6-byte entries {u16 game id, u32 use count}, little-endian.
// At most five are kept, sorted by use count ascending (equal counts keep
// their order).
#pragma once

#include "Base/ZType.h"

#include <string>
#include <vector>

struct RecentGame {
    uint16 gameId;
    uint32 useCount;
};

class RecentGames {
public:
    static constexpr size_t kMaxEntries = 5;

    // Parses a file body: the count is cut to five, entries with game id 0
    // are dropped, a body shorter than its count gives the whole entries it holds.
    static std::vector<RecentGame> Parse(const std::string& bytes);
    static std::string Format(const std::vector<RecentGame>& entries);

    // Keeps the account name and reads its file; false when the name is not
    // an account name or the file did not open (the list is then empty).
    bool Load(const char* account);
    // Counts a game; returns the number of entries.
    size_t Push(uint16 gameId);
    // Writes the list when there is an account and an entry, then empties
    // the list; true when written.
    bool Write();

    const std::vector<RecentGame>& Entries() const { return m_entries; }
    bool IsLoaded() const { return m_loaded; }
    bool Contains(uint16 gameId) const;

private:
    void Sort();

    std::string m_account;
    bool m_loaded = false;
    std::vector<RecentGame> m_entries;
};
