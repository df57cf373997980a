// The room list's right-click menu.
#include "ListGameUserForHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "UserLevel.h"

#include <algorithm>
#include <cstdarg>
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

// The format string is UTF-8 and is converted to GBK before formatting. The result is cut at 255
// bytes.
std::string Format(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* utf8Format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, utf8Format);
    std::vsnprintf(buffer, sizeof buffer, HallGbk(utf8Format), args);
    va_end(args);
    return buffer;
}

}  // namespace

ListGameUserForHall::ListGameUserForHall(GameCreator* creator) : ListGameUser(creator) {}

ListGameUserForHall::~ListGameUserForHall() = default;

void ListGameUserForHall::RewriteItems(HMENU menu, const GS_UserData& user) {
    NetCore2::GameServerClient* client = GetClient();
    // The nickname field may lack a terminator, so its length is capped at the array size.
    const std::string name(user.szNickName, strnlen(user.szNickName, sizeof user.szNickName));
    SetItemTextAt(menu, ITEM_NAME, std::string(HallGbk("昵称:")) + name + HallGbk("  单击复制"));
    SetItemTextAt(menu, ITEM_ID, Format("玩家ID:%u", user.dwUserID));
    // Draws are games minus wins and losses, never below 0. The sum is done in long long so the
    // subtraction cannot overflow int.
    const long long draws = std::max(0LL, (long long)user.nGames - user.nWins - user.nLosses);
    SetItemTextAt(menu, ITEM_RECORD, Format("赢:%d,输:%d,平:%lld", user.nWins, user.nLosses, draws));
    if (IsMoneyGame()) {
        const auto& param = GetCreator()->GetParam();
        const std::string money(param.szMoneyName, strnlen(param.szMoneyName, sizeof param.szMoneyName));
        // The money name is bounded the same way as the nickname.
        SetItemTextAt(menu, ITEM_MONEY, money + ":" + std::to_string(user.nMoney));
    } else {
        SetItemTextAt(menu, ITEM_MONEY, Format("积分:%d", user.nScore));
    }
    SetItemTextAt(menu, ITEM_MEMBER, std::string(HallGbk("会员:")) + GetMemberTypeName(user.MemberLevel()));
    // The percent sign is passed as a %c argument, so it is printed literally after the GBK
    // conversion.
    SetItemTextAt(menu, ITEM_SPEED, Format("网速:%d   逃跑率:%d%c", user.wNetSpeed, user.byRunAwayRate, '%'));
    // Example: 7 wins in 20 games gives 35; no games gives 0 rather than dividing by zero.
    const int rate = user.nGames > 0 ? int((long long)user.nWins * 100 / user.nGames) : 0;
    SetItemTextAt(menu, ITEM_RATES, Format("胜率:%d%c   掉线率:%d%c", rate, '%', user.byCutRate, '%'));
    // Room 0 means idle; otherwise playing is checked first, then watching, and anything else is
    // waiting.
    const char* state = !user.wRoomID ? "空闲中" : user.IsPlaying() ? "游戏中" : user.IsWatcher() ? "旁观中" : "等待中";
    SetItemTextAt(menu, ITEM_STATE, HallGbk(state));
    const GS_UserData& own = client->GetMyData();
    SetItemTextAt(menu, ITEM_FRIEND, HallGbk(IsInFriendList(own, user) ? "√ 我的好友" : "我的好友"));
    SetItemTextAt(menu, ITEM_ENEMY, HallGbk(IsInEnemyList(own, user) ? "√ 我的黑名单" : "我的黑名单"));
}

void ListGameUserForHall::OnNMRclick() {
    HMENU menu = PrepareMenu(SUBMENU);
    if (!menu) return;
    if (!IAmGM()) {
        // Only a user who is not a game master gets the record's items completed and rewritten.
        CompleteMenu(menu, kLayout, int(std::size(kLayout)));
        NetCore2::GameServerClient* client = GetClient();
        // The user list stays locked while the menu user's record is read.
        client->LockUserList();
        RewriteItems(menu, *GetMenuUser());
        client->UnlockUserList();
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
    // Any other id goes to the base list's handler.
    default: return ListGameUser::OnMenuCommand(id);
    }
}
