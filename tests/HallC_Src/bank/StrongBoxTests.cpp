// The strong box and the wallet, driven as a user: page buttons, typed
// amounts and passwords, add and subtract, OK; the bank requests read back
// as bytes from the connection.
#include "BankFixture.h"

#include "DlgStrongBox.h"
#include "DlgWallet.h"

#include "support/SecretWatch.h"

namespace {

using namespace banktest;

// Uses the bank fixture as it stands; its client, connection and message-box recorder serve both
// dialogs.
class StrongBoxTest : public BankTest {};

// Main id 8: 14 deposit (u32 amount), 12 withdraw (u32 amount, password in
// 20 bytes), 16 change password (old and new, 20 bytes each).
std::string Save(uint32_t amount) { return Request(14, Body().u32(amount)); }
// The password goes into a 20-byte field, so an empty password still sends the full 20 bytes after
// the amount.
std::string Draw(uint32_t amount, const std::string& password) {
    return Request(12, Body().u32(amount).field(password, 20));
}
// The old password comes first, then the new one, each in its own 20-byte field.
std::string ChangePassword(const std::string& old, const std::string& fresh) {
    return Request(16, Body().field(old, 20).field(fresh, 20));
}

TEST_F(StrongBoxTest, FirstUseSetsAPasswordOfAtLeastSixBytes) {
    // The dialog's copy of the password and the request that carries it
    // go through the one wipe of secrets once sent.
    testsupport::SecretWatch watch({"abcdefghijklmnop"});
    SetMine(500, 0);
    // A second argument of 1 opens the dialog on the first-use page; the tests that pass 0 start
    // on the normal page.
    DlgStrongBox dialog(&client, 1, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_FIRST);
             EXPECT_TRUE(Visible(d, DlgStrongBox::kIdNewPassword));
             EXPECT_TRUE(Visible(d, DlgStrongBox::kIdConfirm));
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdSave));
             SnapshotOf(d, "bank_strongbox_1_first.png");
             // Each OK here fails a different check in turn: nothing typed, no confirmation, then
             // a five-byte password, which also clears the new-password box.
             Click(d, DlgStrongBox::kIdOk);
             TypeUtf8(d, DlgStrongBox::kIdNewPassword, "abc12");
             Click(d, DlgStrongBox::kIdOk);
             TypeUtf8(d, DlgStrongBox::kIdConfirm, "abc12");
             Click(d, DlgStrongBox::kIdOk);  // five bytes: too short
             EXPECT_EQ(Text(d, DlgStrongBox::kIdNewPassword), "");
             TypeUtf8(d, DlgStrongBox::kIdNewPassword, "abc123");
             TypeUtf8(d, DlgStrongBox::kIdConfirm, "abc124");
             // Differing passwords clear both boxes; the next step checks this, and that nothing
             // was sent.
             PressEnter();  // differ
         },
         [&](HWND d) {
             EXPECT_EQ(Text(d, DlgStrongBox::kIdNewPassword), "");
             EXPECT_EQ(Text(d, DlgStrongBox::kIdConfirm), "");
             EXPECT_TRUE(conn.sent.empty());
             // A password longer than the request's field is refused, not cut.
             TypeUtf8(d, DlgStrongBox::kIdNewPassword, "abcdefghijklmnopq");
             EXPECT_EQ(Text(d, DlgStrongBox::kIdNewPassword), "abcdefghijklmnop");
             TypeUtf8(d, DlgStrongBox::kIdConfirm, "abcdefghijklmnop");
             // Sixteen matching bytes pass every check, so the request goes out with an empty old
             // password.
             PressEnter();
         },
         [&](HWND d) {
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_PROCESSING);
             EXPECT_STREQ(dialog.GetNewPassword(), "");  // forgotten once sent
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdOk));
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdConfirm));
             SnapshotOf(d, "bank_strongbox_6_processing.png");
             // BackToNormal leaves processing for the normal page, as the server's answer would.
             dialog.BackToNormal();
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_NORMAL);
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
    EXPECT_EQ(boxes, (std::vector<std::string>{"请设置一个保险箱密码！", "请再次输入保险箱密码！",
                                               "保险箱密码至少需要6位，请重新设置！",
                                               "您两次输入的密码不一致，请重新输入！"}));
    // Only one request was sent: the four refused attempts before it sent nothing.
    EXPECT_EQ(Sent(), (std::vector<std::string>{ChangePassword("", "abcdefghijklmnop")}));
    // Index 0 is the only watched secret: the 16-byte password sent above.
    EXPECT_GE(watch.Wiped(0), 2);
    EXPECT_EQ(0, watch.LeftReadable());
}

TEST_F(StrongBoxTest, EachPageChecksItsInputAndSendsOneRequest) {
    struct Case {
        const char* what;
        int page;
        uint8_t flags;  // my status byte
        const char* amount;
        const char* password;  // box 68
        const char* fresh;     // box 69
        const char* confirm;   // box 70
        std::vector<std::string> boxes;
        std::string sent;  // empty: nothing
    } cases[] = {
        {"deposit", DlgStrongBox::kIdSave, 8, "300", "", "", "", {}, Save(300)},
        {"deposit all", DlgStrongBox::kIdSave, 8, "500", "", "", "", {}, Save(500)},
        {"deposit while playing", DlgStrongBox::kIdSave, 8 | 0x20, "300", "", "", "", {"抱歉，游戏过程中不能存入！"}, ""},
        {"deposit while watching", DlgStrongBox::kIdSave, 8 | 0x20 | 0x40, "300", "", "", "", {}, Save(300)},
        {"deposit nothing", DlgStrongBox::kIdSave, 8, "", "", "", "", {"请输入存入数量！"}, ""},
        {"deposit zero", DlgStrongBox::kIdSave, 8, "000", "", "", "", {"请输入正确的存入数量！"}, ""},
        {"deposit more than in hand", DlgStrongBox::kIdSave, 8, "501", "", "", "", {"您现有的银子数量不足！"}, ""},
        {"withdraw", DlgStrongBox::kIdDraw, 8, "70", "secret", "", "", {}, Draw(70, "secret")},
        {"withdraw while playing", DlgStrongBox::kIdDraw, 8 | 0x20, "70", "secret", "", "", {}, Draw(70, "secret")},
        {"withdraw nothing", DlgStrongBox::kIdDraw, 8, "", "secret", "", "", {"请输入取出数量！"}, ""},
        {"withdraw without password", DlgStrongBox::kIdDraw, 8, "70", "", "", "", {"请输入保险箱管理密码！"}, ""},
        {"withdraw more than stored", DlgStrongBox::kIdDraw, 8, "1001", "secret", "", "", {"保险箱的银子数量不足！"}, ""},
        {"change password", DlgStrongBox::kIdChangePsw, 8, "", "old", "fresh1", "fresh1", {}, ChangePassword("old", "fresh1")},
        {"change without old", DlgStrongBox::kIdChangePsw, 8, "", "", "n", "n", {"请输入原保险箱管理密码！"}, ""},
        {"change without new", DlgStrongBox::kIdChangePsw, 8, "", "old", "", "n", {"请输入新设置的管理密码！"}, ""},
        {"change without confirm", DlgStrongBox::kIdChangePsw, 8, "", "old", "n", "", {"请再次输入新设置的管理密码！"}, ""},
        {"change differing", DlgStrongBox::kIdChangePsw, 8, "", "old", "n1", "n2", {"您两次输入的密码不一致，请重新输入！"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with 500 in hand, 1000 stored and its own status byte. Clearing sent
        // requests and boxes makes each case see only its own output.
        SetMine(500, 1000, c.flags);
        conn.sent.clear();
        boxes.clear();
        DlgStrongBox dialog(&client, 0, nullptr, 0);
        Run(dialog,
            {[&](HWND d) {
                 EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_NORMAL);
                 Click(d, c.page);
                 // Empty strings are not typed, so those boxes stay blank for the checks they are
                 // meant to fail.
                 if (*c.amount) TypeUtf8(d, DlgStrongBox::kIdAmount, c.amount);
                 if (*c.password) TypeUtf8(d, DlgStrongBox::kIdPassword, c.password);
                 if (*c.fresh) TypeUtf8(d, DlgStrongBox::kIdNewPassword, c.fresh);
                 if (*c.confirm) TypeUtf8(d, DlgStrongBox::kIdConfirm, c.confirm);
                 Click(d, DlgStrongBox::kIdOk);
             },
             [&](HWND d) {
                 EXPECT_EQ(boxes, c.boxes);
                 if (c.sent.empty()) {
                     EXPECT_TRUE(conn.sent.empty());
                     // A refused input never moves the dialog to processing.
                     EXPECT_NE(dialog.GetStrongBoxStep(), STRONGBOX_STEP_PROCESSING);
                     // A refusal keeps what was typed, except differing passwords.
                     if (c.page == DlgStrongBox::kIdChangePsw && c.boxes == std::vector<std::string>{"您两次输入的密码不一致，请重新输入！"}) {
                         EXPECT_EQ(Text(d, DlgStrongBox::kIdPassword), c.password);
                         EXPECT_EQ(Text(d, DlgStrongBox::kIdNewPassword), "");
                         EXPECT_EQ(Text(d, DlgStrongBox::kIdConfirm), "");
                     } else {
                         // For amount cases the typed text stays; for password-only cases both
                         // sides of this check are empty.
                         EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), c.amount);
                     }
                 } else {
                     EXPECT_EQ(Sent(), std::vector<std::string>{c.sent});
                     EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_PROCESSING);
                     // Once a request is sent, both password copies are empty.
                     EXPECT_STREQ(dialog.GetPassword(), "");
                     EXPECT_STREQ(dialog.GetNewPassword(), "");
                 }
                 // Each case ends its own modal run, so the next case builds a fresh dialog.
                 EndModal(d, IDCANCEL);
             }},
            IDCANCEL);
    }
}

TEST_F(StrongBoxTest, PagesSwitchFreelyAndOnlyTheServersAnswerEndsProcessing) {
    // The first argument is the amount in hand, shown on the deposit page, and the second is the
    // stored amount, shown on the normal page.
    SetMine(12345, 987);
    DlgStrongBox dialog(&client, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             const std::vector<std::string> normal = Painted(dialog);
             EXPECT_TRUE(Shows(normal, "您当前保险箱的银子数量"));
             EXPECT_TRUE(Shows(normal, "987"));
             EXPECT_TRUE(Visible(d, DlgStrongBox::kIdProtect));
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdOk));
             SnapshotOf(d, "bank_strongbox_2_normal.png");
             // OK (Enter) on the normal page does nothing: no request, no waiting.
             PressEnter();
         },
         [&](HWND d) {
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_NORMAL);
             dialog.BackToFirst();  // outside processing: ignored
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_NORMAL);
             Click(d, DlgStrongBox::kIdSave);
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_SAVE);
             EXPECT_TRUE(Shows(Painted(dialog), "12345"));
             TypeUtf8(d, DlgStrongBox::kIdAmount, "12");
             SnapshotOf(d, "bank_strongbox_3_deposit.png");
             Click(d, DlgStrongBox::kIdDraw);
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_DRAW);
             EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), "");  // a page starts empty
             EXPECT_TRUE(Visible(d, DlgStrongBox::kIdPassword));
             TypeUtf8(d, DlgStrongBox::kIdAmount, "9");
             TypeUtf8(d, DlgStrongBox::kIdPassword, "secret");
             SnapshotOf(d, "bank_strongbox_4_withdraw.png");
             Click(d, DlgStrongBox::kIdChangePsw);
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_CHANGEPSW);
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdAmount));
             RECT old{};
             GetWindowRect(GetDlgItem(d, DlgStrongBox::kIdPassword), &old);
             RECT fresh{};
             GetWindowRect(GetDlgItem(d, DlgStrongBox::kIdNewPassword), &fresh);
             EXPECT_EQ(fresh.top - old.top, 30);  // the old password moved up a row
             SnapshotOf(d, "bank_strongbox_5_password.png");
             // Returning to the deposit page clears the "9" typed on the withdraw page, so Enter
             // sends exactly Save(40).
             Click(d, DlgStrongBox::kIdSave);
             TypeUtf8(d, DlgStrongBox::kIdAmount, "40");
             PressEnter();
         },
         [&](HWND d) {
             EXPECT_EQ(Sent(), std::vector<std::string>{Save(40)});
             // The dialog keeps the amount it sent, read back here as 40.
             EXPECT_EQ(dialog.GetMoney(), 40);
             EXPECT_TRUE(Shows(Painted(dialog), "正在处理中，请稍候..."));
             // While processing, a second Enter sends nothing; the next step checks that only one
             // request exists.
             PressEnter();  // waiting: nothing more goes out
         },
         [&](HWND d) {
             EXPECT_EQ(conn.sent.size(), 1u);
             // From processing, BackToFirst switches to the first-use page: the new-password box
             // shows and the withdraw button hides.
             dialog.BackToFirst();
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_FIRST);
             EXPECT_TRUE(Visible(d, DlgStrongBox::kIdNewPassword));
             EXPECT_FALSE(Visible(d, DlgStrongBox::kIdDraw));
             dialog.BackToNormal();  // only from processing
             EXPECT_EQ(dialog.GetStrongBoxStep(), STRONGBOX_STEP_FIRST);
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
    // Page switches and ignored calls raise no message boxes.
    EXPECT_TRUE(boxes.empty());
}

// The expected steps are one power of ten below the limit's leading digit, with a minimum of 1: 9
// steps by 1, 100 and 987 by 10, and 12345 by 1000. Adds stop at the limit, so 12000 plus one more
// step shows 12345, and a subtract then gives 11345.
TEST_F(StrongBoxTest, AddAndSubtractStepByTheLimitsSize) {
    struct Case {
        int64_t limit;
        int adds;
        std::vector<std::string> shown;  // after each add, then one subtract
    } cases[] = {
        {0, 1, {"0", "0"}},
        {9, 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "9", "8"}},
        {100, 2, {"10", "20", "10"}},
        {987, 2, {"10", "20", "10"}},
        {12345, 14, {"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000", "10000", "11000", "12000",
                     "12345", "12345", "11345"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // Deposits step by the amount in hand, so each limit is passed as the first argument with
        // 5 stored.
        SetMine(int32_t(c.limit), 5);
        DlgStrongBox dialog(&client, 0, nullptr, 0);
        Run(dialog,
            {[&](HWND d) {
                 Click(d, DlgStrongBox::kIdSave);
                 std::vector<std::string> shown;
                 for (int i = 0; i < c.adds; ++i) {
                     Click(d, DlgStrongBox::kIdAdd);
                     shown.push_back(Text(d, DlgStrongBox::kIdAmount));
                 }
                 Click(d, DlgStrongBox::kIdSub);
                 shown.push_back(Text(d, DlgStrongBox::kIdAmount));
                 EXPECT_EQ(shown, c.shown);
                 EndModal(d, IDCANCEL);
             }},
            IDCANCEL);
    }
    // Withdraw steps by the stored balance; subtract below one step gives 0.
    SetMine(0, 50);
    DlgStrongBox dialog(&client, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             Click(d, DlgStrongBox::kIdDraw);
             Click(d, DlgStrongBox::kIdAdd);
             EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), "1");
             Click(d, DlgStrongBox::kIdSub);
             Click(d, DlgStrongBox::kIdSub);
             EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), "0");
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
}

// Both typed and pasted text are filtered: typing drops each non-digit on its own, while a paste
// with any non-digit is refused whole.
TEST_F(StrongBoxTest, AmountsTakeDigitsOnlyTypedOrPasted) {
    SetMine(500, 0);
    DlgStrongBox dialog(&client, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             Click(d, DlgStrongBox::kIdSave);
             TypeUtf8(d, DlgStrongBox::kIdAmount, "1a2-b3 ");
             EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), "123");
             struct Paste {
                 const char* text;
                 const char* after;
             } pastes[] = {{"-5", "123"}, {"12abc", "123"}, {"45", "12345"}};
             for (const Paste& p : pastes) {
                 ASSERT_TRUE(OpenClipboard(d));
                 EmptyClipboard();
                 const std::u16string wide = platform::Utf8ToUtf16(p.text);
                 // CF_UNICODETEXT needs the null terminator, so the block holds two bytes per
                 // UTF-16 unit plus two more. After SetClipboardData the clipboard owns the block.
                 HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * 2);
                 std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * 2);
                 GlobalUnlock(block);
                 SetClipboardData(CF_UNICODETEXT, block);
                 CloseClipboard();
                 HWND box = GetDlgItem(d, DlgStrongBox::kIdAmount);
                 // Position 10 is past the three-digit text, so the edit control puts the caret at
                 // the end and "45" is appended, giving "12345".
                 SendMessageW(box, EM_SETSEL, 10, 10);
                 SendMessageW(box, WM_PASTE, 0, 0);
                 EXPECT_EQ(Text(d, DlgStrongBox::kIdAmount), p.after) << p.text;
             }
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
}

TEST_F(StrongBoxTest, WithoutAClientOkCancelsAndModelessEndsByClosing) {
    // With no client, OK on the first-use page sends nothing and ends the run with IDCANCEL.
    DlgStrongBox lone(nullptr, 1, nullptr, 0);
    Run(lone, {[&](HWND d) { Click(d, DlgStrongBox::kIdOk); }}, IDCANCEL);
    EXPECT_EQ(lone.GetEndResult(), IDCANCEL);

    // As the room makes it: modeless; closing destroys the window, the
    // object stays with the room.
    SetMine(10, 20);
    AnswerBoxes();
    DlgStrongBox dialog(&client, 0, nullptr, 0);
    // As the room builds it: a modeless window with no parent, so Cancel has to destroy the window
    // instead of ending a modal loop.
    ASSERT_TRUE(dialog.Create(COD::kTemplateEmptyPopup, nullptr));
    dialog.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    Click(dialog.m_hWnd, DlgStrongBox::kIdSave);
    Click(dialog.m_hWnd, DlgStrongBox::kIdCancel);
    // Cancel destroyed the window but left the object, so its end result can still be read.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.GetEndResult(), IDCANCEL);
    dialog.BackToNormal();  // the room's late answer finds no window: nothing happens
    EXPECT_TRUE(conn.sent.empty());
}

// ---- the wallet -------------------------------------------------------------------

class WalletTest : public BankTest {};

// The wallet uses the same deposit and withdraw requests as the strong box, but a withdrawal sends
// an empty 20-byte password field.
TEST_F(WalletTest, DepositAndWithdrawWithoutPassword) {
    struct Case {
        const char* what;
        int page;
        uint8_t flags;
        const char* amount;
        std::vector<std::string> boxes;
        std::string sent;
    } cases[] = {
        {"deposit", DlgWallet::kIdSave, 8, "200", {}, Save(200)},
        {"deposit while playing", DlgWallet::kIdSave, 8 | 0x20, "200", {"抱歉，游戏过程中不能存入！"}, ""},
        {"deposit nothing", DlgWallet::kIdSave, 8, "", {"请输入存入数量！"}, ""},
        {"deposit too much", DlgWallet::kIdSave, 8, "301", {"您现有的游戏币数量不足！"}, ""},
        {"withdraw", DlgWallet::kIdDraw, 8, "60", {}, Draw(60, "")},
        {"withdraw nothing", DlgWallet::kIdDraw, 8, "", {"请输入取出数量！"}, ""},
        {"withdraw zero", DlgWallet::kIdDraw, 8, "0", {"请输入正确的取出数量！"}, ""},
        {"withdraw too much", DlgWallet::kIdDraw, 8, "61", {"钱包的游戏币数量不足！"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with 300 in hand and 60 in the wallet, which set the limits the
        // too-much cases go over by one.
        SetMine(300, 60, c.flags);
        conn.sent.clear();
        boxes.clear();
        DlgWallet dialog(&client, nullptr, 0);
        Run(dialog,
            {[&](HWND d) {
                 EXPECT_EQ(dialog.GetWalletStep(), WALLET_STEP_NORMAL);
                 PressEnter();  // the normal page sends nothing
             },
             [&](HWND d) {
                 // Enter on the normal page neither changed the step nor sent anything; only then
                 // is the case's page opened.
                 EXPECT_EQ(dialog.GetWalletStep(), WALLET_STEP_NORMAL);
                 EXPECT_TRUE(conn.sent.empty());
                 Click(d, c.page);
                 if (*c.amount) TypeUtf8(d, DlgWallet::kIdAmount, c.amount);
                 PressEnter();
             },
             [&](HWND d) {
                 EXPECT_EQ(boxes, c.boxes);
                 if (c.sent.empty()) {
                     EXPECT_TRUE(conn.sent.empty());
                     // A refused amount stays in the box as typed.
                     EXPECT_EQ(Text(d, DlgWallet::kIdAmount), c.amount);
                 } else {
                     EXPECT_EQ(Sent(), std::vector<std::string>{c.sent});
                     EXPECT_EQ(dialog.GetWalletStep(), WALLET_STEP_PROCESSING);
                     // The dialog keeps the amount it sent, equal to the typed amount.
                     EXPECT_EQ(std::to_string(dialog.GetMoney()), c.amount);
                     // BackToNormal returns from processing to the normal page, where the withdraw
                     // button shows again.
                     dialog.BackToNormal();
                     EXPECT_EQ(dialog.GetWalletStep(), WALLET_STEP_NORMAL);
                     EXPECT_TRUE(Visible(d, DlgWallet::kIdDraw));
                 }
                 EndModal(d, IDCANCEL);
             }},
            IDCANCEL);
    }
}

TEST_F(WalletTest, EveryStepAsTheUserSeesIt) {
    SetMine(4321, 98765);
    DlgWallet dialog(&client, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             EXPECT_TRUE(Shows(Painted(dialog), "98765"));
             SnapshotOf(d, "bank_wallet_1_normal.png");
             Click(d, DlgWallet::kIdSave);
             // Deposits step by the amount in hand: 4321 has four digits, so the step is 100.
             Click(d, DlgWallet::kIdAdd);
             EXPECT_EQ(Text(d, DlgWallet::kIdAmount), "100");  // 4 digits: steps of 100
             EXPECT_TRUE(Shows(Painted(dialog), "4321"));
             SnapshotOf(d, "bank_wallet_2_deposit.png");
             Click(d, DlgWallet::kIdDraw);
             Click(d, DlgWallet::kIdAdd);
             Click(d, DlgWallet::kIdAdd);
             EXPECT_EQ(Text(d, DlgWallet::kIdAmount), "2000");  // 5 digits: steps of 1000
             SnapshotOf(d, "bank_wallet_3_withdraw.png");
             // 2000 is within the 98765 in the wallet, so OK sends the withdrawal and enters
             // processing; the run then ends by hand, since no answer arrives.
             Click(d, DlgWallet::kIdOk);
             EXPECT_EQ(dialog.GetWalletStep(), WALLET_STEP_PROCESSING);
             SnapshotOf(d, "bank_wallet_4_processing.png");
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
    // Only the withdrawal was sent: typing on the deposit page and switching pages send nothing.
    EXPECT_EQ(Sent(), std::vector<std::string>{Draw(2000, "")});
}

}  // namespace
