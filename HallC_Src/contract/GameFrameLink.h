// What the game window and the room's view ask of the in-game frame. The
// frame holds the room's panes and is built above the module contract, so
// the contract's windows reach it through these two, which are defined
// beside the frame (WndGameFrame.cpp), instead of through its header.
#pragma once

#include "platform/Types.h"

class CWnd;
class GameCreator;

// The creator's in-game frame as a window, or null when it has none.
CWnd* GameFrameWindow(const GameCreator* creator);
// A line for the in-game frame's chat (WndGameFrame::AddChat); nothing
// when the creator has no frame.
void GameFrameAddChat(const GameCreator* creator, const char* text, BYTE red, BYTE green, BYTE blue);
