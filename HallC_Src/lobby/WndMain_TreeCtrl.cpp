/*
 * Builds a tree control from a server-tree list, either as a game list (root, an optional
 * recent-games folder, directories, games and their rooms) or as a flat service list. Each item
 * gets an Entry in m_entries with its GameListData record, its node pointer, its own text and the
 * text it currently shows. UpdateGameList and UpdateServiceList both clear everything and rebuild
 * under the list's lock. UpdateGameUser then sums room user counts up through a cached walk that
 * AddItem invalidates. Control notifications store a record in m_current or a page in m_url and
 * post WM_TREEMAIN_MSG to the parent, which reads them back through the getters.
 */
#include "WndMain_TreeCtrl.h"

#include "GameModuleTable.h"
#include "HallConfig.h"

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Handles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Copies text into a field of `size` bytes, cut and terminated.
void CopyText(char* dst, size_t size, const char* text) {
    // The loop stops one byte short of size so the terminator always fits, and a null text gives
    // an empty field; with size 4 and "hello" the field becomes "hel". dst[0] is written even when
    // nothing is copied, so size must be at least 1.
    size_t n = 0;
    for (; text && n + 1 < size && text[n]; ++n) dst[n] = text[n];
    dst[n] = '\0';
}

// GetFileAttributesA returns INVALID_FILE_ATTRIBUTES for a path that is not there, so any existing
// path, a directory included, counts as present.
bool FileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// "<name>(<n>)".
std::u16string WithCount(const std::u16string& name, uint32 n) {
    // The digits are ASCII, so each one widens to a char16_t unchanged; "Room" with 37 gives
    // "Room(37)".
    std::u16string out = name;
    out += u'(';
    const std::string digits = std::to_string(n);
    out.append(digits.begin(), digits.end());
    out += u')';
    return out;
}

}  // namespace

// CreateTree adds these in order, so a position in this table is the image index that AddItem's
// icon argument refers to.
const UINT WndMain_TreeCtrl::kIconResources[kIconCount] = {144, 153, 154, 155, 156, 157, 158, 159,
                                                           160, 152, 136, 165, 135, 137, 149, 150,
                                                           166, 161, 162, 163, 164, 167, 138, 134};

WndMain_TreeCtrl::WndMain_TreeCtrl() {
    // The recent-games folder item points at this member as its node; the folder's record gets its
    // kind separately in UpdateGameList.
    m_special.SetDirectory(1, 0, uint8(kSpecialKind), 0, "");
}

WndMain_TreeCtrl::~WndMain_TreeCtrl() = default;

BOOL WndMain_TreeCtrl::CreateTree(const RECT& rect, CWnd* parent, UINT id) {
    const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    if (!Create(style, rect, parent, id)) return FALSE;
    // The list is created for all the table's icons and grows by 8, which MarkInstalled relies on
    // when it appends per-game icons.
    if (!m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, kIconCount, 8)) return FALSE;
    for (UINT resource : kIconResources) {
        // The program's icon resources are its "res\icon\<id>.ico" files.
        char path[32];
        // The buffer holds the 9-character prefix, at most 10 digits and ".ico", 23 characters in
        // all.
        std::snprintf(path, sizeof path, "res\\icon\\%u.ico", resource);
        // The image list keeps its own copy of the icon.
        const platform::UniqueIcon icon(
            static_cast<HICON>(LoadImageA(nullptr, path, IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
        // A missing picture keeps the indexes of the others.
        if (!icon || m_images.Add(icon.get()) < 0) {
            // A blank 16x16 bitmap, masked on black, takes the failed icon's slot, so every later
            // icon's index still matches its table position.
            CBitmap blank;
            CClientDC screen(nullptr);
            blank.CreateCompatibleBitmap(&screen, 16, 16);
            m_images.Add(&blank, RGB(0, 0, 0));
        }
    }
    SetImageList(&m_images, TVSIL_NORMAL);
    LOGFONTW font{};
    // When the control has no font or its description cannot be read, a 12-pixel face is used; the
    // copy of 3 characters includes the terminator.
    HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!current || !::GetObjectW(current, sizeof font, &font)) {
        font.lfHeight = -12;
        std::char_traits<char16_t>::copy(font.lfFaceName, u"宋体", 3);
    }
    // Only the weight changes, so the bold font matches the control's size and face; DrawHighlight
    // uses it for HIGHLIGHT_BOLD items.
    font.lfWeight = FW_BOLD;
    m_boldFont.CreateFontIndirect(&font);
    return TRUE;
}

void WndMain_TreeCtrl::Clear() {
    // DeleteAllItems needs a window, but the maps are cleared either way, so no Entry outlives its
    // item, and the walk is marked stale for BuildWalk.
    if (m_hWnd) DeleteAllItems();
    m_entries.clear();
    m_dirItems.clear();
    m_rooms.clear();
    m_walk.clear();
    m_walkValid = false;
}

void WndMain_TreeCtrl::ResetList() {
    Clear();
    m_list = nullptr;
}

// Returns 1 even when data is null or no item was ever clicked; in that case m_current is still
// zero.
int WndMain_TreeCtrl::GetGameListData(GameListData* data) const {
    if (data) *data = m_current;
    return 1;
}

std::string WndMain_TreeCtrl::GetGameName(uint32 gameId) const {
    // A linear scan: a game placed in the recent folder has two items with the same name, so
    // either match gives the same answer.
    for (const auto& [item, entry] : m_entries) {
        (void)item;
        if (entry.data.dwType == GameListData::TYPE_GAME && entry.data.dwGameID == gameId)
            return std::string(entry.data.szName, strnlen(entry.data.szName, sizeof entry.data.szName));
    }
    return {};
}

const GameListData* WndMain_TreeCtrl::FindRecord(HTREEITEM item) const {
    auto it = m_entries.find(item);
    return it == m_entries.end() ? nullptr : &it->second.data;
}

int WndMain_TreeCtrl::TranslateFlag2IconID(uint16 flags) {
    // The service bit wins over all others. Otherwise bit 1, then 8, then 4 picks the icon, and
    // bit 0x80 adds 5; flags 0x81 gives 13 + 5 = 18.
    if (flags & kServiceId) return 16;
    int icon;
    if (flags & 1) icon = 13;
    else if (flags & 8) icon = 15;
    else if (flags & 4) icon = 14;
    else icon = 12;
    return (flags & 0x80) ? icon + 5 : icon;
}

const char16_t* WndMain_TreeCtrl::GetRoomUserDes(uint32 maxUsers, uint32 users) {
    // With maxUsers 60: 60 users is full, 9 is below 10 and idle, 36 gives 360 <= 360 and normal,
    // 37 is crowded. maxUsers 0 always counts as full. The 64-bit products cannot overflow.
    if (users >= maxUsers) return u"(满座)";
    if (users < maxUsers / 6) return u"(空闲)";
    if (uint64_t(users) * 10 <= uint64_t(maxUsers) * 6) return u"(普通)";
    return u"(拥挤)";
}

std::vector<UINT> WndMain_TreeCtrl::MenuCommandsForType(uint32 type) {
    switch (type) {
    case GameListData::TYPE_ROOT:
    case GameListData::TYPE_GAME:
        return {ID_TREE_DOWNLOAD, ID_TREE_TOGGLE};
    case GameListData::TYPE_DIRECTORY:
        return {ID_TREE_TOGGLE};
    case GameListData::TYPE_ROOM:
        return {ID_TREE_ENTER};
    default:
        return {};
    }
}

std::u16string WndMain_TreeCtrl::RootTitle(const char16_t* suffix) const {
    // The hall's root name is stored as GBK, so it is widened before the suffix is appended.
    return platform::GbkToUtf16(GetHallConfig()->szHallRootName) + suffix;
}

HTREEITEM WndMain_TreeCtrl::AddItem(const GameListData& data, const NetCore2::ServerData* node,
                                    const std::u16string& name, int icon, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(name.c_str());
    ins.item.iImage = icon;
    ins.item.iSelectedImage = icon;
    // The item data is the node pointer, which may be null for a root with no top node.
    ins.item.lParam = reinterpret_cast<LPARAM>(node);
    HTREEITEM item = InsertItem(&ins);
    // A failed insert records nothing, so m_entries only ever holds live items.
    if (!item) return nullptr;
    // Any new item changes the tree's shape, so the cached walk must be rebuilt before the next
    // count refresh.
    m_walkValid = false;
    Entry& entry = m_entries[item];
    entry.data = data;
    entry.data.hItem = item;
    entry.node = node;
    entry.name = name;
    // shown starts equal to name, so SetShown skips the first refresh when the text does not
    // change.
    entry.shown = name;
    return item;
}

void WndMain_TreeCtrl::MarkInstalled(Entry& game, HTREEITEM item) {
    if (!game.data.szGameDir[0]) return;
    // A game counts as installed once its directory's config reads; the custom icon is optional
    // and its absence keeps the type icon.
    const GameConfig config = GameConfig::Read(game.data.szGameDir);
    if (!config.loaded) return;
    game.data.bInstalled = 1;
    if (config.icon.empty() || !FileThere(config.icon)) return;
    const platform::UniqueIcon icon(
        static_cast<HICON>(LoadImageA(nullptr, config.icon.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
    if (!icon) return;
    // Each successful call appends one more image, and the item is switched to that new index.
    const int index = m_images.Add(icon.get());
    if (index < 0) return;
    TVITEMW it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = item;
    it.iImage = index;
    it.iSelectedImage = index;
    SetItem(&it);
}

int WndMain_TreeCtrl::UpdateGameList() {
    Clear();
    m_shown = ShownList::Game;
    // Clear and the mode change come first, so a missing list or window leaves an empty game-list
    // tree and returns 0.
    if (!m_list || !m_hWnd) return 0;
    m_list->Lock();

    // The root: the top directory (id 1, parent 0) when the list has one.
    const NetCore2::ServerData* top = m_list->GetDirById(1);
    // The top node only stands for the root when it really has no parent; otherwise the root item
    // has no node.
    if (top && top->GetParent() != 0) top = nullptr;
    GameListData record{};
    const std::u16string title = RootTitle(u"游戏列表");
    ::WideCharToMultiByte(936, 0, title.c_str(), -1, record.szName, sizeof record.szName - 1, nullptr,
                                  nullptr);
    record.dwType = GameListData::TYPE_ROOT;
    const HTREEITEM root = AddItem(record, top, title, 0, TVI_ROOT, TVI_LAST);
    // Registering the root under directory id 1 is what lets nodes whose parent is 1 attach to it.
    m_dirItems[1].push_back(root);

    HTREEITEM recentFolder = nullptr;
    // The folder exists only while the recent list has entries, and it uses icon 9.
    if (!m_recent.Entries().empty()) {
        GameListData folder{};
        CopyText(folder.szName, sizeof folder.szName, platform::Utf8ToGbk("我的游戏").c_str());
        folder.wKind = uint16(kSpecialKind);
        folder.dwType = GameListData::TYPE_DIRECTORY;
        recentFolder = AddItem(folder, &m_special, u"我的游戏", 9, root, TVI_LAST);
    }

    // Directories in server-tree order. A node whose parent has no item yet
    // waits for a later pass, so the order the server sent them in does not
    // drop a branch; one whose parent never gets an item is left out.
    std::vector<const NetCore2::ServerData*> pending;
    m_list->ForEachDir([&](NetCore2::ServerData& node) {
        // The top node, service nodes and any other node with id 1 and no parent stay out of the
        // game tree.
        if (&node == top || node.GetNameID() == kServiceId) return;
        if (node.GetDirID() == 1 && node.GetParent() == 0) return;
        pending.push_back(&node);
    });
    // Each pass places the nodes whose parent now has an item, and passes stop when one places
    // nothing. If a child comes before its parent, pass 1 places the parent and pass 2 places the
    // child.
    for (bool progress = true; progress && !pending.empty();) {
        progress = false;
        std::vector<const NetCore2::ServerData*> waiting;
        for (const NetCore2::ServerData* node : pending) {
            auto parentItems = m_dirItems.find(node->GetParent());
            if (parentItems == m_dirItems.end() || parentItems->second.empty()) {
                waiting.push_back(node);
                continue;
            }
            progress = true;
            // The front item is the directory's own item, because its own items go to the front
            // while recent-folder copies are appended.
            const HTREEITEM parent = parentItems->second.front();
            const bool topLevel = node->GetParent() == 1;
            GameListData data{};
            CopyText(data.szName, sizeof data.szName, node->GetName());
            data.dwGameID = node->GetNameID();
            data.wKind = node->GetKind();
            data.wNodeID = node->GetDirID();
            data.wFlags = node->GetGameFlags();
            data.wHighlight = topLevel ? HIGHLIGHT_BOLD : 0;
            int icon;
            const uint16 id = node->GetNameID();
            // Kind is tested before id, so a match or area node is never treated as a game or
            // directory whatever its id.
            if (IsMatchNode(node->GetKind())) {
                data.dwType = GameListData::TYPE_MATCH;
                icon = 11;
            } else if (IsAreaNode(node->GetKind())) {
                data.dwType = GameListData::TYPE_MATCH;
                icon = 10;
            } else if (id > 5) {
                // Ids above kMaxGameId are dropped for good rather than waiting, so any nodes
                // below them never find a parent item.
                if (id > kMaxGameId) continue;
                data.dwType = GameListData::TYPE_GAME;
                icon = 22;
            } else {
                data.dwType = GameListData::TYPE_DIRECTORY;
                // Only top-level directories get a kind-based icon; deeper directories, and kinds
                // outside 200-207, use icon 10 or 0.
                icon = topLevel ? GetLevel2TypeIconID(node->GetKind()) : 10;
            }
            const std::u16string name = platform::GbkToUtf16(node->GetName());
            const HTREEITEM item = AddItem(data, node, name, icon, parent, TVI_LAST);
            if (!item) continue;
            std::vector<HTREEITEM>& items = m_dirItems[node->GetDirID()];
            items.insert(items.begin(), item);
            if (data.dwType == GameListData::TYPE_GAME && recentFolder && m_recent.Contains(id) &&
                !IsSpecialNode(uint8(m_entries[parent].data.wKind))) {
                const HTREEITEM copy = AddItem(data, node, name, icon, recentFolder, TVI_LAST);
                if (copy) items.push_back(copy);
            }
        }
        pending.swap(waiting);
    }

    // Rooms under every item of their game, by order byte (stable).
    m_list->ForEachLeaf([&](NetCore2::ServerData& room) {
        // Leaves with no port are not rooms, and service leaves belong to the service list.
        if (room.GetPort() == 0 || room.GetNameID() == kServiceId) return;
        auto gameItems = m_dirItems.find(room.GetParent());
        if (gameItems == m_dirItems.end()) return;
        const std::u16string name = platform::GbkToUtf16(room.GetName());
        bool first = true;
        // A room goes under every item of its game: the game's own item and its recent-folder
        // copy.
        for (HTREEITEM gameItem : gameItems->second) {
            Entry& game = m_entries[gameItem];
            // Only the game's own item learns the directory and highlight here; the copies take
            // them over after all rooms are read.
            if (first && game.data.dwType == GameListData::TYPE_GAME) {
                // The first room whose first text the module table accepts as a plain directory
                // sets the game's directory, because the field is then no longer empty.
                if (!game.data.szGameDir[0] && GameModuleTable::IsPlainDirectory(room.GetText1())) {
                    CopyText(game.data.szGameDir, sizeof game.data.szGameDir, room.GetText1());
                    MarkInstalled(game, gameItem);
                }
                if (std::strcmp(room.GetGameType(), "New") == 0) game.data.wHighlight |= HIGHLIGHT_GREEN;
                if (std::strcmp(room.GetGameType(), "Hot") == 0) game.data.wHighlight |= HIGHLIGHT_RED;
            }
            if (room.GetGameFlags() & GAMEFLAG_NEWGAME) game.data.bNewGame = 1;
            first = false;
            GameListData data{};
            CopyText(data.szName, sizeof data.szName, room.GetName());
            CopyText(data.szSecondName, sizeof data.szSecondName, room.GetText1());
            CopyText(data.szGameDir, sizeof data.szGameDir, game.data.szGameDir);
            data.dwGameID = room.GetNameID();
            data.dwServerIP = room.GetIP();
            data.wServerPort = room.GetPort();
            data.wKind = room.GetKind();
            data.wNodeID = room.GetServerID();
            data.wFlags = room.GetGameFlags();
            data.dwType = GameListData::TYPE_ROOM;
            data.bInstalled = game.data.bInstalled;
            data.bNewGame = (room.GetGameFlags() & GAMEFLAG_NEWGAME) ? 1 : 0;
            std::vector<std::pair<uint8, HTREEITEM>>& siblings = m_rooms[gameItem];
            const uint8 order = room.GetServerByte();
            // upper_bound places a room after every sibling with an equal or lower order byte.
            // With orders [1,3,3,5], a new 3 goes after the second 3, so rooms with equal orders
            // keep arrival order.
            auto at = std::upper_bound(siblings.begin(), siblings.end(), order,
                                       [](uint8 o, const std::pair<uint8, HTREEITEM>& s) { return o < s.first; });
            // A room with a lower order than every sibling goes first; otherwise it is inserted
            // after its predecessor.
            const HTREEITEM after = at == siblings.begin() ? TVI_FIRST : std::prev(at)->second;
            const HTREEITEM item =
                AddItem(data, &room, name, TranslateFlag2IconID(room.GetGameFlags()), gameItem, after);
            // The sibling list changes only when the insert succeeded, so it stays a mirror of the
            // tree's order.
            if (item) siblings.insert(at, {order, item});
        }
    });
    // A game's copy in the recent-games folder shows what its first item learnt.
    for (auto& [dirId, items] : m_dirItems) {
        // Only directories with a recent-folder copy have two items.
        if (items.size() < 2) continue;
        const Entry& first = m_entries[items.front()];
        if (first.data.dwType != GameListData::TYPE_GAME) continue;
        TVITEMW image{};
        image.mask = TVIF_IMAGE;
        image.hItem = items.front();
        // The image is read back from the control because MarkInstalled may have replaced the type
        // icon with the game's own icon.
        GetItem(&image);
        for (size_t i = 1; i < items.size(); ++i) {
            GameListData& copy = m_entries[items[i]].data;
            CopyText(copy.szGameDir, sizeof copy.szGameDir, first.data.szGameDir);
            copy.bInstalled = first.data.bInstalled;
            copy.wHighlight = first.data.wHighlight;
            copy.bNewGame = first.data.bNewGame;
            TVITEMW same{};
            same.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            same.hItem = items[i];
            same.iImage = same.iSelectedImage = image.iImage;
            SetItem(&same);
        }
    }
    // Rooms copy their game's installed flag as it stands once all are read.
    for (auto& [item, entry] : m_entries) {
        // This pass must follow the copy pass: a copy's rooms were made before its flag was set,
        // and rooms made before a later MarkInstalled also hold a stale value.
        if (entry.data.dwType != GameListData::TYPE_ROOM) continue;
        const HTREEITEM game = GetParentItem(item);
        auto it = m_entries.find(game);
        if (it != m_entries.end()) entry.data.bInstalled = it->second.data.bInstalled;
    }
    m_list->Unlock();

    // The lock is released first because UpdateGameUser takes it itself.
    UpdateGameUser();
    Expand(root, TVE_EXPAND);
    if (recentFolder) Expand(recentFolder, TVE_EXPAND);
    return 1;
}

int WndMain_TreeCtrl::UpdateServiceList() {
    Clear();
    m_shown = ShownList::Service;
    if (!m_list || !m_hWnd) return 0;
    m_list->Lock();
    const NetCore2::ServerData* top = m_list->GetDirById(1);
    GameListData record{};
    const std::u16string title = RootTitle(u"服务列表");
    ::WideCharToMultiByte(936, 0, title.c_str(), -1, record.szName, sizeof record.szName - 1, nullptr,
                                  nullptr);
    record.dwType = GameListData::TYPE_ROOT;
    const HTREEITEM root = AddItem(record, top, title, 0, TVI_ROOT, TVI_LAST);
    m_list->ForEachDir([&](NetCore2::ServerData& node) {
        // Service nodes with kind 0 are skipped. The others sit flat under the root, each with
        // icon 16.
        if (node.GetNameID() != kServiceId || node.GetKind() == 0) return;
        GameListData data{};
        CopyText(data.szName, sizeof data.szName, node.GetName());
        data.dwGameID = node.GetNameID();
        data.wKind = node.GetKind();
        data.wNodeID = node.GetDirID();
        data.wFlags = node.GetGameFlags();
        data.dwType = GameListData::TYPE_DIRECTORY;
        AddItem(data, &node, platform::GbkToUtf16(node.GetName()), TranslateFlag2IconID(kServiceId), root,
                TVI_LAST);
    });
    m_list->Unlock();
    Expand(root, TVE_EXPAND);
    return 1;
}

void WndMain_TreeCtrl::SetShown(HTREEITEM item, Entry& entry, const std::u16string& text) {
    // An unchanged text skips the control call; pszText points into entry.shown, which stays valid
    // as long as the entry does.
    if (text == entry.shown) return;
    entry.shown = text;
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = const_cast<LPWSTR>(entry.shown.c_str());
    SetItem(&it);
}

void WndMain_TreeCtrl::BuildWalk() {
    m_walk.clear();
    // The stack holds whole sibling chains, so a later sibling's subtree may come before an
    // earlier one's. The invariant that matters still holds: every item appears after its parent.
    std::vector<std::pair<HTREEITEM, int>> pending;  // (first child, parent's place)
    pending.emplace_back(GetRootItem(), -1);
    while (!pending.empty()) {
        auto [item, parent] = pending.back();
        pending.pop_back();
        for (; item; item = GetNextSiblingItem(item)) {
            auto found = m_entries.find(item);
            // Entry pointers stay valid while the map is untouched, because unordered_map
            // references survive rehashing; Clear and AddItem invalidate the walk anyway.
            m_walk.push_back({item, found == m_entries.end() ? nullptr : &found->second, parent});
            pending.emplace_back(GetChildItem(item), int(m_walk.size()) - 1);
        }
    }
    m_walkUsers.assign(m_walk.size(), 0);
    m_walkValid = true;
}

// An item's text for the users below it (a room: its own).
void WndMain_TreeCtrl::ShowCount(HTREEITEM item, Entry& entry, uint32 users) {
    const bool room = entry.data.dwType == GameListData::TYPE_ROOM && entry.node;
    // One scratch text for the whole refresh: no allocation per item.
    std::u16string& text = m_scratch;
    // Without user display only rooms change, showing their name plus a fill word; other items
    // keep their text.
    if (!m_showUsers) {
        if (!room) return;
        text.assign(entry.name);
        text.append(GetRoomUserDes(entry.node->GetMaxUsers(), users));
        SetShown(item, entry, text);
        return;
    }
    // With user display every item shows its total; a room at or over its maximum also gets a full
    // marker.
    text = WithCount(entry.name, users);
    if (room && users >= entry.node->GetMaxUsers()) text += u"<满>";
    SetShown(item, entry, text);
}

unsigned WndMain_TreeCtrl::UpdateGameUser() {
    if (m_shown != ShownList::Game || !m_list || !m_hWnd) return 0;
    if (!m_walkValid) BuildWalk();
    m_list->Lock();
    // The sums accumulate into these slots, so they are zeroed on every refresh.
    std::fill(m_walkUsers.begin(), m_walkUsers.end(), 0u);
    // Children come after their parent in the walk: backwards, every item's
    // total is complete when it is reached.
    for (size_t i = m_walk.size(); i-- > 0;) {
        const WalkStep& step = m_walk[i];
        uint32 users = m_walkUsers[i];
        if (step.entry) {
            // A room shows its node's live count in place of any sum of children. Rooms of 12 and
            // 30 users make their game show Name(42) and add 42 to the game's directory.
            if (step.entry->data.dwType == GameListData::TYPE_ROOM && step.entry->node) users = step.entry->node->GetUsers();
            ShowCount(step.item, *step.entry, users);
        }
        if (step.parent >= 0) m_walkUsers[size_t(step.parent)] += users;
    }
    m_list->Unlock();
    return unsigned(m_walk.size());
}

void WndMain_TreeCtrl::UpdateOneGameNode(uint16 gameId) {
    if (m_shown != ShownList::Game) return;
    // Every entry is scanned, so a game's own item and its recent-folder copy are both refreshed,
    // expanded and selected.
    for (auto& [item, entry] : m_entries) {
        if (entry.data.dwType != GameListData::TYPE_GAME || entry.data.dwGameID != gameId) continue;
        MarkInstalled(entry, item);
        if (!entry.data.bInstalled) continue;
        // Rooms are marked installed only when the game now is; a game that stays uninstalled
        // leaves its rooms' flags unchanged.
        for (HTREEITEM room = GetChildItem(item); room; room = GetNextSiblingItem(room)) {
            auto it = m_entries.find(room);
            if (it != m_entries.end()) it->second.data.bInstalled = 1;
        }
        Expand(item, TVE_EXPAND);
        SelectItem(item);
    }
}

void WndMain_TreeCtrl::Post(WPARAM code, LPARAM value) {
    HWND parent = ::GetParent(m_hWnd);
    // The message is posted, so the parent handles it later and reads m_current or m_url through
    // the getters at that point.
    if (parent) ::PostMessageW(parent, WM_TREEMAIN_MSG, code, value);
}

void WndMain_TreeCtrl::OnSelChanged() {
    const GameListData* record = FindRecord(GetSelectedItem());
    if (record) {
        const HallConfig* config = GetHallConfig();
        // url starts as the last page, so a type with no page of its own keeps showing the
        // previous one; the navigate message is posted even with no record.
        std::string url = m_url;
        if (m_shown == ShownList::Game) {
            if (record->dwType == GameListData::TYPE_ROOT) url = config->GetIndexUrl();
            else if (record->dwType == GameListData::TYPE_MATCH && IsMatchNode(uint8(record->wKind)))
                url = config->GetMatchWebUrl(record->wKind);
            else if (record->dwType == GameListData::TYPE_GAME || record->dwType == GameListData::TYPE_ROOM)
                url = config->GetRuleUrl(int(record->dwGameID));
        } else {
            if (record->dwType == GameListData::TYPE_ROOT) url = config->GetIndexUrl();
            else if (record->dwType == GameListData::TYPE_DIRECTORY) url = config->GetPartUrl(record->wKind);
        }
        m_url = url;
    }
    Post(TREEMAIN_NAVIGATE, 0);
}

void WndMain_TreeCtrl::OnDoubleClick() {
    if (m_shown != ShownList::Game) return;
    const GameListData* record = FindRecord(GetSelectedItem());
    if (!record) return;
    // m_current is updated before the id check, so double-clicking an item with id 0 still changes
    // what GetGameListData returns.
    m_current = *record;
    if (m_current.dwGameID == 0) return;
    // An item with a server address (a room) is entered; an uninstalled game asks for an update
    // with lParam 0; anything else does nothing.
    if (m_current.dwServerIP != 0 && m_current.wServerPort != 0) Post(TREEMAIN_ENTER_GAME, 0);
    else if (m_current.dwType == GameListData::TYPE_GAME && !m_current.bInstalled) Post(TREEMAIN_UPDATE_GAME, 0);
}

void WndMain_TreeCtrl::OnRightClick() {
    if (m_shown != ShownList::Game) return;
    POINT screen{};
    ::GetCursorPos(&screen);
    POINT client = screen;
    ::ScreenToClient(m_hWnd, &client);
    UINT flags = 0;
    // NM_RCLICK carries no position, so the cursor is read and hit-tested in client coordinates,
    // while the menu opens at screen coordinates.
    const HTREEITEM item = HitTest(client, &flags);
    const GameListData* record = FindRecord(item);
    if (!record || !(flags & TVHT_ONITEM)) return;
    // Selecting the item triggers the selection-change notification, so the page follows the
    // right-clicked item too.
    SelectItem(item);
    m_current = *record;
    const std::vector<UINT> commands = MenuCommandsForType(m_current.dwType);
    if (commands.empty()) return;
    // The toggle entry's text follows the item's current expanded state.
    const bool open = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    HMENU menu = ::CreatePopupMenu();
    for (UINT command : commands) {
        const char16_t* text = command == ID_TREE_DOWNLOAD ? u"下载安装最新版本"
                               : command == ID_TREE_ENTER  ? u"进入房间"
                               : open                      ? u"收缩列表"
                                                           : u"展开列表";
        ::AppendMenuW(menu, MF_STRING, command, text);
    }
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, instead
    // of sending WM_COMMAND.
    const UINT chosen = UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                              screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    // lParam 1 tells the parent that the download came from the menu.
    if (chosen == ID_TREE_DOWNLOAD) Post(TREEMAIN_UPDATE_GAME, 1);
    else if (chosen == ID_TREE_ENTER) Post(TREEMAIN_ENTER_GAME, 0);
    else if (chosen == ID_TREE_TOGGLE) Expand(item, TVE_TOGGLE);
}

void WndMain_TreeCtrl::DrawHighlight(NMTVCUSTOMDRAW* draw) {
    const HTREEITEM item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    auto found = m_entries.find(item);
    if (found == m_entries.end()) return;
    const Entry& entry = found->second;
    const uint16 highlight = entry.data.wHighlight;
    // The focused item is left to the control's own drawing, so its selection colours stay as
    // drawn.
    if (!highlight || (draw->nmcd.uItemState & CDIS_FOCUS)) return;
    if (!(highlight & (HIGHLIGHT_RED | HIGHLIGHT_GREEN | HIGHLIGHT_BOLD))) return;
    RECT text{};
    if (!GetItemRect(item, &text, TRUE)) return;
    HDC dc = draw->nmcd.hdc;
    // Red takes precedence over green; a bold-only item is drawn in black.
    const COLORREF colour = (highlight & HIGHLIGHT_RED) ? RGB(255, 0, 0)
                            : (highlight & HIGHLIGHT_GREEN) ? RGB(8, 176, 0)
                                                            : RGB(0, 0, 0);
    HFONT font = (highlight & HIGHLIGHT_BOLD) && m_boldFont.GetSafeHandle()
                     ? static_cast<HFONT>(m_boldFont.GetSafeHandle())
                     : reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // Bold text is wider: clear the item's text box before writing it again.
    if (highlight & HIGHLIGHT_BOLD) {
        RECT wide = text;
        // The box is widened by 24 pixels because bold text can run past the box the control
        // measured for normal weight.
        wide.right += 24;
        const platform::UniqueGdiObject<HBRUSH> back(CreateSolidBrush(GetSysColor(COLOR_WINDOW)));
        FillRect(dc, &wide, back.get());
        text = wide;
    }
    // The tree goes on drawing with this DC: its font, colour and mode come
    // back when the scope ends.
    const platform::SavedDc saved(dc);
    if (font) SelectObject(dc, font);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    RECT box = text;
    box.left += 2;
    DrawTextW(dc, entry.shown.c_str(), int(entry.shown.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

BOOL WndMain_TreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A notification with no header is passed to the base class unread.
    if (message != WM_NOTIFY || !lParam) return COD::CODTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    switch (header->code) {
    case TVN_SELCHANGEDW:
        OnSelChanged();
        return TRUE;
    case NM_DBLCLK:
        OnDoubleClick();
        if (result) *result = 0;
        return TRUE;
    case NM_RCLICK:
        OnRightClick();
        // A result of 1 stops the control's default right-click handling after the custom menu.
        if (result) *result = 1;
        return TRUE;
    case NM_CUSTOMDRAW: {
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
        LRESULT answer = CDRF_DODEFAULT;
        // Item notifications are requested at prepaint and a post-paint call per item, so
        // DrawHighlight draws over text the control has already painted.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) answer = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) answer = CDRF_NOTIFYPOSTPAINT;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) DrawHighlight(draw);
        if (result) *result = answer;
        return TRUE;
    }
    default:
        return COD::CODTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    }
}

LRESULT WndMain_TreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // The records are dropped when the window is destroyed, before the control's items go.
        m_entries.clear();
        m_dirItems.clear();
        m_rooms.clear();
    }
    return COD::CODTreeCtrl::WindowProc(message, wParam, lParam);
}
