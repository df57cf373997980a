// The login the web control hands the lobby, through a file of the user's
// instead of a command line other local users can read:
//   - at start, "--login-file=<path>" names a file holding the password of
//     the account the command line names ("hall <account> <second>
//     --login-file=<path>"; the second word is then not the password);
//   - while the lobby runs, WM_USER+18 (1, 0) says "k7r.tmp" of the user's
//     runtime folder holds a login for it.
// A hand-over file is taken only when it is a regular file, not a link,
// the user's own, 0600 (nobody else may read or write it) and at most 255
// bytes; it is deleted once looked at when it is the user's own. Its text
// is never logged.
#pragma once

#include <string>
#include <vector>

class HallLoginHandOver {
public:
    static constexpr const char* kArgument = "--login-file=";
    static constexpr size_t kMaxText = 255;

    // "k7r.tmp" in the user's runtime folder; empty when there is none.
    static std::string RunningLobbyPath();

    // The path a "--login-file=" argument gives (empty when none does) and
    // the arguments without it.
    static std::string TakeArgument(std::vector<std::string>& arguments);

    // Reads the hand-over file at `path` into `text` (one line end at its
    // end dropped) and deletes it. False when it is refused or missing:
    // `why` says why (never the text), `text` is empty.
    static bool Take(const std::string& path, std::string& text, std::string& why);

    // Overwrites a secret before it is let go.
    static void Wipe(std::string& secret);
};
