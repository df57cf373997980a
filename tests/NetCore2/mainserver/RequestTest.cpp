// Every main-server request as bytes, written here from the layouts, and the
// refusals of arguments that do not fit their fields.
#include "Fakes.h"
#include "TestDir.h"
#include "Wire.h"

#include "MainServerClient.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <functional>
#include <string>

using namespace NetCore2;
using vpeer::Body;
using vpeer::Bytes;

namespace {

// Expected requests are built like the client's: the main and assistant ids, the body, and the -1
// and true arguments.
Bytes Req(uint8_t mainId, uint8_t assistant, const Body& b) { return vpeer::Msg(mainId, assistant, b.get(), -1, true); }

// MD5 of the text as 32 upper-case hex digits, computed with OpenSSL; the reference for Encode and
// for NetBar_Login's password field.
std::string UpperMd5(const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned char c = d[i];
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// The client has no window (null, message 0) and sends through a FakeConnection, so each request
// shows up in conn.sent and nothing goes out on a network.
class Requests : public vpeer::InTempDir {
protected:
    Requests() : client(nullptr, 0, &conn) {}
    vpeer::FakeConnection conn;
    MainServerClient client;
};

// Each case makes one call and expects ZOK and exactly one message; the bytes are compared as hex,
// so a mismatch prints readable bytes.
TEST_F(Requests, EachRequestAsItsLayoutGivesIt) {
    struct Case {
        const char* what;
        std::function<int32_t(MainServerClient&)> call;
        Bytes expect;
    };
    // A token is appended only when it has exactly 8 characters, and the u16 after the lengths is
    // then 2 instead of 1; in the numbered registration, 6 << 1 | 1 packs the account length 6
    // with the final true; ReleaseBind sends an empty machine code and 0 where AccountBind sends
    // 1.
    const std::string eight = "12345678";
    const Case cases[] = {
        {"CheckVer", [](MainServerClient& c) { c.SetVer(709180); return c.CheckVer(); },
         Req(3, 5, Body().u32(3).u32(709180))},
        {"CheckGameVer", [](MainServerClient& c) { return c.CheckGameVer(0x10008F, 7); },
         Req(3, 5, Body().u32(0x10008F).u32(7))},
        {"RequestGameServer", [](MainServerClient& c) { return c.RequestGameServer(0xBEEF); },
         Req(3, 6, Body().u32(0xBEEF))},
        {"RequestGameServerUsers", [](MainServerClient& c) { return c.RequestGameServerUsers(); }, Req(3, 7, Body())},
        {"AddFriend", [](MainServerClient& c) { return c.AddFriend(0x01020304); }, Req(3, 30, Body().u32(0x01020304))},
        {"DelFriend", [](MainServerClient& c) { return c.DelFriend(5); }, Req(3, 31, Body().u32(5))},
        {"AddEnemy", [](MainServerClient& c) { return c.AddEnemy(6); }, Req(3, 32, Body().u32(6))},
        {"DelEnemy", [](MainServerClient& c) { return c.DelEnemy(7); }, Req(3, 33, Body().u32(7))},
        {"Login with an 8-character token",
         [&](MainServerClient& c) { return c.Login_nonencode("MACHINE", "acc", "secret", eight.c_str(), 0x0102); },
         Req(3, 31, Body().field("MACHINE", 33).u16(0x0102).u8(3).u8(6).u16(2).raw("accsecret12345678").u8(0).u8(0))},
        {"Login with a 7-character token",
         [](MainServerClient& c) { return c.Login_nonencode("M", "acc", "pw", "1234567", 1); },
         Req(3, 31, Body().field("M", 33).u16(1).u8(3).u8(2).u16(1).raw("accpw").u8(0).u8(0))},
        {"Login with a 9-character token",
         [](MainServerClient& c) { return c.Login_nonencode("M", "acc", "pw", "123456789", 1); },
         Req(3, 31, Body().field("M", 33).u16(1).u8(3).u8(2).u16(1).raw("accpw").u8(0).u8(0))},
        {"Login without a token", [](MainServerClient& c) { return c.Login_nonencode("M", "a", "", nullptr, 9); },
         Req(3, 31, Body().field("M", 33).u16(9).u8(1).u8(0).u16(1).raw("a").u8(0).u8(0))},
        {"NetBar_Login", [](MainServerClient& c) { return c.NetBar_Login(4, "acc", "pass"); },
         Req(3, 8, Body().u16(4).u32(0).field(UpperMd5("pass"), 33).z("acc"))},
        {"NetBar_Login_nonencode", [](MainServerClient& c) { return c.NetBar_Login_nonencode(4, "acc", "pass"); },
         Req(3, 8, Body().u16(4).u32(0).field("pass", 33).z("acc"))},
        {"Reg_nonencode by number",
         [](MainServerClient& c) { return c.Reg_nonencode(0x0A0B0C0D, "newacc", "pw", 3, true); },
         Req(3, 12, Body().u32(0x0A0B0C0D).u8(3).u8(6 << 1 | 1).raw("newaccpw").u8(0))},
        {"SendGMData", [](MainServerClient& c) { return c.SendGMData("abc", 3); },
         Req(3, 13, Body().field("abc", 400).u32(3))},
        {"AccountBind", [](MainServerClient& c) { return c.AccountBind(77, "pw", "MACHINECODE"); },
         Req(3, 14, Body().field("MACHINECODE", 33).u32(77).field("pw", 33).u8(1).u32(0))},
        {"ReleaseBind", [](MainServerClient& c) { return c.ReleaseBind(77, "pw"); },
         Req(3, 14, Body().field("", 33).u32(77).field("pw", 33).u8(0).u32(0))},
        {"game-master request", [](MainServerClient& c) { c.SendMsg_Request(); return 0; }, Req(5, 48, Body())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn.sent.clear();
        EXPECT_EQ(ZOK, c.call(client));
        ASSERT_EQ(1u, conn.sent.size());
        EXPECT_EQ(vpeer::Hex(c.expect), vpeer::Hex(conn.sent[0].msg));
    }
}

TEST_F(Requests, ArgumentsThatDoNotFitAreRefusedAndNothingIsSent) {
    // Strings one past the limits the cases below test: 33 characters for account, machine code
    // and short passwords, 256 for the login password.
    const std::string acc33(33, 'a'), pw33(33, 'p'), pw256(256, 'p'), mc33(33, 'm');
    struct Case {
        const char* what;
        std::function<int32_t(MainServerClient&)> call;
    };
    const Case cases[] = {
        {"login account of 33", [&](MainServerClient& c) { return c.Login_nonencode("M", acc33.c_str(), "p", "", 1); }},
        {"login password of 256", [&](MainServerClient& c) { return c.Login_nonencode("M", "a", pw256.c_str(), "", 1); }},
        {"login machine code of 33", [&](MainServerClient& c) { return c.Login_nonencode(mc33.c_str(), "a", "p", "", 1); }},
        {"net-bar password of 33", [&](MainServerClient& c) { return c.NetBar_Login_nonencode(1, "a", pw33.c_str()); }},
        {"net-bar account of 33", [&](MainServerClient& c) { return c.NetBar_Login(1, acc33.c_str(), "p"); }},
        {"registration account of 33", [&](MainServerClient& c) { return c.Reg_nonencode(1, acc33.c_str(), "p", 0, false); }},
        {"GM data of 401", [](MainServerClient& c) {
             // Static, so the 401 bytes are zero-filled storage that outlives the call.
             static char data[401];
             return c.SendGMData(data, 401);
         }},
        {"GM data of -1", [](MainServerClient& c) { return c.SendGMData("x", -1); }},
        {"bind password of 33", [&](MainServerClient& c) { return c.AccountBind(1, pw33.c_str(), "MC"); }},
        {"bind with user id 0", [](MainServerClient& c) { return c.AccountBind(0, "p", "MC"); }},
        {"bind with an empty machine code", [](MainServerClient& c) { return c.AccountBind(1, "p", ""); }},
        {"release with user id 0", [](MainServerClient& c) { return c.ReleaseBind(0, "p"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VARNICK_E_INVALIDARG, c.call(client));
    }
    // Every refusal happens before anything is written to the connection.
    EXPECT_TRUE(conn.sent.empty());
    // The 33-character password passed to a refused call must not show up in the log.
    EXPECT_EQ(std::string::npos, Log().find(pw33));  // passwords never reach the log
}

TEST_F(Requests, EncodeIsUpperCaseMd5) {
    // Encode writes 32 hex digits and a terminating zero, so 33 bytes are needed.
    char out[33];
    for (const char* text : {"", "abc", "password123"}) {
        MainServerClient::Encode(out, text);
        EXPECT_EQ(UpperMd5(text), out);
    }
    // The engine digest covers the first (length mod 256) bytes.
    std::string longer(300, 'q');
    MainServerClient::Encode(out, longer.c_str());
    // 300 mod 256 is 44, so the digest of 300 'q' equals that of the first 44.
    EXPECT_EQ(UpperMd5(std::string(44, 'q')), out);
}

// A registration record with every text at its limit.
UserRegData FullRecord() {
    UserRegData d;
    // Zeroing first gives every text a terminator just after the characters written below.
    std::memset(&d, 0, sizeof d);
    d.byFlag0 = 1;
    d.byFlag1 = 1;
    d.wValue2 = 0x1ABC;
    d.byValue4 = 0x15;
    d.byValue5 = 0x0A;
    d.byValue6 = 0x77;
    auto put = [](char* f, int n, char c) { std::memset(f, c, static_cast<size_t>(n)); };
    // Each text is filled to the limit the packing test expects, for example 31 for text 1, whose
    // length has 5 bits.
    put(d.szText1, 31, 'a');
    put(d.szText2, 32, 'b');
    put(d.szText3, 40, 'c');
    put(d.szText4, 19, 'd');
    put(d.szText5, 10, 'e');
    put(d.szText6, 32, 'f');
    put(d.szText7, 11, 'g');
    put(d.szText8, 8, 'h');
    put(d.szText9, 20, 'i');
    put(d.szText10, 32, 'j');
    put(d.szText11, 14, 'k');
    put(d.szText12, 16, 'l');
    put(d.szText13, 16, 'm');
    put(d.szText14, 60, 'n');
    put(d.szText15, 6, 'o');
    return d;
}

TEST_F(Requests, RegistrationRecordIsPackedIntoBitFields) {
    UserRegData d = FullRecord();
    ASSERT_EQ(ZOK, client.Reg_nonencode(d));
    ASSERT_EQ(1u, conn.sent.size());
    // bits: 1 | 1<<1 | 0x1ABC<<2 | 0x15<<15 | 0xA<<20, top byte replaced by byte 6.
    uint32_t bits = 1u | 2u | (0x1ABCu << 2) | (0x15u << 15) | (0xAu << 20);
    // 1 | 2 | 0x6AF0 | 0xA8000 | 0xA00000 is 0xAAEAF3; keeping the low 24 bits and putting 0x77 in
    // the top byte gives 0x77AAEAF3.
    bits = (bits & 0x00FFFFFFu) | (0x77u << 24);
    std::string texts = std::string(31, 'a') + std::string(32, 'b') + std::string(40, 'c') + std::string(19, 'd') +
                        std::string(10, 'e') + std::string(32, 'f') + std::string(11, 'g') + std::string(8, 'h') +
                        std::string(20, 'i') + std::string(32, 'j') + std::string(14, 'k') + std::string(16, 'l') +
                        std::string(16, 'm') + std::string(60, 'n') + std::string(6, 'o');
    Body b;
    // Lengths packed into bit fields: 31 | 40 << 5 | 19 << 11 is 40223, and 8 | 14 << 4 fills one
    // byte.
    b.u32(bits).u16(31 | 40 << 5 | 19 << 11).u16(10 | 20 << 6).u16(32).u8(8 | 14 << 4).u16(16 | 16 << 5 | 60 << 10);
    b.raw(texts).u8(0);
    EXPECT_EQ(vpeer::Hex(Req(3, 2, b)), vpeer::Hex(conn.sent[0].msg));
    // 4-byte header, 4 bytes of bits, 9 bytes of packed lengths and the final zero make 18; the
    // texts add 347, so 365 bytes in all.
    EXPECT_EQ(18 + texts.size(), conn.sent[0].msg.size());
}

// Each case spoils one text of a record that is valid on its own: one over its limit, one shorter
// than its full length, or one missing its terminator.
TEST_F(Requests, RegistrationRecordsBreakingARuleAreNotSent) {
    struct Case {
        const char* what;
        std::function<void(UserRegData&)> spoil;
    } cases[] = {
        {"text 1 of 32 (its length has 5 bits)", [](UserRegData& d) { std::memset(d.szText1, 'a', 32); }},
        {"text 2 of 31", [](UserRegData& d) { d.szText2[31] = 0; }},
        {"text 7 of 10", [](UserRegData& d) { d.szText7[10] = 0; }},
        {"text 15 without terminator", [](UserRegData& d) { d.szText15[6] = 'x'; }},
        {"text 14 of 61", [](UserRegData& d) { std::memset(d.szText14, 'n', 61); }},
        {"texts of 372 together", [](UserRegData& d) { std::memset(d.szText5, 'e', 40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserRegData d = FullRecord();
        c.spoil(d);
        // Every spoiled record is refused, and the check after the loop confirms that none was
        // sent.
        EXPECT_EQ(VARNICK_E_INVALIDARG, client.Reg_nonencode(d));
    }
    EXPECT_TRUE(conn.sent.empty());
}

TEST_F(Requests, TheAccountOfTheLastLoginGoesIntoTheUserData) {
    ASSERT_EQ(ZOK, client.Login_nonencode("M", "first", "p", "", 1));
    ASSERT_EQ(ZOK, client.Reg_nonencode(2, "second", "p", 0, false));
    // A first-form user data with no account of its own: user id 3, 19 more head bytes, then zero
    // friends, zero enemies and two empty texts.
    Bytes m = vpeer::Msg(3, 16, Body().u32(3).fill(19).u8(0).u8(0).u8(0).u8(0));
    ASSERT_EQ(0, client.HandleMessage(m.data(), static_cast<int>(m.size()), nullptr, nullptr));
    // The registration came after the login, so its account "second" and its value 2 are what the
    // user data takes.
    EXPECT_STREQ("second", client.GetMyBaseData().szAccount);
    EXPECT_EQ(2, client.GetMyBaseData().wLoginNumber);
}

}  // namespace
