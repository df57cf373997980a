// The lobby's side of the creator: it builds the windows a creator makes
// for a module (the room window, the in-game frame and the right frame)
// and the lobby frame whose pop-up a creator shows, so it implements what
// the contract declares it needs of them (CreatorWindows.h) and hands that
// down when the lobby's library loads, before any creator exists.
#include "CreatorWindows.h"

#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameRightFrame.h"
#include "WndHallFrame.h"

namespace {

class LobbyCreatorWindows final : public CreatorWindows {
public:
    WndGameFrame* NewGameFrame(const char* skin, GameCreator* creator) override {
        return new WndGameFrame(skin, creator);
    }
    WndGameRightFrame* NewRightFrame(GameCreator* creator) override { return new WndGameRightFrame(creator); }
    WndGameHall* NewRoom(GameCreator* creator) override { return new WndGameHall(creator); }
    CWnd* WindowOf(WndGameFrame* frame) override { return frame; }
    CWnd* WindowOf(WndGameRightFrame* frame) override { return frame; }
    CWnd* WindowOf(WndGameHall* room) override { return room; }
    CWnd* WindowOf(WndHallFrame* lobby) override { return lobby; }
    void ExitGameFrame(WndGameFrame* frame) override { frame->ExitWindow(); }
    void AddGameFrameChat(WndGameFrame* frame, const char* text, BYTE red, BYTE green, BYTE blue) override {
        frame->AddChat(text, red, green, blue);
    }
    void ShowInfomation(WndHallFrame* lobby, const char* text) override { lobby->ShowInfomation(text); }
};

LobbyCreatorWindows g_windows;

// Static initialisation hands the windows down: every program that links
// the lobby (the program `hall`, its tests and benchmarks, whole) has them
// before its first creator, with no start-up call to forget.
const bool g_handedDown = (HandDownCreatorWindows(&g_windows), true);

}  // namespace
