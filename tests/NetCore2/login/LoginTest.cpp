// The login road against fake lobby servers on loopback: balance server,
// then main server, then the user's data and the server tree; refusals, a
// malformed message from the server, and the cut event after our own release.
#include "Fakes.h"
#include "LobbyServer.h"
#include "SerialBook.h"
#include "TestDir.h"
#include "Wire.h"

#include "Base/ZThreadSystem.h"
#include "MainServerClient.h"
#include "SiteServerListService.h"
#include "UserCenterServerClient.h"
#include "ZNet2/NetKernel.h"
#include "platform/Message.h"
#include "support/Loopback.h"
#include "support/TestWindow.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;
using ZNet2::TCPClient_Socks5;

namespace {

// Window procedure that hands every message to the default handler, so events the transport posts
// to the test window are simply dropped.
LRESULT QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Each test runs in a temporary directory, with a started thread system and a one-pixel window
// that the clients post to; the tests read events from m_sink, not from the window queue.
class Login : public vpeer::InTempDir {
protected:
    // The thread system is initialised before any client's Init receives &m_threads; a nonzero
    // Init result aborts the setup through ASSERT_EQ.
    void SetUp() override {
        InTempDir::SetUp();
        ASSERT_EQ(0, m_threads.Init());
        // The transport posts its own events here; nobody reads them.
        m_window = testsupport::MakeTestWindow("VarnickLoginTest", QuietProc, "", 0, 0, 0, 1, 1);
        ASSERT_NE(nullptr, m_window);
    }
    // Tears down in the reverse order of SetUp: window first, then the thread system, then the
    // temporary directory.
    void TearDown() override {
        DestroyWindow(m_window);
        m_threads.Release();
        InTempDir::TearDown();
    }

    ZThreadSystem m_threads;
    HWND m_window = nullptr;
    // Every client in these tests is pointed at this sink with SetEventSink; WaitFor blocks until
    // a code is recorded, and Codes and Events give the recorded wParam codes and wParam/lParam
    // pairs in order.
    vpeer::RecordingSink m_sink;
};

TEST_F(Login, BalanceServerThenMainServerThenUserDataAndTree) {
    vpeer::LobbyServer mainServer(vpeer::MainScript({}));
    // The balance script's arguments are read back below: main IP 0x7F000001 and the main server's
    // port, proxy 0x0A000001:1080, and a proxy type of 2 that the client reports as SOCKS_V5.
    vpeer::LobbyServer balance(vpeer::BalanceScript(0x7F000001, mainServer.Port(), 0x0A000001, 1080, 2));

    // Balance server: which main server?
    uint32_t ip = 0;
    uint16_t port = 0;
    {
        // The client lives in its own block, so it is released and destroyed before the
        // main-server phase; only ip and port leave the block.
        UserCenterServerClient uc(m_window, WM_USER + 226);
        uc.SetEventSink(&m_sink);
        sockaddr_in addr = balance.Addr();
        // SOCKS_NONE with null proxy arguments connects straight to the fake balance server on
        // loopback.
        ASSERT_EQ(0, uc.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        uc.RequestServer();
        // WaitFor yields an event whose w is 0 when the code does not arrive in time (the serial
        // test polls on exactly that), so comparing w with the code turns a timeout into a failed
        // assertion.
        ASSERT_EQ(EV_UCS_SERVERADDR, m_sink.WaitFor(EV_UCS_SERVERADDR).w);
        ip = uc.GetIP();
        port = uc.GetPort();
        EXPECT_EQ(0x0A000001u, uc.GetProxyIP());
        EXPECT_EQ(1080, uc.GetProxyPort());
        EXPECT_EQ(TCPClient_Socks5::SOCKS_V5, uc.GetProxyType());
        uc.Wait_Release();
        // The cut event comes even though the close was our own Wait_Release, so a listener for
        // cuts sees it on a normal shutdown too.
        EXPECT_EQ(EV_UCS_CUT, m_sink.WaitFor(EV_UCS_CUT).w);  // our own release also cuts
    }
    ASSERT_EQ(1u, balance.Received().size());
    // The balance server got exactly one request: main id 6, assistant 1, with a two-byte body of
    // 2.
    EXPECT_EQ(Msg(6, 1, Body().u16(2).get(), -1, true), balance.Received()[0]);
    ASSERT_EQ(0x7F000001u, ip);

    // Main server: version, login, user data and tree.
    m_sink.Clear();
    MainServerClient ms(m_window, WM_USER + 202);
    ms.SetEventSink(&m_sink);
    sockaddr_in addr = testsupport::LoopbackAddress(port);
    ASSERT_EQ(0, ms.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    // SetVer only stores the number; CheckVer sends it, and got[0] below shows it as the second
    // u32 after a 3.
    ms.SetVer(709180);
    ASSERT_EQ(ZOK, ms.CheckVer());
    ASSERT_EQ(EV_MS_VEROK, m_sink.WaitFor(EV_MS_VEROK).w);
    // Arguments are machine code, account, password, an empty token and login number 1; the server
    // answers with user data, then the tree, then LIST_OK.
    ASSERT_EQ(ZOK, ms.Login_nonencode("MACHINE-1", "player", "secret", "", 1));
    ASSERT_EQ(EV_MS_LISTOK, m_sink.WaitFor(EV_MS_LISTOK).w);

    // USERDATA comes before any tree event, the directory list ends before leaves are added, two
    // leaves are added, and LISTOK comes last.
    std::vector<WPARAM> expected = {EV_MS_VEROK,        EV_MS_USERDATA,         EV_SLS_DIRLIST_END, EV_SLS_SERVER_ADDED,
                                    EV_SLS_SERVER_ADDED, EV_SLS_SERVERLIST_DONE, EV_MS_LISTOK};
    EXPECT_EQ(expected, m_sink.Codes());
    MS_BaseUserData u;
    ms.CopyMyBaseData(u);
    EXPECT_EQ(4711u, u.dwUserID);
    EXPECT_STREQ("player", u.szAccount);
    EXPECT_EQ(1u, u.dwFriendCount);
    EXPECT_EQ(99u, u.dwFriends[0]);
    EXPECT_STREQ("nick", u.szText1);

    ServerDataList& tree = ms.GetList();
    // The tree is locked while leaf pointers are fetched and read; it is unlocked before the
    // sink's lParam is compared, which only uses the pointer's value.
    tree.Lock();
    EXPECT_EQ(4, tree.GetNodeNums());
    ServerData* casino = tree.GetLeafById(100);
    ServerData* board = tree.GetLeafById(200);
    ASSERT_NE(nullptr, casino);
    ASSERT_NE(nullptr, board);
    EXPECT_TRUE(casino->IsMoneyGame());
    EXPECT_TRUE(casino->IsNewGame());
    EXPECT_TRUE(board->IsScoreGame());
    EXPECT_TRUE(board->IsMatchGame() && board->CanQuene());
    EXPECT_EQ(12u, board->GetUsers());
    EXPECT_STREQ("Cards", tree.GetDirById(2)->GetName());
    tree.Unlock();
    // Index 3 is the first EV_SLS_SERVER_ADDED in the expected list; its lParam is the added leaf
    // itself, here the one with id 100.
    EXPECT_EQ(reinterpret_cast<LPARAM>(casino), m_sink.Events()[3].l);

    // What the main server read, by its own layout.
    auto got = mainServer.Received();
    // Only the version check and the login reach the main server; nothing from the balance phase
    // does.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Msg(3, 5, Body().u32(3).u32(709180).get(), -1, true), got[0]);
    // Login layout: machine code in a 33-byte field, login number 1, account length 6 ("player"),
    // password length 6 ("secret"), a u16 of 1 (no token appended), account and password back to
    // back without terminators, then two zero bytes.
    EXPECT_EQ(Msg(3, 31, Body().field("MACHINE-1", 33).u16(1).u8(6).u8(6).u16(1).raw("playersecret").u8(0).u8(0).get(),
                  -1, true),
              got[1]);

    ms.Wait_Release();
    // As with the balance client, releasing our own connection also posts the cut event.
    EXPECT_EQ(EV_MS_CUT, m_sink.WaitFor(EV_MS_CUT).w);
}

// The serial block that comes with the user's data (the 2.9 form) is
// handed out as a copy taken under the client's lock: while a later
// login's block arrives on the receive thread, this thread keeps reading
// it, and each copy is one block whole; a copy taken before stays as it was.
TEST_F(Login, TheSerialBlockIsACopyThatStaysAsItWasWhileANewOneArrives) {
    constexpr uint32_t kUser = 4711;
    // The book is shared with the fake server's script, which records in it the block it issued
    // per user; Current(kUser) is the latest one.
    auto book = std::make_shared<vpeer::SerialBook>();
    vpeer::MainOptions options;
    options.userId = kUser;
    options.serials = book;
    vpeer::LobbyServer mainServer(vpeer::MainScript(options));
    MainServerClient ms(m_window, WM_USER + 202);
    ms.SetEventSink(&m_sink);
    sockaddr_in addr = testsupport::LoopbackAddress(mainServer.Port());
    ASSERT_EQ(0, ms.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    ASSERT_EQ(ZOK, ms.Login_nonencode("MACHINE-1", "player", "secret", "", 1));
    ASSERT_EQ(EV_MS_LISTOK, m_sink.WaitFor(EV_MS_LISTOK).w);
    // Turns a raw block from GetMSerialNo into a vpeer::Serial by copying s.size() bytes, so
    // blocks compare with == and print on failure.
    auto asSerial = [](const uint8_t (&block)[MainServerClient::SERIAL_SIZE]) {
        vpeer::Serial s;
        std::copy(block, block + s.size(), s.begin());
        return s;
    };
    uint8_t first[MainServerClient::SERIAL_SIZE];
    ASSERT_TRUE(ms.GetMSerialNo(first));
    const vpeer::Serial issuedFirst = book->Current(kUser);
    ASSERT_EQ(issuedFirst, asSerial(first));

    // The same user logs in again on the connection: a new block.
    m_sink.Clear();
    // No wait after this login: the loop below reads the block while the receive thread may be
    // storing the new one.
    ASSERT_EQ(ZOK, ms.Login_nonencode("MACHINE-1", "player", "secret", "", 1));
    // Each pass takes a fresh copy and requires it to equal the old or the new block in full; a
    // mix of both would fail with the message shown. The loop ends once EV_MS_USERDATA is found
    // with a zero timeout, and do-while makes at least one read.
    do {
        uint8_t now[MainServerClient::SERIAL_SIZE];
        ASSERT_TRUE(ms.GetMSerialNo(now));
        const vpeer::Serial seen = asSerial(now);
        ASSERT_TRUE(seen == issuedFirst || seen == book->Current(kUser)) << "a block read half written";
    } while (m_sink.WaitFor(EV_MS_USERDATA, 0).w == 0);
    ASSERT_EQ(EV_MS_USERDATA, m_sink.WaitFor(EV_MS_USERDATA).w);
    uint8_t second[MainServerClient::SERIAL_SIZE];
    ASSERT_TRUE(ms.GetMSerialNo(second));
    // The book issued a different block for the second login, so the equality on the next line
    // proves the new block was stored.
    EXPECT_NE(issuedFirst, book->Current(kUser));
    EXPECT_EQ(book->Current(kUser), asSerial(second));
    EXPECT_EQ(issuedFirst, asSerial(first));  // the earlier copy is the earlier block
    ms.Wait_Release();
}

TEST_F(Login, ServerAnswersThatEndOrRefuse) {
    // One refusal or ending per case: the script's options, the password sent, the event awaited
    // after the login, and whether the case ends in a cut.
    struct Case {
        const char* what;
        vpeer::MainOptions options;
        const char* password;
        WPARAM event;  // awaited after the login
        bool cut;
    };
    vpeer::MainOptions newer;
    // With versionOk false the script answers the version check with a newer version, which gives
    // EV_MS_NEWVER and the address read through GetNewVer.
    newer.versionOk = false;
    vpeer::MainOptions malformed;
    // A VEROK (main 3, assistant 23) with one extra byte is 5 bytes instead of the bare 4-byte
    // message, and is sent after the tree.
    malformed.extraAfterTree = vpeer::Scramble(Msg(3, 23, Body().u8(0)));  // VEROK of 5 bytes
    vpeer::MainOptions unknownMain;
    // A message with main id 9 after the tree; the client does not handle that main id and cuts
    // the connection.
    unknownMain.extraAfterTree = vpeer::Scramble(Msg(9, 1));
    const Case cases[] = {
        {"login refused", {}, "wrong", EV_MS_LOGINREFUSED, false},
        {"newer lobby", newer, "secret", EV_MS_NEWVER, false},
        {"malformed size cuts", malformed, "secret", EV_MS_CUT, true},
        {"unknown main id cuts", unknownMain, "secret", EV_MS_CUT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.Clear();
        vpeer::LobbyServer server(vpeer::MainScript(c.options));
        MainServerClient ms(m_window, WM_USER + 202);
        ms.SetEventSink(&m_sink);
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, ms.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        // The return codes are ignored here; each case is judged only by the event it awaits.
        ms.CheckVer();
        ms.Login_nonencode("M", "player", c.password, "", 1);
        vpeer::Event e = m_sink.WaitFor(c.event);
        ASSERT_EQ(c.event, e.w);
        if (c.event == EV_MS_LOGINREFUSED) {
            // The refusal's lParam points to the text the server sent.
            EXPECT_STREQ("wrong password", reinterpret_cast<const char*>(e.l));
        }
        if (c.event == EV_MS_NEWVER) {
            EXPECT_STREQ("http://update.invalid/hallpack.zip", ms.GetNewVer());
        }
        if (c.cut) {
            // Everything before the bad message was applied; LIST_OK after it never was.
            EXPECT_EQ(2, ms.GetList().GetLeafCount());
            auto codes = m_sink.Codes();
            EXPECT_EQ(codes.end(), std::find(codes.begin(), codes.end(), EV_MS_LISTOK));
        }
        ms.Wait_Release();
    }
}

// The main server's answers the lobby shell meets after the login: a
// version per port id (accepted, or a newer one with its address), binding
// accepted and refused, and the rooms' user counts.
TEST_F(Login, VersionsPerPortBindingAndUserCounts) {
    // Two rounds: with bindResult 1 the script accepts the binding, with 0 it refuses it.
    for (uint8_t bindResult : {1, 0}) {
        SCOPED_TRACE(bindResult);
        m_sink.Clear();
        vpeer::MainOptions options;
        // Port id to (version, address): 65539 is asked with its own version 709180 and gets
        // VEROK; 65538 is asked with 812150, one below 812151, and gets NEWVER with its address;
        // 65679 is asked with 0, below 9, and gets NEWVER too.
        options.portVersions[65539] = {709180, "http://127.0.0.1/hall/setup.exe"};
        options.portVersions[65538] = {812151, "http://127.0.0.1/hall/hallpack.zip"};
        options.portVersions[65679] = {9, "http://127.0.0.1/newgame/setup.exe"};
        options.bindResult = bindResult;
        // Pairs of leaf id and user count; leaf 200 exists in the tree and gets 37, while id 999
        // is only sent.
        options.userCounts = {{200, 37}, {999, 5}};
        vpeer::LobbyServer server(vpeer::MainScript(options));
        MainServerClient ms(m_window, WM_USER + 202);
        ms.SetEventSink(&m_sink);
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, ms.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));

        ASSERT_EQ(ZOK, ms.CheckGameVer(65539, 709180));
        ASSERT_EQ(EV_MS_VEROK, m_sink.WaitFor(EV_MS_VEROK).w);
        ASSERT_EQ(ZOK, ms.CheckGameVer(65538, 812150));
        ASSERT_EQ(EV_MS_NEWVER, m_sink.WaitFor(EV_MS_NEWVER).w);
        EXPECT_STREQ("http://127.0.0.1/hall/hallpack.zip", ms.GetNewVer());
        // Cleared so that the NEWVER awaited next comes from the third check and GetNewVer is read
        // after it.
        m_sink.Clear();
        ASSERT_EQ(ZOK, ms.CheckGameVer(65679, 0));
        ASSERT_EQ(EV_MS_NEWVER, m_sink.WaitFor(EV_MS_NEWVER).w);
        EXPECT_STREQ("http://127.0.0.1/newgame/setup.exe", ms.GetNewVer());

        ASSERT_EQ(ZOK, ms.Login_nonencode("MACHINE-1", "player", "secret", "", 1));
        ASSERT_EQ(EV_MS_GSUSERS, m_sink.WaitFor(EV_MS_GSUSERS).w);
        ServerDataList& tree = ms.GetList();
        tree.Lock();
        ASSERT_NE(nullptr, tree.GetLeafById(200));
        EXPECT_EQ(37u, tree.GetLeafById(200)->GetUsers());
        tree.Unlock();

        // Arguments are user id, password and machine code; an accepted bind posts
        // EV_MS_BINDTOGGLED with the user id as lParam, a refused one posts EV_MS_BINDREFUSED with
        // a text that GetBindRefusal also returns.
        ASSERT_EQ(ZOK, ms.AccountBind(4711, "secret", "MACHINE-1"));
        if (bindResult) {
            EXPECT_EQ(4711, m_sink.WaitFor(EV_MS_BINDTOGGLED).l);
        } else {
            const vpeer::Event e = m_sink.WaitFor(EV_MS_BINDREFUSED);
            EXPECT_STREQ("bound to another computer", reinterpret_cast<const char*>(e.l));
            EXPECT_STREQ("bound to another computer", ms.GetBindRefusal());
        }

        // On request the counts come again.
        m_sink.Clear();
        // A new request brings a new EV_MS_GSUSERS after the Clear, so a count event recorded
        // earlier cannot satisfy the wait.
        ASSERT_EQ(ZOK, ms.RequestGameServerUsers());
        ASSERT_EQ(EV_MS_GSUSERS, m_sink.WaitFor(EV_MS_GSUSERS).w);

        const std::vector<std::pair<uint32_t, uint32_t>> checks = {{65539, 709180}, {65538, 812150}, {65679, 0}};
        // VersionChecks reads the (port id, version) pairs of the server's received requests in
        // order; it must match the three CheckGameVer calls above.
        EXPECT_EQ(checks, vpeer::VersionChecks(server.Received()));
        ms.Wait_Release();
    }
}

// A list-server side over the fake server's socket: the service's senders
// write through this kernel, scrambled by the peer's own code.
class PeerKernel : public ZNet2::NetKernel {
public:
    explicit PeerKernel(vpeer::PeerConn& c) : m_conn(c) {}
    int SendMsg(void*, void* msg, int len) override {
        const uint8_t* p = static_cast<const uint8_t*>(msg);
        return m_conn.Send(Bytes(p, p + len)) ? len : 0;
    }
    int32_t Error(void*, int32_t code, const char*) override { return code; }
    void SetData(void*, void*) override {}
    void* GetData(void*) override { return nullptr; }
    using ZNet2::NetKernel::GetData;
    using ZNet2::NetKernel::SetData;

private:
    vpeer::PeerConn& m_conn;
};

TEST_F(Login, ABulkTreeFromAListServerArrivesWhole) {
    // The list server's own tree: 200 directories, 3,000 running leaves.
    ServerDataList source;
    PropInfoZList noProps;
    // 200 directories with ids 10 to 209, each under parent 1.
    for (uint16_t d = 0; d < 200; ++d) source.AddDirectory(1, static_cast<uint16_t>(10 + d), 0, 10, "directory");
    // Leaves 1000 to 3999, each in directory 10 + i % 200; only when i % 3 is 0 does a leaf get
    // "CasinoType", which is 1,000 of the 3,000 leaves, the money-game count checked below.
    for (uint16_t i = 0; i < 3000; ++i) {
        ServerData leaf;
        leaf.SetServer(0x0100007F, 7000, 0, 0, 0, "", i % 3 ? "" : "CasinoType", 10, static_cast<uint16_t>(1000 + i),
                       static_cast<uint16_t>(10 + i % 200), nullptr, 100, "room name of a leaf");
        leaf.IAmRunning();
        source.AddLeaf(leaf);
    }
    vpeer::MainOptions options;
    // Runs on the fake server's connection: a SiteServerListService in the ListServer role sends
    // the whole source tree through PeerKernel as directory list, list end and server list.
    options.bulkTree = [&](vpeer::PeerConn& c) {
        PeerKernel kernel(c);
        SiteServerListService sender(&source, nullptr, 0, nullptr, nullptr, nullptr, &noProps, ListRole::ListServer);
        sender.SetNetKernel(&kernel);
        sender.SendMsg_DirList1(nullptr);
        sender.SendMsg_DirListEnd(nullptr);
        sender.SendMsg_ServerList(nullptr);
    };
    vpeer::LobbyServer server(vpeer::MainScript(options));
    MainServerClient ms(m_window, WM_USER + 202);
    ms.SetEventSink(&m_sink);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, ms.Init(&m_threads, addr, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    ms.Login_nonencode("M", "player", "secret", "", 1);
    ASSERT_EQ(EV_MS_LISTOK, m_sink.WaitFor(EV_MS_LISTOK).w);
    // Every directory and leaf arrives, showing that a tree far larger than one message is split
    // and joined again.
    EXPECT_EQ(200, ms.GetList().GetDirCount());
    EXPECT_EQ(3000, ms.GetList().GetLeafCount());
    int money = 0;
    ms.GetList().ForEachLeaf([&](ServerData& d) { money += d.IsMoneyGame(); });
    EXPECT_EQ(1000, money);
    ms.Wait_Release();
}

}  // namespace
