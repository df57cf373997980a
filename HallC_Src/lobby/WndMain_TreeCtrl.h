// WndMain_TreeCtrl: the main pane's tree of games or services, built from
// the main server's server tree (NetCore2::ServerDataList).
//
// The game list: a root titled "<HALL_ROOT_NAME>游戏列表", the folder
// "我的游戏" with the account's recent games, the directories (top-level
// ones bold), match and area nodes, games (ids 6-500) and under each game
// its rooms, ordered by their order byte (stable). The service list: the
// root "<HALL_ROOT_NAME>服务列表" and the service nodes (id 0x400).
//
// Every item carries its server-tree node as item data and a GameListData
// record kept by the tree (the root's title lives in the item, never in
// the protocol library's node). The tree only reads the server tree, under
// its lock. To its parent it posts WM_TREEMAIN_MSG (TreeMainRequest):
// enter the current game, download its newest version (lParam 1 from the
// menu), show the selected item's page (GetNavigateUrl).
#pragma once

#include "GameListData.h"
#include "HallMessages.h"
#include "RecentGames.h"

#include "ServerDataList.h"

#include "controls/CODTreeCtrl.h"
#include "platform/classlib/ClassLib.h"

#include <string>
#include <unordered_map>
#include <vector>


class WndMain_TreeCtrl : public COD::CODTreeCtrl {
public:
    // Highlight bits of GameListData::wHighlight.
    enum : uint16 { HIGHLIGHT_BOLD = 1, HIGHLIGHT_RED = 2, HIGHLIGHT_GREEN = 4 };
    // Context menu commands.
    enum : UINT { ID_TREE_ENTER = 32806, ID_TREE_TOGGLE = 32807, ID_TREE_DOWNLOAD = 32808 };
    // The id of service nodes; games have ids 6 to kMaxGameId.
    static constexpr uint16 kServiceId = 0x400;
    static constexpr uint16 kMaxGameId = 500;
    static constexpr int kSpecialKind = 204;
    // The image list's icons from the program's icon resources, by index.
    static constexpr int kIconCount = 24;
    static const UINT kIconResources[kIconCount];

    // Which list the tree shows; its value is the tree's state word.
    enum class ShownList : uint32 { Game = 0, Service = 1 };

    WndMain_TreeCtrl();
    ~WndMain_TreeCtrl() override;

    // Creates the tree (visible child with lines, buttons, root lines and
    // the selection always shown) with its image list.
    BOOL CreateTree(const RECT& rect, CWnd* parent, UINT id);

    void SetServerList(NetCore2::ServerDataList* list) { m_list = list; }
    // Deletes every item and forgets the list.
    void ResetList();
    void SetShowServerUsers(int show) { m_showUsers = show != 0; }
    const char* GetNavigateUrl() const { return m_url.c_str(); }
    // Copies the current record (the item last double- or right-clicked); always 1.
    int GetGameListData(GameListData* data) const;
    // The name (8-bit) of the game item of `gameId` in the game list; empty
    // when the tree shows no such game. A room's record names only the room.
    std::string GetGameName(uint32 gameId) const;
    ShownList GetShownList() const { return m_shown; }
    // The state word the frame reads before refreshing one game after an
    // installation: 0 while the game list shows, so the game's node is
    // there to refresh.
    uint32 GetStateWord() const { return static_cast<uint32>(m_shown); }

    // Rebuild the tree; 1 when built from a list, 0 without one (the tree is emptied).
    int UpdateGameList();
    int UpdateServiceList();
    // Rewrites the item texts of the game list with fill states or user
    // counts; the number of items visited (0 while the service list shows).
    unsigned UpdateGameUser();
    // Re-reads a game's installation state and icon.
    void UpdateOneGameNode(uint16 gameId);

    // The account's recent games (RecentGames).
    int LoadRecentGame(const char* account) { return m_recent.Load(account) ? 1 : 0; }
    int WriteRecentGame() { return m_recent.Write() ? 1 : 0; }
    unsigned PushRecentGame(uint16 gameId) { return unsigned(m_recent.Push(gameId)); }

    // The record of an item; null for an item the tree did not make.
    const GameListData* FindRecord(HTREEITEM item) const;

    // ---- Rules of the tree, by node fields --------------------------------------
    static bool IsMatchNode(uint8 kind) { return kind >= 80 && kind <= 89; }
    static bool IsAreaNode(uint8 kind) { return kind >= 90 && kind <= 109; }
    static bool IsSpecialNode(uint8 kind) { return kind == kSpecialKind; }
    // Icons 1-8 of the second-level kinds 200-207, else 0.
    static int GetLevel2TypeIconID(uint8 kind) { return kind >= 200 && kind <= 207 ? kind - 199 : 0; }
    // The status icon of a room from its flags word.
    static int TranslateFlag2IconID(uint16 flags);
    // "(满座)", "(空闲)", "(普通)" or "(拥挤)".
    static const char16_t* GetRoomUserDes(uint32 maxUsers, uint32 users);
    // The context menu's commands for a node type (the open/close entry is
    // ID_TREE_TOGGLE); empty: no menu.
    static std::vector<UINT> MenuCommandsForType(uint32 type);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    struct Entry {
        GameListData data;
        const NetCore2::ServerData* node = nullptr;  // null for the recent-games folder
        std::u16string name;   // the item's own text
        std::u16string shown;  // what the item shows now
    };

    void Clear();
    HTREEITEM AddItem(const GameListData& data, const NetCore2::ServerData* node, const std::u16string& name,
                      int icon, HTREEITEM parent, HTREEITEM after);
    void MarkInstalled(Entry& game, HTREEITEM item);
    // Records the tree's items in depth-first order with their parents'
    // places, once per shape of the tree (the counts change far more often).
    void BuildWalk();
    void ShowCount(HTREEITEM item, Entry& entry, uint32 users);
    void SetShown(HTREEITEM item, Entry& entry, const std::u16string& text);
    void OnSelChanged();
    void OnDoubleClick();
    void OnRightClick();
    void DrawHighlight(NMTVCUSTOMDRAW* draw);
    void Post(WPARAM code, LPARAM value);
    std::u16string RootTitle(const char16_t* suffix) const;

    NetCore2::ServerDataList* m_list = nullptr;
    ShownList m_shown = ShownList::Game;
    bool m_showUsers = false;
    std::unordered_map<HTREEITEM, Entry> m_entries;
    // Directory id -> its items (a recent game has two).
    std::unordered_map<uint16, std::vector<HTREEITEM>> m_dirItems;
    // Rooms of a game item with their order bytes, in tree order.
    std::unordered_map<HTREEITEM, std::vector<std::pair<uint8, HTREEITEM>>> m_rooms;
    NetCore2::ServerData m_special;  // the recent-games folder's own node
    GameListData m_current{};
    std::string m_url;
    std::u16string m_scratch;
    struct WalkStep {
        HTREEITEM item;
        Entry* entry;  // null for an item the tree did not make
        int parent;    // place of the parent in the walk, -1 for a top item
    };
    std::vector<WalkStep> m_walk;
    std::vector<uint32> m_walkUsers;
    bool m_walkValid = false;
    RecentGames m_recent;
    CImageList m_images;
    CFont m_boldFont;
};
