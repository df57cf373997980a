// The login the web control hands the lobby, through a file of the user's
// instead of a command line other local users can read:
//   - at start, "--login-file=<path>" names a file holding what the page
//     gave besides the account: its first line the password, its second
//     line (optional) the page's third text ("hall <account>
//     --login-file=<path>"). The command line then holds the account only;
//     a second word there is not the password.
//   - while the lobby runs, WM_HALL_AUTOLOGIN (1, 0) says "k7r.tmp" of the user's
//     runtime folder holds the page's third text.
// A hand-over file is taken only when it is a regular file, not a link,
// the user's own, 0600 (nobody else may read or write it), written within
// the last minute and not larger than its contents can be; it is deleted
// once looked at when it is the user's own. Its text is never logged.
#pragma once

#include <string>
#include <vector>

class HallLoginHandOver {
public:
    static constexpr const char* kArgument = "--login-file=";
    // The longest text the web control hands over.
    static constexpr size_t kMaxText = 255;
    // A hand-over file older than this (or dated this far ahead) was left
    // behind by a start that never read it; it is not a login of now.
    static constexpr long kMaxAgeSeconds = 60;

    // "k7r.tmp" in the user's runtime folder; empty when there is none.
    static std::string RunningLobbyPath();

    // The path a "--login-file=" argument gives (empty when none does) and
    // the arguments without it.
    static std::string TakeArgument(std::vector<std::string>& arguments);

    // The account of a command line that comes with a login file: its
    // first word (the command line trimmed at both ends, up to its first
    // blank), at most 47 bytes used by the frame.
    static std::string AccountOf(const std::string& commandLine);

    // Reads the hand-over file at `path` into `text` (one line end at its
    // end dropped) and deletes it. False when it is refused or missing:
    // `why` says why (never the text), `text` is empty.
    static bool Take(const std::string& path, std::string& text, std::string& why);

    // Reads a login file (see above) into `password` and `third` and
    // deletes it. False when it is refused, missing or holds more than two
    // lines or a line over kMaxText bytes: `why` says why, both are empty.
    static bool TakeLogin(const std::string& path, std::string& password, std::string& third, std::string& why);
};
