// The room's own dialogs (strong box, wallet, prop sale, exchange and
// recharge) as its state codes open them: the lobby's parts make each one
// modeless, a second opening replaces the first, and the recharge dialog's
// card check goes back through the room onto the wire. The table-password
// dialog's password leaves no copy behind once sent. And the lobby's
// "copy user name", at a desktop: the name reaches the user's other
// programs.
#include "RoomRig.h"

#include "../login/DialogTestSupport.h"

#include "DlgComeInRoomPsw.h"
#include "DlgReCharge.h"
#include "ListGameUser.h"
#include "WndGameHallParts.h"
#include "controls/CODDialog.h"
#include "platform/CodePage.h"
#include "support/Desktop.h"
#include "support/MemoryScan.h"

namespace roomtest {
namespace {

// The tests' spy for everything but the owned dialogs, which go to the
// parts the lobby builds (given the room as their owner).
class DialogParts : public SpyParts {
public:
    void Attach(WndGameHall& room, GameCreator* creator) {
        real = MakeRoomPartsDefaults(creator);
        real->CreatePanes(room);
        room.SetParts(this);
    }
    void DestroyPanes() override {
        if (real) real->DestroyPanes();
        SpyParts::DestroyPanes();
    }
    void OpenStrongBox(bool firstPage) override { real->OpenStrongBox(firstPage); }
    void OpenWallet() override { real->OpenWallet(); }
    void BankDialogsToPage(bool wallet, bool firstPage) override { real->BankDialogsToPage(wallet, firstPage); }
    void OpenPropSale(uint32 code, uint32 flag, uint32 value) override { real->OpenPropSale(code, flag, value); }
    void OpenPropExchange(uint16 prop, uint32 amount) override { real->OpenPropExchange(prop, amount); }
    void OpenReCharge() override { real->OpenReCharge(); }
    bool ReadReCharge(std::string& userId, int32& grade, std::string& card) override {
        return real->ReadReCharge(userId, grade, card);
    }
    void ReChargeChecked(int result) override { real->ReChargeChecked(result); }
    void CopyToClipboard(const char* text) override { real->CopyToClipboard(text); }
    bool AskTablePassword(platform::SecretText& password) override { return real->AskTablePassword(password); }

    std::unique_ptr<RoomParts> real;
};

// The visible skinned dialogs on the screen, by caption (UTF-8).
std::vector<std::pair<HWND, std::string>> OpenDialogs(HWND anyTopLevel) {
    std::vector<std::pair<HWND, std::string>> out;
    for (HWND w = ::GetWindow(anyTopLevel, GW_HWNDFIRST); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        auto* dialog = dynamic_cast<COD::CODDialog*>(CWnd::FromHandlePermanent(w));
        if (dialog && ::IsWindowVisible(w)) out.emplace_back(w, platform::GbkToUtf8(dialog->GetCaption()));
    }
    return out;
}

class RoomDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy(fs::path(HALL_INSTALL_DIR) / "Reslist.ini", fs::path(dir.Path()) / "Reslist.ini");
        // The dialogs' skins and pictures.
        for (const char* part : {"Hall", "common", "res"})
            fs::copy(fs::path(HALL_INSTALL_DIR) / part, fs::path(dir.Path()) / part, fs::copy_options::recursive);
        ASSERT_EQ(1, GetHallConfig()->Load("Reslist.ini"));
        // Message boxes are answered at once.
        platform::SetModalHook([](HWND modal) { halltest::EndModal(modal, IDOK); });
    }
    void TearDown() override { platform::SetModalHook(nullptr); }
    testsupport::ScratchDir dir{"roomdialogs", testsupport::ScratchDir::Enter::Yes};
};

TEST_F(RoomDialogsTest, StateCodesOpenTheirDialogAndASecondOpeningReplacesTheFirst) {
    constexpr uint16_t kMoney = 0x0002, kWallet = 0x0400;
    struct Case {
        const char* what;
        uint16_t serverFlags;
        WPARAM rightFrameCommand;  // 0: the state code straight
        LPARAM prop;
        WPARAM state;
        const char* caption;
    } cases[] = {
        {"strong box", kMoney, 0, 0, ROOM_STATE_STRONGBOX, ":::保险柜"},
        {"wallet in a game-coin room", kMoney | kWallet, 0, 0, ROOM_STATE_STRONGBOX, ":::钱包"},
        {"prop sale", kMoney, 200, 2, 0, "购买道具"},
        {"prop exchange", kMoney, 13, 8, 0, "兑换道具"},
        {"recharge", kMoney, 0, 0, ROOM_STATE_RECHARGE, "充值"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogParts parts;
        RoomRig rig(c.serverFlags);
        parts.Attach(*rig.room, rig.creator.get());
        rig.MyData(0, 100);
        const HWND top = rig.frame.GetSafeHwnd();
        EXPECT_TRUE(OpenDialogs(top).empty());
        HWND first = nullptr;
        for (int round = 0; round < 2; ++round) {
            if (c.rightFrameCommand)
                rig.room->SendMessage(WM_ROOM_RIGHTFRAMEMSG, c.rightFrameCommand, c.prop);
            else
                rig.room->PostStateMsg(c.state, 0);
            rig.Pump();
            const auto open = OpenDialogs(top);
            ASSERT_EQ(open.size(), 1u) << "round " << round;
            EXPECT_EQ(open[0].second, c.caption);
            if (round == 0) first = open[0].first;
            else EXPECT_FALSE(::IsWindow(first)) << "the first dialog is gone";
        }
        rig.room->DestroyWindow();
        EXPECT_TRUE(OpenDialogs(top).empty()) << "closing the room deletes its dialogs";
    }
}

// From the hall view's menu and from the user list's: the name is on the
// desktop's clipboard, where another program (xclip) reads it as UTF-8.
TEST_F(RoomDialogsTest, ACopiedUserNameReachesTheUsersOtherPrograms) {
    testsupport::Desktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_TRUE(desktop.StartWindowManager());
    desktop.AdoptThisProcess();
    DialogParts parts;
    RoomRig rig;
    parts.Attach(*rig.room, rig.creator.get());
    const struct {
        const char* nick;  // UTF-8
        UINT message;
        WPARAM command;
    } cases[] = {
        {"玩家甲", WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_COPYNAME},
        {"Kestova 乙", WM_ROOM_RIGHTFRAMEMSG, USERLIST_COPY_NAME},
    };
    uint32_t id = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        UserRec user;
        user.id = ++id;
        user.nick = platform::Utf8ToGbk(c.nick);
        rig.Users({user});
        rig.room->SendMessage(c.message, c.command, reinterpret_cast<LPARAM>(rig.User(id)));
        const auto pasted = desktop.Tool({"xclip", "-o", "-selection", "clipboard"});
        EXPECT_EQ(0, pasted.status);
        EXPECT_EQ(c.nick, pasted.out);
    }
}

TEST_F(RoomDialogsTest, TheRechargeCardCheckIsReadFromTheDialogAndSent) {
    DialogParts parts;
    RoomRig rig;
    parts.Attach(*rig.room, rig.creator.get());
    rig.MyData(0, 0);
    rig.room->PostStateMsg(ROOM_STATE_RECHARGE, 0);
    rig.Pump();
    const auto open = OpenDialogs(rig.frame.GetSafeHwnd());
    ASSERT_EQ(open.size(), 1u);
    const HWND dialog = open[0].first;
    halltest::ClickChild(dialog, DlgReCharge::kIdCard);
    rig.Pump();
    for (const auto& typed : {std::make_pair(DlgReCharge::kIdUserId, u"4000000000"),
                              std::make_pair(DlgReCharge::kIdCardNumber, u"CARD-77")}) {
        halltest::ClickChild(dialog, typed.first);
        rig.Pump();
        platform::InjectText(typed.second);
        rig.Pump();
    }
    rig.ClearSent();
    halltest::ClickChild(dialog, DlgReCharge::kIdOk);
    rig.Pump();
    // Recharge user id, the shown member grade (1) and the card number in its 22-byte field.
    const Bytes expected = Msg(8, 18, Body().u32(4000000000u).u32(1).field("CARD-77", 22).get(), -1, true);
    std::vector<std::string> sent;
    for (const auto& s : rig.conn.sent) sent.push_back(vpeer::Hex(s.msg));
    EXPECT_EQ(sent, std::vector<std::string>{vpeer::Hex(expected)});
    // A failed check deletes the dialog.
    rig.room->SendMessage(WM_ROOM_CLIENTMSG, PropCore::EV_PROP_CHECKCARD, 2);
    rig.Pump();
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_TRUE(OpenDialogs(rig.frame.GetSafeHwnd()).empty());
}

// Characters of both kinds, long enough to be known in a freed block by
// what follows its first bytes.
constexpr char16_t kTablePassword[] = u"Tb7桌Qm2锁Wx9门Rk4钥Zp6椅Hn3灯";

// A seat at a locked table: the lobby's table-password dialog asks, the
// password typed there goes out with the seat request, and then no copy of
// it is left in the process's writable memory, typed or in code page 936,
// but the request the test's connection recorded.
TEST_F(RoomDialogsTest, ATablePasswordIsLeftOnlyInTheSeatRequestSent) {
    if (!testsupport::SearchHere()) return;
    testsupport::MemoryScan scan;
    ASSERT_TRUE(scan.AddTypedForms(kTablePassword));  // 0 typed, 1 code page 936, 2 UTF-8
    DialogParts parts;
    RoomRig rig;
    parts.Attach(*rig.room, rig.creator.get());
    UserRec seated;
    seated.id = 50, seated.room = 5, seated.seat = 1;
    rig.Users({seated});
    rig.MyData(0x0E);  // may talk, watch and play
    rig.Lock(5);
    int asked = 0;
    platform::SetModalHook([&](HWND modal) {
        if (!dynamic_cast<DlgComeInRoomPsw*>(CWnd::FromHandlePermanent(modal))) return halltest::EndModal(modal, IDOK);
        if (asked++ == 0) return halltest::TypeEach(kTablePassword);
        halltest::ClickChild(modal, DlgComeInRoomPsw::kIdOk);
    });
    rig.ClearSent();
    rig.room->SendMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (5 << 16) | 2);
    rig.Pump();
    ASSERT_EQ(rig.conn.sent.size(), 1u);
    const Bytes& request = rig.conn.sent[0].msg;  // main 4, the seat with a password: table, seat, password
    ASSERT_GE(request.size(), 7 + scan.FormSize(1));
    EXPECT_EQ(request[3], 5);
    EXPECT_EQ(0, std::memcmp(request.data() + 7, scan.Form(1), scan.FormSize(1)));

    const auto elsewhere = testsupport::MemoryScan::Outside(scan.Find(), {{request.data(), request.size()}});
    EXPECT_TRUE(elsewhere.empty()) << testsupport::MemoryScan::Describe(elsewhere);
}

}  // namespace
}  // namespace roomtest
