// The right frames over a client fed from the byte layouts: layout and
// collapsing, which users are listed, chat and loudspeaker lines reaching
// the page escaped (game masters unfiltered with their picture, system
// lines red), the prop buttons and the loudspeaker, the award notices, the
// commands relayed to the parent, and snapshots of both frames.
#include "ListFixture.h"

#include "GameWire.h"
#include "HallText.h"
#include "UserTableLock.h"
#include "WebChatWndForGame.h"
#include "WebChatWndForHall.h"
#include "WndGameRightFrame.h"
#include "WndHallRightFrame.h"
#include "DlgPropBugle.h"
#include "../login/DialogTestSupport.h"
#include "Fakes.h"
#include "Wire.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/Lexmund.h"
#include "platform/TestHooks.h"
#include "support/ImageCompare.h"
#include "HallC_Src/AvatarPictures.h"
#include "support/TestWindow.h"
#include "Download/DownloadFile.h"

#include <filesystem>

#include <algorithm>

using NetCore2::GS_UserData;

namespace liststest {
namespace {

// These are the main and sub codes passed to vpeer::Msg. Chat lines use kGameMain with kHallChat
// or kTableChat, and the loudspeaker uses kPropMain with kLoudspeaker.
constexpr uint8_t kGameMain = 4, kHallChat = 25, kTableChat = 112, kPropMain = 8, kLoudspeaker = 11;

// Adds a word filter to the room and keeps every frame a test makes alive in m_frames until
// TearDown.
class RightFrame : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // A word list with a visible effect: "darn" becomes "****".
        ASSERT_TRUE(testsupport::WriteFile(m_dir->Path("words.txt"), "darn\n"));
        // The filter's word list lives in the scratch directory. TearDown clears the setting so no
        // later test reads a file from a directory that has already been removed.
        Lexmund::SetWordListFile(m_dir->Path("words.txt"));
    }
    void TearDown() override {
        // The frames hold the creator's pointer and are children of the host, so they are
        // destroyed before RoomTest::TearDown releases either of those.
        m_frames.clear();
        Lexmund::SetWordListFile("");
        RoomTest::TearDown();
    }

    template <typename Frame>
    Frame* Make(int width = 300, int height = 640) {
        // The host is 20 pixels wider than the frame.
        CWnd* host = Host(width + 20, height);
        auto frame = std::make_unique<Frame>(m_creator.get());
        const RECT rect{0, 0, width, height};
        EXPECT_TRUE(frame->Create(nullptr, u"RightFrame", WS_CHILD | WS_VISIBLE, rect, host, 11));
        // Creation messages are handled before the chat page is looked up.
        platform::PumpMessages();
        Frame* raw = frame.get();
        m_frames.push_back(std::move(frame));
        if (raw->GetChatWnd()) {
            platform::RecordingBrowser* page =
                platform::RecordingBrowserOf(raw->GetChatWnd()->GetWebChat().GetSafeHwnd());
            EXPECT_NE(page, nullptr);
            if (page) {
                // Each chat page is marked as loaded and given the script functions the frames
                // call, among them addChat, whose calls Lines reads back.
                page->SetHasDocument(true);
                for (const char16_t* name : {u"addChat", u"clear", u"SetbScroll", u"addADItem", u"playADItems"})
                    page->SetFunction(name);
            }
        }
        return raw;
    }
    static std::vector<std::string> Lines(WndRightFrame& frame) {
        std::vector<std::string> lines;
        platform::RecordingBrowser* page =
            platform::RecordingBrowserOf(frame.GetChatWnd()->GetWebChat().GetSafeHwnd());
        if (!page) return lines;
        for (const auto& call : page->Calls())
            if (call.name == u"addChat" && call.args.size() == 1) lines.push_back(platform::GbkToUtf8(platform::Utf16ToGbk(call.args[0])));
        return lines;
    }
    void Feed(const vpeer::Bytes& message) {
        // HandleMessage takes a writable buffer, so it receives a copy and the caller's bytes stay
        // as they were.
        vpeer::Bytes copy = message;
        m_client->HandleMessage(copy.data(), int(copy.size()), nullptr, nullptr);
    }
    void HallChat(uint32 from, uint8 r, uint8 g, uint8 b, const std::string& utf8) {
        // Builds one hall chat line from user `from` in colour r, g, b, with the text converted to
        // GBK as it would travel.
        Feed(vpeer::Msg(kGameMain, kHallChat, vpeer::HallChatBody(from, r, g, b, platform::Utf8ToGbk(utf8))));
    }
    std::vector<testsupport::RecordedMessage> Posted(UINT message) {
        // Posted messages reach the recorder only once the queue is pumped.
        platform::PumpMessages();
        return m_host->Of(message);
    }
    // A prop in the client's catalogue with its name.
    void CatalogueProp(uint16 id, const char* name, uint32 seconds = 0) {
        PropCore::CPropManager* manager = m_client->GetPropManagerLP();
        // The prop is first registered with fixed values. Its record is then read back, renamed
        // and stored again; snprintf cuts a name longer than the field.
        manager->InitGamePropInfo(id, 1, 100, 90, seconds, 0.5f);
        PropCore::GamePropInfoRecord rec{};
        manager->GetGamePropInfoRecord(id, rec);
        std::snprintf(rec.szName, sizeof rec.szName, "%s", name);
        manager->SetGamePropInfo(id, rec);
    }
    static RECT ChildRect(CWnd& parent, CWnd& child) {
        // Returns the child's rectangle in the parent's client coordinates, which is what the
        // layout checks compare.
        RECT r{};
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }

    std::vector<std::unique_ptr<WndRightFrame>> m_frames;
};

// With a 640-pixel height, the frame is expected to be the separator plus a 250-pixel card wide.
// The chat panel starts at 320, and the user list runs from 150 down to the top of button 4, whose
// bottom is at 320.
TEST_F(RightFrame, GameFrameLayoutAndCollapse) {
    WndGameRightFrame* frame = Make<WndGameRightFrame>(300, 640);
    ASSERT_NE(frame->GetUserList(), nullptr);
    const int separate = frame->GetSeparateWidth();
    EXPECT_GT(separate, 0);
    EXPECT_EQ(frame->GetFrameWidth(), separate + 250) << "the separator and the card";
    const RECT chat = ChildRect(*frame, *frame->GetChatWnd());
    EXPECT_EQ(chat.top, 320) << "the chat panel fills the lower half";
    EXPECT_EQ(chat.left, separate);
    const RECT list = ChildRect(*frame, *frame->GetUserList());
    EXPECT_EQ(list.left, separate + 2);
    EXPECT_EQ(list.top, 150) << "under the card";
    const RECT exitButton = ChildRect(*frame, frame->GetButton(4));
    EXPECT_EQ(exitButton.bottom, 320) << "the button row stands just above the middle";
    EXPECT_EQ(list.bottom, exitButton.top);

    // Collapsing leaves the switch button alone and asks the parent to lay out.
    frame->OnBtnSwitchRFrame();
    EXPECT_EQ(frame->IsShowRFrame(), 0);
    EXPECT_FALSE(frame->GetUserList()->IsWindowVisible());
    EXPECT_FALSE(frame->GetChatWnd()->IsWindowVisible());
    EXPECT_FALSE(frame->GetButton(0).IsWindowVisible());
    platform::PumpMessages();
    // One collapse is expected to post exactly one RFRAME_LAYOUT to the parent.
    EXPECT_EQ(m_host->Codes(WM_ROOM_RIGHTFRAMEMSG), std::vector<WPARAM>{RFRAME_LAYOUT});
    // A second switch shows the list and the chat panel again.
    frame->OnBtnSwitchRFrame();
    EXPECT_EQ(frame->IsShowRFrame(), 1);
    EXPECT_TRUE(frame->GetUserList()->IsWindowVisible());
    EXPECT_TRUE(frame->GetChatWnd()->IsWindowVisible());
}

TEST_F(RightFrame, TheRightsFieldsTopByteIsTheLevelAndHidesNoOne) {
    // One layout for the rights field: the rights word in the low 24 bits,
    // the level in the top byte. A 2.0 record carries only the rights word
    // (its level stays 0 until a level message); a 2.1 record carries both.
    // Whatever the level, every user is listed, added, changed or rebuilt.
    struct Case {
        const char* what;
        uint32 wire;  // the record's rights field as sent
    } const cases[] = {
        {"may talk", 0x00000002},
        {"level 1", 0x01000000},
        {"level 2", 0x02000000},
        {"level 3 may talk", 0x03000002},
        {"game master of level 1", 0x01800000},
        {"level 255 with every right", 0xFFFFFFFF},
    };
    // These two sub codes carry the same user list in the 2.0 and the 2.1 record layouts.
    constexpr uint8_t kUserList20 = 17, kUserList21 = 56;
    // Each layout gets its own frame and its own id range (100 and up, 200 and up), so records
    // from the first pass do not meet those of the second.
    for (bool v21 : {false, true}) {
        SCOPED_TRACE(v21 ? "2.1 records" : "2.0 records");
        WndHallRightFrame* frame = Make<WndHallRightFrame>();
        vpeer::Body list;
        uint32 id = v21 ? 200 : 100;
        for (const Case& c : cases) {
            vpeer::UserRec r;
            r.id = id++;
            r.rights = c.wire;
            r.nick = c.what;
            list.bytes(r.Pack(v21));
        }
        Feed(vpeer::Msg(kGameMain, v21 ? kUserList21 : kUserList20, list));
        id = v21 ? 200 : 100;
        std::vector<GS_UserData*> users;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const DWORD userId = id++;
            GS_UserData* u = m_client->FindUser(userId);
            ASSERT_NE(u, nullptr);
            // Example: 0x03000002 gives rights 0x000002, level 3 in a 2.1 record (0 in a 2.0
            // record), and no game-master bit. 0x01800000 sets bit 0x00800000, so IsGM holds.
            // 0xFFFFFFFF gives rights 0xFFFFFF and level 255.
            EXPECT_EQ(u->Rights(), c.wire & 0x00FFFFFFu);
            EXPECT_EQ(u->Level(), v21 ? c.wire >> 24 : 0u);
            EXPECT_EQ(u->IsGM(), (c.wire & 0x00800000u) != 0);
            frame->AddUser(u);
            EXPECT_NE(frame->GetUserList()->FindUser(u), -1) << "added";
            // The level is changed after the user is added, so ModUser has to keep the row in the
            // list.
            u->SetLevel(7);
            frame->ModUser(u);
            EXPECT_NE(frame->GetUserList()->FindUser(u), -1) << "changed to level 7";
            users.push_back(u);
        }
        frame->UpdateUserList();
        for (GS_UserData* u : users) EXPECT_NE(frame->GetUserList()->FindUser(u), -1) << "rebuilt: " << u->szNickName;
        // The own record is expected in the rebuilt list too, once it carries a level.
        Me().SetLevel(1);
        frame->UpdateUserList();
        EXPECT_NE(frame->GetUserList()->FindUser(&Me()), -1) << "the own user of level 1";
    }
}

// The own table is 3, so the mate at table 3 is listed and the stranger at table 4 is not. The
// count of 2 is the own row, which comes first, plus the mate.
TEST_F(RightFrame, GameFrameListsTheOwnTableOnly) {
    UserSpec me{1000, "me"};
    me.table = 3;
    SetMe(me);
    WndGameRightFrame* frame = Make<WndGameRightFrame>();
    UserSpec mate{2, "mate"}, stranger{3, "stranger"};
    mate.table = 3;
    stranger.table = 4;
    GS_UserData* m = AddUser(mate);
    GS_UserData* s = AddUser(stranger);
    frame->UpdateUserList();
    EXPECT_EQ(frame->GetUserList()->GetItemCount(), 2);
    EXPECT_NE(frame->GetUserList()->FindUser(m), -1);
    EXPECT_EQ(frame->GetUserList()->FindUser(s), -1);
    EXPECT_EQ(frame->GetUserList()->GetRowUser(0), &Me()) << "the own user first";
}

TEST_F(RightFrame, ChatLinesReachThePageEscapedFilteredAndColoured) {
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    UserSpec gm{2, "Boss<b>"}, user{3, "<script>alert(1)</script>\"x"};
    gm.rights = WndRightFrame::GAME_MASTER;
    AddUser(gm);
    AddUser(user);
    // Four lines are fed but three are expected. The line from id 77, who is not in the table, is
    // dropped, and id 0 makes the server line. The colour 16, 32, 48 becomes #102030. The game
    // master's line ignores its colour 1, 2, 3 and is green.
    HallChat(2, 1, 2, 3, "darn <i>rules</i>");
    HallChat(3, 16, 32, 48, "darn it");
    HallChat(0, 9, 9, 9, "server <notice>");
    HallChat(77, 9, 9, 9, "from nobody we know");
    frame->UpdateChatList();
    const std::vector<std::string> lines = Lines(*frame);
    ASSERT_EQ(lines.size(), 3u);
    // The game master: green, the picture and the name (escaped), unfiltered.
    EXPECT_NE(lines[0].find("#0f7e00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("<img border=0 src=images/gm.bmp>【Boss&lt;b&gt;】"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("darn &lt;i&gt;rules&lt;/i&gt;"), std::string::npos) << lines[0];
    // Anyone else: filtered, in the line's colour, the name escaped.
    EXPECT_NE(lines[1].find("#102030"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("**** it"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("<script>"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;x"), std::string::npos) << lines[1];
    // A system line: red, no speaker.
    EXPECT_NE(lines[2].find("#ff0000"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("server &lt;notice&gt;"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("说"), std::string::npos) << lines[2];
}

TEST_F(RightFrame, AnOwnLineFromTheServerIsNotShownTwice) {
    // The panel shows a line the user sends at once; the server's copy of
    // it, in the hall queue or the table queue, adds nothing.
    struct Case {
        const char* name;
        bool game;
    };
    // The other user is in the table before either frame is made, so their line is shown.
    AddUser({3, "other"});
    for (const Case c : {Case{"room frame, hall chat", false}, Case{"game frame, table chat", true}}) {
        SCOPED_TRACE(c.name);
        // Each case makes its own frame, and m_frames keeps both alive.
        WndRightFrame* frame = c.game ? static_cast<WndRightFrame*>(Make<WndGameRightFrame>())
                                      : static_cast<WndRightFrame*>(Make<WndHallRightFrame>());
        const uint8 kind = c.game ? kTableChat : kHallChat;
        // Sender 1000 is the own id set by the fixture, so this copy is expected to add nothing.
        Feed(vpeer::Msg(kGameMain, kind, vpeer::HallChatBody(1000, 1, 2, 3, "mine")));
        Feed(vpeer::Msg(kGameMain, kind, vpeer::HallChatBody(3, 1, 2, 3, "theirs")));
        frame->UpdateChatList();
        const std::vector<std::string> lines = Lines(*frame);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("theirs"), std::string::npos) << lines[0];
    }
}

TEST_F(RightFrame, LoudspeakerLineShowsTheSenderEscaped) {
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    AddUser({5, "<u>crier"});
    vpeer::Body body;
    // The loudspeaker body is laid out as a u32 sender id (5, the user added above), a u16, three
    // zero bytes, and zero-terminated GBK text.
    body.u32(5).u16(3).u8(0).u8(0).u8(0).z(platform::Utf8ToGbk("hear darn ye"));
    Feed(vpeer::Msg(kPropMain, kLoudspeaker, body));
    frame->UpdateBugleMsg();
    const auto lines = Lines(*frame);
    ASSERT_EQ(lines.size(), 1u);
    // Loudspeaker lines are expected in #0080ff with the bugle picture before the escaped sender,
    // and their text passes through the word filter.
    EXPECT_NE(lines[0].find("#0080ff"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("<img border=0 src=images/bugle.gif>&lt;u&gt;crier"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("hear **** ye"), std::string::npos) << lines[0];
}

TEST_F(RightFrame, SystemAndInnerLines) {
    WndGameRightFrame* frame = Make<WndGameRightFrame>();
    // The text is converted to GBK because SysChat takes the wire encoding.
    frame->SysChat(platform::Utf8ToGbk("a <b>").c_str(), 255, 0, 0);
    frame->InnerChat("plain", 0, 103, 153);
    // Three calls give two lines: an empty system line adds nothing.
    frame->SysChat("", 255, 0, 0);
    const auto lines = Lines(*frame);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("【系统】a &lt;b&gt;"), std::string::npos) << lines[0];
    // The inner line's colour 0, 103, 153 is expected as #006799.
    EXPECT_NE(lines[1].find("#006799"), std::string::npos) << lines[1];
}

TEST_F(RightFrame, PropButtonsOnlyForPropsWithPictures) {
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    // Seven props are catalogued, but only 2, 3 and 8 are expected to get buttons, in catalogue
    // order.
    for (uint16 id : {1, 2, 3, 6, 7, 8, 9}) CatalogueProp(id, ("prop" + std::to_string(id)).c_str());
    // A wParam of 0 builds the buttons; a later wParam of 1 marks the props ready.
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 0, 0);
    std::vector<uint16> props;
    for (int i = 0; i < WndHallRightFrame::PROP_BUTTONS; ++i)
        if (RoomPropButton* b = frame->GetPropButton(i)) props.push_back(b->GetPropID());
    EXPECT_EQ(props, (std::vector<uint16>{2, 3, 8}));
    // Buttons take consecutive control ids from IDC_PROP_FIRST and stand PROP_STEP pixels apart.
    EXPECT_EQ(frame->GetPropButton(1)->GetDlgCtrlID(), int(WndHallRightFrame::IDC_PROP_FIRST + 1));
    const RECT first = ChildRect(*frame, *frame->GetPropButton(0)), second = ChildRect(*frame, *frame->GetPropButton(1));
    EXPECT_EQ(second.left - first.left, WndHallRightFrame::PROP_STEP);

    // A click raises the prop command only once the props are ready.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(WndHallRightFrame::IDC_PROP_FIRST, BN_CLICKED), 0);
    EXPECT_TRUE(Posted(WM_ROOM_RIGHTFRAMEMSG).empty());
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 1, 0);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(WndHallRightFrame::IDC_PROP_FIRST, BN_CLICKED), 0);
    const auto posted = Posted(WM_ROOM_RIGHTFRAMEMSG);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, RFRAME_PROP);
    // The first button carries prop 2, so the posted command names prop 2.
    EXPECT_EQ(posted[0].lParam, 2);
}

TEST_F(RightFrame, LoudspeakerWithoutPropsClicksTheLoudspeakerButton) {
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    CatalogueProp(2, "score");
    CatalogueProp(3, "speaker");
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 0, 0);
    // The loudspeaker request comes from the chat window. While no loudspeaker is held it turns
    // into a purchase command, but only after the props are ready.
    frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
    EXPECT_TRUE(Posted(WM_ROOM_RIGHTFRAMEMSG).empty()) << "nothing before the props are ready";
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 1, 0);
    frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
    const auto posted = Posted(WM_ROOM_RIGHTFRAMEMSG);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, RFRAME_PROP);
    EXPECT_EQ(posted[0].lParam, 3) << "the purchase of a loudspeaker";
}

// The client speaks over a recording connection, so the loudspeaker line
// is read back as the bytes that would go out.
class RightFrameOnWire : public RightFrame {
protected:
    void SetUp() override {
        RightFrame::SetUp();
        // The first client is deleted only after the creator holds the new one, so the creator
        // never points at a freed client.
        NetCore2::GameServerClient* unwired = m_client;
        NetCore2::BaseUserData base{};
        const uint32 me = 1000;
        std::memcpy(base.data, &me, 4);
        // This client sends through m_conn, whose sent messages the test reads back.
        m_client = new NetCore2::GameServerClient(nullptr, WM_USER + 206, base, &m_conn);
        m_creator->SetGameServerClient(m_client);
        delete unwired;
        // The new client starts with empty own data, so the own record is set again.
        SetMe(UserSpec(me, "me"));
    }
    vpeer::FakeConnection m_conn;
};

TEST_F(RightFrameOnWire, LoudspeakerWithOneOwnedAsksForTheLineAndSendsIt) {
    struct Case {
        const char* what;
        bool confirm;  // Enter sends; the close button cancels
    } cases[] = {{"sent", true}, {"cancelled", false}};
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    CatalogueProp(3, "speaker");
    // One loudspeaker held, as the server's prop list gives it.
    Feed(vpeer::Msg(kPropMain, 2, vpeer::Body().u16(3).u16(1).u32(0).u32(0)));
    // Build the buttons, then mark the props ready, as in the tests above.
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 0, 0);
    frame->SendMessage(WM_ROOM_PROPINFOMSG, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case looks only at what it sends itself.
        m_conn.sent.clear();
        std::vector<std::string> captions;
        int steps = 0;
        // The hook drives the dialog while it is modal. `steps` makes sure it acts only on the
        // first modal it sees in each case.
        platform::SetModalHook([&](HWND modal) {
            auto* dialog = dynamic_cast<COD::CODDialog*>(CWnd::FromHandlePermanent(modal));
            if (!dialog || steps++ > 0) return;
            captions.push_back(platform::GbkToUtf8(dialog->GetCaption()));
            if (c.confirm) {
                // The message field is clicked and its focus settled before the text is injected;
                // Enter then sends it.
                halltest::ClickChild(modal, DlgPropBugle::kIdMessage);
                platform::PumpMessages();
                platform::InjectText(u"hello all");
                testsupport::PressKey(VK_RETURN);
            } else {
                halltest::ClickChild(modal, 18);  // the caption's close button
            }
        });
        frame->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodeBugle, 0);
        // The hook is removed so later modals in the test are not driven by it.
        platform::SetModalHook(nullptr);
        EXPECT_EQ(captions, std::vector<std::string>{"道具-金喇叭"});
        std::vector<std::string> sent;
        for (const auto& m : m_conn.sent) sent.push_back(vpeer::Hex(m.msg));
        std::vector<std::string> expected;
        // Only a confirmed dialog sends. The line goes out with a zero sender id and the text
        // exactly as typed.
        if (c.confirm)
            expected.push_back(vpeer::Hex(vpeer::Msg(
                kPropMain, kLoudspeaker, vpeer::Body().u32(0).u16(3).u8(0).u8(0).u8(0).z("hello all").get(), -1, true)));
        EXPECT_EQ(sent, expected);
        // Holding a loudspeaker means the request never becomes a purchase command.
        EXPECT_TRUE(Posted(WM_ROOM_RIGHTFRAMEMSG).empty()) << "no purchase while one is held";
    }
}

TEST_F(RightFrame, AwardNoticesWhenThePageHasLoaded) {
    NetCore2::GameServerInfo* info = m_client->GetGameServerInfoLP();
    // The wallet flag is set together with the award values. The room notice reads 600 seconds as
    // 10 minutes with an award of 50, and the game notice reads a per-game award of 7; both use
    // the money name "Silver".
    info->wServerFlags = NetCore2::GameServerInfo::FLAG_WALLET;
    info->wValueG4 = 600;  // ten minutes
    info->wValueG5 = 50;
    info->dwValueG3 = 0x02;
    info->wValueG1 = 7;
    WndHallRightFrame* room = Make<WndHallRightFrame>();
    room->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodePageReady, 0);
    platform::PumpMessages();
    // Page-ready is passed on to the parent as RFRAME_PAGE_READY, and the room frame adds one
    // notice line.
    EXPECT_EQ(m_host->Codes(WM_ROOM_RIGHTFRAMEMSG), std::vector<WPARAM>{RFRAME_PAGE_READY});
    auto lines = Lines(*room);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("本房间每在线满10分钟，赠送50Silver奖励!"), std::string::npos) << lines[0];
    WndGameRightFrame* game = Make<WndGameRightFrame>();
    game->SendMessage(WM_ROOM_CHATWNDMSG, WebChatWnd::kCodePageReady, 0);
    lines = Lines(*game);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("【提示】本服务器每局将获得7Silver奖励!"), std::string::npos) << lines[0];
}

TEST_F(RightFrame, RoomFrameRelaysListCommands) {
    WndHallRightFrame* frame = Make<WndHallRightFrame>();
    GS_UserData* u = AddUser({2, "pal"});
    // Each of these codes is expected to reach the parent unchanged, with the user pointer as
    // lParam.
    for (WPARAM code : {USERLIST_WATCH_USER, USERLIST_PRIVATE_CHAT, USERLIST_GM_FREEZE})
        frame->SendMessage(WM_ROOM_USERLISTMSG, code, reinterpret_cast<LPARAM>(u));
    // An open request without a user is dropped, which is why four codes arrive from five
    // messages.
    frame->SendMessage(WM_ROOM_USERLISTMSG, USERLIST_OPEN_USER, 0);
    frame->SendMessage(WM_ROOM_USERLISTMSG, USERLIST_OPEN_USER, reinterpret_cast<LPARAM>(u));
    const auto posted = Posted(WM_ROOM_RIGHTFRAMEMSG);
    std::vector<WPARAM> codes;
    for (const auto& p : posted) {
        codes.push_back(p.wParam);
        EXPECT_EQ(p.lParam, reinterpret_cast<LPARAM>(u));
    }
    EXPECT_EQ(codes, (std::vector<WPARAM>{USERLIST_WATCH_USER, USERLIST_PRIVATE_CHAT, USERLIST_GM_FREEZE,
                                          USERLIST_OPEN_USER}));
    // Only a game master addresses the picked user in the chat input.
    EXPECT_EQ(frame->GetChatWnd()->GetInputText(), "");
    UserSpec gm{1000, "gm"};
    gm.rights = WndRightFrame::GAME_MASTER;
    SetMe(gm);
    // With game-master rights in the own record, opening a user puts "name, " into the chat input.
    frame->SendMessage(WM_ROOM_USERLISTMSG, USERLIST_OPEN_USER, reinterpret_cast<LPARAM>(u));
    EXPECT_EQ(frame->GetChatWnd()->GetInputText(), "pal, ");
}

TEST_F(RightFrame, GameFrameButtonsAndThePickedUsersCard) {
    WndGameRightFrame* frame = Make<WndGameRightFrame>();
    const std::pair<UINT, std::pair<WPARAM, LPARAM>> cases[] = {
        {WndGameRightFrame::IDC_STRONGBOX, {24, 0}}, {WndGameRightFrame::IDC_CONFIG, {20, 0}},
        {WndGameRightFrame::IDC_HALL, {21, 0}},      {WndGameRightFrame::IDC_EXCHANGEJETTON, {22, 0}},
        {WndGameRightFrame::IDC_EXIT, {23, 0}},      {WndGameRightFrame::IDC_ROSEEXCHANGE, {13, 8}},
    };
    // Each button is expected to post exactly one message to the parent with the listed wParam and
    // lParam.
    for (const auto& [id, expected] : cases) {
        m_host->Clear();
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        const auto posted = Posted(WM_ROOM_RIGHTFRAMEMSG);
        ASSERT_EQ(posted.size(), 1u) << id;
        EXPECT_EQ(posted[0].wParam, expected.first) << id;
        EXPECT_EQ(posted[0].lParam, expected.second) << id;
    }
    // The card shows the own user at first, and the rose exchange button (button 5) is visible
    // only on the own card.
    EXPECT_EQ(frame->GetShowUser().dwUserID, 1000u) << "the own card first";
    EXPECT_TRUE(frame->GetButton(5).IsWindowVisible()) << "the rose exchange on the own card";
    GS_UserData* other = AddUser({2, "other"});
    frame->SendMessage(WM_ROOM_USERLISTMSG, USERLIST_OPEN_USER, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(frame->GetShowUser().dwUserID, 2u);
    EXPECT_FALSE(frame->GetButton(5).IsWindowVisible());
    // The in-game frame addresses a picked user in the chat input without game-master rights.
    EXPECT_EQ(frame->GetChatWnd()->GetInputText(), "other, ");
    // Commands for the room window never go to the in-game frame.
    m_host->Clear();
    frame->SendMessage(WM_ROOM_USERLISTMSG, USERLIST_MY_FRIEND, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(Posted(WM_ROOM_RIGHTFRAMEMSG).empty());
}

TEST_F(RightFrame, ReceivedRosesOnTheExchangeButton) {
    WndGameRightFrame* frame = Make<WndGameRightFrame>();
    {
        // The props are changed under the user-table lock.
        UserTableLock lock(m_client);
        Me().props.InitProp(9, 5, 0);
        Me().props.InitProp(8, 2, 0);
    }
    frame->UpdateReceivedRose();
    // Prop counts of 5 and 2 are expected to give 3 received roses.
    EXPECT_EQ(frame->GetReceivedRose(), 3);
}

TEST_F(RightFrame, CardAvatarFromTheStockOrTheDownload) {
    // A stock picture for avatar number 3 and a downloaded one for user 2.
    testsupport::Image picture;
    picture.width = 60;
    picture.height = 60;
    picture.pixels.assign(60 * 60, 0x3366CC);
    ASSERT_TRUE(std::filesystem::create_directories(m_dir->Path("avatar/user")));
    ASSERT_TRUE(testsupport::WritePng(m_dir->Path("avatar/3.png"), picture));
    picture.pixels.assign(60 * 60, 0xCC6633);
    ASSERT_TRUE(testsupport::WritePng(m_dir->Path("avatar/user/2.png"), picture));
    WndGameRightFrame* frame = Make<WndGameRightFrame>();
    GS_UserData* other = AddUser({2, "other"});
    // Avatar number 3 points the card at the stock picture avatar/3.png.
    other->dwBase60 = 3;
    frame->UpdateShowUser(other);
    // Pictures are decoded off the window thread: a step is over once the
    // frame has nothing left to take.
    auto settle = [&] { return testsupport::PumpUntil([&] { return !frame->IsAvatarLoading(); }); };
    // A failed download leaves the stock picture of the avatar number.
    frame->SendMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FAILED, 0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(frame->GetAvatar().IsValidate()) << "the stock picture of the avatar number";
    // The picture is released so the next step shows whether anything new was loaded.
    frame->GetAvatar().Release();
    // The download finished for id 77, not the shown user 2, so the card stays empty.
    frame->SendMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FINISHED, 77);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(frame->GetAvatar().IsValidate()) << "another user's late download is ignored";
    frame->SendMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FINISHED, 2);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(frame->GetAvatar().IsValidate());
    EXPECT_EQ(frame->GetAvatar().GetBitmapW(), 60);
    // A bomb in the download's place gives the stock picture; so does a
    // picture just past the cap (the stock picture is 60 x 60).
    for (const char* what : {"bomb", "past the cap"}) {
        const std::string download = m_dir->Path("avatar/user/2.png");
        ASSERT_TRUE(std::string(what) == "bomb" ? halltest::WriteRgbBomb(download, 0xCC6633)
                                                : halltest::WriteSolidPng(download, 1025, 60, 0xCC6633));
        frame->SendMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FINISHED, 2);
        ASSERT_TRUE(settle()) << what;
        ASSERT_TRUE(frame->GetAvatar().IsValidate()) << what;
        // Both fallbacks are checked by size: the stock picture is 60 x 60, while the rejected
        // file would not be.
        EXPECT_EQ(frame->GetAvatar().GetBitmapW(), 60) << what;
        EXPECT_EQ(frame->GetAvatar().GetBitmapH(), 60) << what;
    }
    // A new record of the shown user reaches the card; another user's does not.
    other->nMoney = 999;
    // The shown user's new money reaches the card. An update for user 3 leaves the card on user 2.
    frame->UpdateUserExperience(other);
    EXPECT_EQ(frame->GetShowUser().nMoney, 999);
    GS_UserData* third = AddUser({3, "third"});
    frame->UpdateUserExperience(third);
    EXPECT_EQ(frame->GetShowUser().dwUserID, 2u);
}

TEST_F(RightFrame, SnapshotsOfBothFrames) {
    // Everyone sits at table 2. The four users get member types 0, 2, 4 and 6 and money from 1000
    // to 4000; bob and carol also get the extra flag bits 0x80 and 0x40.
    SetMoneyGame(true);
    UserSpec me{1000, "me"};
    me.table = 2;
    me.member = 4;
    me.money = 12345;
    me.score = 678;
    SetMe(me);
    Me().nWins = 12;
    Me().nLosses = 7;
    Me().nGames = 20;
    Me().dwCharm = 88;
    std::vector<UserSpec> users = {{2, "alice"}, {3, "bob"}, {4, "carol"}, {5, "dave"}};
    for (size_t i = 0; i < users.size(); ++i) {
        users[i].table = 2;
        users[i].member = uint8(i * 2);
        users[i].money = int32(1000 * (i + 1));
        users[i].flags = uint8(0x08 | (i == 1 ? 0x80 : i == 2 ? 0x40 : 0));
        AddUser(users[i]);
    }
    CatalogueProp(2, "score");
    CatalogueProp(3, "speaker");
    CatalogueProp(5, "redbag");
    CatalogueProp(8, "rose");
    // The own stock avatar (number 0): a face on a sky background.
    testsupport::Image face;
    face.width = 80;
    face.height = 100;
    face.pixels.assign(80 * 100, 0x9CC8F0);
    // The face is drawn as a skin circle of radius 26 around (40, 38), two eyes of radius 3 at
    // (31, 32) and (49, 32), and a mouth row at y 48 from x 32 to 48.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x) {
            const int dx = x - 40, dy = y - 38;
            if (dx * dx + dy * dy < 26 * 26) face.at(x, y) = 0xF5D2A8;
            if ((x - 31) * (x - 31) + (y - 32) * (y - 32) < 9 || (x - 49) * (x - 49) + (y - 32) * (y - 32) < 9)
                face.at(x, y) = 0x202020;
            if (y == 48 && dx > -9 && dx < 9) face.at(x, y) = 0xB03030;
        }
    std::filesystem::create_directories(m_dir->Path("avatar"));
    ASSERT_TRUE(testsupport::WritePng(m_dir->Path("avatar/0.png"), face));
    WndHallRightFrame* room = Make<WndHallRightFrame>(300, 640);
    room->SendMessage(WM_ROOM_PROPINFOMSG, 0, 0);
    room->UpdateUserList();
    room->ChangeColumnMoneyName(HallGbk("银子"));
    room->SysChat(HallGbk("欢迎来到房间"), 255, 0, 0);
    EXPECT_TRUE(platform::SnapshotWindowPng(room->GetSafeHwnd(), Snapshot("hall_lists_roomframe.png")));
    // The room frame is hidden so it does not cover the game frame, which is made at the same
    // place in the host.
    room->ShowWindow(SW_HIDE);
    WndGameRightFrame* game = Make<WndGameRightFrame>(300, 640);
    game->UpdateUserList();
    platform::PumpMessages();
    // The own avatar is decoded off the window thread, so the snapshot waits until loading has
    // finished.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !game->IsAvatarLoading(); }));
    EXPECT_TRUE(game->GetAvatar().IsValidate());
    EXPECT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), Snapshot("hall_lists_gameframe.png")));
    game->OnBtnSwitchRFrame();
    // The in-game frame gives a collapsed frame the switch button's width.
    game->MoveWindow(0, 0, game->GetSeparateWidth(), 640);
    EXPECT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), Snapshot("hall_lists_gameframe_collapsed.png")));
}

}  // namespace
}  // namespace liststest
