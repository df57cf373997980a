// The room window's test harness: a recording main frame (module notices),
// parts that record what the room asks of its panes and dialogs and answer
// its boxes from a script, and a game-server client fed straight through
// HandleMessage over a recording connection, whose events reach the room
// window as the receive thread would post them.
#pragma once

#include "Fakes.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameWire.h"
#include "HallConfig.h"
#include "LoginAccountInfo.h"
#include "PostedTexts.h"
#include "WndGameHall.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/classlib/ClassLib.h"
#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace roomtest {

using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;
using vpeer::UserRec;

inline std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }
inline std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8(gbk); }

constexpr uint32_t kMe = 1000;

// The lobby frame as the room meets it: the parent that gets module notices
// (code in wParam, value in lParam).
class NoticeFrame : public testsupport::MessageRecorder {
public:
    NoticeFrame() : MessageRecorder(testsupport::Only({WM_HALL_GAMEMODULEMSG})) {
        // A notice's text is taken as the frame takes it, while it is handled.
        onRecord = [this](const testsupport::RecordedMessage& m) {
            notices.push_back({m.wParam, m.lParam, {}});
            if (m.wParam == ROOM_TO_FRAME_NOTICE) PostedTexts::Take(m_hWnd, m.lParam, notices.back().text);
        };
    }
    struct Notice {
        WPARAM code;
        LPARAM value;
        std::string text;  // a notice's text
    };
    std::vector<Notice> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_DESTROY) PostedTexts::Drop(m_hWnd);
        return MessageRecorder::WindowProc(message, w, l);
    }
};

// A window standing in for the in-game frame: records the forwarded events
// and the requests to close, acting on neither.
class GameFrameSpy : public testsupport::MessageRecorder {
public:
    GameFrameSpy() : MessageRecorder(testsupport::Only({WM_GAME_CLIENTMSG, WM_CLOSE})) {
        onRecord = [this](const testsupport::RecordedMessage& m) {
            if (m.message != WM_GAME_CLIENTMSG) return;
            if (log) log->push_back("frame " + std::to_string(m.wParam));
            std::string text;
            if (m.wParam == ROOM_GAME_SYSTEXT && PostedTexts::Take(m_hWnd, m.lParam, text)) texts.push_back(text);
        };
        answer = [](const testsupport::RecordedMessage&) -> std::optional<LRESULT> { return 0; };
    }
    // The events forwarded (event in wParam, value in lParam).
    std::vector<testsupport::RecordedMessage> Events() const { return Of(WM_GAME_CLIENTMSG); }
    int Closes() const { return Count(WM_CLOSE); }

    std::vector<std::string> texts;           // ROOM_GAME_SYSTEXT, taken when handled
    std::vector<std::string>* log = nullptr;  // "frame <event>" when set

protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_DESTROY) PostedTexts::Drop(m_hWnd);
        return MessageRecorder::WindowProc(message, w, l);
    }
};

// A pane that shows where it is: a coloured area with its window name.
class LabelPane : public CWnd {
public:
    explicit LabelPane(COLORREF colour) : m_colour(colour) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_ERASEBKGND) {
            CRect client;
            GetClientRect(&client);
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
            dc->FillSolidRect(&client, m_colour);
            char16_t name[64] = {};
            const int n = ::GetWindowTextW(m_hWnd, name, 64);
            dc->SetBkMode(TRANSPARENT);
            dc->TextOut(10, 10, name, n);
            return 1;
        }
        return CWnd::WindowProc(message, w, l);
    }

private:
    COLORREF m_colour;
};

// Records every call; boxes answer from `answers` (1 when empty).
class SpyParts : public RoomParts {
public:
    struct Box {
        std::string text;  // UTF-8
        std::string caption;
        int seconds;
        bool two;
    };
    std::vector<std::string> calls;
    std::vector<Box> boxes;
    std::vector<std::string> infos;  // UTF-8; "" for hide
    std::vector<std::string> chats;  // UTF-8
    std::vector<std::string> webs;   // which|url
    std::deque<int> answers;
    bool passwordOk = false;
    std::string password;
    int passwordAsked = 0;
    GameFrameSpy* gameFrame = nullptr;  // not owned
    bool queue = false;
    bool queueVisible = false;
    std::string clipboard;
    std::string rechargeUser = "12345";
    // Called inside a box (before it answers): a nested event, say.
    std::function<void()> duringBox;
    // Called when the room asks for the queued hall chat lines (a test
    // takes them from the client as the right frame would).
    std::function<void()> onChatList;
    // Called when the room has the right frame show the loudspeaker queue's
    // head (a test reads it from the client as the right frame would).
    std::function<void()> onBugle;

    bool CreatePanes(WndGameHall& room) override {
        const CRect none(0, 0, 0, 0);
        right.Create(nullptr, u"GameHallRFrame", WS_CHILD | WS_VISIBLE, none, &room, IDC_ROOM_RIGHTFRAME);
        view.Create(nullptr, u"GameHallViewWnd", WS_CHILD | WS_VISIBLE, none, &room, IDC_ROOM_HALLVIEW);
        calls.push_back("panes");
        return right.GetSafeHwnd() && view.GetSafeHwnd();
    }
    void DestroyPanes() override {
        calls.push_back("destroy panes");
        if (right.GetSafeHwnd()) right.DestroyWindow();
        if (view.GetSafeHwnd()) view.DestroyWindow();
    }
    CWnd* GetRightFrameWnd() override { return right.GetSafeHwnd() ? &right : nullptr; }
    CWnd* GetHallViewWnd() override { return view.GetSafeHwnd() ? &view : nullptr; }
    int GetRightFrameWidth() override { return rightWidth; }

    void ListAddUser(NetCore2::GS_UserData* u) override { calls.push_back("add " + Id(u)); }
    void ListModUser(NetCore2::GS_UserData* u) override { calls.push_back("mod " + Id(u)); }
    void ListDelUser(NetCore2::GS_UserData* u) override { calls.push_back("del " + Id(u)); }
    void ListRefill() override { calls.push_back("refill"); }
    void ListSort() override { calls.push_back("sort"); }
    void ListMoneyName(const char* name) override { calls.push_back(std::string("money ") + name); }
    void InnerChat(const char* text, BYTE r, BYTE g, BYTE b) override {
        chats.push_back(Utf8(text) + Rgb(r, g, b));
    }
    void SysChat(const char* text, BYTE r, BYTE g, BYTE b) override {
        chats.push_back("sys " + Utf8(text) + Rgb(r, g, b));
    }
    void SwitchChatSystem(int on) override { calls.push_back("system chat " + std::to_string(on)); }
    void UpdateChatList() override {
        calls.push_back("chat list");
        if (onChatList) onChatList();
    }
    void UpdateBugleMsg() override {
        calls.push_back("bugle");
        if (onBugle) onBugle();
    }
    void RefreshPropBtn() override { calls.push_back("prop buttons"); }
    void RefreshTable(int t) override { calls.push_back("table " + std::to_string(t)); }
    void RecountTables() override { calls.push_back("recount"); }
    void DrawFindUser(NetCore2::GS_UserData* u) override { calls.push_back("find " + Id(u)); }
    void GetPrivateChatRefusals(int& all, int& enemies) override {
        all = 7;
        enemies = 9;
    }
    void OpenPrivateChat(NetCore2::GS_UserData* u) override { calls.push_back("private " + Id(u)); }
    void PrivateChatArrived() override { calls.push_back("private line"); }
    void SetPrivateChatRefusals(int all, int enemies) override {
        calls.push_back("refusals " + std::to_string(all) + "," + std::to_string(enemies));
    }
    void CopyPropNames(PropCore::CPropManager&) override { calls.push_back("prop names"); }
    HWND GetGameFrameWindow() override { return gameFrame && gameFrame->GetSafeHwnd() ? gameFrame->GetSafeHwnd() : nullptr; }
    bool OpenGameFrame(const char* title, DWORD) override {
        calls.push_back(std::string("open frame ") + title);
        return gameFrame != nullptr;
    }
    void ExitGameFrame() override { calls.push_back("exit frame"); }
    void ShowInfomation(const char* text) override { infos.push_back(text ? Utf8(text) : ""); }
    int ShowBox(const char* text, const char* caption, int seconds, bool two) override {
        boxes.push_back({Utf8(text), Utf8(caption), seconds, two});
        if (duringBox) {
            auto nested = duringBox;
            duringBox = nullptr;
            nested();
        }
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void EndBox() override { calls.push_back("end box"); }
    bool AskTablePassword(platform::SecretText& out) override {
        ++passwordAsked;
        out = password;
        return passwordOk;
    }
    void CopyToClipboard(const char* text) override { clipboard = text; }
    void OpenStrongBox(bool first) override { calls.push_back(std::string("strong box ") + (first ? "first" : "normal")); }
    void OpenWallet() override { calls.push_back("wallet"); }
    void BankDialogsToPage(bool wallet, bool first) override {
        calls.push_back(std::string("bank page ") + (wallet ? "wallet" : "box") + (first ? " first" : " normal"));
    }
    void OpenPropSale(uint32 code, uint32 flag, uint32 value) override {
        calls.push_back("prop sale " + std::to_string(code) + " " + std::to_string(flag) + " " + std::to_string(value));
    }
    void OpenPropExchange(uint16 prop, uint32 amount) override {
        calls.push_back("exchange " + std::to_string(prop) + " " + std::to_string(amount));
    }
    void OpenReCharge() override { calls.push_back("recharge"); }
    bool ReadReCharge(std::string& userId, int32& grade, std::string& card) override {
        userId = rechargeUser;
        grade = 3;
        card = "CARD-0042";
        return true;
    }
    void ReChargeChecked(int r) override { calls.push_back("recharge checked " + std::to_string(r)); }
    void OpenQueue() override { calls.push_back("queue open"); }
    void CloseQueue() override { calls.push_back("queue close"); }
    bool HasQueue() override { return queue; }
    bool QueueVisible() override { return queueVisible; }
    void RefreshQueue() override { calls.push_back("queue refresh"); }
    void OpenWeb(int which, const char* caption, int w, int h, const std::string& url) override {
        webs.push_back(std::to_string(which) + "|" + Utf8(caption) + "|" + std::to_string(w) + "x" +
                       std::to_string(h) + "|" + url);
    }

    bool Called(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }

    LabelPane right{RGB(200, 220, 255)};
    LabelPane view{RGB(220, 255, 200)};
    int rightWidth = 200;

private:
    static std::string Id(NetCore2::GS_UserData* u) { return u ? std::to_string(u->dwUserID) : "null"; }
    static std::string Rgb(BYTE r, BYTE g, BYTE b) {
        return " (" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
    }
};

inline NetCore2::BaseUserData MyBase(const char* name = "Me") {
    NetCore2::BaseUserData b{};
    uint32_t id = kMe;
    std::memcpy(b.data, &id, 4);
    std::memcpy(b.data + 16, name, std::strlen(name));
    return b;
}

// A game module's client over a recording connection (four seats a table).
class FedClient : public NetCore2::GameServerClient {
public:
    FedClient(HWND room, ZNet2::NetKernel* conn, int seats = 4)
        : GameServerClient(room, WM_ROOM_CLIENTMSG, MyBase(), conn), m_conn(conn) {
        SetServerInfo(seats, 0, 8, true);
        EnsureGameModule();
    }
    int32_t Feed(const Bytes& m) {
        return HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, m_conn);
    }

private:
    ZNet2::NetKernel* m_conn;
};

// A game's client as a module makes it: four seats a table.
class FourSeatClient : public NetCore2::GameServerClient {
public:
    FourSeatClient(HWND w, DWORD msg, NetCore2::BaseUserData& me) : GameServerClient(w, msg, me) {
        SetServerInfo(4, 0, 8, true);
    }
};

// A module's creator whose client the test hands in (or that connects for real).
class TestCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    NetCore2::GameServerClient* CreateClient(HWND w, DWORD msg, NetCore2::BaseUserData& me) override {
        ++created;
        return connects ? new FourSeatClient(w, msg, me) : nullptr;
    }
    bool connects = true;
    int created = 0;
};

// A room whose creation skips the connection: the client is fed by the test.
class FedRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;
    void Leave() { OnLeaveRoom(); }

protected:
    int OnCreate() override { return GetParts().CreatePanes(*this) ? 0 : -1; }
};

}  // namespace roomtest
