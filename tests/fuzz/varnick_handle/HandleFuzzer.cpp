// Feeds arbitrary messages to each protocol client's HandleMessage.
//
// Input: one byte choosing the client (user center, main server with its
// game-master channel and server-list service, a list server's site
// service, a lobby's site service), then chunks of a u16 length and that
// many bytes, each handed over as one message of that length. The client
// lives for the whole input, so a message can act on what earlier ones
// stored; a few requests and tree walks run in between.
#include "Fakes.h"

#include "MainServerClient.h"
#include "SiteServerListService.h"
#include "UserCenterServerClient.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace NetCore2;

namespace {

class NullSink : public EventSink {
public:
    void OnEvent(HWND, UINT, WPARAM, LPARAM l) override { last = l; }
    LPARAM last = 0;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vpeer::FakeConnection conn;
    NullSink sink;
    const uint8_t which = data[0] % 4;
    ++data;
    --size;
    if (which == 0) {
        UserCenterServerClient c(vpeer::FakeWindow(), 1, &conn);
        c.SetEventSink(&sink);
        ForEachChunk(data, size, [&](uint8_t* m, int len) { c.HandleMessage(m, len, nullptr, nullptr); });
        c.GetProxyType();
    } else if (which == 1) {
        MainServerClient c(vpeer::FakeWindow(), 1, &conn);
        c.SetEventSink(&sink);
        c.Login_nonencode("MC", "acc", "pw", "", 1);
        ForEachChunk(data, size, [&](uint8_t* m, int len) {
            c.HandleMessage(m, len, nullptr, nullptr);
            if (auto* d = reinterpret_cast<ServerData*>(sink.last)) (void)d;
        });
        ServerDataList& t = c.GetList();
        t.UpdateListUsers();
        ServerData* p = nullptr;
        for (t.GetLeafData(p); p; t.GetLeafData(p)) (void)p->GetName()[0];
        c.GetListService().SendMsg_ServerList(nullptr);
    } else {
        ServerDataList tree;
        PropInfoZList props;
        CServerTypeDiyList types;
        CServerDiyList servers;
        CGameUpdateInfoList updates;
        SiteServerListService s(&tree, vpeer::FakeWindow(), 1, &types, &servers, &updates, &props,
                                which == 2 ? ListRole::ListServer : ListRole::Lobby);
        s.SetNetKernel(&conn);
        s.SetEventSink(&sink);
        ForEachChunk(data, size, [&](uint8_t* m, int len) { s.HandleMessage(m, len, nullptr, nullptr); });
        s.SendMsg_SiteDirList(nullptr, 7);
        s.SendMsg_SiteServerList(nullptr, 7);
        s.BroadCastMsgByNameId(DIYLIST_PROP, 10);
    }
    return 0;
}
