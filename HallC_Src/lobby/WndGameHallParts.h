// The lobby's own parts for a room (plain panes until the room's panes are
// built, the kit's boxes, the frame's pop-up, the platform clipboard and the
// web dialog), which every room starts with (RoomPartsMaker, WndGameHall.h).
#pragma once

#include <memory>

class GameCreator;
class RoomParts;

std::unique_ptr<RoomParts> MakeRoomPartsDefaults(GameCreator* creator);
