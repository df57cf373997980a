// Checks of the addresses and file names the lobby reads from its
// configuration and its servers, shared by the panes, the chat tables and
// the game windows.
#pragma once

#include <cstddef>
#include <string>

// "host" and "/path" of a "host/path" address: split at the first '/',
// wherever it stands; false without one (or with nothing before it).
bool SplitHostPath(const std::string& address, std::string& host, std::string& path);

// True for an http or https address. Only these are handed to the shell or
// a web page opener: anything else a server, a page or a configuration names
// could start a program.
bool IsWebAddress(const std::string& url);

// A configured file: relative, inside the installation, at most `maxLength`
// characters.
bool IsInstallationPath(const std::string& path, size_t maxLength);
