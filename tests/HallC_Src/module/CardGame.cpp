/*
 * Implements the test card game as a lobby module. CardCreator makes the CardClient and a single
 * CardTableWnd, and the client's CreateGameModule makes the CardSession. The session queues texts
 * on the game's main id under a mutex and posts kEventGameMsg to its window. The table window
 * drains that queue on the event and on every render, turning deal, play-echo and result texts
 * into its hand, played card, result line and status stage. Draw records the window size that the
 * hit tests in OnLButtonDown reuse, and RenderGameWnd copies the drawn state into the hidden
 * status control.
 */
#include "CardGame.h"

#include "HallText.h"
#include "UserTableLock.h"
#include "MsgBuilder.h"
#include "MsgReader.h"

#include "platform/CommCtrl.h"

#include "graphics/ColorFunc.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"

#include <cstring>
#include <sstream>

namespace cardgame {

namespace {

// kCardStep exceeds kCardW by 10, so the hand's cards sit side by side with a 10-pixel gap and
// never overlap.
constexpr LONG kCardW = 60, kCardH = 84, kCardStep = 70;
constexpr LONG kAvatar = 48;
constexpr LONG kStartW = 96, kStartH = 36;

// Where local seat n (1 the user, then round the table) sits, relative to
// the middle of the window.
POINT SeatOffset(int local) {
    // The offsets give the top-left of a seat's avatar box. Any local value other than 1 to 3
    // falls through to the left-hand seat.
    switch (local) {
    case 1: return {-kAvatar / 2, 150};
    case 2: return {230, -kAvatar / 2};
    case 3: return {-kAvatar / 2, -210};
    default: return {-230 - kAvatar, -kAvatar / 2};
    }
}

}  // namespace

std::vector<std::string> ParseDeal(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    std::vector<std::string> cards;
    // The first word must be exactly "deal". Later words of 2 or 3 characters are kept and others
    // are skipped, so "deal 7H X 10S" gives {"7H", "10S"}.
    if (!(in >> word) || word != "deal") return cards;
    while (in >> word)
        if (word.size() >= 2 && word.size() <= 3) cards.push_back(word);
    return cards;
}

std::string ParsePlay(const std::string& text) {
    std::istringstream in(text);
    std::string word, card;
    // Words after the card are ignored, so "play 7H extra" still yields "7H".
    if (!(in >> word >> card) || word != "play" || card.size() < 2 || card.size() > 3) return std::string();
    return card;
}

std::string ParseResult(const std::string& text) {
    const std::string head = "result ";
    // The prefix match is case-sensitive. "result " with nothing after it yields "", which callers
    // treat the same as no match.
    return text.compare(0, head.size(), head) == 0 ? text.substr(head.size()) : std::string();
}

// ---- the session ----

int32 CardSession::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    NetCore2::MsgView view(msg, len);
    // Invalid views and other main ids go to the base module, so lobby traffic is unaffected by
    // the game.
    if (!view.IsValid() || view.MainID() != kGameMainId) return GSC_GameModule::HandleMessage(msg, len, peer, kernel);
    char text[256];
    view.Reader().Text(4, len - 4, text, sizeof text);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A flood is cut at a bound: the table shows the newest anyway.
        if (m_messages.size() >= 256) m_messages.pop_front();
        m_messages.push_back(GameMessage{view.AssistantID(), text});
    }
    // Posting comes after the push and the lock's release, so a TakeMessages run for this event
    // finds the message. The event value carries only the assistant id.
    PostEvent(kEventGameMsg, view.AssistantID());
    return ZOK;
}

int32 CardSession::SendGameText(uint8_t assistant, const std::string& text) {
    NetCore2::MsgBuilder m(kGameMainId, assistant);
    // If the builder refuses the text, nothing is sent.
    if (!m.TextZ(text.c_str())) return ZFAIL;
    const uint8* bytes = m.Finish();
    return bytes && SendMsg(nullptr, bytes, m.Size()) ? ZOK : ZFAIL;
}

std::vector<GameMessage> CardSession::TakeMessages() {
    std::lock_guard<std::mutex> hold(m_lock);
    // The copy and the clear happen under one lock, so a message pushed by the receive thread is
    // neither lost nor taken twice.
    std::vector<GameMessage> out(m_messages.begin(), m_messages.end());
    m_messages.clear();
    return out;
}

// ---- the client ----

CardClient::CardClient(HWND window, DWORD message, NetCore2::BaseUserData& me) : GameServerClient(window, message, me) {
    // The table has four seats, and two players are needed before a game starts.
    SetServerInfo(kSeatsPerTable, 0, kPlayersToStart, true);
}

NetCore2::GSC_GameModule* CardClient::CreateGameModule(HWND window, DWORD message, ZNet2::NetKernel* connection,
                                                       NetCore2::GSC_UserDataManage* users,
                                                       NetCore2::GameServerInfo* info) {
    // CardClient::Session casts GetGameModule back to this type, so the module created here must
    // stay a CardSession.
    return new CardSession(window, message, connection, users, info);
}

// ---- the table window ----

BEGIN_MESSAGE_MAP(CardTableWnd, CWndGame)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

RECT CardTableWnd::CardRect(size_t index) const {
    // The hand is centred. For 3 cards, total = 3*70 - 10 = 200; with m_width 800, card 1 starts
    // at 400 - 100 + 70 = 370.
    const LONG total = static_cast<LONG>(m_hand.size()) * kCardStep - (kCardStep - kCardW);
    const LONG left = m_width / 2 - total / 2 + static_cast<LONG>(index) * kCardStep;
    // The hand row's bottom edge is 24 pixels above the window's bottom.
    const LONG top = m_height - kCardH - 24;
    return RECT{left, top, left + kCardW, top + kCardH};
}

RECT CardTableWnd::StartRect() const {
    // The button is centred in the hand row. With m_height 700, top = 700 - 84 - 24 + 24 = 616.
    const LONG cx = m_width / 2, top = m_height - kCardH - 24 + (kCardH - kStartH) / 2;
    return RECT{cx - kStartW / 2, top, cx + kStartW / 2, top + kStartH};
}

bool CardTableWnd::StartShown() {
    auto* client = static_cast<CardClient*>(GetClient());
    // While cards are held the button is hidden, whatever the user's state.
    if (!client || !m_hand.empty()) return false;
    UserTableLock lock(client);
    const NetCore2::GS_UserData& me = client->GetMyData();
    // The user's record is read under the table lock, because the receive thread writes it.
    return me.wRoomID != 0 && !me.IsWatcher() && !me.IsReady() && !me.IsPlaying();
}

bool CardTableWnd::PlayCard(size_t index) {
    auto* client = static_cast<CardClient*>(GetClient());
    if (index >= m_hand.size() || !client || !client->Session()) return false;
    // The card leaves the hand only after the send succeeds. m_played is set later, by the
    // server's echo.
    if (client->Session()->SendGameText(kPlay, "play " + m_hand[index]) != ZOK) return false;
    m_hand.erase(m_hand.begin() + static_cast<long>(index));
    return true;
}

int CardTableWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWndGame::OnCreate(cs) == -1) return -1;
    // No WS_VISIBLE is given, so the control stays hidden. If it cannot be created, window
    // creation fails.
    m_status = ::CreateWindowExW(0, WC_STATICW, u"waiting", WS_CHILD, 0, 0, 1, 1, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusId)), nullptr, nullptr);
    return m_status ? 0 : -1;
}

std::string CardTableWnd::Status() const {
    char text[256] = {};
    if (m_status) ::GetWindowTextA(m_status, text, sizeof text);
    return text;
}

void CardTableWnd::OnLButtonDown(UINT flags, CPoint point) {
    CWndGame::OnLButtonDown(flags, point);
    const RECT start = StartRect();
    // The start button is tested before the cards with half-open bounds, the same test the card
    // loop uses.
    if (StartShown() && point.x >= start.left && point.x < start.right && point.y >= start.top &&
        point.y < start.bottom) {
        if (auto* client = static_cast<CardClient*>(GetClient())) client->IAmReady();
        return;
    }
    // The i-- > 0 form visits size-1 down to 0 and ends without wrapping the unsigned index; an
    // empty hand skips the loop.
    for (size_t i = m_hand.size(); i-- > 0;) {
        const RECT r = CardRect(i);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
            PlayCard(i);
            return;
        }
    }
}

void CardTableWnd::TakeGameMessages() {
    auto* client = static_cast<CardClient*>(GetClient());
    if (!client || !client->Session()) return;
    for (const GameMessage& message : client->Session()->TakeMessages()) {
        if (message.assistant == kDeal) {
            // A deal replaces the hand and clears the last played card. The stage lists the cards,
            // as in "dealt 7H QC".
            m_hand = ParseDeal(message.text);
            m_played.clear();
            m_stage = "dealt";
            for (const std::string& card : m_hand) m_stage += " " + card;
            m_result = HallGbk("发牌了，点一张牌出牌。");
        } else if (message.assistant == kPlayEcho) {
            const std::string card = ParsePlay(message.text);
            // Echoes that do not parse are skipped without touching the table's state.
            if (card.empty()) continue;
            m_played = card;
            m_result = std::string(HallGbk("你打出了 ")) + card;
            m_stage = "played " + card;
        } else if (message.assistant == kResult) {
            const std::string result = ParseResult(message.text);
            if (result.empty()) continue;
            m_result = std::string(HallGbk("本局结果：")) + result;
            // Without a played card the stage keeps its "dealt ..." text, though the result line
            // still changes.
            if (!m_played.empty()) m_stage = "played " + m_played + ", result " + result;
            AddUserResultInfo(nullptr, m_result.c_str(), 0, 0, 160);
        }
    }
}

DWORD CardTableWnd::OnClientMsg(DWORD event, DWORD_PTR value) {
    if (event == kEventGameMsg) TakeGameMessages();
    // For this event the value is the address of the newcomer's GS_UserData.
    if (event == NetCore2::EV_GS_USER_ENTERED_MYROOM && value) {
        // The newcomer's record in the client's user table, which the
        // receive thread writes under its lock.
        auto* client = GetClient();
        if (!client) return 0;
        UserTableLock lock(client);
        const auto* user = reinterpret_cast<const NetCore2::GS_UserData*>(value);
        // strnlen bounds the nickname by its array size, so a name with no terminator is cut at
        // the field's end.
        m_newcomer = std::to_string(user->dwUserID) + " " +
                     std::string(user->szNickName, strnlen(user->szNickName, sizeof user->szNickName));
    }
    return 0;
}

void CardTableWnd::RenderGameWnd() {
    // Draining on every render as well as on the event keeps the status in step with messages
    // queued since the last event.
    TakeGameMessages();
    CWndGame::RenderGameWnd();
    // Said once the frame shows it. Before the deal: who sits at the table
    // and how many of their pictures arrived.
    std::string status = m_stage;
    // An empty stage means no deal has arrived yet.
    if (status.empty()) {
        auto* client = static_cast<CardClient*>(GetClient());
        bool ready = false;
        if (client) {
            UserTableLock lock(client);
            ready = client->GetMyData().wRoomID != 0 && client->GetMyData().IsReady();
        }
        int players = 0, pictures = 0;
        for (int seat = 1; seat <= kSeatsPerTable; ++seat) {
            if (!GetUserData(seat)) continue;
            ++players;
            if (HasAvatar(seat)) ++pictures;
        }
        // "seated" wins over "ready". Two players with one avatar shown while the button shows
        // give "seated: 2 players, 1 pictures".
        status = std::string(StartShown() ? "seated" : ready ? "ready" : "waiting") + ": " +
                 std::to_string(players) + " players, " + std::to_string(pictures) + " pictures";
    }
    // The text is set only when it differs, so an unchanged frame costs no SetWindowText.
    if (m_status && status != Status()) ::SetWindowTextA(m_status, status.c_str());
}

void CardTableWnd::DrawCard(ZSprite* surface, const RECT& r, const std::string& card) {
    surface->Clear(r, rgb(250, 250, 244));
    surface->Rect(r.left, r.top, r.right, r.bottom, rgb(40, 40, 40));
    // The suit is the card's last character. Hearts and diamonds draw red and everything else
    // draws black, an empty card included.
    const char suit = card.empty() ? ' ' : card.back();
    const DWORD ink = (suit == 'H' || suit == 'D') ? rgb(200, 20, 20) : rgb(10, 10, 10);
    if (GetZFont()) surface->Printf(GetZFont(), r.left + 6, r.top + 6, ink, "%s", card.c_str());
    // The suit as a small mark in the middle.
    const LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The mark is a 12-pixel square in the card's ink colour.
    surface->Clear(RECT{cx - 6, cy - 6, cx + 6, cy + 6}, ink);
}

void CardTableWnd::DrawSeat(ZSprite* surface, int seat, LONG x, LONG y) {
    // A 2-pixel frame surrounds the avatar box.
    surface->Clear(RECT{x - 2, y - 2, x + kAvatar + 2, y + kAvatar + 2}, rgb(230, 200, 120));
    surface->Clear(RECT{x, y, x + kAvatar, y + kAvatar}, rgb(0, 60, 30));
    DrawUser(static_cast<BYTE>(seat), surface, x, y, 0, 0, kAvatar, kAvatar);
    const char* name = GetUserName(seat);
    if (GetZFont() && name && *name) surface->Printf(GetZFont(), x - 8, y + kAvatar + 6, rgb(255, 255, 255), "%s", name);
}

void CardTableWnd::Draw(RECT* rect) {
    ZSprite* surface = GetSurface();
    if (!surface || !rect) return;
    // These sizes feed CardRect and StartRect for both drawing and click hit tests, so clicks use
    // the last drawn layout.
    m_width = rect->right - rect->left;
    m_height = rect->bottom - rect->top;
    // The table's centre sits 40 pixels above the window's centre, leaving room for the hand row
    // below.
    const LONG cx = m_width / 2, cy = m_height / 2 - 40;
    surface->Clear(*rect, rgb(16, 92, 52));
    const RECT table{cx - 260, cy - 170, cx + 260, cy + 170};
    surface->Clear(RECT{table.left - 6, table.top - 6, table.right + 6, table.bottom + 6}, rgb(110, 70, 30));
    surface->Clear(table, rgb(30, 130, 76));

    for (int seat = 1; seat <= kSeatsPerTable; ++seat) {
        if (!GetUserData(seat)) continue;
        const int local = StationToLocal(seat);
        // Seats that StationToLocal maps below 1 are not drawn.
        if (local < 1) continue;
        const POINT at = SeatOffset(local);
        DrawSeat(surface, seat, cx + at.x, cy + at.y);
    }
    if (!m_played.empty()) DrawCard(surface, RECT{cx - kCardW / 2, cy - kCardH / 2, cx + kCardW / 2, cy + kCardH / 2}, m_played);
    if (GetZFont() && !m_result.empty())
        surface->Printf(GetZFont(), cx - 80, cy + kCardH / 2 + 10, rgb(255, 240, 160), "%s", m_result.c_str());
    // The hand is drawn after the centre card and before the start button, which is drawn last.
    for (size_t i = 0; i < m_hand.size(); ++i) DrawCard(surface, CardRect(i), m_hand[i]);
    if (StartShown()) {
        const RECT r = StartRect();
        surface->Clear(RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, rgb(120, 70, 20));
        surface->Clear(r, rgb(240, 190, 70));
        if (GetZFont()) surface->Printf(GetZFont(), r.left + 34, r.top + 11, rgb(60, 30, 0), "%s", HallGbk("开始"));
    }
}

// ---- the creator ----

NetCore2::GameServerClient* CardCreator::CreateClient(HWND window, DWORD message, NetCore2::BaseUserData& user) {
    return new CardClient(window, message, user);
}

CWndGame* CardCreator::CreateWndGame() {
    // One table window is made and kept; later calls return the same one.
    if (!m_pWndGame) m_pWndGame = new CardTableWnd(this);
    return m_pWndGame;
}

}  // namespace cardgame
