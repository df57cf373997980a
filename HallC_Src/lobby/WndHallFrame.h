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

class WndHallFrame;
class WndMain;
class WndWebExplorer;
class WndInfoPopup;
class DlgWebInside;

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

// The lobby's own panes (`WndMain`, the advertisement `WndWebExplorer`,
// the colour picker) and, where a dialog is not there, what stands in for
// it: kit message boxes, programs and addresses through the platform's
// launcher, no login dialog.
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

    WndMain* GetMainPane() const { return m_main.get(); }

private:
    std::unique_ptr<WndMain> m_main;
    std::unique_ptr<WndWebExplorer> m_ad;
    std::unique_ptr<WndInfoPopup> m_popup;
    std::unique_ptr<DlgWebInside> m_web[3];
    WndHallFrame* m_frame = nullptr;
};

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
    void OnDestroy();
    // The shut-down's part after the children are gone: the module, the
    // server connections, the downloader and the engine threads.
    void OnNcDestroy();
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
