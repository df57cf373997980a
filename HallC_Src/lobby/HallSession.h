// The lobby frame's way to a logged-in lobby: the balance server names the
// main server, the main server is reached directly or through the user's
// proxy (falling back over the servers of "Reslist.ini"), the lobby's
// version and patch are checked, the user logs in, and every event of the
// two protocol clients is answered.
//
// Threads: the clients belong to the user-interface thread, which creates,
// releases and deletes them. A connect worker (a ZThread of the frame's
// thread system) is handed one client and its target, only calls Init, and
// posts the result (WM_HALL_CONNECTDONE) to the frame's window; the next
// attempt of a fallback is decided on the user-interface thread.
//
// Fallback order: the balance server's answer first (when known and not
// failed), then every listed server from the chosen one (the first for an
// automatic choice) to the last. The answer is marked failed when the list
// is exhausted, and is not used again.
//
// The balance server's answer is waited for HALL_BSANSWER_TIMEOUT_MS of the
// platform's clock from the request (a window timer on the frame's window,
// which the frame hands to OnTimer). A server that takes the connection and
// stays silent is then treated as one that cannot be reached: its
// connection is closed and its client released, and the listed servers
// follow (state 10). Nothing it sends later reaches the session.
//
// One main-server connect runs at a time: while an attempt sequence is on
// its way, another login or reconnect request does nothing, and the client
// its worker connects is left alone.
//
// Updates: a newer lobby, patch, game or shared module is downloaded from
// the configured download server (the path comes from the main server's
// address) and used only when "<file>.sig" verifies with the installation's
// "keys\update.pub"; otherwise the user is told and nothing runs. Programs
// start by absolute path with an argument vector, never through a shell.
//
// The windows the session meets (login-refusal dialog, download dialog,
// message boxes, main pane, module table) are reached through
// HallSessionSite, which the frame implements; tests give fakes.
#pragma once

#include "GameListData.h"
#include "HallConfig.h"
#include "HallMessages.h"

#include "Base/ZThread.h"
#include "MainServerClient.h"
#include "PropInfo.h"
#include "UserCenterServerClient.h"
#include "platform/Message.h"
#include "platform/Secret.h"

#include <memory>
#include <string>
#include <vector>

class ZThreadSystem;

constexpr WPARAM HALL_CONNECT_BS = 0;
constexpr WPARAM HALL_CONNECT_MS = 1;

// How long the balance server may take to answer the request, on the
// platform's clock: long enough for a slow server on a slow network (several
// times the transport's own connect bound), short enough that a user is not
// left looking at "连接服务器..." with nothing happening.
constexpr UINT HALL_BSANSWER_TIMEOUT_MS = 30000;
// The window timer of that wait, on the frame's window beside the frame's
// own timers (WndHallFrame.h).
constexpr UINT_PTR HALL_TIMER_BSANSWER = 101;

// Frame state codes (WM_HALL_STATEMSG wParam).
enum HallState : WPARAM {
    HALLSTATE_LOGIN = 1,
    HALLSTATE_ALLFAILED = 3,
    HALLSTATE_POPUP = 5,
    HALLSTATE_MSGPOP = 6,
    HALLSTATE_DOWNLOADAD = 7,
    HALLSTATE_CMDLINELOGIN = 9,
    HALLSTATE_BSFAILED = 10,
    HALLSTATE_BSANSWER = 11,
    HALLSTATE_MSCONNECTING = 12,
    HALLSTATE_BSCONNECTING = 13,
    HALLSTATE_TOKENPAGE = 14,
};

// Main status (`KESTOVA_C_MAIN_LSTATUS`): what the pending version check is for.
enum HallMainStatus {
    MAINSTATUS_IDLE = 0,
    MAINSTATUS_LOBBY = 1,
    MAINSTATUS_PATCH = 2,
    MAINSTATUS_GAME = 3,
    MAINSTATUS_SHAREDMODULE = 4,
};

// The lobby's own versions and their port numbers.
constexpr uint32 HALL_LOBBY_VERSION = 709180;
constexpr uint32 HALL_PATCH_VERSION = 812151;
constexpr uint32 HALL_LOBBY_PORT = 3;
constexpr uint32 HALL_PATCH_PORT = 2;
constexpr uint32 HALL_LOBBY_DOWNLOAD_ID = 10000;
constexpr uint32 HALL_PATCH_DOWNLOAD_ID = 10001;

// The parts of the session's login record the connection reads and changes
// (the chosen server index, the account and password, the proxy).
class HallLoginRecord {
public:
    virtual ~HallLoginRecord() = default;
    // 0 automatic, k the k-th server of "Reslist.ini".
    virtual uint32 GetServerIndex() const = 0;
    virtual void SetServerIndex(uint32 index) = 0;
    virtual const char* GetAccount() const = 0;
    virtual void SetAccount(const char* account) = 0;
    virtual const char* GetPassword() const = 0;
    virtual const char* GetToken() const = 0;
    virtual bool UsesProxy() const = 0;
    // Host order.
    virtual uint32 GetProxyIp() const = 0;
    virtual uint32 GetProxyPort() const = 0;
    // 0 direct, 2 SOCKS5, 3 HTTP, 4 the system's settings.
    virtual uint32 GetSocksType() const = 0;
    // Empty when none.
    virtual const char* GetProxyUser() const = 0;
    virtual const char* GetProxyPassword() const = 0;
    // Switches the record to this proxy (in use).
    virtual void SetProxy(uint32 ip, uint32 port, uint32 socksType) = 0;
    // Keeps the 16 bytes (`block`) the main server handed over with the
    // user's data; every room's game-server login carries them until the
    // next login.
    virtual void SetLoginReply(const uint8* block) = 0;
};

// What the frame provides to the session. Every call comes on the
// user-interface thread.
class HallSessionSite {
public:
    virtual ~HallSessionSite() = default;
    // A status line in the information popup (8-bit); null hides it.
    virtual void ShowInfomation(const char* text) = 0;
    // A box titled `title` with the theme colour: OK only, or OK and Cancel
    // (Cancel the default). IDOK or IDCANCEL.
    virtual int ShowBox(const char* text, const char* title, bool okCancel) = 0;
    // The modal login-refusal dialog (`DlgLoginFail`); IDOK when the user
    // asked for the token check.
    virtual int ShowLoginFail(const char* text) = 0;
    // The modal package download (`DlgDownload`) of `url` and of "<url>.sig"
    // beside it. 1 with the package's host path in `package` (its signature
    // at package + ".sig") when both were downloaded; 0 when cancelled or failed.
    virtual int DownloadItem(const char* name, const std::string& url, uint32 id, int flag, std::string& package) = 0;
    // Starts a program by absolute host path with these arguments; false when it could not.
    virtual bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Sends WM_CLOSE to the frame (the lobby ends).
    virtual void CloseFrame() = 0;

    // The module table (game-module loading).
    virtual void ReleaseGameModule() = 0;
    virtual void StartGame(const GameListData& data) = 0;
    virtual void ComeInGameHallEx(const GameListData& data) = 0;

    // The main pane and its game tree.
    virtual void LoginUser(const NetCore2::MS_BaseUserData& user) = 0;
    virtual void ChangeBtnBindAccount(int showBind) = 0;
    virtual void ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData& user) = 0;
    virtual void LoadRecentGames(const char* account) = 0;
    virtual void UpdateGameList(NetCore2::ServerDataList& tree) = 0;
    virtual void UpdateGameUser() = 0;
};

class HallSession {
public:
    // `window` receives the clients' events and the workers' results;
    // `threads` is the frame's thread system.
    HallSession(HallSessionSite& site, HallLoginRecord& login, HWND window, ZThreadSystem* threads);
    // Shutdown.
    ~HallSession();
    HallSession(const HallSession&) = delete;
    HallSession& operator=(const HallSession&) = delete;

    // After the login dialog or a command-line account: a chosen server ->
    // ConnectMSClient; automatic with a known balance answer -> Move2NextMS
    // and ConnectMSClient; automatic without -> ConnectBSClient.
    void Login();
    // Start the balance-server or main-server connection unless one is on its way.
    void ConnectBSClient();
    void ConnectMSClient();
    // When the chosen index equals `ServerCount` returns 0; else increments it and returns 1.
    int Move2NextMS();

    // Frame states the connection owns (3, 10, 11, 12, 13); false for others.
    bool OnStateMsg(WPARAM code, LPARAM value);
    LRESULT OnBSClientMsg(WPARAM event, LPARAM value);
    LRESULT OnClientMsg(WPARAM event, LPARAM value);
    void OnConnectDone(WPARAM which, LPARAM connected);
    // The window's WM_TIMER: true when the timer is the session's.
    bool OnTimer(UINT_PTR id);

    // Main-pane request "enter the chosen game" after the connection was cut:
    // clears the props, releases the connection and logs in again; nothing
    // while a main-server connect is on its way.
    void Reconnect();
    // Close and wait for the main-server connection, delete the client and
    // clear the prop table (switching account, login refused).
    void DropMainServer();
    // Joins the workers, then closes, waits for and deletes both clients.
    void Shutdown();

    // ((DefaultSort + 1) << 16) + n.
    static uint32 GetPortID(uint32 n);

    NetCore2::MainServerClient* GetMainServer() const { return m_ms.get(); }
    NetCore2::CPropInfoList& GetProps() { return m_props; }
    int GetMainStatus() const { return m_mainStatus; }
    void SetMainStatus(int status) { m_mainStatus = status; }
    bool IsCut() const { return m_cut; }
    // A main-server attempt sequence is on its way (its worker may be
    // connecting the client).
    bool IsConnecting() const { return m_msBusy; }
    bool IsLoggedIn() const { return m_loggedIn; }
    void SetChosenGame(const GameListData& data) { m_chosen = data; }
    const GameListData& GetChosenGame() const { return m_chosen; }

    // The balance server's answer.
    struct BalanceAnswer {
        uint32 mainIp = 0;  // host order
        uint32 mainPort = 0;
        uint32 proxyIp = 0;
        uint32 proxyPort = 0;
        uint32 proxyType = 0;
        bool hasProxy = false;
        bool failed = false;
        bool Known() const { return mainIp != 0 && mainPort != 0; }
    };
    const BalanceAnswer& GetBalanceAnswer() const { return m_answer; }

    // The download address of an update: scheme and host of the first
    // configured download server, path and query of the server's address.
    // Empty when there is no download server or the address has no path.
    static std::string UpdateAddress(const HallConfig& config, const char* serverUrl);

private:
    struct Target {
        bool valid = false;
        sockaddr_in addr{};
    };
    struct Attempt {
        ZThreadSystem* threads = nullptr;
        sockaddr_in server{};
        bool useProxy = false;
        sockaddr_in proxy{};
        ZNet2::TCPClient_Socks5::_SOCKS_TYPE type = ZNet2::TCPClient_Socks5::SOCKS_NONE;
        platform::SecretText user, password;  // the proxy's login
    };
    class Worker;

    void InitBSClient();
    // Tells the frame the balance server could not be had, as the log does.
    void BalanceServerFailed();
    // Closes, waits for and deletes the balance-server client, and stops
    // the wait for its answer.
    void DropBalanceServer();
    void InitMSClient();
    Target EntryTarget(int index) const;
    void FillProxy(Attempt& attempt) const;
    void StartMSAttempt();
    void MSAttemptFailed();
    void OnNewVersion();
    bool InstallUpdate(const char* name, uint32 id, int flag, bool patch);
    void PostState(WPARAM code, LPARAM value);

    HallSessionSite& m_site;
    HallLoginRecord& m_login;
    HWND m_window;
    ZThreadSystem* m_threads;

    std::unique_ptr<NetCore2::MainServerClient> m_ms;
    std::unique_ptr<NetCore2::UserCenterServerClient> m_bs;
    std::unique_ptr<Worker> m_msWorker;
    std::unique_ptr<Worker> m_bsWorker;
    bool m_msBusy = false;  // a main-server attempt sequence is on its way
    bool m_bsBusy = false;
    Target m_msTarget;
    bool m_targetIsAnswer = false;
    Attempt m_msAttempt;
    Attempt m_bsAttempt;

    BalanceAnswer m_answer;
    int m_mainStatus = MAINSTATUS_IDLE;
    bool m_cut = false;
    bool m_loggedIn = false;
    GameListData m_chosen{};
    NetCore2::CPropInfoList m_props;
};
