/*
 * Lays out and drives the lobby's main pane: a left side with a user card, small buttons and the
 * game or service tree, then a switch button, then a web pane filling the rest. OnCreate loads
 * every skin picture, button and child window, and ResizeFrame places them according to
 * m_expanded, the flag that OnEraseBkgnd, OnPaint and ShowLeftSide also read. LoginUser stores the
 * user data and starts an avatar download or falls back at once; the download message leads to
 * LoadAvatar, and the loader's decoded message fills m_avatar, falling back to the stock picture
 * when needed. Button and tree commands either navigate the web pane or are posted to the parent
 * frame.
 */
#include "WndMain.h"

#include "HallConfig.h"
#include "HallFormat.h"
#include "HallPaths.h"
#include "HallText.h"
#include "UserLevel.h"

#include "Base/ZDebug.h"
#include "Download/DownloadFile.h"
#include "platform/CodePage.h"

#include <cstdio>

namespace {

// The same key is passed to every skin bitmap, to button loads and to each later bitmap change.
constexpr DWORD kKey = 0xFF00FF;

struct ButtonSpec {
    UINT id;
    const char* strip;
    // Converted with HallGbk before it is set as the tool tip.
    const char* tip;  // UTF-8, or null
};
// The pane's buttons in one table; the order is the member array's.
const ButtonSpec kButtons[] = {
    {WndMain::IDC_GAMELIST, "WinMain\\btn_gamelist2.bmp", nullptr},
    {WndMain::IDC_SERVICELIST, "WinMain\\btn_servicelist1.bmp", nullptr},
    {WndMain::IDC_BINDACCOUNT, "WinMain\\btn_accountbind.bmp", "绑定您的游戏帐号仅能在本机使用"},
    {WndMain::IDC_SWITCH, "common\\btn_switchleft.bmp", nullptr},
    {WndMain::IDC_AVATAR, "WinMain\\btn_avatar.bmp", "形象展示"},
    {WndMain::IDC_THEME, "WinMain\\btn_brush.bmp", "更换配色方案"},
    {WndMain::IDC_HISTORY, "WinMain\\btn_history.bmp", "我的信息记录"},
    {WndMain::IDC_EXPMONEY, "WinMain\\btn_expchangemoney.bmp", "等级兑换银子"},
    {WndMain::IDC_EXCHANGE, "WinMain\\btn_exchangejetton.bmp", "银子兑换游戏币"},
    {WndMain::IDC_PRESENT, "WinMain\\btn_presentjetton.bmp", "游戏币转赠"},
};
// Must match the size of the m_buttons array, because OnCreate loads m_buttons[i] from
// kButtons[i].
constexpr size_t kButtonCount = sizeof kButtons / sizeof kButtons[0];

// Linear search; an id not found in the table yields 0, the game-list button's slot, so only ids
// listed in kButtons may be passed.
size_t ButtonIndex(UINT id) {
    for (size_t i = 0; i < kButtonCount; ++i)
        if (kButtons[i].id == id) return i;
    return 0;
}

// The card's row of small buttons, from right to left.
const UINT kButtonRow[] = {WndMain::IDC_AVATAR, WndMain::IDC_THEME, WndMain::IDC_HISTORY,
                           WndMain::IDC_EXPMONEY, WndMain::IDC_EXCHANGE, WndMain::IDC_PRESENT};

}  // namespace

BEGIN_MESSAGE_MAP(WndMain, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_MESSAGE(WM_TREEMAIN_MSG, OnTreeMainMsg)
    ON_MESSAGE(WM_AVATAR_DOWNLOADMSG, OnAvatarDownloaderMsg)
    ON_MESSAGE(WM_AVATAR_DECODEDMSG, OnAvatarDecodedMsg)
    ON_MESSAGE(WM_RENDERTHEME, OnRenderThemeMsg)
END_MESSAGE_MAP()

WndMain::WndMain(ZThreadSystem* threads) : m_threads(threads) {}

WndMain::~WndMain() = default;

// Create runs OnCreate, so this returns FALSE whenever OnCreate returns -1.
BOOL WndMain::CreatePane(CWnd* parent, const RECT& rect, UINT id) {
    return Create(nullptr, u"MainWindow", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id);
}

int WndMain::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    const HallConfig* config = GetHallConfig();
    const DWORD theme = config->dwThemeColor;
    struct Skin {
        COD::CODThemeBitmap* bitmap;
        const char* path;
    } const skins[] = {{&m_card, "WinMain\\userinfo.bmp"},
                       {&m_treeBack, "WinMain\\treeback.bmp"},
                       {&m_title, "WinMain\\treetitle_game.bmp"},
                       {&m_separator, "common\\separate.bmp"}};
    // Any missing skin fails the whole creation with -1, and later parts are not created.
    for (const Skin& skin : skins) {
        if (!skin.bitmap->Init(skin.path, theme, kKey)) {
            OutputLog("WndMain: load file <%s> failed!", skin.path);
            return -1;
        }
    }
    if (!m_wealth.Init(141u, kKey)) {
        OutputLog("WndMain: load bitmap resource 141 failed!");
        return -1;
    }
    // Buttons are loaded at 0,0 and positioned later by ResizeFrame.
    for (size_t i = 0; i < kButtonCount; ++i) {
        const ButtonSpec& spec = kButtons[i];
        // The bind button starts hidden; LoginUser shows it.
        const int visible = spec.id == IDC_BINDACCOUNT ? 0 : 1;
        if (!m_buttons[i].LoadButton(spec.strip, 0, 0, this, spec.id, theme, kKey, visible)) {
            OutputLog("WndMain: load file <%s> failed!", spec.strip);
            return -1;
        }
        if (spec.tip) m_buttons[i].SetToolTipText(HallGbk(spec.tip));
    }
    // Children start with empty rects; ResizeFrame gives them their real size once the web pane
    // exists.
    if (!m_tree.CreateTree(CRect(0, 0, 0, 0), this, IDC_TREE)) return -1;
    m_tree.SetShowServerUsers(config->bExtraServerinfo ? 1 : 0);
    if (!m_web.Create(nullptr, u"WebMainWnd", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_WEB)) return -1;
    if (!m_toolTip.Create(this)) return -1;
    m_toolTip.Activate(TRUE);
    m_font.CreateFontW();
    return 0;
}

// Zero sizes, such as a minimized parent, leave the layout unchanged.
void WndMain::OnSize(UINT, int cx, int cy) {
    if (cx > 0 && cy > 0) ResizeFrame();
}

void WndMain::ResizeFrame() {
    // Calls made before the web child exists do nothing; the next WM_SIZE or toggle lays the pane
    // out.
    if (!m_hWnd || !m_web.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0) return;
    // The tree starts below the card height H plus the title height T, and the switch sits at the
    // card's width W.
    const int W = m_card.GetBitmapW(), H = m_card.GetBitmapH(), T = m_title.GetBitmapH();
    COD::CODNormalButton& switcher = m_buttons[ButtonIndex(IDC_SWITCH)];
    if (m_expanded) {
        m_buttons[ButtonIndex(IDC_BINDACCOUNT)].SetPlace(17, client.top + kButtonRowY);
        // The row is laid right to left from W-10 with 4 px gaps; for example, with W=300 and
        // 24-px buttons the first occupies 266..290 and the next 238..262.
        int right = W - 10;
        for (UINT id : kButtonRow) {
            COD::CODNormalButton& button = m_buttons[ButtonIndex(id)];
            button.SetPlace(right - button.GetWidth(), client.top + kButtonRowY);
            right -= button.GetWidth() + 4;
        }
        const int treeTop = client.top + H + T;
        // The tree keeps 2 px above the client bottom, and its height is clamped to zero when the
        // pane is too short.
        m_tree.MoveWindow(kTreeX, treeTop, kTreeWidth, std::max(0, int(client.bottom) - 2 - treeTop));
        COD::CODNormalButton& games = m_buttons[ButtonIndex(IDC_GAMELIST)];
        COD::CODNormalButton& services = m_buttons[ButtonIndex(IDC_SERVICELIST)];
        games.SetPlace(kTreeX - games.GetWidth(), treeTop - 2);
        // The service button sits under the game button, overlapping it by 2 px.
        services.SetPlace(kTreeX - services.GetWidth(), treeTop - 2 + games.GetHeight() - 2);
        switcher.SetPlace(W, client.top + (client.Height() - switcher.GetHeight()) / 2);
    } else {
        // When collapsed, only the switch stays, at x 0, and the web pane starts right after it.
        switcher.SetPlace(0, client.top + (client.Height() - switcher.GetHeight()) / 2);
    }
    const int webLeft = switcher.GetPlaceX() + switcher.GetWidth();
    m_web.MoveWindow(webLeft, client.top, std::max(0, int(client.right) - webLeft), client.Height());
    Invalidate();
}

// The switch button is always left visible so the side can be expanded again.
void WndMain::ShowLeftSide(bool show) {
    const int command = show ? SW_SHOW : SW_HIDE;
    for (size_t i = 0; i < kButtonCount; ++i) {
        const UINT id = kButtons[i].id;
        if (id == IDC_SWITCH) continue;
        // The bind button shows only while a user is logged in.
        if (id == IDC_BINDACCOUNT && show && !m_loggedIn) continue;
        m_buttons[i].ShowWindow(command);
    }
    m_tree.ShowWindow(command);
}

// Paints the whole background itself and returns TRUE so that no default erase paints over it.
BOOL WndMain::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int W = m_card.GetBitmapW(), H = m_card.GetBitmapH(), T = m_title.GetBitmapH();
    const int sepW = m_separator.GetBitmapW();
    CRect whole(0, 0, m_separator.GetBitmapW(), m_separator.GetBitmapH());
    if (!m_expanded) {
        CRect src = whole;
        m_separator.DrawStretch(dc, CRect(0, 0, sepW, client.bottom), src);
        return TRUE;
    }
    CRect src = whole;
    m_separator.DrawStretch(dc, CRect(W, 0, W + sepW, client.bottom), src);
    m_card.Draw(dc, 0, 0);
    m_title.Draw(dc, 0, H);
    // The tree's background: stretched down to its last rows, which keep
    // their height at the bottom edge.
    const int backW = m_treeBack.GetBitmapW(), backH = m_treeBack.GetBitmapH();
    // For example, a 40-px background keeps an 8-px foot, while a 10-px one keeps 5 px.
    const int foot = std::min(backH / 2, 8);
    const int top = H + T, bottom = client.bottom;
    // The body is drawn only when there is room above the foot.
    if (bottom - foot > top) {
        CRect body(0, 0, backW, backH - foot);
        m_treeBack.DrawStretch(dc, CRect(0, top, W, bottom - foot), body);
    }
    CRect tail(0, backH - foot, backW, backH);
    // When the client is shorter than the card plus the foot, the foot starts at the tree top
    // instead of overlapping the card.
    m_treeBack.DrawStretch(dc, CRect(0, std::max(top, bottom - foot), W, bottom), tail);
    return TRUE;
}

// The card text is drawn only while the left side is expanded, matching OnEraseBkgnd.
void WndMain::OnPaint() {
    CPaintDC dc(this);
    if (m_expanded) DrawCurrentUserInfo(&dc);
}

// Text lines start 10 px down and step kCardLineStep; without a login only one line is drawn.
void WndMain::DrawCurrentUserInfo(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int top = client.top;
    constexpr int cardLeft = kCardTextX - 10;
    if (m_avatar.IsValidate()) {
        // Scaled to the box when it arrived: painting only copies it.
        const CRect box(kAvatarBox);
        m_avatar.Draw(dc, CRect(box.left, top + box.top, box.right, top + box.bottom), 0, 0, SRCCOPY);
    }
    char line[160];
    int y = top + 10;
    if (!m_loggedIn) {
        m_font.DrawTextW(dc, HallGbk("未登录"), kCardTextX, UINT(y), RGB(0, 0, 0));
        return;
    }
    std::snprintf(line, sizeof line, "%s%u", HallGbk("用户ID: "), m_user.dwUserID);
    m_font.DrawTextW(dc, line, kCardTextX, UINT(y), RGB(0, 0, 0));
    y += kCardLineStep;
    // One extra zero byte ends the nickname even if the field fills its whole size.
    char nickname[sizeof m_user.szText1 + 1] = {};
    std::memcpy(nickname, m_user.szText1, sizeof m_user.szText1);
    std::snprintf(line, sizeof line, "%s%s", HallGbk("昵  称: "), nickname);
    m_font.DrawTextW(dc, line, kCardTextX, UINT(y), RGB(0, 0, 0));
    y += kCardLineStep;
    // The stored byte is offset by 5, so a byte of 7 gives member 2; a level mark is drawn only
    // for 1 to 8.
    const int member = int(m_user.byValue17) - 5;
    std::snprintf(line, sizeof line, "%s%s", HallGbk("会  员: "), GetMemberTypeName(member));
    m_font.DrawTextW(dc, line, kCardTextX, UINT(y), RGB(0, 0, 0));
    if (member >= 1 && member <= 8) UserLevel::DrawLevelChar(dc, cardLeft + 110, top + 45, member);
    y += kCardLineStep;
    // The wealth mark sits between the label and the amount.
    m_font.DrawTextW(dc, HallGbk("财富值:"), kCardTextX, UINT(y), RGB(0, 0, 0));
    m_wealth.Draw(dc, cardLeft + 55, top + 62);
    // The amount is placed after the wealth bitmap plus 3 px, at the same x offset as the bitmap.
    std::snprintf(line, sizeof line, "%s%s", FormatMoneyText(int(m_user.dwValue8)).c_str(), HallGbk("银子"));
    m_font.DrawTextW(dc, line, UINT(cardLeft + 55 + m_wealth.GetBitmapW() + 3), UINT(y), RGB(0, 0, 0));
    y += kCardLineStep;
    std::snprintf(line, sizeof line, "%s%d", HallGbk("魅力值: "), int(m_user.dwValue12));
    m_font.DrawTextW(dc, line, kCardTextX, UINT(y), RGB(0, 0, 0));
    // Passes the first four values in index order.
    UserLevel::DrawExpBar(dc, 35, top + 106, int(m_user.dwValues64[0]), int(m_user.dwValues64[1]),
                          int(m_user.dwValues64[2]), int(m_user.dwValues64[3]));
}

// A zero id is ignored. A second call while already logged in only replaces the data and repaints,
// and no new download starts.
void WndMain::LoginUser(NetCore2::MS_BaseUserData data) {
    if (data.dwUserID == 0) return;
    m_user = data;
    if (!m_loggedIn) {
        m_loggedIn = 1;
        if (m_expanded) m_buttons[ButtonIndex(IDC_BINDACCOUNT)].ShowWindow(SW_SHOW);
        if (!(m_user.byBit0 & 1)) {
            // Posted to itself as a failed download, so the stock-picture fallback in
            // OnAvatarDownloaderMsg handles it.
            PostMessage(WM_AVATAR_DOWNLOADMSG, DOWNLOAD_FAILED, 0);
        } else {
            std::string host, path;
            // When the URL cannot be split, no request is made and the card shows no avatar.
            if (SplitHostPath(GetHallConfig()->GetAvatarDownloadUrl(int(m_user.dwUserID)), host, path)) {
                // The downloader writes into an existing folder.
                CreateDirectoryA("avatar", nullptr);
                CreateDirectoryA("avatar\\user", nullptr);
                char target[64];
                std::snprintf(target, sizeof target, "avatar\\user\\%u.png", m_user.dwUserID);
                // The task is keyed by user id and reports to this window; LogoutUser deletes it
                // with the same key.
                Ostrel3::DownloadFile::Instance().Task_Append(m_user.dwUserID, host.c_str(), path.c_str(), target,
                                                              m_hWnd, WM_AVATAR_DOWNLOADMSG, false,
                                                              AVATAR_DOWNLOAD_MAX_SIZE);
            }
        }
    }
    Invalidate();
}

void WndMain::LogoutUser() {
    // Cancels a pending download while the id is still known; clearing the id afterwards makes a
    // late finish fail the check in OnAvatarDownloaderMsg.
    if (m_loggedIn && m_user.dwUserID) Ostrel3::DownloadFile::Instance().Task_Delete(m_user.dwUserID, m_hWnd);
    m_user.dwUserID = 0;
    m_loggedIn = 0;
    m_buttons[ButtonIndex(IDC_BINDACCOUNT)].ShowWindow(SW_HIDE);
    m_avatarLoader.ForgetAll();
    m_avatar.Release();
    Invalidate();
}

// Replaces the whole user data and rebuilds the experience tip from values 2 and 1.
void WndMain::ChangeUserExperienceLevel(NetCore2::MS_BaseUserData data) {
    if (data.dwUserID == 0) return;
    m_user = data;
    char text[128];
    std::snprintf(text, sizeof text, "%s%d%s%d]", HallGbk("您当前的经验["), int(m_user.dwValues64[2]),
                  HallGbk("] 下一级升级经验["), int(m_user.dwValues64[1]));
    m_experienceTip = platform::GbkToUtf16(text);
    CRect client;
    GetClientRect(&client);
    RECT tip = kExperienceTip;
    tip.top += client.top;
    tip.bottom += client.top;
    // The old tool with id 1 is removed first so that only one experience tool exists.
    if (m_tipAdded) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.hwnd = m_hWnd;
        info.uId = 1;
        m_toolTip.SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    m_tipAdded = m_toolTip.AddTool(this, m_experienceTip.c_str(), &tip, 1) != FALSE;
    Invalidate();
}

void WndMain::ChangeBtnBindAccount(int bind) {
    COD::CODNormalButton& button = m_buttons[ButtonIndex(IDC_BINDACCOUNT)];
    if (!button.GetSafeHwnd()) return;
    button.ChangeBitmap(bind ? "WinMain\\btn_accountbind.bmp" : "WinMain\\btn_releasebind.bmp", kKey);
}

// Refreshes whichever list the tree currently shows.
void WndMain::UpdateGameList(NetCore2::ServerDataList* list) {
    m_list = list;
    m_tree.SetServerList(list);
    if (m_serviceShown) m_tree.UpdateServiceList();
    else m_tree.UpdateGameList();
}

void WndMain::ClearList() {
    m_tree.ResetList();
    m_list = nullptr;
}

// Swaps the two buttons' picture variants and reloads the title in the card's current colour
// theme; ResizeFrame follows because the title height sets the tree top.
void WndMain::ShowGameList(bool service) {
    m_serviceShown = service;
    if (service) m_tree.UpdateServiceList();
    else m_tree.UpdateGameList();
    m_buttons[ButtonIndex(IDC_GAMELIST)].ChangeBitmap(service ? "WinMain\\btn_gamelist1.bmp"
                                                              : "WinMain\\btn_gamelist2.bmp", kKey);
    m_buttons[ButtonIndex(IDC_SERVICELIST)].ChangeBitmap(service ? "WinMain\\btn_servicelist2.bmp"
                                                                 : "WinMain\\btn_servicelist1.bmp", kKey);
    const char* title = service ? "WinMain\\treetitle_service.bmp" : "WinMain\\treetitle_game.bmp";
    m_title.Release();
    if (!m_title.Init(title, m_card.GetColorTheme(), kKey)) OutputLog("WndMain: load file <%s> failed!", title);
    ResizeFrame();
}

// Returns the scheme and host of the game client URL followed by "/", or an empty string when the
// URL cannot be split.
std::string WndMain::ServiceHost() const {
    std::string scheme, host, path;
    if (!SplitHttpUrl(GetHallConfig()->szUrlGameClient, scheme, host, path)) return std::string();
    return scheme + "://" + host + "/";
}

// The post is asynchronous; without a parent the request is dropped.
void WndMain::PostToFrame(WPARAM code, LPARAM value) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::PostMessageW(parent, WM_HALL_WNDMAINMSG, code, value);
}

BOOL WndMain::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HallConfig* config = GetHallConfig();
    char url[600];
    switch (id) {
    // The game and service buttons act only when they change the shown list.
    case IDC_GAMELIST:
        if (m_serviceShown) ShowGameList(false);
        return TRUE;
    case IDC_SERVICELIST:
        if (!m_serviceShown) ShowGameList(true);
        return TRUE;
    case IDC_BINDACCOUNT:
        PostToFrame(MAINPANE_ACCOUNT_BIND, 0);
        return TRUE;
    case IDC_SWITCH:
        // Toggling hides or shows the left side, flips the switch picture and relays out.
        m_expanded = !m_expanded;
        ShowLeftSide(m_expanded);
        m_buttons[ButtonIndex(IDC_SWITCH)].ChangeBitmap(
            m_expanded ? "common\\btn_switchleft.bmp" : "common\\btn_switchright.bmp", kKey);
        ResizeFrame();
        return TRUE;
    case IDC_AVATAR:
        Navigate(config->GetAvatarUrl().c_str());
        return TRUE;
    case IDC_THEME:
        PostToFrame(MAINPANE_COLOR_THEME, 0);
        return TRUE;
    case IDC_HISTORY:
        PostToFrame(MAINPANE_HISTORY, 0);
        return TRUE;
    case IDC_EXPMONEY:
        // Requires a logged-in user, since the URL carries the user id.
        if (!m_loggedIn) return TRUE;
        std::snprintf(url, sizeof url, "%sDegree/Default.aspx?UserID=%u&sortid=%d", ServiceHost().c_str(),
                      m_user.dwUserID, config->nDefaultSort);
        Navigate(url);
        return TRUE;
    case IDC_EXCHANGE:
    case IDC_PRESENT:
        // Also needs a registration server; the page name is chosen by which of the two buttons
        // was pressed.
        if (!m_loggedIn || !config->szRegServer[0]) return TRUE;
        std::snprintf(url, sizeof url, "http://%s/gamepoint/%s.aspx?sortid=%d", config->szRegServer,
                      id == IDC_EXCHANGE ? "Silver2Point" : "P2P", config->nDefaultSort);
        Navigate(url);
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

// The tree's value is passed to the frame unchanged; other codes are ignored.
LRESULT WndMain::OnTreeMainMsg(WPARAM code, LPARAM value) {
    if (code == TREEMAIN_ENTER_GAME) PostToFrame(MAINPANE_ENTER_GAME, value);
    else if (code == TREEMAIN_UPDATE_GAME) PostToFrame(MAINPANE_UPDATE_GAME, value);
    else if (code == TREEMAIN_NAVIGATE) Navigate(m_tree.GetNavigateUrl());
    return 0;
}

// The uploaded flag tells OnAvatarDecodedMsg whether a failure can still fall back. Decoding at
// the box size means painting only copies the picture.
void WndMain::LoadAvatar(const char* path, bool uploaded) {
    m_avatarUploaded = uploaded;
    const CRect box(kAvatarBox);
    m_avatarLoader.Request(m_hWnd, 0, path, AvatarFit::Stretch, box.Width(), box.Height());
}

LRESULT WndMain::OnAvatarDownloaderMsg(WPARAM code, LPARAM value) {
    char path[64];
    // A finished download carries the user id in value.
    if (code == DOWNLOAD_FINISHED && value > 0) {
        // Only the logged-in user's own download (a late one of an earlier
        // user is ignored).
        if (!m_loggedIn || uint32(value) != m_user.dwUserID) return 0;
        std::snprintf(path, sizeof path, "avatar\\user\\%u.png", uint32(value));
        LoadAvatar(path, true);
        return 0;
    }
    // Other status codes are ignored; failed or unknown ones load the stock picture numbered by
    // wValue18.
    if (code != DOWNLOAD_FAILED && code != Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS) return 0;
    if (!m_loggedIn) return 0;
    std::snprintf(path, sizeof path, "avatar\\%u.png", unsigned(m_user.wValue18));
    LoadAvatar(path, false);
    return 0;
}

LRESULT WndMain::OnAvatarDecodedMsg(WPARAM key, LPARAM number) {
    std::unique_ptr<AvatarPicture> picture;
    // Results the loader does not recognise, or ones arriving after logout, are dropped.
    if (!m_avatarLoader.Take(key, number, &picture) || !m_loggedIn) return 0;
    if (picture && m_avatar.LoadPixels(picture->pixels.data(), picture->width, picture->height)) {
        Invalidate();
        return 0;
    }
    // An uploaded picture refused or broken: the stock one instead.
    if (m_avatarUploaded) {
        char path[64];
        std::snprintf(path, sizeof path, "avatar\\%u.png", unsigned(m_user.wValue18));
        LoadAvatar(path, false);
        return 0;
    }
    m_avatar.Release();
    Invalidate();
    return 0;
}

// Only the four skin bitmaps are recoloured here before the repaint.
LRESULT WndMain::OnRenderThemeMsg(WPARAM theme, LPARAM) {
    for (COD::CODThemeBitmap* bitmap : {&m_card, &m_treeBack, &m_title, &m_separator})
        bitmap->RenderTheme(static_cast<DWORD>(theme));
    Invalidate();
    return 0;
}

BOOL WndMain::PreTranslateMessage(MSG* msg) {
    // Mouse messages are relayed so the experience tool tip can appear.
    if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}
