// The windows and services the lobby frame uses but does not build. The
// frame takes its parts when it is made: null gives the lobby's own
// (HallFrameDefaults.h); tests hand it fakes.
#pragma once

#include "GameListData.h"
#include "HallSession.h"

#include "MainServerData.h"
#include "ServerDataList.h"
#include "platform/classlib/ClassLib.h"

#include <string>
#include <vector>

class WndHallFrame;

// The frame's three web dialogs.
enum class HallWebDialog { Promoter, Notice, History };

// The windows other parts of the lobby build, as the frame meets them.
class HallFrameParts {
public:
    virtual ~HallFrameParts() = default;

    // The login dialog (`DlgLogin`): IDOK when the record was filled,
    // IDCANCEL when the user cancelled, 0 when no dialog could be shown
    // (the frame then waits).
    virtual int RunLogin(WndHallFrame& frame, HallLoginRecord& record, DWORD theme) = 0;
    // The close dialog (`DlgClose`) with the farewell address; IDOK with the chosen option.
    virtual int RunClose(WndHallFrame& frame, const std::string& url, DWORD theme, int& option) = 0;
    // `DlgLoginFail`.
    virtual int RunLoginFail(WndHallFrame& frame, const char* text, DWORD theme) = 0;
    // `DlgDownload` of url and "<url>.sig" (see HallSessionSite::DownloadItem).
    virtual int DownloadItem(WndHallFrame& frame, const char* name, const std::string& url, uint32 id, int flag,
                             std::string& package) = 0;
    // The kit's message box (title, theme, OK or OK/Cancel with Cancel the default).
    virtual int ShowBox(const char* text, const char* title, DWORD theme, bool okCancel) = 0;
    // The information popup's line (null hides it).
    virtual void ShowPopupText(const char* text) = 0;
    // Programs by absolute path and web addresses (http/https only).
    virtual bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;

    // The panes: created as visible children of the frame.
    virtual CWnd* CreateMainPane(WndHallFrame& frame, const CRect& rect, UINT id) = 0;
    virtual CWnd* CreateAdPane(WndHallFrame& frame, const CRect& rect, UINT id) = 0;
    virtual void NavigateAdPane(const std::string& url) = 0;
    // The main pane's session calls.
    virtual void LoginUser(const NetCore2::MS_BaseUserData& user) = 0;
    virtual void LogoutUser() = 0;
    virtual void ChangeBtnBindAccount(int showBind) = 0;
    virtual void ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData& user) = 0;
    virtual void LoadRecentGames(const char* account) = 0;
    virtual void SaveRecentGames() = 0;
    virtual void UpdateGameList(NetCore2::ServerDataList& tree) = 0;
    virtual void UpdateGameUser() = 0;
    virtual void PushRecentGame(uint16 gameId) = 0;
    // The main pane's web page.
    virtual void NavigateMainWeb(const std::string& url) = 0;
    // The game tree after an installation (WM_HALL_INSTALLMSG): one game, or the whole list.
    virtual void UpdateOneGameNode(int gameId) = 0;
    virtual void RefreshGameList() = 0;
    // The game tree's state word (WndMain_TreeCtrl::GetStateWord); only at 0
    // does an installation refresh one game instead of the whole list.
    virtual uint32 GetGameTreeState() = 0;
    // The three web dialogs (`DlgWebInside`), created on first use.
    virtual void ShowWebDialog(HallWebDialog which, const std::string& url) = 0;
    // The colour picker at a screen point with the current colour; it posts
    // WM_HALL_COLORPICKERMSG (2028, colour) to the frame when one is chosen.
    virtual void RunColorPicker(WndHallFrame& frame, POINT at, DWORD theme) = 0;
    virtual void RunAbout(WndHallFrame& frame, DWORD theme) = 0;
    // `DlgBossKey`: IDOK with the new key.
    virtual int RunBossKey(WndHallFrame& frame, wchar_t& key, DWORD theme) = 0;
    // The game entry the main pane's tree last chose; false when there is none.
    virtual bool GetChosenGame(GameListData& out) = 0;
    // The name (8-bit) of game `gameId` in the main pane's tree; empty when
    // the tree has no such game.
    virtual std::string GetGameName(uint32 gameId) { (void)gameId; return {}; }
    // Starts the information popup for the frame (state 5).
    virtual void StartPopup(WndHallFrame&) {}
};
