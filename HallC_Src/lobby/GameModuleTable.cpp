/*
 * Reads a game's config.txt into a GameConfig and uses it for three version checks, the start of a
 * game module and its release, reaching the frame only through GameModuleSite. Each check ends in
 * exactly one CheckGameVer: 0 when something is missing or does not match, otherwise the
 * configured or installed version. StartGame loads the module's library, takes its create, version
 * and release exports by ordinal, fills the parameter block and has the creator build the room
 * window; every refusal after loading goes through Abandon. The table holds one module at a time.
 */
#include "GameModuleTable.h"

#include "Base/FileUtil.h"
#include "Base/ZDebug.h"
#include "Base/ZExcelTable.h"
#include "Base/ZWordParser.h"
#include "HallPaths.h"
#include "HallText.h"
#include "WndGameHall.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/User.h"

#include <cstring>

namespace {

constexpr int32 kFail = static_cast<int32>(0x80004005);
constexpr size_t kIconLength = 63;
constexpr size_t kValueLength = 127;
constexpr size_t kGameDirLength = 16;
constexpr const char* kSharedModule = "newgame\\newgame.dll";

const char* kTextNewGame = "获取新游戏......";
const char* kTextCheckGame = "验证客户端游戏模块版本......";
const char* kTextCheckShared = "验证客户端通用模块版本......";

std::string ConfigPath(const char* gameDir) { return std::string(gameDir) + "\\config.txt"; }

// An empty path, which is how Value reports a rejected or absent entry, counts as missing without
// asking the file system.
bool Exists(const std::string& path) { return !path.empty() && HasFile(path.c_str()); }

// Keys are looked up in column 0 and values read from column 1, so a table with fewer than two
// columns yields nothing; a value failing IsInstallationPath for maxLength comes back empty too.
std::string Value(const ZExcelTable& table, const char* key, size_t maxLength) {
    const int row = table.Find_Y(0, key);
    if (row < 0 || table.GetCol() < 2) return std::string();
    const char* text = table.GetData(1, row);
    std::string value = text ? text : "";
    return IsInstallationPath(value, maxLength) ? value : std::string();
}

// Copies at most size - 1 bytes and always terminates, so size must be at least 1. Example: size 4
// and "abcdef" give "abc"; a null source gives an empty string.
void CopyText(char* dst, size_t size, const char* src) {
    const size_t length = src ? strnlen(src, size - 1) : 0;
    if (length) std::memcpy(dst, src, length);
    dst[length] = '\0';
}

}  // namespace

GameConfig GameConfig::Read(const char* gameDir) {
    GameConfig config;
    if (!GameModuleTable::IsPlainDirectory(gameDir)) return config;
    const std::string path = ConfigPath(gameDir);
    if (!Exists(path)) return config;
    ZExcelTable table;
    table.Load(path.c_str());
    // loaded is set once the file exists, whatever the table holds; absent keys just leave their
    // fields empty.
    config.loaded = true;
    config.icon = Value(table, "icon", kIconLength);
    config.main = Value(table, "main", kValueLength);
    config.level = Value(table, "level", kValueLength);
    config.tableData = Value(table, "table_data", kValueLength);
    config.playing = Value(table, "playing", kValueLength);
    // softVerIsNumber stays false unless the SoftVer cell parses as an unsigned integer; every
    // other result leaves both fields at their defaults, which the checks report as version 0.
    const int row = table.Find_Y(0, "SoftVer");
    if (row >= 0 && table.GetCol() >= 2) {
        const char* text = table.GetData(1, row);
        // The parser takes an empty text for 0; a version needs digits.
        if (text && *text && std::strlen(text) <= kValueLength) {
            ZWordParser parser;
            ZParserObject value{};
            if (parser.Parse(value, text) == ZPARSE_UINT) {
                config.softVerIsNumber = true;
                config.softVer = value.u32;
            }
        }
    }
    return config;
}

bool GameModuleTable::IsPlainDirectory(const char* name) {
    if (!name || !*name) return false;
    const size_t length = std::strlen(name);
    if (length > kGameDirLength) return false;
    // Example: "ddz" passes, "..\x" stops at the backslash, and "." and ".." are refused outright.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

GameModuleTable::~GameModuleTable() {
    // The frame (the site) is going too: release without telling it.
    for (int i = 0; i < m_count; ++i) Abandon(m_modules[i]);
    m_count = 0;
}

int GameModuleTable::ComeInGameHall(const GameListData* data) {
    // A null record asks for GetPortID(0) and reads no config, so it ends in the not-loaded
    // branch.
    const uint32 port = m_site.GetPortID(data ? data->dwGameID : 0);
    const GameConfig config = GameConfig::Read(data ? data->szGameDir : nullptr);
    if (!config.loaded) {
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    m_site.ShowInfomation(HallGbk(kTextCheckGame));
    // A missing or rejected icon reports 0 while the check text stays shown.
    if (!Exists(config.icon)) {
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    if (!config.softVerIsNumber) {
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    HMODULE module = config.main.empty() ? nullptr : LoadLibraryA(config.main.c_str());
    if (!module) {
        // An empty main is reported like a failed load, with ERROR_MOD_NOT_FOUND as its code.
        const DWORD error = config.main.empty() ? static_cast<DWORD>(ERROR_MOD_NOT_FOUND) : GetLastError();
        m_site.ShowInfomation(nullptr);
        ZRet(kFail, "%s(0x%x)", HallGbk("ComeInGameHall() 启动游戏模块失败1！"), error);
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    // All three are tested, as the check reports any one missing.
    bool filesPresent = Exists(config.level);
    // Exists comes first in each && so short-circuiting never skips a test.
    filesPresent = Exists(config.tableData) && filesPresent;
    filesPresent = Exists(config.playing) && filesPresent;
    // The version is export 2; the library is unloaded on both paths once it is no longer needed.
    auto version = reinterpret_cast<PFN_GameModule_GetVersion>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    if (!version) {
        FreeLibrary(module);
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    const uint32 installed = version();
    FreeLibrary(module);
    // Example: SoftVer 105 with all files present and the module reporting 105 sends 105; a report
    // of 104, or any missing file, sends 0.
    m_site.CheckGameVer(port, (filesPresent && installed == config.softVer) ? config.softVer : 0);
    return 1;
}

int GameModuleTable::VerifyPublicModule(const GameListData*) {
    // The shared module has no config: its fixed path is checked and its installed version is sent
    // as it is, with nothing to compare against.
    const uint32 port = m_site.GetPortID(kSharedModulePort);
    if (!Exists(kSharedModule)) {
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    HMODULE module = LoadLibraryA(kSharedModule);
    if (!module) {
        const DWORD error = GetLastError();
        m_site.ShowInfomation(nullptr);
        ZRet(kFail, "%s(0x%x)", HallGbk("ComeInGameHallEx() 加载公用游戏模块失败1！"), error);
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    m_site.ShowInfomation(HallGbk(kTextCheckShared));
    auto version = reinterpret_cast<PFN_GameModule_GetVersion>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    if (!version) {
        FreeLibrary(module);
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    const uint32 installed = version();
    m_site.CheckGameVer(port, installed);
    FreeLibrary(module);
    return 1;
}

int GameModuleTable::ComeInGameHallEx(const GameListData* data) {
    const uint32 port = m_site.GetPortID(data ? data->dwGameID : 0);
    const GameConfig config = GameConfig::Read(data ? data->szGameDir : nullptr);
    m_site.SetMainStatus(3);
    if (!config.loaded) {
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    m_site.ShowInfomation(HallGbk(kTextCheckGame));
    if (!config.softVerIsNumber) {
        m_site.ShowInfomation(HallGbk(kTextNewGame));
        m_site.CheckGameVer(port, 0);
        return 1;
    }
    // Unlike ComeInGameHall this loads no library: it trusts SoftVer once all four files, icon
    // included, exist, stopping at the first missing one.
    const bool filesPresent =
        Exists(config.icon) && Exists(config.level) && Exists(config.tableData) && Exists(config.playing);
    m_site.CheckGameVer(port, filesPresent ? config.softVer : 0);
    return 1;
}

void GameModuleTable::Abandon(GameModule& module) {
    // The release export runs only when both it and a creator exist; module.Release() runs in
    // every case.
    if (module.pCreator && module.pfnRelease) module.pfnRelease(module.pCreator);
    module.Release();
}

void GameModuleTable::FillNames(GameCreator::_Param& param, const GameListData& data) const {
    // A room's record (the only one the tree enters) holds the room's name
    // and the room's folder on the server; the block wants the game's name
    // and the room's. The game's name is its item in the tree; a game the
    // tree no longer shows is named after the room.
    if (data.dwType == GameListData::TYPE_ROOM) {
        const std::string game = m_site.GetGameName(data.dwGameID);
        CopyText(param.szGameName, sizeof param.szGameName, game.empty() ? data.szName : game.c_str());
        CopyText(param.szRoomName, sizeof param.szRoomName, data.szName);
        return;
    }
    CopyText(param.szGameName, sizeof param.szGameName, data.szName);
    CopyText(param.szRoomName, sizeof param.szRoomName, data.szSecondName);
}

int GameModuleTable::StartGame(const GameListData* data) {
    // Refused before any library is loaded when the record is null, the one slot is taken or the
    // login record is invalid.
    if (!data || m_count >= kCapacity || !m_site.IsLoginValid()) return 0;
    const GameConfig config = GameConfig::Read(data->szGameDir);
    if (!config.loaded || config.main.empty()) return 0;
    GameModule& module = m_modules[m_count];
    module.hModule = LoadLibraryA(config.main.c_str());
    if (!module.hModule) return 0;
    module.pfnCreate =
        reinterpret_cast<PFN_GameModule_CreateCreator>(GetProcAddress(module.hModule, MAKEINTRESOURCEA(1)));
    module.pfnRelease =
        reinterpret_cast<PFN_GameModule_ReleaseCreator>(GetProcAddress(module.hModule, MAKEINTRESOURCEA(3)));
    // The version export is optional here; only create and release are required.
    module.pfnVersion =
        reinterpret_cast<PFN_GameModule_GetVersion>(GetProcAddress(module.hModule, MAKEINTRESOURCEA(2)));
    // Without export 3 a started module could never be torn down.
    if (!module.pfnCreate || !module.pfnRelease) {
        Abandon(module);
        return 0;
    }

    GameCreator::_Param param;
    // userData starts zeroed so whatever FillFrameParam leaves unset is zero.
    std::memset(&param.userData, 0, sizeof param.userData);
    param.dwServerIP = data->dwServerIP;
    param.wServerPort = data->wServerPort;
    param.dwRoomID = data->wNodeID;
    CopyText(param.szConfigPath, sizeof param.szConfigPath, ConfigPath(data->szGameDir).c_str());
    m_site.FillFrameParam(param);
    // dwGameKind is 1 for a money game; dwMatchServer is 1 only when both the queue and match
    // flags are set, so the match flag alone gives 0.
    param.dwGameKind = (data->wFlags & GAMEFLAG_MONEY) ? 1 : 0;
    param.dwMatchServer = ((data->wFlags & GAMEFLAG_QUEUE) && (data->wFlags & GAMEFLAG_MATCH)) ? 1 : 0;
    param.dwGameID = data->dwGameID;
    FillNames(param, *data);

    module.pCreator = module.pfnCreate(&param);
    if (!module.pCreator) {
        Abandon(module);
        return 0;
    }
    WndGameHall* room = module.pCreator->CreateWndHall();
    if (!room) {
        Abandon(module);
        return 0;
    }
    // The room window and the module's tab are titled with the game's name.
    char name[sizeof param.szGameName + 1];
    CopyText(name, sizeof name, param.szGameName);
    // The counter grows on every attempt reaching this line, failed ones included, so ids are
    // never reused: the first room gets 1280, the second 1281.
    const UINT controlId = kFirstRoomControlId + m_roomWindows++;
    if (!m_site.CreateRoomWindow(room, platform::GbkToUtf16(name), controlId)) {
        Abandon(module);
        return 0;
    }
    m_site.ShowModuleTab(m_count, name, true);
    // With a capacity of one, m_count is 0 on entry, so the started module sits in slot 0, which
    // RunGameModule then shows.
    m_count = 1;
    m_site.RunGameModule(0);
    m_site.PushRecentGame(static_cast<uint16>(data->dwGameID));
    return 1;
}

// A null creator matches every module; each released one has its tab hidden and lowers the count,
// and the lobby page (-1) is shown once none remain.
int GameModuleTable::ReleaseGameModule(GameCreator* creator) {
    for (int i = 0; i < m_count; ++i) {
        GameModule& module = m_modules[i];
        if (creator && module.pCreator != creator) continue;
        if (module.pfnRelease && module.pCreator) module.pfnRelease(module.pCreator);
        module.Release();
        m_site.ShowModuleTab(i, nullptr, false);
        --m_count;
        m_site.RunGameModule(m_count > 0 ? 0 : -1);
        // The table holds one record; with more, the later ones would move down here.
        --i;
    }
    return 1;
}
