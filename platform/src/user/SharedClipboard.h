// The desktop's clipboard, which the clipboard (Clipboard.cpp) shares with
// the user's other programs when there is a desktop.
//
// The desktop shell that offers it (desktopshell/DesktopShell.h) stands
// above this layer: it installs where the clipboard finds it as the library
// loads, during static initialisation, before any thread runs. Until then,
// and headless, there is none and the clipboard keeps its blocks in the
// process.
//
// Its calls may be made from any thread; those that answer wait for the
// desktop for a bounded time, so a desktop that does not answer slows a
// caller but never holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::user {

class SharedClipboard {
public:
    virtual ~SharedClipboard() = default;

    // Makes the program the owner of the desktop's clipboard, offering
    // `utf8` (line ends "\n") to other programs, or no text when null.
    // Returns a token for this ownership; 0 when the desktop did not grant
    // it in time.
    virtual uint64_t OwnClipboard(const std::string* utf8) = 0;
    // Whether the ownership `token` names still holds: another program's
    // copy ends it. Asks the desktop, so it also sees a copy made a moment ago.
    virtual bool OwnsClipboard(uint64_t token) = 0;
    // The text another program offers on the clipboard (UTF-8 as it gave
    // it); false when there is none, it is too large, or it did not come in
    // time.
    virtual bool ReadClipboardText(std::string& utf8) = 0;
    // Whether the clipboard's owner offers text.
    virtual bool ClipboardHasText() = 0;
};

// The desktop's clipboard in force (the desktop starts on the first call);
// null: none, the clipboard is the program's alone. The caller's reference
// keeps it alive while the desktop ends meanwhile.
std::shared_ptr<SharedClipboard> User_SharedClipboard();

// Where User_SharedClipboard finds it. Once, during static initialisation.
void User_InstallSharedClipboard(std::shared_ptr<SharedClipboard> (*source)());

}  // namespace platform::user
