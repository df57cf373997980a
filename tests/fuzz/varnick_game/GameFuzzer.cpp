// Feeds arbitrary messages to the game-server client (with its room session
// and props client behind it) and to a props client of its own.
//
// Input: one byte choosing the target (0: a game module's client with four
// seats a room; 1: the props client alone), then chunks of a u16 length and
// that many bytes, each handed over as one message of that length. The
// client lives for the whole input, so a message acts on what earlier ones
// stored; between messages the window's reads run: walks of the user
// table, rooms and seats, queue drains and the records posted with events.
#include "Fakes.h"

#include "GameServerClient.h"
#include "PropClient.h"
#include "UserTableLock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace NetCore2;

namespace {

// Reads what an event's lParam names, as a window would.
class ReadingSink : public EventSink {
public:
    void OnEvent(HWND, UINT, WPARAM w, LPARAM l) override {
        if (!l) return;
        volatile uint8_t sink = 0;
        if (w == EV_GS_HINT) sink ^= static_cast<uint8_t>(std::strlen(reinterpret_cast<const char*>(l)));
        if (w == EV_GS_USERCOMEIN || w == EV_GS_USER_ENTERED_ROOM || w == EV_GS_USER_LEFT_SERVER ||
            w == EV_GS_MONEY_CHANGED || w == EV_GS_USERCUT || w == EV_GS_INVITE)
            sink ^= static_cast<uint8_t>(std::strlen(reinterpret_cast<const GS_UserData*>(l)->szNickName));
        if (w == EV_GS_PRESENTPROP) sink ^= static_cast<uint8_t>(reinterpret_cast<const GS_PresentPropRecord*>(l)->dwValue1);
        if (w == PropCore::EV_PROP_PRESENT_RESULT || w == PropCore::EV_PROP_PRESENT_GIVEN)
            sink ^= reinterpret_cast<const PropCore::_Prop_Present_Result*>(l)->byResult;
        (void)sink;
    }
};

class Module : public GameServerClient {
public:
    Module(ZNet2::NetKernel* conn) : GameServerClient(vpeer::FakeWindow(), 1, Base(), conn) {
        SetServerInfo(4, 0, 8, true);
    }
    static BaseUserData Base() {
        BaseUserData b{};
        b.data[0] = 0xE8;  // user id 1000
        b.data[1] = 0x03;
        std::memcpy(b.data + 16, "me", 2);
        return b;
    }
};

template <class Fn>
void ForEachChunk(const uint8_t* data, size_t size, Fn fn) {
    size_t at = 0;
    while (at + 2 <= size) {
        size_t len = data[at] | (data[at + 1] << 8);
        at += 2;
        if (len > size - at) len = size - at;
        // A copy of exactly len bytes, so ASan sees any read past the message.
        std::vector<uint8_t> msg(data + at, data + at + len);
        fn(msg.empty() ? nullptr : msg.data(), static_cast<int>(len));
        at += len;
    }
}

void WindowReads(GameServerClient& c) {
    {
        UserTableLock users(&c);
        void* it = nullptr;
        GS_UserData* u = nullptr;
        do {
            c.GetUser(u, it);
            if (u) (void)std::strlen(u->szNickName);
        } while (it);
    }
    for (int room = 0; room <= 3; ++room)
        if (GSC_RoomData* r = c.GetRoomData(room))
            for (BYTE seat = 0; seat <= 9; ++seat)
                if (GS_UserData* s = r->GetUser(seat)) (void)std::strlen(s->szNickName);
    _GS_Hall_UserChat h;
    _GS_Private_Chat p;
    while (c.GetChatData(h) == 0) (void)std::strlen(h.szText);
    while (c.GetRoomChatData(h) == 0) (void)std::strlen(h.szText);
    while (c.GetPrivateChatData(p) == 0) (void)std::strlen(p.szText);
    GS_UserData left;
    while (c.GetUserLeftData(left) == 0) {
    }
    (void)c.StationToLocal(2);
    if (const char* t = c.GetRequestGameEndString()) (void)std::strlen(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vpeer::FakeConnection conn;
    ReadingSink sink;
    const uint8_t which = data[0] % 2;
    ++data;
    --size;
    if (which == 0) {
        Module c(&conn);
        c.SetEventSink(&sink);
        int n = 0;
        ForEachChunk(data, size, [&](uint8_t* m, int len) {
            c.HandleMessage(m, len, nullptr, nullptr);
            if (++n % 4 == 0) WindowReads(c);
            if (n % 7 == 0) c.ComeInRoom(1, 1);
        });
        WindowReads(c);
        c.Config29();
        c.IAmReady();
    } else {
        PropCore::CPropManager manager;
        GS_MyData me;
        ZCriticalSection lock;
        PropCore::CPropClient c(vpeer::FakeWindow(), 1, &manager);
        c.SetEventSink(&sink);
        c.SetNetKernel(&conn);
        c.SetMyData(&me, &lock);
        manager.InitGamePropInfo(9, 1, 10, 10, 0, 0.5f);
        ForEachChunk(data, size, [&](uint8_t* m, int len) { c.HandleMessage(m, len, nullptr, nullptr); });
        PropCore::_Prop_Use_LittleSpeaker s;
        while (c.ReadLittleSpeaker(s) == 0 && c.DelHeadLittleSpeaker() == 0) (void)std::strlen(s.szText);
        (void)std::strlen(c.GetLastEpayCheckCardResultLP()->szText);
    }
    return 0;
}
