/*
 * Drives the lobby from login to a logged-in main-server connection on the window's thread, while
 * two Worker threads only run the clients' blocking Init and post WM_HALL_CONNECTDONE back. Window
 * messages move the flow along: balance-server events reach OnBSClientMsg, main-server events
 * reach OnClientMsg, and PostState codes come back through OnStateMsg. The balance server's answer
 * is tried first, then the listed servers from the record's index onward; MSAttemptFailed picks
 * each next target. m_msBusy and m_bsBusy keep a second sequence from starting, and every client
 * is joined, released and deleted before it is replaced.
 */
#include "HallSession.h"

#include "CAuthDlg.h"
#include "HallText.h"
#include "MachineCode.h"

#include "Base/ZDebug.h"
#include "Base/ZThreadSystem.h"
#include "ZNet2/NetAddress.h"
#include "platform/File.h"
#include "platform/Kernel.h"
#include "platform/PackageSignature.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/User.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

using NetCore2::MainServerClient;
using NetCore2::UserCenterServerClient;
using ZNet2::TCPClient_Socks5;

namespace {

constexpr int kFieldMax = 47;  // account and password fields hold 47 bytes and a zero

// Null, empty and over-long texts are refused: "abc" fits, while a 48-byte account does not,
// because the fields hold 47 bytes and a terminating zero.
bool FitsField(const char* text) {
    if (!text) return false;
    size_t n = std::strlen(text);
    return n >= 1 && n <= static_cast<size_t>(kFieldMax);
}

std::string Dotted(uint32 hostOrder) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF,
                  (hostOrder >> 8) & 0xFF, hostOrder & 0xFF);
    return text;
}

// Takes host-order values and stores them in network order. The port is cut to 16 bits, so callers
// check or mask it first.
sockaddr_in MakeAddr(uint32 hostOrderIp, uint32 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrderIp);
    a.sin_port = htons(static_cast<uint16>(port));
    return a;
}

// The host name's first IPv4 address (host order), else the dotted text; 0 when neither.
uint32 ResolveHost(const char* name, const char* dotted) {
    // The name is tried first. A name that does not resolve, or that resolves to 0, falls back to
    // the dotted text.
    if (name && *name) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found) {
            uint32 ip = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
            freeaddrinfo(found);
            if (ip) return ip;
        }
    }
    return dotted ? ZNet2::Str2IP(dotted) : 0;
}

// The GBK form of a UTF-8 template with each "%s" replaced by the next text.
std::string Fill(const char* utf8Template, std::initializer_list<std::string> texts) {
    std::string format = HallGbk(utf8Template);
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != texts.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string CurrentDirectory() {
    char buffer[4096];
    // Falls back to "." when getcwd fails, for instance when the path does not fit in 4096 bytes.
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

// One connect worker: connects the client it is handed and posts the result.
class HallSession::Worker {
public:
    Worker(HWND window, WPARAM which) : m_window(window), m_which(which) {}
    // Waiting here means a deleted Worker never leaves a thread running on its freed state.
    ~Worker() { m_thread.WaitForExitThread(); }

    // Starts the thread on `threads`; false when it could not start.
    bool Start(ZThreadSystem* threads, const Attempt* attempt, MainServerClient* ms, UserCenterServerClient* bs) {
        // A worker runs at most one thread: any earlier run is waited for before its pointers are
        // replaced. The Attempt and the client must outlive the thread, so the session passes its
        // own members.
        m_thread.WaitForExitThread();
        m_attempt = attempt;
        m_ms = ms;
        m_bs = bs;
        m_thread.SetThreadSystem(threads);
        return m_thread.CreateThread(0, &Worker::Body, this, 0) == 0;
    }
    // Waits for the thread to end (it ends right after posting its result).
    // The caller is the window's thread, the only one that can answer a
    // proxy-login question the worker may be waiting on (the tunnel asks
    // when the proxy wants a login nobody gave): for the wait's length
    // that question is answered with Cancel, so the wait always ends.
    void Join() {
        // The refusal holds only as long as this scope, and uses thread id 0 when no thread was
        // started.
        CAuthDlg::Refusal refusal(m_thread.GetHandle() ? GetThreadId(m_thread.GetHandle()) : 0);
        m_thread.WaitForExitThread();
    }

private:
    static DWORD Body(void* arg) {
        auto* self = static_cast<Worker*>(arg);
        const Attempt& a = *self->m_attempt;
        sockaddr_in server = a.server;
        sockaddr_in proxy = a.proxy;
        // Empty login strings become null, so the client's Init is told that the proxy wants no
        // login.
        const char* user = a.user.empty() ? nullptr : a.user.c_str();
        const char* password = a.password.empty() ? nullptr : a.password.c_str();
        int32 result;
        if (self->m_ms)
            result = a.useProxy ? self->m_ms->Init(a.threads, server, a.type, &proxy, user, password)
                                : self->m_ms->Init(a.threads, server, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr,
                                                   nullptr);
        else
            result = a.useProxy ? self->m_bs->Init(a.threads, server, a.type, &proxy, user, password)
                                : self->m_bs->Init(a.threads, server, TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr,
                                                   nullptr);
        // Only success or failure crosses the thread; OnConnectDone handles it on the window's
        // thread.
        PostMessageA(self->m_window, WM_HALL_CONNECTDONE, self->m_which, result == 0 ? 1 : 0);
        return 0;
    }

    HWND m_window;
    WPARAM m_which;
    ZThread m_thread;
    const Attempt* m_attempt = nullptr;
    MainServerClient* m_ms = nullptr;
    UserCenterServerClient* m_bs = nullptr;
};

// Both workers are created once and live as long as the session, so Start and Join never see a
// null worker except during Shutdown.
HallSession::HallSession(HallSessionSite& site, HallLoginRecord& login, HWND window, ZThreadSystem* threads)
    : m_site(site),
      m_login(login),
      m_window(window),
      m_threads(threads),
      m_msWorker(new Worker(window, HALL_CONNECT_MS)),
      m_bsWorker(new Worker(window, HALL_CONNECT_BS)) {}

// Shutdown joins both workers before the members are destroyed, so no thread still uses a client
// or an Attempt.
HallSession::~HallSession() { Shutdown(); }

uint32 HallSession::GetPortID(uint32 n) {
    // Example: nDefaultSort 0 and n 3 give (1 << 16) + 3 = 65539.
    return ((static_cast<uint32>(GetHallConfig()->nDefaultSort) + 1) << 16) + n;
}

// Posted, not sent, so OnStateMsg handles the code only after the current handler returns.
void HallSession::PostState(WPARAM code, LPARAM value) { PostMessageA(m_window, WM_HALL_STATEMSG, code, value); }

void HallSession::Login() {
    // Index k means the k-th listed server was chosen, so it is tried directly. When the index is
    // 0 and a balance answer is known, the index moves to 1, so the list follows the answer.
    if (m_login.GetServerIndex() != 0) {
        ConnectMSClient();
    } else if (m_answer.Known()) {
        Move2NextMS();
        ConnectMSClient();
    } else {
        ConnectBSClient();
    }
}

int HallSession::Move2NextMS() {
    uint32 index = m_login.GetServerIndex();
    // Example with three servers: 0 becomes 1 and 2 becomes 3, while 3 stays 3 and the call
    // returns 0.
    if (index >= static_cast<uint32>(GetHallConfig()->nServerCount)) return 0;
    m_login.SetServerIndex(index + 1);
    return 1;
}

// ---- balance server -----------------------------------------------------------

void HallSession::ConnectBSClient() {
    // A balance connect already on its way, or answered but not yet cut, blocks a second one.
    if (m_bsBusy) return;
    InitBSClient();
}

void HallSession::InitBSClient() {
    char name[64] = {};
    char dotted[64] = {};
    GetPrivateProfileStringA("bserver", "baln_name", "", name, sizeof name, ".\\client.ini");
    GetPrivateProfileStringA("bserver", "baln_ip", "", dotted, sizeof dotted, ".\\client.ini");
    UINT port = GetPrivateProfileIntA("bserver", "baln_port", 0, ".\\client.ini");
    // The name, the dotted address and a port from 1 to 65535 must all be present in client.ini.
    // Otherwise the balance server counts as failed and the listed servers are tried instead.
    uint32 ip = (name[0] && dotted[0] && port != 0 && port <= 0xFFFF) ? ResolveHost(name, dotted) : 0;
    if (ip == 0) {
        BalanceServerFailed();
        return;
    }
    m_bs.reset(new UserCenterServerClient(m_window, WM_HALL_BSCLIENTMSG));
    // Reset so that no proxy login from an earlier attempt remains.
    m_bsAttempt = Attempt();
    m_bsAttempt.threads = m_threads;
    m_bsAttempt.server = MakeAddr(ip, port);
    FillProxy(m_bsAttempt);
    // The proxy's host-order address rides in the LPARAM so that OnStateMsg can show it; 0 means a
    // direct connection.
    PostState(HALLSTATE_BSCONNECTING, m_bsAttempt.useProxy ? static_cast<LPARAM>(m_login.GetProxyIp()) : 0);
    m_bsBusy = true;
    // A worker that cannot start is handled like a failed connect, so the fallback to the list
    // still happens.
    if (!m_bsWorker->Start(m_threads, &m_bsAttempt, nullptr, m_bs.get())) OnConnectDone(HALL_CONNECT_BS, 0);
}

LRESULT HallSession::OnBSClientMsg(WPARAM event, LPARAM value) {
    (void)value;
    // Events that arrive after the client was dropped (timeout, cut, Shutdown) are ignored.
    if (!m_bs) return 0;
    switch (event) {
    case ZNet2::TRANSPORT_CONNECTED:
        m_bsWorker->Join();
        m_bs->RequestServer();
        // The answer wait starts only once the request has gone out; OnTimer ends it.
        SetTimer(m_window, HALL_TIMER_BSANSWER, HALL_BSANSWER_TIMEOUT_MS, nullptr);
        break;
    case NetCore2::EV_UCS_SERVERADDR: {
        KillTimer(m_window, HALL_TIMER_BSANSWER);
        m_answer = BalanceAnswer();
        m_answer.mainIp = m_bs->GetIP();
        m_answer.mainPort = m_bs->GetPort();
        uint32 proxyIp = m_bs->GetProxyIP();
        uint32 proxyPort = m_bs->GetProxyPort();
        if (proxyIp != 0 && proxyPort != 0) {
            m_answer.hasProxy = true;
            m_answer.proxyIp = proxyIp;
            m_answer.proxyPort = proxyPort;
            m_answer.proxyType = m_bs->GetProxyType();
            // A proxy the user configured is kept; the answer's proxy is adopted only when there
            // is none. SetProxy makes later FillProxy calls use it for the main server.
            if (!m_login.UsesProxy()) {
                // The answer is not authenticated: say in the log which proxy it named.
                OutputLog("balance server named proxy %s:%u (type %u), used for this session",
                          Dotted(proxyIp).c_str(), proxyPort, m_answer.proxyType);
                m_login.SetProxy(proxyIp, proxyPort, m_answer.proxyType);
            }
        }
        PostState(HALLSTATE_BSANSWER, 0);
        // The connection closes once the answer is held. The client itself remains until
        // EV_UCS_CUT or Shutdown drops it.
        m_bs->Wait_Release();
        break;
    }
    case NetCore2::EV_UCS_CUT:
        // A cut that follows an answer posts no failure, because BSANSWER already started the
        // main-server connect.
        if (!m_answer.Known()) PostState(HALLSTATE_BSFAILED, 0);
        DropBalanceServer();
        break;
    default:
        break;
    }
    return 0;
}

// State 10 makes OnStateMsg advance the index and connect to the listed servers.
void HallSession::BalanceServerFailed() {
    PostState(HALLSTATE_BSFAILED, 0);
    OutputLog("%s", HallGbk("未能连接负载服务器!"));
}

void HallSession::DropBalanceServer() {
    // The timer is stopped first, so that no timeout fires for a client that is gone.
    KillTimer(m_window, HALL_TIMER_BSANSWER);
    // The worker is joined before the client is deleted, because the worker may still be inside
    // its Init.
    m_bsWorker->Join();
    if (m_bs) {
        m_bs->Wait_Release();
        m_bs.reset();
    }
    // Clearing the flag lets a later ConnectBSClient start again.
    m_bsBusy = false;
}

bool HallSession::OnTimer(UINT_PTR id) {
    // Other ids are left to the frame's own timers.
    if (id != HALL_TIMER_BSANSWER) return false;
    // Window timers repeat, so this one is stopped before it can fire again.
    KillTimer(m_window, HALL_TIMER_BSANSWER);
    // A timer that comes due after the client was dropped needs no further action.
    if (!m_bs) return true;
    // The balance server took the request and said nothing in time: it
    // counts as out of reach. Its client goes now, so whatever it still
    // sends finds no connection, and an event it posted after the timer
    // came due finds no client (OnBSClientMsg).
    OutputLog("balance server gave no answer within %u s", HALL_BSANSWER_TIMEOUT_MS / 1000);
    DropBalanceServer();
    BalanceServerFailed();
    return true;
}

// ---- main server ----------------------------------------------------------------

void HallSession::ConnectMSClient() {
    if (m_msBusy) return;
    InitMSClient();
}

HallSession::Target HallSession::EntryTarget(int index) const {
    Target target;
    const HallConfig* config = GetHallConfig();
    // Index is zero-based here, one less than the record's index. An out-of-range index, an
    // unresolvable host or a port of 0 gives an invalid target, which StartMSAttempt treats as a
    // failed attempt.
    if (index < 0 || index >= config->nServerCount) return target;
    const HallServerEntry* entry = config->GetServer(index);
    if (!entry) return target;
    uint32 ip = ResolveHost(entry->szServerEName, entry->szServerIP);
    uint32 port = entry->dwServerPort & 0xFFFF;
    if (ip == 0 || port == 0) return target;
    target.valid = true;
    target.addr = MakeAddr(ip, port);
    return target;
}

void HallSession::FillProxy(Attempt& attempt) const {
    // Without a proxy in the record, the Attempt keeps its defaults: no proxy, SOCKS_NONE and an
    // empty login.
    attempt.useProxy = m_login.UsesProxy();
    if (!attempt.useProxy) return;
    attempt.proxy = MakeAddr(m_login.GetProxyIp(), m_login.GetProxyPort());
    attempt.type = static_cast<TCPClient_Socks5::_SOCKS_TYPE>(m_login.GetSocksType());
    // Null login texts become empty; Body turns empty texts into null again.
    attempt.user = m_login.GetProxyUser() ? m_login.GetProxyUser() : "";
    attempt.password = m_login.GetProxyPassword() ? m_login.GetProxyPassword() : "";
}

void HallSession::InitMSClient() {
    // With an unusable account or password, nothing starts: no state is posted and m_msBusy stays
    // false.
    if (!FitsField(m_login.GetAccount()) || !FitsField(m_login.GetPassword())) return;
    // The answer is the target only while it is known and not marked failed. Otherwise the listed
    // entry at the record's index is used.
    m_targetIsAnswer = m_answer.Known() && !m_answer.failed;
    if (m_targetIsAnswer) {
        m_msTarget.valid = true;
        m_msTarget.addr = MakeAddr(m_answer.mainIp, m_answer.mainPort);
    } else {
        m_msTarget = EntryTarget(static_cast<int>(m_login.GetServerIndex()) - 1);
    }
    if (m_ms) {
        // The old client is closed and waited for before a new client takes its place.
        m_ms->Wait_Release();
        m_ms.reset();
    }
    m_ms.reset(new MainServerClient(m_window, WM_HALL_CLIENTMSG));
    m_msBusy = true;
    StartMSAttempt();
}

void HallSession::StartMSAttempt() {
    // An invalid target skips straight to the next fallback step. The recursion through
    // MSAttemptFailed ends because the index only grows until it reaches the server count.
    if (!m_msTarget.valid) {
        MSAttemptFailed();
        return;
    }
    m_msAttempt = Attempt();
    m_msAttempt.threads = m_threads;
    m_msAttempt.server = m_msTarget.addr;
    FillProxy(m_msAttempt);
    PostState(HALLSTATE_MSCONNECTING, m_msAttempt.useProxy ? static_cast<LPARAM>(m_login.GetProxyIp()) : 0);
    if (!m_msWorker->Start(m_threads, &m_msAttempt, m_ms.get(), nullptr)) MSAttemptFailed();
}

void HallSession::OnConnectDone(WPARAM which, LPARAM connected) {
    if (which == HALL_CONNECT_BS) {
        m_bsWorker->Join();
        // On success the balance flow carries on with the client's TRANSPORT_CONNECTED event in
        // OnBSClientMsg.
        if (connected) return;
        m_bsBusy = false;
        m_bs.reset();
        BalanceServerFailed();
        return;
    }
    // A result that arrives after DropMainServer or Shutdown cleared m_msBusy is stale and is
    // ignored.
    if (which != HALL_CONNECT_MS || !m_msBusy) return;
    m_msWorker->Join();
    std::string server = Dotted(ntohl(m_msAttempt.server.sin_addr.s_addr));
    if (m_msAttempt.useProxy) {
        std::string proxy = Dotted(ntohl(m_msAttempt.proxy.sin_addr.s_addr));
        OutputLog("%s", Fill(connected ? "通过代理[%s]连接[%s]成功..." : "通过代理[%s]连接[%s]失败...", {proxy, server}).c_str());
    } else {
        OutputLog("%s", Fill(connected ? "连接[%s]成功..." : "连接[%s]失败...", {server}).c_str());
    }
    // On success the sequence ends here; the version checks and the login follow in OnClientMsg.
    if (connected) {
        m_msBusy = false;
        m_site.ShowInfomation(nullptr);
        return;
    }
    MSAttemptFailed();
}

void HallSession::MSAttemptFailed() {
    m_site.ShowInfomation(nullptr);
    uint32 index = m_login.GetServerIndex();
    uint32 count = static_cast<uint32>(GetHallConfig()->nServerCount);
    // Trace with three servers and a known answer: Login set the index to 1, so after the answer
    // fails EntryTarget(0) is tried, then indexes 2 and 3 give entries 1 and 2. At index 3
    // everything has failed, and the answer is marked failed.
    if (m_targetIsAnswer) {
        // The balance server's answer came first; the list follows from the
        // entry the index stands for.
        m_targetIsAnswer = false;
        // Covers the case where the index is still 0. With no listed servers the index stays 0, so
        // EntryTarget(-1) is invalid and the next call reports that everything failed.
        if (index == 0 && count > 0) m_login.SetServerIndex(index = 1);
    } else if (index >= count) {
        if (m_answer.Known() && !m_answer.failed) m_answer.failed = true;
        m_msBusy = false;
        PostState(HALLSTATE_ALLFAILED, 0);
        return;
    } else {
        m_login.SetServerIndex(++index);
    }
    m_msTarget = EntryTarget(static_cast<int>(index) - 1);
    if (m_ms) {
        // The same client object is reused for the next attempt, with its connection released and
        // its version cleared. InitMSClient, by contrast, builds a new client.
        m_ms->Release();
        m_ms->SetVer(0);
    }
    StartMSAttempt();
}

void HallSession::Reconnect() {
    // The game chosen again while the last choice's connect runs: that
    // connect's client is its worker's until the result comes back.
    if (m_msBusy) return;
    // Emptying the props makes the next EV_MS_LISTOK load the game list again.
    m_props.clear();
    if (m_ms) {
        m_ms->Release();
        m_ms->SetVer(0);
    }
    ConnectMSClient();
}

void HallSession::DropMainServer() {
    m_props.clear();
    // The worker is joined before the client is deleted. Clearing m_loggedIn makes a later refusal
    // of a lobby update close the frame.
    m_msWorker->Join();
    m_msBusy = false;
    m_loggedIn = false;
    if (m_ms) {
        m_ms->Wait_Release();
        m_ms.reset();
    }
}

void HallSession::Shutdown() {
    KillTimer(m_window, HALL_TIMER_BSANSWER);
    // The null checks cover a session whose workers are already gone.
    if (m_msWorker) m_msWorker->Join();
    if (m_bsWorker) m_bsWorker->Join();
    m_msBusy = m_bsBusy = false;
    m_props.clear();
    if (m_ms) {
        m_ms->Wait_Release();
        m_ms.reset();
    }
    if (m_bs) {
        m_bs->Wait_Release();
        m_bs.reset();
    }
}

bool HallSession::OnStateMsg(WPARAM code, LPARAM value) {
    switch (code) {
    case HALLSTATE_ALLFAILED:
        // No box appears when the client was already dropped. The frame returns to the login
        // through state 1.
        if (m_ms) {
            m_site.ShowBox(HallGbk("无法与服务器正常连接，可能有以下原因：\n 1、您的计算机还没有连接到互联网，请先拨号上网 \n "
                                      "2、您可以重新选择服务器进行登录 \n "
                                      "3、您使用了无效代理服务器，建议您使“用自动选择最快的服务器”选项，\n "
                                      "我们会为自动你选择合适的代理服务器！"),
                              HallGbk("提示"), false);
            PostState(HALLSTATE_LOGIN, 0);
        }
        return true;
    case HALLSTATE_BSFAILED:
        // With an automatic choice, index 0 becomes 1, so the list starts at its first server.
        Move2NextMS();
        ConnectMSClient();
        return true;
    case HALLSTATE_BSANSWER:
        OutputLog("%s", Fill("负载服务器返回:msip=%s,msport=%s,proxyip=%s,proxyport=%s",
                             {Dotted(m_answer.mainIp), std::to_string(m_answer.mainPort), Dotted(m_answer.proxyIp),
                              std::to_string(m_answer.proxyPort)})
                            .c_str());
        // InitMSClient will choose the answer first, because it is now known and not failed.
        Move2NextMS();
        ConnectMSClient();
        return true;
    case HALLSTATE_MSCONNECTING:
    case HALLSTATE_BSCONNECTING: {
        const bool ms = code == HALLSTATE_MSCONNECTING;
        // value is the host-order proxy address posted by InitBSClient or StartMSAttempt; 0 means
        // a direct connection.
        if (value) {
            std::string text = Fill(ms ? "正在通过代理[%s]连接服务器......" : "正在通过代理[%s]连接服务器...",
                                    {Dotted(static_cast<uint32>(value))});
            m_site.ShowInfomation(text.c_str());
        } else {
            m_site.ShowInfomation(ms ? HallGbk("连接服务器......") : HallGbk("连接服务器..."));
        }
        return true;
    }
    default:
        return false;
    }
}

LRESULT HallSession::OnClientMsg(WPARAM event, LPARAM value) {
    if (!m_ms) return 0;
    switch (event) {
    case ZNet2::TRANSPORT_CONNECTED:
        m_msWorker->Join();
        m_site.ShowInfomation(nullptr);
        m_ms->CheckGameVer(GetPortID(HALL_LOBBY_PORT), HALL_LOBBY_VERSION);
        m_ms->SetVer(HALL_LOBBY_VERSION);
        m_site.ShowInfomation(HallGbk("验证游戏大厅版本......"));
        // Each EV_MS_VEROK is read against m_mainStatus: lobby, then patch, then the login. The
        // game and shared-module states are set from outside through SetMainStatus.
        m_mainStatus = MAINSTATUS_LOBBY;
        // A new connection clears any earlier cut.
        m_cut = false;
        break;
    case NetCore2::EV_MS_VEROK:
        switch (m_mainStatus) {
        case MAINSTATUS_LOBBY:
            m_ms->CheckGameVer(GetPortID(HALL_PATCH_PORT), HALL_PATCH_VERSION);
            m_site.ShowInfomation(HallGbk("验证大厅补丁版本......"));
            m_mainStatus = MAINSTATUS_PATCH;
            break;
        case MAINSTATUS_PATCH:
            m_site.ShowInfomation(nullptr);
            m_mainStatus = MAINSTATUS_IDLE;
            m_ms->Login_nonencode(GetMachineCode(), m_login.GetAccount(), m_login.GetPassword(), m_login.GetToken(),
                                  static_cast<uint16>(GetHallConfig()->nDefaultSort));
            break;
        case MAINSTATUS_GAME:
            m_site.StartGame(m_chosen);
            break;
        case MAINSTATUS_SHAREDMODULE:
            m_site.ComeInGameHallEx(m_chosen);
            break;
        default:
            break;
        }
        break;
    // value 0, or an empty refusal text, gives the default text.
    case NetCore2::EV_MS_LOGINREFUSED: {
        // The text lives in the client; copy it before the client goes.
        std::string text = value && m_ms->GetLoginRefusal()[0] ? m_ms->GetLoginRefusal()
                                                                : HallGbk("登录失败，请尝试重新登录!");
        // DropMainServer deletes the client, which is why the text was copied into a string first.
        m_site.ReleaseGameModule();
        DropMainServer();
        if (text.find(HallGbk("校验密宝")) != std::string::npos) {
            int answer = m_site.ShowLoginFail(text.c_str());
            // Login is posted before the token page, so the frame handles the login state first.
            PostState(HALLSTATE_LOGIN, 0);
            if (answer == IDOK) PostState(HALLSTATE_TOKENPAGE, 0);
        } else {
            m_site.ShowBox(text.c_str(), HallGbk("提示"), false);
            PostState(HALLSTATE_LOGIN, 0);
        }
        break;
    }
    case NetCore2::EV_MS_USERDATA: {
        NetCore2::MS_BaseUserData user;
        m_ms->CopyMyBaseData(user);
        m_loggedIn = true;
        m_site.LoginUser(user);
        // One extra byte ensures a terminating zero even when szAccount is full. A received
        // account is stored only when it fits the record's 47-byte field.
        char account[NetCore2::ACCOUNT_SIZE + 1] = {};
        std::memcpy(account, user.szAccount, sizeof user.szAccount);
        if (FitsField(account)) m_login.SetAccount(account);
        m_site.ChangeBtnBindAccount(user.byBound ? 0 : 1);
        m_site.ChangeUserExperienceLevel(user);
        // The login record holds the block, so a room opened after a
        // reconnect or another login sends the one of this login.
        uint8 serial[NetCore2::MainServerClient::SERIAL_SIZE];
        if (m_ms->GetMSerialNo(serial)) m_login.SetLoginReply(serial);
        // A nonzero value is passed on to the frame as state 6.
        if (value != 0) PostState(HALLSTATE_MSGPOP, value);
        break;
    }
    case NetCore2::EV_MS_LISTOK:
        // The list is loaded only once per filled prop table; Reconnect and DropMainServer empty
        // it.
        if (m_props.GetListSize() == 0) {
            m_ms->GetListService().LockProps();
            m_props.InsertItemsFromList(&m_ms->GetPropInfoList());
            m_ms->GetListService().UnlockProps();
            m_site.LoadRecentGames(m_login.GetAccount());
            m_site.UpdateGameList(m_ms->GetList());
        }
        break;
    case NetCore2::EV_MS_CUT:
        // Only a flag is set here; IsCut lets the main pane decide whether to call Reconnect.
        m_cut = true;
        break;
    case NetCore2::EV_MS_BINDTOGGLED: {
        NetCore2::MS_BaseUserData user;
        m_ms->CopyMyBaseData(user);
        if (user.byBound) {
            m_site.ChangeBtnBindAccount(0);
            m_site.ShowBox(HallGbk("您的帐号绑定成功，您只能在本机使用此帐号！"), HallGbk("提示"), false);
        } else {
            m_site.ChangeBtnBindAccount(1);
            m_site.ShowBox(HallGbk("您的帐号已经解除绑定"), HallGbk("提示"), false);
        }
        break;
    }
    case NetCore2::EV_MS_BINDREFUSED: {
        // An empty refusal text shows nothing.
        std::string text = value ? m_ms->GetBindRefusal() : "";
        if (!text.empty()) m_site.ShowBox(text.c_str(), HallGbk("提示"), false);
        break;
    }
    case NetCore2::EV_MS_NEWVER:
        m_site.ShowInfomation(nullptr);
        OnNewVersion();
        break;
    case NetCore2::EV_MS_GSUSERS:
        m_site.UpdateGameUser();
        break;
    default:
        break;
    }
    return 0;
}

std::string HallSession::UpdateAddress(const HallConfig& config, const char* serverUrl) {
    const HallServerEntry* server = config.GetDownServer(0);
    // A missing download server, a null address or an empty host gives an empty result, and
    // InstallUpdate then stops.
    if (!server || !serverUrl || !server->szServerIP[0]) return {};
    std::string url = serverUrl;
    size_t scheme = url.find("://");
    // The path starts at the first '/' after "://", or at the first '/' at all when there is no
    // scheme.
    size_t pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos) return {};
    std::string path = url.substr(pathStart);
    std::string base = server->szServerIP;
    if (base.find("://") == std::string::npos) base = "http://" + base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

bool HallSession::InstallUpdate(const char* name, uint32 id, int flag, bool patch) {
    std::string url = UpdateAddress(*GetHallConfig(), m_ms ? m_ms->GetNewVer() : nullptr);
    std::string package;
    // DownloadItem must return exactly 1; a cancel or a failure installs nothing.
    if (url.empty() || m_site.DownloadItem(name, url, id, flag, package) != 1) return false;
    platform::SignatureCheck check =
        platform::VerifyFileSignature(package, package + ".sig", platform::MapPath("keys\\update.pub"));
    // Only a Valid check lets anything run; every other result is logged with its reason and shown
    // to the user.
    if (check != platform::SignatureCheck::Valid) {
        OutputLog("update package %s refused: %s", package.c_str(), platform::SignatureCheckText(check));
        m_site.ShowBox(HallGbk("下载的更新包未通过签名校验，已停止安装！"), HallGbk("提示"), false);
        return false;
    }
    if (patch) {
        // The updater unpacks the patch (checking it again) and restarts the lobby.
        std::string updater = platform::ProgramHostPath("Lunthe.exe", CurrentDirectory());
        // The updater receives the hall dialog name as its only argument.
        return m_site.RunProgram(updater, {GetHallConfig()->szHallDlgName});
    }
    std::string program = package;
    // A relative package path is made absolute from the working directory, because RunProgram
    // wants an absolute path.
    if (!program.empty() && program[0] != '/') program = CurrentDirectory() + "/" + program;
    return m_site.RunProgram(program, {});
}

void HallSession::OnNewVersion() {
    const uint32 kind = m_chosen.dwType;
    switch (m_mainStatus) {
    case MAINSTATUS_LOBBY: {
        bool done = m_site.ShowBox(HallGbk("游戏大厅已升级，您需要更新您的客户端，单击确定将自动安装"),
                                      HallGbk("游戏版本更新提示"), true) == IDOK &&
                    InstallUpdate(HallGbk("游戏大厅"), HALL_LOBBY_DOWNLOAD_ID, 0, false);
        // A refused or failed lobby update ends the lobby only when the user is not yet logged in.
        if (!done && !m_loggedIn) m_site.CloseFrame();
        break;
    }
    case MAINSTATUS_PATCH: {
        bool done = m_site.ShowBox(HallGbk("发现新的大厅补丁，您需要更新您的客户端，单击确定将自动下载更新"),
                                      HallGbk("大厅补丁更新提示"), true) == IDOK &&
                    InstallUpdate(HallGbk("大厅补丁"), HALL_PATCH_DOWNLOAD_ID, 1, true);
        // The patch check happens before the login, so a patch that is not installed always ends
        // the lobby.
        if (!done) m_site.CloseFrame();
        break;
    }
    case MAINSTATUS_GAME:
        if (kind == 4 || kind == 5) {
            // The name field may fill its whole size, so the copy gets one more zero byte.
            char name[sizeof m_chosen.szName + 1] = {};
            std::memcpy(name, m_chosen.szName, sizeof m_chosen.szName);
            std::string text = std::string(name) + HallGbk("游戏版本已更新或尚未安装，单击确定将自动安装");
            if (m_site.ShowBox(text.c_str(), HallGbk("提示"), true) == IDOK)
                InstallUpdate(name, m_chosen.dwGameID, 0, false);
        }
        break;
    case MAINSTATUS_SHAREDMODULE:
        if (kind == 4 || kind == 5) {
            if (m_site.ShowBox(HallGbk("游戏通用模块版本已更新或尚未安装，单击确定将自动安装"), HallGbk("提示"),
                                  true) == IDOK)
                InstallUpdate(HallGbk("游戏模块"), m_chosen.dwGameID, 0, false);
        }
        break;
    default:
        break;
    }
}
