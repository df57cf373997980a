// Closing addresses of the web-login and registration pages: values built
// here by the page's own rule (a separate encoder), the host check, and
// percent escapes.
#include "WebClosingAddress.h"

#include <gtest/gtest.h>

namespace {

// Key the test encoder adds to each byte. Login addresses use it doubled (kKey + kKey) and
// registration addresses use it once, matching the key each parser is expected to apply.
const std::string kKey = "Qw7#Lp2!Zr9$Tx4^Vn6&Bk1*Hs8(Jd3)Mf5~Gc0@Ry2%Uo7#Nea";

// What the web page does: each byte plus the key byte, low symbol first
// (texts past the key wrap round it, which the lobby must refuse).
std::string PageEncode(const std::string& clear, const std::string& key) {
    // Sixteen symbols, one per 4-bit digit. A value maps to its position in this table, so any
    // character outside it (the "ZZ" case) cannot be read back.
    const char* table = "4K9M2Q7R1X8B5N3P";
    std::string out;
    for (size_t i = 0; i < clear.size(); ++i) {
        // Both bytes are cast to unsigned char so that bytes of 0x80 and above add as 128..255
        // rather than as negatives. The sum v is therefore 0..510.
        const int v = static_cast<unsigned char>(clear[i]) + static_cast<unsigned char>(key[i % key.size()]);
        // Low digit first. For example, v = 300 gives 300 % 16 = 12 here, then 300 / 16 = 18, 18 %
        // 16 = 2 on the next line, emitting table[12] then table[2]. Each clear byte always
        // becomes exactly two symbols, which is why the three-symbol "odd symbols" value is
        // refused.
        out += table[v % 16];
        out += table[(v / 16) % 16];
    }
    return out;
}

// Expected host of the login page. The cases show the match ignores letter case ("PASSPORT") but
// rejects the host followed by more labels or preceded by a user part.
const std::string kHost = "passport.kestova.test";

// Builds prefix, encoded clear text, "$", then the account verbatim. The account is not escaped,
// so tests can place raw percent escapes in it.
std::string LoginAddress(const std::string& clear, const std::string& account,
                         const std::string& prefix = "http://passport.kestova.test/vq/gamelogin.aspx?v=") {
    return prefix + PageEncode(clear, kKey + kKey) + "$" + account;
}

// The cases show that the clear text is split on "$" and its third field is the password, with any
// fourth field ignored. Account and password each accept 47 bytes and refuse 48. An escaped zero
// byte is refused, while an incomplete or non-hex "%" is kept literally.
TEST(WebLoginAddressTest, TakesThePasswordFieldAndTheEscapedAccount) {
    struct Case {
        const char* what;
        std::string url;
        bool ok;
        std::string account, password;
    } cases[] = {
        {"plain", LoginAddress("1$x$secret", "player"), true, "player", "secret"},
        {"a fourth field", LoginAddress("1$x$secret$more", "player"), true, "player", "secret"},
        {"escapes", LoginAddress("1$x$pw", "%41%42c"), true, "ABc", "pw"},
        {"escaped line break", LoginAddress("1$x$pw", "a%0Ab"), true, "a\nb", "pw"},
        {"GBK account", LoginAddress("1$x$pw", "%D5%C5%C8%FD"), true, "\xD5\xC5\xC8\xFD", "pw"},
        {"trailing %", LoginAddress("1$x$pw", "ab%"), true, "ab%", "pw"},
        {"trailing %4", LoginAddress("1$x$pw", "ab%4"), true, "ab%4", "pw"},
        {"% without hex", LoginAddress("1$x$pw", "a%zzb"), true, "a%zzb", "pw"},
        {"https", LoginAddress("1$x$pw", "p", "https://PASSPORT.kestova.test/gamelogin?v="), true, "p", "pw"},
        {"escaped zero", LoginAddress("1$x$pw", "a%00b"), false, "", ""},
        {"account of 48 bytes", LoginAddress("1$x$pw", std::string(48, 'a')), false, "", ""},
        {"account of 47 bytes", LoginAddress("1$x$pw", std::string(47, 'a')), true, std::string(47, 'a'), "pw"},
        {"password of 48", LoginAddress("1$x$" + std::string(48, 'p'), "a"), false, "", ""},
        {"password of 47", LoginAddress("1$x$" + std::string(47, 'p'), "a"), true, "a", std::string(47, 'p')},
        {"empty password", LoginAddress("1$x$", "a"), false, "", ""},
        {"only two fields", LoginAddress("1$x", "a"), false, "", ""},
        {"empty account", LoginAddress("1$x$pw", ""), false, "", ""},
        {"no $", "http://passport.kestova.test/gamelogin?v=" + PageEncode("1$x$pw", kKey + kKey), false, "", ""},
        {"no =", "http://passport.kestova.test/gamelogin", false, "", ""},
        {"gamelogin first", "gamelogin://passport.kestova.test/?v=" + PageEncode("1$x$pw", kKey + kKey) + "$a", false,
         "", ""},
        {"another host", LoginAddress("1$x$pw", "a", "http://ads.example.test/gamelogin?v="), false, "", ""},
        {"host as a prefix", LoginAddress("1$x$pw", "a", "http://passport.kestova.test.evil.test/gamelogin?v="), false,
         "", ""},
        {"user part", LoginAddress("1$x$pw", "a", "http://passport.kestova.test@evil.test/gamelogin?v="), false, "",
         ""},
        {"file scheme", LoginAddress("1$x$pw", "a", "file://passport.kestova.test/gamelogin?v="), false, "", ""},
        {"symbols outside the table", "http://passport.kestova.test/gamelogin?v=ZZ$a", false, "", ""},
        {"odd symbols", "http://passport.kestova.test/gamelogin?v=919$a", false, "", ""},
        {"longer than the doubled key", LoginAddress("1$x$pw" + std::string(100, 'a'), "a"), false, "", ""},
    };
    for (const Case& c : cases) {
        // Prefilled so a refusal can be shown to leave the output untouched.
        WebCredentials out{"before", "before"};
        EXPECT_EQ(ParseWebLoginAddress(c.url, kHost, out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out.account, c.account) << c.what;
            EXPECT_EQ(out.password, c.password) << c.what;
        } else {
            EXPECT_EQ(out.account, "before") << c.what;
        }
    }
    WebCredentials out;
    // An empty host refuses even an address that is otherwise valid.
    EXPECT_FALSE(ParseWebLoginAddress(LoginAddress("1$x$pw", "a"), "", out));
}

// The cases show four outcomes. A foreign page or host gives NotYet, a missing "?v=" gives Cancel,
// and a missing or 48-byte account gives Refused. The whole decoded value is the password, and an
// undecodable one still gives Accepted with an empty password.
TEST(RegisterClosingTest, ClosingAddressesOfTheRegistrationHost) {
    const std::string host = "reg.kestova.test";
    const std::string base = "http://reg.kestova.test/PassportWeb/FormClose.aspx";
    struct Case {
        const char* what;
        std::string url;
        RegisterClosing result;
        std::string account, password;
    } cases[] = {
        {"account and password", base + "?v=" + PageEncode("newpass", kKey) + "$new%5Fuser", RegisterClosing::Accepted,
         "new_user", "newpass"},
        {"undecodable password", base + "?v=XYZ$newuser", RegisterClosing::Accepted, "newuser", ""},
        {"no value", base, RegisterClosing::Cancel, "", ""},
        {"no account", base + "?v=" + PageEncode("p", kKey), RegisterClosing::Refused, "", ""},
        {"over-long account", base + "?v=$" + std::string(48, 'u'), RegisterClosing::Refused, "", ""},
        {"another page", "http://reg.kestova.test/PassportWeb/ClientReg.aspx?v=1", RegisterClosing::NotYet, "", ""},
        {"another host", "http://evil.test/FormClose.aspx?v=$x", RegisterClosing::NotYet, "", ""},
    };
    for (const Case& c : cases) {
        WebCredentials out;
        EXPECT_EQ(ParseRegisterClosingAddress(c.url, host, out), c.result) << c.what;
        // Only Accepted results are checked for output, so other outcomes may leave anything in
        // out.
        if (c.result == RegisterClosing::Accepted) {
            EXPECT_EQ(out.account, c.account) << c.what;
            EXPECT_EQ(out.password, c.password) << c.what;
        }
    }
}

}  // namespace
