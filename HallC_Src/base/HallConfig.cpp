/*
 * Reads "Reslist.ini" into the process's one HallConfig and builds the lobby's web addresses from
 * its templates. Load binds the file through the INI script and copies every key into public
 * fields and the two server tables, reading each server section through ReadServer. GetHallConfig
 * calls Load under a lock until a load succeeds. Every address getter runs JumpUrl or
 * ExpandUrlTemplate over a template from the file. SplitHttpUrl then strips the scheme where the
 * downloader wants only "host/path".
 */
#include "HallConfig.h"


#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kGeneral = "GeneralInfo";

// Indexed by HallConfig::Part, so its order must match the enum's order entry for entry; Load
// reads nPart[i] from kPartKeys[i].
const char* const kPartKeys[HallConfig::PART_COUNT] = {
    "URL_INDEX", "URL_FAQ", "URL_RULE", "URL_AD", "URL_MSG", "URL_BBS", "URL_REG", "URL_AVATAR", "URL_COFFER",
    "URL_PROP", "URL_SERVICE", "URL_MANAGE", "URL_SEX", "URL_PSW", "URL_SAFEGUARD", "URL_EPAY", "URL_SHOP",
    "URL_AVATARDL", "URL_LOGINWEB", "URL_MATCHWEB", "URL_WEBTG", "URL_BYELAW", "URL_LOSTPASS", "URL_MEMBER",
    "URL_AD1024", "URL_AGENT"};

// Keeps counts from the file inside the fixed tables: a ServerCount of 15 gives 10, and one of -3
// gives 0 (no servers are read).
int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

HallConfig::HallConfig() = default;

HallConfig::~HallConfig() = default;

bool HallConfig::ReadServer(const char* section, const char* nameKey, const char* hostKey, const char* addressKey,
                            const char* portKey, HallServerEntry& entry) {
    // Clears the record first, so a download server, read with no host or port key, ends with an
    // empty host name and port 0.
    entry = HallServerEntry{};
    // A text the section lacks (or leaves empty) reads as length 0.
    if (!m_ini.GetProfileStringW(section, nameKey, entry.szServerCName, sizeof entry.szServerCName)) return false;
    if (hostKey && !m_ini.GetProfileStringW(section, hostKey, entry.szServerEName, sizeof entry.szServerEName))
        return false;
    if (!m_ini.GetProfileStringW(section, addressKey, entry.szServerIP, sizeof entry.szServerIP)) return false;
    if (portKey) entry.dwServerPort = m_ini.GetProfileIntW(section, portKey);
    return true;
}

int HallConfig::Load(const char* path) {
    if (!m_ini.InitINIFile(path)) return 0;
    auto Text = [this](const char* section, const char* key, char* out, DWORD size) {
        return m_ini.GetProfileStringW(section, key, out, size);
    };
    auto Number = [this](const char* section, const char* key) {
        return static_cast<int>(m_ini.GetProfileIntW(section, key));
    };
    nDefaultSort = Number(kGeneral, "DefaultSort");
    dwThemeColor = static_cast<uint32>(Number(kGeneral, "ThemeColor"));
    nSoftVer = Number(kGeneral, "softver");
    bExtraServerinfo = Number(kGeneral, "ExtraServerinfo") > 0;
    bWebLogin = Number(kGeneral, "WebLogin") > 0;
    // Normal login only counts when web login is on: WebLogin=0 with NormalLogin=1 still gives
    // false.
    bNormalLogin = bWebLogin && Number(kGeneral, "NormalLogin") > 0;
    bWebRegister = Number(kGeneral, "WebRegister") > 0;
    Text(kGeneral, "CopyRight", szCopyRight, sizeof szCopyRight);
    Text(kGeneral, "SOFT_NAME", szSoftName, sizeof szSoftName);
    Text(kGeneral, "HALLDLG_NAME", szHallDlgName, sizeof szHallDlgName);
    Text(kGeneral, "GAMEDLG_NAME", szGameDlgName, sizeof szGameDlgName);
    Text(kGeneral, "WELCOME", szWelcome, sizeof szWelcome);
    Text(kGeneral, "TRAY_INFO_NAME", szTrayInfoName, sizeof szTrayInfoName);
    Text(kGeneral, "HALL_ROOT_NAME", szHallRootName, sizeof szHallRootName);
    Text(kGeneral, "urlGameClient", szUrlGameClient, sizeof szUrlGameClient);
    Text(kGeneral, "defaultEName", szDefaultEName, sizeof szDefaultEName);
    // nPart[i] is the page number that JumpUrl passes as the template's second "%d".
    for (int i = 0; i < PART_COUNT; ++i) nPart[i] = Number(kGeneral, kPartKeys[i]);
    Text(kGeneral, "BUGSUBMIT", szBugSubmit, sizeof szBugSubmit);
    nLocalGameCount = Number(kGeneral, "LocalGameCount");
    nServerCount = Clamp(Number(kGeneral, "ServerCount"), 0, kMaxServers);

    // Sections are named "Server0" to "Server9". A failing section returns 0 with m_loaded still
    // false, and the fields read before it keep their values.
    for (int i = 0; i < nServerCount; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "Server%d", i);
        if (!ReadServer(section, "ServerCName", "ServerEName", "ServerIP", "ServerPort", m_servers[i])) return 0;
    }
    m_downServerCount = Clamp(Number("DlServer", "Count"), 0, kMaxServers);
    // Download sections are "down0", "down1" and so on, with lower-case keys and no host or port.
    for (int i = 0; i < m_downServerCount; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "down%d", i);
        if (!ReadServer(section, "servercname", nullptr, "serverip", nullptr, m_downServers[i])) return 0;
    }
    Text(kGeneral, "URL_VQLOGIN", szUrlVqLogin, sizeof szUrlVqLogin);
    Text(kGeneral, "LOGIN_VQSERVER", szLoginVqServer, sizeof szLoginVqServer);
    Text(kGeneral, "REG_SERVER", szRegServer, sizeof szRegServer);
    // Set only after every section was read, so GetHallConfig tries the file again on its next
    // call when any part failed.
    m_loaded = true;
    return 1;
}

void HallConfig::SetThemeColor(uint32 colour) {
    dwThemeColor = colour;
    // Stores the colour in memory only while no file is bound (empty path). For example, 0xFF8800
    // is written as "16746496".
    if (!m_ini.GetPath()[0]) return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", colour);
    m_ini.SetProfileString(kGeneral, "ThemeColor", text);
}

const HallServerEntry* HallConfig::GetDownServer(int index) const {
    return (index >= 0 && index < m_downServerCount) ? &m_downServers[index] : nullptr;
}

const HallServerEntry* HallConfig::GetServer(int index) const {
    return (index >= 0 && index < nServerCount) ? &m_servers[index] : nullptr;
}

std::string HallConfig::JumpUrl(int part, int x, int y) const {
    std::string out;
    if (!ExpandUrlTemplate(szUrlGameClient, {nDefaultSort, part, x, y}, {}, out)) return std::string();
    return out;
}

std::string HallConfig::GetIndexUrl() const { return JumpUrl(nPart[URL_INDEX], 0, 0); }
std::string HallConfig::GetRuleUrl(int value) const { return JumpUrl(nPart[URL_RULE], 0, value); }
// Takes the page number itself, not a Part index into nPart.
std::string HallConfig::GetPartUrl(int part) const { return JumpUrl(part, 0, 0); }
std::string HallConfig::GetBbsUrl() const { return JumpUrl(nPart[URL_BBS], 0, 0); }
std::string HallConfig::GetMatchWebUrl(int value) const { return JumpUrl(nPart[URL_MATCHWEB], 0, value); }
std::string HallConfig::GetAdUrl(bool wide) const { return JumpUrl(nPart[wide ? URL_AD1024 : URL_AD], 0, 0); }
std::string HallConfig::GetAvatarUrl() const { return JumpUrl(nPart[URL_AVATAR], 0, 0); }
std::string HallConfig::GetRegUrl() const { return JumpUrl(nPart[URL_REG], 0, 0); }
std::string HallConfig::GetEpayUrl() const { return JumpUrl(nPart[URL_EPAY], 0, 0); }
std::string HallConfig::GetWebTgUrl(int userId) const { return JumpUrl(nPart[URL_WEBTG], userId, 0); }
std::string HallConfig::GetLostPassUrl() const { return JumpUrl(nPart[URL_LOSTPASS], 0, 0); }
std::string HallConfig::GetMemberUrl() const { return JumpUrl(nPart[URL_MEMBER], 0, 0); }
std::string HallConfig::GetFaqUrl() const { return JumpUrl(nPart[URL_FAQ], 0, 0); }
std::string HallConfig::GetAgentUrl() const { return JumpUrl(nPart[URL_AGENT], 0, 0); }

std::string HallConfig::GetAvatarDownloadUrl(int userId) const {
    std::string scheme, host, path;
    if (!SplitHttpUrl(JumpUrl(nPart[URL_AVATARDL], userId, 0), scheme, host, path)) return std::string();
    return host + path;
}

std::string HallConfig::GetAdListUrl() const {
    std::string scheme, host, path;
    if (!SplitHttpUrl(JumpUrl(nPart[URL_MSG], 0, 0), scheme, host, path)) return std::string();
    return host + path;
}

std::string HallConfig::GetBugSubmitUrl(int userId, const char* userName, const char* gameName,
                                        const char* roomName, int table) const {
    // The texts stand between the numbers: expand the conversions in the
    // order the page takes them.
    std::string out;
    const std::string format = szBugSubmit;
    // A null name stands as an empty text and encodes to nothing.
    std::vector<std::string> texts = {userName ? userName : "", gameName ? gameName : "", roomName ? roomName : ""};
    // Numbers and texts are consumed by kind, so user id comes first among
    // the numbers and the table second.
    if (!ExpandUrlTemplate(format, {userId, table}, texts, out)) return std::string();
    return out;
}

std::string HallConfig::GetWebLoginUrl() const {
    std::string path;
    if (!ExpandUrlTemplate(szUrlVqLogin, {nDefaultSort}, {}, path) || path.size() > 127) return std::string();
    if (!szLoginVqServer[0]) return std::string();
    return std::string("http://") + szLoginVqServer + "/" + path;
}

// The instance is created once and never freed. The lock keeps two threads from running Load on it
// at the same time.
HallConfig* GetHallConfig() {
    static std::mutex lock;
    static HallConfig* config = new HallConfig;
    std::lock_guard<std::mutex> guard(lock);
    if (!config->IsLoaded()) config->Load("Reslist.ini");
    return config;
}

bool ExpandUrlTemplate(const std::string& format, const std::vector<int>& numbers,
                       const std::vector<std::string>& texts, std::string& out) {
    // Builds the text in a local, so `out` keeps its old contents when expansion fails halfway.
    std::string result;
    size_t number = 0, text = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            result += format[i];
            continue;
        }
        // A lone '%' at the end of the template fails rather than being copied.
        if (i + 1 >= format.size()) return false;
        const char conversion = format[++i];
        // "%d%%" with {5} gives "5%". Each "%d" and "%s" draws from its own list, whatever order
        // they appear in.
        if (conversion == '%') {
            result += '%';
        } else if (conversion == 'd') {
            if (number >= numbers.size()) return false;
            result += std::to_string(numbers[number++]);
        } else if (conversion == 's') {
            if (text >= texts.size()) return false;
            result += PercentEncode(texts[text++]);
        } else {
            return false;
        }
    }
    out = result;
    return true;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // Upper-case hex of each byte: a space gives "%20", and a code page 936 lead byte 0xC4
            // gives "%C4".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string s = url.substr(0, colon);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s != "http" && s != "https") return false;
    const size_t start = colon + 3;
    const size_t slash = url.find('/', start);
    const std::string h = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (h.empty()) return false;
    for (char c : h)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '@' || c == '\\' || c == '?' || c == '#') return false;
    scheme = s;
    host = h;
    // The path keeps its leading '/' and is empty when the address has none.
    path = slash == std::string::npos ? std::string() : url.substr(slash);
    return true;
}
