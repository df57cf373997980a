// The lobby's main frame: a skinned frame ("WinMain\WndMain.ini") with the
// caption buttons, the status bar with its tabs, the main and advertisement
// panes, the tray icon and the boss key. It owns the session's long-lived
// objects (thread system, server connection, login record, module table)
// and drives the session by posting itself state codes.
//
// The windows it contains but does not build (login, close, token-check and
// download dialogs, the main pane, the advertisement pane, the information
// popup) are reached through HallFrameParts; HallFrameDefaults stands in
// where a part is not there (message boxes from the kit, programs by
// absolute path, plain panes).
#pragma once

#include "GameModuleTable.h"
#include "HallFrameDefaults.h"
#include "HallMessages.h"
#include "LoginAccountInfo.h"
#include "HallSession.h"
#include "WndGameHall.h"

#include "Base/ZThreadSystem.h"
#include "controls/CODButton.h"
#include "controls/CODWndFrame.h"
#include "platform/Handles.h"

#include <memory>
#include <string>

// The frame's own retry of a module release while its room is busy.
constexpr UINT_PTR HALL_TIMER_RELEASE = 100;
constexpr UINT HALL_TRAY_ID = 8192;
constexpr int HALL_HOTKEY_ID = 1001;
constexpr WPARAM HALL_COLORPICKER_ID = 2028;
constexpr UINT HALL_TRAY_MENU = 139;
constexpr int HALL_TRAY_SUBMENU = 5;

// Control ids.
enum : UINT {
    IDC_HALL_MAINPANE = 64,
    IDC_HALL_ADPANE = 65,
    IDC_HALL_CHANGESKIN = 48,
    IDC_HALL_WEBMAIN = 49,
    IDC_HALL_EXTEND = 50,
    IDC_HALL_FILLMONEY = 51,
    IDC_HALL_BBS = 52,
    IDC_HALL_EXIT = 53,
    IDC_HALL_LOBBYTAB = 256,
    IDC_HALL_MODULETAB = 257,
    ID_TRAY_SHOWHALL = 32813,
    ID_TRAY_BOSSKEY = 32814,
    ID_TRAY_EXIT = 32816,
    ID_TRAY_ABOUT = 32855,
};

// Options of the close dialog.
enum HallCloseOption { HALLCLOSE_LOBBY = 0, HALLCLOSE_SWITCHACCOUNT = 1, HALLCLOSE_GAME = 2 };

// The session's login record (`_LOGIN_ACCOUNT_INFO`) as the connection reads it.
class HallLoginFields : public HallLoginRecord {
public:
    uint32 GetServerIndex() const override { return info.server; }
    void SetServerIndex(uint32 index) override { info.server = index; }
    const char* GetAccount() const override { return info.account; }
    void SetAccount(const char* text) override;
    const char* GetPassword() const override { return info.password; }
    const char* GetToken() const override { return info.token; }
    bool UsesProxy() const override { return info.useProxy != 0; }
    uint32 GetProxyIp() const override { return info.proxyIp; }
    uint32 GetProxyPort() const override { return info.proxyPort; }
    uint32 GetSocksType() const override { return info.socksType; }
    const char* GetProxyUser() const override { return info.GetProxyUser() ? info.GetProxyUser() : ""; }
    const char* GetProxyPassword() const override { return info.GetProxyPassword() ? info.GetProxyPassword() : ""; }
    void SetProxy(uint32 ip, uint32 port, uint32 type) override;
    void SetLoginReply(const uint8* block) override;
    bool IsValid() const { return info.IsValid(); }
    // Wipes the secrets.
    void Clear();

    _LOGIN_ACCOUNT_INFO info;
};

class WndHallFrame : public COD::CODWndFrame, public GameModuleSite, public HallSessionSite {
public:
    // `parts` (not owned) must outlive the frame; null uses the defaults.
    explicit WndHallFrame(const char* skinIniPath, HallFrameParts* parts = nullptr);
    ~WndHallFrame() override;

    // Copies both when each is 1-47 bytes (chosen server automatic); else
    // leaves the record empty.
    void SetCommandLineAccount(const char* account, const char* password);
    void PostStateMsg(WPARAM code, LPARAM value);
    // ((DefaultSort + 1) << 16) + n.
    uint32 GetPortID(uint32 n) const override;
    void ShowInfomation(const char* text) override;
    void ExitWindow() override;
    int LoadMainRes(DWORD theme);
    // The skin file whose loading failed the frame's creation, or empty.
    const std::string& GetMissingSkin() const { return m_missingSkin; }
    // Shows module tab k, or the lobby page for -1.
    void RunGameModule(int index) override;
    int GetRuningModule() const { return m_shownModule; }
    // The pane rectangle: the client area above the status bar.
    void GetPaneRect(CRect& rect) const;

    HallSession* GetSession() const { return m_session.get(); }
    GameModuleTable& GetModuleTable() { return *m_modules; }
    HallLoginFields& GetLoginRecord() { return m_login; }
    ZThreadSystem& GetThreadSystem() { return m_threads; }
    wchar_t GetBossKey() const { return m_bossKey; }
    COD::CODNormalButton& GetButton(UINT id);

    // ---- GameModuleSite ----
    void CheckGameVer(uint32 portId, uint32 version) override;
    void SetMainStatus(int status) override;
    bool IsLoginValid() const override { return m_login.IsValid(); }
    void FillFrameParam(GameCreator::_Param& param) override;
    bool CreateRoomWindow(WndGameHall* room, const std::u16string& title, UINT controlId) override;
    void ShowModuleTab(int index, const char* text, bool show) override;
    void PushRecentGame(uint16 gameId) override { m_parts->PushRecentGame(gameId); }
    std::string GetGameName(uint32 gameId) const override { return m_parts->GetGameName(gameId); }

    // ---- HallSessionSite ----
    int ShowBox(const char* text, const char* title, bool okCancel) override;
    int ShowLoginFail(const char* text) override;
    int DownloadItem(const char* name, const std::string& url, uint32 id, int flag, std::string& package) override;
    bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    void CloseFrame() override { SendMessage(WM_CLOSE); }
    void ReleaseGameModule() override;
    void StartGame(const GameListData& data) override { m_modules->StartGame(&data); }
    void ComeInGameHallEx(const GameListData& data) override { m_modules->ComeInGameHallEx(&data); }
    void LoginUser(const NetCore2::MS_BaseUserData& user) override { m_parts->LoginUser(user); }
    void ChangeBtnBindAccount(int show) override { m_parts->ChangeBtnBindAccount(show); }
    void ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData& user) override {
        m_parts->ChangeUserExperienceLevel(user);
    }
    void LoadRecentGames(const char* account) override { m_parts->LoadRecentGames(account); }
    void UpdateGameList(NetCore2::ServerDataList& tree) override { m_parts->UpdateGameList(tree); }
    void UpdateGameUser() override { m_parts->UpdateGameUser(); }

    // The process-wide flag set by a shown server notice (module notice 5).
    static bool& NoticeShown();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnCreate();
    void OnSize();
    void OnEraseBkgnd(CDC* dc);
    // The shut-down: the tray icon, the module, the server connections, the
    // downloader and the engine threads, in that order.
    void OnDestroy();
    void OnStateMsg(WPARAM code, LPARAM value);
    void OnWndMainMsg(WPARAM request, LPARAM value);
    void OnGameModuleMsg(WPARAM notice, LPARAM value);
    void OnPaint();
    void OnTrayMsg(WPARAM id, LPARAM mouse);
    void OnHotKey(WPARAM id);
    void OnColorPicker(WPARAM id, LPARAM colour);
    LRESULT OnAutoLogin(WPARAM kind);
    bool OnFrameCommand(UINT id);
    void OnTimer(UINT_PTR id);
    void OnBtnChangeSkin();
    void DownloadAD();
    // Releases the module of `creator` now, or retries on the timer while its room is busy.
    bool ReleaseWhenIdle(GameCreator* creator);
    // The window icons and the tray's: "hall.ico" of the installation, else
    // the program's icon 133.
    void LoadFrameIcon();
    // Calls `f` with the game frame window of every running module that has one.
    template <class F>
    void ForEachGameFrame(F&& f);
    void SendToTray();
    void DelFromTray();
    void ResizeGameModuleButton();
    void Box(const char* utf8Text);
    std::string ServiceHost() const;

    HallFrameDefaults m_defaults;
    HallFrameParts* m_parts;
    ZThreadSystem m_threads;
    bool m_threadsUp = false;
    HallLoginFields m_login;
    std::unique_ptr<HallSession> m_session;
    std::unique_ptr<GameModuleTable> m_modules;
    CWnd* m_mainPane = nullptr;
    CWnd* m_adPane = nullptr;
    COD::CODNormalButton m_buttons[6];
    COD::CODNormalButton m_lobbyTab;
    COD::CODNormalButton m_moduleTab;
    COD::CODThemeBitmap m_statusBar;
    COD::CODBitmap m_siteLogo;
    int m_b1 = 0, m_b2 = 0;
    bool m_resLoaded = false;
    std::string m_missingSkin;
    bool m_trayAdded = false;
    bool m_hotKey = false;
    CMenu m_trayMenu;
    platform::UniqueIcon m_icon;
    wchar_t m_bossKey = L'G';
    int m_shownModule = -1;
    bool m_wideAd = false;
    bool m_adSized = false;
    GameCreator* m_pendingRelease = nullptr;
    bool m_pendingAll = false;
    bool m_hidden = false;
    bool m_downloaderStarted = false;
};
