/*
 * Each message the loopback server receives goes to the game script; a login also brings the room
 * users and then turns that connection's thread into the order loop. UserFlood and ChatFlood build
 * timed Orders and queue them under m_lock. RunOrders takes them one at a time, Paced writes each
 * one in 10 ms batches, and then the marker arrival goes out. The last order's outcome is kept in
 * m_sent, m_whole, m_sentAt and m_sendingSeconds, which Sent, SentWhole and SendingSeconds read
 * back.
 */
#include "FloodPeer.h"

#include "GameWire.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// A room user as a flood brings them: not seated, a little money.
vpeer::UserRec Arrival(uint32_t id) {
    vpeer::UserRec u;
    u.id = id;
    u.nick = "guest" + std::to_string(id);
    u.money = int32_t(id % 90000);
    u.games = id % 300;
    return u;
}

// The room login requests: Login, LoginEx and LoginEx29 (main 4).
bool IsLogin(const vpeer::Bytes& m) {
    // The size check comes first, so a shorter message is never read past its end; the main id
    // sits in the top six bits of the third byte.
    return m.size() >= 4 && (m[2] >> 2) == 4 && (m[3] == 1 || m[3] == 94 || m[3] == 107);
}

}  // namespace

FloodPeer::FloodPeer(const vpeer::GameOptions& options, std::vector<vpeer::UserRec> roomUsers)
    : m_game(vpeer::GameScript(options)), m_roomUsers(std::move(roomUsers)) {
    // The callback captures this, so the server must go before the members it uses; the destructor
    // resets it explicitly, after the order loop has been told to quit.
    m_server = std::make_unique<vpeer::LobbyServer>(
        [this](vpeer::PeerConn& conn, const vpeer::Bytes& msg) { OnMessage(conn, msg); });
}

FloodPeer::~FloodPeer() {
    {
        // m_quit is set under the lock so the wait predicate in RunOrders cannot miss it; an order
        // already being paced is still written to its end, since Paced does not look at m_quit.
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    m_server.reset();
}

void FloodPeer::OnMessage(vpeer::PeerConn& conn, const vpeer::Bytes& msg) {
    m_game(conn, msg);
    // The room is logged in: this thread now serves the orders. What the
    // client sends meanwhile (keep-alive answers) waits in the socket.
    if (!IsLogin(msg)) return;
    for (const vpeer::UserRec& user : m_roomUsers)
        if (!conn.Send(vpeer::Msg(4, 77, user.Pack(true)))) return;
    RunOrders(conn);
}

void FloodPeer::UserFlood(uint32_t firstId, int count, int perSecond, double staySeconds, uint32_t marker) {
    Order order;
    order.marker = marker;
    for (int i = 0; i < count; ++i) {
        // Arrival i is due at i / perSecond seconds: at 4000 a second, user 4000 comes at 1.0 s
        // and, staying 5 s, leaves at 6.0 s.
        const double at = double(i) / perSecond;
        order.messages.emplace_back(at, vpeer::Msg(4, 77, Arrival(firstId + uint32_t(i)).Pack(true)));
        // GS_HALL_USERLEFT: the user id.
        order.messages.emplace_back(at + staySeconds, vpeer::Msg(4, 26, vpeer::Body().u32(firstId + uint32_t(i))));
    }
    // Arrivals and leavings are merged by time; the stable sort keeps equal times in insertion
    // order, so with a zero stay a user still arrives before leaving.
    std::stable_sort(order.messages.begin(), order.messages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Add(std::move(order));
}

void FloodPeer::ChatFlood(const std::vector<uint32_t>& speakers, int count, int perSecond, uint32_t marker) {
    Order order;
    order.marker = marker;
    // Lines of mixed Chinese and Latin text, as players write them, each
    // numbered.
    const std::string words[] = {platform::Utf8ToGbk("大家好，"), "good game ", platform::Utf8ToGbk("再来一局吧"),
                                 "gg ", platform::Utf8ToGbk("今天手气不错")};
    for (int i = 0; i < count; ++i) {
        const std::string text = words[i % 5] + words[(i / 5) % 5] + " #" + std::to_string(i);
        // Speakers take turns by index, so the list must not be empty.
        const uint32_t who = speakers[size_t(i) % speakers.size()];
        order.messages.emplace_back(double(i) / perSecond,
                                    vpeer::Msg(4, 25, vpeer::HallChatBody(who, 0, 0, uint8_t(i % 200), text)));
    }
    Add(std::move(order));
}

void FloodPeer::Add(Order order) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Clearing m_sent on queueing makes Sent() false from this moment, even when an earlier order
    // has finished, until this one is done.
    m_sent = false;
    m_orders.push_back(std::move(order));
    m_wake.notify_all();
}

bool FloodPeer::Sent(Clock::time_point* at) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (at) *at = m_sentAt;
    return m_sent;
}

bool FloodPeer::SentWhole() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sent && m_whole;
}

double FloodPeer::SendingSeconds() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sendingSeconds;
}

void FloodPeer::RunOrders(vpeer::PeerConn& conn) {
    for (;;) {
        Order order;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_quit || !m_orders.empty(); });
            if (m_quit) return;
            order = std::move(m_orders.front());
            m_orders.pop_front();
        }
        const Clock::time_point start = Clock::now();
        // The marker goes out only when Paced wrote every message; a failed write skips it.
        const bool whole = Paced(conn, order) && conn.Send(vpeer::Msg(4, 77, Arrival(order.marker).Pack(true)));
        std::lock_guard<std::mutex> hold(m_lock);
        // The four results are stored under one lock, so Sent and SentWhole never see a mix of two
        // orders.
        m_sentAt = Clock::now();
        m_sendingSeconds = std::chrono::duration<double>(m_sentAt - start).count();
        m_sent = true;
        m_whole = whole;
        if (!whole) return;  // the client went
    }
}

bool FloodPeer::Paced(vpeer::PeerConn& conn, const Order& order) {
    constexpr int kSlicesPerSecond = 100;
    const Clock::time_point start = Clock::now();
    size_t done = 0;
    // Slice k wakes at k × 10 ms after the start, measured from that fixed point, so late wake-ups
    // do not add up, and it sends every message due before k / 100 s: at 4000 a second, slice 1
    // sends messages 0 to 39. An order with no messages writes nothing and returns true.
    for (int slice = 1; done < order.messages.size(); ++slice) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(slice) * 1000000 / kSlicesPerSecond));
        const double now = double(slice) / kSlicesPerSecond;
        vpeer::Bytes batch;
        for (; done < order.messages.size() && order.messages[done].first < now; ++done) {
            // Each message is scrambled on its own and the results are joined, so a slice is one
            // raw write; a slice with nothing due writes nothing.
            const vpeer::Bytes wire = vpeer::Scramble(order.messages[done].second);
            batch.insert(batch.end(), wire.begin(), wire.end());
        }
        if (!batch.empty() && !conn.SendRaw(batch)) return false;
    }
    return true;
}
