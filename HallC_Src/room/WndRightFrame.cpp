// What both right frames share: the list, the chat panel, the switch
// button, collapsing, user sync and the chat queues.
#include "WndRightFrame.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "UserChangeApply.h"
#include "UserTableLock.h"
#include "WebChatWnd.h"
#include "platform/Lexmund.h"

#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;

namespace {

constexpr DWORD kKey = 0xFF00FF;
const char* const kSwitchRight = "common\\btn_switchright.bmp";
const char* const kSwitchLeft = "common\\btn_switchleft.bmp";


}  // namespace

WndRightFrame::WndRightFrame(GameCreator* creator) : m_pCreator(creator) {}

// The list and the chat are plain heap objects made in OnCreate; they are deleted after the
// window, and their child windows, are gone.
WndRightFrame::~WndRightFrame() {
    if (GetSafeHwnd()) DestroyWindow();
    delete m_pUserList;
    delete m_pChatWnd;
}

GameServerClient* WndRightFrame::GetClient() const { return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr; }

DWORD WndRightFrame::GetTheme() const { return GetHallConfig()->dwThemeColor; }

void WndRightFrame::PostToParent(WPARAM code, LPARAM value) {
    CWnd* parent = GetParent();
    // Posting is asynchronous; with no parent window the code is dropped.
    if (parent && parent->GetSafeHwnd()) parent->PostMessage(WM_ROOM_RIGHTFRAMEMSG, code, value);
}

// ---- users ----

bool WndRightFrame::Listed(const GS_UserData& user) {
    GameServerClient* client = GetClient();
    // The own user is always listed; ShowsUser decides for everyone else.
    if (client && user.dwUserID == client->GetMyData().dwUserID) return true;
    return ShowsUser(user);
}

void WndRightFrame::AddUser(GS_UserData* user) {
    if (!user || !m_pUserList) return;
    UserTableLock lock(GetClient());
    if (!Listed(*user)) return;
    // An add for a user the frame does not show is skipped.
    m_pUserList->UserOpertion(user, USER_OPERATION_ADD);
}

void WndRightFrame::ModUser(GS_UserData* user) {
    if (!user || !m_pUserList) return;
    UserTableLock lock(GetClient());
    // A user who left what this frame shows leaves the list.
    const bool shown = Listed(*user);
    m_pUserList->UserOpertion(user, shown ? USER_OPERATION_CHANGE : USER_OPERATION_DELETE);
}

void WndRightFrame::DelUser(GS_UserData* user) {
    if (!user || !m_pUserList) return;
    UserTableLock lock(GetClient());
    // A delete is sent without checking Listed, so a user who was never listed is passed too.
    m_pUserList->UserOpertion(user, USER_OPERATION_DELETE);
}

void WndRightFrame::ApplyUserChanges(const NetCore2::UserChangeBatch& batch) {
    GameServerClient* client = GetClient();
    // Changes are ignored until the list window exists. A whole-table batch rebuilds the list;
    // otherwise departures delete and every other change goes through ModUser, which may also
    // delete.
    if (!client || !m_pUserList || !m_pUserList->GetSafeHwnd()) return;
    if (batch.whole) {
        UpdateUserList();
        return;
    }
    ApplyUserChangeBatch(
        *client, batch, [&](GS_UserData* gone) { DelUser(gone); },
        [&](GS_UserData* user, const NetCore2::UserChange&) { ModUser(user); });
}

void WndRightFrame::UpdateUserList(GS_UserData* user) { ModUser(user); }

void WndRightFrame::UpdateUserList() {
    if (!m_pUserList || !m_pUserList->GetSafeHwnd()) return;
    // The list is cleared even when there is no client, leaving it empty.
    m_pUserList->DeleteAllItems();
    GameServerClient* client = GetClient();
    if (!client) return;
    UserTableLock lock(client);
    GS_UserData& own = client->GetMyData();
    m_pUserList->UserOpertion(&own, USER_OPERATION_APPEND);
    void* at = nullptr;
    // GetUser fills the user and advances the opaque cursor; the first call starts from null, and
    // the loop stops when the cursor comes back null.
    do {
        GS_UserData* user = nullptr;
        client->GetUser(user, at);
        // The own user is listed once, from the own record.
        if (user && user->dwUserID != own.dwUserID && Listed(*user))
            m_pUserList->UserOpertion(user, USER_OPERATION_APPEND);
    } while (at);
    // Sorted once, after all appends.
    m_pUserList->SortList();
}

void WndRightFrame::SortUserList() {
    if (m_pUserList && m_pUserList->GetSafeHwnd()) m_pUserList->SortList();
}

void WndRightFrame::ChangeColumnMoneyName(const char* name) {
    if (m_pUserList) m_pUserList->ChangeColumnMoneyName(name);
}

// ---- chat ----

void WndRightFrame::SysChat(const char* text, BYTE red, BYTE green, BYTE blue) {
    // Null or empty text, or a missing chat window, shows nothing.
    if (!text || !*text || !m_pChatWnd || !m_pChatWnd->GetSafeHwnd()) return;
    m_pChatWnd->AddChatData(text, red, green, blue, ChatHtml::SystemSpeakerName());
}

void WndRightFrame::InnerChat(const char* text, BYTE red, BYTE green, BYTE blue) {
    if (!text || !*text || !m_pChatWnd || !m_pChatWnd->GetSafeHwnd()) return;
    m_pChatWnd->AddChatData(text, red, green, blue, static_cast<const char*>(nullptr));
}

bool WndRightFrame::TakeChatLine(NetCore2::_GS_Hall_UserChat& line) {
    GameServerClient* client = GetClient();
    // True while the client's chat queue still gives a line (result 0).
    return client && client->GetChatData(line) == 0;
}

void WndRightFrame::UpdateChatList() {
    GameServerClient* client = GetClient();
    if (!client) return;
    NetCore2::_GS_Hall_UserChat line{};
    while (TakeChatLine(line)) {
        // The last byte is forced to a terminator, so the text is bounded even when the server
        // filled the whole field.
        line.szText[sizeof line.szText - 1] = '\0';
        // Lines with user id 0 have no speaker and are shown in red with no name.
        if (line.dwUserID == 0) {
            InnerChat(line.szText, 255, 0, 0);
            continue;
        }
        // Without the chat window, speaker lines are still taken from the queue and dropped.
        if (!m_pChatWnd || !m_pChatWnd->GetSafeHwnd()) continue;
        std::string name;
        bool gameMaster = false;
        {
            UserTableLock lock(client);
            const DWORD id = line.dwUserID;
            // The user's own line came back from the server: the chat
            // panel showed it already when it was sent.
            if (id == client->GetMyData().dwUserID) continue;
            GS_UserData* speaker = client->FindUser(id);
            // Lines from users no longer in the table are dropped.
            if (!speaker) continue;
            name = ListGameUser::FieldText(speaker->szNickName, sizeof speaker->szNickName);
            gameMaster = speaker->IsGM();
        }
        // A game master's line is shown unfiltered in a fixed colour; other lines go through
        // Lexmund::Filtrate into a 1024-byte buffer and keep the sender's colour.
        if (gameMaster) {
            m_pChatWnd->AddChatData(line.szText, 15, 126, 0, ChatHtml::Speaker::GameMaster(name));
        } else {
            char filtered[1024];
            Lexmund::Filtrate(filtered, sizeof filtered, line.szText);
            m_pChatWnd->AddChatData(filtered, line.byRed, line.byGreen, line.byBlue, name.c_str());
        }
    }
}

void WndRightFrame::UpdateBugleMsg() {
    GameServerClient* client = GetClient();
    if (!client || !m_pChatWnd || !m_pChatWnd->GetSafeHwnd()) return;
    PropCore::_Prop_Use_LittleSpeaker head{};
    // One loudspeaker message is read per call; a nonzero result means none was read.
    if (client->GetPropClientLP()->ReadLittleSpeaker(head) != 0) return;
    std::string name;
    {
        UserTableLock lock(client);
        DWORD id = head.dwSenderID;
        GS_UserData* sender = id == client->GetMyData().dwUserID ? &client->GetMyData() : client->FindUser(id);
        // An unknown sender leaves the name empty, but the message is still shown.
        if (sender) name = ListGameUser::FieldText(sender->szNickName, sizeof sender->szNickName);
    }
    char filtered[1024];
    Lexmund::Filtrate(filtered, sizeof filtered, ListGameUser::FieldText(head.szText, sizeof head.szText).c_str());
    m_pChatWnd->AddChatData(filtered, 0, 128, 255, ChatHtml::Speaker::Bugle(name));
}

LRESULT WndRightFrame::ChatAnswer(int32 result) {
    // ZOK means sent; an invalid argument is reported as too long; every other result is reported
    // as not sent.
    if (result == ZOK) return WebChatWnd::kChatSent;
    return result == NetCore2::VARNICK_E_INVALIDARG ? WebChatWnd::kChatTooLong : WebChatWnd::kChatNotSent;
}

LRESULT WndRightFrame::OnChatWndMsg(WPARAM code, LPARAM) {
    // Codes other than table and room chat are not handled here and return 0.
    if (code != WebChatWnd::kCodeTableChat && code != WebChatWnd::kCodeRoomChat) return 0;
    GameServerClient* client = GetClient();
    if (!client || !m_pChatWnd) return WebChatWnd::kChatNotSent;
    const char* text = m_pChatWnd->GetInputChat();
    const COLORREF colour = m_pChatWnd->GetChatColor();
    int32 result = ZFAIL;
    if (code == WebChatWnd::kCodeTableChat) {
        // Table chat needs the game module; without one the result stays ZFAIL and is reported as
        // not sent.
        if (NetCore2::GSC_GameModule* game = client->GetGameModule())
            result = game->SendChatData(text, GetRValue(colour), GetGValue(colour), GetBValue(colour));
    } else {
        result = client->SendChatData(text, GetRValue(colour), GetGValue(colour), GetBValue(colour));
    }
    return ChatAnswer(result);
}

// ---- window ----

int WndRightFrame::LoadListRes(DWORD theme) {
    // Each resource is loaded only when missing, so OnCreate can run again on a remade window. The
    // switch picture follows the current shown state.
    if (!m_btnSwitch.GetSafeHwnd()) {
        if (!m_btnSwitch.LoadButton(m_bShowRFrame ? kSwitchRight : kSwitchLeft, 0, 0, this, IDC_SWITCH, theme, kKey,
                                    TRUE))
            return 0;
    }
    if (!m_bmpSeparate.IsValidate() && !m_bmpSeparate.Init("common\\separate.bmp", theme, kKey)) return 0;
    if (!m_bmpListBack.IsValidate() && !m_bmpListBack.Init("hall\\room\\listback.bmp", theme, kKey)) return 0;
    return 1;
}

int WndRightFrame::GetFrameWidth() { return 0; }

// The separator strip is as wide as the switch button.
int WndRightFrame::GetSeparateWidth() { return m_btnSwitch.GetWidth(); }

void WndRightFrame::ShowChildren(bool show) {
    const int how = show ? SW_SHOW : SW_HIDE;
    if (m_pUserList && m_pUserList->GetSafeHwnd()) m_pUserList->ShowWindow(how);
    if (m_pChatWnd && m_pChatWnd->GetSafeHwnd()) m_pChatWnd->ShowWindow(how);
}

void WndRightFrame::OnBtnSwitchRFrame() {
    // Flipping the flag comes first, so the parent's layout post, the show state and the picture
    // all use the new state.
    m_bShowRFrame = !m_bShowRFrame;
    PostToParent(RFRAME_LAYOUT, 0);
    ShowChildren(m_bShowRFrame != 0);
    m_btnSwitch.ChangeBitmap(m_bShowRFrame ? kSwitchRight : kSwitchLeft, kKey);
    Invalidate();
}

int WndRightFrame::OnCreate() {
    const DWORD theme = GetTheme();
    if (!LoadListRes(theme)) return -1;
    // A frame whose window is made again (the in-game frame keeps its right
    // frame from one seat to the next) makes its list and chat again: those
    // of its last window went with that window, and are freed here.
    delete m_pUserList;
    m_pUserList = nullptr;
    delete m_pChatWnd;
    m_pChatWnd = nullptr;
    // The factories are virtual, so each frame picks its own list and chat. Both are made with an
    // empty rectangle and placed later by the sizes set in OnSize.
    m_pUserList = MakeUserList();
    const RECT none{0, 0, 0, 0};
    if (!m_pUserList ||
        !m_pUserList->CreateList("common\\listhead.bmp", "common\\listarrow.bmp",
                                 WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, none, this,
                                 IDC_USERLIST, theme))
        return -1;
    m_pChatWnd = MakeChatWnd();
    if (!m_pChatWnd || !m_pChatWnd->Create(nullptr, u"WebChatWindow", WS_CHILD | WS_VISIBLE, none, this, IDC_CHATWND))
        return -1;
    return 0;
}

void WndRightFrame::OnDestroy() {
    // Items are cleared while the list window still exists.
    if (m_pUserList && m_pUserList->GetSafeHwnd()) m_pUserList->DeleteAllItems();
}

void WndRightFrame::OnSize(int cx, int cy) {
    // m_nHalfHeight is what the derived frames split the list and chat on. The switch is centred
    // vertically; for example, cy 500 with a 60-pixel button puts it at y 220.
    m_nHalfHeight = cy / 2;
    if (m_btnSwitch.GetSafeHwnd()) m_btnSwitch.SetPlace(0, (cy - m_btnSwitch.GetHeight()) / 2);
}

void WndRightFrame::OnPaint(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // The separator runs down the left edge behind the switch button.
    m_bmpSeparate.DrawStretch(dc, CRect(0, 0, GetSeparateWidth(), client.bottom), CRect());
    // The separator and the list background together cover the whole client area, which is why
    // WM_ERASEBKGND can skip erasing.
    m_bmpListBack.DrawStretch(dc, CRect(GetSeparateWidth(), 0, client.right, client.bottom), CRect());
}

LRESULT WndRightFrame::OnRenderThemeMsg(DWORD theme) {
    m_bmpSeparate.RenderTheme(theme);
    m_bmpListBack.RenderTheme(theme);
    // The list and chat pointers are null before OnCreate; null or windowless children are
    // skipped.
    for (CWnd* child : {static_cast<CWnd*>(&m_btnSwitch), static_cast<CWnd*>(m_pUserList),
                        static_cast<CWnd*>(m_pChatWnd)}) {
        if (child && child->GetSafeHwnd()) child->SendMessage(WM_RENDERTHEME, theme, 0);
    }
    Invalidate();
    return 0;
}

LRESULT WndRightFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The default creation runs first; a -1 from OnCreate then fails the window's creation.
        if (CWnd::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE: {
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        // Zero sizes, such as those sent when the window is minimized, are ignored so the layout
        // is kept.
        if (cx >= 1 && cy >= 1) OnSize(cx, cy);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        CPaintDC dc(this);
        OnPaint(&dc);
        return 0;
    }
    case WM_COMMAND:
        // The switch button is handled here; other clicks go to OnButton, and anything it does not
        // take falls through to the default procedure.
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDC_SWITCH) {
                OnBtnSwitchRFrame();
                return 0;
            }
            if (OnButton(LOWORD(wParam))) return 0;
        }
        break;
    case WM_ROOM_CHATWNDMSG:
        return OnChatWndMsg(wParam, lParam);
    case WM_ROOM_USERLISTMSG:
        return OnUserListMsg(wParam, lParam);
    case WM_RENDERTHEME:
        return OnRenderThemeMsg(static_cast<DWORD>(wParam));
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
