// The prop sale, exchange and loudspeaker dialogs, driven as a user; prop
// requests read back as bytes from the connection.
#include "BankFixture.h"

#include "DlgPropBugle.h"
#include "DlgPropExchange.h"
#include "DlgPropSale.h"
#include "support/TestWindow.h"

namespace {

using namespace banktest;

// Adds four catalogue props to the client's prop manager and builds the expected prop requests as
// hex for comparison with what the connection recorded.
class PropDialogTest : public BankTest {
protected:
    void SetUp() override {
        BankTest::SetUp();
        // Arguments are the id, normal price, member price, validity in seconds, name and
        // description.
        Catalogue(3, 100, 80, 0, "金喇叭", "在房间及所有游戏桌上醒目显示一条消息。");
        Catalogue(4, 50, 40, 86400, "护身符", "一天内输了不扣分。");
        Catalogue(5, 10, 10, 0, "红包", "可兑换银子。");
        Catalogue(8, 20, 20, 0, "玫瑰", "送给朋友的花。");
    }
    // `InitGamePropInfo` does not take a name or description, so the record is read back, given
    // both in code page 936, and written again.
    void Catalogue(uint16_t id, int32_t price, int32_t member, uint32_t seconds, const char* name, const char* about) {
        PropCore::CPropManager* manager = client.GetPropManagerLP();
        ASSERT_EQ(manager->InitGamePropInfo(id, 1, price, member, seconds, 0.5f), PropCore::PROP_RESULT_OK);
        PropCore::GamePropInfoRecord rec{};
        ASSERT_TRUE(manager->GetGamePropInfoRecord(id, rec));
        std::strcpy(rec.szName, Gbk(name).c_str());
        std::strcpy(rec.szDescription, Gbk(about).c_str());
        ASSERT_TRUE(manager->SetGamePropInfo(id, rec));
    }
    // Main id 8: 3 buy (prop, count), 5 present (user, prop, count), 7 use (prop, count).
    static std::string Buy(uint16_t prop, uint16_t count) { return Request(3, Body().u16(prop).u16(count)); }
    static std::string Present(uint32_t user, uint16_t prop, uint16_t count) {
        return Request(5, Body().u32(user).u16(prop).u16(count));
    }
    static std::string Use(uint16_t prop, uint16_t count) { return Request(7, Body().u16(prop).u16(count)); }
};

// Maps each server prop id to its local picture index, or -1 where there is none; for example, id
// 4 maps to 2 and id 8 maps to 3.
TEST_F(PropDialogTest, LocalPicturesOfServerProps) {
    const int expected[] = {-1, -1, 1, 0, 2, 4, -1, -1, 3, -1};
    for (uint16_t id = 0; id < 10; ++id) EXPECT_EQ(DlgPropSale::GetLocalPropID(id), expected[id]) << id;
}

TEST_F(PropDialogTest, BuyingConfirmsThePriceThenSends) {
    // Flag 0x20 marks the user as playing, and member code 7 makes the member price apply.
    SetMine(1000, 0, 8 | 0x20, 7);  // playing, a member
    SetMyProps({{3, 2, 0}});
    DlgPropSale dialog(&client, 3, 1, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             EXPECT_EQ(dialog.GetOpt(), PROP_SALE_CHOOSE);
             const std::vector<std::string> shown = Painted(dialog);
             EXPECT_TRUE(Shows(shown, "【名称】金喇叭"));
             EXPECT_TRUE(Shows(shown, "【现存数量】2个"));
             EXPECT_TRUE(Shows(shown, "【购买数量】  01"));
             // While 0x20 is set, Buy raises a message box and the dialog stays on the choosing
             // page.
             Click(d, DlgPropSale::kIdBuy);  // refused while a game runs
             EXPECT_EQ(dialog.GetOpt(), PROP_SALE_CHOOSE);
             // Clearing 0x20 allows the next Buy to go through.
             SetMine(1000, 0, 8, 7);
             // The count starts at 1; three increases and one decrease leave 3.
             for (int i = 0; i < 3; ++i) Click(d, DlgPropSale::kIdIncrease);
             Click(d, DlgPropSale::kIdDecrease);
             EXPECT_EQ(dialog.GetBuyNums(), 3u);
             SnapshotOf(d, "bank_sale_1_choose.png");
             Click(d, DlgPropSale::kIdBuy);
             EXPECT_EQ(dialog.GetOpt(), PROP_SALE_CONFIRM);
             EXPECT_FALSE(Visible(d, DlgPropSale::kIdPresent));
             EXPECT_FALSE(Visible(d, DlgPropSale::kIdIncrease));
             EXPECT_TRUE(Shows(Painted(dialog), " 您需要支付 240 两"));  // member price 80 x 3
             SnapshotOf(d, "bank_sale_2_confirm.png");
             // The confirm page has sent nothing yet; Enter on it sends the purchase and ends the
             // dialog with IDOK.
             EXPECT_TRUE(conn.sent.empty());
             PressEnter();
         }},
        IDOK);
    EXPECT_EQ(boxes, std::vector<std::string>{"游戏中不能购买道具"});
    EXPECT_EQ(Sent(), std::vector<std::string>{Buy(3, 3)});
}

// The count clamps at 1 going down and at 99 going up; after switching to presenting, it also
// clamps to the number held.
TEST_F(PropDialogTest, CountStaysWithinOneTo99AndWithinTheHoldingWhenPresenting) {
    SetMine(1000, 0);
    SetMyProps({{8, 2, 0}});
    DlgPropSale dialog(&client, 8, 1, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             Click(d, DlgPropSale::kIdDecrease);
             EXPECT_EQ(dialog.GetBuyNums(), 1u);
             // Sent directly to the dialog, so 120 increases need no pumping; the count still
             // stops at 99.
             for (int i = 0; i < 120; ++i) dialog.SendMessage(WM_COMMAND, DlgPropSale::kIdIncrease);
             EXPECT_EQ(dialog.GetBuyNums(), 99u);
             // 99 minus 98 leaves 1. On the present page, three increases stop at the two held.
             for (int i = 0; i < 98; ++i) Click(d, DlgPropSale::kIdDecrease);
             Click(d, DlgPropSale::kIdPresent);
             EXPECT_EQ(dialog.GetOpt(), PROP_SALE_PRESENT);
             for (int i = 0; i < 3; ++i) Click(d, DlgPropSale::kIdIncrease);
             EXPECT_EQ(dialog.GetBuyNums(), 2u);  // two held
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
}

// The target id is read from the box on each attempt. An empty box and an id not in the room list
// are each refused with a message box, and the dialog stays open for correction.
TEST_F(PropDialogTest, PresentingReadsTheTypedTargetOnEveryAttempt) {
    SetMine(1000, 0);
    SetMyProps({{8, 2, 0}});
    RoomUsers({{2001, "alice"}, {2002, "bob"}});
    DlgPropSale dialog(&client, 8, 1, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             Click(d, DlgPropSale::kIdPresent);
             EXPECT_TRUE(Visible(d, DlgPropSale::kIdTarget));
             EXPECT_FALSE(Visible(d, DlgPropSale::kIdBuy));
             // The first Present click switched to the present page; this second click tries to
             // send with an empty target.
             Click(d, DlgPropSale::kIdPresent);  // no id
             TypeUtf8(d, DlgPropSale::kIdTarget, "3003");
             SnapshotOf(d, "bank_sale_3_present.png");
             PressEnter();  // not in the room
         },
         [&](HWND d) {
             // The user corrects the id in the box.
             HWND box = GetDlgItem(d, DlgPropSale::kIdTarget);
             SetFocus(box);
             // The text is set directly on the box; the following Enter must use this new id, not
             // the 3003 typed earlier.
             SendMessageW(box, WM_SETTEXT, 0, LPARAM(u"2002"));
             PressEnter();
         }},
        IDOK);
    EXPECT_EQ(boxes, (std::vector<std::string>{"请输入赠与玩家ID！",
                                               "用户【ID = 3003】不在此服务器或已离开，无法完成赠送！"}));
    EXPECT_EQ(Sent(), std::vector<std::string>{Present(2002, 8, 1)});
    EXPECT_EQ(dialog.GetPresentUserID(), 2002u);
}

// With a given target (2001) the dialog opens on the present page with that user filled in and
// locked. When none of the prop is held, it falls back to the choosing page.
TEST_F(PropDialogTest, PresentingToAGivenUser) {
    struct Case {
        const char* what;
        uint16_t held;
        int increases;
        _PROP_SALE_OPT step;
        std::vector<std::string> boxes;
        std::vector<std::string> sent;
    } cases[] = {
        {"none held: back to choosing", 0, 0, PROP_SALE_CHOOSE, {}, {}},
        {"one of two", 2, 0, PROP_SALE_PRESENT, {}, {Present(2001, 4, 1)}},
        {"both", 2, 1, PROP_SALE_PRESENT, {}, {Present(2001, 4, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn.sent.clear();
        boxes.clear();
        SetMine(1000, 0);
        // The expiry is a day count stored as a double; 46000.5 becomes the date the painted text
        // checks.
        SetMyProps({{4, c.held, 46000.5}});
        RoomUsers({{2001, "alice"}});
        DlgPropSale dialog(&client, 4, 0, 2001, nullptr, 0);
        Run(dialog,
            {[&](HWND d) {
                 EXPECT_EQ(dialog.GetOpt(), c.step);
                 if (c.step == PROP_SALE_CHOOSE) {
                     EXPECT_TRUE(Visible(d, DlgPropSale::kIdBuy));
                     EndModal(d, IDCANCEL);
                     return;
                 }
                 EXPECT_EQ(Text(d, DlgPropSale::kIdTarget), "alice");
                 EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, DlgPropSale::kIdTarget)));
                 // 46000 days after 1899-12-30: 2025-12-09.
                 EXPECT_TRUE(Shows(Painted(dialog), "【截止日期】2025年12月09日"));
                 // One increase presents 2, the whole holding; none presents 1.
                 for (int i = 0; i < c.increases; ++i) Click(d, DlgPropSale::kIdIncrease);
                 if (c.increases == 1) SnapshotOf(d, "bank_sale_3_present_given.png");
                 Click(d, DlgPropSale::kIdPresent);
             }},
            c.step == PROP_SALE_CHOOSE ? IDCANCEL : IDOK);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Sent(), c.sent);
    }
}

// A count of 3 chosen while buying carries over to presenting unclamped, and is refused only when
// sending, because 2 are held.
TEST_F(PropDialogTest, PresentingMoreThanHeldIsRefused) {
    SetMine(1000, 0);
    SetMyProps({{8, 2, 0}});
    RoomUsers({{2001, "alice"}});
    DlgPropSale dialog(&client, 8, 1, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             // Two increases from 1 give 3.
             for (int i = 0; i < 2; ++i) Click(d, DlgPropSale::kIdIncrease);  // 3 while choosing
             Click(d, DlgPropSale::kIdPresent);
             TypeUtf8(d, DlgPropSale::kIdTarget, "2001");
             PressEnter();
         },
         [&](HWND d) {
             EXPECT_TRUE(conn.sent.empty());
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
    EXPECT_EQ(boxes, std::vector<std::string>{"您所拥有的数量不够赠送！"});
}

// Without a client, Buy ends the modal sale with IDCANCEL and no box. As a modeless dialog, the
// first Buy goes to confirm and the second sends and destroys the window, keeping the end result.
TEST_F(PropDialogTest, WithoutAClientTheSaleEndsCancelledAndModelessEndsDestroyTheWindow) {
    DlgPropSale lone(nullptr, 3, 1, 0, nullptr, 0);
    // Only the first step runs before the dialog ends, yet `Run` expects both steps to have run,
    // so the second click must also happen before the dialog closes.
    Run(lone, {[](HWND d) { Click(d, DlgPropSale::kIdBuy); }, [](HWND d) { Click(d, DlgPropSale::kIdBuy); }}, IDCANCEL);
    EXPECT_TRUE(boxes.empty());

    SetMine(1000, 0);
    AnswerBoxes();
    DlgPropSale dialog(&client, 5, 1, 0, nullptr, 0);
    ASSERT_TRUE(dialog.Create(COD::kTemplateEmptyPopup, nullptr));
    dialog.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    Click(dialog.m_hWnd, DlgPropSale::kIdBuy);
    Click(dialog.m_hWnd, DlgPropSale::kIdBuy);
    // The window is destroyed, so `m_hWnd` is null, while `GetEndResult` and `GetBuyNums` still
    // answer from the object.
    EXPECT_EQ(dialog.m_hWnd, nullptr);  // ended with OK
    EXPECT_EQ(dialog.GetEndResult(), IDOK);
    EXPECT_EQ(dialog.GetBuyNums(), 1u);
    EXPECT_EQ(Sent(), std::vector<std::string>{Buy(5, 1)});
}

// ---- exchange -----------------------------------------------------------------------

TEST_F(PropDialogTest, ExchangeBounds) {
    // The minimum is 10 and the available amount is 30. Empty and 0 ask for an amount; anything
    // below 10 or above 30 reports too few props. Each refused entry leaves the typed text in the
    // box.
    struct Case {
        const char* typed;
        std::vector<std::string> boxes;
        std::string sent;
    } cases[] = {
        {"", {"请输入兑换数量"}, ""},
        {"0", {"请输入兑换数量"}, ""},
        {"9", {"您所拥有的道具不够兑换"}, ""},  // below the minimum
        {"10", {}, Use(8, 10)},
        {"30", {}, Use(8, 30)},                // all available
        {"31", {"您所拥有的道具不够兑换"}, ""},
        {"40000", {"您所拥有的道具不够兑换"}, ""},
        {"9999999999", {"您所拥有的道具不够兑换"}, ""},  // the box takes ten digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        conn.sent.clear();
        boxes.clear();
        // Prop 9 is held 30 times; the trailing comment explains why availability is 30 rather
        // than 35.
        SetMyProps({{8, 5, 0}, {9, 30, 0}});  // display count of 9 is 35, less 8's 5
        DlgPropExchange dialog(&client, 8, 10, nullptr, 0);
        std::vector<std::function<void(HWND)>> steps = {[&](HWND d) {
            EXPECT_EQ(dialog.GetAvailable(), 30u);
            // For the empty case nothing is typed, so Enter meets an empty box.
            if (*c.typed) TypeUtf8(d, DlgPropExchange::kIdAmount, c.typed);
            if (std::string(c.typed) == "10") {
                EXPECT_TRUE(Shows(Painted(dialog), "您现在拥有【玫瑰】数量:30"));
                EXPECT_TRUE(Shows(Painted(dialog), "最低兑换量(10)"));
                SnapshotOf(d, "bank_exchange.png");
            }
            PressEnter();
        }};
        // A second step is added only when nothing should be sent: it checks the typed text is
        // still there, then cancels.
        if (c.sent.empty()) steps.push_back([&](HWND d) {
            EXPECT_EQ(Text(d, DlgPropExchange::kIdAmount), c.typed);
            EndModal(d, IDCANCEL);
        });
        Run(dialog, steps, c.sent.empty() ? IDCANCEL : IDOK);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Sent(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    }
}

// Prop 4 is not exchangeable, so neither Enter nor the exchange button sends anything, although
// the user holds 3.
TEST_F(PropDialogTest, OnlyExchangeablePropsAreExchanged) {
    SetMyProps({{9, 30, 0}, {4, 3, 0}});
    DlgPropExchange dialog(&client, 4, 0, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             TypeUtf8(d, DlgPropExchange::kIdAmount, "2");
             PressEnter();
         },
         [&](HWND d) {
             Click(d, DlgPropExchange::kIdExchange);
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
    EXPECT_TRUE(conn.sent.empty());
}

// ---- loudspeaker --------------------------------------------------------------------

class BugleTest : public PropDialogTest {};

// The 255-byte limit counts code page 936 bytes. A double-byte character that would make 256 is
// refused whole, leaving 254. The mixed case counts 1 + 1 + 2 + 1 = 5.
TEST_F(BugleTest, TypingStopsAt255Bytes) {
    const std::u16string wide = platform::Utf8ToUtf16("喇");  // two bytes in code page 936
    struct Case {
        const char* what;
        std::u16string typed;
        size_t bytes;
    } cases[] = {
        {"255 single bytes", std::u16string(255, u'a'), 255},
        {"the 256th byte is refused", std::u16string(256, u'a'), 255},
        {"a double byte to 255", std::u16string(253, u'a') + wide, 255},
        {"a double byte that would make 256", std::u16string(254, u'a') + wide, 254},
        {"mixed", u"ab" + wide + u"c", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DlgPropBugle dialog(4, nullptr, 0);
        Run(dialog,
            {[&](HWND d) {
                 Type(d, DlgPropBugle::kIdMessage, c.typed);
                 EXPECT_EQ(dialog.GetTypedBytes(), c.bytes);
                 // The remaining count is 255 minus the bytes typed; for example, 5 bytes leaves
                 // 250.
                 const std::string left = "您还可以输入" + std::to_string(255 - c.bytes) + "个字符";
                 EXPECT_TRUE(Shows(Painted(dialog), left));
                 EndModal(d, IDCANCEL);
             }},
            IDCANCEL);
    }
}

// Empty text fails the length check. Text with only one of '<' or '>' passes, while text
// containing both is refused with a box.
TEST_F(BugleTest, SendingChecksLengthAndAngleBrackets) {
    struct Case {
        const char* typed;
        std::vector<std::string> boxes;
        bool sent;
    } cases[] = {
        {"", {"字数请控制在[1-255]字节内!"}, false},
        {"hello <b", {}, true},
        {"a > b", {}, true},
        {"<b>hi</b>", {"您的发言中带有非法字符'<>'！无法发送！"}, false},
        {"大家好", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        DlgPropBugle dialog(4, nullptr, 0);
        std::vector<std::function<void(HWND)>> steps = {[&](HWND d) {
            if (*c.typed) TypeUtf8(d, DlgPropBugle::kIdMessage, c.typed);
            if (std::string(c.typed) == "大家好") SnapshotOf(d, "bank_bugle.png");
            PressEnter();
        }};
        if (!c.sent) steps.push_back([](HWND d) { EndModal(d, IDCANCEL); });
        Run(dialog, steps, c.sent ? IDOK : IDCANCEL);
        EXPECT_EQ(boxes, c.boxes);
        if (c.sent) {
            // The stored message is in code page 936; converted back to UTF-8, it must match what
            // was typed.
            EXPECT_EQ(platform::GbkToUtf8(dialog.GetBugleMessage()), c.typed);
        }
    }
}

// Puts "abc" on the clipboard (8 bytes: three UTF-16 units and a NUL), then pastes both with
// Ctrl+V and with a direct WM_PASTE. Neither adds a byte.
TEST_F(BugleTest, PastingIsSwallowed) {
    DlgPropBugle dialog(1, nullptr, 0);
    Run(dialog,
        {[&](HWND d) {
             ASSERT_TRUE(OpenClipboard(d));
             EmptyClipboard();
             HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
             std::memcpy(GlobalLock(block), u"abc", 8);
             GlobalUnlock(block);
             SetClipboardData(CF_UNICODETEXT, block);
             CloseClipboard();
             ClickChild(d, DlgPropBugle::kIdMessage);
             platform::PumpMessages();
             platform::InjectKey(VK_CONTROL, true);
             testsupport::PressKey('V');
             platform::InjectKey(VK_CONTROL, false);
             platform::PumpMessages();
             // WM_PASTE is sent straight to the edit box, so a paste is covered even when it does
             // not come from the keyboard.
             SendMessageW(GetDlgItem(d, DlgPropBugle::kIdMessage), WM_PASTE, 0, 0);
             EXPECT_EQ(dialog.GetTypedBytes(), 0u);
             EndModal(d, IDCANCEL);
         }},
        IDCANCEL);
}

}  // namespace
