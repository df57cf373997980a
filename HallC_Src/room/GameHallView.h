// GameHallView: the scrolling grid of a room's tables. It draws every table
// with its seated users (avatars, nicknames, ready marks), the table numbers
// and, in money games, a row of level stars per table; it shows a card of
// facts about the user under the pointer; and it turns clicks into commands
// posted to its parent (WM_ROOM_HALLVIEWMSG): a left click on a seat asks
// to sit or watch there, a right click on an occupied seat opens the user
// menu. Everything shown is read from the room's game-server client; the
// view keeps no copy of tables or users.
//
// Values from the game's files and from the server are clamped before use:
// at most 8 seats, at least one column, a scroll range that never goes
// negative, and no avatars from an empty level table.
#pragma once

#include "HallApi.h"
#include "HallMessages.h"
#include "UserLevel.h"

#include "controls/CODBitmap.h"
#include "controls/CODFont.h"
#include "platform/Handles.h"
#include "platform/classlib/ClassLib.h"

#include <climits>
#include <memory>
#include <optional>
#include <string>

class GameCreator;
class ZExcelTable;

namespace NetCore2 {
class GameServerClient;
class GSC_RoomData;
struct GS_UserData;
}  // namespace NetCore2

class HALL_API GameHallView : public CView {
public:
    // A table (from 1, 0 = none) and a seat (from 1, 0 = none).
    struct _ROOM_ADDRESS {
        uint16 wTable = 0;
        uint8 bySeat = 0;
    };
    static constexpr int MAX_SEATS = 8;
    static constexpr COLORREF BACKGROUND = 0x292000;
    static constexpr UINT_PTR TIMER_HIGHLIGHT = 1;
    static constexpr UINT HIGHLIGHT_PERIOD = 70;
    static constexpr int LINE_STEP = 50;
    static constexpr int WHEEL_STEP = 80;
    // The menu commands of menu 139's first two pop-ups.
    enum : UINT {
        ID_MENU_USER = 32776,
        ID_MENU_INVITE = 32777,
        ID_MENU_WATCH = 32778,
        ID_MENU_FRIEND = 32779,
        ID_MENU_ENEMY = 32780,
        ID_MENU_PRIVATECHAT = 32782,
        ID_MENU_GM_KICK = 32787,
        ID_MENU_GM_CUT = 32788,
        ID_MENU_GM_JINYAN = 32789,
        ID_MENU_GM_ENDGAME = 32790,
        ID_MENU_GM_BLOCKADE = 32862,
    };

    // The rows of a game's "config.txt" the grid uses.
    struct TableConfig {
        std::string normal, playing, lock, logo, tableData;
        int maxUsers = 0;  // 0..8
    };
    // Per seat, rectangles relative to a cell's top-left corner.
    struct SeatLayout {
        int seats = 0;
        CRect seat[MAX_SEATS], name[MAX_SEATS], start[MAX_SEATS], button[MAX_SEATS];
    };
    // The grid for a cell of W x H, T tables and a client area of C x CH.
    struct Grid {
        int columns = 0, rows = 0, gap = 0, range = 0;
        int cellW = 0, cellH = 0, tables = 0;
        // A grid of at least one column; false when the client is narrower
        // than a cell (or any size is not positive): nothing changes then.
        static bool Compute(int W, int H, int T, int C, int CH, Grid& out);
        // The cell of table t (from 1) in view coordinates (no scroll).
        CPoint CellOrigin(int t) const;
        // The column (1..columns) under x, or 0 in a gap or outside.
        int ColumnAt(int x) const;
        // The table under a point in view coordinates, or 0 (gap, past the
        // last row, or a blank cell after the last table).
        int TableAt(int x, int viewY) const;
    };

    // Reads "config.txt" (match rooms prefer "mnormal" and "mplaying").
    // False when a row is missing or empty or "max_users" is not a number.
    static bool ReadTableConfig(const ZExcelTable& config, bool matchRoom, TableConfig& out);
    // Reads seats 1..seats of a layout table: "seat_%d", "name_%d",
    // "start_%d" and "button_%d", four unsigned numbers each. False for a
    // missing row, a short row or a field that is not a number.
    static bool ReadSeatLayout(const ZExcelTable& layout, int seats, SeatLayout& out);
    // The avatar sheet's column for a user (figure flag and playing flag).
    static int LogoColumn(bool small, int seatsPerTable, int seat, bool figure, bool playing);
    // Stars of a table level: full stars and a half star (levels 1-10).
    static void StarsOf(int level, int& full, int& half);
    // Where the user card goes for a seat rectangle (client coordinates):
    // right of it and below, flipped left and up at the client's edges.
    static CPoint CardPosition(const CRect& seat, const CSize& card, const CRect& client);

    explicit GameHallView(GameCreator* creator);
    ~GameHallView() override;

    // The creator's client, or null.
    NetCore2::GameServerClient* GetClient() const;
    // Reads the layout: 1 on success.
    int InitTable();
    void RefreshTable(unsigned short table);
    // Recomputes the grid for the current client size, scrolls to the top
    // and repaints.
    void RecaluTableNumber();
    void DrawTable(CDC* dc, const CPoint& origin, NetCore2::GSC_RoomData* table);
    void DrawUserLogo(CDC* dc, const CPoint& position, NetCore2::GS_UserData* const user, int small);
    void DrawUserTips(CDC* dc, const CPoint& position, const _ROOM_ADDRESS& address);

    void OnDraw(CDC* dc) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

    // State, for the top view and tests.
    const Grid& GetGrid() const { return m_grid; }
    const SeatLayout& GetSeatLayout() const { return m_layout; }
    int GetScrollPosition() const { return m_scroll; }
    const _ROOM_ADDRESS& GetHover() const { return m_hover; }
    const CRect& GetHoverTableRect() const { return m_hoverTable; }
    const CRect& GetHoverSeatRect() const { return m_hoverSeat; }
    const CRect& GetHighlight() const { return m_highlight; }
    bool IsAnonymous() const { return m_anonymous; }
    CSize GetCellSize() const { return CSize(m_cell.Width(), m_cell.Height()); }
    UserLevel& GetTableLevel() { return m_tableLevel; }
    // For tests: paint through one back buffer of the client's size instead
    // of a band (a row of cells) at a time; the pixels are the same.
    void SetPaintInOnePiece(bool onePiece) { m_onePiece = onePiece; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    LRESULT OnStateMsg(WPARAM wParam, LPARAM lParam);
    // Menu commands 32776-32790 and 32862: posts 2-12 with the user.
    bool OnMenuCommand(UINT id);

private:
    bool MoneyGame() const;
    bool MatchRoom() const;
    bool IAmGM() const;
    const UserLevel* GameLevel() const;
    void ScrollTo(int position);
    void ClearHover();
    // The hover cursor over a seat, else the arrow.
    HCURSOR CursorNow() const;
    void PostCommand(WPARAM code, LPARAM value);
    void DrawText(CDC* dc, const char* text, int x, int y, COLORREF colour);
    // The back buffer of the client's size, made again when the size changes.
    CDC* BackBuffer(CDC* screen, const CSize& size);
    // The idle, playing and locked pictures side by side over the
    // background, opaque: a cell is then one copy. Null when the pictures
    // are not all of the cell's size (they are drawn keyed then).
    CDC* TableSheet(CDC* screen);
    COD::CODBitmap& TablePicture(NetCore2::GSC_RoomData* table, int* index = nullptr);
    // A table's users, ready marks, names and stars (after its picture).
    void DrawTableUsers(CDC* dc, const CPoint& origin, NetCore2::GSC_RoomData* table);
    // Paints `band` (client coordinates, within one row of cells) into the
    // back buffer `dc`, whose window origin is the band's top.
    void PaintBand(CDC& dc, const CRect& band, const CRect& client_rect, CDC* sheet);
    // How far above and below its cells' top a row's drawing can reach. Kept
    // until the pictures, the seat layout or the line height change (each
    // sets m_rowReachStale).
    void ComputeRowReach();
    // While a band is painted: whether something drawn over client rows
    // [top, bottom) can touch it (drawing outside the band is skipped).
    // Always true otherwise.
    bool Reaches(int top, int bottom) const { return bottom > m_paintTop && top < m_paintBottom; }

    GameCreator* m_pCreator;
    COD::CODBitmap m_bmpNormal, m_bmpPlaying, m_bmpLock, m_bmpHand, m_bmpLogo, m_bmpTips, m_bmpTableLevel;
    COD::CODFont m_font;
    std::unique_ptr<ZExcelTable> m_config;
    UserLevel m_tableLevel;
    CMenu m_menu;
    SeatLayout m_layout;
    CRect m_cell;
    Grid m_grid;
    int m_scroll = 0;
    _ROOM_ADDRESS m_hover;
    _ROOM_ADDRESS m_menuAddress;
    CRect m_hoverTable, m_hoverSeat;
    bool m_pressed = false;
    CRect m_highlight;
    NetCore2::GS_UserData* m_menuUser = nullptr;
    HCURSOR m_hoverCursor = nullptr;
    HCURSOR m_arrowCursor = nullptr;
    bool m_tracking = false;
    bool m_anonymous = false;
    // A memory DC with a bitmap of its own selected, kept between paints.
    // The selection is let go before the bitmap and the bitmap before the DC.
    struct Canvas {
        platform::UniqueMemoryDc dc;
        platform::UniqueGdiObject<HBITMAP> bitmap;
        std::optional<platform::SelectedObject> selected;
        CSize size;
        // A DC compatible with `screen` holding a fresh bitmap of `size`;
        // false (and nothing kept) when either cannot be made.
        bool Make(CDC* screen, const CSize& size);
        void Release();
        CDC* Dc() const { return CDC::FromHandle(dc.get()); }
    };
    Canvas m_back;
    int m_paintTop = INT_MIN, m_paintBottom = INT_MAX;
    int m_rowReachTop = 0, m_rowReachBottom = 0, m_tallestPicture = 0;
    bool m_rowReachStale = true;
    int m_lineHeight = 0;
    bool m_onePiece = false;
    COD::CODFont::Batch* m_text = nullptr;  // the band's texts, while painting
    Canvas m_sheet;
};
