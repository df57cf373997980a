// The lobby's configuration from "Reslist.ini": names and window titles,
// the theme colour, the web-jump address template and its page numbers,
// the main and download servers, and the web-login and registration hosts.
// One instance per process (GetHallConfig), loaded on first use and again
// at every use while the file could not be loaded.
//
// Address formatters return their text. A template from the file is a
// printf-like text, but only "%d" (and "%%") are expanded, with the
// formatter's numbers in order; "%s" is accepted only where a formatter
// passes texts (the bug report), which are then percent-encoded. A
// template holding any other conversion, or a conversion the formatter has
// no value for, gives an empty address instead of reading past its values.
#pragma once

#include "Base/ZType.h"
#include "controls/CODINIScript.h"

#include <string>
#include <vector>

// One main-server or download-server record (196 bytes).
struct HallServerEntry {
    char szServerCName[64];  // display name
    char szServerEName[64];  // host name
    char szServerIP[64];     // dotted address (a download server's base address)
    uint32 dwServerPort;     // low 16 bits: the port
};
static_assert(sizeof(HallServerEntry) == 196, "HallServerEntry is a 196-byte record");

class HallConfig {
public:
    static constexpr int kMaxServers = 10;

    // Page numbers of the web-jump template, in the file's order.
    enum Part {
        URL_INDEX, URL_FAQ, URL_RULE, URL_AD, URL_MSG, URL_BBS, URL_REG, URL_AVATAR, URL_COFFER, URL_PROP,
        URL_SERVICE, URL_MANAGE, URL_SEX, URL_PSW, URL_SAFEGUARD, URL_EPAY, URL_SHOP, URL_AVATARDL,
        URL_LOGINWEB, URL_MATCHWEB, URL_WEBTG, URL_BYELAW, URL_LOSTPASS, URL_MEMBER, URL_AD1024, URL_AGENT,
        PART_COUNT
    };

    HallConfig();
    virtual ~HallConfig();

    // Binds the file (relative to the current directory) and reads every
    // key; 1 when loaded. 0 when the file is missing or a server section
    // lacks one of its texts (the object then stays not loaded).
    int Load(const char* path);
    bool IsLoaded() const { return m_loaded; }

    // Stores the colour and writes it in decimal to "ThemeColor".
    void SetThemeColor(uint32 colour);
    // The download server at `index`, or null past the count.
    const HallServerEntry* GetDownServer(int index) const;
    int GetDownServerCount() const { return m_downServerCount; }
    // The main server at `index` (the login dialog's choice k is index k-1), or null.
    const HallServerEntry* GetServer(int index) const;

    // Web-jump addresses (template `urlGameClient`: DefaultSort, part, x, y).
    std::string GetIndexUrl() const;
    std::string GetRuleUrl(int value) const;
    std::string GetPartUrl(int part) const;
    std::string GetBbsUrl() const;
    std::string GetMatchWebUrl(int value) const;
    std::string GetAdUrl(bool wide) const;
    std::string GetAvatarUrl() const;
    std::string GetRegUrl() const;
    std::string GetEpayUrl() const;
    std::string GetWebTgUrl(int userId) const;
    std::string GetLostPassUrl() const;
    std::string GetMemberUrl() const;
    std::string GetFaqUrl() const;
    std::string GetAgentUrl() const;
    // Host and path without the scheme ("host/path"), for the downloader.
    std::string GetAvatarDownloadUrl(int userId) const;
    std::string GetAdListUrl() const;
    // The bug-report page: `BUGSUBMIT` with the user id, user name, game
    // name, room name and table (texts percent-encoded).
    std::string GetBugSubmitUrl(int userId, const char* userName, const char* gameName, const char* roomName,
                                int table) const;
    // "http://<LOGIN_VQSERVER>/<URL_VQLOGIN with DefaultSort>".
    std::string GetWebLoginUrl() const;

    // Section "GeneralInfo".
    int nDefaultSort = 0;
    uint32 dwThemeColor = 0;
    int nSoftVer = 0;
    bool bExtraServerinfo = false;
    bool bWebLogin = false;
    bool bNormalLogin = false;
    bool bWebRegister = false;
    char szCopyRight[128] = {};
    char szSoftName[64] = {};
    char szHallDlgName[64] = {};
    char szGameDlgName[64] = {};
    char szWelcome[64] = {};
    char szTrayInfoName[64] = {};
    char szHallRootName[64] = {};
    char szUrlGameClient[256] = {};
    char szDefaultEName[24] = {};
    int nPart[PART_COUNT] = {};
    char szBugSubmit[128] = {};
    int nLocalGameCount = 0;
    int nServerCount = 0;
    char szUrlVqLogin[128] = {};
    char szLoginVqServer[128] = {};
    char szRegServer[128] = {};

private:
    std::string JumpUrl(int part, int x, int y) const;
    bool ReadServer(const char* section, const char* nameKey, const char* hostKey, const char* addressKey,
                    const char* portKey, HallServerEntry& entry);

    COD::CODINIScript m_ini;
    bool m_loaded = false;
    HallServerEntry m_servers[kMaxServers] = {};
    int m_downServerCount = 0;
    HallServerEntry m_downServers[kMaxServers] = {};
};

// The process's configuration.
HallConfig* GetHallConfig();

// Expands `format` with `numbers` for its "%d" and `texts` (percent-
// encoded) for its "%s", each in order; "%%" gives "%". False for any
// other conversion or one without a value left.
bool ExpandUrlTemplate(const std::string& format, const std::vector<int>& numbers,
                       const std::vector<std::string>& texts, std::string& out);
// Every byte but letters, digits and "-_.~" as %XX.
std::string PercentEncode(const std::string& text);
// Splits "scheme://host/path" (http or https, any case); false otherwise.
bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path);
