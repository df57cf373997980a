// The in-game right frame: the user card, its buttons, the own table's
// users and the table chat.
#include "WndGameRightFrame.h"

#include "Download/DownloadFile.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "UserTableLock.h"
#include "ListGameUserForGameWnd.h"
#include "UserLevel.h"
#include "WebChatWndForGame.h"
#include "WndGameHall.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;

namespace {

// Passed as the key argument to the card bitmap's Init and to each button's LoadButton.
constexpr DWORD kKey = 0xFF00FF;
constexpr COLORREF kBlack = 0x000000;
// COLORREF stores bytes as 0x00BBGGRR, so 0x0000FF is pure red; only the charm line uses it.
constexpr COLORREF kRed = 0x0000FF;

// One row per button. OnButton posts `code` and `value` to the parent, and `tip` goes through
// HallGbk before it becomes the tooltip.
struct ButtonDef {
    UINT id;
    const char* bitmap;
    const char* tip;  // UTF-8
    WPARAM code;
    LPARAM value;
};

// Strong box first: its picture and tip depend on the server (wallet).
const ButtonDef kButtons[WndGameRightFrame::BUTTONS] = {
    {WndGameRightFrame::IDC_STRONGBOX, "hall\\gameframe\\btn_strongbox.bmp", "我的保险柜", RFRAME_STRONGBOX, 0},
    {WndGameRightFrame::IDC_CONFIG, "hall\\gameframe\\btn_config.bmp", "游戏设置", RFRAME_CONFIG, 0},
    {WndGameRightFrame::IDC_HALL, "hall\\gameframe\\btn_hall.bmp", "切换至大厅", RFRAME_LOBBY, 0},
    {WndGameRightFrame::IDC_EXCHANGEJETTON, "hall\\gameframe\\btn_exchangejetton.bmp", "银子兑换游戏币",
     RFRAME_EXCHANGE_CHIPS, 0},
    {WndGameRightFrame::IDC_EXIT, "hall\\gameframe\\btn_exit.bmp", "离开房间", RFRAME_EXIT, 0},
    {WndGameRightFrame::IDC_ROSEEXCHANGE, "hall\\gameframe\\btn_roseexchange.bmp", "兑换我收到的玫瑰",
     RFRAME_ROSE_EXCHANGE, 8},
};
// The row just above the middle, left to right.
const UINT kRowOrder[] = {WndGameRightFrame::IDC_STRONGBOX, WndGameRightFrame::IDC_CONFIG,
                          WndGameRightFrame::IDC_EXCHANGEJETTON, WndGameRightFrame::IDC_HALL,
                          WndGameRightFrame::IDC_EXIT};
// The rose button is not in the row. It sits at this fixed offset from the card's left edge, over
// the card.
constexpr POINT kRoseButton = {187, 82};

// Linear search of kButtons that returns -1 for an id not in the table. Only OnButton checks for
// -1; the other callers index m_buttons with the result directly, so they must pass one of the six
// ids.
int IndexOf(UINT id) {
    for (int i = 0; i < WndGameRightFrame::BUTTONS; ++i)
        if (kButtons[i].id == id) return i;
    return -1;
}


// A null client or a missing server info counts as not a wallet room.
bool IsWallet(GameServerClient* client) {
    const NetCore2::GameServerInfo* info = client ? client->GetGameServerInfoLP() : nullptr;
    return info && info->IsWalletRoom();
}

}  // namespace

WndGameRightFrame::WndGameRightFrame(GameCreator* creator) : WndRightFrame(creator) {}

WndGameRightFrame::~WndGameRightFrame() {
    if (GetSafeHwnd()) DestroyWindow();
}

ListGameUser* WndGameRightFrame::MakeUserList() { return new ListGameUserForGameWnd(m_pCreator); }

WebChatWnd* WndGameRightFrame::MakeChatWnd() { return new WebChatWndForGame(m_pCreator); }

WebChatWndForGame* WndGameRightFrame::GetGameChat() const { return static_cast<WebChatWndForGame*>(m_pChatWnd); }

int WndGameRightFrame::GetFrameWidth() { return GetSeparateWidth() + m_bmpCard.GetBitmapW(); }

// Lists only users whose table equals the own table. While the own wRoomID is 0 the list stays
// empty, even for other users whose wRoomID is also 0.
bool WndGameRightFrame::ShowsUser(const GS_UserData& user) {
    GameServerClient* client = GetClient();
    if (!client) return false;
    const uint16 table = client->GetMyData().wRoomID;
    return table != 0 && user.wRoomID == table;
}

void WndGameRightFrame::UpdateUserList() { WndRightFrame::UpdateUserList(); }

// A line is taken only when GetRoomChatData returns 0; any other result, or no client, means
// nothing is waiting.
bool WndGameRightFrame::TakeChatLine(NetCore2::_GS_Hall_UserChat& line) {
    GameServerClient* client = GetClient();
    return client && client->GetRoomChatData(line) == 0;
}

void WndGameRightFrame::WatcherJingyan(int silence) {
    if (WebChatWndForGame* chat = GetGameChat()) chat->WatcherJingyan(silence);
}

// ---- the card ----

int WndGameRightFrame::LoadRes(DWORD theme) {
    // The card is loaded once. A failure returns 0, which makes OnCreate return -1.
    if (!m_bmpCard.IsValidate() && !m_bmpCard.Init("hall\\gameframe\\userinfo.bmp", theme, kKey)) return 0;
    // The wallet check happens at load time. Buttons that already exist are skipped below, so a
    // later call never swaps the strong box picture.
    const bool wallet = IsWallet(GetClient());
    for (int i = 0; i < BUTTONS; ++i) {
        if (m_buttons[i].GetSafeHwnd()) continue;
        const ButtonDef& def = kButtons[i];
        const char* bitmap = def.bitmap;
        const char* tip = def.tip;
        if (def.id == IDC_STRONGBOX && wallet) {
            bitmap = "hall\\gameframe\\btn_wallet.bmp";
            tip = "我的钱包";
        }
        // Created at (0, 0); OnSize places every button.
        if (!m_buttons[i].LoadButton(bitmap, 0, 0, this, def.id, theme, kKey, TRUE)) return 0;
        m_buttons[i].SetToolTipText(HallGbk(tip));
    }
    return 1;
}

bool WndGameRightFrame::IsScoreHidden() const {
    // The module's parameter block hides the score with its reserved word.
    return m_pCreator && m_pCreator->GetParam().dwReserved != 0;
}

// Repaints only the card's rectangle, without erasing it. Before the window exists this does
// nothing.
void WndGameRightFrame::InvalidateCard() {
    if (!GetSafeHwnd()) return;
    const int left = GetSeparateWidth();
    CRect card(left, 0, left + m_bmpCard.GetBitmapW(), m_bmpCard.GetBitmapH());
    InvalidateRect(&card, FALSE);
}

void WndGameRightFrame::UpdateShowUser(GS_UserData* user) {
    GameServerClient* client = GetClient();
    if (!user || !client) return;
    bool own;
    uint32 id;
    bool uploaded;
    {
        UserTableLock lock(client);
        // The guard skips self-assignment when called with &m_showUser. The copy and the reads
        // below happen under the table lock, and the locals carry the values past it.
        if (user != &m_showUser) m_showUser = *user;
        own = m_showUser.dwUserID == client->GetMyData().dwUserID;
        id = m_showUser.dwUserID;
        uploaded = m_showUser.byBase50 == 1;
    }
    // UpdateReceivedRose also refreshes m_showUser from the own record when the card is the own
    // one.
    UpdateReceivedRose();
    // The exchange button is shown only on the own card while the frame is shown.
    if (m_buttons[IndexOf(IDC_ROSEEXCHANGE)].GetSafeHwnd())
        m_buttons[IndexOf(IDC_ROSEEXCHANGE)].ShowWindow(own && m_bShowRFrame ? SW_SHOW : SW_HIDE);
    // The previous user's picture is dropped before the new one is asked for.
    m_avatar.Release();
    m_avatarLoader.ForgetAll();
    std::string host, path;
    const std::string address = GetHallConfig()->GetAvatarDownloadUrl(int(id));
    // The address splits at its first slash: "host/a/1.png" gives host "host" and path "/a/1.png".
    // The check `slash > 0` rejects an address that starts with '/'.
    const size_t slash = address.find('/');
    if (uploaded && id && slash != std::string::npos && slash > 0 && GetSafeHwnd()) {
        // Uploaded pictures live apart from the stock ones, so an id never
        // replaces a stock picture; the downloader writes into an existing folder.
        CreateDirectoryA("avatar", nullptr);
        CreateDirectoryA("avatar\\user", nullptr);
        char target[64];
        std::snprintf(target, sizeof target, "avatar\\user\\%u.png", id);
        // The task is keyed by the user id and reports to this window with WM_AVATAR_DOWNLOADMSG.
        // OnDestroy deletes it by the same id and window.
        Ostrel3::DownloadFile::Instance().Task_Append(id, address.substr(0, slash).c_str(),
                                                      address.substr(slash).c_str(), target, m_hWnd,
                                                      WM_AVATAR_DOWNLOADMSG, false, AVATAR_DOWNLOAD_MAX_SIZE);
    } else if (GetSafeHwnd()) {
        // Without an uploaded picture, a posted failure sends control through the same handler as
        // a failed download, which then loads the stock picture.
        PostMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FAILED, 0);
    }
    InvalidateCard();
}

// Remembers whether the request is for the uploaded picture, so OnAvatarDecodedMsg knows whether a
// stock fallback is still possible.
void WndGameRightFrame::LoadAvatar(const char* path, bool uploaded) {
    m_avatarUploaded = uploaded;
    // The card shows a box-sized part of the picture, unscaled.
    m_avatarLoader.Request(m_hWnd, 0, path, AvatarFit::Whole, 0, 0);
}

// For a finished download, `value` is the id the task was appended with.
LRESULT WndGameRightFrame::OnAvatarDownloaderMsg(WPARAM code, LPARAM value) {
    char path[64];
    if (code == Ostrel3::DownloadFile::DOWNLOAD_FINISHED) {
        // Only the shown user's picture (a late one of an earlier card is ignored).
        if (value <= 0 || uint32(value) != m_showUser.dwUserID) return 0;
        std::snprintf(path, sizeof path, "avatar\\user\\%u.png", uint32(value));
        LoadAvatar(path, true);
    } else if (code == Ostrel3::DownloadFile::DOWNLOAD_FAILED || code == Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS) {
        // The stock picture's number is the low 16 bits of dwBase60: 0x00030005 gives
        // avatar\5.png.
        std::snprintf(path, sizeof path, "avatar\\%u.png", unsigned(m_showUser.dwBase60 & 0xFFFF));
        LoadAvatar(path, false);
    }
    return 0;
}

LRESULT WndGameRightFrame::OnAvatarDecodedMsg(WPARAM key, LPARAM number) {
    std::unique_ptr<AvatarPicture> picture;
    // A message the loader does not hand a picture for is ignored.
    if (!m_avatarLoader.Take(key, number, &picture)) return 0;
    if (picture && m_avatar.LoadPixels(picture->pixels.data(), picture->width, picture->height)) {
        InvalidateCard();
    } else if (m_avatarUploaded) {
        // An uploaded picture refused or broken: the stock one instead.
        char path[64];
        std::snprintf(path, sizeof path, "avatar\\%u.png", unsigned(m_showUser.dwBase60 & 0xFFFF));
        // The fallback is requested with uploaded false, so a broken stock picture ends in the
        // branch below instead of looping.
        LoadAvatar(path, false);
    } else {
        // No usable picture at all: the card is drawn without an avatar.
        m_avatar.Release();
        InvalidateCard();
    }
    return 0;
}

void WndGameRightFrame::UpdateReceivedRose() {
    GameServerClient* client = GetClient();
    if (!client) return;
    {
        UserTableLock lock(client);
        const GS_UserData& own = client->GetMyData();
        // Keeps an own card in step with the own record's latest values.
        if (m_showUser.dwUserID == own.dwUserID) m_showUser = own;
        // Roses received (prop 9) less those exchanged (prop 8).
        m_nReceivedRose = std::max(0, int(own.props.GetPropNum(9)) - int(own.props.GetPropNum(8)));
    }
    COD::CODNormalButton& rose = m_buttons[IndexOf(IDC_ROSEEXCHANGE)];
    if (rose.GetSafeHwnd()) {
        char text[32];
        // The button text reads like "×3", with the sign converted by HallGbk.
        std::snprintf(text, sizeof text, "%s%d", HallGbk("×"), m_nReceivedRose);
        rose.SetBtnText(text);
    }
    InvalidateCard();
}

void WndGameRightFrame::UpdateUserExperience(GS_UserData* user) {
    // Ignores a null record, another user's record, and any record while no user is shown (id 0).
    if (!user || user->dwUserID != m_showUser.dwUserID || !m_showUser.dwUserID) return;
    {
        UserTableLock lock(GetClient());
        m_showUser = *user;
    }
    InvalidateCard();
}

void WndGameRightFrame::DrawUserInfo(CDC* dc) {
    const int left = GetSeparateWidth();
    m_bmpCard.Draw(dc, left, 0);
    // The background is always drawn. Text and avatar are skipped without a font, or when the id
    // is 0 or has its top bit set as an int32.
    if (!m_font.GetSafeHandle() || int32(m_showUser.dwUserID) <= 0) return;
    const GS_UserData& u = m_showUser;
    if (m_avatar.IsValidate()) {
        // The box shows the middle of the picture, 25 pixels above its
        // centre, clipped to the picture.
        const int boxW = AVATAR_BOX.right - AVATAR_BOX.left, boxH = AVATAR_BOX.bottom - AVATAR_BOX.top;
        const int w = m_avatar.GetBitmapW(), h = m_avatar.GetBitmapH();
        // The box is 73x85. A 120x160 picture gives srcX 23 and srcY (75/2)-25 = 12, and draws
        // 73x85. A 50x50 picture gives srcX 0 and srcY max(0, -17-25) = 0, draws 50x50, and is
        // centred 11 and 17 pixels into the box.
        const int srcX = std::max(0, (w - boxW) / 2), srcY = std::max(0, (h - boxH) / 2 - 25);
        const int drawW = std::min(boxW, w - srcX), drawH = std::min(boxH, h - srcY);
        if (drawW > 0 && drawH > 0) {
            const int x = left + AVATAR_BOX.left + (boxW - drawW) / 2, y = AVATAR_BOX.top + (boxH - drawH) / 2;
            m_avatar.Draw(dc, CRect(x, y, x + drawW, y + drawH), UINT(srcX), UINT(srcY), SRCCOPY);
        }
    }
    const auto& param = m_pCreator->GetParam();
    // The money name comes from a fixed-size field of the module's parameter block.
    const std::string moneyName = ListGameUser::FieldText(param.szMoneyName, sizeof param.szMoneyName);
    char line[160];
    // Draws whatever `line` holds at that moment, at x measured from the card's left edge.
    auto text = [&](int x, int y, COLORREF colour) { m_font.DrawTextW(dc, line, UINT(left + x), UINT(y), colour); };
    std::snprintf(line, sizeof line, "%s%u", HallGbk("用户ID: "), u.dwUserID);
    text(103, 12, kBlack);
    std::snprintf(line, sizeof line, "%s%s", HallGbk("昵  称: "), ListGameUser::FieldText(u.szNickName, sizeof u.szNickName).c_str());
    text(103, 30, kBlack);
    std::snprintf(line, sizeof line, "%s%s", HallGbk("会  员: "), GetMemberTypeName(u.MemberLevel()));
    text(103, 48, kBlack);
    // The level glyph is drawn only for member levels 1 to 8.
    if (u.MemberLevel() >= 1 && u.MemberLevel() <= 8) UserLevel::DrawLevelChar(dc, left + 190, 46, u.MemberLevel());
    std::snprintf(line, sizeof line, "%s: %d", moneyName.c_str(), u.nMoney);
    text(103, 66, kBlack);
    std::snprintf(line, sizeof line, "%s%u", HallGbk("魅力值: "), u.dwCharm);
    text(103, 84, kRed);
    UserLevel::DrawExpBar(dc, left + 20, 106, 0, u.wExp2, u.wExp1, u.Level());
    // With the score shown, score, wins and losses sit at 21, 123 and 187. With it hidden, wins
    // and losses move to 21 and 123.
    int x = 21;
    if (!IsScoreHidden()) {
        std::snprintf(line, sizeof line, "%s%d", HallGbk("积分: "), u.nScore);
        text(21, 130, kBlack);
        x = 123;
    }
    std::snprintf(line, sizeof line, "%s%d", HallGbk("赢: "), u.nWins);
    text(x, 130, kBlack);
    std::snprintf(line, sizeof line, "%s%d", HallGbk("输: "), u.nLosses);
    text(x == 21 ? 123 : 187, 130, kBlack);
}

// ---- window ----

int WndGameRightFrame::OnCreate() {
    // Any failed step returns -1, which aborts creation.
    if (WndRightFrame::OnCreate() == -1) return -1;
    if (!LoadRes(GetTheme())) return -1;
    if (!m_font.CreateFontW()) return -1;
    // The card starts on the own user, before the roses are counted.
    if (GameServerClient* client = GetClient()) UpdateShowUser(&client->GetMyData());
    UpdateReceivedRose();
    return 0;
}

void WndGameRightFrame::OnDestroy() {
    // Cancels the shown user's download, keyed by the same id and window that Task_Append used.
    if (m_showUser.dwUserID && GetSafeHwnd()) Ostrel3::DownloadFile::Instance().Task_Delete(m_showUser.dwUserID, m_hWnd);
    WndRightFrame::OnDestroy();
}

void WndGameRightFrame::ShowChildren(bool show) {
    WndRightFrame::ShowChildren(show);
    GameServerClient* client = GetClient();
    // The rose button stays hidden unless the card shows the own user, just as in UpdateShowUser.
    const bool own = client && m_showUser.dwUserID == client->GetMyData().dwUserID;
    for (int i = 0; i < BUTTONS; ++i) {
        if (!m_buttons[i].GetSafeHwnd()) continue;
        const bool visible = show && (kButtons[i].id != IDC_ROSEEXCHANGE || own);
        m_buttons[i].ShowWindow(visible ? SW_SHOW : SW_HIDE);
    }
}

void WndGameRightFrame::OnSize(int cx, int cy) {
    WndRightFrame::OnSize(cx, cy);
    if (!m_bShowRFrame) return;
    const int left = GetSeparateWidth();
    const int cardH = m_bmpCard.GetBitmapH();
    const int buttonH = m_buttons[0].GetHeight();
    // The row sits just above the middle but never over the card. A card 150 high, middle 300 and
    // buttons 24 high give 276; a middle of 160 gives max(150, 136) = 150.
    const int rowY = std::max(cardH, m_nHalfHeight - buttonH);
    int x = left + 2;
    // Buttons follow kRowOrder from left + 2, each placed at the previous one's right edge.
    for (UINT id : kRowOrder) {
        COD::CODNormalButton& button = m_buttons[IndexOf(id)];
        if (!button.GetSafeHwnd()) continue;
        button.SetPlace(x, rowY);
        x += button.GetWidth();
    }
    COD::CODNormalButton& rose = m_buttons[IndexOf(IDC_ROSEEXCHANGE)];
    if (rose.GetSafeHwnd()) rose.SetPlace(left + kRoseButton.x, kRoseButton.y);
    // The list between the card and the button row, the chat below the middle.
    if (m_pUserList && m_pUserList->GetSafeHwnd())
        m_pUserList->MoveWindow(left + 2, cardH, std::max(0, cx - left - 2), std::max(0, rowY - cardH));
    // The list fills the space from the card's bottom to the row's top, and the chat fills from
    // the middle to the bottom. Widths and heights are clamped at 0 when the window is small.
    if (m_pChatWnd && m_pChatWnd->GetSafeHwnd())
        m_pChatWnd->MoveWindow(left, m_nHalfHeight, std::max(0, cx - left), std::max(0, cy - m_nHalfHeight));
}

void WndGameRightFrame::OnPaint(CDC* dc) {
    // The base paints first so the card is drawn over it.
    WndRightFrame::OnPaint(dc);
    if (m_bShowRFrame) DrawUserInfo(dc);
}

LRESULT WndGameRightFrame::OnRenderThemeMsg(DWORD theme) {
    m_bmpCard.RenderTheme(theme);
    // The theme reaches the card and each created button before the base handles it.
    for (COD::CODNormalButton& button : m_buttons)
        if (button.GetSafeHwnd()) button.SendMessage(WM_RENDERTHEME, theme, 0);
    return WndRightFrame::OnRenderThemeMsg(theme);
}

bool WndGameRightFrame::OnButton(UINT id) {
    const int index = IndexOf(id);
    // Returns false for an id outside the table.
    if (index < 0) return false;
    // Posts the row's code and value: 8 for the rose exchange, 0 for the others.
    PostToParent(kButtons[index].code, kButtons[index].value);
    return true;
}

LRESULT WndGameRightFrame::OnChatWndMsg(WPARAM code, LPARAM value) {
    // Once the chat page is ready, a server whose dwValueG3 has bit 0x02 set gets a notice with
    // wValueG1 and the money name. Other codes go to the base.
    if (code == WebChatWnd::kCodePageReady) {
        GameServerClient* client = GetClient();
        if (!client) return 0;
        NetCore2::GameServerInfo info;
        client->CopyGameServerInfo(info);
        if (info.dwValueG3 & 0x02) {
            const auto& param = m_pCreator->GetParam();
            char line[256];
            std::snprintf(line, sizeof line, "%s%d%s%s", HallGbk("【提示】本服务器每局将获得"), int(info.wValueG1),
                          ListGameUser::FieldText(param.szMoneyName, sizeof param.szMoneyName).c_str(), HallGbk("奖励!"));
            InnerChat(line, 255, 0, 0);
        }
        return 0;
    }
    return WndRightFrame::OnChatWndMsg(code, value);
}

LRESULT WndGameRightFrame::OnUserListMsg(WPARAM code, LPARAM value) {
    // `value` carries a user record pointer for each code; only USERLIST_OPEN_USER reads it here.
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (code == USERLIST_OPEN_USER) {
        if (!user) return 0;
        UpdateShowUser(user);
        if (m_pChatWnd && m_pChatWnd->GetSafeHwnd()) {
            std::string name;
            {
                // The nickname is read under the table lock, like the other reads of user records
                // in this file.
                UserTableLock lock(GetClient());
                name = ListGameUser::FieldText(user->szNickName, sizeof user->szNickName);
            }
            m_pChatWnd->SetDstUser(name.c_str());
        }
        return 0;
    }
    // The KICK to PRESENT_REDBAG check is an inclusive range, so it depends on the order of those
    // codes.
    const bool relayed = code == USERLIST_MY_FRIEND || code == USERLIST_MY_ENEMY ||
                         (code >= USERLIST_KICK && code <= USERLIST_PRESENT_REDBAG);
    if (!relayed) return 0;
    // The room window carries these out.
    WndGameHall* room = m_pCreator ? m_pCreator->GetWndHall() : nullptr;
    // The room window handles these later, from its own message queue.
    if (room && room->GetSafeHwnd()) room->PostMessage(WM_ROOM_RIGHTFRAMEMSG, code, value);
    return 0;
}

// The two avatar messages are handled here; every other message goes to the base.
LRESULT WndGameRightFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_AVATAR_DOWNLOADMSG) return OnAvatarDownloaderMsg(wParam, lParam);
    if (message == WM_AVATAR_DECODEDMSG) return OnAvatarDecodedMsg(wParam, lParam);
    return WndRightFrame::WindowProc(message, wParam, lParam);
}
