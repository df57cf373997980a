// The dispatch rules every client follows: a message of another main id,
// an assistant id without a handler, and a message of a wrong size are
// refused with the class's result and log text, and nothing is applied.
#include "Fakes.h"
#include "TestDir.h"
#include "Wire.h"

#include "GMModule.h"
#include "MainServerClient.h"
#include "SiteServerListService.h"
#include "UserCenterServerClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

namespace {

// Expected results of the three refusal classes: a main id the client does not take, an assistant
// id with no handler, and a size or head that does not match. Each Case's `result` is one of them.
constexpr int32_t kOtherMain = static_cast<int32_t>(0x80000001u);
constexpr int32_t kNoHandler = static_cast<int32_t>(0x80000002u);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

// One client under test, fed directly, with what it stored summed up as text
// so that "nothing applied" can be checked as "state unchanged".
struct Subject {
    // Handed to the client by address; its `errors` and `sent` are read after each case. The
    // Subject lives on the heap, so that address stays valid while the unique_ptr is moved out of
    // the maker.
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    // Calls the client's HandleMessage with the message's data and size and null extra arguments,
    // and returns its result. It takes a non-const reference, so callers pass a copy.
    std::function<int32_t(Bytes&)> feed;
    // A text summary of what the client stores, taken before and after a feed; equal texts stand
    // for "nothing applied".
    std::function<std::string()> state;
    // Type-erased owner of whatever the maker built. In MakeSite the lambdas hold only a raw
    // pointer, so this field alone keeps the service and its lists alive.
    std::shared_ptr<void> keep;
};

std::unique_ptr<Subject> MakeUserCenter() {
    auto s = std::make_unique<Subject>();
    auto c = std::make_shared<UserCenterServerClient>(vpeer::FakeWindow(), WM_USER + 226, &s->conn);
    c->SetEventSink(&s->sink);
    s->feed = [c](Bytes& m) { return c->HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); };
    // Only the stored address and port are summed up; a refused UCS_SERVERADDR must leave both as
    // constructed.
    s->state = [c] { return std::to_string(c->GetIP()) + ":" + std::to_string(c->GetPort()); };
    s->keep = c;
    return s;
}

std::unique_ptr<Subject> MakeMainServer() {
    auto s = std::make_unique<Subject>();
    auto c = std::make_shared<MainServerClient>(vpeer::FakeWindow(), WM_USER + 202, &s->conn);
    c->SetEventSink(&s->sink);
    s->feed = [c](Bytes& m) { return c->HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); };
    // Joins the user id, node count, new-version text, cut text, GM info and prop count with "/".
    // A change to any one of them alters the text.
    s->state = [c] {
        return std::to_string(c->GetMyBaseData().dwUserID) + "/" + std::to_string(c->GetList().GetNodeNums()) + "/" +
               c->GetNewVer() + "/" + c->GetCutText() + "/" + c->GetGMMsg().GetInfo() + "/" +
               std::to_string(c->GetPropInfoList().GetCount());
    };
    s->keep = c;
    return s;
}

std::unique_ptr<Subject> MakeGM() {
    auto s = std::make_unique<Subject>();
    // Unlike the other clients, this one gets its connection through SetNetKernel rather than its
    // constructor.
    auto c = std::make_shared<GMModule_MSClient>(vpeer::FakeWindow(), WM_USER + 202);
    c->SetNetKernel(&s->conn);
    c->SetEventSink(&s->sink);
    s->feed = [c](Bytes& m) { return c->HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr); };
    s->state = [c] { return std::string(c->GetGMMsg().GetInfo()); };
    s->keep = c;
    return s;
}

// The lists the site service writes into, kept beside it. `service` is declared last, so it is
// destroyed first, before the lists it holds pointers to.
struct SiteParts {
    ServerDataList tree;
    PropInfoZList props;
    CServerTypeDiyList types;
    CServerDiyList servers;
    CGameUpdateInfoList updates;
    std::unique_ptr<SiteServerListService> service;
};

std::unique_ptr<Subject> MakeSite(ListRole role) {
    auto s = std::make_unique<Subject>();
    auto p = std::make_shared<SiteParts>();
    p->service = std::make_unique<SiteServerListService>(&p->tree, vpeer::FakeWindow(), WM_USER + 202, &p->types,
                                                         &p->servers, &p->updates, &p->props, role);
    p->service->SetNetKernel(&s->conn);
    p->service->SetEventSink(&s->sink);
    // The lambdas capture a raw pointer; ownership stays with `s->keep`, set below.
    SiteParts* raw = p.get();
    s->feed = [raw](Bytes& m) {
        return raw->service->HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr);
    };
    s->state = [raw] {
        return std::to_string(raw->tree.GetNodeNums()) + "/" + std::to_string(raw->types.GetCount()) + "/" +
               std::to_string(raw->servers.GetCount()) + "/" + std::to_string(raw->updates.GetCount()) + "/" +
               std::to_string(raw->props.GetCount());
    };
    s->keep = p;
    return s;
}

// One row of the refusal table: a label for the trace, a maker for a fresh client, the message,
// and the expected result and text.
struct Case {
    const char* what;
    std::function<std::unique_ptr<Subject>()> make;
    Bytes msg;
    int32_t result;
    const char* text;  // in the process log or the connection's errors; null: none expected
};

// A directory entry whose length byte claims more than the message holds.
Bytes OverlongDirList() {
    // The encoded entry's first byte is its length. For an entry of N bytes it becomes N+10, so
    // the entry claims ten bytes the message does not have.
    Bytes entry = vpeer::EncodeDirEntry(5, 1, 0, 10, "chess");
    entry[0] = static_cast<uint8_t>(entry.size() + 10);
    return Msg(7, 48, entry);
}

// Adds nothing of its own; the setup comes from vpeer::InTempDir.
class Dispatch : public vpeer::InTempDir {};

TEST_F(Dispatch, RefusedMessagesAreLoggedByTheirClassAndApplyNothing) {
    // The makers are wrapped so that each case builds a new client, and no stored state carries
    // from one case into the next.
    auto ms = [] { return MakeMainServer(); };
    auto uc = [] { return MakeUserCenter(); };
    auto gm = [] { return MakeGM(); };
    auto lobbySite = [] { return MakeSite(ListRole::Lobby); };
    // Sizes in the labels include the 4-byte head: "ADDSERVER of 4" is Msg(7, 1) with no body.
    // "GMMSG of 276" is 4+2+4+4+1 = 15 fixed bytes, plus 256 text bytes and a zero, plus the head,
    // giving 276.
    const Case cases[] = {
        // Other main ids.
        {"user center, main 3", uc, Msg(3, 48, Body().fill(14)), kOtherMain,
         "UserCenterServerClient::HandleMessage() invalid MainID!"},
        {"main server, main 9 (nobody claims it)", ms, Msg(9, 1), kOtherMain, nullptr},
        {"game master alone, main 3", gm, Msg(3, 23), kOtherMain, nullptr},
        // Assistant ids without a handler.
        {"user center, assistant 1", uc, Msg(6, 1, Body().fill(14)), kNoHandler,
         "UserCenterServerClient::HandleMessage() undefine msg ID!"},
        {"main server, assistant 99", ms, Msg(3, 99), kNoHandler,
         "CenterServerClient::HandleMessage() undefine msg ID!"},
        {"main server, GM assistant 7", ms, Msg(5, 7), kNoHandler,
         "GMModule_MSClient::HandleMessage() undefine msg ID!"},
        {"main server, list assistant 99", ms, Msg(7, 99), kNoHandler,
         "ServerListService::HandleMessage() undefine msg ID!"},
        {"lobby list service refuses a list request", ms, Msg(7, 7), kNoHandler,
         "ServerListService::HandleMessage() undefine msg ID!"},
        {"lobby list service refuses clear-list", ms, Msg(7, 64, Body().u32(4)), kNoHandler,
         "ServerListService::HandleMessage() undefine msg ID!"},
        {"lobby site service refuses a site request", lobbySite, Msg(7, 52), kNoHandler,
         "ServerListService::HandleMessage() undefine msg ID!"},
        // Sizes.
        {"UCS_SERVERADDR of 17", uc, Msg(6, 48, Body().fill(13, 1)), kFail,
         "UserCenterServerClient::HandleMessage() Invalid data size(UCS_SERVERADDR)!"},
        {"UCS_SERVERADDR of 19", uc, Msg(6, 48, Body().fill(15, 1)), kFail,
         "UserCenterServerClient::HandleMessage() Invalid data size(UCS_SERVERADDR)!"},
        {"VEROK of 5", ms, Msg(3, 23, Body().u8(0)), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_VEROK)!"},
        {"LIST_OK of 5", ms, Msg(3, 25, Body().u8(0)), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_LIST_OK)!"},
        {"CUTUSER without a text", ms, Msg(3, 10), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_CUTUSER)!"},
        {"CUTUSER of 133", ms, Msg(3, 10, Body().fill(129, 'x')), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_CUTUSER)!"},
        {"RETLOGIN of 132", ms, Msg(3, 17, Body().fill(128, 'x')), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_RETLOGIN)!"},
        {"NERVER of 4", ms, Msg(3, 24), kFail, "MainServerClient::HandleMessage() msg size error (MS_US_MSG_NERVER)!"},
        {"GS_USERS of 4", ms, Msg(3, 27), kFail, "MainServerClient::HandleMessage() msg size error (MS_US_MSG_GS_USERS)!"},
        {"GS_USERS with half a pair", ms, Msg(3, 27, Body().u16(1).u16(5).u16(2)), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_GS_USERS)!"},
        {"GS_CANTREG of 6", ms, Msg(3, 28, Body().u16(0)), kFail,
         "MainServerClient::HandleMessage() msg size error (MS_US_MSG_GS_CANTREG)!"},
        {"user data cut before the friend count", ms, Msg(3, 16, Body().u32(77).fill(19)), kFail,
         "MainServerClient::HandleMessage() msg size error (_MS_MSG_UserData)!"},
        {"GMMSG of 276", ms, Msg(5, 64, Body().u32(1).u16(2).u32(3).u32(4).u8(5).fill(256, 'a').u8(0)), kFail,
         "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_GMMSG) !"},
        {"GMMSG with fixed fields only", ms, Msg(5, 64, Body().u32(1).u16(2).u32(3).u32(4).u8(5)), kFail,
         "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_GMMSG) !"},
        {"GMMSG text without its zero", ms, Msg(5, 64, Body().u32(1).u16(2).u32(3).u32(4).u8(5).raw("abc")), kFail,
         "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_GMMSG) !"},
        {"GM NOTIFY of 5", ms, Msg(5, 32, Body().u8(0)), kFail,
         "GMModule_MSClient::HandleMessage() invalid msg size (GM_MODULE_NOTIFY) !"},
        {"GM EMPTY of 5", ms, Msg(5, 65, Body().u8(0)), kFail,
         "GMModule_MSClient::HandleMessage_Client() invalid msg size (GM_MODULE_EMPTY) !"},
        {"DIRLIST_END of 5", ms, Msg(7, 18, Body().u8(0)), kFail,
         "ServerListService::HandleMessage() invalid msg size (SLS_MSG_DIRLIST_END) !"},
        {"ADDSERVER of 4", ms, Msg(7, 1), kFail, "ServerListService::HandleMessage() invalid msg size (SLS_MSG_ADDSERVER) !"},
        {"ADDSERVER of 123", ms, Msg(7, 1, Body().fill(119, 'a')), kFail,
         "ServerListService::HandleMessage() invalid msg size (SLS_MSG_ADDSERVER) !"},
        {"DELSERVER of 4", ms, Msg(7, 2), kFail, "ServerListService::HandleMessage() invalid msg size (SLS_MSG_DELSERVER) !"},
        {"UPDATEUSERS of 9", ms, Msg(7, 19, Body().u16(1).u16(0).u8(0)), kFail,
         "ServerListService::HandleMessage() invalid msg size (SLS_MSG_UPDATEUSERS) !"},
        {"directory entry past the end", ms, OverlongDirList(), kFail,
         "ServerListService::HandleMessage() invalid msg size (SLS_MSG_DIRLIST1) !"},
        {"server entry shorter than its fields", ms, Msg(7, 17, Body().u8(20).fill(19, 1)), kFail,
         "ServerListService::HandleMessage() invalid msg size (SLS_MSG_SERVERLIST) !"},
        {"prop entry shorter than its fields", ms, Msg(7, 65, Body().u8(40).fill(39, 1)), kFail,
         "SiteServerListService::HandleMessage() invalid msg size (SLS_MSG_PROPINFOLIST) !"},
        {"site type entry past the end", lobbySite, Msg(7, 49, Body().u8(30).fill(10, 1)), kFail,
         "SiteServerListService::HandleMessage() invalid msg size (SLS_MSG_SERVERTYPEDIYLIST) !"},
        {"site list end of 6", lobbySite, Msg(7, 56, Body().u16(0)), kFail,
         "SiteServerListService::HandleMessage() invalid msg size (SLS_MSG_SERVERDIYLIST_END) !"},
        // Heads that do not match the delivered length.
        {"head announces more than delivered", ms, Msg(3, 23, Bytes{}, 8), kFail,
         "MainServerClient::HandleMessage() invalid msg head!"},
        {"three bytes", uc, Bytes{3, 0, 24}, kFail, "UserCenterServerClient::HandleMessage() invalid msg head!"},
    };
    // For each case: a fresh client, its state before, one feed, then the result, events, state,
    // reported text and answers are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = c.make();
        const std::string before = s->state();
        // A copy, because feed needs a mutable Bytes and the table is const.
        Bytes msg = c.msg;
        EXPECT_EQ(c.result, s->feed(msg));
        // A refused message posts no event to the sink.
        EXPECT_TRUE(s->sink.Events().empty());
        // Comparing the summary text is how "nothing applied" is checked; a partial store before
        // the refusal would change it.
        EXPECT_EQ(before, s->state());
        if (c.text) {
            bool inErrors = false;
            // The expected text counts if it is among the connection's errors or in the process
            // log; either place is accepted.
            for (const std::string& e : s->conn.errors) inErrors |= e == c.text;
            EXPECT_TRUE(inErrors || LogHas(c.text)) << c.text;
        }
        // A refused message never makes the client answer.
        EXPECT_TRUE(s->conn.sent.empty());
    }
}

// Messages that a client accepts are still stored when its window is null, while the sink receives
// no event.
TEST_F(Dispatch, ANullWindowPostsNothingButStillStores) {
    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    MainServerClient client(nullptr, WM_USER + 202, &conn);
    client.SetEventSink(&sink);
    // A user id of 4242, then 19 filler bytes, then four zero bytes. The four zeros are what the
    // "cut before the friend count" case lacks, so this message passes the size check.
    Bytes userData = Msg(3, 16, Body().u32(4242).fill(19).u8(0).u8(0).u8(0).u8(0));
    Bytes dirs = Msg(7, 48, vpeer::EncodeDirEntry(3, 1, 0, 10, "cards"));
    Bytes servers = Msg(7, 17, vpeer::EncodeServerEntry({}));
    Bytes newVer = Msg(3, 24, Body().z("http://example.invalid/new"));
    // Each message must be accepted; ASSERT ends the test at the first nonzero result.
    for (Bytes* m : {&userData, &dirs, &servers, &newVer})
        ASSERT_EQ(0, client.HandleMessage(m->data(), static_cast<int>(m->size()), nullptr, nullptr));
    // Four accepted messages and still no event, since there is no window to post to.
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(4242u, client.GetMyBaseData().dwUserID);
    // Expects two nodes after one directory entry and one server entry.
    EXPECT_EQ(2, client.GetList().GetNodeNums());
    // The new-version text is stored as sent, including its terminating zero from z().
    EXPECT_STREQ("http://example.invalid/new", client.GetNewVer());
}

// The expected bytes are fixed text, so any change to the peers' head layout or scrambling fails
// here before it can skew the other suites.
TEST(DispatchWire, PeerHeadAndScramblingMatchFixedVectors) {
    // The test peers' own encoder against bytes worked out by hand from
    // the head layout and the 0xA6 key.
    auto first5 = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 5); };
    // Pairs an encoder output with the expected bytes, written as lowercase hex separated by
    // single spaces.
    struct Vec {
        Bytes got;
        const char* hex;
    } vecs[] = {
        {vpeer::Scramble(Msg(6, 1, Body().u16(2).get(), -1, true)), "06 80 18 01 a4 a6"},
        {vpeer::Scramble(Msg(3, 5, Body().u32(3).u32(0x01020304).get(), -1, true)),
         "0c 80 0c 05 a5 a6 a6 a6 a2 a5 a4 a7"},
        {vpeer::Scramble(Msg(7, 18)), "04 00 1c 12"},
        {first5(vpeer::Scramble(Msg(5, 64, Bytes(1436, 0)))), "a0 05 14 40 a6"},
    };
    // Each vector is compared as text. The fourth covers only the first five bytes of a message
    // with a 1436-byte zero body, so its head and the first scrambled body byte are checked.
    for (const Vec& v : vecs) EXPECT_EQ(v.hex, vpeer::Hex(v.got));
}

}  // namespace
