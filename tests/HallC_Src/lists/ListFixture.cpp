/*
 * Builds the room every list test starts from. SetUp copies the installed skin folders into a
 * scratch directory that it enters, registers the hall resources, creates a GameCreator whose
 * money name is "Silver", and gives it a GameServerClient that has no connection. Record turns a
 * UserSpec into a GS_UserData laid out as it would arrive from the server. SetMe and AddUser share
 * Record: SetMe copies selected fields into the client's own data under the user-table lock, and
 * AddUser puts a record into the client's user table. TearDown destroys the host window, drains
 * pending messages, then releases the host, the creator and the scratch directory in that order.
 */
#include "ListFixture.h"

#include "HallConfig.h"
#include "HallResources.h"
#include "UserTableLock.h"
#include "platform/Browser.h"
#include "platform/TestHooks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace liststest {

namespace fs = std::filesystem;

void RoomTest::SetUp() {
    // The backend is chosen before any frame exists, so every chat page the frames create later is
    // a recording one that the tests can read back.
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    m_dir = std::make_unique<testsupport::ScratchDir>("lists", testsupport::ScratchDir::Enter::Yes);
    for (const char* part : {"Reslist.ini", "common", "Hall", "res", "WinMain", "chat"}) {
        const fs::path from = fs::path(HALL_INSTALL_DIR) / part;
        // Folders missing from the installation are skipped; an existing one that fails to copy
        // stops SetUp.
        if (!fs::exists(from)) continue;
        std::error_code ec;
        fs::copy(from, fs::path(m_dir->Path()) / part, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << "cannot copy " << from << ": " << ec.message();
    }
    RegisterHallResources();
    GameCreator::_Param param;
    // The money name set here shows up in the award notices, for example "50Silver".
    std::strcpy(param.szMoneyName, "Silver");
    m_creator = std::make_unique<GameCreator>(param);
    NetCore2::BaseUserData base{};
    const uint32 me = 1000;
    // The own id 1000 goes into the first four bytes of the base data in native byte order.
    std::memcpy(base.data, &me, 4);
    // The client is allocated raw. Per its field comment, the creator owns it once
    // SetGameServerClient runs, so TearDown never deletes m_client itself.
    m_client = new NetCore2::GameServerClient(nullptr, WM_USER + 206, base, nullptr);
    m_creator->SetGameServerClient(m_client);
    UserSpec self;
    self.id = me;
    self.nick = "me";
    SetMe(self);
}

// release() passes ownership of the table to the creator; a null pointer leaves the game with no
// level table.
void RoomTest::SetLevels(std::unique_ptr<UserLevel> levels) { m_creator->SetUserLevel(levels.release()); }

void RoomTest::TearDown() {
    // The window is destroyed only if it was made and still has a handle. The pump then handles
    // messages posted during destruction before the objects are freed.
    if (m_host && m_host->GetSafeHwnd()) m_host->DestroyWindow();
    platform::PumpMessages();
    m_host.reset();
    m_creator.reset();
    m_dir.reset();
}

NetCore2::GS_UserData RoomTest::Record(const UserSpec& s) {
    NetCore2::GS_UserData u;
    u.dwUserID = s.id;
    // A nickname as long as its field arrives without a terminator, as from the wire.
    std::memset(u.szNickName, 0, sizeof u.szNickName);
    // At most the field's size is copied into a zeroed field. A nickname exactly as long as the
    // field therefore keeps no terminator, and a longer one is cut.
    std::memcpy(u.szNickName, s.nick.data(), std::min(s.nick.size(), sizeof u.szNickName));
    // Family and title are copied at most one byte short of their fields.
    std::strncpy(u.szText2, s.family.c_str(), sizeof u.szText2 - 1);
    std::strncpy(u.szText3, s.title.c_str(), sizeof u.szText3 - 1);
    u.nMoney = s.money;
    u.nScore = s.score;
    u.nWins = s.wins;
    u.nLosses = s.losses;
    u.nGames = s.games;
    // Member types 1 to 8 are stored offset by 5, so member 4 becomes 9; 0 stays 0, meaning no
    // membership.
    u.byBase51 = s.member ? uint8(s.member + 5) : 0;
    u.dwRights = s.rights;
    u.wRoomID = s.table;
    u.byStation = s.seat;
    u.byFlags = s.flags;
    return u;
}

void RoomTest::SetMe(const UserSpec& me) {
    NetCore2::GS_UserData& own = m_client->GetMyData();
    const NetCore2::GS_UserData rec = Record(me);
    // The lock is held while the client's own record is rewritten.
    UserTableLock lock(m_client);
    // Only these fields are copied. Wins, losses, games and the text fields of the own record keep
    // their values, which is why tests set those through Me() directly.
    own.dwUserID = rec.dwUserID;
    std::memcpy(own.szNickName, rec.szNickName, sizeof own.szNickName);
    own.nMoney = rec.nMoney;
    own.nScore = rec.nScore;
    own.byBase51 = rec.byBase51;
    own.dwRights = rec.dwRights;
    own.wRoomID = rec.wRoomID;
    own.byStation = rec.byStation;
    own.byFlags = rec.byFlags;
}

NetCore2::GS_UserData* RoomTest::AddUser(const UserSpec& spec) {
    // The pointer returned is the record held by the client's table, not the temporary built by
    // Record.
    return m_client->GetUserDataManage()->AddUser(Record(spec));
}

testsupport::MessageRecorder* RoomTest::Host(int width, int height) {
    // The host is made once per test; later calls ignore the size and return the first window.
    if (!m_host) {
        m_host = std::make_unique<testsupport::MessageRecorder>();
        EXPECT_TRUE(m_host->Make(RECT{0, 0, width, height}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, u"room host"));
    }
    return m_host.get();
}

std::string RoomTest::Snapshot(const std::string& name) {
    // Called on every snapshot; an existing folder is left as it is.
    fs::create_directories(HALL_SNAPSHOT_DIR);
    return std::string(HALL_SNAPSHOT_DIR) + "/" + name;
}

}  // namespace liststest
