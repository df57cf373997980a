// The room window's session: creation with the first connect and login,
// layout, the reconnect rounds, the advertisement lines, the requests for
// a seat and the queue and recharge dialogs' steps. The clients' events
// are dispatched in WndGameHall_Events.cpp (through ClientEventTable.h) to
// handlers by topic (WndGameHall_Session, _Seats, _Users, _Chat, _Props);
// commands and state steps are in WndGameHall_Commands.cpp.
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "LoginAccountInfo.h"
#include "MachineCode.h"
#include "PostedTexts.h"
#include "WndGameHallText.h"

#include "UserLevel.h"

#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Secret.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;

// ---- the connect worker ----

// Connects the client the user-interface thread made, then posts the
// answer (WM_ROOM_STATEMSG 134 on success) to the room; it touches no
// window and no room field.
class WndGameHall::ConnectWorker : public ZThread {
public:
    explicit ConnectWorker(WndGameHall& room) : m_room(room) {}
    ~ConnectWorker() override { WaitForExitThread(); }
    int32 Run(void*) override {
        m_room._connect();
        CleanUp();
        return 0;
    }

private:
    WndGameHall& m_room;
};

// ---- construction ----

namespace {

// Set once, by the lobby, when its library loads (HandDownRoomPartsMaker).
RoomPartsMaker* g_partsMaker = nullptr;

}  // namespace

RoomPartsMaker* HandDownRoomPartsMaker(RoomPartsMaker* maker) {
    RoomPartsMaker* before = g_partsMaker;
    g_partsMaker = maker;
    return before;
}

WndGameHall::WndGameHall(GameCreator* creator) : m_pCreator(creator) {
    // Every program that makes rooms links the lobby, which handed its maker
    // down before main.
    if (g_partsMaker) m_defaults = g_partsMaker->MakeDefaults(creator);
    m_parts = m_defaults.get();
}

WndGameHall::~WndGameHall() {
    // The worker reads the creator's client: joined before anything goes.
    m_worker.reset();
    platform::WipeSecret(m_pendingPassword, sizeof m_pendingPassword);
}

void WndGameHall::SetParts(RoomParts* parts) { m_parts = parts ? parts : m_defaults.get(); }

GameServerClient* WndGameHall::GetClient() const {
    return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
}

DWORD WndGameHall::Theme() const { return GetHallConfig()->dwThemeColor; }
int WndGameHall::ModuleNumber() const { return GetHallConfig()->nDefaultSort; }

// ---- the frame, the room and the game frame ----

int WndGameHall::PostToMainFrame(WPARAM code, LPARAM value) {
    // The frame is the window that made the room its tab.
    HWND frame = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!m_pCreator || !frame) return 0;
    ::PostMessageW(frame, WM_HALL_GAMEMODULEMSG, code, value);
    return 0;
}

namespace {

std::string CutForPosting(const char* text) {
    return text ? std::string(text, strnlen(text, WndGameHall::kPostedTextMax)) : std::string();
}

}  // namespace

void WndGameHall::PostTextToMainFrame(WPARAM code, const char* text) {
    HWND frame = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!m_pCreator || !frame) return;
    PostedTexts::Post(frame, WM_HALL_GAMEMODULEMSG, code, CutForPosting(text));
}

void WndGameHall::PostTextToGameFrame(WPARAM event, const char* text) {
    if (HWND frame = m_parts->GetGameFrameWindow()) PostedTexts::Post(frame, WM_GAME_CLIENTMSG, event, CutForPosting(text));
}

void WndGameHall::PostStateMsg(WPARAM code, LPARAM value) {
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_ROOM_STATEMSG, code, value);
}

void WndGameHall::PostGameFrameMsg(WPARAM code, LPARAM value) {
    if (HWND frame = m_parts->GetGameFrameWindow()) ::PostMessageW(frame, WM_GAME_CLIENTMSG, code, value);
}

void WndGameHall::ShowInfomation(const char* text) { m_parts->ShowInfomation(text); }

void WndGameHall::Box(const char* text, int seconds) { m_parts->ShowBox(text, HallGbk("提示"), seconds, false); }

void WndGameHall::ChatLine(const char* text, BYTE r, BYTE g, BYTE b) {
    if (text && *text) m_parts->InnerChat(text, r, g, b);
}

// ---- connecting ----

bool WndGameHall::Connecting() const { return m_connecting || (m_worker && m_worker->IAmRunning()); }

int WndGameHall::InitGSClient() {
    // One connect of the room at a time: a proxy's login dialog runs a
    // message loop inside Init, and whatever that loop dispatches must not
    // connect the same client again under it.
    if (!m_pCreator || Connecting()) return 0;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(m_connecting);
    const GameCreator::_Param& param = m_pCreator->GetParam();
    GameServerClient* client = m_pCreator->GetGameServerClient();
    if (!client) {
        NetCore2::BaseUserData user = param.userData;
        client = m_pCreator->CreateClient(m_hWnd, WM_ROOM_CLIENTMSG, user);
        m_pCreator->SetGameServerClient(client);
    }
    if (!client) {
        OutputLog("CGameHallWnd::InitClient() Client Init Fail! (0x80004005: no client)");
        return 0;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(param.wServerPort);
    server.sin_addr.s_addr = htonl(param.dwServerIP);
    sockaddr_in proxy{};
    sockaddr_in* proxyAddr = nullptr;
    auto type = ZNet2::TCPClient_Socks5::SOCKS_NONE;
    const char* proxyUser = nullptr;
    const char* proxyPassword = nullptr;
    if (const _LOGIN_ACCOUNT_INFO* login = param.pLoginInfo) {
        if (login->useProxy && login->socksType != 0) {
            proxy.sin_family = AF_INET;
            proxy.sin_port = htons(static_cast<uint16>(login->proxyPort));
            proxy.sin_addr.s_addr = htonl(login->proxyIp);
            proxyAddr = &proxy;
            type = static_cast<ZNet2::TCPClient_Socks5::_SOCKS_TYPE>(login->socksType);
            proxyUser = login->GetProxyUser();
            proxyPassword = login->GetProxyPassword();
        }
    }
    if (client->Init(param.pThreadSystem, server, type, proxyAddr, proxyUser, proxyPassword) == 0) return 1;
    OutputLog("CGameHallWnd::InitClient() Client Init Fail! (0x80004005)");
    return 0;
}

void WndGameHall::ConnectGSClient() {
    if (!m_pCreator || !m_hWnd || Connecting()) return;
    // The client is made here, on the window's thread; the worker only connects it.
    if (!GetClient()) {
        NetCore2::BaseUserData user = m_pCreator->GetParam().userData;
        m_pCreator->SetGameServerClient(m_pCreator->CreateClient(m_hWnd, WM_ROOM_CLIENTMSG, user));
    }
    if (!GetClient()) return;
    m_worker.reset(new ConnectWorker(*this));
    m_worker->SetThreadSystem(m_pCreator->GetParam().pThreadSystem);
    m_worker->CreateThread(0, nullptr, nullptr, 0);
}

int WndGameHall::_connect() {
    try {
        GameServerClient* client = GetClient();
        const GameCreator::_Param& param = m_pCreator->GetParam();
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(param.wServerPort);
        server.sin_addr.s_addr = htonl(param.dwServerIP);
        if (client &&
            client->Init(param.pThreadSystem, server, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr) == 0)
            ::PostMessageW(m_hWnd, WM_ROOM_STATEMSG, ROOM_STATE_RELOGIN, 0);
    } catch (...) {
        OutputLog("WndGameHall::_connect() Fail,LastError : %d", static_cast<int>(::GetLastError()));
    }
    return 0;
}

// ---- the window ----

int WndGameHall::OnCreate() {
    ShowInfomation(HallGbk("正在连接游戏服务器......"));
    if (!InitGSClient()) {
        ShowInfomation(nullptr);
        PostToMainFrame(ROOM_TO_FRAME_NOCONNECT, reinterpret_cast<LPARAM>(m_pCreator));
        return -1;
    }
    GameCreator::_Param& param = const_cast<GameCreator::_Param&>(m_pCreator->GetParam());
    const _LOGIN_ACCOUNT_INFO* login = param.pLoginInfo;
    static const BYTE kNoBlock[16] = {};
    GetClient()->LoginEx29(login ? login->password : "", login ? login->loginReply : kNoBlock,
                           DetectVideoCaptureDriver(m_hWnd) ? 0x2000000 : 0);
    ShowInfomation(HallGbk("正在从游戏服务器验证用户信息......"));
    std::snprintf(param.szMoneyName, sizeof param.szMoneyName, "%s", HallGbk("银子"));
    std::snprintf(param.szMoneyUnit, sizeof param.szMoneyUnit, "%s", HallGbk("两"));
    LoadUserLevel();
    return m_parts->CreatePanes(*this) ? 0 : -1;
}

void WndGameHall::LoadUserLevel() {
    if (!m_pCreator->GetUserLevel()) m_pCreator->SetUserLevel(new UserLevel);
    UserLevel* level = m_pCreator->GetUserLevel();
    if (!level || level->GetLevelNums() != 0) return;
    const GameCreator::_Param& param = m_pCreator->GetParam();
    char path[sizeof param.szConfigPath + 1] = {};
    std::memcpy(path, param.szConfigPath, sizeof param.szConfigPath);
    if (!path[0]) return;
    ZExcelTable config(path);
    const int row = config.Find_Y(0, "level");
    if (row < 0 || config.GetCol() < 2) return;
    const char* file = config.GetData(1, row);
    if (file && *file) level->Init(file, static_cast<int>(param.dwGameKind));
}

void WndGameHall::OnDestroy() {
    KillTimer(ROOM_TIMER_ADLINES);
    KillTimer(ROOM_TIMER_RECONNECT);
    // A room refused for want of parts is destroyed with nothing to take down.
    if (m_parts) m_parts->DestroyPanes();
}

void WndGameHall::ResizeFrame() {
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0) return;
    const int width = m_parts->GetRightFrameWidth();
    if (CWnd* right = m_parts->GetRightFrameWnd())
        right->MoveWindow(client.right - width, 0, width, client.Height());
    if (CWnd* view = m_parts->GetHallViewWnd()) view->MoveWindow(0, 0, client.Width() - width, client.Height());
}

void WndGameHall::OnTimer(UINT_PTR id) {
    if (id == ROOM_TIMER_RECONNECT) {
        OnReconnectTimer();
    } else if (id == ROOM_TIMER_ADLINES) {
        KillTimer(ROOM_TIMER_ADLINES);
        ShowAdLines();
    }
}

void WndGameHall::OnReconnectTimer() {
    // A tick while the room connects (an attempt whose proxy asks for a
    // login runs the dialog's message loop, which dispatches this timer)
    // does nothing: that attempt's client, socket and receive thread are
    // left alone, and its own outcome counts as this round's.
    if (Connecting()) return;
    m_noReconnect = 1;
    GameServerClient* client = GetClient();
    if (client) client->Release();
    if (InitGSClient()) {
        PostStateMsg(ROOM_STATE_RELOGIN, 0);
        KillTimer(ROOM_TIMER_RECONNECT);
        return;
    }
    ++m_reconnectAttempts;
    ShowInfomation(nullptr);
    if (m_reconnectAttempts < ROOM_RECONNECT_ATTEMPTS) {
        ShowInfomation(RoomText("您与游戏服务器断开连接，系统正试图为您重新连接...(%d / 3)",
                                {std::to_string(m_reconnectAttempts + 1)})
                           .c_str());
        return;
    }
    KillTimer(ROOM_TIMER_RECONNECT);
    PostToMainFrame(ROOM_TO_FRAME_LOST, reinterpret_cast<LPARAM>(m_pCreator));
}

// ---- advertisement lines ----

std::string WndGameHall::FormatAdItem(const std::string& item, int moduleNumber) {
    constexpr size_t kMax = 511;
    std::string out;
    const std::string number = std::to_string(moduleNumber);
    for (size_t i = 0; i < item.size() && out.size() < kMax; ++i) {
        if (item[i] == '%' && i + 1 < item.size() && item[i + 1] == 'd') {
            out += number;
            ++i;
        } else {
            out += item[i];
        }
    }
    if (out.size() > kMax) out.resize(kMax);
    return out;
}

void WndGameHall::ShowAdLines() {
    const char* file = "hall\\urllist.ini";
    if (::GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) return;
    const GameCreator::_Param& param = m_pCreator->GetParam();
    const std::string sections[3] = {"0", std::to_string(param.dwGameID), std::to_string(param.dwRoomID)};
    for (const std::string& section : sections) {
        const int count = static_cast<int>(::GetPrivateProfileIntA(section.c_str(), "count", 0, file));
        for (int i = 0; i < count && i < 1000; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "aditem%d", i);
            char item[512] = {};
            ::GetPrivateProfileStringA(section.c_str(), key, "", item, sizeof item, file);
            if (item[0]) m_parts->InnerChat(FormatAdItem(item, ModuleNumber()).c_str(), 0, 0, 0);
        }
    }
}

// ---- seats ----

void WndGameHall::ChangeRoom(uint16 table, uint8 seat, const char* password) {
    m_pendingTable = table;
    m_pendingSeat = seat;
    platform::WipeSecret(m_pendingPassword, sizeof m_pendingPassword);
    if (password) std::snprintf(m_pendingPassword, sizeof m_pendingPassword, "%s", password);
    GameServerClient* client = GetClient();
    if (client && client->GetGameModule()) client->GetGameModule()->LeftRoom();
}

void WndGameHall::ComeInRoom(uint16 table, uint8 seat, const char* password) {
    GameServerClient* client = GetClient();
    if (!client || table == 0 || seat == 0 || client->GetMyRoomID() != 0) return;
    if (password && *password && client->GetGameServerInfoLP()->byServerD != 0)
        client->ComeInRoomPsw(table, seat, password);
    else
        client->ComeInRoom(table, seat);
}

void WndGameHall::OptPrivateChat(GS_UserData* user) {
    if (user) m_parts->OpenPrivateChat(user);
}

// ---- the dialogs' steps ----

LRESULT WndGameHall::OnDlgRechargeMsg(WPARAM command, LPARAM) {
    GameServerClient* client = GetClient();
    if (!client || (command != 10 && command != 11)) return 0;
    std::string userId, card;
    int32 grade = 0;
    if (!m_parts->ReadReCharge(userId, grade, card)) return 0;
    // The recharge user id goes out as a 32-bit number: only 1 to
    // 4294967295 in plain digits; anything else would check or charge
    // another account. The card number is the text (its field's 21 bytes).
    bool digits = !userId.empty() && userId.size() <= 10;
    for (char c : userId) digits = digits && c >= '0' && c <= '9';
    const unsigned long long number = digits ? std::strtoull(userId.c_str(), nullptr, 10) : 0;
    if (!digits || number == 0 || number > 0xFFFFFFFFull) {
        Box(HallGbk("请输入正确的用户ID！"));
        return 0;
    }
    if (card.size() > PropCore::PROP_EPAY_TEXT_MAX) card.resize(PropCore::PROP_EPAY_TEXT_MAX);
    PropCore::CPropClient* prop = client->GetPropClientLP();
    if (command == 10)
        prop->SendMsg_EpayCheckCard(static_cast<DWORD>(number), grade, card.c_str());
    else
        prop->SendMsg_EpayDoPay(static_cast<DWORD>(number), grade, card.c_str());
    return 0;
}

LRESULT WndGameHall::OnDlgQueneMsg(WPARAM command, LPARAM) {
    GameServerClient* client = GetClient();
    if (!client || !m_parts->HasQueue()) return 0;
    if (command == 50) {
        client->Quene(false, 0, 0);
    } else if (command == 51) {
        if (HWND frame = m_parts->GetGameFrameWindow()) ::SendMessageW(frame, WM_CLOSE, 0, 0);
        if (m_queueConfirmShown) m_parts->EndBox();
        PostToMainFrame(ROOM_TO_FRAME_LEAVE, reinterpret_cast<LPARAM>(m_pCreator));
    }
    return 0;
}

// ---- the message map ----

LRESULT WndGameHall::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_handlerDepth);
    switch (message) {
    case WM_CREATE: {
        const LRESULT base = CWnd::WindowProc(message, wParam, lParam);
        if (base == -1) return -1;
        // Every step of the room goes through its parts. A room made in a
        // program where the lobby handed no maker down has none: it is
        // refused here, before a module's own OnCreate could reach them.
        if (!m_parts) {
            OutputLog("WndGameHall::OnCreate() the room has no parts (the lobby handed none down): not created");
            return -1;
        }
        return OnCreate();
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_ERASEBKGND: {
        // The panes cover the room; this fills what they leave (while
        // they are laid out, or missing).
        CRect client;
        GetClientRect(&client);
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_SIZE:
        if (LOWORD(lParam) > 0 && HIWORD(lParam) > 0) ResizeFrame();
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_ROOM_CLIENTMSG:
        return OnClientMsg(wParam, lParam);
    case WM_ROOM_STATEMSG:
        return OnStateMsg(wParam, lParam);
    case WM_ROOM_HALLVIEWMSG:
        return OnHallViewMsg(wParam, lParam);
    case WM_ROOM_RIGHTFRAMEMSG:
        return OnRightFrameMsg(wParam, lParam);
    case WM_ROOM_RECHARGEMSG:
        return OnDlgRechargeMsg(wParam, lParam);
    case WM_ROOM_STRONGBOXMSG:
        return OnDlgStrongBoxMsg(wParam, lParam);
    case WM_ROOM_QUEUEMSG:
        return OnDlgQueneMsg(wParam, lParam);
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
