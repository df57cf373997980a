// The registration dialog: the address it opens for a fixed time and
// recommender (a separate encoder and OpenSSL's MD5 as oracles), and the
// closing addresses its page may end on.
#include "DialogTestSupport.h"
#include "DlgRegister.h"

#include "controls/CODWndFrame.h"

#include "../identity/Md5Oracle.h"

namespace {

using namespace halltest;

// Each expected str2 is OpenSSL's MD5 over the time text followed by this salt, so
// BuildRegisterUrl must hash those bytes in that order.
const char* const kSalt = "7k3m9x2q8w4z6r1t5";

// The clear text is "<second argument>[]<time>[]<recommender>", page-encoded into str1. A
// recommender over 35 bytes, or one with non-ASCII bytes, is dropped whole rather than cut,
// leaving the text ending in "[]".
TEST(RegisterUrlTest, StampsSortTimeAndRecommender) {
    // Each stamp field is written as two digits, so {12, 3, 4, 59} gives "12-03 04:59".
    const RegisterStamp stamp{12, 3, 4, 59};
    const std::string time = "12-03 04:59";
    const std::string base = "http://reg.kestova.test/PassportWeb/ClientReg.aspx?str1=";
    // The signature depends only on the time, so every case expects the same suffix whatever the
    // recommender.
    const std::string sign = "&str2=" + OpenSslMd5Hex(time + kSalt);
    struct Case {
        const char* what;
        std::string recommender;
        std::string clear;
    } cases[] = {
        {"no recommender", "", "3[]12-03 04:59[]"},
        {"recommender", "ref01", "3[]12-03 04:59[]ref01"},
        // 16 characters of prefix leave 35 of the 51-character key.
        {"longest recommender", std::string(35, 'r'), "3[]12-03 04:59[]" + std::string(35, 'r')},
        {"too long for the key", std::string(36, 'r'), "3[]12-03 04:59[]"},
        {"outside ASCII", Gbk("推荐人"), "3[]12-03 04:59[]"},
    };
    // The expected str1 is built with the same PageEncode, so the test checks what is encoded
    // rather than how the separators escape.
    for (const Case& c : cases)
        EXPECT_EQ(BuildRegisterUrl("reg.kestova.test", 3, stamp, c.recommender),
                  base + PageEncode(c.clear, false) + sign)
            << c.what;
    // An empty host gives an empty result rather than an address with no host.
    EXPECT_EQ(BuildRegisterUrl("", 3, stamp, ""), "");
}

class DlgRegisterTest : public HallDialogTest {};

// An address closes the dialog only if it is the close page on the passport host. A bare
// "FormClose.aspx..." and other hosts do nothing, and -5 is the answer expected when no address
// closes it.
TEST_F(DlgRegisterTest, ClosingAddresses) {
    const std::string page = "http://passport.kestova.test/PassportWeb/FormClose.aspx";
    struct Case {
        const char* what;
        std::vector<std::string> addresses;  // the last one decides
        INT_PTR answer;
        std::string account, password;
    } cases[] = {
        {"never closes", {"http://passport.kestova.test/PassportWeb/ClientReg.aspx?str1=x"}, -5, "", ""},
        {"another host", {"http://evil.test/FormClose.aspx?v=" + PageEncode("pw", false) + "$mallory"}, -5, "", ""},
        {"at position 0", {"FormClose.aspx?v=" + PageEncode("pw", false) + "$a"}, -5, "", ""},
        {"no value", {page}, IDCANCEL, "", ""},
        {"account and password", {page + "?v=" + PageEncode("newpw", false) + "$new%41"}, IDOK, "newA", "newpw"},
        {"empty password", {page + "?v=$newbie"}, IDOK, "newbie", ""},
        {"password too long", {page + "?v=" + PageEncode(std::string(48, 'p'), false) + "$newbie"}, IDOK, "newbie", ""},
    };
    for (const Case& c : cases) {
        DlgRegister dialog(nullptr, 0);
        RunSteps(dialog,
                 {[&](HWND d) {
                     // Before any event fires, the recording browser must have navigated exactly
                     // once, to the registration page.
                     platform::RecordingBrowser* browser = platform::RecordingBrowserOf(dialog.GetPane().GetSafeHwnd());
                     ASSERT_NE(browser, nullptr);
                     ASSERT_EQ(browser->Navigations().size(), 1u);
                     EXPECT_EQ(platform::Utf16ToUtf8(browser->Navigations()[0]).rfind(
                                   "http://passport.kestova.test/PassportWeb/ClientReg.aspx?str1=", 0),
                               0u);
                     RECT r{};
                     GetWindowRect(d, &r);
                     EXPECT_EQ(r.right - r.left, 340);
                     EXPECT_EQ(r.bottom - r.top, 300);
                     // The events fire inside the step while the modal loop runs, so a closing
                     // address ends the run with the case's answer.
                     for (const std::string& url : c.addresses) browser->FireDocumentComplete(platform::Utf8ToUtf16(url));
                 }},
                 c.answer);
        // "new%41" becoming "newA" shows the account is page-decoded. A password over 47 bytes is
        // dropped while the account is kept.
        if (c.answer == IDOK) {
            EXPECT_STREQ(dialog.GetUserNameW(), c.account.c_str()) << c.what;
            EXPECT_STREQ(dialog.GetUserPassword(), c.password.c_str()) << c.what;
        }
    }
}

TEST_F(DlgRegisterTest, RecommenderComesFromItsIniAndTheDialogIsSnapshotted) {
    // By the first step the recommender has been read from this file's RegisterSetting section.
    testsupport::WriteFile(m_dir.Path("common/recommend.ini"), "[RegisterSetting]\r\nRecommend=friend42\r\n");
    DlgRegister dialog(nullptr, 0);
    RunSteps(dialog,
             {[&](HWND d) {
                 EXPECT_STREQ(dialog.GetRecommender(), "friend42");
                 EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("hall_register.png")));
                 // The caption close button ends the dialog with IDCANCEL, the same answer as a
                 // close page carrying no value.
                 ClickChild(d, COD::kIdCaptionClose);
             }},
             IDCANCEL);
}

}  // namespace
