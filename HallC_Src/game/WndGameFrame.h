// WndGameFrame: the in-game frame, the top-level skinned window in which a
// seated (or watching) player plays. The room window has the module's
// GameCreator make it when the server seats the user; it holds the module's
// game window (CWndGame, child "GameWnd" id 33) on the left and the in-game
// right frame (WndGameRightFrame, child "WndGameRFrame" id 34) on the right,
// a rule button (id 35), a title line and a status bar.
//
// It turns the game-server events the room forwards (WM_GAME_CLIENTMSG)
// into notices in the chat panel and list refreshes, posts every event on
// to the game window unchanged (except those it drops for lack of data),
// and runs three countdowns on timer 1 (one tick = 100 ms): ready (the last
// player not ready leaves after 20 s), idle (a player leaves after 5
// minutes without a game) and watcher silence (a watcher of level 6 or more
// may talk after 30 s).
//
// Ownership: the frame deletes the right frame it took (and tells the
// creator); the game window stays the creator's. Exported: modules may
// derive from it and override ConfigGame.
//
// User-interface thread only.
#pragma once

#include "HallApi.h"
#include "Onward.h"
#include "controls/CODButton.h"
#include "controls/CODFont.h"
#include "controls/CODWndFrame.h"

#include <memory>
#include <string>

class CWndGame;
class DlgWebInside;
class GameCreator;
class WndGameRightFrame;
class ZExcelTable;

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
}

class HALL_API WndGameFrame : public COD::CODWndFrame {
public:
    enum : UINT { IDC_GAMEWND = 33, IDC_RIGHTFRAME = 34, IDC_GAMERULE = 35 };
    static constexpr UINT_PTR kTimerTick = 1;
    static constexpr UINT kTickMs = 100;
    static constexpr int kReadyTicks = 200;
    static constexpr int kIdleTicks = 3000;
    static constexpr int kWatcherTicks = 300;
    // Texts shown and formatted are cut to this many bytes, the end included.
    static constexpr size_t kTextSize = 1024;

    WndGameFrame(const char* skinIniPath, GameCreator* creator);
    ~WndGameFrame() override;

    // Closes the frame (WM_CLOSE), inherited.
    void ExitWindow() override;
    // The game window's ConfigGame, when it has a window.
    virtual void ConfigGame();

    NetCore2::GameServerClient* GetClient() const;
    GameCreator* GetCreator() const { return m_pCreator; }
    CWndGame* GetGameWnd() const { return m_pWndGame; }
    WndGameRightFrame* GetRightFrame() const { return m_pRFrame; }
    // The skinned frame's client rectangle less the status bar strip.
    void GetClientRect(LPRECT rect) const;
    // The game window's RenderGameWnd.
    void Draw();
    // Flashes the caption once.
    void FlashWindow();
    // A non-empty line for the right frame's chat (when it has a window).
    void AddChat(const char* text, BYTE red, BYTE green, BYTE blue);
    // The name at seat 1..8 of the user's table ("" when none), and the record.
    std::string GetUserName(int seat);
    NetCore2::GS_UserData* GetUserData(int seat);
    // Starts the ready countdown when the user is the only seated player
    // not ready and enough players are seated to start.
    void CheckReady();
    // Posts WM_RENDERTHEME with the colour to one child window; continues.
    static BOOL EnumWindowsProc(HWND child, LPARAM colour);

    // The countdowns in ticks (-1: stopped).
    int GetReadyCountdown() const { return m_nReadyCount; }
    int GetIdleCountdown() const { return m_pCountdowns ? m_pCountdowns->idle : -1; }
    int GetWatcherCountdown() const { return m_pCountdowns ? m_pCountdowns->watcher : -1; }
    // The title line as drawn (code page 936).
    std::string GetTitleText();
    // The call-GM page's address ("" when it cannot be built).
    std::string GetCallGMUrl();

    // The players needed to start a game: the game's own count, which its
    // client gives the server information (SetServerInfo, value B).
    static int PlayersToStart(const NetCore2::GameServerClient& client);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnClose();
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    LRESULT OnClientMsg(WPARAM event, LPARAM value);
    LRESULT OnRightFrameMsg(WPARAM code, LPARAM value);
    LRESULT OnRenderThemeMsg(WPARAM colour, LPARAM);
    void OnBtnGameRule();
    void OnBtnGallGM();
    DECLARE_MESSAGE_MAP()

    void ResizeFrame();

    struct Countdowns {
        int idle = -1;
        int watcher = -1;
    };

    GameCreator* m_pCreator;
    WndGameRightFrame* m_pRFrame = nullptr;
    CWndGame* m_pWndGame = nullptr;
    COD::CODThemeBitmap m_bmpStatusBar;
    COD::CODFont m_fontTitle;
    std::unique_ptr<ZExcelTable> m_pConfig;
    std::unique_ptr<DlgWebInside> m_pDlgCallGM;
    int m_nReadyCount = -1;
    COD::CODNormalButton m_btnGameRule;
    std::unique_ptr<Countdowns> m_pCountdowns;
    HICON m_hGameIcon = nullptr;

private:
    // Event handling through the room's table of events (ClientEventTable.h,
    // WndGameFrame_Events.cpp); Onward::kStops when the event lacks its
    // data and is not posted on.
    Onward HandleClientMsg(DWORD event, LPARAM value);
    // The handlers the table names (FrameHandler), each with the same
    // answer. Kept out of the export list.
    HALL_LOCAL Onward OnUsersChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnIEnteredRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnIReady(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnMyRoomUserReady(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserEnteredMyRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserLeftMyRoom(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnRoomChat(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnMoneyChanged(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnRenewList(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnGameBeginOrEnd(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnUserCut(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnGameFee(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnOnlineFee(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPresentProp(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnExperience(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnSysText(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropPresentGiven(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropPresentResult(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnLittleSpeaker(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnBankResult(WPARAM event, LPARAM value);
    HALL_LOCAL Onward OnPropExchange(WPARAM event, LPARAM value);
    // The right frame when it has a window, else null.
    HALL_LOCAL WndGameRightFrame* LiveRightFrame();
    // The room's money name and unit ("" without a creator).
    HALL_LOCAL std::string MoneyName() const;
    HALL_LOCAL std::string MoneyUnit() const;
    void Notice(const char* text, BYTE red, BYTE green, BYTE blue);
    void SysLine(const char* text);
    bool Anonymous();
    bool SameTable(const NetCore2::GS_UserData* user);
    int StatusBarHeight() const;
    void DeleteRightFrame();
};
