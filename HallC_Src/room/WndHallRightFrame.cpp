// The room window's right frame: every user of the room, the room chat
// and the prop buttons.
#include "WndHallRightFrame.h"

#include "DlgPropBugle.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "ListGameUserForHall.h"
#include "UserTableLock.h"
#include "WebChatWndForHall.h"

#include "platform/Handles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;

namespace {

constexpr DWORD kKey = 0xFF00FF;
constexpr uint16 kBugleProp = 3;
// The button face every prop button draws its prop's picture on.
const char* const kPropButton = "hall\\room\\btn_prop.bmp";
// Prop pictures by local index (the sale dialog's list).
const char* const kPropPictures[] = {"hall\\room\\prop\\speaker.bmp", "hall\\room\\prop\\dscore.bmp",
                                     "hall\\room\\prop\\amulet.bmp", "hall\\room\\prop\\rose.bmp",
                                     "hall\\room\\prop\\redbag.bmp"};
constexpr int kPictureInset = 3;


}  // namespace

// ---- prop buttons ----

void RoomPropButton::SetProp(uint16 prop, int local) {
    // Clears the earlier picture first, so a prop without a picture index (local outside 0 to 4)
    // leaves the button with no picture rather than the previous prop's one; DrawItem then draws
    // only the face and the count.
    m_wPropID = prop;
    m_nLocalID = local;
    m_picture.Release();
    if (local >= 0 && local < int(std::size(kPropPictures))) m_picture.Init(kPropPictures[local], 0);
}

// Gives -1 when there is no client, no prop has been set (id 0), or the prop manager marks the
// prop as time-limited; otherwise it gives the user's own count, read under the user-table lock.
int RoomPropButton::GetShownCount() const {
    GameServerClient* client = m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
    if (!client || !m_wPropID) return -1;
    PropCore::CPropManager* props = client->GetPropManagerLP();
    if (props && props->IsTimeProp(m_wPropID)) return -1;
    UserTableLock lock(client);
    return client->GetMyData().props.GetPropNum(m_wPropID);
}

// The kit's button is drawn first; then the picture and the count go over it on the parent's DC,
// inside the button's own placed rectangle.
void RoomPropButton::DrawItem(LPDRAWITEMSTRUCT item) {
    COD::CODNormalButton::DrawItem(item);
    CWnd* parent = GetParent();
    if (!parent || !parent->GetSafeHwnd()) return;
    // The face is drawn on the parent, where the kit's button draws its cell.
    CClientDC dc(parent);
    if (!dc.GetSafeHdc()) return;
    const CRect face(m_nPlaceX, m_nPlaceY, m_nPlaceX + m_nWidth, m_nPlaceY + m_nHeight);
    if (m_picture.IsValidate()) {
        // The prop's picture scaled onto the face.
        const int w = m_picture.GetBitmapW(), h = m_picture.GetBitmapH();
        // The picture goes into a memory bitmap of its own size and is then stretched into the
        // face shrunk by kPictureInset on every side. For example, a 34 by 34 face gives a 28 by
        // 28 target.
        CRect inner = face;
        inner.DeflateRect(kPictureInset, kPictureInset);
        CDC source;
        source.CreateCompatibleDC(&dc);
        CBitmap copy;
        copy.CreateCompatibleBitmap(&dc, w, h);
        const platform::SelectedObject selected(source.GetSafeHdc(), copy.GetSafeHandle());
        m_picture.Draw(&source, CRect(0, 0, w, h), 0, 0, SRCCOPY);
        dc.SetStretchBltMode(HALFTONE);
        dc.StretchBlt(inner.left, inner.top, inner.Width(), inner.Height(), &source, 0, 0, w, h, SRCCOPY);
    }
    // A count of 0 is still drawn; only -1 draws nothing. Sixteen characters hold any int.
    const int count = GetShownCount();
    if (count >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", count);
        COD::CODFont font;
        if (font.CreateFontW()) {
            // The count sits at the bottom right, 2 pixels in from the sides and 1 from the top
            // and bottom.
            CRect corner = face;
            corner.DeflateRect(2, 1);
            font.DrawTextA(&dc, text, corner, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, RGB(255, 255, 255));
        }
    }
}

// ---- the frame ----

WndHallRightFrame::WndHallRightFrame(GameCreator* creator) : WndRightFrame(creator) {}

// Destroying the window here also destroys the prop buttons' child windows before the m_props
// objects are freed.
WndHallRightFrame::~WndHallRightFrame() {
    if (GetSafeHwnd()) DestroyWindow();
}

ListGameUser* WndHallRightFrame::MakeUserList() { return new ListGameUserForHall(m_pCreator); }

WebChatWnd* WndHallRightFrame::MakeChatWnd() { return new WebChatWndForHall(m_pCreator); }

WebChatWndForHall* WndHallRightFrame::GetHallChat() const { return static_cast<WebChatWndForHall*>(m_pChatWnd); }

RoomPropButton* WndHallRightFrame::GetPropButton(int index) const {
    return index >= 0 && index < m_nPropCount ? m_props[index].get() : nullptr;
}

// The switch button's width plus the queue background bitmap's width.
int WndHallRightFrame::GetFrameWidth() { return GetSeparateWidth() + m_bmpQueueBack.GetBitmapW(); }

void WndHallRightFrame::SwitchChatSystem(int enable) {
    if (WebChatWndForHall* chat = GetHallChat(); chat && chat->GetSafeHwnd()) chat->SwitchChatSystem(enable);
}

// Props 2, 3, 4, 5 and 8 map to indexes into kPropPictures; props 6 and 7 and all others give -1
// and get no button. For example, prop 3 (the loudspeaker) maps to 0, which is the speaker
// picture.
int WndHallRightFrame::GetLocalPropID(uint16 prop) {
    switch (prop) {
    case 2: return 1;
    case 3: return 0;
    case 4: return 2;
    case 5: return 4;
    case 8: return 3;
    default: return -1;
    }
}

int WndHallRightFrame::OnCreate() {
    // The base builds the list and the chat first. A -1 from here fails WM_CREATE, so the window
    // is not created when a bitmap or the font cannot be loaded.
    if (WndRightFrame::OnCreate() == -1) return -1;
    const DWORD theme = GetTheme();
    if (!m_bmpQueueBack.Init("hall\\room\\queueback.bmp", theme, kKey)) return -1;
    if (!m_bmpPropBack.Init("hall\\room\\propback.bmp", theme, kKey)) return -1;
    if (!m_font.CreateFontW()) return -1;
    return 0;
}

void WndHallRightFrame::ShowChildren(bool show) {
    WndRightFrame::ShowChildren(show);
    for (int i = 0; i < m_nPropCount; ++i)
        if (m_props[i]->GetSafeHwnd()) m_props[i]->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void WndHallRightFrame::OnSize(int cx, int cy) {
    WndRightFrame::OnSize(cx, cy);
    // A collapsed frame lays out nothing here. The base has already stored half the height and
    // placed the switch button.
    if (!m_bShowRFrame) return;
    const int left = GetSeparateWidth();
    const int stripH = m_bmpPropBack.GetBitmapH();
    // The list above the middle, the prop strip under it, the chat below.
    const int listBottom = std::max(0, m_nHalfHeight - stripH);
    if (m_pUserList && m_pUserList->GetSafeHwnd()) m_pUserList->MoveWindow(left, 0, std::max(0, cx - left), listBottom);
    for (int i = 0; i < m_nPropCount; ++i) {
        RoomPropButton& button = *m_props[i];
        if (button.GetSafeHwnd())
            button.SetPlace(left + 4 + i * PROP_STEP, listBottom + std::max(0, (stripH - button.GetHeight()) / 2));
    }
    const int chatTop = listBottom + stripH;
    if (m_pChatWnd && m_pChatWnd->GetSafeHwnd())
        m_pChatWnd->MoveWindow(left, chatTop, std::max(0, cx - left), std::max(0, cy - chatTop));
}

void WndHallRightFrame::OnPaint(CDC* dc) {
    WndRightFrame::OnPaint(dc);
    if (!m_bShowRFrame) return;
    CRect client;
    GetClientRect(&client);
    const int left = GetSeparateWidth();
    const int stripH = m_bmpPropBack.GetBitmapH();
    // This must use the same top as OnSize, or the strip background would not lie behind the
    // buttons.
    const int top = std::max(0, m_nHalfHeight - stripH);
    m_bmpPropBack.DrawStretch(dc, CRect(left, top, client.right, top + stripH), CRect());
}

LRESULT WndHallRightFrame::OnRenderThemeMsg(DWORD theme) {
    m_bmpQueueBack.RenderTheme(theme);
    m_bmpPropBack.RenderTheme(theme);
    for (int i = 0; i < m_nPropCount; ++i)
        if (m_props[i]->GetSafeHwnd()) m_props[i]->SendMessage(WM_RENDERTHEME, theme, 0);
    // The base call comes last; it re-themes the switch, the list and the chat, and invalidates
    // the frame.
    return WndRightFrame::OnRenderThemeMsg(theme);
}

void WndHallRightFrame::RefreshPropBtn() {
    for (int i = 0; i < m_nPropCount; ++i)
        if (m_props[i]->GetSafeHwnd()) m_props[i]->Invalidate();
}

void WndHallRightFrame::BuildPropButtons() {
    GameServerClient* client = GetClient();
    PropCore::CPropManager* manager = client ? client->GetPropManagerLP() : nullptr;
    if (!manager) return;
    // Any earlier buttons are freed, which destroys their windows, before the row is built again.
    for (int i = 0; i < m_nPropCount; ++i) m_props[i].reset();
    m_nPropCount = 0;
    struct Found {
        uint16 id;
        std::string name;
    };
    std::vector<Found> found;
    {
        // The ids and names are copied while the prop info lock is held; the button windows are
        // made only after the lock is released.
        ZAutoLock lock(*manager->GetGamePropInfoLockLP());
        for (const auto& [id, record] : *manager->GetGamePropInfoMapLP()) {
            // Only props with a picture index are kept, in the map's order.
            if (id < 2 || id > 8 || GetLocalPropID(id) < 0) continue;
            found.push_back({id, ListGameUser::FieldText(record.szName, sizeof record.szName)});
        }
    }
    const DWORD theme = GetTheme();
    for (const Found& prop : found) {
        // At most PROP_BUTTONS buttons are made, with control ids running up from IDC_PROP_FIRST
        // in step with their index.
        if (m_nPropCount == PROP_BUTTONS) break;
        auto button = std::make_unique<RoomPropButton>(m_pCreator);
        button->SetProp(prop.id, GetLocalPropID(prop.id));
        if (!button->LoadButton(kPropButton, 0, 0, this, IDC_PROP_FIRST + UINT(m_nPropCount), theme, kKey,
                                m_bShowRFrame))
            break;
        if (!prop.name.empty()) button->SetToolTipText(prop.name.c_str());
        m_props[m_nPropCount++] = std::move(button);
    }
    CRect area;
    GetClientRect(&area);
    // New buttons have no place until OnSize runs, so the layout is redone when the window already
    // has a size.
    if (area.Width() >= 1 && area.Height() >= 1) OnSize(area.Width(), area.Height());
    Invalidate();
}

LRESULT WndHallRightFrame::OnPropInfoMsg(WPARAM code, LPARAM) {
    // Code 1 marks the props ready. Code 0 rebuilds the buttons only while they are not yet ready,
    // so once code 1 has come, later code 0 messages change nothing.
    if (code == 1) {
        m_bPropReady = true;
    } else if (code == 0 && !m_bPropReady) {
        BuildPropButtons();
    }
    return 0;
}

bool WndHallRightFrame::OnButton(UINT id) {
    // Ids outside the prop range return false, so WindowProc passes them on. A prop id with no
    // button is still taken, but nothing is sent.
    if (id < IDC_PROP_FIRST || id >= IDC_PROP_FIRST + PROP_BUTTONS) return false;
    RoomPropButton* button = GetPropButton(int(id - IDC_PROP_FIRST));
    if (m_bPropReady && button && button->GetPropID()) PostToParent(RFRAME_PROP, button->GetPropID());
    return true;
}

void WndHallRightFrame::OnBugle() {
    GameServerClient* client = GetClient();
    if (!m_bPropReady || !client || !client->GetPropManagerLP()) return;
    int owned;
    {
        UserTableLock lock(client);
        owned = client->GetMyData().props.GetPropNum(kBugleProp);
    }
    // With at least one loudspeaker, the dialog asks for the text. A cancel or an empty text sends
    // nothing.
    if (owned >= 1) {
        std::string text;
        if (!AskBugleText(owned, text) || text.empty()) return;
        // The line is shown when the server relays it; one that did not go
        // out is said so here rather than vanish with the closed dialog.
        const int32 result = client->GetPropClientLP()->SendLittleSpeakerData(text.c_str(), 0, 0, 0);
        // An invalid-argument result is reported as the length refusal; any other result except
        // ZOK gets the generic not-sent line.
        if (result == NetCore2::VARNICK_E_INVALIDARG)
            SysChat(DlgPropBugle::LengthRefusal().c_str(), 255, 0, 0);
        else if (result != ZOK)
            SysChat(HallGbk(WebChatWnd::kNotSentText), 255, 0, 0);
        return;
    }
    // None owned: the loudspeaker's prop button raises the purchase.
    for (int i = 0; i < m_nPropCount; ++i) {
        // The click goes through WM_COMMAND into OnButton, which posts RFRAME_PROP for the
        // loudspeaker to the parent. Readiness was already checked above.
        if (m_props[i]->GetPropID() == kBugleProp)
            SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROP_FIRST + UINT(i), BN_CLICKED),
                        reinterpret_cast<LPARAM>(m_props[i]->GetSafeHwnd()));
    }
}

bool WndHallRightFrame::AskBugleText(int owned, std::string& text) {
    DlgPropBugle dialog(static_cast<uint32>(owned), this, GetHallConfig()->dwThemeColor);
    // Any close other than OK leaves the text untouched and returns false.
    if (dialog.DoModal() != IDOK) return false;
    text = dialog.GetBugleMessage();
    return true;
}

void WndHallRightFrame::OnPageReady() {
    // The parent is told in every case; the notice below appears only in a wallet room with a
    // positive period and award.
    PostToParent(RFRAME_PAGE_READY, 0);
    GameServerClient* client = GetClient();
    if (!client) return;
    NetCore2::GameServerInfo info;
    client->CopyGameServerInfo(info);
    // The period is divided by 60 for the notice, so 1800 shows as 30.
    const int period = info.wValueG4, award = info.wValueG5;
    if (!info.IsWalletRoom() || period <= 0 || award <= 0) return;
    const auto& param = m_pCreator->GetParam();
    char line[256];
    std::snprintf(line, sizeof line, "%s%d%s%d%s%s", HallGbk("本房间每在线满"), period / 60, HallGbk("分钟，赠送"), award,
                  ListGameUser::FieldText(param.szMoneyName, sizeof param.szMoneyName).c_str(), HallGbk("奖励!"));
    SysChat(line, 255, 0, 0);
}

LRESULT WndHallRightFrame::OnChatWndMsg(WPARAM code, LPARAM value) {
    // Loudspeaker and page-ready codes stop here; the base handles the table and room chat codes.
    if (code == WebChatWnd::kCodeBugle) {
        OnBugle();
        return 0;
    }
    if (code == WebChatWnd::kCodePageReady) {
        OnPageReady();
        return 0;
    }
    return WndRightFrame::OnChatWndMsg(code, value);
}

LRESULT WndHallRightFrame::OnUserListMsg(WPARAM code, LPARAM value) {
    auto* user = reinterpret_cast<GS_UserData*>(value);
    if (code == USERLIST_OPEN_USER) {
        // An open-user request without a user is dropped and not posted.
        if (!user) return 0;
        GameServerClient* client = GetClient();
        if (client && m_pChatWnd && m_pChatWnd->GetSafeHwnd()) {
            std::string name;
            bool gameMaster;
            {
                UserTableLock lock(client);
                gameMaster = client->GetMyData().IsGM();
                name = ListGameUser::FieldText(user->szNickName, sizeof user->szNickName);
            }
            // Game masters address the user in the room chat.
            if (gameMaster) m_pChatWnd->SetDstUser(name.c_str());
        }
        // Posted whether or not the chat address was set.
        PostToParent(code, value);
        return 0;
    }
    // Only the codes above USERLIST_OPEN_USER up to USERLIST_GM_FREEZE reach the parent; all
    // others end here with 0.
    if (code > USERLIST_OPEN_USER && code <= USERLIST_GM_FREEZE) PostToParent(code, value);
    return 0;
}

LRESULT WndHallRightFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Prop info messages are taken before the base, which does not route them.
    if (message == WM_ROOM_PROPINFOMSG) return OnPropInfoMsg(wParam, lParam);
    return WndRightFrame::WindowProc(message, wParam, lParam);
}
