// The collapsible panel at the right of the room window (WndHallRightFrame)
// and of the in-game frame (WndGameRightFrame): a user list above a chat
// panel. It keeps the list in step with the game-server client's user
// table, copies queued chat and loudspeaker lines out of the client into
// the chat page, sends the chat panel's lines to the server, and turns its
// buttons and the list's menus into commands for its parent
// (WM_ROOM_RIGHTFRAMEMSG).
//
// Texts shown on the chat page are plain 8-bit texts: the chat panel
// escapes names and lines itself (ChatHtml), so a nickname or a chat line
// never becomes markup; only the lobby's own pictures do.
//
// Every operation runs on the user-interface thread; the client's user
// table is read under its lock.
#pragma once

#include "HallApi.h"
#include "GS_UserData.h"
#include "ListGameUser.h"
#include "HallMessages.h"
#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "platform/classlib/ClassLib.h"

class GameCreator;
class WebChatWnd;

namespace NetCore2 {
class GameServerClient;
struct _GS_Hall_UserChat;
struct UserChangeBatch;
}

// wParam of WM_ROOM_RIGHTFRAMEMSG that the frames post.
enum : WPARAM {
    RFRAME_LAYOUT = 10,          // collapsed or expanded: lay out again
    RFRAME_BANK = 11,            // the bank, or recharge when the bank is empty
    RFRAME_PAGE_READY = 12,      // the room's chat page has loaded
    RFRAME_ROSE_EXCHANGE = 13,   // lParam 8
    RFRAME_CONFIG = 20,
    RFRAME_LOBBY = 21,
    RFRAME_EXCHANGE_CHIPS = 22,
    RFRAME_EXIT = 23,
    RFRAME_STRONGBOX = 24,
    RFRAME_PROP = 200,           // lParam the prop id
    // 100-113 are the user list's commands (USERLIST_*), passed on unchanged.
};

class HALL_API WndRightFrame : public CWnd {
public:
    // Child ids.
    enum : UINT { IDC_SWITCH = 2, IDC_USERLIST = 18, IDC_CHATWND = 19 };
    static constexpr uint32 GAME_MASTER = 0x00800000;

    explicit WndRightFrame(GameCreator* creator);
    ~WndRightFrame() override;
    WndRightFrame(const WndRightFrame&) = delete;
    WndRightFrame& operator=(const WndRightFrame&) = delete;

    GameCreator* GetCreator() const { return m_pCreator; }
    NetCore2::GameServerClient* GetClient() const;
    ListGameUser* GetUserList() const { return m_pUserList; }
    WebChatWnd* GetChatWnd() const { return m_pChatWnd; }
    // 1 while expanded.
    int IsShowRFrame() const { return m_bShowRFrame; }

    // One user into, changed in or out of the list; ModUser and DelUser
    // hold the client's user-table lock. Every user this frame shows is
    // listed: the rights field's top byte is the user's level, so no bit
    // there marks a user to hide.
    void AddUser(NetCore2::GS_UserData* user);
    void ModUser(NetCore2::GS_UserData* user);
    void DelUser(NetCore2::GS_UserData* user);
    void SortUserList();
    // A batch of the client's marked changes: rows of records users no
    // longer have go, then each changed user is added, updated or removed
    // as this frame shows him now (all under the user-table lock); a
    // "whole" batch fills the list again.
    void ApplyUserChanges(const NetCore2::UserChangeBatch& batch);
    void ChangeColumnMoneyName(const char* name);

    // A non-empty text on the chat page with the speaker "【系统】".
    void SysChat(const char* text, BYTE red, BYTE green, BYTE blue);
    // The same without a speaker.
    void InnerChat(const char* text, BYTE red, BYTE green, BYTE blue);
    // Shows the head of the prop client's loudspeaker queue.
    void UpdateBugleMsg();
    // Copies the client's queued chat lines onto the chat page.
    void UpdateChatList();

    // Modifies one user (a user this frame no longer shows leaves the list).
    virtual void UpdateUserList(NetCore2::GS_UserData* user);
    // Empties the list and fills it again under the user-table lock: the
    // own record, then the users this frame shows.
    virtual void UpdateUserList();
    // The switch button, the separator and the list background; 0 when one
    // cannot be loaded.
    virtual int LoadListRes(DWORD theme);
    // The expanded frame's width (0 in the base).
    virtual int GetFrameWidth();
    // The collapsed frame's width: the switch button's.
    virtual int GetSeparateWidth();

    // Collapses or expands (the switch button).
    void OnBtnSwitchRFrame();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void OnSize(int cx, int cy);
    virtual void OnPaint(CDC* dc);
    // The chat panel's codes. A line to send (kCodeTableChat, kCodeRoomChat)
    // goes to the client, and the answer tells the panel whether it went
    // out (WebChatWnd::kChatSent, kChatTooLong, kChatNotSent).
    virtual LRESULT OnChatWndMsg(WPARAM code, LPARAM value);
    // A chat request's result as the chat panel's answer.
    static LRESULT ChatAnswer(int32 result);
    virtual LRESULT OnUserListMsg(WPARAM code, LPARAM value) = 0;
    virtual LRESULT OnRenderThemeMsg(DWORD theme);
    // Button commands (BN_CLICKED) other than the switch; false when unknown.
    virtual bool OnButton(UINT id) { (void)id; return false; }

    // The subclass's list and chat panel (owned by the frame from then on).
    virtual ListGameUser* MakeUserList() = 0;
    virtual WebChatWnd* MakeChatWnd() = 0;
    // Whether `user` belongs in this frame's list.
    virtual bool ShowsUser(const NetCore2::GS_UserData& user) { (void)user; return true; }
    // Takes one queued chat line of this frame's queue; false when empty.
    virtual bool TakeChatLine(NetCore2::_GS_Hall_UserChat& line);
    // Shows or hides what the collapsed frame hides.
    virtual void ShowChildren(bool show);

    // Whether the user has a row here: the own user always; others when
    // this frame shows them. User-table lock held.
    bool Listed(const NetCore2::GS_UserData& user);
    void PostToParent(WPARAM code, LPARAM value);
    DWORD GetTheme() const;

    GameCreator* m_pCreator;
    ListGameUser* m_pUserList = nullptr;
    WebChatWnd* m_pChatWnd = nullptr;
    COD::CODNormalButton m_btnSwitch;
    COD::CODThemeBitmap m_bmpSeparate;
    COD::CODThemeBitmap m_bmpListBack;
    int m_bShowRFrame = 1;
    int m_nHalfHeight = 0;
};
