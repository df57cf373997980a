/*
 * Loads, updates and saves one account's list of recently played games, a little-endian file of a
 * 4-byte count followed by 6-byte entries of a 2-byte game id and a 4-byte use count. Load reads
 * and parses the account's file, Push counts a play, and Write saves the list and then empties it,
 * so another Load is needed before the list is used again.
 */
#include "RecentGames.h"

#include "AccountFiles.h"
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Little-endian: bytes 0x34 0x12 give 0x1234.
uint32 Le(const std::string& b, size_t at, int bytes) {
    uint32 v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

void Put(std::string& b, uint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string FilePath(const std::string& account) { return "user\\" + account + "\\gamelist.dat"; }

}  // namespace

std::vector<RecentGame> RecentGames::Parse(const std::string& bytes) {
    std::vector<RecentGame> entries;
    if (bytes.size() < 4) return entries;
    // The stored count is capped at kMaxEntries, and a file shorter than its count ends the list
    // at the last whole entry.
    const uint32 count = std::min<uint32>(Le(bytes, 0, 4), kMaxEntries);
    for (uint32 i = 0; i < count; ++i) {
        const size_t at = 4 + 6 * static_cast<size_t>(i);
        if (at + 6 > bytes.size()) break;
        const RecentGame entry{static_cast<uint16>(Le(bytes, at, 2)), Le(bytes, at + 2, 4)};
        // A game id of 0 is dropped.
        if (entry.gameId != 0) entries.push_back(entry);
    }
    // Stable sort by ascending use count; equal counts keep their file order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentGame& a, const RecentGame& b) { return a.useCount < b.useCount; });
    return entries;
}

std::string RecentGames::Format(const std::vector<RecentGame>& entries) {
    std::string b;
    Put(b, static_cast<uint32>(entries.size()), 4);
    for (const RecentGame& e : entries) {
        Put(b, e.gameId, 2);
        Put(b, e.useCount, 4);
    }
    return b;
}

bool RecentGames::Load(const char* account) {
    m_entries.clear();
    m_account.clear();
    // The account name is checked before it becomes part of a path.
    if (!IsAccountName(account)) return false;
    m_account = account;
    const int fd = open(platform::MapPath(FilePath(m_account).c_str()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // At most a full list's bytes are read; anything after them is ignored.
    std::string bytes(4 + 6 * kMaxEntries, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    m_entries = Parse(bytes);
    m_loaded = true;
    return true;
}

void RecentGames::Sort() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const RecentGame& a, const RecentGame& b) { return a.useCount < b.useCount; });
}

bool RecentGames::Contains(uint16 gameId) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [gameId](const RecentGame& e) { return e.gameId == gameId; });
}

size_t RecentGames::Push(uint16 gameId) {
    for (RecentGame& e : m_entries) {
        if (e.gameId == gameId) {
            ++e.useCount;
            Sort();
            return m_entries.size();
        }
    }
    // A full list has its last entry replaced by the new game with count 1, without sorting again.
    if (m_entries.size() >= kMaxEntries) {
        m_entries.back() = RecentGame{gameId, 1};
        return m_entries.size();
    }
    m_entries.push_back(RecentGame{gameId, 1});
    Sort();
    return m_entries.size();
}

bool RecentGames::Write() {
    if (m_account.empty() || m_entries.empty()) return false;
    // mkdir's results are not checked: the directories may exist already, and open reports a real
    // failure.
    mkdir(platform::MapPath("user").c_str(), 0700);
    mkdir(platform::MapPath(("user\\" + m_account).c_str()).c_str(), 0700);
    const int fd = open(platform::MapPath(FilePath(m_account).c_str()).c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string bytes = Format(m_entries);
    const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    // The list is emptied whether or not the write was whole.
    m_entries.clear();
    return whole;
}
