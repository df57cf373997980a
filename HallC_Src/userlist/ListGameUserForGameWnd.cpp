// The in-game list's right-click menu.
#include "ListGameUserForGameWnd.h"

#include "GameServerClient.h"
#include "HallText.h"
#include "UserTableLock.h"

#include <iterator>

using NetCore2::GS_UserData;
using NetCore2::GS_MyData;

namespace {

// The items OnNMRclick rewrites by position 0 and 1. CompleteMenu appends only the slots the
// sub-menu does not hold yet.
const ListGameUser::MenuSlot kLayout[] = {
    {ID_LISTGAME_MYFRIEND, u"我的好友"},
    {ID_LISTGAME_MYENEMY, u"我的黑名单"},
};

}  // namespace

ListGameUserForGameWnd::ListGameUserForGameWnd(GameCreator* creator) : ListGameUser(creator) {}

ListGameUserForGameWnd::~ListGameUserForGameWnd() = default;

void ListGameUserForGameWnd::OnNMRclick() {
    HMENU menu = PrepareMenu(SUBMENU);
    if (!menu) return;
    // Game masters get the game-master sub-menu from PrepareMenu, so only the ordinary sub-menu is
    // completed and rewritten.
    if (!IAmGM()) {
        CompleteMenu(menu, kLayout, int(std::size(kLayout)));
        NetCore2::GameServerClient* client = GetClient();
        bool mayAsk;
        {
            // Both records are read under the user table's lock. mayAsk is taken out of the block
            // so that the menu is appended to after the lock is released.
            UserTableLock lock(client);
            const GS_MyData& own = client->GetMyData();
            const GS_UserData& user = *GetMenuUser();
            // The check mark is rewritten at every opening, so it follows changes to the friend
            // and black lists between openings.
            SetItemTextAt(menu, 0, HallGbk(IsInFriendList(own, user) ? "√ 我的好友" : "我的好友"));
            SetItemTextAt(menu, 1, HallGbk(IsInEnemyList(own, user) ? "√ 我的黑名单" : "我的黑名单"));
            // Members may ask a user to leave their table; the item stays once added.
            mayAsk = own.MemberLevel() > 0 && (!own.IsWatcher() || IAmGM());
        }
        if (mayAsk && ::GetMenuItemCount(menu) < 4) ::AppendMenuW(menu, MF_STRING, ID_LISTGAME_ASKLEAVE, u"请他离开");
    }
    OpenMenu(menu);
}

bool ListGameUserForGameWnd::OnMenuCommand(UINT id) {
    switch (id) {
    case ID_LISTGAME_MYFRIEND: PostCommand(USERLIST_MY_FRIEND); return true;
    case ID_LISTGAME_MYENEMY: PostCommand(USERLIST_MY_ENEMY); return true;
    case ID_LISTGAME_ASKLEAVE: PostCommand(USERLIST_KICK); return true;
    // Other ids go to the base class, which answers false for ids the list does not know.
    default: return ListGameUser::OnMenuCommand(id);
    }
}
