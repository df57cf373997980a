// The frame's way to a logged-in lobby against the fake balance and main
// servers on loopback: the fallback orders over the balance server's answer
// and the listed servers, the version / patch / login chain, refusals with
// and without the token check, a cut followed by a new login, the balance
// server's proxy, and updates that run only when their signature verifies.
// The session runs on this thread, which pumps the frame window's queue.
#include "../login/DialogTestSupport.h"
#include "CAuthDlg.h"
#include "HallSession.h"
#include "HallText.h"
#include "WndHallFrame.h"

#include "Base/ZThreadSystem.h"
#include "LobbyServer.h"
#include "Wire.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Message.h"
#include "platform/Secret.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "platform/classlib/Dialog.h"
#include "support/Loopback.h"
#include "support/MemoryScan.h"
#include "support/Process.h"
#include "support/Proxies.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

class FakeLogin : public HallLoginRecord {
public:
    uint32 GetServerIndex() const override { return index; }
    void SetServerIndex(uint32 i) override { index = i; }
    const char* GetAccount() const override { return account.c_str(); }
    void SetAccount(const char* a) override { account = a; }
    const char* GetPassword() const override { return password.c_str(); }
    const char* GetToken() const override { return ""; }
    bool UsesProxy() const override { return useProxy; }
    uint32 GetProxyIp() const override { return proxyIp; }
    uint32 GetProxyPort() const override { return proxyPort; }
    uint32 GetSocksType() const override { return socksType; }
    const char* GetProxyUser() const override { return proxyUser.c_str(); }
    const char* GetProxyPassword() const override { return proxyPassword.c_str(); }
    void SetProxy(uint32 ip, uint32 port, uint32 type) override {
        useProxy = true;
        proxyIp = ip;
        proxyPort = port;
        socksType = type;
    }
    void SetLoginReply(const uint8* block) override { std::copy(block, block + loginReply.size(), loginReply.begin()); }

    uint32 index = 0;
    std::string account = "player";
    std::string password = "secret";
    bool useProxy = false;
    uint32 proxyIp = 0, proxyPort = 0, socksType = 0;
    std::string proxyUser, proxyPassword;
    vpeer::Serial loginReply{};
};

class FakeSite : public HallSessionSite {
public:
    void ShowInfomation(const char* text) override { infos.push_back(text ? text : "<hidden>"); }
    int ShowBox(const char* text, const char*, bool okCancel) override {
        boxes.push_back(text);
        return okCancel ? boxAnswer : IDOK;
    }
    int ShowLoginFail(const char* text) override {
        loginFails.push_back(text);
        return loginFailAnswer;
    }
    int DownloadItem(const char* name, const std::string& url, uint32 id, int flag, std::string& package) override {
        downloads.push_back({name, url, id, flag});
        if (downloadResult.empty()) return 0;
        package = downloadResult;
        return 1;
    }
    bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        runs.push_back({program, arguments});
        return true;
    }
    void CloseFrame() override { ++closes; }
    void ReleaseGameModule() override { ++releases; }
    void StartGame(const GameListData& data) override { starts.push_back(data.dwGameID); }
    void ComeInGameHallEx(const GameListData& data) override { sharedAccepted.push_back(data.dwGameID); }
    void LoginUser(const NetCore2::MS_BaseUserData& user) override { users.push_back(user.dwUserID); }
    void ChangeBtnBindAccount(int show) override { bindButtons.push_back(show); }
    void ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData&) override {}
    void LoadRecentGames(const char* account) override { recentFor.push_back(account); }
    void UpdateGameList(NetCore2::ServerDataList&) override { ++trees; }
    void UpdateGameUser() override { ++userCounts; }

    struct Download {
        std::string name, url;
        uint32 id;
        int flag;
    };
    struct Run {
        std::string program;
        std::vector<std::string> arguments;
    };
    int boxAnswer = IDCANCEL;
    int loginFailAnswer = IDOK;
    std::string downloadResult;
    std::vector<std::string> infos, boxes, loginFails, recentFor;
    std::vector<Download> downloads;
    std::vector<Run> runs;
    std::vector<uint32> starts, sharedAccepted, users;
    std::vector<int> bindButtons;
    int closes = 0, releases = 0, trees = 0, userCounts = 0;
};

// A loopback port nobody listens on: connecting is refused at once.
uint16_t DeadPort() { return testsupport::RefusingLoopbackPort(); }

// An outside tool found on PATH; its exit status.
int RunTool(const std::vector<std::string>& argv) {
    testsupport::SpawnOptions onPath;
    onPath.searchPath = true;
    return testsupport::Run(argv, onPath);
}

class HallSessionTest;
HallSessionTest* g_current = nullptr;

class HallSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, m_threads.Init());
        ASSERT_TRUE(testsupport::RegisterTestClass("HallSessionTest", &HallSessionTest::Proc));
        m_window = CreateWindowExA(0, "HallSessionTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        g_current = this;
    }
    void TearDown() override {
        m_session.reset();
        Drain();
        g_current = nullptr;
        DestroyWindow(m_window);
        m_threads.Release();
    }

    // "Reslist.ini" with these main-server ports (127.0.0.1) and "client.ini"
    // naming the balance server (0: no port, the balance server is missing).
    void Configure(const std::vector<uint16_t>& servers, uint16_t balancePort) {
        std::ostringstream ini;
        ini << "[GeneralInfo]\nDefaultSort=0\nHALLDLG_NAME=Kestova Hall\nServerCount=" << servers.size() << "\n";
        for (size_t i = 0; i < servers.size(); ++i)
            ini << "[Server" << i << "]\nServerCName=S" << i << "\nServerEName=localhost\nServerIP=127.0.0.1\nServerPort="
                << servers[i] << "\n";
        ini << "[DlServer]\nCount=1\n[down0]\nservercname=Downloads\nserverip=127.0.0.1:8080\n";
        ASSERT_TRUE(WriteFile(m_dir.Path("Reslist.ini"), ini.str()));
        std::string client = "[bserver]\nbaln_name=localhost\nbaln_ip=127.0.0.1\n";
        if (balancePort) client += "baln_port=" + std::to_string(balancePort) + "\n";
        ASSERT_TRUE(WriteFile(m_dir.Path("client.ini"), client));
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
        m_session.reset(new HallSession(m_site, m_login, m_window, &m_threads));
    }

    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        HallSessionTest* self = g_current;
        if (!self || !self->m_session) return DefWindowProcA(h, m, w, l);
        switch (m) {
        case WM_HALL_STATEMSG:
            self->m_states.push_back(static_cast<int>(w));
            self->m_session->OnStateMsg(w, l);
            return 0;
        case WM_HALL_CLIENTMSG:
            self->m_clientEvents.push_back(w);
            return self->m_session->OnClientMsg(w, l);
        case WM_TIMER:
            if (self->m_session->OnTimer(w)) return 0;
            return DefWindowProcA(h, m, w, l);
        case WM_HALL_BSCLIENTMSG:
            return self->m_session->OnBSClientMsg(w, l);
        case WM_HALL_CONNECTDONE:
            self->m_session->OnConnectDone(w, l);
            return 0;
        default:
            return DefWindowProcA(h, m, w, l);
        }
    }

    // Runs the window's queue until `done` holds (one-minute watchdog).
    bool PumpUntil(const std::function<bool()>& done) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
                continue;
            }
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // Squid with its NTLM login on loopback (files in `work`), and a window
    // on screen that owns the credentials prompt as the lobby frame does
    // (the dialog is centred over it); both go with the object.
    struct NtlmRoute {
        explicit NtlmRoute(const std::string& folder) : work(folder), proxy("ntlm", folder) {}
        ~NtlmRoute() {
            if (frame) DestroyWindow(frame);
        }
        std::string work;
        testsupport::ScopedProxy proxy;
        HWND frame = nullptr;
    };
    // A new session whose one main server, `server`, is reached through
    // that proxy with no proxy user given, so the tunnel asks for the login.
    // Null (with a failure) when squid did not start.
    std::unique_ptr<NtlmRoute> ThroughNtlmProxy(const std::string& name, vpeer::LobbyServer& server) {
        m_states.clear();
        m_site = FakeSite();
        m_login = FakeLogin();
        EXPECT_EQ(0, chmod(m_dir.Path().c_str(), 0711));  // squid runs as another user
        auto route = std::make_unique<NtlmRoute>(m_dir.Path(name));
        if (route->proxy.Port() == 0) {
            ADD_FAILURE() << "squid did not start";
            return nullptr;
        }
        Configure({server.Port()}, 0);
        m_login.SetProxy(0x7F000001, static_cast<uint32>(route->proxy.Port()), 3);
        EXPECT_TRUE(testsupport::RegisterTestClass("HallSessionFrame", DefWindowProcA));
        route->frame = CreateWindowExA(0, "HallSessionFrame", "frame", WS_POPUP | WS_VISIBLE, 100, 100, 640, 480,
                                       nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(nullptr, route->frame);
        CAuthDlg::InstallPrompt(route->frame);
        return route;
    }

    bool HasState(int code) const { return std::find(m_states.begin(), m_states.end(), code) != m_states.end(); }
    int CountState(int code) const { return static_cast<int>(std::count(m_states.begin(), m_states.end(), code)); }
    int CountClientEvent(WPARAM event) const {
        return static_cast<int>(std::count(m_clientEvents.begin(), m_clientEvents.end(), event));
    }
    std::string Log() const {
        std::ifstream f(m_dir.Path("debug.log"));
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    ScratchDir m_dir{"hall_session", ScratchDir::Enter::Yes};
    ZThreadSystem m_threads;
    HWND m_window = nullptr;
    FakeSite m_site;
    FakeLogin m_login;
    std::unique_ptr<HallSession> m_session;
    std::vector<int> m_states;
    std::vector<WPARAM> m_clientEvents;  // of the main-server clients, in order
};

// ---- fallback orders ---------------------------------------------------------------

struct FallbackCase {
    const char* name;
    enum { NoBalance, AnswerDead, AnswerAlive } balance;
    std::vector<bool> listed;  // alive or dead, in list order
    int reached;               // index of the listed server reached; -1 the answer's; -2 none (state 3)
    int attempts;              // main-server attempts (state 12)
};

TEST_F(HallSessionTest, FallbackOrderOverAnswerAndList) {
    const FallbackCase cases[] = {
        {"no balance, no servers", FallbackCase::NoBalance, {}, -2, 0},
        {"no balance, one dead", FallbackCase::NoBalance, {false}, -2, 1},
        {"no balance, third alive", FallbackCase::NoBalance, {false, false, true}, 2, 3},
        {"answer dead, no servers", FallbackCase::AnswerDead, {}, -2, 1},
        {"answer dead, first listed alive", FallbackCase::AnswerDead, {true}, 0, 2},
        {"answer dead, list dead then alive", FallbackCase::AnswerDead, {false, false, true}, 2, 4},
        {"answer alive first", FallbackCase::AnswerAlive, {true, true, true}, -1, 1},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_states.clear();
        m_site = FakeSite();
        m_login = FakeLogin();
        std::vector<std::unique_ptr<vpeer::LobbyServer>> servers;
        std::vector<uint16_t> ports;
        for (bool alive : c.listed) {
            if (alive) {
                servers.emplace_back(new vpeer::LobbyServer(vpeer::MainScript({})));
                ports.push_back(servers.back()->Port());
            } else {
                servers.emplace_back();
                ports.push_back(DeadPort());
            }
        }
        std::unique_ptr<vpeer::LobbyServer> answerServer, balance;
        uint16_t answerPort = DeadPort();
        if (c.balance == FallbackCase::AnswerAlive) {
            answerServer.reset(new vpeer::LobbyServer(vpeer::MainScript({})));
            answerPort = answerServer->Port();
        }
        if (c.balance != FallbackCase::NoBalance)
            balance.reset(new vpeer::LobbyServer(vpeer::BalanceScript(0x7F000001, answerPort)));
        Configure(ports, balance ? balance->Port() : 0);

        m_session->Login();
        ASSERT_TRUE(PumpUntil([&] { return HasState(HALLSTATE_ALLFAILED) || !m_site.users.empty(); }));
        Drain();
        EXPECT_EQ(c.attempts, CountState(HALLSTATE_MSCONNECTING));
        if (c.reached == -2) {
            EXPECT_TRUE(m_site.users.empty());
            if (c.attempts > 0) {
                EXPECT_TRUE(HasState(HALLSTATE_LOGIN));
            }
        } else {
            ASSERT_EQ(1u, m_site.users.size());
            vpeer::LobbyServer* reached = c.reached == -1 ? answerServer.get() : servers[c.reached].get();
            EXPECT_FALSE(reached->Received().empty());
        }
        if (c.balance == FallbackCase::NoBalance) {
            EXPECT_TRUE(HasState(HALLSTATE_BSFAILED));
            EXPECT_NE(std::string::npos, Log().find(HallGbk("未能连接负载服务器!")));
        } else {
            EXPECT_TRUE(HasState(HALLSTATE_BSANSWER));
            EXPECT_EQ(c.balance == FallbackCase::AnswerDead && c.reached == -2,
                      m_session->GetBalanceAnswer().failed);
        }
        m_session.reset();
        Drain();
    }
}

TEST_F(HallSessionTest, ChosenServerIsTriedFirstAndTheListContinuesAfterIt) {
    vpeer::LobbyServer first(vpeer::MainScript({}));
    vpeer::LobbyServer third(vpeer::MainScript({}));
    Configure({first.Port(), DeadPort(), third.Port()}, 0);
    m_login.index = 2;  // the second listed server
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return !m_site.users.empty(); }));
    EXPECT_TRUE(first.Received().empty());
    EXPECT_FALSE(third.Received().empty());
    EXPECT_EQ(3u, m_login.index);
    EXPECT_FALSE(HasState(HALLSTATE_BSCONNECTING));
}

// ---- the chain to a logged-in lobby ----------------------------------------------

TEST_F(HallSessionTest, LobbyVersionThenPatchThenLoginThenTree) {
    vpeer::MainOptions options;
    options.userCounts = {{100, 5}};
    vpeer::LobbyServer server(vpeer::MainScript(options));
    Configure({server.Port()}, 0);
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return m_site.trees == 1 && m_site.userCounts >= 1; }));

    const uint32 sort1 = 1u << 16;  // DefaultSort 0
    std::vector<std::pair<uint32_t, uint32_t>> expected{{sort1 + 3, 709180}, {sort1 + 2, 812151}};
    EXPECT_EQ(expected, vpeer::VersionChecks(server.Received()));
    bool loginSent = false;
    for (const auto& m : server.Received()) loginSent |= (m[2] >> 2) == 3 && m[3] == 31 && m.size() >= 45;
    EXPECT_TRUE(loginSent);
    EXPECT_EQ(std::vector<uint32>{4711}, m_site.users);
    EXPECT_EQ(std::vector<std::string>{"player"}, m_site.recentFor);
    EXPECT_EQ(std::vector<int>{1}, m_site.bindButtons);
    EXPECT_TRUE(m_session->IsLoggedIn());
    EXPECT_EQ(MAINSTATUS_IDLE, m_session->GetMainStatus());
    EXPECT_NE(std::string::npos, Log().find(HallGbk("连接[127.0.0.1]成功...")));

    // A second completion of the tree (props already there) changes nothing.
    if (m_session->GetProps().GetListSize() > 0) {
        m_session->OnClientMsg(NetCore2::EV_MS_LISTOK, 0);
        EXPECT_EQ(1, m_site.trees);
    }
}

TEST_F(HallSessionTest, NoPasswordNoConnection) {
    vpeer::LobbyServer server(vpeer::MainScript({}));
    Configure({server.Port()}, 0);
    struct Case {
        std::string account, password;
    } cases[] = {{"", "secret"}, {"player", ""}, {std::string(48, 'a'), "secret"}, {"player", std::string(48, 'p')}};
    for (const Case& c : cases) {
        m_states.clear();
        m_login.account = c.account;
        m_login.password = c.password;
        m_login.index = 1;
        m_session->ConnectMSClient();
        Drain();
        EXPECT_EQ(nullptr, m_session->GetMainServer());
        EXPECT_FALSE(HasState(HALLSTATE_MSCONNECTING));
    }
}

// ---- refusals -------------------------------------------------------------------------

TEST_F(HallSessionTest, LoginRefusalsWithAndWithoutTokenCheck) {
    struct Case {
        const char* refusal;
        int dialogAnswer;
        bool tokenDialog;
        bool tokenPage;
    } cases[] = {
        {"wrong password", IDOK, false, false},
        {"请校验密宝后再登录", IDOK, true, true},
        {"请校验密宝后再登录", IDCANCEL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        m_states.clear();
        m_site = FakeSite();
        m_site.loginFailAnswer = c.dialogAnswer;
        m_login = FakeLogin();
        m_login.password = "not-the-password";
        vpeer::MainOptions options;
        options.refusal = HallGbk(c.refusal);
        vpeer::LobbyServer server(vpeer::MainScript(options));
        Configure({server.Port()}, 0);
        m_session->Login();
        ASSERT_TRUE(PumpUntil([&] { return HasState(HALLSTATE_LOGIN); }));
        Drain();
        EXPECT_EQ(nullptr, m_session->GetMainServer());
        EXPECT_EQ(1, m_site.releases);
        EXPECT_EQ(c.tokenDialog ? 1u : 0u, m_site.loginFails.size());
        EXPECT_EQ(c.tokenDialog ? 0u : 1u, m_site.boxes.size());
        if (!c.tokenDialog) {
            EXPECT_EQ(HallGbk(c.refusal), m_site.boxes.at(0));
        }
        EXPECT_EQ(c.tokenPage, HasState(HALLSTATE_TOKENPAGE));
        m_session.reset();
        Drain();
    }
}

// ---- a cut, then a new login ----------------------------------------------------------

// Each login's serial block goes to the login record, where the rooms
// read it: a room opened after the new login must send the new block.
TEST_F(HallSessionTest, CutThenGameChoiceLogsInAgain) {
    vpeer::MainOptions options;
    options.serials = std::make_shared<vpeer::SerialBook>();
    vpeer::LobbyServer server(vpeer::MainScript(options));
    Configure({server.Port()}, 0);
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return m_site.trees == 1; }));
    const vpeer::Serial first = options.serials->Current(4711);
    EXPECT_NE(vpeer::Serial{}, first);
    EXPECT_EQ(first, m_login.loginReply);
    m_session->GetMainServer()->Release();  // the connection ends
    ASSERT_TRUE(PumpUntil([&] { return m_session->IsCut(); }));

    m_session->Reconnect();
    ASSERT_TRUE(PumpUntil([&] { return m_site.users.size() == 2; }));
    EXPECT_FALSE(m_session->IsCut());
    EXPECT_EQ(4u, vpeer::VersionChecks(server.Received()).size());
    const vpeer::Serial second = options.serials->Current(4711);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, m_login.loginReply);
}

// ---- the balance server's proxy ---------------------------------------------------------

TEST_F(HallSessionTest, AnswerProxyIsAdoptedWhenTheUserHasNone) {
    // The named proxy does not exist: the record switches to it, and the
    // main server is then out of reach.
    vpeer::LobbyServer server(vpeer::MainScript({}));
    vpeer::LobbyServer balance(vpeer::BalanceScript(0x7F000001, server.Port(), 0x7F000001, DeadPort(), 2));
    Configure({}, balance.Port());
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return HasState(HALLSTATE_ALLFAILED); }));
    EXPECT_TRUE(m_login.useProxy);
    EXPECT_EQ(0x7F000001u, m_login.proxyIp);
    EXPECT_EQ(2u, m_login.socksType);
    EXPECT_TRUE(m_session->GetBalanceAnswer().hasProxy);
    EXPECT_TRUE(m_session->GetBalanceAnswer().failed);
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(std::string("<hidden>"), m_site.infos.back());
}

// ---- a balance server that does not answer ----------------------------------------------

// A balance server that takes the request and holds its answer until the
// test lets it go, meanwhile noting when the lobby closes the connection;
// then it answers (on a closed connection: an answer after the lobby gave up).
struct HeldAnswer {
    std::atomic<bool> asked{false}, letGo{false}, closedByLobby{false}, sent{false};
};

vpeer::LobbyServer::Script HeldBalanceScript(std::shared_ptr<HeldAnswer> held, uint16_t mainPort) {
    const vpeer::LobbyServer::Script answer = vpeer::BalanceScript(0x7F000001, mainPort);
    return [held, answer](vpeer::PeerConn& c, const vpeer::Bytes& m) {
        if ((m[2] >> 2) != 6 || m[3] != 1) return;
        held->asked = true;
        while (!held->letGo) {
            pollfd pfd{c.Fd(), POLLIN, 0};
            char byte;
            if (!held->closedByLobby && ::poll(&pfd, 1, 10) > 0 &&
                ::recv(c.Fd(), &byte, sizeof byte, MSG_PEEK | MSG_DONTWAIT) == 0) {
                held->closedByLobby = true;
            } else if (held->closedByLobby) {
                ::poll(nullptr, 0, 10);
            }
        }
        answer(c, m);
        held->sent = true;
    };
}

// Lets a held answer go when the scope ends, so its server can stop.
struct LetGo {
    std::shared_ptr<HeldAnswer> held;
    ~LetGo() { held->letGo = true; }
};

// The balance server takes the request and stays silent. An answer 20 s of
// the clock late is still taken. Without one, the lobby gives up
// HALL_BSANSWER_TIMEOUT_MS after the request as for a balance server out of
// reach: the connection closes, state 10 and its log line, then the listed
// server logs the user in. The answer the server sends after that reaches
// nothing: the server it names is never tried.
TEST_F(HallSessionTest, ASilentBalanceServerIsGivenUpAfterItsBound) {
    platform::ScopedManualClock clock;
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answer 20 s late" : "no answer in time");
        m_states.clear();
        m_site = FakeSite();
        m_login = FakeLogin();
        vpeer::LobbyServer listed(vpeer::MainScript({}));
        vpeer::LobbyServer named(vpeer::MainScript({}));
        auto held = std::make_shared<HeldAnswer>();
        vpeer::LobbyServer balance(HeldBalanceScript(held, named.Port()));
        LetGo letGo{held};
        Configure({listed.Port()}, balance.Port());

        m_session->Login();
        ASSERT_TRUE(PumpUntil([&] { return held->asked.load(); }));
        clock->Advance(answers ? 20000 : HALL_BSANSWER_TIMEOUT_MS - 1);
        platform::PumpMessages();
        EXPECT_FALSE(HasState(HALLSTATE_BSFAILED));
        if (answers) {
            held->letGo = true;
            ASSERT_TRUE(PumpUntil([&] { return !m_site.users.empty(); }));
            EXPECT_TRUE(HasState(HALLSTATE_BSANSWER));
            EXPECT_FALSE(named.Received().empty());
            EXPECT_TRUE(listed.Received().empty());
        } else {
            clock->Advance(1);
            ASSERT_TRUE(PumpUntil([&] { return !m_site.users.empty(); }));
            ASSERT_TRUE(PumpUntil([&] { return held->closedByLobby.load(); }));
            held->letGo = true;
            ASSERT_TRUE(PumpUntil([&] { return held->sent.load(); }));
            Drain();
            EXPECT_EQ(1, CountState(HALLSTATE_BSFAILED));
            EXPECT_FALSE(HasState(HALLSTATE_BSANSWER));
            EXPECT_NE(std::string::npos, Log().find(HallGbk("未能连接负载服务器!")));
            EXPECT_FALSE(m_session->GetBalanceAnswer().Known());
            EXPECT_TRUE(named.Received().empty());
            EXPECT_FALSE(listed.Received().empty());
        }
        m_session.reset();
        Drain();
    }
}

// Through a real SOCKS5 proxy (dante on loopback): the user's proxy carries
// both connections, and the one the balance server names is not taken.
TEST_F(HallSessionTest, UsersSocks5ProxyCarriesBothConnectionsAndWins) {
    ASSERT_EQ(0, chmod(m_dir.Path().c_str(), 0711));
    testsupport::ScopedProxy proxy("socks", m_dir.Path("proxy"));
    ASSERT_NE(0, proxy.Port()) << "dante did not start";

    vpeer::LobbyServer server(vpeer::MainScript({}));
    vpeer::LobbyServer balance(vpeer::BalanceScript(0x7F000001, server.Port(), 0x7F000001, DeadPort(), 3));
    Configure({}, balance.Port());
    m_login.SetProxy(0x7F000001, proxy.Port(), 2);
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return m_site.trees == 1 || HasState(HALLSTATE_ALLFAILED); }));
    EXPECT_EQ(1, m_site.trees);
    EXPECT_EQ(static_cast<uint32>(proxy.Port()), m_login.proxyPort);
    EXPECT_EQ(2u, m_login.socksType);
    EXPECT_NE(std::string::npos, Log().find(HallGbk("通过代理[127.0.0.1]连接[127.0.0.1]成功...")));
    const std::string connecting = HallGbk("正在通过代理[127.0.0.1]连接服务器......");
    EXPECT_NE(m_site.infos.end(), std::find(m_site.infos.begin(), m_site.infos.end(), connecting));
    m_session.reset();
    Drain();
}

// Through squid with its NTLM login (scripts/proxies.sh) with no proxy user
// given: the tunnel asks, the credentials dialog comes up on this (window)
// thread while the connect worker waits, and what the user types there logs
// the connection in; Cancel fails it as a refused proxy does. The password
// typed is never logged.
TEST_F(HallSessionTest, ProxyLoginIsAskedInTheCredentialsDialog) {
    struct Case {
        const char* name;
        int button;
        bool loggedIn;
    } cases[] = {{"confirmed", IDOK, true}, {"cancelled", IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vpeer::LobbyServer server(vpeer::MainScript({}));
        std::unique_ptr<NtlmRoute> route = ThroughNtlmProxy(std::string("proxy-") + c.name, server);
        ASSERT_TRUE(route);

        const std::string password = "a-password-longer-than-14";
        testsupport::DialogSteps dialog(u"认证提示");
        platform::SetModalHook([&](HWND modal) {
            if (!dialog.See(modal)) return;
            switch (dialog.step++) {
            case 0: platform::InjectText(u"lobbyuser"); break;  // the user edit has the focus
            case 1: platform::InjectClick(testsupport::CenterOf(GetDlgItem(modal, CAuthDlg::IDC_AUTH_PASSWORD))); break;
            case 2: platform::InjectText(platform::Utf8ToUtf16(password)); break;
            case 3: platform::InjectClick(testsupport::CenterOf(GetDlgItem(modal, c.button))); break;
            default: break;
            }
        });
        m_session->Login();
        const bool ended = PumpUntil([&] { return m_site.trees == 1 || HasState(HALLSTATE_ALLFAILED); });
        platform::SetModalHook(nullptr);
        ASSERT_TRUE(ended);
        Drain();
        EXPECT_EQ(1, dialog.dialogs);
        if (c.loggedIn) {
            EXPECT_EQ(1, m_site.trees);
            EXPECT_NE(std::string::npos, Log().find(HallGbk("通过代理[127.0.0.1]连接[127.0.0.1]成功...")));
        } else {
            EXPECT_TRUE(HasState(HALLSTATE_ALLFAILED));
            EXPECT_TRUE(server.Received().empty());
            EXPECT_NE(std::string::npos, Log().find(HallGbk("通过代理[127.0.0.1]连接[127.0.0.1]失败...")));
        }
        EXPECT_EQ(std::string::npos, Log().find(password));
        m_session.reset();
        Drain();
        // Squid logs a tunnel when it ends: only the typed login opened one.
        route->proxy.Stop();
        const std::string access = testsupport::ReadFile(route->work + "/access.log");
        EXPECT_EQ(c.loggedIn, access.find("TCP_TUNNEL/200") != std::string::npos) << access;
    }
}

// Ends the run with a line saying what hung when the scope is not left
// within a minute: for a wait that a fault makes endless (a watchdog only).
// `beforeAbort` stops what the test started outside the process.
class Watchdog {
public:
    Watchdog(const char* what, std::function<void()> beforeAbort)
        : m_thread([this, what, beforeAbort] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_left; })) {
                  std::fprintf(stderr, "watchdog: %s\n", what);
                  if (beforeAbort) beforeAbort();
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_left = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_left = false;
    std::thread m_thread;
};

// Runs this thread's queue until a message `message` waits in it, leaving
// that one queued (one-minute watchdog).
bool RunUntilQueued(UINT message) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == message) return PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam) != FALSE;
            DispatchMessageW(&msg);
            continue;
        }
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The main server's connect goes through squid with its NTLM login and no
// proxy user, so its worker asks for the login and waits on this (the
// window's) thread. Dropping the main server then (switching account, a
// refused login) waits for that worker on this very thread: with the
// question still queued here, or with its dialog open and the drop run from
// inside the dialog's loop. The question is answered with Cancel and the
// drop ends; the connection is not made.
TEST_F(HallSessionTest, DroppingTheMainServerLetsItsConnectWaitingOnAProxyLoginGo) {
    for (bool dialogOpen : {false, true}) {
        SCOPED_TRACE(dialogOpen ? "dialog open" : "question queued");
        vpeer::LobbyServer server(vpeer::MainScript({}));
        std::unique_ptr<NtlmRoute> route = ThroughNtlmProxy(dialogOpen ? "drop-open" : "drop-queued", server);
        ASSERT_TRUE(route);

        bool dropped = false;
        auto drop = [&] {
            Watchdog watchdog("dropping the main server waits for a connect waiting on its proxy login",
                              [&] { route->proxy.Stop(); });
            m_session->DropMainServer();
            dropped = true;
        };
        testsupport::DialogSteps dialog(u"认证提示");
        platform::SetModalHook([&](HWND modal) {
            if (!dialog.See(modal)) return;
            if (!dropped) {
                drop();
                return;
            }
            // The question was let go; the user closes its dialog.
            platform::InjectClick(testsupport::CenterOf(GetDlgItem(modal, IDCANCEL)));
        });
        struct Unhook {
            ~Unhook() { platform::SetModalHook(nullptr); }
        } unhook;
        m_session->Login();
        if (dialogOpen) {
            ASSERT_TRUE(PumpUntil([&] { return dropped; }));
        } else {
            ASSERT_TRUE(RunUntilQueued(WM_HALL_AUTHPROMPT));
            drop();
        }
        Drain();  // the worker's result, and a queued question with no dialog left to show
        EXPECT_TRUE(dropped);
        EXPECT_EQ(dialogOpen ? 1 : 0, dialog.dialogs);
        EXPECT_EQ(nullptr, m_session->GetMainServer());
        EXPECT_TRUE(m_site.users.empty());
        EXPECT_TRUE(server.Received().empty());
        m_session.reset();
        Drain();
    }
}

// The connection was cut and the user chose a game: the lobby logs in
// again. Choosing a game again once that connect has reached the server,
// before its result is handled (the cut flag still set, as the frame sees
// it), leaves the connect alone: the client its worker connected is not
// released under it, and the login completes on that connection.
TEST_F(HallSessionTest, AGameChosenAgainWhileTheMainServerConnectsLeavesTheConnectAlone) {
    vpeer::LobbyServer server(vpeer::MainScript({}));
    Configure({server.Port()}, 0);
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return m_site.trees == 1; }));
    m_session->GetMainServer()->Release();  // the connection ends
    ASSERT_TRUE(PumpUntil([&] {
        return m_session->IsCut() && CountClientEvent(ZNet2::TRANSPORT_THREADEND) == 1;
    }));

    m_session->Reconnect();
    ASSERT_TRUE(RunUntilQueued(WM_HALL_CLIENTMSG));  // the new connection is up
    ASSERT_TRUE(m_session->IsCut());
    ASSERT_TRUE(m_session->IsConnecting());
    m_session->Reconnect();
    ASSERT_TRUE(PumpUntil([&] {
        return m_site.users.size() == 2 || CountClientEvent(NetCore2::EV_MS_CUT) > 1;
    }));
    Drain();
    EXPECT_EQ(2u, m_site.users.size());
    EXPECT_EQ(1, CountClientEvent(NetCore2::EV_MS_CUT));
    EXPECT_FALSE(m_session->IsCut());
    EXPECT_EQ(4u, vpeer::VersionChecks(server.Received()).size());
}

// ---- what is left of a password ---------------------------------------------------------------

// The lobby's servers (lobby-peers) in a process of their own, for one
// account; the balance and main servers' ports. They stop when the object
// goes (their input closes).
class PeersProcess {
public:
    PeersProcess(const char* account, const char* password, size_t passwordBytes) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        testsupport::SpawnOptions options;
        options.stdinFd = in[0];
        options.stdoutFd = out[1];
        // The password's copy in the argument list is wiped once the
        // program has started.
        std::vector<std::string> argv;
        argv.reserve(5);
        argv.emplace_back(LOBBY_PEERS);
        argv.emplace_back("--account");
        argv.emplace_back(account);
        argv.emplace_back("--password");
        argv.emplace_back(password, passwordBytes);
        m_pid = testsupport::Spawn(argv, options);
        platform::WipeSecret(argv.back().data(), argv.back().size());
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        std::string line;
        char c;
        while (line.size() < 200) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0 || read(out[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        close(out[0]);  // what the servers print after this is not read
        unsigned balance = 0, main = 0, game = 0;
        if (std::sscanf(line.c_str(), "lobby-peers balance=%u main=%u game=%u", &balance, &main, &game) == 3) {
            m_balance = static_cast<uint16_t>(balance);
            m_main = static_cast<uint16_t>(main);
        }
    }
    ~PeersProcess() {
        if (m_stdin >= 0) close(m_stdin);
        if (m_pid > 0) testsupport::WaitExit(m_pid, 60000);
    }
    uint16_t Balance() const { return m_balance; }
    uint16_t Main() const { return m_main; }

private:
    pid_t m_pid = 0;
    int m_stdin = -1;
    uint16_t m_balance = 0, m_main = 0;
};

// Characters of both kinds, longer than a string keeps inside itself, and
// long enough to be known in a freed block by what follows its first bytes.
constexpr char16_t kTypedPassword[] = u"Vq8密Zr3钥Xt6锁Pw5门Hk2窗Jm9灯Ld4井";

// The password typed into the login dialog as a user types it (and, the
// next time, offered by the dialog from "user.dat"), logged in at the
// balance and main servers (in a process of their own, which log in only
// with its bytes), the dialog gone: the process's writable memory holds it
// only in the login record the session keeps for reconnects and the
// account binding, and nowhere else in any form: typed (UTF-16), kept and
// sent (code page 936), scrambled on the wire, inverted in "user.dat", or
// in UTF-8. The record of the first login, gone by the second, keeps none.
TEST_F(HallSessionTest, ALoginPasswordIsLeftOnlyInTheLoginRecord) {
    if (!testsupport::SearchHere()) return;
    testsupport::MemoryScan scan;
    ASSERT_TRUE(scan.AddTypedForms(kTypedPassword));  // 0 typed, 1 code page 936, 2 UTF-8
    const size_t kGbkForm = 1;
    const char* const gbk = scan.Form(kGbkForm);
    const size_t bytes = scan.FormSize(kGbkForm);
    char* const wire = scan.AddForm(bytes);
    char* const stored = scan.AddForm(bytes);
    ASSERT_TRUE(wire && stored);
    for (size_t i = 0; i < bytes; ++i) {
        wire[i] = static_cast<char>(gbk[i] ^ 0xA6);
        stored[i] = static_cast<char>(~gbk[i]);
    }

    PeersProcess peers("player", gbk, bytes);
    ASSERT_NE(0, peers.Main()) << "lobby-peers did not start";
    halltest::LayOutDialogInstallation(m_dir);
    std::string reslist = halltest::kReslist;
    const std::string first = "ServerPort=19001";
    reslist.replace(reslist.find(first), first.size(), "ServerPort=" + std::to_string(peers.Main()));
    ASSERT_TRUE(WriteFile(m_dir.Path("Reslist.ini"), reslist));
    ASSERT_TRUE(WriteFile(m_dir.Path("client.ini"), "[bserver]\nbaln_name=localhost\nbaln_ip=127.0.0.1\nbaln_port=" +
                                                        std::to_string(peers.Balance()) + "\n"));
    ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));

    using halltest::ClickChild;
    const std::vector<std::function<void(HWND)>> typing = {
        [](HWND) { platform::InjectText(u"player"); },
        [](HWND d) { ClickChild(d, kIdLoginPassword); },
        [](HWND) { halltest::TypeEach(kTypedPassword); },
        [](HWND d) { ClickChild(d, kIdLoginRemember); },
        [](HWND d) { ClickChild(d, kIdLoginOk); },
    };
    const std::vector<std::function<void(HWND)>> remembered = {[](HWND d) { ClickChild(d, kIdLoginOk); }};
    for (bool typedIn : {true, false}) {
        SCOPED_TRACE(typedIn ? "typed" : "offered from user.dat");
        m_site = FakeSite();
        HallLoginFields record;
        m_session.reset(new HallSession(m_site, record, m_window, &m_threads));
        {
            DlgLogin dialog(nullptr, 0);
            halltest::RunSteps(dialog, typedIn ? typing : remembered, IDOK);
            ASSERT_EQ(1, dialog.GetAccount(record.info));
        }
        m_session->Login();
        ASSERT_TRUE(PumpUntil([&] { return !m_site.users.empty() || !m_site.boxes.empty(); }));
        ASSERT_EQ(1u, m_site.users.size()) << (m_site.boxes.empty() ? "" : m_site.boxes[0]);
        Drain();

        const std::vector<testsupport::MemoryScan::Hit> hits = scan.Find();
        // The search sees where the lobby keeps it.
        EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](const testsupport::MemoryScan::Hit& h) {
            return h.form == kGbkForm && !h.tail && h.address == reinterpret_cast<std::uintptr_t>(record.info.password);
        }));
        const auto elsewhere = testsupport::MemoryScan::Outside(hits, {{record.info.password, sizeof record.info.password}});
        EXPECT_TRUE(elsewhere.empty()) << testsupport::MemoryScan::Describe(elsewhere);
        m_session.reset();
        Drain();
    }
}

// ---- updates ---------------------------------------------------------------------------------

TEST_F(HallSessionTest, UpdateAddressTakesHostFromConfigAndPathFromServer) {
    Configure({}, 0);
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://update.invalid/hall/setup.exe", "http://127.0.0.1:8080/hall/setup.exe"},
        {"https://elsewhere.example:99/a?b=1", "http://127.0.0.1:8080/a?b=1"},
        {"/relative/pack.zip", "http://127.0.0.1:8080/relative/pack.zip"},
        {"http://nopath.invalid", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, HallSession::UpdateAddress(*GetHallConfig(), c.url)) << c.url;
}

TEST_F(HallSessionTest, NewerLobbyRunsOnlyASignedPackage) {
    const std::string key = m_dir.Path("test.key");
    ASSERT_EQ(0, RunTool({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}));
    ASSERT_EQ(0, mkdir(m_dir.Path("keys").c_str(), 0700));
    ASSERT_EQ(0, RunTool({"openssl", "pkey", "-in", key, "-pubout", "-out", m_dir.Path("keys/update.pub")}));
    const std::string package = m_dir.Path("setup.exe");
    ASSERT_TRUE(WriteFile(package, "#!/bin/sh\nexit 0\n"));
    const std::string signature = package + ".sig";
    ASSERT_EQ(0, RunTool({"openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", package, "-out", signature}));
    const std::string good = testsupport::ReadFile(signature);

    struct Case {
        const char* name;
        int boxAnswer;
        bool downloaded;
        bool signatureGood;
        bool runs;
        bool closes;
    } cases[] = {
        {"cancelled", IDCANCEL, false, false, false, true},
        {"download failed", IDOK, false, false, false, true},
        {"signed", IDOK, true, true, true, false},
        {"signature of another file", IDOK, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_states.clear();
        m_site = FakeSite();
        m_site.boxAnswer = c.boxAnswer;
        if (c.downloaded) m_site.downloadResult = package;
        std::string sig = good;
        if (!c.signatureGood) sig[5] ^= 0x40;
        ASSERT_TRUE(WriteFile(signature, sig));
        vpeer::MainOptions options;
        options.portVersions[(1u << 16) + 3] = {1, "http://update.invalid/hall/setup.exe"};
        vpeer::LobbyServer server(vpeer::MainScript(options));
        Configure({server.Port()}, 0);
        m_session->Login();
        ASSERT_TRUE(PumpUntil([&] { return !m_site.boxes.empty(); }));
        Drain();
        if (c.boxAnswer == IDOK) {
            ASSERT_EQ(1u, m_site.downloads.size());
            EXPECT_EQ("http://127.0.0.1:8080/hall/setup.exe", m_site.downloads[0].url);
            EXPECT_EQ(HALL_LOBBY_DOWNLOAD_ID, m_site.downloads[0].id);
            EXPECT_EQ(0, m_site.downloads[0].flag);
        }
        ASSERT_EQ(c.runs ? 1u : 0u, m_site.runs.size());
        if (c.runs) {
            EXPECT_EQ(package, m_site.runs[0].program);
            EXPECT_TRUE(m_site.runs[0].arguments.empty());
        }
        EXPECT_EQ(c.closes ? 1 : 0, m_site.closes);
        m_session.reset();
        Drain();
    }
}

TEST_F(HallSessionTest, NewerPatchStartsTheUpdaterWithTheLobbyTitle) {
    const std::string key = m_dir.Path("test.key");
    ASSERT_EQ(0, RunTool({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}));
    ASSERT_EQ(0, mkdir(m_dir.Path("keys").c_str(), 0700));
    ASSERT_EQ(0, RunTool({"openssl", "pkey", "-in", key, "-pubout", "-out", m_dir.Path("keys/update.pub")}));
    const std::string package = m_dir.Path("hallpack.zip");
    ASSERT_TRUE(WriteFile(package, "PK-not-really"));
    ASSERT_EQ(0, RunTool({"openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", package, "-out",
                          package + ".sig"}));
    m_site.boxAnswer = IDOK;
    m_site.downloadResult = package;
    vpeer::MainOptions options;
    options.portVersions[(1u << 16) + 2] = {1, "http://update.invalid/patch/hallpack.zip"};
    vpeer::LobbyServer server(vpeer::MainScript(options));
    Configure({server.Port()}, 0);
    m_session->Login();
    ASSERT_TRUE(PumpUntil([&] { return !m_site.runs.empty(); }));
    ASSERT_EQ(1u, m_site.downloads.size());
    EXPECT_EQ(HALL_PATCH_DOWNLOAD_ID, m_site.downloads[0].id);
    EXPECT_EQ(1, m_site.downloads[0].flag);
    EXPECT_EQ(m_dir.Path("lunthe"), m_site.runs[0].program);
    EXPECT_EQ(std::vector<std::string>{"Kestova Hall"}, m_site.runs[0].arguments);
    EXPECT_EQ(0, m_site.closes);
}

}  // namespace
