// The lobby frame's own parts, used when the frame is made without others.
#pragma once

#include "HallFrameParts.h"

#include <memory>
#include <string>
#include <vector>

// Forward declarations are enough here, because the constructor and destructor are defined in the
// .cpp, where the complete types of the unique_ptr members are known.
class WndMain;
class WndWebExplorer;
class WndInfoPopup;
class DlgWebInside;

// The lobby's own panes (`WndMain`, the advertisement `WndWebExplorer`),
// dialogs (login, close, login refusal, download, web, about, boss key),
// colour picker and information popup, the kit's message boxes, and
// programs and web addresses through the platform's launcher.
class HallFrameDefaults : public HallFrameParts {
public:
    HallFrameDefaults();
    ~HallFrameDefaults() override;
    int RunLogin(WndHallFrame& frame, HallLoginRecord& record, DWORD theme) override;
    int RunClose(WndHallFrame& frame, const std::string& url, DWORD theme, int& option) override;
    int RunLoginFail(WndHallFrame& frame, const char* text, DWORD theme) override;
    int DownloadItem(WndHallFrame& frame, const char* name, const std::string& url, uint32 id, int flag,
                     std::string& package) override;
    int ShowBox(const char* text, const char* title, DWORD theme, bool okCancel) override;
    void ShowPopupText(const char* text) override;
    bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    bool OpenUrl(const std::string& url) override;
    CWnd* CreateMainPane(WndHallFrame& frame, const CRect& rect, UINT id) override;
    CWnd* CreateAdPane(WndHallFrame& frame, const CRect& rect, UINT id) override;
    void NavigateAdPane(const std::string& url) override;
    void LoginUser(const NetCore2::MS_BaseUserData& user) override;
    void LogoutUser() override;
    void ChangeBtnBindAccount(int showBind) override;
    void ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData& user) override;
    void LoadRecentGames(const char* account) override;
    void SaveRecentGames() override;
    void UpdateGameList(NetCore2::ServerDataList& tree) override;
    void UpdateGameUser() override;
    void PushRecentGame(uint16 gameId) override;
    void NavigateMainWeb(const std::string& url) override;
    void UpdateOneGameNode(int gameId) override;
    void RefreshGameList() override;
    uint32 GetGameTreeState() override;
    void ShowWebDialog(HallWebDialog which, const std::string& url) override;
    void RunColorPicker(WndHallFrame& frame, POINT at, DWORD theme) override;
    void RunAbout(WndHallFrame& frame, DWORD theme) override;
    int RunBossKey(WndHallFrame& frame, wchar_t& key, DWORD theme) override;
    void StartPopup(WndHallFrame& frame) override;
    bool GetChosenGame(GameListData& out) override;
    std::string GetGameName(uint32 gameId) override;

    // The pane stays owned by this object; the pointer is null until CreateMainPane succeeds, and
    // again after it fails.
    WndMain* GetMainPane() const { return m_main.get(); }

private:
    std::unique_ptr<WndMain> m_main;
    std::unique_ptr<WndWebExplorer> m_ad;
    // Made by StartPopup; ShowPopupText does nothing while it is null.
    std::unique_ptr<WndInfoPopup> m_popup;
    // One slot for each HallWebDialog value, indexed Promoter 0, Notice 1, History 2, each filled
    // on first use by ShowWebDialog and kept until destruction.
    std::unique_ptr<DlgWebInside> m_web[3];
    // Not owned; set by CreateMainPane and used by ShowWebDialog as the dialogs' parent and the
    // source of their theme colour.
    WndHallFrame* m_frame = nullptr;
};
