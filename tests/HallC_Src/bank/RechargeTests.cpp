// The recharge dialog: the kinds and their web pages, the game-card steps
// with the room window's two requests, and the card check's answer read
// from a byte fixture.
#include "BankFixture.h"

#include "DlgReCharge.h"
#include "HallConfig.h"
#include "PropClient.h"

#include "support/MessageRecorder.h"

namespace {

using namespace banktest;

// Fixture that gives each test a popup window standing in for the room; the dialog under test is
// handed &room, so only the WM_ROOM_RECHARGEMSG codes it sends there are kept for checking.
class RechargeTest : public BankTest {
protected:
    // The base fixture is set up first, and then the room window. ASSERT_TRUE stops the test if
    // the window can't be made, since every test passes &room to the dialog.
    void SetUp() override {
        BankTest::SetUp();
        ASSERT_TRUE(room.Make(RECT{0, 0, 800, 600}, WS_POPUP, u"room"));
    }
    // Teardown runs in reverse order: the room window is destroyed before the base fixture tears
    // down.
    void TearDown() override {
        room.DestroyWindow();
        BankTest::TearDown();
    }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE
    // command a user's pick would cause is sent to the dialog by hand.
    static void ChooseMemberType(HWND d, int index) {
        HWND list = GetDlgItem(d, DlgReCharge::kIdMemberType);
        SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(DlgReCharge::kIdMemberType, CBN_SELCHANGE), LPARAM(list));
    }
    // The room window: keeps the recharge dialog's requests.
    testsupport::MessageRecorder room{testsupport::Only({WM_ROOM_RECHARGEMSG})};
};

// The card check's answer as the server lays it out: user id u32 at 0,
// card number at 8 (22 bytes), nickname at 30 (37 bytes), result at 67;
// here both texts fill their fields without a terminator.
PropCore::_Prop_Epay_CheckCard_Result CheckCardAnswer() {
    // Offsets add up as 4 + 4 fill + 22 + 37 (two GBK characters of 2 bytes each, plus 33 bytes of
    // x) + 1 + 160 = 228 bytes, which must match the record's size.
    Bytes raw = Body()
                    .u32(70001)
                    .fill(4)
                    .raw("1234567890123456789012")
                    .raw(Gbk("小明") + std::string(33, 'x'))
                    .u8(1)
                    .field("ok", 160)
                    .get();
    // This is EXPECT, not ASSERT, so a size mismatch is reported and the copy still runs with the
    // record's own size.
    EXPECT_EQ(raw.size(), sizeof(PropCore::_Prop_Epay_CheckCard_Result));
    PropCore::_Prop_Epay_CheckCard_Result record;
    std::memcpy(&record, raw.data(), sizeof record);
    return record;
}

TEST_F(RechargeTest, GameCardStepsPostTheRoomsTwoRequests) {
    DlgReCharge dialog(5, &room, 0);
    const PropCore::_Prop_Epay_CheckCard_Result answer = CheckCardAnswer();
    Run(dialog,
        {[&](HWND d) {
             EXPECT_EQ(dialog.GetStep(), RECHARGE_STEP_CHOOSE);
             EXPECT_FALSE(Visible(d, DlgReCharge::kIdOk));
             SnapshotOf(d, "bank_recharge_1_choose.png");
             // Before any check request is sent, an answer is ignored and the step stays at
             // choose.
             dialog.ConfirmResult(&answer);  // nothing awaited yet
             EXPECT_EQ(dialog.GetStep(), RECHARGE_STEP_CHOOSE);
             Click(d, DlgReCharge::kIdCard);
             EXPECT_EQ(dialog.GetStep(), RECHARGE_STEP_CARD);
             EXPECT_FALSE(Visible(d, DlgReCharge::kIdFast));
             EXPECT_TRUE(Visible(d, DlgReCharge::kIdUserId));
             EXPECT_TRUE(Visible(d, DlgReCharge::kIdMemberType));
             EXPECT_EQ(dialog.GetVipGrade(), 1);  // the entry shown first
             // An empty ID gives the first "请输入充值ID！" box.
             PressEnter();                         // nothing typed
         },
         [&](HWND d) {
             // "0" is refused as well, giving the second "请输入充值ID！" box.
             TypeUtf8(d, DlgReCharge::kIdUserId, "0");
             PressEnter();
         },
         [&](HWND d) {
             SendMessageW(GetDlgItem(d, DlgReCharge::kIdUserId), WM_SETTEXT, 0, LPARAM(u""));
             // Of "4294967295x1", only the ten digits of the largest u32 stay in the box, so Enter
             // now reaches the card check and reports the missing card.
             TypeUtf8(d, DlgReCharge::kIdUserId, "4294967295x1");
             EXPECT_EQ(Text(d, DlgReCharge::kIdUserId), "4294967295");
             PressEnter();  // no card
         },
         [&](HWND d) {
             TypeUtf8(d, DlgReCharge::kIdCardNumber, "1234567890123456789012");  // 22: the last is refused
             EXPECT_EQ(Text(d, DlgReCharge::kIdCardNumber), "123456789012345678901");
             // Choosing index 2 gives VIP grade 3, which the confirm page later names as 超级会员.
             ChooseMemberType(d, 2);
             EXPECT_EQ(dialog.GetVipGrade(), 3);
             SnapshotOf(d, "bank_recharge_2_card.png");
             PressEnter();
         },
         [&](HWND d) {
             // A valid ID and card post exactly one kCheckCard request to the room and move the
             // dialog to checking, with OK shown but disabled.
             EXPECT_EQ(room.Codes(), std::vector<WPARAM>{DlgReCharge::kCheckCard});
             EXPECT_EQ(dialog.GetStep(), RECHARGE_STEP_CHECKING);
             EXPECT_STREQ(dialog.GetUserID(), "4294967295");
             EXPECT_STREQ(dialog.GetCardID(), "123456789012345678901");
             EXPECT_TRUE(Visible(d, DlgReCharge::kIdOk));
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, DlgReCharge::kIdOk)));
             EXPECT_FALSE(Visible(d, DlgReCharge::kIdUserId));
             SnapshotOf(d, "bank_recharge_3_checking.png");
             PressEnter();  // waiting: nothing
         },
         [&](HWND d) {
             EXPECT_EQ(room.Codes().size(), 1u);
             // The answer replaces the typed values: the user ID becomes 70001, and the 22-byte
             // card number with no terminator reads back at exactly its field's width.
             dialog.ConfirmResult(&answer);
             EXPECT_EQ(dialog.GetStep(), RECHARGE_STEP_CONFIRM);
             EXPECT_STREQ(dialog.GetUserID(), "70001");
             EXPECT_STREQ(dialog.GetCardID(), "1234567890123456789012");  // 22 bytes, its field's width
             EXPECT_EQ(platform::GbkToUtf8(dialog.GetNickName()), "小明" + std::string(33, 'x'));
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, DlgReCharge::kIdOk)));
             EXPECT_TRUE(Shows(Painted(dialog), "购买会员类型：   超级会员"));
             SnapshotOf(d, "bank_recharge_4_confirm.png");
             // OK on the confirm page posts kPay and ends the modal run with IDOK.
             Click(d, DlgReCharge::kIdOk);
         }},
        IDOK);
    // The three boxes come from the empty ID, the "0" ID and the missing card number.
    EXPECT_EQ(boxes, (std::vector<std::string>{"请输入充值ID！", "请输入充值ID！", "请输入充值卡号！"}));
    EXPECT_EQ(room.Codes(), (std::vector<WPARAM>{DlgReCharge::kCheckCard, DlgReCharge::kPay}));
    EXPECT_EQ(dialog.GetEndResult(), IDOK);
}

// Buttons marked closes end the dialog with IDCANCEL after opening their page; the others leave it
// open, so a second step ends it with IDABORT.
TEST_F(RechargeTest, KindsOpenTheirPages) {
    const HallConfig* config = GetHallConfig();
    struct Case {
        UINT button;
        std::string page;  // empty: none
        bool closes;
    } cases[] = {
        {DlgReCharge::kIdFast, "http://127.0.0.1/chargethrough/green.aspx?sortid=3", true},
        {DlgReCharge::kIdShop, "http://127.0.0.1/chargethrough/ItemShop.aspx?sortid=3", true},
        {DlgReCharge::kIdScoreCard, "http://127.0.0.1/GamePoint/GByPointCard.aspx?sortid=3", true},
        {DlgReCharge::kIdEpay, config->GetEpayUrl(), true},
        {DlgReCharge::kIdFaq, config->GetFaqUrl(), false},
        {DlgReCharge::kIdMember, config->GetMemberUrl(), false},
        {DlgReCharge::kIdHowTo, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The list of opened pages is cleared for each case, so the howto case can check that
        // nothing was opened.
        opened.clear();
        DlgReCharge dialog(0, &room, 0);
        std::vector<std::function<void(HWND)>> steps = {[&](HWND d) { Click(d, int(c.button)); }};
        if (!c.closes) steps.push_back([](HWND d) { EndModal(d, IDABORT); });
        Run(dialog, steps, c.closes ? IDCANCEL : IDABORT);
        EXPECT_EQ(opened, c.page.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.page});
    }
    // None of the kind buttons posts a request to the room.
    EXPECT_TRUE(room.Empty());
}

// The same card steps run without a modal loop: Create and the message pump take its place, and
// the final OK must destroy the window itself.
TEST_F(RechargeTest, ModelessRunEndsByDestroyingItsWindow) {
    DlgReCharge dialog(0, &room, 0);
    ASSERT_TRUE(dialog.Create(COD::kTemplateEmptyPopup, &room));
    dialog.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    Click(dialog.m_hWnd, DlgReCharge::kIdCard);
    TypeUtf8(dialog.m_hWnd, DlgReCharge::kIdUserId, "42");
    // "card-9" is accepted at this step; the answer given below replaces it with the fixture's
    // card number.
    TypeUtf8(dialog.m_hWnd, DlgReCharge::kIdCardNumber, "card-9");
    Click(dialog.m_hWnd, DlgReCharge::kIdOk);
    const PropCore::_Prop_Epay_CheckCard_Result answer = CheckCardAnswer();
    dialog.ConfirmResult(&answer);
    Click(dialog.m_hWnd, DlgReCharge::kIdOk);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.GetEndResult(), IDOK);
    EXPECT_EQ(room.Codes(), (std::vector<WPARAM>{DlgReCharge::kCheckCard, DlgReCharge::kPay}));
    EXPECT_STREQ(dialog.GetCardID(), "1234567890123456789012");  // still readable for the room's payment
}

}  // namespace
