// Room chat under a flood: lines per second through the room's path against
// the chat page's bare append, both on the built-in browser's chat page.
//
// The room's path: each line arrives as a game server's hall-chat message
// handed to a real game-server client, which queues it and posts its event
// to the room window; the room window drains the client's queue into the
// room's right frame (WndRightFrame::UpdateChatList: the speaker looked up
// under the user table's lock, the word filter, the line built with faces)
// and on to the chat panel and the page. Bursts of lines are posted, then
// the window thread runs its queue dry, as it does under a flood.
//
// The reference, in the same run: the page's bare append, the same finished
// lines (HTML with faces, as the panel builds them) given straight to the
// page's "addChat", a call per line, in the same bursts, the window thread
// running its queue dry after each burst. The ratio is what the room's path
// costs on top of the page itself.
//
// Prints both rates and the ratio (room path / bare append).
// OSTREL_BENCH_QUICK=1 runs a short flood.
#include "ChatTables.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameWire.h"
#include "HallMessages.h"
#include "HallResources.h"
#include "UserTableLock.h"
#include "WebChatWndForHall.h"
#include "WndHallRightFrame.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kGameMain = 4, kHallChat = 25;
constexpr uint32_t kMe = 1000, kFirstSpeaker = 2000;
constexpr int kSpeakers = 50;

// Stands in for the room window: the client's hall-chat event drains the
// client's queue into the right frame, as the room's event handling does.
class RoomWindow : public CWnd {
public:
    WndRightFrame* frame = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ROOM_CLIENTMSG) {
            if (wParam == NetCore2::EV_GS_HALLCHAT && frame) frame->UpdateChatList();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Room chat as players write it: 20 to 120 bytes of Chinese and Latin words,
// now and then a face code of the installed table.
std::vector<std::string> MakeTexts(int count, const std::vector<std::string>& faceCodes) {
    const std::string words[] = {platform::Utf8ToGbk("大家好"), "hello ", platform::Utf8ToGbk("今天的比赛真精彩，"),
                                 "gg ", platform::Utf8ToGbk("再来一局吧"), "<b>ok</b> "};
    std::vector<std::string> texts;
    uint32_t seed = 40;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int n = 0; n < count; ++n) {
        const size_t length = 20 + next() % 100;
        std::string text;
        while (text.size() < length) {
            if (!faceCodes.empty() && next() % 6 == 0)
                text += faceCodes[next() % faceCodes.size()];
            else
                text += words[next() % 6];
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<uint8_t> ChatMessage(uint32_t speaker, const std::string& text) {
    return vpeer::Msg(kGameMain, kHallChat, vpeer::HallChatBody(speaker, 0, 0, 160, text));
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int lineCount = quick ? 2000 : 20000, burst = 1000, rounds = quick ? 1 : 3;
    if (chdir(HALL_INSTALL_DIR) != 0) {
        std::fprintf(stderr, "bench_hall_chat_room: no installation at %s\n", HALL_INSTALL_DIR);
        return 1;
    }
    RegisterHallResources();
    platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
    platform::SetBrowserInstallationDirectory(HALL_INSTALL_DIR);
    if (!GetChatFaceTable().Load("chat\\Face.txt")) {
        std::fprintf(stderr, "bench_hall_chat_room: no face table in the installation\n");
        return 1;
    }
    std::vector<std::string> faceCodes;
    for (const ChatFace& face : GetChatFaceTable().GetFaces())
        if (!face.code.empty()) faceCodes.push_back(face.code);
    const std::vector<std::string> texts = MakeTexts(lineCount, faceCodes);

    CWnd host;
    if (!host.CreateEx(0, AfxRegisterWndClass(0), u"bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 640), nullptr, 0))
        return 1;
    RoomWindow room;
    if (!room.CreateEx(0, AfxRegisterWndClass(0), u"room", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) return 1;

    NetCore2::BaseUserData base{};
    std::memcpy(base.data, &kMe, 4);
    auto client = std::make_unique<NetCore2::GameServerClient>(room.GetSafeHwnd(), WM_ROOM_CLIENTMSG, base);
    for (int i = 0; i < kSpeakers; ++i) {
        NetCore2::GS_UserData user{};
        user.dwUserID = kFirstSpeaker + uint32_t(i);
        std::snprintf(user.szNickName, sizeof user.szNickName, "%s%d", platform::Utf8ToGbk("玩家").c_str(), i);
        UserTableLock lock(client.get());
        client->GetUserDataManage()->AddUser(user);
    }
    GameCreator::_Param param;
    GameCreator creator(param);
    creator.SetGameServerClient(client.get());
    WndHallRightFrame frame(&creator);
    if (!frame.Create(nullptr, u"RightFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 640), &host, 11) ||
        !frame.GetChatWnd()) {
        std::fprintf(stderr, "bench_hall_chat_room: the room's right frame cannot be made here\n");
        return 1;
    }
    room.frame = &frame;
    const HWND roomPage = frame.GetChatWnd()->GetWebChat().GetSafeHwnd();
    if (!platform::BrowserWaitIdle(roomPage)) return 1;
    platform::PumpMessages();

    // The reference page, of the same size, fed the finished lines.
    WebChat bare;
    if (!bare.Create(nullptr, u"Hall Chat", WS_CHILD | WS_VISIBLE, CRect(0, 0, 298, 460), &host, 12)) return 1;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    bare.CWebBrowser2::Navigate(platform::Utf8ToUtf16(std::string("file://") + cwd + "/chat/msg.htm").c_str());
    if (!platform::BrowserWaitIdle(bare.GetSafeHwnd())) return 1;
    platform::PumpMessages();
    std::vector<std::u16string> finished;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = std::string(platform::Utf8ToGbk("玩家")) + std::to_string(i % kSpeakers);
        const std::string line = ChatHtml::Line(texts[i], 0, 0, 160, ChatHtml::Speaker::User(name), &WebChat::Faces());
        finished.push_back(platform::GbkToUtf16(line));
    }

    double roomSeconds = 0, bareSeconds = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (int from = 0; from < lineCount; from += burst) {
            for (int i = from; i < from + burst && i < lineCount; ++i) {
                std::vector<uint8_t> message = ChatMessage(kFirstSpeaker + uint32_t(i % kSpeakers), texts[size_t(i)]);
                client->HandleMessage(message.data(), int(message.size()), nullptr, nullptr);
            }
            platform::PumpMessages(100000);
        }
        auto t1 = Clock::now();
        for (int from = 0; from < lineCount; from += burst) {
            for (int i = from; i < from + burst && i < lineCount; ++i)
                platform::BrowserCall(bare.GetSafeHwnd(), u"addChat", {finished[size_t(i)]}, nullptr);
            platform::PumpMessages(100000);
        }
        auto t2 = Clock::now();
        roomSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double total = double(lineCount) * rounds;
    const double roomRate = total / roomSeconds, bareRate = total / bareSeconds;
    std::printf("room chat flood, %d lines in bursts of %d: room path %.0f lines/s, page's bare append %.0f lines/s, "
                "ratio %.2f\n",
                lineCount, burst, roomRate, bareRate, roomRate / bareRate);
    bare.DestroyWindow();
    frame.DestroyWindow();
    room.DestroyWindow();
    host.DestroyWindow();
    creator.SetGameServerClient(nullptr);
    return 0;
}
