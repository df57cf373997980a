// (sender, datagram) pairs through an endpoint's dispatch: server orders,
// formats, media and relay packets reach the real decoders and the video
// windows' rings. Input: records of [sender 1][length 2, little-endian][bytes].
// Sender 0 is the relay server, 1 a peer connected directly, 2 a relayed
// peer, anything else a stranger.
#include "AVClientMgr.h"
#include "Capture.h"
#include "Local.h"
#include "ScriptedPeer.h"

#include "platform/Message.h"
#include "platform/User.h"
#include "platform/TestHooks.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace dravel;

const PlayerID kServer{0x0100007Fu, 9000};
const PlayerID kDirect{0x0300007Fu, 6000};
const PlayerID kRelayed{0x0400007Fu, 7000};

struct World {
    test::ScopedScriptedTransport transport;
    CAVClientMgr mgr;
    HWND parent = nullptr;
    std::vector<CVideoWnd*> windows;

    World() {
        SetManualPumping(true);
        SetCaptureFactory([] { return std::unique_ptr<CaptureSource>(); });
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "DravelFuzzParent";
        RegisterClassA(&wc);
        auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
        parent = CreateWindowExA(0, "DravelFuzzParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 instance, nullptr);
        char server[] = "127.0.0.1";
        HWND local = mgr.CreateLocal(instance, parent, RECT{0, 0, 160, 120}, 7, server, 9000);
        CLocal* l = mgr.Local();
        const uint8_t accepted = 16;
        l->Dispatch(kServer, &accepted, 1);
        uint8_t reply[9] = {'I', 127, 0, 0, 1, 0x40, 0x9C, 0, 0};
        l->Dispatch(kServer, reply, sizeof reply);
        HWND direct = mgr.CreatePeer(instance, parent, RECT{0, 0, 80, 60}, 20);
        HWND relayed = mgr.CreatePeer(instance, parent, RECT{80, 0, 160, 60}, 21);
        auto order = [&](uint32_t id, const PlayerID& at, char kind) {
            uint8_t b[29] = {static_cast<uint8_t>(kind)};
            std::memcpy(b + 1, &id, 4);
            std::memcpy(b + 5, &at.binaryAddress, 4);
            std::memcpy(b + 9, &at.port, 2);
            std::memcpy(b + 13, &at.binaryAddress, 4);
            std::memcpy(b + 17, &at.port, 2);
            l->Dispatch(kServer, b, sizeof b);
        };
        order(20, kDirect, 'N');
        order(21, kRelayed, 'N');
        const uint8_t incoming = 18;
        l->Dispatch(kDirect, &incoming, 1);
        for (int i = 0; i < 11; ++i) l->RunConnectionCheck();
        for (HWND h : {local, direct, relayed}) {
            windows.push_back(static_cast<CVideoWnd*>(GetPropA(h, "VideoWndInstance")));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    CLocal* local = world->mgr.Local();
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t who = data[at];
        size_t length = data[at + 1] | data[at + 2] << 8;
        at += 3;
        if (length > size - at) length = size - at;
        const PlayerID from = who == 0 ? kServer : who == 1 ? kDirect : who == 2 ? kRelayed : PlayerID{0x0900007Fu, who};
        // A copy of exactly the datagram's size, so any read past it is caught.
        std::vector<uint8_t> datagram(data + at, data + at + length);
        local->Dispatch(from, datagram.data(), datagram.size());
        at += length;
    }
    for (CVideoWnd* w : world->windows) {
        if (w) w->RenderOnce();
    }
    while (local->Group()->SendRound()) {
    }
    world->transport.script->TakeSent();
    world->transport.script->TakeConnects();
    {
        std::lock_guard<std::mutex> guard(world->transport.script->lock);
        world->transport.script->punches.clear();
    }
    platform::PumpMessages(100);
    // Each input starts with fresh decoders, so inputs do not depend on
    // one another and no decoder is alive when the process ends.
    local->Session()->Codec().DropAll();
    return 0;
}
