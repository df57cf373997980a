// The texts the room and the in-game frame show for the strong box's (or
// the wallet's) result codes. Texts are code page 936.
#pragma once

#include <string>

// The strong box's text for a result code, with "%s" where the caller puts
// the box's name; any other code gives the general failure text.
const char* GetStrongBoxResultText(int code);
// The same with `storeName` in place of every "%s" (no printf: the name is
// text, never a format).
std::string FormatStrongBoxResult(int code, const char* storeName);
