// The test game "cards": a game module as a module author writes one, over
// the classes the lobby exports. Its game messages travel on main id 9 as
// zero-terminated texts:
//   server -> client, assistant 1: "deal <card> <card> ...", the hand dealt
//     when the game begins (a card is a rank and a suit, "7H", "QC", "10S");
//   client -> server, assistant 5: "play <card>", the card clicked;
//   server -> client, assistant 6: "play <card>", the server's echo of it;
//   server -> client, assistant 9: "result <text>", the game's result line.
// The table window draws the felt, the four seats with avatars and names
// (local seat 1 at the bottom), the hand along the bottom, and the last
// played card in the middle with a result line under it.
//
// What the table last drew is also the text of a hidden status control
// (id kStatusId), so a script driving the lobby can wait for the game's
// state instead of for time: before the deal "waiting", "seated" (the
// start button shows) or "ready", each with ": <n> players, <m> pictures"
// (the seats taken and the pictures of theirs shown), then "dealt <cards>",
// "played <card>" and "played <card>, result <text>".
#pragma once

#include "CWndGame.h"
#include "GameCreator.h"
#include "GameServerClient.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace cardgame {

constexpr uint8_t kGameMainId = 9;
constexpr uint8_t kDeal = 1;
constexpr uint8_t kPlay = 5;
constexpr uint8_t kPlayEcho = 6;
constexpr uint8_t kResult = 9;
// Posted by the session to its window (the room), which forwards it to the
// in-game frame and so to the table window: a game message is waiting.
constexpr DWORD kEventGameMsg = 0x40049001;
constexpr int kSeatsPerTable = 4;
constexpr int kPlayersToStart = 2;
constexpr UINT kStatusId = 901;

// The cards of a "deal" text ("deal 7H QC"): empty for any other text.
std::vector<std::string> ParseDeal(const std::string& text);
// The card of a "play 7H" text, "" for any other text.
std::string ParsePlay(const std::string& text);
// The text after "result ", "" for any other text.
std::string ParseResult(const std::string& text);

struct GameMessage {
    uint8_t assistant;
    std::string text;
};

// The room session with the game's own messages.
class CardSession : public NetCore2::GSC_GameModule {
public:
    using GSC_GameModule::GSC_GameModule;
    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;
    int32 SendGameText(uint8_t assistant, const std::string& text);
    // The messages received so far, oldest first, taken out.
    std::vector<GameMessage> TakeMessages();

private:
    std::mutex m_lock;
    std::deque<GameMessage> m_messages;
};

class CardClient : public NetCore2::GameServerClient {
public:
    CardClient(HWND window, DWORD message, NetCore2::BaseUserData& me);
    NetCore2::GSC_GameModule* CreateGameModule(HWND window, DWORD message, ZNet2::NetKernel* connection,
                                               NetCore2::GSC_UserDataManage* users,
                                               NetCore2::GameServerInfo* info) override;
    CardSession* Session() { return static_cast<CardSession*>(GetGameModule()); }
};

class CardTableWnd : public CWndGame {
public:
    explicit CardTableWnd(GameCreator* creator) : CWndGame(creator) {}

    void Draw(RECT* rect) override;
    DWORD OnClientMsg(DWORD event, DWORD_PTR value) override;
    void RenderGameWnd() override;

    const std::vector<std::string>& Hand() const { return m_hand; }
    const std::string& Played() const { return m_played; }
    const std::string& Result() const { return m_result; }
    // The rectangle of card `index` of the hand (client coordinates).
    RECT CardRect(size_t index) const;
    // The start button under the table, shown while the seated user has no
    // hand and has not said ready: a click tells the server "ready".
    RECT StartRect() const;
    bool StartShown();
    // Plays card `index`: sends it and takes it out of the hand.
    bool PlayCard(size_t index);
    // The state the table last drew (the status control's text).
    std::string Status() const;
    // "<id> <nick>" of the last user who came to my table, read from the
    // record his event carried; "" before anyone came.
    const std::string& Newcomer() const { return m_newcomer; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void TakeGameMessages();
    void DrawCard(ZSprite* surface, const RECT& r, const std::string& card);
    void DrawSeat(ZSprite* surface, int seat, LONG x, LONG y);

    std::vector<std::string> m_hand;
    std::string m_played;
    std::string m_result;
    // What the status says after the deal ("dealt ..." or "played ...").
    std::string m_stage;
    std::string m_newcomer;
    HWND m_status = nullptr;
    LONG m_width = 800;
    LONG m_height = 700;
};

class CardCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    NetCore2::GameServerClient* CreateClient(HWND window, DWORD message, NetCore2::BaseUserData& user) override;
    CWndGame* CreateWndGame() override;
};

}  // namespace cardgame
