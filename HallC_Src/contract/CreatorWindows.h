// What the creator and the contract's windows need of the wings above the
// contract: the lobby's own windows a creator makes for a module (the room
// window, the in-game frame and its right frame), the in-game frame's chat
// and close, and the lobby frame named by the creator's parameter block.
// Those classes are built above the contract, which names them only by
// declaration; it reaches them through this interface, which the lobby
// implements (GameCreatorWindows.cpp) and hands down with
// HandDownCreatorWindows when its library loads, before any creator exists.
#pragma once

#include "platform/Types.h"

class CWnd;
class GameCreator;
class WndGameFrame;
class WndGameHall;
class WndGameRightFrame;
class WndHallFrame;

class CreatorWindows {
public:
    // New objects bound to the creator; the caller creates their windows.
    virtual WndGameFrame* NewGameFrame(const char* skin, GameCreator* creator) = 0;
    virtual WndGameRightFrame* NewRightFrame(GameCreator* creator) = 0;
    virtual WndGameHall* NewRoom(GameCreator* creator) = 0;
    // Each object as the window it is, null for null. Their destructors are
    // virtual (CWnd's), so deleting through the window frees the whole object.
    virtual CWnd* WindowOf(WndGameFrame* frame) = 0;
    virtual CWnd* WindowOf(WndGameRightFrame* frame) = 0;
    virtual CWnd* WindowOf(WndGameHall* room) = 0;
    virtual CWnd* WindowOf(WndHallFrame* lobby) = 0;
    // The in-game frame's own close (WndGameFrame::ExitWindow) and chat line
    // (WndGameFrame::AddChat).
    virtual void ExitGameFrame(WndGameFrame* frame) = 0;
    virtual void AddGameFrameChat(WndGameFrame* frame, const char* text, BYTE red, BYTE green, BYTE blue) = 0;
    // The lobby frame's information pop-up (WndHallFrame::ShowInfomation);
    // a null text hides it.
    virtual void ShowInfomation(WndHallFrame* lobby, const char* text) = 0;

protected:
    ~CreatorWindows() = default;
};

// The lobby hands its implementation down once; it lives as long as the
// program. Without it (a program that links the contract but not the whole
// lobby) a creator makes none of the lobby's windows.
void HandDownCreatorWindows(CreatorWindows* windows);

// The creator's in-game frame as a window, or null when it has none.
CWnd* GameFrameWindow(const GameCreator* creator);
// A line for the in-game frame's chat (WndGameFrame::AddChat); nothing
// when the creator has no frame.
void GameFrameAddChat(const GameCreator* creator, const char* text, BYTE red, BYTE green, BYTE blue);
// The lobby frame the creator's parameter block names, as a window; null
// when the block names none.
CWnd* LobbyFrameWindow(const GameCreator* creator);
