// The room list's right-click menu.
#include "ListGameUserForHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "UserLevel.h"
#include "UserTableLock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

using NetCore2::GS_UserData;

namespace {

// "ListUserHall" as the list opens it; the record's items are rewritten
// before every opening.
const ListGameUser::MenuSlot kLayout[] = {
    {ID_LISTUSER_USERNAME, u"昵称"},
    {ID_LISTUSER_USERNAME, u"玩家ID"},
    {0, u"战绩"},
    {0, u"财富"},
    {0, nullptr},
    {0, u"会员"},
    {0, u"网速"},
    {0, u"胜率"},
    {0, nullptr},
    {0, u"状态"},
    {0, nullptr},
    {ID_LISTUSER_PRIVATECHAT, u"发送私聊消息"},
    {ID_LISTUSER_MYFRIEND, u"我的好友"},
    {ID_LISTUSER_MYENEMY, u"我的黑名单"},
    {0, nullptr},
    {ID_LISTUSER_WATCH, u"旁观玩家"},
    {ID_LISTUSER_INVITE, u"邀请玩家"},
};

// The lobby's text (UTF-8 here, shown in code page 936) followed by a number.
std::string Labelled(const char* utf8, long long value) { return std::string(HallGbk(utf8)) + std::to_string(value); }

}  // namespace

ListGameUserForHall::ListGameUserForHall(GameCreator* creator) : ListGameUser(creator) {}

ListGameUserForHall::~ListGameUserForHall() = default;

// Rewrites the items by position, so it needs CompleteMenu to have run first. It reads both the
// menu user's record and the own record, which is why the caller holds the user table's lock.
void ListGameUserForHall::RewriteItems(HMENU menu, const GS_UserData& user) {
    NetCore2::GameServerClient* client = GetClient();
    const std::string name = FieldText(user.szNickName, sizeof user.szNickName);
    SetItemTextAt(menu, ITEM_NAME, std::string(HallGbk("昵称:")) + name + HallGbk("  单击复制"));
    SetItemTextAt(menu, ITEM_ID, Labelled("玩家ID:", user.dwUserID));
    // Draws are not stored: they are games minus wins minus losses, clamped at 0. For example, 10
    // games, 6 wins and 5 losses gives -1, which is shown as 0; the long long arithmetic keeps the
    // subtraction from overflowing an int.
    const long long draws = std::max(0LL, (long long)user.nGames - user.nWins - user.nLosses);
    SetItemTextAt(menu, ITEM_RECORD,
                  Labelled("赢:", user.nWins) + Labelled(",输:", user.nLosses) + Labelled(",平:", draws));
    // In a money game the item uses the creator's money name, so a name M and 500 money reads
    // "M:500". Other games show the labelled score.
    if (IsMoneyGame()) {
        const auto& param = GetCreator()->GetParam();
        SetItemTextAt(menu, ITEM_MONEY, FieldText(param.szMoneyName, sizeof param.szMoneyName) + ":" +
                                            std::to_string(user.nMoney));
    } else {
        SetItemTextAt(menu, ITEM_MONEY, Labelled("积分:", user.nScore));
    }
    SetItemTextAt(menu, ITEM_MEMBER, std::string(HallGbk("会员:")) + GetMemberTypeName(user.MemberLevel()));
    SetItemTextAt(menu, ITEM_SPEED, Labelled("网速:", user.wNetSpeed) + Labelled("   逃跑率:", user.byRunAwayRate) + "%");
    // The win rate is in whole percent and truncated: 7 wins of 9 games gives 77. With no games it
    // is 0, so there is no division by zero.
    const int rate = user.nGames > 0 ? int((long long)user.nWins * 100 / user.nGames) : 0;
    SetItemTextAt(menu, ITEM_RATES, Labelled("胜率:", rate) + "%" + Labelled("   掉线率:", user.byCutRate) + "%");
    // The checks run in order: no room means idle, then playing, then watching, else waiting. A
    // record that is both playing and watching shows as playing.
    const char* state = !user.wRoomID ? "空闲中" : user.IsPlaying() ? "游戏中" : user.IsWatcher() ? "旁观中" : "等待中";
    SetItemTextAt(menu, ITEM_STATE, HallGbk(state));
    // The client is not null here, because PrepareMenu only answers a menu when there is a client.
    const NetCore2::GS_MyData& own = client->GetMyData();
    SetItemTextAt(menu, ITEM_FRIEND, HallGbk(IsInFriendList(own, user) ? "√ 我的好友" : "我的好友"));
    SetItemTextAt(menu, ITEM_ENEMY, HallGbk(IsInEnemyList(own, user) ? "√ 我的黑名单" : "我的黑名单"));
}

void ListGameUserForHall::OnNMRclick() {
    // A null menu means no client, an anonymous room or no selected row, and then no menu opens.
    HMENU menu = PrepareMenu(SUBMENU);
    if (!menu) return;
    if (!IAmGM()) {
        CompleteMenu(menu, kLayout, int(std::size(kLayout)));
        // The lock ends with this block, so OpenMenu runs after it is released.
        UserTableLock lock(GetClient());
        RewriteItems(menu, *GetMenuUser());
    }
    OpenMenu(menu);
}

bool ListGameUserForHall::OnMenuCommand(UINT id) {
    switch (id) {
    case ID_LISTUSER_WATCH: PostCommand(USERLIST_WATCH_USER); return true;
    case ID_LISTUSER_MYFRIEND: PostCommand(USERLIST_MY_FRIEND); return true;
    case ID_LISTUSER_MYENEMY: PostCommand(USERLIST_MY_ENEMY); return true;
    case ID_LISTUSER_PRIVATECHAT: PostCommand(USERLIST_PRIVATE_CHAT); return true;
    case ID_LISTUSER_INVITE: PostCommand(USERLIST_INVITE); return true;
    // Ids not handled here go to the base class, which answers false for ids the list does not
    // know.
    default: return ListGameUser::OnMenuCommand(id);
    }
}
