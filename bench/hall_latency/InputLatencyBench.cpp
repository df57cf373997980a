// How fast the room answers a user's input while a game server floods it.
//
// The real room window (WndGameHall with the lobby's own parts: the right
// frame's user list and chat page on the litehtml back end, the table
// grid) is logged in over the real transport to a loopback game server
// (FloodPeer) with 200 users. I am a game master, so the room's chat input
// is switched on, and the keyboard focus is in it. Then, in one run:
//   - quiet: no flood, the reference;
//   - users: 40,000 arrivals at 4,000 a second, each user leaving 5 s after
//     coming, so that the room holds up to 20,000 (the client's table takes
//     32,768 users at most and ends the connection past that, so the 40,000
//     cannot all be in at once);
//   - chat: 10,000 room chat lines a second for 10 seconds.
// Through each, a second thread types as a user would, every 50 ms, through
// the platform's injection hooks (those the input script player uses): a
// character into the chat input, then Backspace, and so on. The latency of
// an input is the time from its injection to the moment the input's window
// procedure gets it (WM_CHAR for the character, WM_KEYDOWN for Backspace),
// seen through a subclass of the input's edit. That is what a user feels:
// the input waits in the window thread's queue behind what the flood posted
// before it, and the edit shows the character as it handles it. (The script
// player's own wait after a step cannot give this figure: it waits for the
// window thread to go idle, which under a flood means for the flood's end,
// not for the input.) An input the window thread's queue refuses (it is
// full) is lost; lost inputs are counted and fail the aim.
//
// A flood counts from its first message until the window thread has
// handled everything the client posted for it: the server ends each flood
// with a marker user, and once the client's table holds that user, a
// message posted to the room's host behind the client's events tells when
// the window got through them. Printed per flood: inputs, lost, the worst
// and the 99th percentile latency, the ratio of that percentile to the
// quiet one, how long after the server's last message the window caught
// up, and whether the aim (every input answered within 100 ms) is met.
// OSTREL_BENCH_QUICK=1 runs each flood for a fifth of the time.
#include "../BenchScratch.h"
#include "FloodPeer.h"
#include "GridGame.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallResources.h"
#include "LoginAccountInfo.h"
#include "UserTableLock.h"
#include "WndGameHall.h"
#include "WndRightFrame.h"
#include "WebChatWnd.h"

#include "Base/ZThreadSystem.h"
#include "platform/Message.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMe = 1000;
constexpr uint32_t kGameMaster = 0x00800000;
constexpr int kRoomUsers = 200;        // in the room before any flood, ids 2000...
constexpr uint32_t kFloodIds = 100000;  // the users flood's ids from here
constexpr auto kInputEvery = std::chrono::milliseconds(50);
constexpr double kAimMs = 100;
// A flood the window never gets through ends the run here (seconds after
// the server's last message).
constexpr int kCatchUpLimit = 300;
// The message the controller posts to the host to learn that the window
// thread got through everything posted before it.
constexpr UINT kMarkerMessage = WM_APP + 41;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the input's window procedure saw, in order, with the time.
struct Seen {
    bool character;  // WM_CHAR of the typed character, else Backspace's WM_KEYDOWN
    Clock::time_point at;
};
std::mutex g_seenLock;
std::vector<Seen> g_seen;
WNDPROC g_inputProc = nullptr;
constexpr char16_t kTyped = u'k';

LRESULT WatchInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_CHAR && wParam == kTyped) || (message == WM_KEYDOWN && wParam == VK_BACK)) {
        std::lock_guard<std::mutex> hold(g_seenLock);
        g_seen.push_back({message == WM_CHAR, Clock::now()});
    }
    return CallWindowProcW(g_inputProc, hwnd, message, wParam, lParam);
}

// The room's host: a top-level window as the lobby frame is; it counts the
// controller's markers.
class Host : public CWnd {
public:
    std::atomic<int> markers{0};

protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == kMarkerMessage) {
            markers.fetch_add(1);
            return 0;
        }
        return CWnd::WindowProc(message, w, l);
    }
};

class BenchCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    NetCore2::GameServerClient* CreateClient(HWND w, DWORD msg, NetCore2::BaseUserData& me) override {
        return new FourSeatClient(w, msg, me);
    }

private:
    class FourSeatClient : public NetCore2::GameServerClient {
    public:
        FourSeatClient(HWND w, DWORD msg, NetCore2::BaseUserData& me) : GameServerClient(w, msg, me) {
            SetServerInfo(4, 0, 8, true);
        }
    };
};

// One injected input.
struct Injected {
    bool character;
    bool accepted;  // the window thread's queue took it
    Clock::time_point at;
};

struct PhaseResult {
    std::string name;
    int inputs = 0;
    int lost = 0;
    int unanswered = 0;  // accepted, yet never reached the input
    std::vector<double> latencies;  // ms, of the answered inputs
    double catchUpMs = -1;          // after the server's last message; -1 without a flood
    double sendingSeconds = 0;
    bool caughtUp = true;
    bool sentWhole = true;  // false: the client ended the connection during the flood
    int listRows = -1;

    double Worst() const { return latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()); }
    // The nearest-rank percentile.
    double Percentile(double p) const {
        if (latencies.empty()) return 0;
        std::vector<double> v = latencies;
        std::sort(v.begin(), v.end());
        const size_t rank = size_t(std::ceil(p / 100 * double(v.size())));
        return v[std::max<size_t>(rank, 1) - 1];
    }
    double P99() const { return Percentile(99); }
    bool AimMet() const { return lost == 0 && unanswered == 0 && caughtUp && sentWhole && Worst() <= kAimMs; }
};

class Controller {
public:
    Controller(Host& host, HWND input, HWND list, NetCore2::GameServerClient& client, FloodPeer& peer)
        : m_host(host), m_input(input), m_list(list), m_client(client), m_peer(peer) {}

    // Types for `seconds` with no flood.
    PhaseResult Quiet(double seconds) {
        PhaseResult r;
        r.name = "quiet room";
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        Type(r, [&] { return Clock::now() >= end; });
        return r;
    }

    // Orders a flood, types until the window thread has got through it.
    PhaseResult Flood(const std::string& name, const std::function<void()>& order, uint32_t marker) {
        PhaseResult r;
        r.name = name;
        order();
        bool posted = false;
        int markersBefore = 0;
        Clock::time_point sentAt;
        Type(r, [&] {
            if (!m_peer.Sent(&sentAt)) return false;
            if (Clock::now() - sentAt > std::chrono::seconds(kCatchUpLimit)) {
                r.caughtUp = false;
                return true;
            }
            if (!posted) {
                if (!HasUser(marker)) return false;
                // Behind every event the client posted for the flood.
                markersBefore = m_host.markers.load();
                posted = PostMessageW(m_host.GetSafeHwnd(), kMarkerMessage, 0, 0) != FALSE;
                if (!posted) return false;
            }
            if (m_host.markers.load() > markersBefore) {
                r.catchUpMs = Ms(Clock::now() - sentAt);
                return true;
            }
            return false;
        });
        r.sendingSeconds = m_peer.SendingSeconds();
        r.sentWhole = m_peer.SentWhole();
        r.listRows = int(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
        return r;
    }

private:
    bool HasUser(uint32_t id) {
        UserTableLock users(&m_client);
        return m_client.FindUser(id) != nullptr;
    }

    // Posts a marker (again while the queue refuses it) and waits until the
    // window thread handled it: every input accepted before it was handled.
    void Drain() {
        const int before = m_host.markers.load();
        while (!PostMessageW(m_host.GetSafeHwnd(), kMarkerMessage, 0, 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (m_host.markers.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Injects one input every kInputEvery until `done` answers true (asked
    // after each input), then matches what the input saw to what was
    // injected: the queue keeps order, so the n-th accepted input is the
    // n-th one seen.
    void Type(PhaseResult& r, const std::function<bool()>& done) {
        {
            std::lock_guard<std::mutex> hold(g_seenLock);
            g_seen.clear();
        }
        std::vector<Injected> injected;
        Clock::time_point next = Clock::now();
        bool character = true;
        for (;;) {
            std::this_thread::sleep_until(next);
            next += kInputEvery;
            Injected in{character, true, Clock::now()};
            SetLastError(0);
            if (character) {
                platform::InjectText(std::u16string(1, kTyped));
            } else {
                platform::InjectKey(VK_BACK, true);
            }
            in.accepted = GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
            if (!character) platform::InjectKey(VK_BACK, false);
            // A refused character leaves nothing to take back.
            if (in.accepted || !character) character = !character;
            injected.push_back(in);
            if (done()) break;
        }
        Drain();
        std::vector<Seen> seen;
        {
            std::lock_guard<std::mutex> hold(g_seenLock);
            seen = g_seen;
        }
        size_t s = 0;
        for (const Injected& in : injected) {
            ++r.inputs;
            if (!in.accepted) {
                ++r.lost;
                continue;
            }
            if (s >= seen.size() || seen[s].character != in.character) {
                ++r.unanswered;
                continue;
            }
            r.latencies.push_back(Ms(seen[s].at - in.at));
            ++s;
        }
    }

    Host& m_host;
    HWND m_input;
    HWND m_list;
    NetCore2::GameServerClient& m_client;
    FloodPeer& m_peer;
};

// Runs the window thread's messages until `stop`; paints included.
void RunWindowThread(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        platform::PumpMessages();
        if (!stop.load()) WaitMessage();
    }
}

// Pumps this thread until `ready` holds or 30 s pass (the set-up only).
bool PumpUntil(const std::function<bool()>& ready) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        platform::PumpMessages();
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void Print(const PhaseResult& r, const PhaseResult& quiet) {
    std::printf("input latency, %-44s %4d inputs, %d lost, worst %8.2f ms, p99 %8.2f ms, median %6.2f ms",
                r.name.c_str(), r.inputs, r.lost + r.unanswered, r.Worst(), r.P99(), r.Percentile(50));
    if (r.catchUpMs < 0 && r.caughtUp) {
        std::printf("\n");
        return;
    }
    const double ratio = quiet.P99() > 0 ? r.P99() / quiet.P99() : 0;
    std::printf(", ratio p99 flood/quiet %.1f", ratio);
    if (!r.sentWhole)
        std::printf(", the connection ended during the flood");
    else if (r.caughtUp)
        std::printf(", sent in %.1f s, window caught up %.0f ms after (to 50 ms)", r.sendingSeconds, r.catchUpMs);
    else
        std::printf(", the window had not caught up %d s after the flood", kCatchUpLimit);
    std::printf(", list %d rows; aim (every input within %.0f ms): %s\n", r.listRows, kAimMs,
                r.AimMet() ? "met" : "NOT met");
}

// The parts of the built installation the room reads, into the current
// (scratch) folder, and the game's own files.
bool MakeInstallation() {
    namespace fs = std::filesystem;
    const fs::path from = HALL_INSTALL_DIR;
    std::error_code ec;
    for (const char* part : {"Reslist.ini", "client.ini", "WinMain", "common", "res", "Hall", "chat"}) {
        fs::copy(from / part, part, fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "bench_hall_latency: cannot copy %s: %s\n", part, ec.message().c_str());
            return false;
        }
    }
    gridtest::WriteGame(gridtest::GameFiles());
    return true;
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int scale = quick ? 5 : 1;
    const int arrivals = 40000 / scale, arrivalsPerSecond = 4000;
    const double staySeconds = 5.0 / scale;
    const int chatPerSecond = 10000, chatLines = 100000 / scale;
    const double quietSeconds = quick ? 2 : 5;

    BenchScratch scratch("hall-latency");
    if (!MakeInstallation()) return 1;
    platform::SetVirtualScreen(1280, 1024);
    RegisterHallResources();
    if (GetHallConfig()->Load("Reslist.ini") != 1) {
        std::fprintf(stderr, "bench_hall_latency: Reslist.ini does not load\n");
        return 1;
    }
    ZThreadSystem threads;
    if (threads.Init() != 0) return 1;

    vpeer::GameOptions options;
    options.myId = kMe;
    options.rooms = 60;
    options.myRights = 0x0E | kGameMaster;
    std::vector<vpeer::UserRec> roomUsers;
    std::vector<uint32_t> speakers;
    for (int i = 0; i < kRoomUsers; ++i) {
        vpeer::UserRec u;
        u.id = 2000 + uint32_t(i);
        u.nick = "player" + std::to_string(u.id);
        u.money = int32_t(u.id * 37 % 50000);
        roomUsers.push_back(u);
        speakers.push_back(u.id);
    }
    auto peer = std::make_unique<FloodPeer>(options, roomUsers);

    _LOGIN_ACCOUNT_INFO login;
    std::strcpy(login.password, "secret");
    GameCreator::_Param param;
    std::memcpy(param.userData.data, &kMe, 4);
    std::memcpy(param.userData.data + 16, "Me", 2);
    param.dwServerIP = INADDR_LOOPBACK;
    param.wServerPort = peer->Port();
    param.pThreadSystem = &threads;
    param.pLoginInfo = &login;
    param.dwGameKind = 1;
    std::strcpy(param.szConfigPath, "grid\\config.txt");
    std::strcpy(param.szGameName, "cards");
    std::strcpy(param.szRoomName, "room-a");
    auto creator = std::make_unique<BenchCreator>(param);

    Host host;
    if (!host.CreateEx(0, AfxRegisterWndClass(0), u"lobby", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                       CRect(0, 0, 1000, 700), nullptr, 0))
        return 1;
    WndGameHall* room = creator->CreateWndHall();
    if (!room || !room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &host, 300)) {
        std::fprintf(stderr, "bench_hall_latency: the room does not open\n");
        return 1;
    }
    NetCore2::GameServerClient* client = room->GetClient();
    auto loggedIn = [&] {
        if (!client || room->NoReconnect()) return false;
        UserTableLock users(client);
        return client->GetMyData().IsGM() && client->FindUser(2000 + kRoomUsers - 1) != nullptr;
    };
    HWND right = ::GetDlgItem(room->GetSafeHwnd(), IDC_ROOM_RIGHTFRAME);
    HWND list = right ? ::GetDlgItem(right, WndRightFrame::IDC_USERLIST) : nullptr;
    HWND panel = right ? ::GetDlgItem(right, WndRightFrame::IDC_CHATWND) : nullptr;
    HWND combo = panel ? ::GetDlgItem(panel, WebChatWnd::kIdInput) : nullptr;
    HWND input = combo ? ::GetWindow(combo, GW_CHILD) : nullptr;
    if (!PumpUntil(loggedIn) || !list || !input || !PumpUntil([&] { return IsWindowEnabled(input) != FALSE; })) {
        std::fprintf(stderr, "bench_hall_latency: the room did not log in with its list and chat input\n");
        return 1;
    }
    g_inputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchInput)));
    SetFocus(input);
    platform::PumpMessages();

    std::vector<PhaseResult> results;
    std::atomic<bool> stop{false};
    std::thread controlThread([&] {
        Controller control(host, input, list, *client, *peer);
        results.push_back(control.Quiet(quietSeconds));
        results.push_back(control.Flood(std::to_string(arrivals) + " users arrive at " +
                                            std::to_string(arrivalsPerSecond) + "/s, stay " +
                                            std::to_string(int(staySeconds * 1000)) + " ms:",
                                        [&] { peer->UserFlood(kFloodIds, arrivals, arrivalsPerSecond, staySeconds, 900001); },
                                        900001));
        results.push_back(control.Flood(
            std::to_string(chatLines) + " chat lines at " + std::to_string(chatPerSecond) + "/s:",
            [&] { peer->ChatFlood(speakers, chatLines, chatPerSecond, 900002); }, 900002));
        stop.store(true);
        platform::PostMessageReserved(host.GetSafeHwnd(), WM_NULL, 0, 0);
    });
    RunWindowThread(stop);
    controlThread.join();

    results[0].name += ":";
    for (const PhaseResult& r : results) Print(r, results[0]);

    SetWindowLongPtrW(input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_inputProc));
    peer.reset();
    creator.reset();
    threads.Release();
    host.DestroyWindow();
    platform::PumpMessages();
    return 0;
}
