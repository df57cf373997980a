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

#include <cstring>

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

}  // extern "C"
