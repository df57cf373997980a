// The IP address control typed into by injected keys: fields move on by
// '.' or a third digit, go back by Backspace, and keep within 0-255.
#include "ControlTestSupport.h"

#include "platform/classlib/ClassLib.h"

namespace {

class IpTest : public ctltest::ControlTest {
protected:
    HWND Make() {
        HWND hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, u"SysIPAddress32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10,
                                    160, 24, m_host, reinterpret_cast<HMENU>(static_cast<intptr_t>(70)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    static std::pair<int, DWORD> Address(HWND ip) {
        DWORD address = 0xDEADBEEF;
        const int filled = static_cast<int>(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
        return {filled, address};
    }
};

TEST_F(IpTest, TypedAddresses) {
    struct Case {
        std::u16string typed;
        int filled;
        DWORD address;
    };
    const Case cases[] = {
        {u"192.168.1.300", 4, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 255))},
        {u"10.0.0.1", 4, static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 1))},
        {u"127001", 2, static_cast<DWORD>(MAKEIPADDRESS(127, 1, 0, 0))},    // a third digit moves on
        {u"1..2", 2, static_cast<DWORD>(MAKEIPADDRESS(1, 2, 0, 0))},        // '.' in an empty field does nothing
        {u"999888", 2, static_cast<DWORD>(MAKEIPADDRESS(255, 255, 0, 0))},  // above 255 becomes 255
        {u"a1b.-2x", 2, static_cast<DWORD>(MAKEIPADDRESS(1, 2, 0, 0))},     // only digits are typed
        {u"1.2.3.4.5.6", 4, static_cast<DWORD>(MAKEIPADDRESS(1, 2, 3, 255))},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        HWND ip = Make();
        SetFocus(ip);
        Type(c.typed);
        const auto [filled, address] = Address(ip);
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(SendMessageW(ip, IPM_ISBLANK, 0, 0) != 0, c.filled == 0);
        DestroyWindow(ip);
    }
}

TEST_F(IpTest, BackspaceGoesBackAcrossFields) {
    HWND ip = Make();
    SetFocus(ip);
    Type(u"192.168.");
    Key(VK_BACK);  // empty third field: back to the end of the second
    Key(VK_BACK);  // removes its last digit
    Type(u"9.5");
    EXPECT_EQ(Address(ip), (std::pair<int, DWORD>{3, static_cast<DWORD>(MAKEIPADDRESS(192, 169, 5, 0))}));
    // Home goes to the first field's start; Delete takes the digit after the caret.
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(Address(ip).second, static_cast<DWORD>(MAKEIPADDRESS(92, 169, 5, 0)));
}

TEST_F(IpTest, ProgramAccessAndText) {
    HWND ip = Make();
    SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(172, 16, 254, 3));
    EXPECT_EQ(Address(ip), (std::pair<int, DWORD>{4, static_cast<DWORD>(MAKEIPADDRESS(172, 16, 254, 3))}));
    WCHAR text[32] = {};
    GetWindowTextW(ip, text, 32);
    EXPECT_EQ(std::u16string(text), u"172.16.254.3");
    SendMessageW(ip, IPM_CLEARADDRESS, 0, 0);
    EXPECT_NE(SendMessageW(ip, IPM_ISBLANK, 0, 0), 0);
    EXPECT_EQ(Address(ip).first, 0);
    SetWindowTextW(ip, u"8.8.300");
    EXPECT_EQ(Address(ip), (std::pair<int, DWORD>{3, static_cast<DWORD>(MAKEIPADDRESS(8, 8, 255, 0))}));
    // A narrower range for one field.
    EXPECT_TRUE(SendMessageW(ip, IPM_SETRANGE, 0, MAKEIPRANGE(1, 223)));
    SendMessageW(ip, IPM_SETFOCUS, 0, 0);
    Type(u"250");
    EXPECT_EQ(FIRST_IPADDRESS(Address(ip).second), 223u);
    EXPECT_FALSE(SendMessageW(ip, IPM_SETRANGE, 4, MAKEIPRANGE(1, 2)));

    CWnd host;
    host.Attach(m_host);
    CIPAddressCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 170, 74), &host, 71));
    ctrl.SetAddress(192, 168, 0, 1);
    BYTE b[4] = {};
    EXPECT_EQ(ctrl.GetAddress(b[0], b[1], b[2], b[3]), 4);
    EXPECT_EQ(b[3], 1);
    ctrl.SetFocus();
    Snapshot(m_host, "ipaddress.png");
    host.Detach();
}

}  // namespace
