// The chat word filter. Chat text is GBK; the word list is a GBK file of
// ours, one word per line ("Lexmund.txt" in the current directory, the
// installation folder, unless another file is set). Without a list the text
// passes unchanged (logged once).
#pragma once

#include "platform/PlatformApi.h"

#include <string>

namespace Lexmund {

// Writes `in` filtered into `out`: at most size-1 bytes and a terminator,
// never half a double-byte character. Every listed word found in the text is
// masked, one '*' per character of it; words match ASCII letters
// case-insensitively and only from the start of a character, never from the
// trail byte of a double-byte one. A null `in` gives an empty text; size 0
// writes nothing.
PLATFORM_API void Filtrate(char* out, unsigned size, const char* in);

// Chooses the word list (a host path; empty restores the default) and drops
// the loaded one, so the next Filtrate reads it again.
PLATFORM_API void SetWordListFile(const std::string& hostPath);

}  // namespace Lexmund
