#include "WndGameFrame.h"

#include "CWndGame.h"
#include "CreatorWindows.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallPaths.h"
#include "DlgWebInside.h"
#include "HallText.h"
#include "PostedTexts.h"
#include "PropClient.h"
#include "HallMessages.h"
#include "UrlParamCodec.h"
#include "StrongBoxText.h"
#include "UserTableLock.h"
#include "WndGameRightFrame.h"
#include "WndGameHall.h"
#include "WndGameHallView.h"

#include "Base/ZExcelTable.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/Shell.h"

#include <initializer_list>
#include <cstdio>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GameServerInfo;
using NetCore2::GS_UserData;
using NetCore2::GSC_RoomData;

namespace {

constexpr BYTE kNoticeRed = 0, kNoticeGreen = 103, kNoticeBlue = 153;
constexpr uint16 kPropRose = 9;

// The key of the call-GM page's "mac" is the service's, not the lobby's: it
// is read from the configuration ("Reslist.ini", GeneralInfo, CallGMKey)
// and never kept in the program.
constexpr const char* kCallGMKeyFile = "Reslist.ini";

// The lobby's text (UTF-8 here, shown in code page 936) with each "%s" or
// "%d" replaced, in order, by the next of `values`; the values are text,
// never formats. "" when the line would pass kTextSize bytes.
std::string Fill(const char* utf8, std::initializer_list<std::string> values) {
    const std::string text = HallGbk(utf8);
    auto next = values.begin();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte and its trail byte stay together.
        if (c >= 0x81 && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (c == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
                   next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.size() < WndGameFrame::kTextSize ? out : std::string();
}

std::string Num(int64 value) { return std::to_string(value); }

// A copy of the name, read under the user table's lock.
std::string NameOf(GameServerClient* client, const GS_UserData* user) {
    UserTableLock lock(client);
    return std::string(user->szNickName, strnlen(user->szNickName, sizeof user->szNickName));
}

uint16 ReadU16(const uint8* p) { return static_cast<uint16>(p[0] | p[1] << 8); }
uint32 ReadU32(const uint8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32>(p[3]) << 24; }

bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(WndGameFrame, COD::CODWndFrame)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_GAME_CLIENTMSG, OnClientMsg)
    ON_MESSAGE(WM_ROOM_RIGHTFRAMEMSG, OnRightFrameMsg)
    ON_MESSAGE(WM_RENDERTHEME, OnRenderThemeMsg)
    ON_BN_CLICKED(WndGameFrame::IDC_GAMERULE, OnBtnGameRule)
END_MESSAGE_MAP()

WndGameFrame::WndGameFrame(const char* skinIniPath, GameCreator* creator)
    : COD::CODWndFrame(skinIniPath), m_pCreator(creator), m_pConfig(std::make_unique<ZExcelTable>()) {
    if (m_pCreator) {
        const auto& field = m_pCreator->GetParam().szConfigPath;
        m_pConfig->Load(std::string(field, strnlen(field, sizeof field)).c_str());
    }
}

WndGameFrame::~WndGameFrame() {
    DeleteRightFrame();
    if (m_hGameIcon) ::DestroyIcon(m_hGameIcon);
}

void WndGameFrame::DeleteRightFrame() {
    if (!m_pRFrame) return;
    WndGameRightFrame* frame = m_pRFrame;
    m_pRFrame = nullptr;
    if (m_pCreator) m_pCreator->RightFrameDeleted(frame);
    delete frame;
}

GameServerClient* WndGameFrame::GetClient() const { return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr; }

void WndGameFrame::ExitWindow() { COD::CODWndFrame::ExitWindow(); }

void WndGameFrame::ConfigGame() {
    if (m_pWndGame && m_pWndGame->GetSafeHwnd()) m_pWndGame->ConfigGame();
}

int WndGameFrame::StatusBarHeight() const { return m_bmpStatusBar.IsValidate() ? m_bmpStatusBar.GetBitmapH() : 0; }

void WndGameFrame::GetClientRect(LPRECT rect) const {
    COD::CODWndFrame::GetClientRect(rect);
    rect->bottom -= StatusBarHeight();
    if (rect->bottom < rect->top) rect->bottom = rect->top;
}

void WndGameFrame::Draw() {
    if (m_pWndGame) m_pWndGame->RenderGameWnd();
}

void WndGameFrame::FlashWindow() { CWnd::FlashWindow(TRUE); }

void WndGameFrame::AddChat(const char* text, BYTE red, BYTE green, BYTE blue) {
    if (!text || !*text || !m_pCreator || !m_pRFrame || !m_pRFrame->GetSafeHwnd()) return;
    m_pRFrame->InnerChat(text, red, green, blue);
}

void WndGameFrame::Notice(const char* text, BYTE red, BYTE green, BYTE blue) { AddChat(text, red, green, blue); }

void WndGameFrame::SysLine(const char* text) {
    if (text && *text && m_pRFrame && m_pRFrame->GetSafeHwnd()) m_pRFrame->SysChat(text, 255, 0, 0);
}

GS_UserData* WndGameFrame::GetUserData(int seat) {
    GameServerClient* client = GetClient();
    if (!client || seat < 1 || seat > GSC_RoomData::MAX_SEATS) return nullptr;
    const WORD table = client->GetMyRoomID();
    if (table < 1 || table > client->GetRoomNums()) return nullptr;
    GSC_RoomData* room = client->GetRoomData(table);
    return room ? room->GetUser(static_cast<BYTE>(seat)) : nullptr;
}

std::string WndGameFrame::GetUserName(int seat) {
    const GS_UserData* user = GetUserData(seat);
    return user ? NameOf(GetClient(), user) : std::string();
}

bool WndGameFrame::Anonymous() {
    GameServerClient* client = GetClient();
    if (!client) return true;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    return info.IsAnonymousRoom();
}

bool WndGameFrame::SameTable(const GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!client || !user) return false;
    const WORD table = client->GetMyRoomID();
    UserTableLock lock(client);
    return table != 0 && user->wRoomID == table;
}

int WndGameFrame::PlayersToStart(const GameServerClient& client) {
    return const_cast<GameServerClient&>(client).GetGameServerInfoLP()->nServerValueB;
}

void WndGameFrame::CheckReady() {
    GameServerClient* client = GetClient();
    if (!client) return;
    bool player;
    WORD table;
    {
        UserTableLock lock(client);
        const GS_UserData& me = client->GetMyData();
        player = me.wRoomID != 0 && !me.IsWatcher() && !me.IsReady();
        table = me.wRoomID;
    }
    if (!player || table < 1 || table > client->GetRoomNums()) return;
    GSC_RoomData* room = client->GetRoomData(table);
    if (!room) return;
    int seated = 0, ready = 0;
    {
        UserTableLock lock(client);
        room->Lock();
        for (BYTE seat = 1; seat <= GSC_RoomData::MAX_SEATS; ++seat) {
            if (const GS_UserData* user = room->GetUser(seat)) {
                ++seated;
                if (user->IsReady()) ++ready;
            }
        }
        room->Unlock();
    }
    if (seated >= PlayersToStart(*client) && seated - ready == 1) m_nReadyCount = kReadyTicks;
}

std::string WndGameFrame::GetTitleText() {
    if (!m_pCreator) return std::string();
    const std::string title = WndGameHallView::TitleOf(m_pCreator);
    GameServerClient* client = GetClient();
    if (Anonymous() || !client) return title;
    return title + Fill(">>> 第 %d 桌", {Num(client->GetMyRoomID())});
}

std::string WndGameFrame::GetCallGMUrl() {
    GameServerClient* client = GetClient();
    if (!m_pCreator || !client) return std::string();
    uint32 id;
    std::string name;
    {
        UserTableLock lock(client);
        const GS_UserData& me = client->GetMyData();
        id = me.dwUserID;
        name.assign(me.szNickName, strnlen(me.szNickName, sizeof me.szNickName));
    }
    const GameCreator::_Param& p = m_pCreator->GetParam();
    const std::string game(p.szGameName, strnlen(p.szGameName, sizeof p.szGameName));
    const std::string room(p.szRoomName, strnlen(p.szRoomName, sizeof p.szRoomName));
    // The template percent-encodes the texts it is given.
    const std::string page = GetHallConfig()->GetBugSubmitUrl(static_cast<int>(id), name.c_str(), game.c_str(),
                                                               room.c_str(), static_cast<int>(client->GetMyRoomID()));
    if (page.empty()) return std::string();
    char key[64] = {};
    GetPrivateProfileStringA("GeneralInfo", "CallGMKey", "", key, sizeof key, kCallGMKeyFile);
    std::string mac;
    if (std::strlen(key) == 18) {
        const std::u16string wideKey(key, key + 18);
        const std::u16string clear = platform::GbkToUtf16(std::to_string(id));
        const std::u16string symbols = EncodeWebParam(clear, wideKey);
        mac.assign(symbols.begin(), symbols.end());
    }
    const std::string url = page + "&mac=" + mac;
    return url.size() < kTextSize ? url : std::string();
}

// ---- window messages ----

int WndGameFrame::OnCreate(LPCREATESTRUCT cs) {
    if (COD::CODWndFrame::OnCreate(cs) == -1) return -1;
    if (!m_pCreator) return -1;
    const DWORD theme = GetThemeColor();

    const int iconRow = m_pConfig->Find_Y(0, "icon");
    if (iconRow >= 0 && m_pConfig->GetCol() >= 2) {
        const char* file = m_pConfig->GetData(1, iconRow);
        // The game's own files only: no path out of the installation.
        if (file && IsInstallationPath(file, 127)) {
            m_hGameIcon = static_cast<HICON>(::LoadImageA(nullptr, file, IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
            if (m_hGameIcon) {
                SetIcon(m_hGameIcon, TRUE);
                SetIcon(m_hGameIcon, FALSE);
            }
        }
    }

    if (!m_pWndGame) m_pWndGame = m_pCreator->CreateWndGame();
    if (!m_pWndGame) return -1;
    const CRect game(0, 0, 800, 700);
    if (!m_pWndGame->GetSafeHwnd() &&
        !m_pWndGame->Create(nullptr, u"GameWnd", WS_CHILD | WS_VISIBLE, game, this, IDC_GAMEWND))
        return -1;
    m_pWndGame->GetOstrelWnd()->SetRect(0, 0, game.Width(), game.Height());

    if (!m_pRFrame) m_pRFrame = m_pCreator->CreateWndGRFrame();
    if (!m_pRFrame) return -1;
    if (!m_pRFrame->GetSafeHwnd() &&
        !m_pRFrame->Create(nullptr, u"WndGameRFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_RIGHTFRAME))
        return -1;
    m_pRFrame->ChangeColumnMoneyName(m_pCreator->GetParam().szMoneyName);
    // The users at my table as the client has them now: the event that
    // opened the frame comes after it by a post, which a queue filled by a
    // flood refuses, and later changes reach the list only as they happen.
    m_pRFrame->UpdateUserList();

    m_btnGameRule.LoadButton("hall\\gameframe\\btn_gamerule.bmp", 0, 0, this, IDC_GAMERULE, theme, 0xFF00FF, 1);
    m_bmpStatusBar.Init("hall\\gameframe\\statusbar.bmp", theme, 0);
    m_fontTitle.CreateFontW();

    if (!m_pCountdowns) m_pCountdowns = std::make_unique<Countdowns>();
    m_pCountdowns->idle = -1;
    m_pCountdowns->watcher = -1;
    SetTimer(kTimerTick, kTickMs);
    // The children came after the frame's first size.
    ResizeFrame();
    return 0;
}

void WndGameFrame::ResizeFrame() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    CRect right(client.right, client.top, client.right, client.bottom);
    if (m_pRFrame && m_pRFrame->GetSafeHwnd()) {
        const int width = m_pRFrame->IsShowRFrame() ? m_pRFrame->GetFrameWidth() : m_pRFrame->GetSeparateWidth();
        right.left = std::max(client.left, client.right - width);
        m_pRFrame->MoveWindow(&right);
    }
    // In the title bar, left of the caption buttons.
    if (m_btnGameRule.GetSafeHwnd()) m_btnGameRule.SetPlace(client.right - m_btnGameRule.GetWidth() - 60, 0);
    if (m_pWndGame && m_pWndGame->GetSafeHwnd()) {
        CRect game(client.left, client.top, right.left, client.bottom);
        m_pWndGame->MoveWindow(&game);
    }
}

void WndGameFrame::OnSize(UINT type, int cx, int cy) {
    COD::CODWndFrame::OnSize(type, cx, cy);
    if (cx >= 0 && cy >= 0) ResizeFrame();
}

BOOL WndGameFrame::OnEraseBkgnd(CDC* dc) {
    const BOOL result = COD::CODWndFrame::OnEraseBkgnd(dc);
    if (!m_bmpStatusBar.IsValidate() || !m_fontTitle.GetSafeHandle()) return result;
    m_fontTitle.DrawTextW(dc, GetTitleText().c_str(), 10, 3, 0xFFFFFF);
    CRect client;
    GetClientRect(&client);
    const CRect strip(client.left, client.bottom, client.right, client.bottom + m_bmpStatusBar.GetBitmapH());
    m_bmpStatusBar.DrawStretch(dc, strip, CRect());
    return result;
}

void WndGameFrame::OnTimer(UINT_PTR id) {
    if (id == kTimerTick) {
        if (m_nReadyCount > 0 && --m_nReadyCount == 0) {
            m_nReadyCount = -1;
            ExitWindow();
            return;
        }
        if (m_pCountdowns && m_pCountdowns->idle > 0 && --m_pCountdowns->idle == 0) {
            m_pCountdowns->idle = -1;
            ExitWindow();
            return;
        }
        if (m_pCountdowns && m_pCountdowns->watcher > 0 && --m_pCountdowns->watcher == 0) {
            m_pCountdowns->watcher = -1;
            if (m_pRFrame && m_pRFrame->GetSafeHwnd()) m_pRFrame->WatcherJingyan(0);
        }
        Draw();
    }
    COD::CODWndFrame::OnTimer(id);
}

void WndGameFrame::OnClose() {
    if (m_pWndGame && !m_pWndGame->CanClose()) return;
    GameServerClient* client = GetClient();
    if (client) {
        bool player;
        {
            UserTableLock lock(client);
            player = client->GetMyData().wRoomID != 0 && !client->GetMyData().IsWatcher();
        }
        if (player && client->IsPlaying()) {
            const int answer = COD::BBMessage(HallGbk("您还在游戏中，确定要离开吗？"), HallGbk("提示"), GetThemeColor(), 5,
                                              COD::BBMSG_BTN_OKCANCEL, COD::BBMSG_DEFAULT_CANCEL);
            if (answer == 2) return;
        }
    }
    if (m_pWndGame) m_pWndGame->EndActiveDialog();
    DestroyWindow();
}

void WndGameFrame::OnDestroy() {
    // System texts still queued will never be handled.
    PostedTexts::Drop(m_hWnd);
    KillTimer(kTimerTick);
    if (m_pWndGame && m_pWndGame->GetSafeHwnd()) m_pWndGame->DestroyWindow();
    if (m_pRFrame && m_pRFrame->GetSafeHwnd()) m_pRFrame->DestroyWindow();
    if (m_pDlgCallGM && m_pDlgCallGM->GetSafeHwnd()) m_pDlgCallGM->DestroyWindow();
    if (GameServerClient* client = GetClient())
        if (NetCore2::GSC_GameModule* session = client->GetGameModule()) session->LeftRoom();
    COD::CODWndFrame::OnDestroy();
}

LRESULT WndGameFrame::OnRightFrameMsg(WPARAM code, LPARAM value) {
    WndGameHall* room = m_pCreator ? m_pCreator->GetWndHall() : nullptr;
    auto postRoom = [room](UINT message, WPARAM w, LPARAM l) {
        if (room && room->GetSafeHwnd()) room->PostMessage(message, w, l);
    };
    switch (code) {
    case RFRAME_LAYOUT:
        ResizeFrame();
        break;
    case RFRAME_ROSE_EXCHANGE:
        postRoom(WM_ROOM_RIGHTFRAMEMSG, code, value);
        break;
    case RFRAME_CONFIG:
        ConfigGame();
        break;
    case RFRAME_LOBBY:
        // The lobby frame, built above this wing, is reached as a window
        // through what the lobby handed down.
        if (CWnd* lobby = LobbyFrameWindow(m_pCreator)) {
            if (lobby->GetSafeHwnd()) {
                lobby->BringWindowToTop();
                lobby->SetForegroundWindow();
            }
        }
        break;
    case RFRAME_EXCHANGE_CHIPS:
        postRoom(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_EXCHANGE, 0);
        break;
    case RFRAME_EXIT:
        ExitWindow();
        break;
    case RFRAME_STRONGBOX:
        postRoom(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0);
        break;
    default:
        break;
    }
    return 0;
}

BOOL WndGameFrame::EnumWindowsProc(HWND child, LPARAM colour) {
    ::PostMessageW(child, WM_RENDERTHEME, static_cast<WPARAM>(colour), 0);
    return TRUE;
}

LRESULT WndGameFrame::OnRenderThemeMsg(WPARAM colour, LPARAM) {
    ShowWindow(SW_HIDE);
    m_theme = static_cast<DWORD>(colour);
    m_bmpTitle.RenderTheme(m_theme);
    m_bmpFrame.RenderTheme(m_theme);
    m_bmpStatusBar.RenderTheme(m_theme);
    ::EnumChildWindows(m_hWnd, &WndGameFrame::EnumWindowsProc, static_cast<LPARAM>(colour));
    ShowWindow(SW_SHOW);
    Invalidate();
    return 0;
}

void WndGameFrame::OnBtnGameRule() {
    if (!m_pCreator) return;
    const std::string url = GetHallConfig()->GetRuleUrl(static_cast<int>(m_pCreator->GetParam().dwGameID));
    if (!IsWebAddress(url)) return;
    ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void WndGameFrame::OnBtnGallGM() {
    if (!m_pDlgCallGM) {
        m_pDlgCallGM =
            std::make_unique<DlgWebInside>(HallGbk("呼叫GM"), this, CRect(0, 0, 370, 274), GetThemeColor());
    }
    if (!m_pDlgCallGM->GetSafeHwnd() && !m_pDlgCallGM->Create(this)) return;
    const std::string url = GetCallGMUrl();
    if (url.empty()) return;
    m_pDlgCallGM->Navigate(url.c_str());
    m_pDlgCallGM->ShowWindow(SW_SHOW);
}

// ---- forwarded events ----

LRESULT WndGameFrame::OnClientMsg(WPARAM event, LPARAM value) {
    const bool forward = HandleClientMsg(static_cast<DWORD>(event), value);
    const bool toGame = forward && m_pWndGame && m_pWndGame->GetSafeHwnd();
    if (event == ROOM_GAME_SYSTEXT) {
        // The room's text is this frame's copy: it goes on with the event or is freed here.
        std::string done;
        if (!toGame || !PostedTexts::Forward(m_hWnd, m_pWndGame->GetSafeHwnd(), WM_GAME_CLIENTMSG, event, value))
            PostedTexts::Take(m_hWnd, value, done);
        return 0;
    }
    if (toGame) m_pWndGame->PostMessage(WM_GAME_CLIENTMSG, event, value);
    return 0;
}

bool WndGameFrame::HandleClientMsg(DWORD event, LPARAM value) {
    GameServerClient* client = GetClient();
    WndGameRightFrame* right = m_pRFrame && m_pRFrame->GetSafeHwnd() ? m_pRFrame : nullptr;
    auto* user = reinterpret_cast<GS_UserData*>(value);
    const GameCreator::_Param* param = m_pCreator ? &m_pCreator->GetParam() : nullptr;
    const std::string moneyName =
        param ? std::string(param->szMoneyName, strnlen(param->szMoneyName, sizeof param->szMoneyName)) : "";
    const std::string moneyUnit =
        param ? std::string(param->szMoneyUnit, strnlen(param->szMoneyUnit, sizeof param->szMoneyUnit)) : "";
    if (!client) return true;

    bool iAmWatcher;
    int myLevel;
    WORD myTable;
    {
        UserTableLock lock(client);
        iAmWatcher = client->GetMyData().IsWatcher();
        myLevel = client->GetMyData().Level();
        myTable = client->GetMyData().wRoomID;
    }
    const bool iAmPlayer = myTable != 0 && !iAmWatcher;
    GameServerInfo info;
    client->CopyGameServerInfo(info);

    switch (event) {
    case NetCore2::EV_GS_USERS_CHANGED:
        // Sent by the room with the batch it took; the list follows other
        // users only this way (their own events may be lost in a flood).
        if (right && value) right->ApplyUserChanges(*reinterpret_cast<const NetCore2::UserChangeBatch*>(value));
        return false;
    case NetCore2::EV_GS_I_ENTERED_ROOM:
        if (right) right->UpdateUserList();
        if (iAmWatcher) {
            if (right) right->WatcherJingyan(1);
            if (myLevel >= 6 && m_pCountdowns) m_pCountdowns->watcher = kWatcherTicks;
        } else {
            if (m_pCountdowns) m_pCountdowns->watcher = -1;
            if (right) right->WatcherJingyan(0);
        }
        CheckReady();
        if (iAmPlayer && m_pCountdowns) m_pCountdowns->idle = kIdleTicks;
        return true;
    case NetCore2::EV_GS_I_READY:
        if (right) right->UpdateUserList(&client->GetMyData());
        m_nReadyCount = -1;
        return true;
    case NetCore2::EV_GS_MYROOM_USER_READY:
        if (!user) return false;
        CheckReady();
        return true;
    case NetCore2::EV_GS_USER_ENTERED_MYROOM: {
        if (!user) return false;
        // Every user who comes or goes is announced: the rights field's top
        // byte is the user's level, so no bit there marks a user to hide.
        if (SameTable(user)) {
            const bool anonymous = Anonymous();
            bool watcher;
            int watched;
            {
                UserTableLock lock(client);
                watcher = user->IsWatcher();
                watched = user->byStation;
            }
            std::string text;
            if (watcher) {
                text = anonymous ? std::string(HallGbk("【提示】有玩家进来旁观"))
                                 : Fill("【提示】用户 %s 进来旁观 %s 。", {NameOf(client, user), GetUserName(watched)});
            } else {
                text = anonymous ? std::string(HallGbk("【提示】有玩家进来了。"))
                                 : Fill("【提示】用户 %s 进来了。", {NameOf(client, user)});
                if (iAmPlayer && m_pCountdowns) m_pCountdowns->idle = kIdleTicks;
            }
            Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
        }
        return true;
    }
    case NetCore2::EV_GS_USER_LEFT_MYROOM: {
        if (!user) return false;
        const std::string text = Anonymous() ? std::string(HallGbk("【提示】有玩家离开了。"))
                                             : Fill("【提示】用户 %s 离开了。", {NameOf(client, user)});
        Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
        return true;
    }
    case NetCore2::EV_GS_ROOMCHAT:
        if (right) right->UpdateChatList();
        return true;
    case NetCore2::EV_GS_MONEY_CHANGED:
        return user != nullptr;
    case NetCore2::EV_GS_I_LEFT_ROOM:
    case ROOM_STATE_RELOGIN:
        if (right) right->UpdateUserList();
        return true;
    case NetCore2::EV_GS_GAMEEND:
    case NetCore2::EV_GS_GAMEBEGIN: {
        const WORD table = static_cast<WORD>(value);
        if (value == myTable && table >= 1 && table <= client->GetRoomNums()) {
            if (event == NetCore2::EV_GS_GAMEBEGIN && ::GetForegroundWindow() != m_hWnd) FlashWindow();
            if (right)
                for (int seat = 1; seat <= GSC_RoomData::MAX_SEATS; ++seat)
                    if (GS_UserData* seated = GetUserData(seat)) right->UpdateUserList(seated);
            if (m_pCountdowns) {
                if (event == NetCore2::EV_GS_GAMEBEGIN)
                    m_pCountdowns->idle = -1;
                else if (iAmPlayer)
                    m_pCountdowns->idle = kIdleTicks;
            }
        }
        return true;
    }
    case NetCore2::EV_GS_USERCUT:
    case NetCore2::EV_GS_CUTUSERLOGIN:
        if (!user) return false;
        if (SameTable(user)) {
            const bool back = event == NetCore2::EV_GS_CUTUSERLOGIN;
            const std::string text =
                Anonymous() ? std::string(HallGbk(back ? "【提示】有玩家掉线回来了" : "【提示】有玩家掉线了"))
                            : Fill(back ? "【提示】用户 %s 掉线回来了......" : "【提示】用户 %s 掉线......",
                                   {NameOf(client, user)});
            Notice(text.c_str(), kNoticeRed, kNoticeGreen, kNoticeBlue);
        }
        return true;
    case NetCore2::EV_GS_GAMEFEE: {
        int32 fee;
        {
            UserTableLock lock(client);
            fee = client->GetMyData().nFee1;
        }
        if (fee > 0) {
            const std::string text = info.IsWalletRoom()
                                         ? Fill("【提示】本局结束，系统赠送%d%s", {Num(fee), moneyName})
                                         : Fill("【提示】您本局获得%d%s对局费", {Num(fee), moneyUnit});
            Notice(text.c_str(), 255, 0, 0);
        }
        return true;
    }
    case NetCore2::EV_GS_ONLINEFEE: {
        int32 fee;
        {
            UserTableLock lock(client);
            fee = client->GetMyData().nFee1;
        }
        if (fee > 0 && info.IsWalletRoom()) {
            const int64 count = static_cast<int64>(value);
            const int minutes = static_cast<int>(static_cast<int64>(info.wValueG1) * count / 60);
            const int amount = static_cast<int>(static_cast<int64>(info.wValueG2) * count);
            Notice(Fill("【提示】您的在线时间满%d分钟，免费获得%d%s！", {Num(minutes), Num(amount), moneyName}).c_str(), 255, 0,
                   0);
        }
        return true;
    }
    case NetCore2::EV_GS_PRESENTPROP: {
        if (!value) return false;
        // The table's record keeps the server's 12 bytes: prop u16, giver
        // u32, receiver u32, count u16, packed.
        uint8 bytes[12];
        std::memcpy(bytes, reinterpret_cast<const void*>(value), sizeof bytes);
        const uint16 prop = ReadU16(bytes), count = ReadU16(bytes + 10);
        const uint32 giverId = ReadU32(bytes + 2), receiverId = ReadU32(bytes + 6);
        uint32 me;
        {
            UserTableLock lock(client);
            me = client->GetMyData().dwUserID;
        }
        if (receiverId == me) return true;
        GS_UserData* giver = client->FindUser(giverId);
        GS_UserData* receiver = client->FindUser(receiverId);
        PropCore::CPropManager* props = client->GetPropManagerLP();
        PropCore::GamePropInfoRecord record{};
        if (!giver || !receiver || !props || !props->GetGamePropInfoRecord(prop, record)) return false;
        const std::string propName(record.szName, strnlen(record.szName, sizeof record.szName));
        Notice(Fill("【提示】%s赠送了%d个道具【%s】给%s", {NameOf(client, giver), Num(count), propName, NameOf(client, receiver)})
                   .c_str(),
               255, 0, 0);
        return true;
    }
    case NetCore2::EV_GS_EXPERIENCE:
        if (!user) return false;
        if (SameTable(user)) {
            if (right) right->UpdateUserExperience(user);
            bool mine;
            int level;
            int award;
            {
                UserTableLock lock(client);
                mine = user == &client->GetMyData();
                level = user->Level();
                award = user->wExp2;
            }
            if (mine && award > 0)
                Notice(Fill("【提示】恭喜您，成功升级到%d级，可领取%d%s升级奖励！", {Num(level), Num(award), moneyName}).c_str(),
                       255, 0, 0);
        }
        return true;
    case ROOM_GAME_SYSTEXT: {
        const char* text = PostedTexts::Find(m_hWnd, value);
        if (!text) return false;  // no text the room posted here
        const size_t length = strnlen(text, 256);
        if (length >= 1 && length <= 255) SysLine(text);
        return true;
    }
    case PropCore::EV_PROP_PRESENT_GIVEN: {
        PropCore::CPropManager* props = client->GetPropManagerLP();
        if (!value || !props) return false;
        const auto* result = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
        if (PropCore::CPropManager::IsExchangeProp(result->wPropID))
            client->ShiftPresentProp(result->wPropID, result->dwUserID, static_cast<int16>(-result->sCount));
        return true;
    }
    case PropCore::EV_PROP_PRESENT_RESULT: {
        if (!value) return false;
        const auto* result = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
        if (result->byResult == 1 && result->wPropID == kPropRose && right) right->UpdateReceivedRose();
        return true;
    }
    case PropCore::EV_PROP_LITTLESPEAKER:
        if (right) right->UpdateBugleMsg();
        client->GetPropClientLP()->DelHeadLittleSpeaker();
        return true;
    case PropCore::EV_PROP_DRAWMONEY:
    case PropCore::EV_PROP_SAVEMONEY:
    case PropCore::EV_PROP_CHGPSW: {
        if (!right) return false;
        const int code = static_cast<int>(value);
        if (code == 1) {
            Notice(HallGbk("【提示】取款成功！"), 255, 0, 0);
        } else if (code == 5) {
            Notice(HallGbk("【提示】存款成功！"), 255, 0, 0);
        } else if (code == 10) {
            Notice(HallGbk("【提示】您的密码已经重置，请务必牢记！"), 255, 0, 0);
        } else {
            const std::string text = FormatStrongBoxResult(code, HallGbk(info.IsWalletRoom() ? "钱包" : "保险箱"));
            SysLine(text.c_str());
        }
        return true;
    }
    case PropCore::EV_PROP_EXCHANGE:
        if (right) right->UpdateReceivedRose();
        return true;
    default:
        return true;
    }
}
