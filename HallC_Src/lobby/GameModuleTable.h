// The lobby frame's game modules: the version checks before a room is
// entered, the start that loads a module and shows its room as a tab, and
// the release. The frame owns one table and lends it the services it needs
// through GameModuleSite, so the loading rules stand apart from the windows.
//
// Paths: the game directory comes from the server's tree, and the files a
// game's "config.txt" names come from that file. A directory is accepted
// only as one plain name (no separators, no "." or ".."); a configured file
// only as a relative path inside the installation (no root, no drive, no
// ".." component, no wildcard) within its buffer (63 characters for "icon",
// 127 for the others). Anything else counts as missing, so the server is
// asked for the newest version instead of a library being loaded from
// elsewhere.
#pragma once

#include "GameCreator.h"
#include "GameListData.h"
#include "GameModule.h"

#include <string>

class WndGameHall;

// What the frame provides to the module table.
class GameModuleSite {
public:
    virtual ~GameModuleSite() = default;
    // NetCore2::MainServerClient::CheckGameVer on the frame's main-server client.
    virtual void CheckGameVer(uint32 portId, uint32 version) = 0;
    // One status line in the information popup (8-bit text); null hides it.
    virtual void ShowInfomation(const char* text) = 0;
    // ((DefaultSort + 1) << 16) + n.
    virtual uint32 GetPortID(uint32 n) const = 0;
    virtual void SetMainStatus(int status) = 0;
    // _LOGIN_ACCOUNT_INFO::IsValid of the frame's login record.
    virtual bool IsLoginValid() const = 0;
    // The frame's part of the parameter block: the user data, thread
    // system, frame and login record.
    virtual void FillFrameParam(GameCreator::_Param& param) = 0;
    // Creates the room window (visible child of the frame in its pane,
    // titled `title`, with `controlId`); false when it could not.
    virtual bool CreateRoomWindow(WndGameHall* room, const std::u16string& title, UINT controlId) = 0;
    // Module tab `index`: its text (8-bit) and whether it shows; places the tabs.
    virtual void ShowModuleTab(int index, const char* text, bool show) = 0;
    // Shows module tab `index`, or the lobby page for -1.
    virtual void RunGameModule(int index) = 0;
    virtual void PushRecentGame(uint16 gameId) = 0;
    // The name (8-bit) of game `gameId` as the game tree shows it; empty
    // when the tree has no such game.
    virtual std::string GetGameName(uint32 gameId) const { (void)gameId; return {}; }
};

// A game's "config.txt" as the checks read it. Values that break the path
// rules above are left empty.
struct GameConfig {
    bool loaded = false;  // the file exists and was read
    std::string icon, main, level, tableData, playing;
    bool softVerIsNumber = false;
    uint32 softVer = 0;

    // Reads "<gameDir>\config.txt"; loaded stays false when the directory
    // is not a plain name or the file is missing.
    static GameConfig Read(const char* gameDir);
};

class GameModuleTable {
public:
    static constexpr int kCapacity = 1;
    // Port id number of the shared game module.
    static constexpr uint32 kSharedModulePort = 143;
    static constexpr UINT kFirstRoomControlId = 1280;

    explicit GameModuleTable(GameModuleSite& site) : m_site(site) {}
    ~GameModuleTable();
    GameModuleTable(const GameModuleTable&) = delete;
    GameModuleTable& operator=(const GameModuleTable&) = delete;

    // Each sends exactly one version check and returns 1.
    int ComeInGameHall(const GameListData* data);
    int VerifyPublicModule(const GameListData* data);
    int ComeInGameHallEx(const GameListData* data);
    // 1 when the room tab was created; 0 when refused (nothing is left
    // loaded after a refusal).
    int StartGame(const GameListData* data);
    // Releases the running modules whose creator is `creator` (all for
    // null); returns 1.
    int ReleaseGameModule(GameCreator* creator);

    int GetCount() const { return m_count; }
    const GameModule& GetModule(int index) const { return m_modules[index]; }
    // The running module's creator, or null.
    GameCreator* GetRunningCreator() const { return m_count > 0 ? m_modules[0].pCreator : nullptr; }

    // A game directory as the tree gives it: one plain name of at most 16 characters.
    static bool IsPlainDirectory(const char* name);

private:
    // Tells the module that it will not start and unloads it.
    void Abandon(GameModule& module);
    // The game's and the room's names of the block from the entered record.
    void FillNames(GameCreator::_Param& param, const GameListData& data) const;

    GameModuleSite& m_site;
    GameModule m_modules[kCapacity];
    int m_count = 0;
    UINT m_roomWindows = 0;
};
