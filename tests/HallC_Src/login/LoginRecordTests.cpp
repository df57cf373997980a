// The login record's layout and checks, the proxy-type mapping and the
// on-screen keyboard's cells.
#include "DlgLogin.h"
#include "LoginAccountInfo.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Expected texts are converted to code page 936 bytes, the form the login code stores and
// compares.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The offsets pin a fixed byte layout. Account, password, token, proxy user and proxy password
// take 48 bytes each (52-4, 100-52, 148-100, 208-160, 256-208).
TEST(LoginRecordTest, FieldsSitWhereTheFrameAndModulesReadThem) {
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, server), 0u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, account), 4u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, password), 52u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, token), 100u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, useProxy), 148u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, proxyIp), 152u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, proxyPort), 156u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, proxyUser), 160u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, proxyPassword), 208u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, socksType), 256u);
    EXPECT_EQ(offsetof(_LOGIN_ACCOUNT_INFO, loginReply), 260u);
    // A default record must be zero in every byte, padding included.
    _LOGIN_ACCOUNT_INFO record;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// 1 to 47 characters leave a terminator in the 48-byte field, 48 fill it with none, and 0 is
// empty; only the first case is valid.
TEST(LoginRecordTest, ValidOnlyWithTerminatedAccountAndPassword) {
    struct Case {
        size_t account, password;
        bool valid;
    } cases[] = {{1, 1, true}, {47, 47, true}, {0, 5, false}, {5, 0, false}, {48, 5, false}, {5, 48, false}};
    for (const Case& c : cases) {
        _LOGIN_ACCOUNT_INFO record;
        std::memset(record.account, 'a', c.account);
        std::memset(record.password, 'p', c.password);
        EXPECT_EQ(record.IsValid(), c.valid) << c.account << " " << c.password;
    }
    _LOGIN_ACCOUNT_INFO record;
    // An empty proxy field reads as null, not as an empty string.
    EXPECT_EQ(record.GetProxyUser(), nullptr);
    EXPECT_EQ(record.GetProxyPassword(), nullptr);
    std::strcpy(record.proxyUser, "u");
    std::strcpy(record.proxyPassword, "p");
    EXPECT_STREQ(record.GetProxyUser(), "u");
    EXPECT_STREQ(record.GetProxyPassword(), "p");
}

// Combo indexes 0-3 map to types 0, 4, 3, 2. Unknown indexes give type 0, unknown types give index
// 0, and text past the last row is null.
TEST(LoginRecordTest, ProxyTypesMapBothWays) {
    const struct {
        int index;
        uint32 type;
        const char* text;
    } rows[] = {{0, 0, "不使用代理"}, {1, 4, "使用浏览器设置"}, {2, 3, "使用HTTP代理"}, {3, 2, "使用SOCK5代理"}};
    for (const auto& r : rows) {
        EXPECT_EQ(TransIDToProxyType(r.index), r.type);
        EXPECT_EQ(TransProxyTypeToID(r.type), r.index);
        EXPECT_EQ(ProxyTypeText(r.index), Gbk(r.text));
    }
    EXPECT_EQ(TransIDToProxyType(4), 0u);
    EXPECT_EQ(TransIDToProxyType(-1), 0u);
    EXPECT_EQ(TransProxyTypeToID(1), 0);
    EXPECT_EQ(TransProxyTypeToID(5), 0);
    EXPECT_EQ(ProxyTypeText(4), nullptr);
}

// The result is "" on success, or else the first refusal in the order account, password, token,
// server. Limits count bytes, not characters, and with 3 passed, server 3 passes while 4 and -1
// fail.
TEST(LoginRecordTest, ChecksInOrderAndStopsAtTheFirstRefusal) {
    const std::string name = Gbk("姓名不能为空"), pass = Gbk("密码不能为空"), token = Gbk("您的密保号格式无效"),
                      server = Gbk("您选择的前台服务器无效");
    // "张" is two bytes in code page 936: 23 of them and one letter make 47.
    std::string wide47;
    // 23 two-byte characters make 46 bytes; the added "a" makes 47, and "ab" makes 48.
    for (int i = 0; i < 23; ++i) wide47 += Gbk("张");
    struct Case {
        const char* what;
        std::string account, password, token;
        int server;
        std::string refusal;
    } cases[] = {
        {"plain", "alice", "pw", "", 0, ""},
        {"47-byte account", std::string(47, 'a'), "pw", "", 0, ""},
        {"48-byte account", std::string(48, 'a'), "pw", "", 0, name},
        {"two-byte characters, 47 bytes", wide47 + "a", "pw", "", 0, ""},
        {"two-byte characters, 48 bytes", wide47 + "ab", "pw", "", 0, name},
        {"empty account", "", "pw", "", 0, name},
        {"47-byte password", "a", std::string(47, 'p'), "", 0, ""},
        {"48-byte password", "a", std::string(48, 'p'), "", 0, pass},
        {"empty password", "a", "", "", 0, pass},
        {"token of 8", "a", "p", "12345678", 0, ""},
        {"token of 7", "a", "p", "1234567", 0, token},
        {"token of 9", "a", "p", "123456789", 0, token},
        {"the last server", "a", "p", "", 3, ""},
        {"past the last server", "a", "p", "", 4, server},
        {"no server chosen", "a", "p", "", -1, server},
    };
    for (const Case& c : cases) {
        LoginForm form;
        form.account = c.account;
        form.password = c.password;
        form.token = c.token;
        form.server = c.server;
        _LOGIN_ACCOUNT_INFO record;
        // On success every field lands in the record and the record passes IsValid.
        EXPECT_EQ(CheckLoginForm(form, 3, record), c.refusal) << c.what;
        if (c.refusal.empty()) {
            EXPECT_EQ(std::string(record.account), c.account) << c.what;
            EXPECT_EQ(std::string(record.password), c.password) << c.what;
            EXPECT_EQ(std::string(record.token), c.token) << c.what;
            EXPECT_EQ(int(record.server), c.server) << c.what;
            EXPECT_TRUE(record.IsValid()) << c.what;
        }
    }
    // What passed before the refusal stays in the record.
    LoginForm form;
    form.account = "kept";
    _LOGIN_ACCOUNT_INFO record;
    // The account passes and is stored before the empty password is refused, so a refused check
    // can leave a partly filled record.
    EXPECT_EQ(CheckLoginForm(form, 3, record), pass);
    EXPECT_STREQ(record.account, "kept");
}

// A proxy is used only for a chosen type with a usable address: browser settings need none, while
// the others need an IP and a port of 1-65535. socksType follows the index even when the proxy is
// not used, and a parsed port is stored even without an IP.
TEST(LoginRecordTest, ProxyChoices) {
    constexpr uint32 kIp = 0x7F000001;
    struct Case {
        const char* what;
        int index;
        uint32 ip;
        std::string port;
        uint32 useProxy, socksType, recordPort;
    } cases[] = {
        {"none", 0, kIp, "1080", 0, 0, 0},
        {"no selection", -1, kIp, "1080", 0, 0, 0},
        {"browser settings without address", 1, 0, "", 1, 4, 0},
        {"HTTP", 2, kIp, "8080", 1, 3, 8080},
        {"HTTP with port 0", 2, kIp, "0", 0, 3, 0},
        {"HTTP without address", 2, 0, "8080", 0, 3, 8080},
        {"SOCKS5", 3, kIp, "1080", 1, 2, 1080},
        {"SOCKS5, port not a number", 3, kIp, "10x", 0, 2, 0},
        {"SOCKS5, port out of range", 3, kIp, "70000", 0, 2, 0},
    };
    for (const Case& c : cases) {
        LoginForm form;
        form.account = "a";
        form.password = "p";
        form.proxyIndex = c.index;
        form.proxyIp = c.ip;
        form.proxyPort = c.port;
        _LOGIN_ACCOUNT_INFO record;
        ASSERT_EQ(CheckLoginForm(form, 0, record), "") << c.what;
        EXPECT_EQ(record.useProxy, c.useProxy) << c.what;
        EXPECT_EQ(record.socksType, c.socksType) << c.what;
        EXPECT_EQ(record.proxyPort, c.recordPort) << c.what;
        // With no proxy type chosen, the test leaves the record's IP unchecked.
        if (c.index > 0) {
            EXPECT_EQ(record.proxyIp, c.ip) << c.what;
        }
    }
    // Proxy user and password are taken at 1-47 bytes; other lengths keep
    // what the record held.
    LoginForm form;
    form.account = "a";
    form.password = "p";
    form.proxyIndex = 3;
    form.proxyIp = kIp;
    form.proxyPort = "1080";
    form.proxyUser = "user";
    form.proxyPassword = "secret";
    _LOGIN_ACCOUNT_INFO record;
    ASSERT_EQ(CheckLoginForm(form, 0, record), "");
    EXPECT_STREQ(record.proxyUser, "user");
    EXPECT_STREQ(record.proxyPassword, "secret");
    // A 48-byte user and an empty password are both out of range, so the previous values stay.
    form.proxyUser = std::string(48, 'u');
    form.proxyPassword = "";
    ASSERT_EQ(CheckLoginForm(form, 0, record), "");
    EXPECT_STREQ(record.proxyUser, "user");
    EXPECT_STREQ(record.proxyPassword, "secret");
}

// Cell n sits in row n/15 and column n%15 of 19-pixel cells: cell 16 gives (19, 19, 38, 38). Cells
// 13-14 share the wide Delete key, and 44 and 58-59 all highlight the Login key's rectangle in the
// fourth row. Cells out of range give Nothing and an empty rectangle.
TEST(SoftKeyboardTest, CellsTypeDeleteOrLogIn) {
    struct Case {
        int cell;
        SoftKey::Kind kind;
        char character;
        CRect highlight;
    } cases[] = {
        {0, SoftKey::Type, '~', CRect(0, 0, 19, 19)},
        {12, SoftKey::Type, '+', CRect(228, 0, 247, 19)},
        {13, SoftKey::Delete, 0, CRect(247, 0, 285, 19)},
        {14, SoftKey::Delete, 0, CRect(247, 0, 285, 19)},
        {15, SoftKey::Type, '`', CRect(0, 19, 19, 38)},
        {16, SoftKey::Type, '1', CRect(19, 19, 38, 38)},
        {28, SoftKey::Nothing, 0, CRect(247, 19, 285, 38)},
        {29, SoftKey::Nothing, 0, CRect(247, 19, 285, 38)},
        {30, SoftKey::Type, 'u', CRect(0, 38, 19, 57)},
        {43, SoftKey::Type, ']', CRect(247, 38, 266, 57)},
        {44, SoftKey::Login, 0, CRect(247, 57, 285, 76)},
        {54, SoftKey::Type, ':', CRect(171, 57, 190, 76)},
        {55, SoftKey::Type, '"', CRect(190, 57, 209, 76)},
        {56, SoftKey::Type, ';', CRect(209, 57, 228, 76)},
        {57, SoftKey::Type, '\'', CRect(228, 57, 247, 76)},
        {58, SoftKey::Login, 0, CRect(247, 57, 285, 76)},
        {59, SoftKey::Login, 0, CRect(247, 57, 285, 76)},
        {60, SoftKey::Type, 'n', CRect(0, 76, 19, 95)},
        {73, SoftKey::Type, '/', CRect(247, 76, 266, 95)},
        {74, SoftKey::Nothing, 0, CRect(266, 76, 285, 95)},
        {75, SoftKey::Nothing, 0, CRect()},
        {-1, SoftKey::Nothing, 0, CRect()},
    };
    for (const Case& c : cases) {
        const SoftKey key = SoftKeyAt(c.cell);
        EXPECT_EQ(key.kind, c.kind) << c.cell;
        EXPECT_EQ(key.character, c.character) << c.cell;
        EXPECT_EQ(SoftKeyHighlight(c.cell), c.highlight) << c.cell;
    }
}

}  // namespace
