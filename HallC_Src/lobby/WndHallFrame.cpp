/*
 * The lobby's main window: it loads the skin bitmaps, lays out caption buttons, module tabs,
 * status bar, advertisement pane and main pane, and owns the HallSession, the thread system, the
 * tray icon and the boss hotkey. Dialogs, boxes, web pages and the game tree go through m_parts.
 * OnCreate builds the panes and session and posts the state messages that start the login;
 * WindowProc routes private messages to OnStateMsg, OnWndMainMsg, OnGameModuleMsg and the session,
 * and OnDestroy takes things down. A running module is released through ReleaseWhenIdle, which
 * retries on a timer while the room is busy.
 */
#include "WndHallFrame.h"

#include "CAuthDlg.h"
#include "HallFrameDefaults.h"
#include "HallLoginHandOver.h"
#include "HallPaths.h"

#include "HallResources.h"
#include "HallText.h"
#include "MachineCode.h"
#include "PostedTexts.h"
#include "UrlParamCodec.h"
#include "WndGameFrame.h"

#include "Base/ZDebug.h"
#include "Download/DownloadFile.h"
#include "platform/CodePage.h"
#include "platform/User.h"
#include "platform/classlib/Image.h"
#include "platform/Secret.h"

#include <cstring>

namespace {

// The same key value goes to every skin and tab bitmap loaded or changed in this file.
constexpr DWORD kKey = 0xFF00FF;
// The program's own icon resource, used when the installation has no "hall.ico".
constexpr UINT kFrameIconResource = 133;

// One caption button's id, bitmap file and tooltip; LoadMainRes converts the tooltip with HallGbk
// before setting it.
struct CaptionButtonRes {
    UINT id;
    const char* file;
    const char* tip;  // UTF-8
};
// Entry i loads m_buttons[i]; GetButton finds a button by id minus IDC_HALL_CHANGESKIN and OnSize
// places index 0 apart from 1 to 5, so this order and consecutive ids are assumed.
const CaptionButtonRes kCaptionButtons[6] = {
    {IDC_HALL_CHANGESKIN, "WinMain\\btn_changeskin.bmp", "更换色调"},
    {IDC_HALL_WEBMAIN, "WinMain\\btn_webmain.bmp", "大厅主页"},
    {IDC_HALL_EXTEND, "WinMain\\btn_extend.bmp", "推广员系统"},
    {IDC_HALL_FILLMONEY, "WinMain\\btn_fillmoney.bmp", "多种充值方式"},
    {IDC_HALL_BBS, "WinMain\\btn_bbs.bmp", "玩家论坛"},
    {IDC_HALL_EXIT, "WinMain\\btn_exit.bmp", "离开大厅"},
};
// RunGameModule swaps these two bitmaps between the lobby tab and the module tab.
constexpr const char* kTabSelected = "WinMain\\btn_selectmodule.bmp";
constexpr const char* kTabUnselected = "WinMain\\btn_unselectmodule.bmp";

// The score record of module notice 9.
struct ScoreRecord {
    // OnGameModuleMsg copies a into dwValues64[1], b, c and d into [2] to [4], f into [5], and e
    // into dwValue20 only when e is nonzero, then zeroes the whole record.
    uint32 a;
    uint16 b, c, d;
    uint32 e;
    uint32 f;
};

}  // namespace

// ---- login fields ----------------------------------------------------------------------

void HallLoginFields::SetAccount(const char* text) {
    // Zeroed first and copied at most one byte short of the field, so the account always ends in
    // zero; null text leaves it empty.
    std::memset(info.account, 0, sizeof info.account);
    if (text) std::strncpy(info.account, text, sizeof info.account - 1);
}

void HallLoginFields::SetProxy(uint32 ip, uint32 port, uint32 type) {
    info.useProxy = 1;
    info.proxyIp = ip;
    info.proxyPort = port;
    info.socksType = type;
}

// Copies exactly sizeof loginReply bytes, so block must hold at least that many.
void HallLoginFields::SetLoginReply(const uint8* block) {
    std::memcpy(info.loginReply, block, sizeof info.loginReply);
}

// Secrets are wiped before the info is replaced by a default one.
void HallLoginFields::Clear() {
    info.WipeSecrets();
    info = _LOGIN_ACCOUNT_INFO();
}

// ---- frame ----------------------------------------------------------------------------------

WndHallFrame::WndHallFrame(const char* skinIniPath, HallFrameParts* parts)
    : COD::CODWndFrame(skinIniPath), m_parts(parts ? parts : &m_defaults) {
    // m_parts falls back to m_defaults when parts is null, so every m_parts call in this file has
    // a target.
    RegisterHallResources();
    m_modules.reset(new GameModuleTable(*this));
}

// The window is destroyed first, so OnDestroy still finds the session and module table; only then
// are they freed and the login wiped.
WndHallFrame::~WndHallFrame() {
    if (GetSafeHwnd()) DestroyWindow();
    m_session.reset();
    m_modules.reset();
    m_login.Clear();
}

// A function-local static: one flag for the whole program, kept between calls of OnGameModuleMsg.
bool& WndHallFrame::NoticeShown() {
    static bool shown = false;
    return shown;
}

// Account and password must each be 1 to 47 characters; anything else, null included, clears the
// whole login, so a 48-character password leaves no account set.
void WndHallFrame::SetCommandLineAccount(const char* account, const char* password) {
    size_t a = account ? std::strlen(account) : 0, p = password ? std::strlen(password) : 0;
    if (a < 1 || a > 47 || p < 1 || p > 47) {
        m_login.Clear();
        return;
    }
    m_login.SetAccount(account);
    std::memset(m_login.info.password, 0, sizeof m_login.info.password);
    std::memcpy(m_login.info.password, password, p);
    m_login.info.server = 0;
}

// Posted, not sent, so OnStateMsg handles it after the current message returns.
void WndHallFrame::PostStateMsg(WPARAM code, LPARAM value) { PostMessage(WM_HALL_STATEMSG, code, value); }

uint32 WndHallFrame::GetPortID(uint32 n) const { return HallSession::GetPortID(n); }

void WndHallFrame::ShowInfomation(const char* text) { m_parts->ShowPopupText(text); }

// The two tabs have their own members; ids from IDC_HALL_CHANGESKIN to IDC_HALL_EXIT index
// m_buttons by offset (the third id after IDC_HALL_CHANGESKIN gives m_buttons[3]), and any other
// id falls back to m_buttons[0].
COD::CODNormalButton& WndHallFrame::GetButton(UINT id) {
    if (id == IDC_HALL_LOBBYTAB) return m_lobbyTab;
    if (id == IDC_HALL_MODULETAB) return m_moduleTab;
    return m_buttons[id >= IDC_HALL_CHANGESKIN && id <= IDC_HALL_EXIT ? id - IDC_HALL_CHANGESKIN : 0];
}

std::string WndHallFrame::ServiceHost() const {
    // The host of the web-jump template.
    std::string url = GetHallConfig()->szUrlGameClient;
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find('/', start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Takes UTF-8; the text and the caption both go through HallGbk before ShowBox, with an OK button
// only.
void WndHallFrame::Box(const char* utf8Text) { ShowBox(HallGbk(utf8Text), HallGbk("提示"), false); }

int WndHallFrame::ShowBox(const char* text, const char* title, bool okCancel) {
    return m_parts->ShowBox(text, title, GetThemeColor(), okCancel);
}

int WndHallFrame::ShowLoginFail(const char* text) { return m_parts->RunLoginFail(*this, text, GetThemeColor()); }

// An empty or null name returns 0 without reaching the parts.
int WndHallFrame::DownloadItem(const char* name, const std::string& url, uint32 id, int flag, std::string& package) {
    if (!name || !*name) return 0;
    return m_parts->DownloadItem(*this, name, url, id, flag, package);
}

bool WndHallFrame::RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return m_parts->RunProgram(program, arguments);
}

// ---- resources and layout --------------------------------------------------------------------

int WndHallFrame::LoadMainRes(DWORD theme) {
    // failed holds the first file that would not load; each later step checks it and is skipped,
    // so the log names only that first file.
    const char* failed = nullptr;
    if (!m_statusBar.Init("WinMain\\statusbar.bmp", theme, 0)) failed = "WinMain\\statusbar.bmp";
    if (!failed && !m_siteLogo.Init("WinMain\\sitelogo.bmp", kKey)) failed = "WinMain\\sitelogo.bmp";
    for (int i = 0; !failed && i < 6; ++i) {
        const CaptionButtonRes& b = kCaptionButtons[i];
        if (!m_buttons[i].LoadButton(b.file, 0, 0, this, b.id, theme, kKey, 1)) failed = b.file;
        else m_buttons[i].SetToolTipText(HallGbk(b.tip));
    }
    if (!failed) {
        if (!m_lobbyTab.LoadButton(kTabSelected, 0, 0, this, IDC_HALL_LOBBYTAB, theme, kKey, 1)) failed = kTabSelected;
        else m_lobbyTab.SetBtnText(HallGbk("游戏大厅"));
    }
    if (!failed && !m_moduleTab.LoadButton(kTabUnselected, 0, 0, this, IDC_HALL_MODULETAB, theme, kKey, 0))
        failed = kTabUnselected;
    // On failure m_resLoaded stays false, so GetPaneRect, ResizeGameModuleButton, OnSize and
    // OnEraseBkgnd skip everything that needs the bitmaps, and OnCreate fails.
    if (failed) {
        OutputLog("load file <%s> failed!", failed);
        m_missingSkin = failed;
        return 0;
    }
    // B1 and B2 from the skin ini are the status bar's slice bounds used by OnEraseBkgnd.
    m_b1 = static_cast<int>(m_ini.GetProfileIntW("GeneralInfo", "B1"));
    m_b2 = static_cast<int>(m_ini.GetProfileIntW("GeneralInfo", "B2"));
    m_resLoaded = true;
    return 1;
}

// The client area minus the status bar once the skin is loaded, clamped so the bottom never rises
// above the top: a 30-pixel client with a 40-pixel bar gives an empty rectangle at the top.
void WndHallFrame::GetPaneRect(CRect& rect) const {
    CODWndFrame::GetClientRect(&rect);
    if (m_resLoaded) rect.bottom -= m_statusBar.GetBitmapH();
    if (rect.bottom < rect.top) rect.bottom = rect.top;
}

// Both tabs sit 3 pixels below the pane, over the status bar; the lobby tab is at x 10 and the
// module tab, placed only while visible, at the lobby tab's width plus 20, i.e. 10 pixels after
// it.
void WndHallFrame::ResizeGameModuleButton() {
    if (!m_resLoaded) return;
    CRect pane;
    GetPaneRect(pane);
    const int y = pane.bottom + 3;
    m_lobbyTab.SetPlace(10, y);
    if (m_moduleTab.IsWindowVisible()) m_moduleTab.SetPlace(m_lobbyTab.GetWidth() + 20, y);
}

void WndHallFrame::OnSize() {
    if (!m_resLoaded) return;
    CRect client;
    CWnd::GetClientRect(&client);
    const int width = client.Width();
    // Caption buttons at y 18 from the right: exit, forum, e-pay, promoter, lobby page.
    int x = width - 71 - m_buttons[5].GetWidth();
    // x starts at width - 71 - exit's width, and each earlier button moves 8 pixels plus its own
    // width further left: at width 1000 with 40-pixel buttons, exit lands at 889, then 841, 793,
    // 745 and 697.
    for (int i = 5; i >= 1; --i) {
        if (i < 5) x -= 8 + m_buttons[i].GetWidth();
        m_buttons[i].SetPlace(x, 18);
    }
    // Change skin at y 0 left of the frame's own caption buttons.
    int left = width;
    // The leftmost of the frame's own caption buttons that have windows; with none, left stays at
    // the right edge.
    for (UINT id : {COD::kIdCaptionMin, COD::kIdCaptionMax, COD::kIdCaptionClose}) {
        COD::CODCaptionButton* b = GetCaptionButton(id);
        if (b && b->GetSafeHwnd()) {
            CRect r;
            b->GetWindowRect(&r);
            ScreenToClient(&r);
            left = std::min(left, static_cast<int>(r.left));
        }
    }
    m_buttons[0].SetPlace(left - m_buttons[0].GetWidth() - 2, 0);
    // The advertisement pane by width class.
    const bool wide = width - 500 >= 480;
    if (m_adPane && m_adPane->GetSafeHwnd()) {
        m_adPane->SetWindowPos(nullptr, 200, 5, wide ? 460 : 240, wide ? 60 : 57, SWP_NOZORDER | SWP_NOACTIVATE);
        // The ad page is loaded on the first sizing and again only when the width class changes,
        // not on every resize.
        if (!m_adSized || wide != m_wideAd) m_parts->NavigateAdPane(GetHallConfig()->GetAdUrl(wide));
        m_adSized = true;
        m_wideAd = wide;
    }
    CRect pane;
    GetPaneRect(pane);
    if (m_mainPane && m_mainPane->GetSafeHwnd()) m_mainPane->MoveWindow(&pane);
    // While a module is shown its room covers the same pane rectangle as the main pane.
    if (m_shownModule >= 0 && m_modules->GetCount() > 0) {
        GameCreator* creator = m_modules->GetRunningCreator();
        if (creator && creator->GetWndHall() && creator->GetWndHall()->GetSafeHwnd())
            creator->GetWndHall()->MoveWindow(&pane);
    }
    ResizeGameModuleButton();
}

// Logo at the origin, then the status bar along the bottom in three slices: [0,b1) as is at the
// left, [b2,w) pinned to the right edge and [b1,b2) stretched between, with 0 <= b1 <= b2 <= w
// forced by the clamps. With w 200, b1 50, b2 150 and a client 800 wide, source 50 to 150 fills 50
// to 700 and 150 to 200 lands at 700 to 800.
void WndHallFrame::OnEraseBkgnd(CDC* dc) {
    if (!m_resLoaded) return;
    CRect client;
    CWnd::GetClientRect(&client);
    m_siteLogo.Draw(dc, 0, 0);
    const int h = m_statusBar.GetBitmapH(), w = m_statusBar.GetBitmapW();
    const int top = client.bottom - h;
    const int b1 = std::max(0, std::min(m_b1, w)), b2 = std::max(b1, std::min(m_b2, w));
    CRect leftDst(0, top, b1, top + h);
    m_statusBar.Draw(dc, leftDst, 0, 0, SRCCOPY);
    const int rightWidth = w - b2;
    CRect rightDst(client.right - rightWidth, top, client.right, top + h);
    m_statusBar.Draw(dc, rightDst, static_cast<UINT>(b2), 0, SRCCOPY);
    CRect middleDst(b1, top, client.right - rightWidth, top + h);
    CRect middleSrc(b1, 0, b2, h);
    if (middleDst.Width() > 0 && middleSrc.Width() > 0) m_statusBar.DrawStretch(dc, middleDst, middleSrc);
}

// ---- creation and shut-down ---------------------------------------------------------------------

int WndHallFrame::OnCreate() {
    // The icon is loaded before the skin so the window has one even when the skin fails.
    LoadFrameIcon();
    // -1 from WM_CREATE makes window creation fail.
    if (!LoadMainRes(GetThemeColor())) {
        Box("加载大厅皮肤文件失败，请重新安装游戏大厅！");
        return -1;
    }
    CRect pane;
    GetPaneRect(pane);
    // Both panes come from the parts; the ad pane starts at the narrow size OnSize uses, 240 by 57
    // at 200,5.
    m_mainPane = m_parts->CreateMainPane(*this, pane, IDC_HALL_MAINPANE);
    m_adPane = m_parts->CreateAdPane(*this, CRect(200, 5, 440, 62), IDC_HALL_ADPANE);
    if (!m_mainPane || !m_adPane) return -1;
    // A nonzero Init result counts as failure; m_threadsUp then tells OnDestroy to release the
    // threads.
    if (m_threads.Init() != 0) return -1;
    m_threadsUp = true;
    Ostrel3::DownloadFile& downloader = Ostrel3::DownloadFile::Instance();
    // The downloader is one shared instance: this frame starts it only when it is not running, and
    // m_downloaderStarted records that, so OnDestroy shuts down only a downloader this frame
    // started.
    if (!downloader.IsRunning()) {
        downloader.SetThreadSystem(&m_threads);
        m_downloaderStarted = downloader.CreateThread(0, nullptr, nullptr, 0) == 0;
    }
    if (!m_trayMenu.LoadMenu(HALL_TRAY_MENU)) return -1;
    // A proxy that asks for a login the user did not give gets it from the
    // credentials dialog, over this frame.
    CAuthDlg::InstallPrompt(GetSafeHwnd());
    // The session takes the window handle, so it is built only now that the window exists, sharing
    // m_login and the thread system.
    m_session.reset(new HallSession(*this, m_login, GetSafeHwnd(), &m_threads));
    SendToTray();
    // The messages are posted, so they run in this order once creation has finished; a valid
    // command-line login connects without the login dialog.
    const bool commandLine = m_login.IsValid();
    PostStateMsg(commandLine ? HALLSTATE_CMDLINELOGIN : HALLSTATE_LOGIN, 0);
    PostStateMsg(HALLSTATE_POPUP, 0);
    PostStateMsg(HALLSTATE_DOWNLOADAD, 0);
    return 0;
}

// A hall.ico file first, the module's icon resource as fallback; m_icon owns whichever loaded.
void WndHallFrame::LoadFrameIcon() {
    m_icon.reset(static_cast<HICON>(::LoadImageA(nullptr, "hall.ico", IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
    if (!m_icon)
        m_icon.reset(platform::classlib::LoadModuleIcon(AfxGetResourceHandle(), kFrameIconResource, false));
    if (!m_icon) {
        OutputLog("WndHallFrame: no window icon (hall.ico, icon %u)", kFrameIconResource);
        return;
    }
    // Both the large and the small icon.
    SetIcon(m_icon.get(), TRUE);
    SetIcon(m_icon.get(), FALSE);
}

// Only modules whose creator has a game frame with a live window reach f.
template <class F>
void WndHallFrame::ForEachGameFrame(F&& f) {
    for (int i = 0; i < m_modules->GetCount(); ++i) {
        GameCreator* creator = m_modules->GetModule(i).pCreator;
        WndGameFrame* game = creator ? creator->GetWndGameFrame() : nullptr;
        if (game && game->GetSafeHwnd()) f(*game);
    }
}

void WndHallFrame::SendToTray() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = GetSafeHwnd();
    data.uID = HALL_TRAY_ID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_HALL_TRAYMSG;
    // The frame's own icon; the skin's, when the program has none.
    data.hIcon = m_icon ? m_icon.get() : m_hIcon;
    // The tip is cut to 127 UTF-16 units so the 128-unit szTip keeps the zero that data{} put
    // after it.
    std::u16string tip = platform::GbkToUtf16(GetHallConfig()->szHallRootName);
    tip = tip.substr(0, 127);
    std::memcpy(data.szTip, tip.c_str(), tip.size() * sizeof(char16_t));
    // Both results are kept so DelFromTray removes only an icon and hotkey that were really added;
    // the hotkey is Alt plus m_bossKey.
    m_trayAdded = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    m_hotKey = RegisterHotKey(GetSafeHwnd(), HALL_HOTKEY_ID, MOD_ALT, static_cast<UINT>(m_bossKey)) != FALSE;
}

void WndHallFrame::DelFromTray() {
    if (m_trayAdded) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = GetSafeHwnd();
        data.uID = HALL_TRAY_ID;
        Shell_NotifyIconW(NIM_DELETE, &data);
        m_trayAdded = false;
    }
    if (m_hotKey) {
        UnregisterHotKey(GetSafeHwnd(), HALL_HOTKEY_ID);
        m_hotKey = false;
    }
}

void WndHallFrame::OnDestroy() {
    // Notices still queued will never be handled.
    PostedTexts::Drop(m_hWnd);
    // The pending-release timer is stopped before the modules are released.
    KillTimer(HALL_TIMER_RELEASE);
    DelFromTray();
    // The room is a child of this frame, which the platform is destroying:
    // the module's release destroys the room's window at once all the same
    // (as Windows does for a child the destruction has not reached yet), so
    // the room's objects and its panes' controls get their last messages
    // before the release deletes them.
    if (m_modules) m_modules->ReleaseGameModule(nullptr);
    // The session shuts down only after the module is released; the popup, the downloader and the
    // threads follow, the threads last.
    if (m_session) m_session->Shutdown();
    m_parts->ShowPopupText(nullptr);
    if (m_downloaderStarted) {
        Ostrel3::DownloadFile::Instance().Shutdown();
        m_downloaderStarted = false;
    }
    if (m_threadsUp) {
        m_threads.Release();
        m_threadsUp = false;
    }
}

// With a module loaded the room is only asked to leave, by a posted message, and the frame stays;
// the close dialog appears only when no module is loaded.
void WndHallFrame::ExitWindow() {
    if (m_modules->GetCount() > 0) {
        GameCreator* creator = m_modules->GetRunningCreator();
        if (creator && creator->GetWndHall() && creator->GetWndHall()->GetSafeHwnd())
            creator->GetWndHall()->PostMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_LEAVE, 0);
        return;
    }
    ShowInfomation(nullptr);
    std::string url;
    NetCore2::MainServerClient* ms = m_session ? m_session->GetMainServer() : nullptr;
    if (ms) {
        NetCore2::MS_BaseUserData user;
        ms->CopyMyBaseData(user);
        const int sort = GetHallConfig()->nDefaultSort;
        // The clear text is id, sort and 0 joined by "[]": user 1234 with sort 3 gives
        // "1234[]3[]0", which is encoded into str while str1 signs the two numbers. Without a main
        // server the address stays empty.
        std::string clear = std::to_string(user.dwUserID) + "[]" + std::to_string(sort) + "[]0";
        url = "http://" + ServiceHost() + "/jump/GameClient.aspx?sort=" + std::to_string(sort) +
              "&part=29&str=" + EncodeWebParamText(clear) +
              "&str1=" + SignWebNumbers(static_cast<int32_t>(user.dwUserID), sort);
    }
    // RunClose may change option, and only IDOK acts on it: lobby closes the frame; switching
    // account releases the module, logs out, drops the main server and posts a fresh login; game
    // releases the module only.
    int option = HALLCLOSE_LOBBY;
    if (m_parts->RunClose(*this, url, GetThemeColor(), option) != IDOK) return;
    switch (option) {
    case HALLCLOSE_LOBBY:
        m_parts->SaveRecentGames();
        SendMessage(WM_CLOSE);
        break;
    case HALLCLOSE_SWITCHACCOUNT:
        ReleaseGameModule();
        m_parts->SaveRecentGames();
        m_parts->LogoutUser();
        if (m_session) m_session->DropMainServer();
        PostStateMsg(HALLSTATE_LOGIN, 0);
        break;
    case HALLCLOSE_GAME:
        ReleaseGameModule();
        break;
    default:
        break;
    }
}

// ---- modules ---------------------------------------------------------------------------------------

void WndHallFrame::CheckGameVer(uint32 portId, uint32 version) {
    if (m_session && m_session->GetMainServer()) m_session->GetMainServer()->CheckGameVer(portId, version);
}

void WndHallFrame::SetMainStatus(int status) {
    if (m_session) m_session->SetMainStatus(status);
}

// userData is filled only when there is a main server; otherwise param keeps what it had. The
// creator gets this frame, its threads and the login info by pointer.
void WndHallFrame::FillFrameParam(GameCreator::_Param& param) {
    NetCore2::MainServerClient* ms = m_session ? m_session->GetMainServer() : nullptr;
    if (ms) ms->CopyBaseUserData(param.userData);
    param.pThreadSystem = &m_threads;
    param.pHallFrame = this;
    param.pLoginInfo = &m_login.info;
}

// The room is a visible child covering the pane rectangle.
bool WndHallFrame::CreateRoomWindow(WndGameHall* room, const std::u16string& title, UINT controlId) {
    CRect pane;
    GetPaneRect(pane);
    return room->Create(nullptr, title.c_str(), WS_CHILD | WS_VISIBLE, pane, this, controlId) != FALSE;
}

// Only index 0 has a tab; other indexes, and calls before the skin loads, do nothing.
void WndHallFrame::ShowModuleTab(int index, const char* text, bool show) {
    if (index != 0 || !m_resLoaded) return;
    if (show) m_moduleTab.SetBtnText(text ? text : "");
    m_moduleTab.ShowWindow(show ? SW_SHOW : SW_HIDE);
    ResizeGameModuleButton();
}

// -1 shows the main pane and selects the lobby tab; 0 or more shows the running room, moved onto
// the pane, and selects the module tab. The same index twice in a row does nothing.
void WndHallFrame::RunGameModule(int index) {
    if (index == m_shownModule) return;
    m_shownModule = index;
    GameCreator* creator = m_modules->GetRunningCreator();
    WndGameHall* room = creator ? creator->GetWndHall() : nullptr;
    const bool roomShown = index >= 0 && room && room->GetSafeHwnd();
    if (room && room->GetSafeHwnd()) {
        if (roomShown) {
            CRect pane;
            GetPaneRect(pane);
            room->MoveWindow(&pane);
        }
        room->ShowWindow(roomShown ? SW_SHOW : SW_HIDE);
    }
    if (m_mainPane && m_mainPane->GetSafeHwnd()) m_mainPane->ShowWindow(index < 0 ? SW_SHOW : SW_HIDE);
    if (m_resLoaded) {
        m_lobbyTab.ChangeBitmap(index < 0 ? kTabSelected : kTabUnselected, kKey);
        m_moduleTab.ChangeBitmap(index < 0 ? kTabUnselected : kTabSelected, kKey);
    }
}

// Cancels any deferred release and releases at once.
void WndHallFrame::ReleaseGameModule() {
    m_pendingRelease = nullptr;
    m_pendingAll = false;
    KillTimer(HALL_TIMER_RELEASE);
    m_modules->ReleaseGameModule(nullptr);
}

// True when released or when there is nothing to release (no running module, or creator names
// another one); null creator means the running one. While the room is busy it defers, and the
// timer retries every 100 ms through OnTimer.
bool WndHallFrame::ReleaseWhenIdle(GameCreator* creator) {
    GameCreator* running = m_modules->GetRunningCreator();
    if (!running || (creator && creator != running)) return true;
    WndGameHall* room = running->GetWndHall();
    if (room && room->IsBusy()) {
        // The room is inside one of its handlers: releasing now would delete it under itself.
        m_pendingRelease = running;
        SetTimer(HALL_TIMER_RELEASE, 100, nullptr);
        return false;
    }
    m_modules->ReleaseGameModule(running);
    return true;
}

// The timer stops once the pending creator is gone or no longer running, or once ReleaseWhenIdle
// succeeds.
void WndHallFrame::OnTimer(UINT_PTR id) {
    if (id != HALL_TIMER_RELEASE) return;
    GameCreator* pending = m_pendingRelease;
    if (!pending || m_modules->GetRunningCreator() != pending) {
        m_pendingRelease = nullptr;
        KillTimer(HALL_TIMER_RELEASE);
        return;
    }
    if (ReleaseWhenIdle(pending)) {
        m_pendingRelease = nullptr;
        KillTimer(HALL_TIMER_RELEASE);
    }
}

// ---- message handlers ------------------------------------------------------------------------------

void WndHallFrame::OnStateMsg(WPARAM code, LPARAM value) {
    // Without a session nothing is handled.
    if (!m_session) return;
    switch (code) {
    case HALLSTATE_LOGIN: {
        // Cancel closes the frame; OK starts a login only when the fields are valid; any other
        // answer leaves things as they are.
        int answer = m_parts->RunLogin(*this, m_login, GetThemeColor());
        if (answer == IDCANCEL) {
            SendMessage(WM_CLOSE);
        } else if (answer == IDOK && m_login.IsValid()) {
            m_session->Login();
        }
        break;
    }
    case HALLSTATE_POPUP:
        m_parts->StartPopup(*this);
        break;
    case HALLSTATE_MSGPOP:
        // The posted value is used as the user id in the page address.
        m_parts->ShowWebDialog(HallWebDialog::Notice,
                               "http://" + ServiceHost() + "/MsgPop?UserID=" + std::to_string(static_cast<uint32>(value)));
        break;
    case HALLSTATE_DOWNLOADAD:
        DownloadAD();
        break;
    case HALLSTATE_CMDLINELOGIN:
        // An invalid command-line login falls back to the login dialog.
        if (m_login.IsValid())
            m_session->ConnectBSClient();
        else
            PostStateMsg(HALLSTATE_LOGIN, 0);
        break;
    case HALLSTATE_TOKENPAGE:
        m_parts->OpenUrl("http://" + ServiceHost() + "/jump/GameClient.aspx?sort=" +
                         std::to_string(GetHallConfig()->nDefaultSort) + "&part=32&userid=0&nameid=0");
        break;
    default:
        // Codes not handled here go to the session.
        m_session->OnStateMsg(code, value);
        break;
    }
}

void WndHallFrame::DownloadAD() {
    // "host/path": the host ends at the first '/' within the first 20 characters.
    const std::string url = GetHallConfig()->GetAdListUrl();
    const size_t slash = url.find('/');
    if (slash == std::string::npos || slash >= 20 || slash == 0) return;
    const std::string host = url.substr(0, slash), path = url.substr(slash);
    Ostrel3::DownloadFile::Instance().Task_Append(1001, host.c_str(), path.c_str(), "hall\\urllist.ini", nullptr, 0,
                                                  false);
}

// The picker opens 5 pixels right of and below the cursor.
void WndHallFrame::OnBtnChangeSkin() {
    POINT at{};
    GetCursorPos(&at);
    at.x += 5;
    at.y += 5;
    m_parts->RunColorPicker(*this, at, GetThemeColor());
}

void WndHallFrame::OnWndMainMsg(WPARAM request, LPARAM value) {
    if (!m_session) return;
    // When the parts report no choice, the session keeps its previous chosen game.
    if (request == MAINPANE_ENTER_GAME || request == MAINPANE_UPDATE_GAME) {
        // The entry the main pane's tree chose.
        GameListData chosen;
        if (m_parts->GetChosenGame(chosen)) m_session->SetChosenGame(chosen);
    }
    switch (request) {
    case MAINPANE_LOGIN:
        PostStateMsg(HALLSTATE_LOGIN, 0);
        break;
    case MAINPANE_ENTER_GAME: {
        const GameListData& chosen = m_session->GetChosenGame();
        GameCreator* running = m_modules->GetRunningCreator();
        // One module at a time: the same server address and port only brings the module tab back;
        // another server gets a box naming the running game.
        if (m_modules->GetCount() > 0 && running) {
            const GameCreator::_Param& p = running->GetParam();
            if (p.dwServerIP == chosen.dwServerIP && p.wServerPort == chosen.wServerPort) {
                RunGameModule(0);
            } else {
                // One byte longer than szGameName and zero-filled, so the name ends in zero even
                // when the field is full.
                char name[sizeof p.szGameName + 1] = {};
                std::memcpy(name, p.szGameName, sizeof p.szGameName);
                std::string text = HallGbk("请您先退出%s，再尝试登录其它游戏！");
                size_t at = text.find("%s");
                text.replace(at, 2, name);
                ShowBox(text.c_str(), HallGbk("提示"), false);
            }
        } else if (m_session->IsCut()) {
            // Reached only with no module running: a cut session is reconnected instead of
            // entering a game.
            m_session->Reconnect();
        } else if (chosen.bNewGame) {
            // bNewGame verifies the shared module; otherwise the room is entered directly.
            m_modules->VerifyPublicModule(&chosen);
            m_session->SetMainStatus(MAINSTATUS_SHAREDMODULE);
        } else {
            m_modules->ComeInGameHall(&chosen);
            m_session->SetMainStatus(MAINSTATUS_GAME);
        }
        break;
    }
    case MAINPANE_UPDATE_GAME: {
        const GameListData& chosen = m_session->GetChosenGame();
        // Type 1 checks the lobby's own version; types 4 and 5 check the shared module or the
        // game; other types change nothing.
        if (chosen.dwType == 1) {
            m_session->SetMainStatus(MAINSTATUS_LOBBY);
            CheckGameVer(GetPortID(HALL_LOBBY_PORT), 0);
        } else if (chosen.dwType == 4 || chosen.dwType == 5) {
            if (chosen.bNewGame) {
                m_session->SetMainStatus(MAINSTATUS_SHAREDMODULE);
                // value 1 checks the shared module's version instead of verifying it.
                if (value == 1)
                    CheckGameVer(GetPortID(GameModuleTable::kSharedModulePort), 0);
                else
                    m_modules->VerifyPublicModule(&chosen);
            } else {
                m_session->SetMainStatus(MAINSTATUS_GAME);
                CheckGameVer(GetPortID(chosen.dwGameID), 0);
            }
        }
        break;
    }
    case MAINPANE_COLOR_THEME:
        OnBtnChangeSkin();
        break;
    case MAINPANE_HISTORY: {
        NetCore2::MainServerClient* ms = m_session->GetMainServer();
        // History and binding both need a main server and a logged-in session.
        if (!ms || !m_session->IsLoggedIn()) break;
        NetCore2::MS_BaseUserData user;
        ms->CopyMyBaseData(user);
        m_parts->ShowWebDialog(HallWebDialog::History, "http://" + ServiceHost() +
                                                           "/msgpop/msgHistory.aspx?userid=" +
                                                           std::to_string(user.dwUserID));
        break;
    }
    case MAINPANE_ACCOUNT_BIND: {
        NetCore2::MainServerClient* ms = m_session->GetMainServer();
        if (!ms || !m_session->IsLoggedIn()) break;
        NetCore2::MS_BaseUserData user;
        ms->CopyMyBaseData(user);
        // byBound zero binds the account to this machine's code; nonzero releases the binding.
        if (!user.byBound)
            ms->AccountBind(user.dwUserID, m_login.info.password, GetMachineCode());
        else
            ms->ReleaseBind(user.dwUserID, m_login.info.password);
        break;
    }
    default:
        break;
    }
}

void WndHallFrame::OnGameModuleMsg(WPARAM notice, LPARAM value) {
    // shown is set when a notice box appears and reset after each other handled notice, so a
    // lost-connection box that directly follows a notice is suppressed.
    bool& shown = NoticeShown();
    NetCore2::MainServerClient* ms = m_session ? m_session->GetMainServer() : nullptr;
    switch (notice) {
    case ROOM_TO_FRAME_LEAVE:
        // value carries the GameCreator pointer; zero skips the release.
        if (value) ReleaseWhenIdle(reinterpret_cast<GameCreator*>(value));
        break;
    case ROOM_TO_FRAME_NOCONNECT:
        if (value) ReleaseWhenIdle(reinterpret_cast<GameCreator*>(value));
        Box("无法连接到您选择的服务器，可能是网络原因或服务器正在维护中，请稍后再试，或联系网管，谢谢！");
        break;
    case ROOM_TO_FRAME_LOST:
        if (value) ReleaseWhenIdle(reinterpret_cast<GameCreator*>(value));
        if (!shown) Box("您与游戏服务器的连接被断开，稍后请尝试重新连接!");
        break;
    case ROOM_TO_FRAME_FULL:
        if (value) ReleaseWhenIdle(reinterpret_cast<GameCreator*>(value));
        Box("服务器已经人满为患，请尝试连接其它服务器，或 稍后再试！");
        break;
    case ROOM_TO_FRAME_NOTICE: {
        std::string text;
        // value is a key into the texts posted for this window; without a match nothing happens.
        if (!PostedTexts::Take(m_hWnd, value, text)) return;  // no notice the room posted here
        std::string address;
        // Split at the first '&': before it is the box text, after it, up to 255 characters, the
        // address; "text&address" shows "text" and offers "address".
        size_t amp = text.find('&');
        if (amp != std::string::npos) {
            address = text.substr(amp + 1, 255);
            text.resize(amp);
        }
        if (!text.empty()) {
            shown = true;
            ShowBox(text.c_str(), HallGbk("提示"), false);
        }
        // Only web addresses are opened; anything else the server names is ignored.
        if (!address.empty()) {
            if (IsWebAddress(address))
                m_parts->OpenUrl(address);
            else
                OutputLog("server notice address refused (not http/https)");
        }
        // Returns without resetting shown, so the next lost-connection notice finds it set.
        return;
    }
    case ROOM_TO_FRAME_FRIEND:
    case ROOM_TO_FRAME_ENEMY: {
        // value points to the other user's id.
        if (!ms || !value) break;
        const uint32 id = *reinterpret_cast<const uint32*>(value);
        NetCore2::MS_BaseUserData user;
        ms->CopyMyBaseData(user);
        const bool friends = notice == 6;
        const uint32 count = friends ? user.dwFriendCount : user.dwEnemyCount;
        const uint32* list = friends ? user.dwFriends : user.dwEnemies;
        const uint32 capacity = friends ? NetCore2::MAX_FRIENDS : NetCore2::MAX_ENEMIES;
        bool found = false;
        // The scan stops at the list's capacity even if the count claims more.
        for (uint32 i = 0; i < count && i < capacity; ++i) found |= list[i] == id;
        // A listed id is removed; an unlisted one is added only while the list holds fewer than
        // 50, otherwise a box says it is full.
        if (found)
            friends ? ms->DelFriend(id) : ms->DelEnemy(id);
        else if (count < 50)
            friends ? ms->AddFriend(id) : ms->AddEnemy(id);
        else
            Box(friends ? "您的好友人数已经满了！" : "您的黑名单人数已经满了！");
        break;
    }
    // The server id is the value's low 16 bits; the box names the server from the main server's
    // list, or shows the id when the list lacks it.
    case ROOM_TO_FRAME_ELSEWHERE: {
        const uint16 id = static_cast<uint16>(value);
        const char* name = nullptr;
        if (ms) {
            NetCore2::ServerData* server = ms->GetList().GetLeafById(id);
            if (server) name = server->GetName();
        }
        std::string text;
        if (name) {
            text = HallGbk("登录失败：您已在服务器[%s]，请先登录此服务器并退出来解锁，或寻求客服帮助！");
            text.replace(text.find("%s"), 2, name);
        } else {
            text = HallGbk("登录失败：您已在ID为[%d]的服务器，请先登录此服务器并退出来解锁，或寻求客服帮助！");
            text.replace(text.find("%d"), 2, std::to_string(id));
        }
        ShowBox(text.c_str(), HallGbk("提示"), false);
        break;
    }
    case ROOM_TO_FRAME_LEVEL: {
        if (!value) break;
        auto* record = reinterpret_cast<ScoreRecord*>(value);
        // The fields change under the main server's lock; a copy is taken before Unlock, so the
        // parts work on a snapshot outside the lock.
        if (ms) {
            ms->Lock();
            NetCore2::MS_BaseUserData& user = ms->GetMyBaseData();
            user.dwValues64[1] = record->a;
            user.dwValues64[2] = record->b;
            user.dwValues64[3] = record->c;
            user.dwValues64[4] = record->d;
            user.dwValues64[5] = record->f;
            if (record->e != 0) user.dwValue20 = record->e;
            NetCore2::MS_BaseUserData copy = user;
            ms->Unlock();
            m_parts->ChangeUserExperienceLevel(copy);
        }
        // Zeroed even when there is no main server.
        std::memset(record, 0, sizeof *record);
        break;
    }
    default:
        return;
    }
    shown = false;
}

// Double-click only brings a visible frame forward; right-click shows the tray submenu at the
// cursor, whose commands come back through WM_COMMAND to OnFrameCommand.
void WndHallFrame::OnTrayMsg(WPARAM id, LPARAM mouse) {
    if (id != HALL_TRAY_ID) return;
    if (mouse == WM_LBUTTONDBLCLK) {
        if (IsWindowVisible()) SetForegroundWindow();
    } else if (mouse == WM_RBUTTONDOWN) {
        CMenu* sub = m_trayMenu.GetSubMenu(HALL_TRAY_SUBMENU);
        POINT at{};
        GetCursorPos(&at);
        if (sub) sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this, nullptr);
    }
}

void WndHallFrame::OnHotKey(WPARAM id) {
    if (static_cast<int>(id) != HALL_HOTKEY_ID) return;
    // A game frame is a top-level window of its own: hiding the lobby does
    // not hide it, so the boss key reaches each one.
    const bool hide = IsWindowVisible() != FALSE;
    const int show = hide ? SW_HIDE : SW_SHOW;
    ShowWindow(show);
    ForEachGameFrame([show](WndGameFrame& game) { game.ShowWindow(show); });
    // Records the state after the toggle; OnAutoLogin clears it when it shows the frame.
    m_hidden = hide;
}

void WndHallFrame::OnColorPicker(WPARAM id, LPARAM colour) {
    if (id != HALL_COLORPICKER_ID) return;
    const DWORD theme = static_cast<DWORD>(colour);
    // The frame stays hidden while its bitmaps re-render and each child window receives
    // WM_RENDERTHEME through SendMessage, then is shown again.
    ShowWindow(SW_HIDE);
    m_bmpTitle.RenderTheme(theme);
    m_bmpFrame.RenderTheme(theme);
    m_statusBar.RenderTheme(theme);
    m_theme = theme;
    EnumChildWindows(
        GetSafeHwnd(),
        [](HWND child, LPARAM t) -> BOOL {
            ::SendMessageW(child, WM_RENDERTHEME, static_cast<WPARAM>(t), 0);
            return TRUE;
        },
        static_cast<LPARAM>(theme));
    ShowWindow(SW_SHOW);
    // The game frames are top-level windows, out of reach of the walk over
    // the children above; each re-tints itself and its children.
    ForEachGameFrame([theme](WndGameFrame& game) { game.PostMessage(WM_RENDERTHEME, theme, 0); });
    GetHallConfig()->SetThemeColor(theme);
    Invalidate();
}

void WndHallFrame::OnPaint() {
    // The advertisement pane is redrawn with the frame at once, children and
    // all, rather than waiting for a paint of its own.
    if (m_adPane && m_adPane->GetSafeHwnd())
        ::RedrawWindow(m_adPane->GetSafeHwnd(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A page asked the web control to log in while the lobby runs. The lobby
// has its session (or its login dialog) already, and a page must not
// switch the user's account behind the user's back: the login is taken
// out of the hand-over file, so it does not stay on disk, and dropped;
// the lobby comes to the front, where the user goes on. 1 when a login
// was handed over.
LRESULT WndHallFrame::OnAutoLogin(WPARAM kind) {
    // Only kind 1 is handled; any other returns 0 and leaves the hand-over file alone.
    if (kind != 1) return 0;
    std::string text, why;
    const bool taken = HallLoginHandOver::Take(HallLoginHandOver::RunningLobbyPath(), text, why);
    // Wiped whether or not the take succeeded, so the text does not outlive this call.
    platform::WipeString(text);
    if (!taken) {
        Debug("web login: %s", why.c_str());
        return 0;
    }
    if (!IsWindowVisible()) {
        ShowWindow(SW_SHOW);
        m_hidden = false;
    }
    if (IsIconic()) ShowWindow(SW_RESTORE);
    SetForegroundWindow();
    return 1;
}

// False for ids this frame does not handle, so WindowProc passes them to the base class.
bool WndHallFrame::OnFrameCommand(UINT id) {
    switch (id) {
    case IDC_HALL_WEBMAIN:
        RunGameModule(-1);
        m_parts->NavigateMainWeb(GetHallConfig()->GetIndexUrl());
        return true;
    case IDC_HALL_BBS:
        RunGameModule(-1);
        m_parts->NavigateMainWeb(GetHallConfig()->GetBbsUrl());
        return true;
    case IDC_HALL_CHANGESKIN:
        OnBtnChangeSkin();
        return true;
    case IDC_HALL_EXTEND: {
        NetCore2::MainServerClient* ms = m_session ? m_session->GetMainServer() : nullptr;
        if (ms && m_session->IsLoggedIn()) {
            NetCore2::MS_BaseUserData user;
            ms->CopyMyBaseData(user);
            m_parts->ShowWebDialog(HallWebDialog::Promoter,
                                   GetHallConfig()->GetWebTgUrl(static_cast<int>(user.dwUserID)));
        }
        return true;
    }
    case ID_TRAY_ABOUT:
        m_parts->RunAbout(*this, GetThemeColor());
        return true;
    case ID_TRAY_BOSSKEY: {
        // The new key is used only on IDOK with a nonzero key: the old hotkey is unregistered
        // first, and m_hotKey is false if the new registration fails.
        wchar_t key = m_bossKey;
        if (m_parts->RunBossKey(*this, key, GetThemeColor()) == IDOK && key != 0) {
            if (m_hotKey) UnregisterHotKey(GetSafeHwnd(), HALL_HOTKEY_ID);
            m_bossKey = key;
            m_hotKey = RegisterHotKey(GetSafeHwnd(), HALL_HOTKEY_ID, MOD_ALT, static_cast<UINT>(m_bossKey)) != FALSE;
        }
        return true;
    }
    case IDC_HALL_FILLMONEY:
        // With the lobby shown the pay page opens in the main web pane; with a module shown the
        // room is posted ROOM_STATE_RECHARGE.
        if (m_shownModule < 0) {
            m_parts->NavigateMainWeb(GetHallConfig()->GetEpayUrl());
        } else {
            GameCreator* creator = m_modules->GetRunningCreator();
            if (creator && creator->GetWndHall() && creator->GetWndHall()->GetSafeHwnd())
                creator->GetWndHall()->PostMessage(WM_ROOM_STATEMSG, ROOM_STATE_RECHARGE, 0);
        }
        return true;
    case IDC_HALL_EXIT:
    case ID_TRAY_EXIT:
        ExitWindow();
        return true;
    case IDC_HALL_LOBBYTAB:
        RunGameModule(-1);
        return true;
    case IDC_HALL_MODULETAB:
        RunGameModule(0);
        return true;
    case ID_TRAY_SHOWHALL:
        if (IsWindowVisible()) SetForegroundWindow();
        return true;
    default:
        return false;
    }
}

// WM_CREATE, WM_SIZE, WM_ERASEBKGND and WM_PAINT run the base class first and add the frame's work
// after it; a -1 from the base's WM_CREATE stops creation before OnCreate.
LRESULT WndHallFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        LRESULT base = CODWndFrame::WindowProc(message, wParam, lParam);
        if (base == -1) return -1;
        return OnCreate();
    }
    case WM_SIZE: {
        LRESULT base = CODWndFrame::WindowProc(message, wParam, lParam);
        OnSize();
        return base;
    }
    case WM_ERASEBKGND: {
        LRESULT base = CODWndFrame::WindowProc(message, wParam, lParam);
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        if (dc) OnEraseBkgnd(dc);
        // A nonzero result tells Windows the background has been erased.
        return base ? base : 1;
    }
    case WM_DESTROY:
        // Falls through to the base class after the frame's own teardown.
        OnDestroy();
        break;
    case WM_PAINT: {
        const LRESULT result = CODWndFrame::WindowProc(message, wParam, lParam);
        OnPaint();
        return result;
    }
    case WM_TIMER:
        // The release timer is the frame's own; other timers are offered to the session and
        // otherwise go to the base class.
        if (wParam == HALL_TIMER_RELEASE) {
            OnTimer(wParam);
            return 0;
        }
        if (m_session && m_session->OnTimer(wParam)) return 0;
        break;
    case WM_HALL_STATEMSG:
        OnStateMsg(wParam, lParam);
        return 0;
    case WM_HALL_CLIENTMSG:
        return m_session ? m_session->OnClientMsg(wParam, lParam) : 0;
    case WM_HALL_BSCLIENTMSG:
        return m_session ? m_session->OnBSClientMsg(wParam, lParam) : 0;
    case WM_HALL_CONNECTDONE:
        if (m_session) m_session->OnConnectDone(wParam, lParam);
        return 0;
    case WM_HALL_WNDMAINMSG:
        OnWndMainMsg(wParam, lParam);
        return 0;
    case WM_HALL_GAMEMODULEMSG:
        OnGameModuleMsg(wParam, lParam);
        return 0;
    case WM_HALL_TRAYMSG:
        OnTrayMsg(wParam, lParam);
        return 0;
    case WM_HOTKEY:
        OnHotKey(wParam);
        return 0;
    case WM_HALL_COLORPICKERMSG:
        OnColorPicker(wParam, lParam);
        return 0;
    case WM_COMMAND:
        // Only notification code 0, as sent for menu items and button clicks, reaches
        // OnFrameCommand.
        if (HIWORD(wParam) == 0 && OnFrameCommand(LOWORD(wParam))) return 0;
        break;
    case WM_HALL_AUTOLOGIN:
        return OnAutoLogin(wParam);
    case WM_HALL_INSTALLMSG:
        // From the web control after it installed a game: one game or the whole list.
        // One game is refreshed only while the tree's state word is 0 (the game
        // list shows, so its node is there); otherwise the list is rebuilt.
        if (wParam == 0) {
            if (lParam > 0 && m_parts->GetGameTreeState() == 0)
                m_parts->UpdateOneGameNode(static_cast<int>(lParam));
            else
                m_parts->RefreshGameList();
        }
        return 0;
    default:
        break;
    }
    return CODWndFrame::WindowProc(message, wParam, lParam);
}
