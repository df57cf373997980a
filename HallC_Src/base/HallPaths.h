// Checks of the addresses and file names the lobby reads from its
// configuration and its servers, shared by the panes, the chat tables and
// the game windows.
#pragma once

#include <cstddef>
#include <string>

// "host" and "/path" of a "host/path" address: split at the first '/',
// wherever it stands; false without one (or with nothing before it).
bool SplitHostPath(const std::string& address, std::string& host, std::string& path);

// A configured file: relative, inside the installation, at most `maxLength`
// characters.
bool IsInstallationPath(const std::string& path, size_t maxLength);
