// A server tree made in code, as the server-list service would fill it,
// and a text dump of a tree control for comparisons.
#pragma once

#include "ServerDataList.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <string>
#include <vector>

namespace panetest {

struct RoomSpec {
    uint16 id;
    uint16 game;  // the game's directory id
    uint16 gameId;
    const char* name;  // UTF-8
    const char* dir;
    const char* tag;
    uint8 order;
    uint32 users, maxUsers;
    uint16 flags = 0;
    uint32 ip = 0x7F000001;
    uint16 port = 19100;
};

void AddDir(NetCore2::ServerDataList& list, uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* utf8);
void AddRoom(NetCore2::ServerDataList& list, const RoomSpec& room);

// "<indent><text> #<image>" per item, depth first, two blanks per level.
std::vector<std::string> DumpTree(const CTreeCtrl& tree);

}  // namespace panetest
