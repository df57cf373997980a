// The room's service dialogs under test: a game-server client fed through
// HandleMessage over the recording connection (requests are read back as
// bytes), my own record's balances and props as the server gives them, the
// dialogs run modally (steps on idle turns of their loop) or modeless
// (pumped), their message boxes answered and recorded, and web pages
// recorded instead of opened.
#pragma once

#include "../login/DialogTestSupport.h"
#include "../../NetCore2/gameserver/GameFixture.h"

#include "RoomServiceDialog.h"
#include "UserTableLock.h"

#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"
#include "support/TestWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace banktest {

using namespace halltest;
using vpeer::Body;
using vpeer::Bytes;
using vpeer::Msg;

// A prop-client request as the client sends it (ordinal bit set), in hex.
inline std::string Request(uint8_t id, const Body& body) { return vpeer::Hex(Msg(8, id, body.get(), -1, true)); }

class BankTest : public HallDialogTest {
protected:
    BankTest() : client(&conn, 4) { client.SetEventSink(&sink); }

    void SetUp() override {
        HallDialogTest::SetUp();
        fs::copy(fs::path(HALL_INSTALL_DIR) / "Hall", "Hall", fs::copy_options::recursive);
        vpeer::ServerInfoBody info;
        info.moneyName = Gbk("银子");
        info.moneyUnit = Gbk("两");
        ASSERT_EQ(Feed(Msg(4, 106, info.Pack(true))), 0);
        ASSERT_EQ(Feed(Msg(4, 16, Bytes{})), 0);  // login accepted
        roomservice::SetWebPageOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        roomservice::SetWebPageOpener(nullptr);
        HallDialogTest::TearDown();
    }

    int32_t Feed(const Bytes& m) {
        return client.HandleMessage(const_cast<uint8_t*>(m.data()), static_cast<int>(m.size()), nullptr, &conn);
    }
    // My balances, status flags and member code, as the user table holds them.
    void SetMine(int32_t money, int32_t bank, uint8_t flags = 8, uint8_t member = 0) {
        UserTableLock lock(&client);
        NetCore2::GS_MyData& me = client.GetMyData();
        me.nMoney = money;
        me.nBankMoney = bank;
        me.byFlags = flags;
        me.byBase51 = member;
    }
    // My props, as the server's prop list message (id, count, expiry date).
    struct Held {
        uint16_t id;
        uint16_t count;
        double expiry;
    };
    void SetMyProps(std::initializer_list<Held> held) {
        Body b;
        for (const Held& h : held) {
            uint64_t bits = 0;
            std::memcpy(&bits, &h.expiry, 8);
            b.u16(h.id).u16(h.count).u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
        }
        ASSERT_EQ(Feed(Msg(8, 2, b)), 0);
    }
    // Users of the room's table (the server's user list).
    void RoomUsers(std::initializer_list<std::pair<uint32_t, const char*>> users) {
        Body b;
        for (const auto& u : users) {
            vpeer::UserRec rec;
            rec.id = u.first;
            rec.nick = u.second;
            b.bytes(rec.Pack(true));
        }
        ASSERT_EQ(Feed(Msg(4, 56, b)), 0);
    }
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const auto& s : conn.sent) out.push_back(vpeer::Hex(s.msg));
        return out;
    }

    // Message boxes are answered with OK and their texts kept (UTF-8).
    bool AnswerBox(HWND modal) {
        auto* box = dynamic_cast<COD::CODBBMsg*>(CWnd::FromHandlePermanent(modal));
        if (!box) return false;
        boxes.push_back(platform::GbkToUtf8(box->FormatText()));
        box->EndDialog(1);
        return true;
    }
    // Runs `dialog` modally, one step per idle turn; boxes answered.
    void Run(CDialog& dialog, std::vector<std::function<void(HWND)>> steps, INT_PTR expected) {
        size_t next = 0;
        int idle = 0;
        platform::SetModalHook([&](HWND modal) {
            if (modal != dialog.m_hWnd) {
                AnswerBox(modal);
                return;
            }
            if (next < steps.size()) {
                steps[next++](modal);
            } else if (++idle > 50) {
                EndModal(modal, -5);
            }
        });
        EXPECT_EQ(dialog.DoModal(), expected);
        EXPECT_EQ(next, steps.size());
        platform::SetModalHook(nullptr);
    }
    // For modeless dialogs: boxes answered while pumping.
    void AnswerBoxes() {
        platform::SetModalHook([this](HWND modal) { AnswerBox(modal); });
    }
    static void Click(HWND dialog, int id) {
        ClickChild(dialog, id);
        platform::PumpMessages();
    }
    // Clicks into a box and types `text`.
    static void Type(HWND dialog, int id, const std::u16string& text) {
        platform::PumpMessages();  // what a closed message box left (activation) first
        ClickChild(dialog, id);
        platform::PumpMessages();
        platform::InjectText(text);
        platform::PumpMessages();
    }
    static void TypeUtf8(HWND dialog, int id, const char* text) { Type(dialog, id, platform::Utf8ToUtf16(text)); }
    // Enter goes through the dialog's own loop (which gives the dialog its
    // keys first): press it last in a step, look at the result in the next.
    static void PressEnter() {
        testsupport::PressKey(VK_RETURN);
    }
    static bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
    static std::string Text(HWND dialog, int id) { return platform::GbkToUtf8(ItemText(dialog, id)); }
    // The painted texts of a dialog, in UTF-8.
    template <class Dialog>
    static std::vector<std::string> Painted(const Dialog& dialog) {
        std::vector<std::string> out;
        for (const roomservice::PaintedText& t : dialog.PaintedTexts()) out.push_back(platform::GbkToUtf8(t.text));
        return out;
    }
    static bool Shows(const std::vector<std::string>& texts, const std::string& text) {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
    void SnapshotOf(HWND dialog, const std::string& name) {
        EXPECT_TRUE(platform::SnapshotWindowPng(dialog, Snapshot(name))) << name;
    }

    vpeer::FakeConnection conn;
    vpeer::RecordingSink sink;
    vpeer::ModuleClient client;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
};

}  // namespace banktest
