/*
 * Keeps one DlgPrivateChat per peer and routes private lines into them. The user's own request
 * (OnMyPrivateChat) and each queued incoming record (SomeOnePrivateChat, then OnIncoming) both
 * look up the peer with GetPDlgUserId. Each either raises the existing dialog or makes one through
 * OpenDialog, which owns it in m_dialogs. Reads of the client's user table and own record happen
 * under UserTableLock and copy what they need, so the rest runs without the lock. Incoming lines
 * are filtered and formatted here, then queued or shown depending on whether the dialog's page has
 * loaded.
 */
#include "PrivateChatList.h"

#include "DlgPrivateChat.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "UserTableLock.h"

#include "Base/ZDebug.h"
#include "controls/CODBBMsg.h"

#include "platform/Clock.h"
#include "platform/Lexmund.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFilterBuffer = 1024;

bool IsEnemy(const NetCore2::GS_MyData& me, uint32 id) {
    // A negative count is taken as 0 and a larger one is cut to MAX_ENEMIES, so the loop never
    // reads past dwEnemies.
    const int count = me.nEnemyCount < 0 ? 0 : std::min(me.nEnemyCount, NetCore2::MAX_ENEMIES);
    for (int i = 0; i < count; ++i)
        if (me.dwEnemies[i] == id) return true;
    return false;
}

}  // namespace

PrivateChatList::PrivateChatList(GameCreator* creator) : m_pCreator(creator) {}

PrivateChatList::~PrivateChatList() { ReleaseList(); }

NetCore2::GameServerClient* PrivateChatList::GetClient() const {
    return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
}

// This is a linear search; since a dialog is opened only after this lookup fails, each id has at
// most one.
int PrivateChatList::GetPDlgUserId(unsigned long userId, DlgPrivateChat** out) const {
    for (const auto& dialog : m_dialogs) {
        if (dialog->GetDestUserID() == userId) {
            if (out) *out = dialog.get();
            return 1;
        }
    }
    if (out) *out = nullptr;
    return 0;
}

SYSTEMTIME PrivateChatList::Now() const {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

void PrivateChatList::ShowMessage(const char* text) {
    COD::BBMessage(text, HallGbk("提示"), GetHallConfig()->dwThemeColor, 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

std::unique_ptr<DlgPrivateChat> PrivateChatList::MakeDialog() {
    return std::make_unique<DlgPrivateChat>(m_pCreator, CWnd::FromHandle(::GetDesktopWindow()), GetHallConfig()->dwThemeColor);
}

DlgPrivateChat* PrivateChatList::OpenDialog(const NetCore2::GS_UserData& peer, const char* pending) {
    std::unique_ptr<DlgPrivateChat> dialog = MakeDialog();
    // A null from an overriding MakeDialog opens nothing.
    if (!dialog) return nullptr;
    dialog->SetDestUser(&peer);
    // The line is queued before Create, so it waits for the page, which cannot be ready yet.
    if (pending) dialog->SetChatInfo(pending);
    // On failure the unique_ptr deletes the dialog, so nothing is kept.
    if (!dialog->Create(CWnd::FromHandle(::GetDesktopWindow()))) {
        Debug("PrivateChatList: the private chat with user %u cannot be opened", peer.dwUserID);
        return nullptr;
    }
    dialog->ShowWindow(SW_SHOW);
    // The dialog is kept only after creating and showing succeed.
    m_dialogs.push_back(std::move(dialog));
    return m_dialogs.back().get();
}

void PrivateChatList::OnMyPrivateChat(NetCore2::GS_UserData* peer) {
    NetCore2::GameServerClient* client = GetClient();
    if (!peer || !client) return;
    uint32 myId;
    {
        // The own id is read under the table lock and copied out.
        UserTableLock lock(client);
        myId = client->GetMyData().dwUserID;
    }
    if (peer->dwUserID == myId) {
        ShowMessage(HallGbk("嗨，和自己聊天可不行喔！！"));
        return;
    }
    DlgPrivateChat* dialog = nullptr;
    if (GetPDlgUserId(peer->dwUserID, &dialog)) {
        // A hidden dialog (after Esc) is shown again, then restored if minimised and brought to
        // the front.
        if (!dialog->IsWindowVisible()) dialog->ShowWindow(SW_SHOW);
        dialog->ShowWindow(SW_RESTORE);
        dialog->BringWindowToTop();
        return;
    }
    NetCore2::GS_UserData copy;
    {
        UserTableLock lock(client);
        // The record is copied under the lock before the dialog is made, so the dialog holds its
        // own copy.
        copy = *peer;
    }
    OpenDialog(copy, nullptr);
}

void PrivateChatList::SomeOnePrivateChat() {
    NetCore2::GameServerClient* client = GetClient();
    if (!client) return;
    // Each call returning 0 yields one record; the loop drains the queue and stops on any other
    // result.
    NetCore2::_GS_Private_Chat record;
    while (client->GetPrivateChatData(record) == 0) OnIncoming(*client, record);
}

void PrivateChatList::OnIncoming(NetCore2::GameServerClient& client, const NetCore2::_GS_Private_Chat& record) {
    const uint32 sender = record.dwSenderID;
    // A sender of 0 is dropped before the table is touched.
    if (sender == 0) return;
    NetCore2::GS_UserData peer;
    bool enemy;
    {
        UserTableLock lock(&client);
        const NetCore2::GS_UserData* found = client.FindUser(sender);
        if (!found) return;
        peer = *found;
        // The peer record and the enemy test are taken under one lock; the refusal flags are
        // tested after it is released.
        enemy = IsEnemy(client.GetMyData(), sender);
    }
    if (m_bRefuseAll || (enemy && m_bRefuseEnemies)) return;

    // The text from byte 11, bounded by its field whatever the record holds.
    const std::string text(record.szText, strnlen(record.szText, sizeof record.szText));
    char filtered[kFilterBuffer] = {};
    // The text is filtered into a zeroed 1024-byte buffer before formatting, which escapes the
    // name and text.
    Lexmund::Filtrate(filtered, sizeof filtered, text.c_str());
    char name[sizeof peer.szNickName + 1] = {};
    std::memcpy(name, peer.szNickName, sizeof peer.szNickName);

    const std::string line = DlgPrivateChat::FormatPeerLine(Now(), name, filtered);
    DlgPrivateChat* dialog = nullptr;
    // A known peer's dialog always gets the line; kMaxDialogs limits only new dialogs.
    if (GetPDlgUserId(sender, &dialog)) {
        if (!dialog->IsWindowVisible()) dialog->ShowWindow(SW_SHOW);
        dialog->FlashWindow(TRUE);
        // A page still loading shows the notice and the line when it is
        // ready; one that is ready shows them now.
        if (!dialog->IsPageReady()) {
            dialog->SetChatInfo(line.c_str());
            return;
        }
        // On a ready page the notice goes before every incoming line.
        dialog->AddWarningMessage();
        dialog->AddChatInfo(line.c_str());
        return;
    }
    // With 32 dialogs open, a line from a new peer is logged and dropped.
    if (m_dialogs.size() >= kMaxDialogs) {
        Debug("PrivateChatList: %u conversations open, a line from user %u dropped", unsigned(m_dialogs.size()), sender);
        return;
    }
    OpenDialog(peer, line.c_str());
}

void PrivateChatList::ReleaseList() {
    // Windows are destroyed before the objects are deleted; a dialog whose window never existed is
    // only deleted.
    for (auto& dialog : m_dialogs)
        if (dialog->GetSafeHwnd()) dialog->DestroyWindow();
    m_dialogs.clear();
}
