// PrivateChatList: the room window's private conversations, at most one
// dialog (DlgPrivateChat) per peer user id. The room calls
// OnMyPrivateChat when the user picks "talk to" on a room user, and
// SomeOnePrivateChat on the game-server event EV_GS_PRIVATECHAT (a private line
// was queued); lines from others pass the refusal rules first.
//
// Incoming lines are dropped when the sender id is 0, the sender is not in
// the room's user table, the refuse-all flag is set, or the sender is on
// the own black list while the refuse-enemies flag is set. A line from a
// new peer opens a dialog only while fewer than kMaxDialogs are open, so a
// flood from many accounts cannot open windows without end (dropped lines
// are logged).
#pragma once

#include "platform/Types.h"

#include <memory>
#include <vector>

class GameCreator;
class DlgPrivateChat;

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
struct _GS_Private_Chat;
}  // namespace NetCore2

class PrivateChatList {
public:
    // Conversations that an incoming line may open.
    static constexpr size_t kMaxDialogs = 32;

    // Empty list; both refusal flags set.
    explicit PrivateChatList(GameCreator* creator);
    // Destroys every dialog (ReleaseList).
    virtual ~PrivateChatList();
    PrivateChatList(const PrivateChatList&) = delete;
    PrivateChatList& operator=(const PrivateChatList&) = delete;

    // The room's preferences "不接受其他玩家的私聊消息" and
    // "不显示在黑名单中的玩家的私聊消息".
    void SetRefuseAll(int refuse) { m_bRefuseAll = refuse; }
    void SetRefuseEnemies(int refuse) { m_bRefuseEnemies = refuse; }
    int GetRefuseAll() const { return m_bRefuseAll; }
    int GetRefuseEnemies() const { return m_bRefuseEnemies; }

    // The creator's game-server client; null without creator or client.
    NetCore2::GameServerClient* GetClient() const;
    // 1 and the dialog when one for `userId` is open, else 0 (out null).
    int GetPDlgUserId(unsigned long userId, DlgPrivateChat** out) const;
    // The user asks to talk to `peer`: refused for oneself (a message),
    // else the peer's dialog is raised, or made, shown and kept.
    void OnMyPrivateChat(NetCore2::GS_UserData* peer);
    // Takes every queued private line out of the client and shows each
    // that passes the refusal rules.
    void SomeOnePrivateChat();
    // Destroys and deletes every dialog.
    void ReleaseList();

    size_t GetCount() const { return m_dialogs.size(); }
    DlgPrivateChat* GetAt(size_t index) const { return index < m_dialogs.size() ? m_dialogs[index].get() : nullptr; }

protected:
    // The kit's message box with the caption "提示"; tests replace it.
    virtual void ShowMessage(const char* text);
    // A new dialog object (its window is made by the list).
    virtual std::unique_ptr<DlgPrivateChat> MakeDialog();
    // The local time incoming lines are stamped with; tests fix it.
    virtual SYSTEMTIME Now() const;

private:
    // Makes a dialog for the peer (window created and shown) and keeps it;
    // null when its window cannot be made.
    DlgPrivateChat* OpenDialog(const NetCore2::GS_UserData& peer, const char* pending);
    // One queued record: the drop rules, then the line into its dialog.
    void OnIncoming(NetCore2::GameServerClient& client, const NetCore2::_GS_Private_Chat& record);

    int m_bRefuseAll = 1;
    int m_bRefuseEnemies = 1;
    std::vector<std::unique_ptr<DlgPrivateChat>> m_dialogs;
    GameCreator* m_pCreator;
};
