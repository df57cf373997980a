// The record of one item of the game and service tree, copied out for the
// frame when the user enters a game. An in-memory record (it holds the tree
// item), defined by its fields.
#pragma once

#include "Base/ZType.h"
#include "platform/Types.h"

struct TreeItemRecord;  // the tree item (HTREEITEM of platform/CommCtrl.h)

struct GameListData {
    // What an item is (dwType).
    enum : uint32 { TYPE_ROOT = 1, TYPE_DIRECTORY = 2, TYPE_MATCH = 3, TYPE_GAME = 4, TYPE_ROOM = 5 };

    char szName[128];        // the item's name (a room's: the room's name)
    char szSecondName[128];  // a room's second name (its directory name on the server)
    char szGameDir[64];      // the game's directory in the installation
    uint32 dwGameID;
    uint32 dwServerIP;       // game server, IPv4 in host order
    uint16 wServerPort;
    uint16 wKind;
    uint16 wNodeID;          // for a room: the game server's id
    uint16 wFlags;           // the node's flags word
    uint32 dwType;           // TYPE_...: 1 root, 2 service/directory, 3 match/area, 4 game, 5 room
    uint16 wHighlight;       // bit 0 bold, bit 1 red, bit 2 green
    TreeItemRecord* hItem;
    uint32 bInstalled;       // the game's "config.txt" exists
    uint32 bNewGame;         // bit 0x800 of the flags: runs on the shared module
};

// Game flags of a room record.
constexpr uint16 GAMEFLAG_MONEY = 1u << 1;
constexpr uint16 GAMEFLAG_MATCH = 1u << 2;
constexpr uint16 GAMEFLAG_QUEUE = 1u << 4;
constexpr uint16 GAMEFLAG_NEWGAME = 1u << 11;
