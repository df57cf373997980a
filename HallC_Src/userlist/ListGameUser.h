// The skinned report list of a game room's users: one row per user with a
// status icon, a member icon and 16 text columns, sorted by a fixed
// precedence (own user, game masters, friends, members) and then by the
// column the user clicked.
//
// Rows keep the user's NetCore2::GS_UserData* as their item data: the
// game-server client keeps every record it handed out readable while it
// lives, and fields are read under its user table's lock. Commands chosen
// on a row are posted to the parent as WM_ROOM_USERLISTMSG (wParam
// 100-113, lParam the row's record); the parent carries them out.
//
// ListGameUserForHall (the room's right frame) and ListGameUserForGameWnd
// (the in-game right frame) differ only in their right-click menu. Game
// modules may derive from either.
#pragma once

#include "HallApi.h"
#include "GS_UserData.h"
#include "HallMessages.h"
#include "controls/CODBitmap.h"
#include "controls/CODListCtrl.h"
#include "platform/classlib/ClassLib.h"

#include <cstring>
#include <string>

class GameCreator;
class UserLevel;

namespace NetCore2 {
class GameServerClient;
}

// What UserOpertion does with a user.
enum USER_OPERATION_FLAG {
    USER_OPERATION_ADD = 0,     // find the row, append one when there is none, fill it
    USER_OPERATION_CHANGE = 1,  // the same as ADD
    USER_OPERATION_DELETE = 2,  // delete the user's row when there is one
    USER_OPERATION_APPEND = 3,  // append a row without looking for one
};

// The list's columns, in display order until ChangeColumnMoneyName moves
// the score column.
enum _LIST_COLUMN_DEF {
    LIST_COLUMN_ICON = 0,
    LIST_COLUMN_TABLE,
    LIST_COLUMN_USERID,
    LIST_COLUMN_NICKNAME,
    LIST_COLUMN_MONEY,
    LIST_COLUMN_LEVEL,
    LIST_COLUMN_SCORE,
    LIST_COLUMN_FAMILY,
    LIST_COLUMN_TITLE,
    LIST_COLUMN_WIN,
    LIST_COLUMN_DRAW,
    LIST_COLUMN_LOSE,
    LIST_COLUMN_WINRATE,
    LIST_COLUMN_RUNAWAYRATE,
    LIST_COLUMN_CUTRATE,
    LIST_COLUMN_NETSPEED,
    LIST_COLUMN_WATCHING,
    LIST_COLUMN_COUNT
};

// wParam of WM_ROOM_USERLISTMSG (lParam the user's GS_UserData*).
enum : WPARAM {
    USERLIST_OPEN_USER = 100,
    USERLIST_WATCH_USER = 101,
    USERLIST_MY_FRIEND = 102,
    USERLIST_MY_ENEMY = 103,
    USERLIST_PRIVATE_CHAT = 104,
    USERLIST_COPY_NAME = 105,
    USERLIST_INVITE = 106,
    USERLIST_KICK = 107,
    USERLIST_GM_CUT = 108,
    USERLIST_GM_MUTE = 109,
    USERLIST_GM_END_GAME = 110,
    USERLIST_PRESENT_ROSE = 111,
    USERLIST_PRESENT_REDBAG = 112,
    USERLIST_GM_FREEZE = 113,
};

// Menu command ids of menu 139's user-list entries.
enum : UINT {
    ID_LISTUSER_GM_KICK = 32787,
    ID_LISTUSER_GM_CUT = 32788,
    ID_LISTUSER_GM_JINYAN = 32789,
    ID_LISTUSER_GM_ENDGAME = 32790,
    ID_LISTUSER_USERNAME = 32830,
    ID_LISTUSER_WATCH = 32837,
    ID_LISTUSER_MYFRIEND = 32838,
    ID_LISTUSER_MYENEMY = 32839,
    ID_LISTUSER_INVITE = 32840,
    ID_LISTUSER_PRIVATECHAT = 32841,
    ID_LISTGAME_MYFRIEND = 32847,
    ID_LISTGAME_MYENEMY = 32848,
    ID_LISTGAME_ASKLEAVE = 32849,
    ID_LISTUSER_PROP_ROSE = 32858,
    ID_LISTUSER_PROP_REDBAG = 32859,
    ID_LISTUSER_GM_FREEZE = 32862,
};

class HALL_API ListGameUser : public COD::CODListCtrl {
public:
    // Rows longer than this (in bytes) show an empty text.
    static constexpr size_t MAX_SHOWN_TEXT = 47;
    // Text colours of friends and black-listed users (COLORREFs).
    static constexpr COLORREF FRIEND_COLOUR = 0x0080FF;
    static constexpr COLORREF ENEMY_COLOUR = 0x464646;

    explicit ListGameUser(GameCreator* creator);
    ~ListGameUser() override;
    ListGameUser(const ListGameUser&) = delete;
    ListGameUser& operator=(const ListGameUser&) = delete;

    // The kit's list creation, then the list's own set-up (columns, icon
    // strips, image list, menu 139); 0 (and no window) when either fails.
    int CreateList(const char* headerCellPath, const char* arrowPath, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, DWORD theme);

    GameCreator* GetCreator() const { return m_pCreator; }
    // The creator's game-server client, or null.
    NetCore2::GameServerClient* GetClient() const;

    // Adds, changes or removes the user's row (see USER_OPERATION_FLAG),
    // then fills it. A null user does nothing.
    void UserOpertion(NetCore2::GS_UserData* user, USER_OPERATION_FLAG op);
    // Sorts with the header's sort column and direction.
    void SortList();
    // Names column 4 after the game's money (at most 128 characters) and
    // sets the display order: in a score game the score column stands
    // where the money column stood. Calling it again changes nothing more.
    void ChangeColumnMoneyName(const char* name);

    // The sort callback: a and b are the rows' GS_UserData*, list the
    // ListGameUser. A total order: the own user first (from either side),
    // then game masters, friends (black-listed users last), members by
    // type, the sort column's key in the sort direction, and the user id.
    static int CompareFunctionMoneyGame(LPARAM a, LPARAM b, LPARAM list);

    // What the order depends on besides the two records.
    struct SortContext {
        const NetCore2::GS_MyData* own = nullptr;  // friend and black lists, own id
        bool moneyGame = false;
        int column = LIST_COLUMN_NICKNAME;
        bool ascending = true;
    };
    static int CompareUsers(const NetCore2::GS_UserData& a, const NetCore2::GS_UserData& b, const SortContext& context);

    // One item of a sub-menu's layout: a command (id, text; id 0 for an
    // item without a command) or a separator (null text).
    struct MenuSlot {
        UINT id;
        const char16_t* text;
    };

    // The 8-bit text of one cell of a user's row (the anonymous "--" aside).
    std::string CellText(const NetCore2::GS_UserData& user, int column) const;
    // True without a client or server information, or when the server
    // hides identities.
    bool IsAnonymousRoom() const;
    // A record's text field: its bytes up to the first zero within `size`.
    static std::string FieldText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
    // True when the own record carries the game-master right.
    bool IAmGM() const;
    // Friend and black lists of the own record.
    static bool IsInFriendList(const NetCore2::GS_MyData& own, const NetCore2::GS_UserData& user);
    static bool IsInEnemyList(const NetCore2::GS_MyData& own, const NetCore2::GS_UserData& user);

    // The row of a record, or -1.
    int FindUser(const NetCore2::GS_UserData* user) const;
    NetCore2::GS_UserData* GetRowUser(int row) const;
    // The user the context menu was opened on (null when none).
    NetCore2::GS_UserData* GetMenuUser() const { return m_pMenuUser; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int OnCreate();
    void OnDestroy();
    LRESULT OnNMCustomdraw(NMLVCUSTOMDRAW* draw, LRESULT kitAnswer);
    void OnHdnItemclick(int column);
    void OnLButtonDblClk();
    // The right-click menu of the subclass (reflected NM_RCLICK).
    virtual void OnNMRclick() {}
    // Menu commands (WM_COMMAND from the menu); false for ids the list
    // does not know.
    virtual bool OnMenuCommand(UINT id);

    // Records the selected row's user and answers the menu to open: null
    // without a client, in an anonymous room or without a selected row;
    // the game-master sub-menu for game masters; else `ordinary`.
    HMENU PrepareMenu(int ordinary);
    // Adds the "赠送道具" pop-up (once) and opens the menu at the pointer.
    void OpenMenu(HMENU menu);
    HMENU GetLobbyMenu() const { return m_menu.GetSafeHmenu(); }
    // Appends the slots the sub-menu does not hold yet, so an item
    // rewritten by position is always there.
    static void CompleteMenu(HMENU menu, const MenuSlot* slots, int count);
    // Rewrites the text of the item at `position`, keeping its command.
    static void SetItemTextAt(HMENU menu, int position, const std::string& gbk);
    void PostCommand(WPARAM code);
    // Names of the level of a ranking value in the game's level table.
    virtual const char* GetLevelName(int32 value) const;
    // Sets the header's sort column and direction, then sorts.
    void SortList(_LIST_COLUMN_DEF column, int ascending);
    // The sort key of the ranking columns: money in a money game, else score.
    bool IsMoneyGame() const;

private:
    void FillRow(int row, NetCore2::GS_UserData* user);
    void DrawIcons(CDC* dc, const RECT& cell, const NetCore2::GS_UserData& user);
    // The name of the user on the watched seat of a watching user, or "".
    std::string WatchedName(const NetCore2::GS_UserData& user) const;

    GameCreator* m_pCreator;
    CMenu m_menu;                 // menu 139
    HMENU m_hPropMenu = nullptr;  // "赠送道具", held by the lobby menu once added
    COD::CODBitmap m_statusIcons; // "hall\room\listicon.bmp"
    COD::CODBitmap m_memberIcons; // bitmap resource 142
    CImageList m_imageList;
    NetCore2::GS_UserData* m_pMenuUser = nullptr;
    bool m_bSetUp = false;
};
