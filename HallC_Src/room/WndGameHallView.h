// WndGameHallView: the upper pane of the room window: a skinned frame with
// the room's title, seven command buttons and, filling the rest, the table
// grid. It hands the grid's commands to the room window, runs the
// preferences and seat-search dialogs, and keeps the room preferences for
// the room's life.
#pragma once

#include "HallApi.h"
#include "DlgConfig.h"
#include "DlgFindTable.h"
#include "DlgWebInside.h"
#include "GameHallView.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODFont.h"

#include <memory>

class GameCreator;

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
}  // namespace NetCore2

class HALL_API WndGameHallView : public CWnd {
public:
    enum : UINT {
        kIdExit = 1,
        kIdConfig = 2,
        kIdFindTable = 3,
        kIdStrongBox = 4,
        kIdGame = 5,
        kIdExchange = 6,
        kIdQueue = 7,
        kIdGrid = 109,
    };

    explicit WndGameHallView(GameCreator* creator);
    ~WndGameHallView() override;

    NetCore2::GameServerClient* GetClient() const;
    // The title line (8-bit): "<game> >>> <room> [房间]"; empty without a creator.
    std::string GetTitleText() const { return TitleOf(m_pCreator); }
    // The same for a creator's game and room (the in-game frame's title
    // begins with it).
    static std::string TitleOf(const GameCreator* creator);
    DlgConfig::_PARAM_CONFIG* GetConfigParam() { return &m_config; }
    GameHallView& GetHallView() { return m_view; }
    // The call-a-game-master page's dialog (made by the room window).
    DlgWebInside& GetCallGMDialog() { return m_callGM; }
    COD::CODNormalButton& GetButton(UINT id) { return m_buttons[id - 1]; }

    void RefreshTable(unsigned short table);
    // The grid's layout, the queue button and the strong-box picture from
    // the game server's information.
    void RecaluTableNumber();
    // Scrolls the grid to the user's seat and highlights it.
    void DrawFindUser(NetCore2::GS_UserData* user);
    // The first fitting seat: 1 with the table and seat, else 0.
    int FindTable(__FINDTABLE_OPTION_ option, unsigned short& table, unsigned char& seat);
    // Applies preferences to my record and sends them (what "设置" does
    // after the dialog): the caller holds no lock.
    void ApplyConfig(const DlgConfig::_PARAM_CONFIG& param);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnHallViewMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnRenderThemeMsg(WPARAM wParam, LPARAM lParam);
    void OnBtnExit();
    void OnBtnConfig();
    void OnBtnFindTable();
    void OnBtnStrongBox();
    void OnBtnGame();
    void OnBtnExchangeJetton();
    void OnBtnQuene();

private:
    bool MatchRoom() const;
    bool QueueRoom() const;
    DWORD Theme() const;
    void PostToRoom(WPARAM code, LPARAM value = 0);
    // The refusal of a match or queue room, or false when the room allows it.
    bool Refused(const char* matchText, const char* queueText);

    GameCreator* m_pCreator;
    COD::CODNormalButton m_buttons[7];
    COD::CODThemeBitmap m_frame;
    COD::CODFont m_font;
    GameHallView m_view;
    DlgConfig::_PARAM_CONFIG m_config;
    DlgWebInside m_callGM;
};
