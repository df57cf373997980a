// The in-game frame's texts: its notices are the lobby's own lines with
// values filled in, cut to WndGameFrame::kTextSize; names are copied out of
// the client's records under the user table's lock.
#pragma once

#include "Base/ZType.h"

#include <initializer_list>
#include <string>

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
}  // namespace NetCore2

namespace frame_text {

// The lobby's text (UTF-8 here, shown in code page 936) with each "%s" or
// "%d" replaced, in order, by the next of `values`; the values are text,
// never formats. "" when the line would pass kTextSize bytes.
std::string Fill(const char* utf8, std::initializer_list<std::string> values);

std::string Num(int64 value);

// A copy of the name, read under the user table's lock.
std::string NameOf(NetCore2::GameServerClient* client, const NetCore2::GS_UserData* user);

}  // namespace frame_text
