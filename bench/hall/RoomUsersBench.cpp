// One user joining and leaving a game room, through the room's own path:
// the game-server client's receive handling of the arrival and of the
// departure message (fed to HandleMessage as the receive thread would, no
// network), the events it posts to the room window, the room taking the
// marked user changes (ApplyUserChanges) and the user list view with its
// rows. The window runs its queue after each message, as a room that keeps
// up with a churning user does, so every join adds a row and every leave
// removes one.
//
// The same churn in a room of 20,000 users and in one of 200, the rooms
// built alike (logged in, crowd at tables, list sorted), the two sides run
// in turn round after round (BenchCompare.h). Prints each side's cost of one
// join-and-leave, the ratio 20,000 / 200 (aim: at most 2, the list work
// independent of the room's size), and the same again with the room shown,
// so the list's repaint after each change is counted too.
// OSTREL_BENCH_QUICK=1 runs a few short rounds.
#include "../BenchCompare.h"
#include "../BenchScratch.h"
#include "GameWire.h"
#include "GridGame.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallResources.h"
#include "ListGameUser.h"
#include "LoginAccountInfo.h"
#include "WndGameHall.h"
#include "WndRightFrame.h"

#include "platform/Browser.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using vpeer::Bytes;
using vpeer::Msg;

constexpr uint32_t kMe = 1000;
constexpr uint32_t kCrowdFirst = 100000;
constexpr uint32_t kChurner = 4242;

NetCore2::BaseUserData MyBase() {
    NetCore2::BaseUserData b{};
    std::memcpy(b.data, &kMe, 4);
    std::memcpy(b.data + 16, "Me", 2);
    return b;
}

// A user's 2.1 record, at table `room` and seat `seat` (0: in the hall).
Bytes Person(uint32_t id, uint16_t room, uint8_t seat) {
    vpeer::UserRec u;
    u.id = id;
    u.nick = "user" + std::to_string(id);
    u.games = 10;
    u.wins = 4;
    u.losses = 3;
    u.money = static_cast<int32_t>(id % 9973);
    u.room = room;
    u.seat = seat;
    return u.Pack(true);
}

// The client a module's room has, speaking to no server: the bench feeds it.
class FedClient : public NetCore2::GameServerClient {
public:
    explicit FedClient(HWND room) : GameServerClient(room, WM_ROOM_CLIENTMSG, MyBase(), nullptr) {
        SetServerInfo(4, 0, 8, true);
        EnsureGameModule();
    }
    void Feed(const Bytes& m) {
        HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, nullptr);
    }
};

class BenchCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
};

// The lobby's room with its own panes; its creation skips the connection.
class FedRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;

protected:
    int OnCreate() override { return GetParts().CreatePanes(*this) ? 0 : -1; }
};

// One room of `users` (crowd plus me), logged in, its list filled and sorted.
class Room {
public:
    Room(uint32_t users, bool shown) {
        std::strcpy(m_login.password, "secret");
        GameCreator::_Param param;
        param.userData = MyBase();
        param.dwGameID = 12;
        param.dwRoomID = 301;
        param.dwGameKind = 1;
        param.pLoginInfo = &m_login;
        std::strcpy(param.szGameName, "cards");
        std::strcpy(param.szConfigPath, "grid\\config.txt");
        m_creator = std::make_unique<BenchCreator>(param);
        const DWORD style = WS_POPUP | (shown ? WS_VISIBLE : 0);
        if (!m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", style, CRect(0, 0, 1000, 700), nullptr, 0)) return;
        m_room = new FedRoom(m_creator.get());
        if (!m_room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &m_frame, 300)) return;
        m_client = new FedClient(m_room->GetSafeHwnd());
        m_creator->SetGameServerClient(m_client);  // the creator deletes it
        // The server's information, the crowd at tables (four a table) in
        // user-list messages of at most 1,440 bytes, then the login's end.
        const uint32_t crowd = users - 1;
        vpeer::ServerInfoBody info;
        info.rooms = static_cast<int16_t>(crowd / 4 + 1);
        info.flags = 2;  // a money game
        info.moneyName = "Gold";
        m_client->Feed(Msg(4, NetCore2::GS_HALL_SERVERINFO21, info.Pack(true)));
        vpeer::Body list;
        for (uint32_t i = 0; i < crowd; ++i) {
            const Bytes record = Person(kCrowdFirst + i, static_cast<uint16_t>(i / 4 + 1), static_cast<uint8_t>(i % 4 + 1));
            if (4 + list.size() + record.size() > 1440) {
                m_client->Feed(Msg(4, NetCore2::GS_HALL_USERLIST21, list));
                list = vpeer::Body();
            }
            list.bytes(record);
        }
        if (list.size()) m_client->Feed(Msg(4, NetCore2::GS_HALL_USERLIST21, list));
        m_client->Feed(Msg(4, NetCore2::GS_HALL_LOGIN_OK));
        Pump();
        m_join = Msg(4, NetCore2::GS_HALL_USERCOMEIN21, Person(kChurner, 0, 0));
        m_leave = Msg(4, NetCore2::GS_HALL_USERLEFT, vpeer::Body().u32(kChurner));
    }
    ~Room() {
        if (m_room) {
            m_room->DestroyWindow();
            delete m_room;
        }
        m_creator.reset();
        if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
        Pump();
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    int Rows() const {
        ListGameUser* list = List();
        return list ? list->GetItemCount() : -1;
    }
    ListGameUser* List() const {
        if (!m_room || !m_room->GetSafeHwnd()) return nullptr;
        auto* right = dynamic_cast<WndRightFrame*>(m_room->GetDlgItem(IDC_ROOM_RIGHTFRAME));
        return right ? right->GetUserList() : nullptr;
    }

    // One join and one leave, the window's queue run after each; false when
    // the list did not follow.
    bool JoinAndLeave() {
        const int rows = Rows();
        m_client->Feed(m_join);
        Pump();
        const bool joined = Rows() == rows + 1;
        m_client->Feed(m_leave);
        Pump();
        return joined && Rows() == rows;
    }

private:
    static void Pump() { platform::PumpMessages(100000); }

    _LOGIN_ACCOUNT_INFO m_login;
    std::unique_ptr<BenchCreator> m_creator;
    CWnd m_frame;
    FedRoom* m_room = nullptr;
    FedClient* m_client = nullptr;
    Bytes m_join, m_leave;
};

// A run: `churns` join-and-leaves; the thread's processor seconds of one.
BenchSide ChurnSide(Room& room, int churns, bool& ok) {
    return BenchSide{[&room, churns, &ok] {
                         const double start = ThreadSeconds();
                         for (int i = 0; i < churns; ++i) ok = room.JoinAndLeave() && ok;
                         return std::make_pair((ThreadSeconds() - start) / churns, 0L);
                     },
                     {}};
}

// Both rooms, shown or not; false when a room could not be built or its
// list did not follow the churn.
bool Compare(bool shown, int rounds, int churns, uint32_t bigUsers, uint32_t smallUsers) {
    Room big(bigUsers, shown), small(smallUsers, shown);
    if (big.Rows() != static_cast<int>(bigUsers) || small.Rows() != static_cast<int>(smallUsers)) {
        std::fprintf(stderr, "bench_hall_room_users: the lists hold %d and %d rows for %u and %u users\n", big.Rows(),
                     small.Rows(), bigUsers, smallUsers);
        return false;
    }
    bool ok = true;
    BenchSide bigSide = ChurnSide(big, churns, ok), smallSide = ChurnSide(small, churns, ok);
    BenchCompare(rounds, bigSide, smallSide);
    if (!ok) {
        std::fprintf(stderr, "bench_hall_room_users: a list did not follow the churn\n");
        return false;
    }
    const double bigCost = bigSide.Median().first, smallCost = smallSide.Median().first;
    std::printf("  %s: %u users %.1f us, %u users %.1f us, ratio %.2f (aim <= 2)\n",
                shown ? "room shown (with the list's repaints)" : "room hidden", bigUsers, bigCost * 1e6,
                smallUsers, smallCost * 1e6, bigCost / smallCost);
    return true;
}

}  // namespace

int main() {
    const char* q = std::getenv("OSTREL_BENCH_QUICK");
    const bool quick = q && std::strcmp(q, "0") != 0;
    const int rounds = quick ? 3 : 11;
    const int churns = quick ? 100 : 1000;
    const uint32_t bigUsers = 20000, smallUsers = 200;

    // A scratch copy of the installation's configuration and pictures: the
    // room's panes read them from the current folder, and the process log
    // lands there too.
    BenchScratch scratch("bench_hall_room_users");
    namespace fs = std::filesystem;
    for (const char* part : {"Reslist.ini", "WinMain", "common", "res", "Hall"}) {
        std::error_code ec;
        fs::copy(fs::path(HALL_INSTALL_DIR) / part, part, fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "bench_hall_room_users: cannot copy %s: %s\n", part, ec.message().c_str());
            return 1;
        }
    }
    gridtest::WriteGame(gridtest::GameFiles());
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    RegisterHallResources();
    if (GetHallConfig()->Load("Reslist.ini") != 1) {
        std::fprintf(stderr, "bench_hall_room_users: the configuration does not load\n");
        return 1;
    }

    std::printf("room user list: one user joining and leaving, median of %d rounds of %d (%d shown)\n", rounds,
                churns, churns / 5);
    if (!Compare(false, rounds, churns, bigUsers, smallUsers)) return 1;
    // A repaint costs about a hundred times the rest: fewer of them.
    if (!Compare(true, rounds, churns / 5, bigUsers, smallUsers)) return 1;
    return 0;
}
