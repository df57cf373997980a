/*
 * Runs the in-game frame that a creator makes for a module. The frame loads the game's table file
 * named in the creator's path field and creates the game window and the right frame as children.
 * It lays them out side by side above a status-bar strip, and draws the title and that strip
 * itself. A timer tick runs the ready, idle and watcher countdowns and redraws the game window.
 * Right-frame commands are either handled here or posted on to the room window, and theme changes
 * are posted to every child. User and table data are read from the creator's client under
 * UserTableLock.
 */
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
#include "HallMessages.h"
#include "UrlParamCodec.h"
#include "UserTableLock.h"
#include "WndGameFrameText.h"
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
using frame_text::Fill;
using frame_text::NameOf;
using frame_text::Num;

namespace {

// The key of the call-GM page's "mac" is the service's, not the lobby's: it
// is read from the configuration ("Reslist.ini", GeneralInfo, CallGMKey)
// and never kept in the program.
constexpr const char* kCallGMKeyFile = "Reslist.ini";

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
        // The path field may have no terminator, so strnlen reads it only within its size; without
        // a creator the table stays empty, and OnCreate then fails.
        m_pConfig->Load(std::string(field, strnlen(field, sizeof field)).c_str());
    }
}

WndGameFrame::~WndGameFrame() {
    // Deleting the right frame here also clears the creator's pointer to it, so the creator's
    // Release does not free it a second time.
    DeleteRightFrame();
    if (m_hGameIcon) ::DestroyIcon(m_hGameIcon);
}

void WndGameFrame::DeleteRightFrame() {
    if (!m_pRFrame) return;
    WndGameRightFrame* frame = m_pRFrame;
    // The pointer is cleared before the creator is told and the object is deleted, so nothing
    // reaches the dying frame through this one.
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
    // For example, a 600-pixel client with a 24-pixel status bar ends at 576; the clamp keeps the
    // height at 0 when the window is shorter than the bar.
    rect->bottom -= StatusBarHeight();
    if (rect->bottom < rect->top) rect->bottom = rect->top;
}

void WndGameFrame::Draw() {
    if (m_pWndGame) m_pWndGame->RenderGameWnd();
}

void WndGameFrame::FlashWindow() { CWnd::FlashWindow(TRUE); }

void WndGameFrame::AddChat(const char* text, BYTE red, BYTE green, BYTE blue) {
    // Empty texts are dropped, and a line is shown only once the right frame's window exists.
    if (!text || !*text || !m_pCreator || !m_pRFrame || !m_pRFrame->GetSafeHwnd()) return;
    m_pRFrame->InnerChat(text, red, green, blue);
}

void WndGameFrame::Notice(const char* text, BYTE red, BYTE green, BYTE blue) { AddChat(text, red, green, blue); }

void WndGameFrame::SysLine(const char* text) {
    // System lines are always drawn in red.
    if (text && *text && m_pRFrame && m_pRFrame->GetSafeHwnd()) m_pRFrame->SysChat(text, 255, 0, 0);
}

GS_UserData* WndGameFrame::GetUserData(int seat) {
    GameServerClient* client = GetClient();
    // Seats are numbered from 1 to MAX_SEATS. My table must lie between 1 and GetRoomNums, so a
    // table of 0 (not seated) gives null.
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
    // With no client the room counts as anonymous, so the title then shows no table number.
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
    // The start threshold is the server info's nServerValueB, which CheckReady compares with the
    // number of seated users.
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
        // The room lock is taken inside the table lock, so the seat count and ready count come
        // from one consistent state.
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
    // Anonymous rooms hide the table number, so only the base title is returned.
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
    // When no page is configured, the result is empty and the caller shows nothing.
    if (page.empty()) return std::string();
    char key[64] = {};
    GetPrivateProfileStringA("GeneralInfo", "CallGMKey", "", key, sizeof key, kCallGMKeyFile);
    std::string mac;
    // Only a key of exactly 18 characters is used; with any other key, mac stays empty and the URL
    // still ends in "&mac=".
    if (std::strlen(key) == 18) {
        // Each key byte is widened one-to-one into a char16_t.
        const std::u16string wideKey(key, key + 18);
        // The clear text is the user id in decimal; for example, id 1234 gives "1234".
        const std::u16string clear = platform::GbkToUtf16(std::to_string(id));
        const std::u16string symbols = EncodeWebParam(clear, wideKey);
        mac.assign(symbols.begin(), symbols.end());
    }
    const std::string url = page + "&mac=" + mac;
    // A URL of kTextSize characters or more is dropped, and the result is empty.
    return url.size() < kTextSize ? url : std::string();
}

// ---- window messages ----

int WndGameFrame::OnCreate(LPCREATESTRUCT cs) {
    if (COD::CODWndFrame::OnCreate(cs) == -1) return -1;
    // The frame needs its creator; returning -1 aborts the window's creation.
    if (!m_pCreator) return -1;
    const DWORD theme = GetThemeColor();

    const int iconRow = m_pConfig->Find_Y(0, "icon");
    // The icon row is the one whose column 0 reads "icon", and its file name is in column 1, so at
    // least two columns are needed.
    if (iconRow >= 0 && m_pConfig->GetCol() >= 2) {
        const char* file = m_pConfig->GetData(1, iconRow);
        // The game's own files only: no path out of the installation.
        if (file && IsInstallationPath(file, 127)) {
            m_hGameIcon = static_cast<HICON>(::LoadImageA(nullptr, file, IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
            if (m_hGameIcon) {
                // The same handle serves as both the large and the small icon, and the destructor
                // destroys it.
                SetIcon(m_hGameIcon, TRUE);
                SetIcon(m_hGameIcon, FALSE);
            }
        }
    }

    // The creator makes the game window once and keeps it, so the creator also frees it.
    if (!m_pWndGame) m_pWndGame = m_pCreator->CreateWndGame();
    if (!m_pWndGame) return -1;
    // The starting size of 800 x 700 is replaced by ResizeFrame at the end of OnCreate.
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
    // The money column takes its heading from the creator's parameter block.
    m_pRFrame->ChangeColumnMoneyName(m_pCreator->GetParam().szMoneyName);
    // The users at my table as the client has them now: the event that
    // opened the frame comes after it by a post, which a queue filled by a
    // flood refuses, and later changes reach the list only as they happen.
    m_pRFrame->UpdateUserList();

    m_btnGameRule.LoadButton("hall\\gameframe\\btn_gamerule.bmp", 0, 0, this, IDC_GAMERULE, theme, 0xFF00FF, 1);
    m_bmpStatusBar.Init("hall\\gameframe\\statusbar.bmp", theme, 0);
    m_fontTitle.CreateFontW();

    if (!m_pCountdowns) m_pCountdowns = std::make_unique<Countdowns>();
    // A value of -1 turns a countdown off; only values above 0 count down.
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
    // Without a right frame, this strip has zero width at the right edge, so the game window spans
    // the whole client area.
    CRect right(client.right, client.top, client.right, client.bottom);
    if (m_pRFrame && m_pRFrame->GetSafeHwnd()) {
        const int width = m_pRFrame->IsShowRFrame() ? m_pRFrame->GetFrameWidth() : m_pRFrame->GetSeparateWidth();
        // For example, a 1000-pixel client with a 200-pixel right frame gives 800..1000; with only
        // 150 pixels the left edge clamps to 0, so the game window gets no width.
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
    // Negative sizes are skipped so the children are never laid out from them.
    if (cx >= 0 && cy >= 0) ResizeFrame();
}

BOOL WndGameFrame::OnEraseBkgnd(CDC* dc) {
    const BOOL result = COD::CODWndFrame::OnEraseBkgnd(dc);
    // The title and strip are drawn only when both the bitmap and the font exist; otherwise only
    // the base result is returned.
    if (!m_bmpStatusBar.IsValidate() || !m_fontTitle.GetSafeHandle()) return result;
    m_fontTitle.DrawTextW(dc, GetTitleText().c_str(), 10, 3, 0xFFFFFF);
    CRect client;
    GetClientRect(&client);
    // The strip sits just below the reduced client rectangle, in the height that GetClientRect
    // took off.
    const CRect strip(client.left, client.bottom, client.right, client.bottom + m_bmpStatusBar.GetBitmapH());
    m_bmpStatusBar.DrawStretch(dc, strip, CRect());
    return result;
}

void WndGameFrame::OnTimer(UINT_PTR id) {
    if (id == kTimerTick) {
        // Each countdown fires once: reaching 0 sets it to -1, closes the frame and returns, so
        // nothing more happens on that tick.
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
        // Unlike the other two, the watcher countdown ends without closing the frame.
        if (m_pCountdowns && m_pCountdowns->watcher > 0 && --m_pCountdowns->watcher == 0) {
            m_pCountdowns->watcher = -1;
            if (m_pRFrame && m_pRFrame->GetSafeHwnd()) m_pRFrame->WatcherJingyan(0);
        }
        // The game window is rendered on every tick.
        Draw();
    }
    // The base class still gets every timer id, this frame's own included.
    COD::CODWndFrame::OnTimer(id);
}

void WndGameFrame::OnClose() {
    // The game window can refuse the close.
    if (m_pWndGame && !m_pWndGame->CanClose()) return;
    GameServerClient* client = GetClient();
    if (client) {
        bool player;
        {
            UserTableLock lock(client);
            // Users who are watching, or not seated at a table, leave without being asked.
            player = client->GetMyData().wRoomID != 0 && !client->GetMyData().IsWatcher();
        }
        if (player && client->IsPlaying()) {
            const int answer = COD::BBMessage(HallGbk("您还在游戏中，确定要离开吗？"), HallGbk("提示"), GetThemeColor(), 5,
                                              COD::BBMSG_BTN_OKCANCEL, COD::BBMSG_DEFAULT_CANCEL);
            // An answer of 2 keeps the frame open.
            if (answer == 2) return;
        }
    }
    // Any dialog still open in the game window is ended before the frame is destroyed.
    if (m_pWndGame) m_pWndGame->EndActiveDialog();
    DestroyWindow();
}

void WndGameFrame::OnDestroy() {
    // System texts still queued will never be handled.
    PostedTexts::Drop(m_hWnd);
    // With the timer stopped, no tick reaches the game window while it is being torn down.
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
    // Messages are posted, not sent, and only when the room window exists, so the room handles
    // them after this returns.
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
    // Returning TRUE lets the enumeration go on to the next child.
    return TRUE;
}

LRESULT WndGameFrame::OnRenderThemeMsg(WPARAM colour, LPARAM) {
    // The frame stays hidden while its bitmaps are recoloured, then is shown and repainted once.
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
    // Only a web address is handed to the shell.
    if (!IsWebAddress(url)) return;
    ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void WndGameFrame::OnBtnGallGM() {
    // The dialog object is made once and kept for later clicks.
    if (!m_pDlgCallGM) {
        m_pDlgCallGM =
            std::make_unique<DlgWebInside>(HallGbk("呼叫GM"), this, CRect(0, 0, 370, 274), GetThemeColor());
    }
    if (!m_pDlgCallGM->GetSafeHwnd() && !m_pDlgCallGM->Create(this)) return;
    const std::string url = GetCallGMUrl();
    // With an empty URL, the dialog exists but is not shown.
    if (url.empty()) return;
    m_pDlgCallGM->Navigate(url.c_str());
    m_pDlgCallGM->ShowWindow(SW_SHOW);
}
