// The user list of the room's right frame: its right-click menu shows the
// user's record (name, id, results, money, member type, speed and rates,
// state) above the friend and black-list checks and the user commands.
#pragma once

#include "HallApi.h"
#include "ListGameUser.h"

class HALL_API ListGameUserForHall : public ListGameUser {
public:
    explicit ListGameUserForHall(GameCreator* creator);
    ~ListGameUserForHall() override;

    // Menu 139's "ListUserHall" position of each rewritten item.
    enum : int {
        ITEM_NAME = 0,
        ITEM_ID = 1,
        ITEM_RECORD = 2,
        ITEM_MONEY = 3,
        ITEM_MEMBER = 5,
        ITEM_SPEED = 6,
        ITEM_RATES = 7,
        ITEM_STATE = 9,
        ITEM_FRIEND = 12,
        ITEM_ENEMY = 13,
    };
    static constexpr int SUBMENU = 6;

protected:
    void OnNMRclick() override;
    bool OnMenuCommand(UINT id) override;

private:
    // Writes the user's record into the sub-menu's items.
    void RewriteItems(HMENU menu, const NetCore2::GS_UserData& user);
};
