// A game module for the lobby's loading tests. One source, built several
// times: FAKE_VERSION is the number export 2 returns; FAKE_NO_VERSION drops
// export 2; FAKE_NULL_CREATOR makes export 1 fail; FAKE_NULL_ROOM makes a
// creator that cannot make its room window; FAKE_CARD_GAME makes the
// creator the test game's ("cards", CardGame.h). Each build keeps what
// export 1 was given and counts its creators, for the tests to read by name.
#include "GameCreator.h"
#include "WndGameHall.h"
#ifdef FAKE_CARD_GAME
#include "CardGame.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

GameCreator::_Param g_lastParam;
int g_created = 0;
int g_released = 0;

#ifdef FAKE_CARD_GAME
using CreatorBase = cardgame::CardCreator;
#else
using CreatorBase = GameCreator;

// The loading tests need the room's tab, not a game server: this room
// skips the connection and the panes. The test game plays in a real room.
class TabOnlyRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;

protected:
    int OnCreate() override { return 0; }
};
#endif

class FakeCreator : public CreatorBase {
public:
    explicit FakeCreator(const _Param& param) : CreatorBase(param) { ++g_created; }
    ~FakeCreator() override { ++g_released; }
#if defined(FAKE_NULL_ROOM)
    WndGameHall* CreateWndHall() override { return nullptr; }
#elif !defined(FAKE_CARD_GAME)
    WndGameHall* CreateWndHall() override {
        if (!m_pWndHall) m_pWndHall = new TabOnlyRoom(this);
        return m_pWndHall;
    }
#endif
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) GameCreator* GameModule_CreateCreator(GameCreator::_Param* param) {
    std::memcpy(static_cast<void*>(&g_lastParam), param, sizeof g_lastParam);
#ifdef FAKE_NULL_CREATOR
    return nullptr;
#else
    return new FakeCreator(*param);
#endif
}

#ifndef FAKE_NO_VERSION
__attribute__((visibility("default"))) uint32_t GameModule_GetVersion() { return FAKE_VERSION; }
#endif

// Release first: from the destructor only the base's release operations
// would run, not this module's overrides.
__attribute__((visibility("default"))) void GameModule_ReleaseCreator(GameCreator* creator) {
    if (!creator) return;
    creator->Release();
    delete creator;
}

// Test reading: the last block export 1 was given, and the creators made and deleted.
__attribute__((visibility("default"))) const GameCreator::_Param* FakeModule_LastParam() { return &g_lastParam; }
__attribute__((visibility("default"))) void FakeModule_Counts(int* created, int* released) {
    *created = g_created;
    *released = g_released;
}

#ifdef FAKE_CARD_GAME
// Test reading of the test game's table window, for tests that play it
// through the lobby and hold only its CWndGame: the state as
// "<hand>|<played>|<result>" (the hand's cards blank-separated), and the
// client point in the middle of card `index` (-1: the start button while
// it shows). 0 when there is nothing to answer.
__attribute__((visibility("default"))) int CardGame_State(CWndGame* game, char* out, int size) {
    auto* table = dynamic_cast<cardgame::CardTableWnd*>(game);
    if (!table || !out || size <= 0) return 0;
    std::string hand;
    for (const std::string& card : table->Hand()) hand += (hand.empty() ? "" : " ") + card;
    std::snprintf(out, size_t(size), "%s|%s|%s", hand.c_str(), table->Played().c_str(), table->Result().c_str());
    return 1;
}
// The newcomer the table window read from its event (CardTableWnd::Newcomer).
__attribute__((visibility("default"))) int CardGame_Newcomer(CWndGame* game, char* out, int size) {
    auto* table = dynamic_cast<cardgame::CardTableWnd*>(game);
    if (!table || !out || size <= 0) return 0;
    std::snprintf(out, size_t(size), "%s", table->Newcomer().c_str());
    return 1;
}
__attribute__((visibility("default"))) int CardGame_Point(CWndGame* game, int index, POINT* at) {
    auto* table = dynamic_cast<cardgame::CardTableWnd*>(game);
    if (!table || !at) return 0;
    RECT r{};
    if (index < 0) {
        if (!table->StartShown()) return 0;
        r = table->StartRect();
    } else {
        if (size_t(index) >= table->Hand().size()) return 0;
        r = table->CardRect(size_t(index));
    }
    at->x = (r.left + r.right) / 2;
    at->y = (r.top + r.bottom) / 2;
    return 1;
}
#endif

}  // extern "C"
