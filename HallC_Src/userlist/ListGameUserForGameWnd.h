// The user list of the in-game right frame: its right-click menu holds the
// friend and black-list checks and, for members, "请他离开".
#pragma once

#include "HallApi.h"
#include "ListGameUser.h"

class HALL_API ListGameUserForGameWnd : public ListGameUser {
public:
    explicit ListGameUserForGameWnd(GameCreator* creator);
    ~ListGameUserForGameWnd() override;

    static constexpr int SUBMENU = 7;

protected:
    void OnNMRclick() override;
    bool OnMenuCommand(UINT id) override;
};
