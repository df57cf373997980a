// "Reslist.ini" variants in a scratch installation, the address formatters
// over a realistic template, and the refusal of templates that would read
// values they were not given.
#include "HallConfig.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// The [GeneralInfo] section with CRLF line ends. urlGameClient takes four %d, filled in order as
// sort, part, x and y. The formatters below take sort from DefaultSort=3 and part from one of the
// URL_* values, so GetRuleUrl gives part=3.
const char* const kGeneral =
    "[GeneralInfo]\r\n"
    "DefaultSort=3\r\n"
    "ThemeColor=255\r\n"
    "WebLogin=1\r\n"
    "NormalLogin=1\r\n"
    "HALLDLG_NAME=Kestova Hall\r\n"
    "HALL_ROOT_NAME=Kestova\r\n"
    "urlGameClient=http://web.kestova.test/jump/GameClient.aspx?sort=%d&part=%d&x=%d&y=%d\r\n"
    "URL_INDEX=1\r\nURL_FAQ=2\r\nURL_RULE=3\r\nURL_AD=4\r\nURL_MSG=5\r\nURL_BBS=6\r\nURL_REG=7\r\nURL_AVATAR=8\r\n"
    "URL_EPAY=16\r\nURL_AVATARDL=18\r\nURL_MATCHWEB=20\r\nURL_WEBTG=21\r\nURL_LOSTPASS=23\r\nURL_MEMBER=24\r\n"
    "URL_AD1024=25\r\nURL_AGENT=26\r\n"
    "BUGSUBMIT=http://gm.kestova.test/call.aspx?u=%d&n=%s&g=%s&r=%s&t=%d\r\n"
    "URL_VQLOGIN=vq/login.aspx?sort=%d\r\n"
    "LOGIN_VQSERVER=passport.kestova.test\r\n"
    "ServerCount=2\r\n";

const char* const kServers =
    "[Server0]\r\nServerCName=Main one\r\nServerEName=main1.kestova.test\r\nServerIP=127.0.0.1\r\nServerPort=9001\r\n"
    "[Server1]\r\nServerCName=Main two\r\nServerEName=main2.kestova.test\r\nServerIP=127.0.0.2\r\n"
    "[DlServer]\r\nCount=1\r\n"
    "[down0]\r\nservercname=Downloads\r\nserverip=http://127.0.0.1:8080\r\n";

class HallConfigTest : public ::testing::Test {
protected:
    // Each test gets its own scratch folder and enters it. That is why the bare name "Reslist.ini"
    // given to Load and GetPrivateProfileStringA finds the file written through dir.Path.
    ScratchDir dir{"config", ScratchDir::Enter::Yes};
};

TEST_F(HallConfigTest, LoadsKeysServersAndDownloadServers) {
    ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), std::string(kGeneral) + kServers));
    HallConfig config;
    // Load reports success as 1 and failure as 0.
    ASSERT_EQ(config.Load("Reslist.ini"), 1);
    EXPECT_EQ(config.nDefaultSort, 3);
    EXPECT_EQ(config.dwThemeColor, 255u);
    EXPECT_TRUE(config.bWebLogin);
    EXPECT_TRUE(config.bNormalLogin);
    EXPECT_STREQ(config.szHallDlgName, "Kestova Hall");
    EXPECT_EQ(config.nServerCount, 2);
    // Index 1 is asserted non-null before both servers are dereferenced. Indexes outside
    // 0..nServerCount-1, here 2 and -1, give nullptr.
    ASSERT_NE(config.GetServer(1), nullptr);
    EXPECT_STREQ(config.GetServer(0)->szServerEName, "main1.kestova.test");
    EXPECT_EQ(config.GetServer(0)->dwServerPort, 9001u);
    EXPECT_EQ(config.GetServer(1)->dwServerPort, 0u);  // no ServerPort
    EXPECT_EQ(config.GetServer(2), nullptr);
    EXPECT_EQ(config.GetServer(-1), nullptr);
    ASSERT_NE(config.GetDownServer(0), nullptr);
    EXPECT_STREQ(config.GetDownServer(0)->szServerCName, "Downloads");
    EXPECT_STREQ(config.GetDownServer(0)->szServerIP, "http://127.0.0.1:8080");
    EXPECT_STREQ(config.GetDownServer(0)->szServerEName, "");
    EXPECT_EQ(config.GetDownServer(1), nullptr);
    EXPECT_EQ(config.GetDownServer(-1), nullptr);
}

TEST_F(HallConfigTest, VariantsOfTheFile) {
    // Twenty-five sections are written and ServerCount says 25, yet the first case expects
    // nServerCount 10. Load keeps at most ten servers.
    std::string many = "[GeneralInfo]\r\nServerCount=25\r\n";
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        many += "[Server" + n + "]\r\nServerCName=s" + n + "\r\nServerEName=h" + n + "\r\nServerIP=127.0.0." + n + "\r\n";
    }
    // Each case records the expected return of Load, nServerCount and bNormalLogin. A server
    // missing ServerIP makes Load return 0 but still counts it. A negative count reads as 0, and
    // an empty file still loads with 1.
    struct Case {
        const char* what;
        std::string file;
        int loaded;
        int servers;
        bool normalLogin;
    } cases[] = {
        {"25 servers load ten", many, 1, 10, false},
        {"a server without its address", "[GeneralInfo]\r\nServerCount=1\r\n[Server0]\r\nServerCName=a\r\nServerEName=b\r\n", 0,
         1, false},
        {"a download server without its address", "[DlServer]\r\nCount=1\r\n[down0]\r\nservercname=a\r\n", 0, 0, false},
        {"NormalLogin without WebLogin", "[GeneralInfo]\r\nNormalLogin=1\r\n", 1, 0, false},
        {"negative count", "[GeneralInfo]\r\nServerCount=-4\r\n", 1, 0, false},
        {"empty file", "", 1, 0, false},
    };
    // Every case rewrites the same file and uses a fresh HallConfig, so nothing carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), c.file));
        HallConfig config;
        EXPECT_EQ(config.Load("Reslist.ini"), c.loaded);
        // IsLoaded must agree with what Load returned.
        EXPECT_EQ(config.IsLoaded(), c.loaded == 1);
        EXPECT_EQ(config.nServerCount, c.servers);
        EXPECT_EQ(config.bNormalLogin, c.normalLogin);
    }
    // A missing file makes Load return 0 and leaves the dialog name as an empty string.
    HallConfig missing;
    EXPECT_EQ(missing.Load("Nothing.ini"), 0);
    EXPECT_STREQ(missing.szHallDlgName, "");
}

TEST_F(HallConfigTest, TheSharedInstanceRetriesUntilTheFileLoads) {
    // Only this test uses the process's instance.
    HallConfig* config = GetHallConfig();
    // At first there is no Reslist.ini in the folder, so the shared instance starts unloaded with
    // an empty name.
    EXPECT_FALSE(config->IsLoaded());
    EXPECT_STREQ(config->szHallDlgName, "");
    ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), std::string(kGeneral) + kServers));
    // The second call returns the same object and, now that the file exists, loads it. A failed
    // load is therefore retried on a later call rather than remembered.
    EXPECT_EQ(GetHallConfig(), config);
    EXPECT_TRUE(config->IsLoaded());
    EXPECT_STREQ(config->szHallDlgName, "Kestova Hall");
}

TEST_F(HallConfigTest, ThemeColourIsWrittenInDecimal) {
    ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), std::string(kGeneral) + kServers));
    HallConfig config;
    ASSERT_EQ(config.Load("Reslist.ini"), 1);
    // SetThemeColor updates the field and also writes the value back to Reslist.ini.
    config.SetThemeColor(16711680);
    EXPECT_EQ(config.dwThemeColor, 16711680u);
    char text[32] = {};
    // Reads the stored text directly through the profile API, bypassing HallConfig, to check that
    // the number was written in decimal.
    GetPrivateProfileStringA("GeneralInfo", "ThemeColor", "", text, sizeof text, "Reslist.ini");
    EXPECT_STREQ(text, "16711680");
    // A fresh instance reads the stored colour back, so the write persisted in the file.
    HallConfig again;
    ASSERT_EQ(again.Load("Reslist.ini"), 1);
    EXPECT_EQ(again.dwThemeColor, 16711680u);
}

TEST_F(HallConfigTest, FormattersFillTheTemplate) {
    ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), std::string(kGeneral) + kServers));
    HallConfig config;
    ASSERT_EQ(config.Load("Reslist.ini"), 1);
    // sort=3 comes from DefaultSort. Each case then adds its part number and the x and y
    // arguments. For example, GetRuleUrl(12) gives part=3 (URL_RULE) with y=12, GetWebTgUrl(4711)
    // gives x=4711, and GetPartUrl(77) uses 77 itself as the part.
    const std::string base = "http://web.kestova.test/jump/GameClient.aspx?sort=3&part=";
    struct Case {
        const char* what;
        std::string url;
        std::string expected;
    } cases[] = {
        {"index", config.GetIndexUrl(), base + "1&x=0&y=0"},
        {"rule", config.GetRuleUrl(12), base + "3&x=0&y=12"},
        {"part", config.GetPartUrl(77), base + "77&x=0&y=0"},
        {"bbs", config.GetBbsUrl(), base + "6&x=0&y=0"},
        {"match", config.GetMatchWebUrl(5), base + "20&x=0&y=5"},
        {"ad", config.GetAdUrl(false), base + "4&x=0&y=0"},
        {"ad wide", config.GetAdUrl(true), base + "25&x=0&y=0"},
        {"avatar", config.GetAvatarUrl(), base + "8&x=0&y=0"},
        {"reg", config.GetRegUrl(), base + "7&x=0&y=0"},
        {"epay", config.GetEpayUrl(), base + "16&x=0&y=0"},
        {"promoter", config.GetWebTgUrl(4711), base + "21&x=4711&y=0"},
        {"lost password", config.GetLostPassUrl(), base + "23&x=0&y=0"},
        {"member", config.GetMemberUrl(), base + "24&x=0&y=0"},
        {"faq", config.GetFaqUrl(), base + "2&x=0&y=0"},
        {"agent", config.GetAgentUrl(), base + "26&x=0&y=0"},
        {"avatar download", config.GetAvatarDownloadUrl(4711),
         "web.kestova.test/jump/GameClient.aspx?sort=3&part=18&x=4711&y=0"},
        {"ad list", config.GetAdListUrl(), "web.kestova.test/jump/GameClient.aspx?sort=3&part=5&x=0&y=0"},
        {"web login", config.GetWebLoginUrl(), "http://passport.kestova.test/vq/login.aspx?sort=3"},
        {"bug report", config.GetBugSubmitUrl(4711, platform::Utf8ToGbk("张三").c_str(), "Cards & Co", "room/1", 7),
         "http://gm.kestova.test/call.aspx?u=4711&n=%D5%C5%C8%FD&g=Cards%20%26%20Co&r=room%2F1&t=7"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.url, c.expected) << c.what;
    // Each result is its own text: two at once stay apart.
    const std::string first = config.GetIndexUrl();
    const std::string second = config.GetBbsUrl();
    // Both results are kept alive at once, so each call must return its own text.
    EXPECT_NE(first, second);
}

// Any conversion other than plain %d, any width, more than four numbers or a lone trailing % makes
// the formatter return an empty string. "%%" survives as a literal "%". BUGSUBMIT uses %n, so its
// result is always empty here.
TEST_F(HallConfigTest, TemplatesWithOtherConversionsGiveNoAddress) {
    struct Case {
        const char* what;
        const char* urlGameClient;
        std::string index;  // expected GetIndexUrl
        std::string avatarDownload;
    } cases[] = {
        {"a text conversion", "http://h/%s?part=%d", "", ""},
        {"a pointer", "http://h/%p", "", ""},
        {"a width", "http://h/%10d", "", ""},
        {"five numbers", "http://h/%d/%d/%d/%d/%d", "", ""},
        {"trailing percent", "http://h/%d%", "", ""},
        {"literal percent", "http://h/a%%20b?s=%d", "http://h/a%20b?s=0", "h/a%20b?s=0"},
        {"https scheme", "https://h/p?s=%d&part=%d", "https://h/p?s=0&part=1", "h/p?s=0&part=18"},
        {"no scheme", "h/p?s=%d", "h/p?s=0", ""},
        {"short", "http:/", "http:/", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only URL_INDEX and URL_AVATARDL are set and DefaultSort is absent, so sort fills as 0.
        // For "https scheme" that gives s=0&part=1 for the index and part=18 for the avatar
        // download. The avatar download strips either scheme, and gives an empty string when there
        // is no scheme to strip.
        ASSERT_TRUE(WriteFile(dir.Path("Reslist.ini"), std::string("[GeneralInfo]\r\nURL_INDEX=1\r\nURL_AVATARDL=18\r\n"
                                                                   "BUGSUBMIT=http://g/%n\r\nurlGameClient=") +
                                                           c.urlGameClient + "\r\n"));
        HallConfig config;
        ASSERT_EQ(config.Load("Reslist.ini"), 1);
        EXPECT_EQ(config.GetIndexUrl(), c.index);
        EXPECT_EQ(config.GetAvatarDownloadUrl(4711), c.avatarDownload);
        EXPECT_EQ(config.GetBugSubmitUrl(1, "a", "b", "c", 2), "");
        EXPECT_EQ(config.GetWebLoginUrl(), "");  // no host configured
    }
}

}  // namespace

namespace {

// Copies the installation's shipped Reslist.ini and client.ini from the source tree into a scratch
// folder and loads them there.
TEST(DefaultInstallationTest, TheShippedConfigurationLoadsWithLocalServers) {
    ScratchDir dir("install", ScratchDir::Enter::Yes);
    for (const char* name : {"Reslist.ini", "client.ini"})
        std::filesystem::copy_file(std::string(OSTREL_SOURCE_DIR) + "/HallC_Src/install/" + name, dir.Path(name));
    HallConfig config;
    ASSERT_EQ(config.Load("Reslist.ini"), 1);
    EXPECT_STRNE(config.szHallDlgName, "");
    ASSERT_EQ(config.nServerCount, 1);
    EXPECT_STREQ(config.GetServer(0)->szServerIP, "127.0.0.1");
    EXPECT_NE(config.GetServer(0)->dwServerPort, 0u);
    ASSERT_EQ(config.GetDownServerCount(), 1);
    EXPECT_STREQ(config.GetDownServer(0)->szServerIP, "127.0.0.1");
    // Every address the lobby forms from it is well formed and local.
    for (const std::string& url : {config.GetIndexUrl(), config.GetEpayUrl(), config.GetWebLoginUrl(),
                                   config.GetBugSubmitUrl(1, "a", "b", "c", 2)})
        EXPECT_EQ(url.rfind("http://127.0.0.1/", 0), 0u) << url;
    // The avatar download address carries no scheme, so its prefix is the bare host.
    EXPECT_EQ(config.GetAvatarDownloadUrl(7).rfind("127.0.0.1/", 0), 0u);

    char port[16] = {};
    // client.ini is checked through the profile API: its [bserver] section must give a port and a
    // local address.
    GetPrivateProfileStringA("bserver", "baln_port", "", port, sizeof port, "client.ini");
    EXPECT_STRNE(port, "");
    char ip[32] = {};
    GetPrivateProfileStringA("bserver", "baln_ip", "", ip, sizeof ip, "client.ini");
    EXPECT_STREQ(ip, "127.0.0.1");
}

}  // namespace
