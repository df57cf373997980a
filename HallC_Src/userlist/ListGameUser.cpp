// The room's user list: columns, rows, drawing, order and commands.
#include "ListGameUser.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "UserTableLock.h"
#include "UserLevel.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;
using NetCore2::GS_MyData;

namespace {

// A column's heading and its starting width in pixels.
struct ColumnDef {
    const char16_t* heading;
    int width;
};

// In _LIST_COLUMN_DEF order.
constexpr ColumnDef kColumns[LIST_COLUMN_COUNT] = {
    {u"", 36},       {u"桌", 26},     {u"游戏ID", 60}, {u"昵称", 84},   {u"财富", 72},   {u"级别", 70},
    {u"积分", 50},   {u"家族", 60},   {u"职务", 60},   {u"赢", 30},     {u"平", 30},     {u"输", 30},
    {u"胜率", 45},   {u"逃跑率", 50}, {u"掉线率", 50}, {u"网速", 50},   {u"旁观对象", 90},
};

// The colour key of the two icon strips loaded in OnCreate.
constexpr DWORD kKey = 0xFF00FF;
// The width and height of one icon; the x offsets into the icon strips are multiples of it.
constexpr int kCell = 16;
// The position, within the loaded menu, of the sub-menu that a game master gets.
constexpr UINT kGameMasterMenu = 1;

// A record's text field: its bytes up to the first NUL within the field.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at N, so a field with no NUL gives all N bytes and nothing past the array is
    // read.
    return std::string(text, strnlen(text, N));
}

// A shown text: empty when it is too long for the list.
template <size_t N>
std::string Shown(const char (&text)[N]) {
    std::string s = Field(text);
    // Text over MAX_SHOWN_TEXT bytes is left out entirely rather than cut short.
    return s.size() > ListGameUser::MAX_SHOWN_TEXT ? std::string() : s;
}

std::string Number(long long value) {
    char buffer[32];
    // 32 bytes hold any long long in decimal together with its sign and NUL.
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return buffer;
}

std::string Percent(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld%c", value, '%');
    return buffer;
}

// Games neither won nor lost, never below 0: 10 games with 4 wins and 7 losses count as 0 draws.
long long Draws(const GS_UserData& u) { return std::max(0LL, (long long)u.nGames - u.nWins - u.nLosses); }

// Whole percent of won games; -1 when no game was played (it sorts before
// every rate in the ascending direction).
long long WinRateKey(const GS_UserData& u) { return u.nGames > 0 ? (long long)u.nWins * 100 / u.nGames : -1; }

// The rank value is money in a money game and score otherwise; the sort and the level name both
// read it.
long long RankValue(const GS_UserData& u, bool moneyGame) { return moneyGame ? u.nMoney : u.nScore; }

// Friends first (0), then others (1), black-listed users last (2).
int Standing(const GS_MyData& own, const GS_UserData& user) {
    // The friend test comes first, so a user who is in both lists counts as a friend.
    if (ListGameUser::IsInFriendList(own, user)) return 0;
    if (ListGameUser::IsInEnemyList(own, user)) return 2;
    return 1;
}

template <typename T>
int Compare(T a, T b) {
    // Uses only operator<, so any ordered type works; the result is -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The key of the sort column; 0 for the columns that do not sort.
int CompareKeys(const GS_UserData& a, const GS_UserData& b, const ListGameUser::SortContext& c) {
    // The ID, icon and watching columns fall to 0 here and end up ordered by user ID alone.
    switch (c.column) {
    case LIST_COLUMN_TABLE: return Compare(a.wRoomID, b.wRoomID);
    case LIST_COLUMN_NICKNAME: return Compare(Field(a.szNickName), Field(b.szNickName));
    case LIST_COLUMN_MONEY:
    case LIST_COLUMN_LEVEL:
    // Money, level and score all compare the rank value, so these three columns give the same
    // order.
    case LIST_COLUMN_SCORE: return Compare(RankValue(a, c.moneyGame), RankValue(b, c.moneyGame));
    case LIST_COLUMN_FAMILY: return Compare(Field(a.szText2), Field(b.szText2));
    case LIST_COLUMN_TITLE: return Compare(Field(a.szText3), Field(b.szText3));
    case LIST_COLUMN_WIN: return Compare(a.nWins, b.nWins);
    case LIST_COLUMN_DRAW: return Compare(Draws(a), Draws(b));
    case LIST_COLUMN_LOSE: return Compare(a.nLosses, b.nLosses);
    case LIST_COLUMN_WINRATE: return Compare(WinRateKey(a), WinRateKey(b));
    case LIST_COLUMN_RUNAWAYRATE: return Compare(a.byRunAwayRate, b.byRunAwayRate);
    case LIST_COLUMN_CUTRATE: return Compare(a.byCutRate, b.byCutRate);
    case LIST_COLUMN_NETSPEED: return Compare(a.wNetSpeed, b.wNetSpeed);
    default: return 0;
    }
}

}  // namespace

ListGameUser::ListGameUser(GameCreator* creator) : m_pCreator(creator) {}

ListGameUser::~ListGameUser() = default;

GameServerClient* ListGameUser::GetClient() const { return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr; }

bool ListGameUser::IsMoneyGame() const { return m_pCreator && m_pCreator->GetParam().dwGameKind != 0; }

bool ListGameUser::IsAnonymousRoom() const {
    GameServerClient* client = GetClient();
    if (!client) return true;
    const NetCore2::GameServerInfo* info = client->GetGameServerInfoLP();
    return !info || info->IsAnonymousRoom();
}

bool ListGameUser::IAmGM() const {
    GameServerClient* client = GetClient();
    return client && client->GetMyData().IsGM();
}

bool ListGameUser::IsInFriendList(const GS_MyData& own, const GS_UserData& user) {
    const int count = std::clamp<int>(own.nFriendCount, 0, NetCore2::MAX_FRIENDS);
    return std::find(own.dwFriends, own.dwFriends + count, user.dwUserID) != own.dwFriends + count;
}

bool ListGameUser::IsInEnemyList(const GS_MyData& own, const GS_UserData& user) {
    const int count = std::clamp<int>(own.nEnemyCount, 0, NetCore2::MAX_ENEMIES);
    return std::find(own.dwEnemies, own.dwEnemies + count, user.dwUserID) != own.dwEnemies + count;
}

// Ties are broken in a fixed order: your own record, then game masters, then friends / others /
// black-listed users, then higher member level, then the sort column, then user ID. Distinct IDs
// therefore never compare equal, which keeps the order stable between sorts.
int ListGameUser::CompareUsers(const GS_UserData& a, const GS_UserData& b, const SortContext& c) {
    // The same record compared with itself is equal without reading any field.
    if (&a == &b) return 0;
    if (c.own) {
        const bool aOwn = a.dwUserID == c.own->dwUserID, bOwn = b.dwUserID == c.own->dwUserID;
        if (aOwn != bOwn) return aOwn ? -1 : 1;
    }
    const bool aGM = a.IsGM(), bGM = b.IsGM();
    if (aGM != bGM) return aGM ? -1 : 1;
    if (c.own) {
        if (int d = Compare(Standing(*c.own, a), Standing(*c.own, b))) return d;
    }
    // Members first, higher types first.
    if (int d = Compare(b.MemberLevel(), a.MemberLevel())) return d;
    // The sort direction flips only the column key; the groups above it keep their order both
    // ways.
    if (int d = CompareKeys(a, b, c)) return c.ascending ? d : -d;
    // The last tie-break is ascending user ID in either direction.
    return Compare(a.dwUserID, b.dwUserID);
}

// SortItems passes each row's item data (a GS_UserData pointer) as a and b, and the list's own
// address as `list`.
int ListGameUser::CompareFunctionMoneyGame(LPARAM a, LPARAM b, LPARAM list) {
    const auto* self = reinterpret_cast<const ListGameUser*>(list);
    const auto* ua = reinterpret_cast<const GS_UserData*>(a);
    const auto* ub = reinterpret_cast<const GS_UserData*>(b);
    // Rows without a user stay behind the others.
    if (!ua || !ub) return Compare(ua == nullptr, ub == nullptr);
    // Without a list the context keeps its defaults, so only the order without own data or a
    // column is applied.
    SortContext context;
    if (self) {
        GameServerClient* client = self->GetClient();
        context.own = client ? &client->GetMyData() : nullptr;
        context.moneyGame = self->IsMoneyGame();
        // GetHeadCtrl is not const, hence the cast; the header holds the column and direction that
        // the last SortList call set.
        auto* header = const_cast<ListGameUser*>(self)->GetHeadCtrl();
        context.column = header->GetSortColumn();
        context.ascending = header->IsAscending() != 0;
    }
    return CompareUsers(*ua, *ub, context);
}

void ListGameUser::SortList() {
    // The keys must not change under the sort: the receive thread writes
    // records under the same lock.
    UserTableLock lock(GetClient());
    // Passes `this` as the value that CompareFunctionMoneyGame casts back to the list.
    SortItems(&ListGameUser::CompareFunctionMoneyGame, reinterpret_cast<DWORD_PTR>(this));
}

// Stores the column and direction on the header, where the compare callback reads them back; the
// header is repainted only when it has a window.
void ListGameUser::SortList(_LIST_COLUMN_DEF column, int ascending) {
    GetHeadCtrl()->SetSortColumn(column, ascending);
    if (GetHeadCtrl()->GetSafeHwnd()) GetHeadCtrl()->Invalidate();
    SortList();
}

void ListGameUser::ChangeColumnMoneyName(const char* name) {
    if (!GetSafeHwnd()) return;
    // The heading arrives as GBK and is converted to UTF-16, then cut to 128 code units at most.
    std::u16string heading = platform::GbkToUtf16(name ? name : "");
    if (heading.size() > 128) heading.resize(128);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<LPWSTR>(heading.c_str());
    // Only the money column's heading text changes; its width and format stay as they are.
    SendMessage(LVM_SETCOLUMNW, LIST_COLUMN_MONEY, reinterpret_cast<LPARAM>(&column));
    // An absolute order, so a second call (a login after a reconnect)
    // keeps the columns where they are.
    int order[LIST_COLUMN_COUNT];
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) order[i] = i;
    // Outside a money game the score column takes the money column's place on screen and the money
    // column takes the score's.
    if (!IsMoneyGame()) std::swap(order[LIST_COLUMN_MONEY], order[LIST_COLUMN_SCORE]);
    SetColumnOrderArray(LIST_COLUMN_COUNT, order);
}

// Returns -1 for a null user, for a list without a window, or when no row holds this address.
int ListGameUser::FindUser(const GS_UserData* user) const {
    if (!user || !GetSafeHwnd()) return -1;
    // The list view keeps an index of item data: no walk over the rows.
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(user);
    // A start of -1 searches from the first row.
    return FindItem(&find, -1);
}

GS_UserData* ListGameUser::GetRowUser(int row) const {
    // Any row outside the list, -1 included, gives null rather than reading item data.
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<GS_UserData*>(GetItemData(row));
}

// ADD and CHANGE update the user's row or append one; APPEND always appends, even when the user
// already has a row; DELETE removes the first row found. New rows go at the end, and the order is
// restored only by a later SortList.
void ListGameUser::UserOpertion(GS_UserData* user, USER_OPERATION_FLAG op) {
    if (!user || !GetSafeHwnd()) return;
    int row = -1;
    switch (op) {
    case USER_OPERATION_ADD:
    case USER_OPERATION_CHANGE:
        row = FindUser(user);
        if (row < 0) row = InsertItem(GetItemCount(), u"");
        break;
    case USER_OPERATION_DELETE:
        row = FindUser(user);
        if (row >= 0) DeleteItem(row);
        return;
    case USER_OPERATION_APPEND:
        row = InsertItem(GetItemCount(), u"");
        break;
    default:
        return;
    }
    // Fills the text and stores the user's address, which FindUser later matches on.
    if (row >= 0) FillRow(row, user);
}

// Empty unless the user is a watcher at a table that has at least one user and is playing; the
// watched player is the one in the watcher's seat (byStation).
std::string ListGameUser::WatchedName(const GS_UserData& user) const {
    GameServerClient* client = GetClient();
    if (!client || !user.IsWatcher() || !user.wRoomID) return {};
    NetCore2::GSC_RoomData* room = client->GetRoomData(user.wRoomID);
    if (!room || room->GetUserCount() < 1 || !room->IsPlaying()) return {};
    const GS_UserData* watched = room->GetUser(user.byStation);
    return watched ? Shown(watched->szNickName) : std::string();
}

// Gives "" when there is no level table; GetUserLevel may still give null, which CellText allows
// for.
const char* ListGameUser::GetLevelName(int32 value) const {
    // Without the game's level table there is no name.
    const UserLevel* levels = m_pCreator ? m_pCreator->GetUserLevel() : nullptr;
    return levels ? levels->GetUserLevel(value) : "";
}

std::string ListGameUser::CellText(const GS_UserData& u, int column) const {
    switch (column) {
    // A table or user ID of 0 is shown as an empty cell.
    case LIST_COLUMN_TABLE: return u.wRoomID ? Number(u.wRoomID) : std::string();
    case LIST_COLUMN_USERID: return u.dwUserID ? Number(u.dwUserID) : std::string();
    case LIST_COLUMN_NICKNAME: return Shown(u.szNickName);
    case LIST_COLUMN_MONEY: return Number(u.nMoney);
    case LIST_COLUMN_LEVEL: {
        const char* name = GetLevelName(static_cast<int32>(RankValue(u, IsMoneyGame())));
        // Unlike Shown, a long level name is cut to MAX_SHOWN_TEXT + 1 bytes instead of being left
        // out.
        return name ? std::string(name, strnlen(name, MAX_SHOWN_TEXT + 1)) : std::string();
    }
    case LIST_COLUMN_SCORE: return Number(u.nScore);
    case LIST_COLUMN_FAMILY: return Shown(u.szText2);
    case LIST_COLUMN_TITLE: return Shown(u.szText3);
    case LIST_COLUMN_WIN: return Number(u.nWins);
    case LIST_COLUMN_DRAW: return Number(Draws(u));
    case LIST_COLUMN_LOSE: return Number(u.nLosses);
    // With no games played the key is -1, which is shown as 0%.
    case LIST_COLUMN_WINRATE: return Percent(std::max(0LL, WinRateKey(u)));
    case LIST_COLUMN_RUNAWAYRATE: return Percent(u.byRunAwayRate);
    case LIST_COLUMN_CUTRATE: return Percent(u.byCutRate);
    case LIST_COLUMN_NETSPEED: return Number(u.wNetSpeed);
    case LIST_COLUMN_WATCHING: return WatchedName(u);
    default: return {};
    }
}

void ListGameUser::FillRow(int row, GS_UserData* user) {
    {
        // The lock covers only the reads of the record; the item data and the repaint come after
        // it is released.
        UserTableLock lock(GetClient());
        // In an anonymous room everyone but a game master sees "--" in each column, a blank icon
        // cell and an untouched watching column.
        const bool hidden = IsAnonymousRoom() && !IAmGM();
        for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
            if (hidden) {
                if (column == LIST_COLUMN_WATCHING) continue;
                SetItemText(row, column, column == LIST_COLUMN_ICON ? u"" : u"--");
            } else {
                SetItemText(row, column, platform::GbkToUtf16(CellText(*user, column)).c_str());
            }
        }
    }
    // The row keeps the user's address: FindUser, GetRowUser and the sort callback all depend on
    // it.
    SetItemData(row, reinterpret_cast<DWORD_PTR>(user));
    RECT area{};
    // Repaints only this row, without erasing the background first.
    if (GetItemRect(row, &area, LVIR_BOUNDS)) InvalidateRect(&area, FALSE);
}

// Returns 1 on success; when the set-up fails the window is destroyed and 0 is returned.
int ListGameUser::CreateList(const char* headerCellPath, const char* arrowPath, DWORD style, const RECT& rect,
                             CWnd* parent, UINT id, DWORD theme) {
    if (!COD::CODListCtrl::CreateList(headerCellPath, arrowPath, style, rect, parent, id, theme)) return 0;
    // The system list takes its own WM_CREATE: the set-up follows here.
    if (OnCreate() == -1) {
        DestroyWindow();
        return 0;
    }
    return 1;
}

int ListGameUser::OnCreate() {
    // Set-up runs once per window; OnDestroy clears the flag so a new window is set up again.
    if (m_bSetUp) return 0;
    m_bSetUp = true;
    for (int i = 0; i < LIST_COLUMN_COUNT; ++i) InsertColumn(i, kColumns[i].heading, LVCFMT_LEFT, kColumns[i].width);
    // The status strip is loaded from its file and the member strip from resource 142; a failure
    // returns -1, which makes CreateList destroy the window.
    if (!m_statusIcons.Init("hall\\room\\listicon.bmp", kKey)) return -1;
    if (!m_memberIcons.Init(static_cast<UINT>(142), kKey)) return -1;
    // The empty 16 × 16 image list is set as the small image list; the icons themselves are drawn
    // by DrawIcons.
    if (!m_imageList.Create(kCell, kCell, ILC_COLOR32 | ILC_MASK, 1, 1)) return -1;
    SetImageList(&m_imageList, LVSIL_SMALL);
    // The user menu comes from resource 139; PrepareMenu picks its sub-menus by position.
    if (!m_menu.LoadMenu(139)) return -1;
    return 0;
}

// Clears the chosen user and the set-up flag; the presents pop-up is only forgotten here, since
// the lobby menu that owns it is destroyed right after.
void ListGameUser::OnDestroy() {
    m_pMenuUser = nullptr;
    m_bSetUp = false;
    SetImageList(static_cast<CImageList*>(nullptr), LVSIL_SMALL);
    m_imageList.DeleteImageList();
    m_hPropMenu = nullptr;
    m_menu.DestroyMenu();
}

// The status icon goes in the first 16-pixel slot of the icon cell and the member badge in the
// second.
void ListGameUser::DrawIcons(CDC* dc, const RECT& cell, const GS_UserData& u) {
    // Draws the strip's cell at offset x, skipping it when that cell lies past the strip or would
    // spill over the cell's right edge; the icon is centred vertically.
    auto draw = [&](COD::CODBitmap& strip, int left, int x) {
        const int height = strip.GetBitmapH();
        if (x < 0 || x + kCell > strip.GetBitmapW() || left + kCell > cell.right) return;
        const int top = cell.top + std::max(0, (int(cell.bottom - cell.top) - height) / 2);
        strip.Draw(dc, CRect(left, top, left + kCell, top + height), UINT(x), 0, SRCCOPY);
    };
    // The first match wins: cut 48, watcher 64, playing (the user or the table) 32, ready 16,
    // seated at a table 0; otherwise no status icon.
    int status = -1;
    GameServerClient* client = GetClient();
    NetCore2::GSC_RoomData* room = client && u.wRoomID ? client->GetRoomData(u.wRoomID) : nullptr;
    if (u.IsCut())
        status = 48;
    else if (u.IsWatcher())
        status = 64;
    else if (u.IsPlaying() || (room && room->IsPlaying()))
        status = 32;
    else if (u.IsReady())
        status = 16;
    else if (u.wRoomID)
        status = 0;
    if (status >= 0) draw(m_statusIcons, cell.left, status);
    // In an anonymous room only a game master sees the badges.
    if (IsAnonymousRoom() && !IAmGM()) return;
    // A game master gets the seal, anyone else the badge of the member
    // type. The rights field's top byte is the user's level, not a right,
    // so no level selects a badge (the strip's cell at 144 stays unused).
    int member = -1;
    // The seal is at 128; member level L picks (L − 1) × 16, so level 3 picks 32.
    if (u.IsGM())
        member = 128;
    else if (u.MemberLevel() > 0)
        member = (u.MemberLevel() - 1) * kCell;
    if (member >= 0) draw(m_memberIcons, cell.left + kCell, member);
}

// kitAnswer is what the base list returned for the same notification; the answers here add flags
// to it rather than replace it.
LRESULT ListGameUser::OnNMCustomdraw(NMLVCUSTOMDRAW* draw, LRESULT kitAnswer) {
    const DWORD stage = draw->nmcd.dwDrawStage;
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    // Asks for a notification for each row.
    if (stage == CDDS_PREPAINT) return kitAnswer | CDRF_NOTIFYITEMDRAW;
    if (stage == CDDS_ITEMPREPAINT) {
        const GS_UserData* user = GetRowUser(row);
        GameServerClient* client = GetClient();
        // The kit colours a selected row itself.
        if (user && client && !(kitAnswer & CDRF_NOTIFYPOSTPAINT)) {
            UserTableLock lock(client);
            const GS_MyData& own = client->GetMyData();
            if (IsInFriendList(own, *user))
                draw->clrText = FRIEND_COLOUR;
            else if (IsInEnemyList(own, *user))
                draw->clrText = ENEMY_COLOUR;
        }
        // Asks for a notification for each cell, so the icon column can get a post-paint.
        return kitAnswer | CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT;
    }
    if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        // Only icon cells of rows with a user ask for a post-paint, where DrawIcons then draws
        // over them.
        if (draw->iSubItem == LIST_COLUMN_ICON && GetRowUser(row)) return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
        return CDRF_NEWFONT;
    }
    if (stage == (CDDS_ITEMPOSTPAINT | CDDS_SUBITEM)) {
        if (draw->iSubItem == LIST_COLUMN_ICON) {
            if (const GS_UserData* user = GetRowUser(row)) {
                UserTableLock lock(GetClient());
                // The lock holds the record still while its flags and table are read.
                DrawIcons(CDC::FromHandle(draw->nmcd.hdc), draw->nmcd.rc, *user);
            }
        }
        return CDRF_DODEFAULT;
    }
    return kitAnswer;
}

// The new direction is the opposite of the header's current one, whichever column is clicked: if
// the header is ascending, a click on any column sorts descending.
void ListGameUser::OnHdnItemclick(int column) {
    if (column < 0 || column >= LIST_COLUMN_COUNT) return;
    COD::CODHeaderCtrl* header = GetHeadCtrl();
    // The clicked column sorts in the direction opposite to the header's.
    SortList(static_cast<_LIST_COLUMN_DEF>(column), header->IsAscending() ? 0 : 1);
}

void ListGameUser::OnLButtonDblClk() {
    // Double-clicks do nothing in anonymous rooms.
    if (IsAnonymousRoom()) return;
    const int row = GetNextItem(-1, LVNI_SELECTED);
    if (GS_UserData* user = GetRowUser(row)) {
        m_pMenuUser = user;
        // The command is posted, so the parent handles it later, after this message returns.
        PostCommand(USERLIST_OPEN_USER);
    }
}

// Does nothing without a chosen user or a parent window; the parent receives the record's address,
// not a copy.
void ListGameUser::PostCommand(WPARAM code) {
    CWnd* parent = GetParent();
    if (!m_pMenuUser || !parent || !parent->GetSafeHwnd()) return;
    parent->PostMessage(WM_ROOM_USERLISTMSG, code, reinterpret_cast<LPARAM>(m_pMenuUser));
}

// `ordinary` is the sub-menu position for users who are not game masters; a game master always
// gets kGameMasterMenu.
HMENU ListGameUser::PrepareMenu(int ordinary) {
    GameServerClient* client = GetClient();
    if (!client || IsAnonymousRoom() || !m_menu.GetSafeHmenu()) return nullptr;
    GS_UserData* user = GetRowUser(GetNextItem(-1, LVNI_SELECTED));
    if (!user) return nullptr;
    m_pMenuUser = user;
    const int position = IAmGM() ? int(kGameMasterMenu) : ordinary;
    HMENU lobby = m_menu.GetSafeHmenu();
    if (HMENU sub = ::GetSubMenu(lobby, position)) return sub;
    // A pop-up the resource left empty has no menu of its own yet: give it
    // one, which the list then fills with its layout.
    if (position >= ::GetMenuItemCount(lobby)) return nullptr;
    // The item's caption is kept, so the new pop-up shows under the same name.
    char16_t name[64] = {};
    ::GetMenuStringW(lobby, UINT(position), name, 64, MF_BYPOSITION);
    CMenu popup;
    if (!popup.CreatePopupMenu() ||
        !::ModifyMenuW(lobby, UINT(position), MF_BYPOSITION | MF_POPUP,
                       reinterpret_cast<UINT_PTR>(popup.GetSafeHmenu()), name))
        return nullptr;
    // Detach keeps CMenu's destructor from destroying the pop-up that the lobby menu now holds.
    return popup.Detach();
}

// The presents pop-up is added once, for the first menu opened by a user who is not a game master;
// m_hPropMenu records that it exists.
void ListGameUser::OpenMenu(HMENU menu) {
    if (!menu) return;
    if (!IAmGM() && !m_hPropMenu) {
        CMenu presents;
        presents.CreatePopupMenu();
        presents.AppendMenu(MF_STRING, ID_LISTUSER_PROP_ROSE, u"玫瑰花");
        presents.AppendMenu(MF_STRING, ID_LISTUSER_PROP_REDBAG, u"红包");
        // The lobby menu owns the pop-up from here on and frees it with itself.
        if (::AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(presents.GetSafeHmenu()), u"赠送道具"))
            m_hPropMenu = presents.Detach();
    }
    // The menu opens at the cursor and sends its commands to this window, where WindowProc passes
    // them to OnMenuCommand.
    POINT at{};
    ::GetCursorPos(&at);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
}

// Appends only the slots from the menu's current item count on, so items already there stay and a
// second call adds nothing. A 3-item menu with count 5 gets slots 3 and 4; a slot without text
// becomes a separator.
void ListGameUser::CompleteMenu(HMENU menu, const MenuSlot* slots, int count) {
    if (!menu) return;
    for (int i = std::max(0, ::GetMenuItemCount(menu)); i < count; ++i) {
        if (slots[i].text)
            ::AppendMenuW(menu, MF_STRING, slots[i].id, slots[i].text);
        else
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
}

// Replaces the text but keeps the item's ID; the -1 given for a pop-up item is written as 0.
void ListGameUser::SetItemTextAt(HMENU menu, int position, const std::string& gbk) {
    if (!menu || position < 0 || position >= ::GetMenuItemCount(menu)) return;
    const UINT id = ::GetMenuItemID(menu, position);
    ::ModifyMenuW(menu, UINT(position), MF_BYPOSITION | MF_STRING, id == UINT(-1) ? 0 : id,
                  platform::GbkToUtf16(gbk).c_str());
}

// Returns true for every ID handled here, so WindowProc then stops the message from reaching the
// base list.
bool ListGameUser::OnMenuCommand(UINT id) {
    GameServerClient* client = GetClient();
    switch (id) {
    case ID_LISTUSER_USERNAME: PostCommand(USERLIST_COPY_NAME); return true;
    case ID_LISTUSER_GM_KICK: PostCommand(USERLIST_KICK); return true;
    case ID_LISTUSER_GM_CUT: PostCommand(USERLIST_GM_CUT); return true;
    case ID_LISTUSER_GM_JINYAN: PostCommand(USERLIST_GM_MUTE); return true;
    case ID_LISTUSER_GM_ENDGAME: PostCommand(USERLIST_GM_END_GAME); return true;
    case ID_LISTUSER_GM_FREEZE: PostCommand(USERLIST_GM_FREEZE); return true;
    // Present commands are consumed even when nothing is posted, such as when the chosen user is
    // yourself.
    case ID_LISTUSER_PROP_ROSE:
    case ID_LISTUSER_PROP_REDBAG:
        // Presents go to others only.
        if (m_pMenuUser && client && m_pMenuUser->dwUserID != client->GetMyData().dwUserID)
            PostCommand(id == ID_LISTUSER_PROP_ROSE ? USERLIST_PRESENT_ROSE : USERLIST_PRESENT_REDBAG);
        return true;
    default: return false;
    }
}

// Custom drawing from this list goes to the base list first for its answer, then through
// OnNMCustomdraw; right-clicks go to OnNMRclick. Everything else is left to the base.
BOOL ListGameUser::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == m_hWnd && header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
            // The base answer starts at CDRF_DODEFAULT in case the base writes nothing.
            LRESULT kitAnswer = CDRF_DODEFAULT;
            COD::CODListCtrl::OnChildNotify(message, wParam, lParam, &kitAnswer);
            const LRESULT answer = OnNMCustomdraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam), kitAnswer);
            if (result) *result = answer;
            return TRUE;
        }
        if (header->hwndFrom == m_hWnd && header->code == static_cast<UINT>(NM_RCLICK)) {
            OnNMRclick();
            if (result) *result = 0;
            return TRUE;
        }
    }
    return COD::CODListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT ListGameUser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The base creates the control first; OnCreate's m_bSetUp guard keeps a set-up that
        // CreateList already did from running twice.
        const LRESULT created = COD::CODListCtrl::WindowProc(message, wParam, lParam);
        if (created == -1) return -1;
        return OnCreate();
    }
    case WM_DESTROY:
        // The base still receives WM_DESTROY after this clean-up.
        OnDestroy();
        break;
    case WM_LBUTTONDBLCLK: {
        // The base handles the click first, so the selection is up to date before the selected row
        // is read.
        const LRESULT answer = COD::CODListCtrl::WindowProc(message, wParam, lParam);
        OnLButtonDblClk();
        return answer;
    }
    case WM_COMMAND:
        // A high word of 0 marks a menu command; commands not handled go on to the base.
        if (HIWORD(wParam) == 0 && OnMenuCommand(LOWORD(wParam))) return 0;
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only column clicks from this list's own header are sorted here; the message still goes
        // on to the base afterwards.
        if (hdr && hdr->hwndFrom == GetHeaderCtrl() &&
            hdr->code == static_cast<UINT>(HDN_ITEMCLICKW)) {
            OnHdnItemclick(reinterpret_cast<NMHEADERW*>(lParam)->iItem);
        }
        break;
    }
    default:
        break;
    }
    return COD::CODListCtrl::WindowProc(message, wParam, lParam);
}
