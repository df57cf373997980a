/*
 * Draws a room's tables in a vertically scrolling grid and turns mouse actions on it into requests
 * posted to the parent window. OnCreate loads the config table, and InitTable then loads the table
 * pictures and the seat layout. Grid turns the cell size, the table count and the client size into
 * columns, rows, gap and scroll range; it is recomputed on resize and in RecaluTableNumber.
 * Painting reads table and user data from the GameServerClient under UserTableLock and draws in
 * bands through a back buffer and a cached strip of the three table pictures. Pointer positions
 * are kept in content coordinates (y plus m_scroll). OnStateMsg scrolls to a user's table and
 * starts a highlight that the timer shrinks.
 */
#include "GameHallView.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallResources.h"
#include "HallText.h"
#include "UserTableLock.h"

#include "Base/ZExcelTable.h"
#include "Base/ZWordParser.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;
using NetCore2::GSC_RoomData;

namespace {

// The colour key passed to every picture's Init.
constexpr DWORD kKey = 0xFF00FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x808080;
// Stars are 16 pixels wide and placed 17 apart (one pixel between stars), starting 38 pixels above
// the cell's bottom.
constexpr int kStarCell = 16;
constexpr int kStarStep = 17;
constexpr int kStarRise = 38;
constexpr int kCardLine = 17;
// The highlight starts 50 pixels larger than the seat button on every side and loses 5 per side on
// each tick. A button of height h starts at h+100, is back to h after ten ticks and is cleared on
// the next tick.
constexpr int kHighlightGrow = 50;
constexpr int kHighlightShrink = 5;
constexpr int kRefreshMargin = 10;
// The starting value for the lowest money or score at a table; any seated user's value below it
// replaces it.
constexpr int kLowestStart = 1000000000;
constexpr int kMaxStarLevel = 10;

// A row's value (column 1), or null when the row is missing or short.
const char* RowValue(const ZExcelTable& table, const char* key) {
    // A negative row from Find_Y means the key is missing; a table with fewer than two columns has
    // no value column.
    const int y = table.Find_Y(0, key);
    if (y < 0 || table.GetCol() < 2) return nullptr;
    return table.GetData(1, y);
}

// The height of a line of text in `font` (a generous guess when the font
// cannot say).
int LineHeight(CFont& font) {
    constexpr int kUnknown = 64;
    // The font's height plus its external leading, measured in a memory DC. It is 64 when the DC
    // cannot be made or the metrics call fails.
    platform::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return kUnknown;
    platform::SelectedObject selected(dc.get(), font.GetSafeHandle());
    TEXTMETRICW metrics{};
    return ::GetTextMetricsW(dc.get(), &metrics) ? int(metrics.tmHeight + metrics.tmExternalLeading) : kUnknown;
}

// The short casts keep negative coordinates negative (a pointer left of or above the client)
// instead of turning them into large positive values.
CPoint PointOf(LPARAM l) { return CPoint(short(LOWORD(DWORD(l))), short(HIWORD(DWORD(l)))); }

bool ParseUnsigned(const char* text, uint32& out) {
    if (!text) return false;
    ZWordParser parser;
    ZParserObject value{};
    // Only text the parser reads as an unsigned integer, and at most nine characters long, is
    // taken. The value is therefore below 10^9 and survives the later casts to int.
    if (parser.Parse(value, text) != ZPARSE_UINT || std::strlen(text) > 9) return false;
    out = value.u32;
    return true;
}

}  // namespace

// ---- pure parts -------------------------------------------------------------------------

bool GameHallView::Grid::Compute(int W, int H, int T, int C, int CH, Grid& out) {
    // Refuses a zero cell size or a client narrower than one cell. Example: W=100, H=120, T=10,
    // C=430, CH=300 gives 4 columns, 3 rows, a gap of (430-400)/5=6 and a range of 360-300=60.
    if (W <= 0 || H <= 0 || C < W) return false;
    Grid g;
    g.cellW = W;
    g.cellH = H;
    g.tables = std::max(0, T);
    g.columns = std::max(1, C / W);
    // Rows are rounded up, so a partial last row still counts.
    g.rows = g.tables / g.columns + (g.tables % g.columns ? 1 : 0);
    // The spare width is split into columns+1 equal gaps, one before each column and one after the
    // last; the remainder of the division is left unused on the right.
    g.gap = (C - W * g.columns) / (g.columns + 1);
    // How far the rows reach below the client height; 0 when everything fits.
    g.range = std::max(0, g.rows * H - std::max(0, CH));
    out = g;
    return true;
}

CPoint GameHallView::Grid::CellOrigin(int t) const {
    // Tables are numbered from 1. Table 0, or a grid with no columns, gives (0,0).
    if (columns <= 0 || t < 1) return CPoint(0, 0);
    const int row = (t - 1) / columns;
    // Example with 4 columns, gap 6 and cellW 100: table 6 is in row 1, column 2, so x = 100 + 2*6
    // = 112 and y = cellH.
    const int c = (t - 1) % columns + 1;
    return CPoint(cellW * (c - 1) + gap * c, cellH * row);
}

int GameHallView::Grid::ColumnAt(int x) const {
    // Returns the 1-based column under x, or 0 in a gap. Example with step 106: x=111 falls 105
    // into column 1's step, past its width of 100, so it gives 0; x=112 gives column 2.
    if (columns <= 0 || x < gap) return 0;
    const int step = cellW + gap;
    const int c = (x - gap) / step + 1;
    if (c > columns) return 0;
    return (x - gap) % step < cellW ? c : 0;
}

// viewY is in content coordinates. Past the last row, or at a cell beyond the last table of a
// partial row, the result is 0.
int GameHallView::Grid::TableAt(int x, int viewY) const {
    const int c = ColumnAt(x);
    if (c == 0 || viewY < 0 || cellH <= 0) return 0;
    const int row = viewY / cellH;
    if (row >= rows) return 0;
    const int t = row * columns + c;
    return t <= tables ? t : 0;
}

bool GameHallView::ReadTableConfig(const ZExcelTable& config, bool matchRoom, TableConfig& out) {
    // In a match room a non-empty "m" row wins; otherwise the plain row is used.
    auto pick = [&](const char* plain, const char* match) -> const char* {
        const char* v = matchRoom && match ? RowValue(config, match) : nullptr;
        return v && *v ? v : RowValue(config, plain);
    };
    const char* normal = pick("normal", "mnormal");
    const char* playing = pick("playing", "mplaying");
    const char* lock = RowValue(config, "lock");
    const char* logo = RowValue(config, "logo");
    const char* data = RowValue(config, "table_data");
    uint32 maxUsers = 0;
    // Every picture path and the layout path must be present and non-empty, or nothing is written
    // to out.
    for (const char* v : {normal, playing, lock, logo, data})
        if (!v || !*v) return false;
    if (!ParseUnsigned(RowValue(config, "max_users"), maxUsers)) return false;
    out.normal = normal;
    out.playing = playing;
    out.lock = lock;
    out.logo = logo;
    out.tableData = data;
    // The seat count is capped at MAX_SEATS, the same bound ReadSeatLayout clamps to.
    out.maxUsers = static_cast<int>(std::min<uint32>(maxUsers, MAX_SEATS));
    return true;
}

// For each seat n it reads the rows seat_n, name_n, start_n and button_n. Each row needs four
// unsigned numbers in columns 1 to 4: left, top, right and bottom. One missing row or bad number
// fails the whole layout and leaves out untouched.
bool GameHallView::ReadSeatLayout(const ZExcelTable& layout, int seats, SeatLayout& out) {
    SeatLayout result;
    result.seats = std::clamp(seats, 0, MAX_SEATS);
    const struct {
        const char* prefix;
        CRect* rects;
    } kinds[] = {{"seat_", result.seat}, {"name_", result.name}, {"start_", result.start}, {"button_", result.button}};
    for (int n = 1; n <= result.seats; ++n) {
        for (const auto& kind : kinds) {
            const std::string key = kind.prefix + std::to_string(n);
            const int y = layout.Find_Y(0, key.c_str());
            if (y < 0 || layout.GetCol() < 5) return false;
            uint32 v[4];
            for (int i = 0; i < 4; ++i)
                if (!ParseUnsigned(layout.GetData(i + 1, y), v[i])) return false;
            kind.rects[n - 1] = CRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
    }
    out = result;
    return true;
}

int GameHallView::LogoColumn(bool small, int seatsPerTable, int seat, bool figure, bool playing) {
    // v is 0 to 3: figure adds 2 and playing adds 1. Small logos use column v. Large logos have 16
    // columns, four per v. Two-seat tables use columns 0 and 2 of those four, and other tables use
    // the seat index. Examples: a four-seat table, seat 3, figure, not playing gives 2+8=10; a
    // two-seat table, seat 2, playing gives 2+4=6.
    const int v = 2 * (figure ? 1 : 0) + (playing ? 1 : 0);
    if (small) return v;
    if (seatsPerTable == 2) return 2 * (seat - 1) + 4 * v;
    return (seat - 1) + 4 * v;
}

void GameHallView::StarsOf(int level, int& full, int& half) {
    full = half = 0;
    // Example: level 7 gives 3 full stars and 1 half star; levels outside 1 to 10 give none.
    if (level < 1 || level > kMaxStarLevel) return;
    full = level / 2;
    half = level % 2;
}

CPoint GameHallView::CardPosition(const CRect& seat, const CSize& card, const CRect& client) {
    // The card is placed below-right of the seat. It flips to the left, or above, when it would
    // cross the client's right or bottom edge.
    CPoint p(seat.right, seat.bottom);
    if (p.x + card.cx > client.right) p.x = seat.left - card.cx;
    if (p.y + card.cy > client.bottom) p.y = seat.top - card.cy;
    return p;
}

// ---- the view ---------------------------------------------------------------------------

GameHallView::GameHallView(GameCreator* creator) : m_pCreator(creator) {}

GameHallView::~GameHallView() {
    if (m_hWnd) DestroyWindow();
}

GameServerClient* GameHallView::GetClient() const { return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr; }

bool GameHallView::MoneyGame() const { return m_pCreator && m_pCreator->GetParam().dwGameKind != 0; }
bool GameHallView::MatchRoom() const { return m_pCreator && m_pCreator->GetParam().dwMatchServer != 0; }

bool GameHallView::IAmGM() const {
    GameServerClient* client = GetClient();
    return client && client->IAmGM();
}

const UserLevel* GameHallView::GameLevel() const { return m_pCreator ? m_pCreator->GetUserLevel() : nullptr; }

int GameHallView::InitTable() {
    // Returns 1 on success and 0 otherwise. The cell size comes from the normal picture. The row
    // reach is marked stale because picture heights and the layout may have changed.
    if (!m_config) return 0;
    TableConfig config;
    if (!ReadTableConfig(*m_config, MatchRoom(), config)) return 0;
    if (!m_bmpNormal.Init(config.normal.c_str(), kKey) || !m_bmpPlaying.Init(config.playing.c_str(), kKey) ||
        !m_bmpLock.Init(config.lock.c_str(), kKey) || !m_bmpHand.Init("hall\\room\\hand.bmp", kKey) ||
        !m_bmpLogo.Init(config.logo.c_str(), kKey))
        return 0;
    m_cell = CRect(0, 0, m_bmpNormal.GetBitmapW(), m_bmpNormal.GetBitmapH());
    ZExcelTable layout;
    layout.Load(config.tableData.c_str());
    SeatLayout seats;
    if (!ReadSeatLayout(layout, config.maxUsers, seats)) return 0;
    m_layout = seats;
    m_rowReachStale = true;
    return 1;
}

LRESULT GameHallView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CView::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    }
    case WM_DESTROY: OnDestroy(); break;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), PointOf(lParam)); return 0;
    case WM_MOUSELEAVE: return OnMouseLeave(wParam, lParam);
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), nullptr); return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(LOWORD(wParam), short(HIWORD(wParam)), PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), PointOf(lParam)); return 0;
    case WM_ROOM_VIEWSTATEMSG: return OnStateMsg(wParam, lParam);
    case WM_SETCURSOR:
        // The hand over a seat, the arrow elsewhere in the client area.
        if (LOWORD(lParam) == HTCLIENT && CursorNow()) {
            ::SetCursor(CursorNow());
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // A high word of 0 marks a command sent from a menu.
        if (HIWORD(wParam) == 0 && OnMenuCommand(LOWORD(wParam))) return 0;
        break;
    default: break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

int GameHallView::OnCreate(LPCREATESTRUCT) {
    // The config must be loaded before InitTable, and the font must exist before LineHeight
    // measures it. Returning -1 makes the window creation fail.
    if (!m_pCreator) return -1;
    m_config = std::make_unique<ZExcelTable>();
    m_config->Load(m_pCreator->GetParam().szConfigPath);
    if (!InitTable() || !m_font.CreateFontW()) return -1;
    m_lineHeight = LineHeight(m_font);
    m_rowReachStale = true;
    RegisterHallResources();
    m_menu.LoadMenu(139);
    m_hoverCursor = LoadCursorFromFileA("hall\\ghover.cur");
    m_arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (!m_bmpTips.Init("hall\\room\\usertips.bmp", kKey) || !m_bmpTableLevel.Init("hall\\room\\tablelevel.bmp", kKey))
        return -1;
    // The table level list is loaded only once: from the _m file in money games and from the _s
    // file otherwise.
    if (m_tableLevel.GetLevelNums() == 0)
        m_tableLevel.Init(MoneyGame() ? "common\\tablelevel_m.txt" : "common\\tablelevel_s.txt", 0);
    SetTimer(TIMER_HIGHLIGHT, HIGHLIGHT_PERIOD);
    return 0;
}

// Releases the back buffer and the picture strip, so their memory DCs and bitmaps go with the
// window.
void GameHallView::OnDestroy() {
    m_menu.DestroyMenu();
    KillTimer(TIMER_HIGHLIGHT);
    m_back.Release();
    m_sheet.Release();
}

bool GameHallView::Canvas::Make(CDC* screen, const CSize& want) {
    // Failure leaves the canvas empty with size (0,0); success leaves the bitmap selected into the
    // DC.
    Release();
    const HDC reference = screen ? screen->GetSafeHdc() : nullptr;
    dc.reset(::CreateCompatibleDC(reference));
    bitmap.reset(::CreateCompatibleBitmap(reference, want.cx, want.cy));
    if (!dc || !bitmap) {
        Release();
        return false;
    }
    selected.emplace(dc.get(), bitmap.get());
    size = want;
    return true;
}

void GameHallView::Canvas::Release() {
    // Deselecting comes first, because GDI cannot delete a bitmap while it is selected into a DC.
    selected.reset();
    bitmap.reset();
    dc.reset();
    size = CSize(0, 0);
}

CDC* GameHallView::TableSheet(CDC* screen) {
    // The strip holds the normal, playing and lock pictures side by side, in the order of
    // TablePicture's index. It is built only when all three share the cell size; otherwise the
    // result is null and cells are drawn keyed.
    if (m_sheet.dc) return m_sheet.Dc();
    const int W = m_cell.Width(), H = m_cell.Height();
    for (COD::CODBitmap* b : {&m_bmpNormal, &m_bmpPlaying, &m_bmpLock})
        if (b->GetBitmapW() != W || b->GetBitmapH() != H) return nullptr;
    if (!m_sheet.Make(screen, CSize(3 * W, H))) return nullptr;
    CDC* sheet = m_sheet.Dc();
    // The pictures are keyed onto BACKGROUND, so an opaque copy of a strip cell looks the same as
    // the keyed picture drawn on the background.
    sheet->FillSolidRect(0, 0, 3 * W, H, BACKGROUND);
    m_bmpNormal.Draw(sheet, 0, 0);
    m_bmpPlaying.Draw(sheet, W, 0);
    m_bmpLock.Draw(sheet, 2 * W, 0);
    return sheet;
}
CDC* GameHallView::BackBuffer(CDC* screen, const CSize& size) {
    // The buffer is reused only when its size matches exactly; any other size rebuilds it.
    if (m_back.dc && m_back.size == size) return m_back.Dc();
    return m_back.Make(screen, size) ? m_back.Dc() : nullptr;
}

void GameHallView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    if (dc) dc->SetWindowOrg(0, -m_scroll);
    CView::OnPrepareDC(dc, info);
}

// All painting is done in OnPaint, which never calls OnDraw.
void GameHallView::OnDraw(CDC*) {}

void GameHallView::DrawText(CDC* dc, const char* text, int x, int y, COLORREF colour) {
    // No glyph of a line reaches a line's height above or below it.
    if (!Reaches(y - m_lineHeight, y + 2 * m_lineHeight)) return;
    // With DT_NOCLIP the rectangle only fixes where the text starts.
    CRect r(x, y, x + 1000, y + 40);
    // Names are data: an '&' in one is shown, not taken for a mnemonic.
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;
    // While a band is being painted, text for the band's DC goes through its batch; any other DC
    // is drawn through the font directly.
    if (m_text && m_text->Dc() == dc)
        m_text->Draw(text, r, format, colour);
    else
        m_font.DrawTextA(dc, text, r, format, colour);
}

// Finds how far above and below a row's top any of its drawing can reach: pictures, logos, hands,
// names (one line above to two below), the table number at H-10, and stars. PaintBand uses this to
// pick rows. The result is kept until m_rowReachStale is set again.
void GameHallView::ComputeRowReach() {
    const int H = m_cell.Height();
    m_tallestPicture = std::max({m_bmpNormal.GetBitmapH(), m_bmpPlaying.GetBitmapH(), m_bmpLock.GetBitmapH()});
    int top = 0, bottom = std::max(H, m_tallestPicture);
    auto add = [&](int from, int to) {
        top = std::min(top, from);
        bottom = std::max(bottom, to);
    };
    auto text = [&](int y) { add(y - m_lineHeight, y + 2 * m_lineHeight); };
    for (int n = 0; n < m_layout.seats; ++n) {
        add(m_layout.seat[n].top, m_layout.seat[n].top + m_bmpLogo.GetBitmapH());
        add(m_layout.start[n].top, m_layout.start[n].top + m_bmpHand.GetBitmapH());
        text(m_layout.name[n].top);
    }
    text(H - 10);
    add(H - kStarRise, H - kStarRise + kStarCell);
    m_rowReachTop = top;
    m_rowReachBottom = bottom;
    m_rowReachStale = false;
}

void GameHallView::OnPaint() {
    CPaintDC paint(this);
    GameServerClient* client = GetClient();
    // Without a client nothing is drawn at all, and WM_ERASEBKGND does not paint the background
    // either.
    if (!client) return;
    CRect clip;
    paint.GetClipBox(&clip);
    CRect client_rect;
    GetClientRect(&client_rect);
    clip.IntersectRect(&clip, &client_rect);
    if (clip.IsRectEmpty()) return;
    const int H = m_cell.Height();
    const bool grid = m_grid.columns > 0 && m_cell.Width() > 0 && H > 0;
    // The back buffer holds one band at a time, a row of cells at most: it
    // stays in the caches while the band is drawn and is copied to the
    // window as soon as the band is done, instead of the whole client area
    // passing through memory twice.
    const bool bands = grid && !m_onePiece;
    // In band mode the buffer is one cell high, or the client height if that is smaller; otherwise
    // it covers the whole client.
    CDC* back = BackBuffer(&paint, CSize(client_rect.Width(), bands ? std::min(H, client_rect.Height()) : client_rect.Height()));
    if (!back) return;
    CDC* sheet = TableSheet(&paint);
    if (m_rowReachStale) ComputeRowReach();
    // The lock is held for the whole paint, while table and user data are read.
    UserTableLock lock(client);
    for (int top = clip.top; top < clip.bottom;) {
        // A band ends at the next row boundary in window coordinates. Example: H=120, m_scroll=50:
        // the first band runs 0 to 70 and the next 70 to 190.
        const int bottom = bands ? std::min<int>(clip.bottom, ((top + m_scroll) / H + 1) * H - m_scroll) : clip.bottom;
        const CRect band(clip.left, top, clip.right, bottom);
        // The window origin follows the band top, so PaintBand draws in window coordinates while
        // the band lands at the top of the buffer. BitBlt then copies from those same logical
        // coordinates.
        back->SetWindowOrg(0, band.top);
        PaintBand(*back, band, client_rect, sheet);
        paint.BitBlt(band.left, band.top, band.Width(), band.Height(), back, band.left, band.top, SRCCOPY);
        top = bottom;
    }
    // The origin is reset so the next paint starts from the cached buffer's origin.
    back->SetWindowOrg(0, 0);
}

void GameHallView::PaintBand(CDC& dc, const CRect& band, const CRect& client_rect, CDC* sheet) {
    GameServerClient* client = GetClient();
    const int W = m_cell.Width(), H = m_cell.Height();
    // The band limits are kept here while the band is drawn and reset to the full int range at the
    // end.
    m_paintTop = band.top;
    m_paintBottom = band.bottom;
    auto fill = [&](CRect r) {
        r.IntersectRect(&r, &band);
        if (!r.IsRectEmpty()) dc.FillSolidRect(&r, BACKGROUND);
    };
    // Keyed pictures need background under them, so without a strip or a grid the whole band is
    // filled first.
    if (m_grid.columns <= 0 || W <= 0 || H <= 0 || !sheet) fill(band);
    if (m_grid.columns > 0 && W > 0 && H > 0) {
        COD::CODFont::Batch text(m_font, &dc);
        m_text = &text;
        // Limited by both the grid and the client's current table count.
        const int tables = std::min(m_grid.tables, client->GetRoomNums());
        // The rows whose drawing can reach the band: a row draws from
        // m_rowReachTop to m_rowReachBottom around its cells' top.
        auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        // The first row whose reach ends below the band top. Example: H=120, reach bottom 150,
        // band top plus scroll 200: floorDiv(50,120)+1 = 1, because row 0 ends at 150.
        const int firstRow = std::max(0, floorDiv(band.top + m_scroll - m_rowReachBottom, H) + 1);
        const int lastRow = std::min(m_grid.rows - 1, floorDiv(band.bottom - 1 + m_scroll - m_rowReachTop, H));
        // With opaque cells only what no cell covers needs the background.
        if (sheet) fill(CRect(band.left, std::max(0, m_grid.rows * H - m_scroll), band.right, band.bottom));
        // The pictures first, then what is drawn on them, so a name or a
        // number that reaches into the next row stays on top of it.
        for (int pass = 0; pass < 2; ++pass) {
            for (int row = firstRow; row <= lastRow; ++row) {
                const int top = row * H - m_scroll;
                // A row's pictures stay inside its cells (or, drawn keyed,
                // inside the tallest picture): other rows have none here.
                if (pass == 0 && !Reaches(top, top + (sheet ? H : m_tallestPicture))) continue;
                int left = 0;  // the first x no cell of this row covers yet
                for (int c = 1; c <= m_grid.columns; ++c) {
                    // The table number of column c in this row; a partial last row stops at the
                    // last table.
                    const int t = row * m_grid.columns + c;
                    if (t > tables) break;
                    CPoint origin = m_grid.CellOrigin(t);
                    origin.y -= m_scroll;
                    GSC_RoomData* table = client->GetRoomData(t);
                    // A table with no data is skipped without advancing left, so the next fill
                    // covers its cell with background.
                    if (!table) continue;
                    if (sheet && pass == 0) {
                        // The gaps between cells are filled for every cell, even one outside the
                        // band horizontally; fill clips to the band.
                        fill(CRect(left, top, origin.x, top + H));
                        left = origin.x + W;
                    }
                    if (origin.x >= band.right || origin.x + W <= band.left) continue;
                    if (pass == 1) {
                        DrawTableUsers(&dc, origin, table);
                        if (!m_anonymous) {
                            char number[16];
                            // Example: table 7 gives "[07]" and table 123 gives "[123]".
                            std::snprintf(number, sizeof number, "[%02d]", t);
                            DrawText(&dc, number, origin.x + W / 2 - 12, origin.y + H - 10, kWhite);
                        }
                        continue;
                    }
                    // The cell lies on the background: an opaque copy of the
                    // picture keyed onto it is the same as the keyed picture.
                    int index = 0;
                    COD::CODBitmap& picture = TablePicture(table, &index);
                    if (sheet)
                        dc.BitBlt(origin.x, origin.y, W, H, sheet, index * W, 0, SRCCOPY);
                    else
                        picture.Draw(&dc, origin.x, origin.y);
                }
                if (sheet && pass == 0) fill(CRect(left, top, band.right, top + H));
            }
        }
        // The hover card is drawn last, over every row, at a position adjusted for the scroll.
        if (m_hover.wTable && m_hover.bySeat && !m_hoverSeat.IsRectEmpty()) {
            CRect seat = m_hoverSeat;
            seat.OffsetRect(0, -m_scroll);
            const CPoint at =
                CardPosition(seat, CSize(m_bmpTips.GetBitmapW(), m_bmpTips.GetBitmapH()), client_rect);
            DrawUserTips(&dc, at, m_hover);
        }
        m_text = nullptr;
    }
    // m_highlight is already in window coordinates, because OnStateMsg subtracts the scroll.
    if (!m_highlight.IsRectEmpty()) dc.Draw3dRect(&m_highlight, kWhite, kWhite);
    m_paintTop = INT_MIN;
    m_paintBottom = INT_MAX;
}

COD::CODBitmap& GameHallView::TablePicture(GSC_RoomData* table, int* index) {
    // Playing wins over locked. The index is 0 normal, 1 playing or 2 lock, matching the strip's
    // order.
    const int i = table->IsPlaying() ? 1 : table->IsLocked() ? 2 : 0;
    if (index) *index = i;
    return i == 1 ? m_bmpPlaying : i == 2 ? m_bmpLock : m_bmpNormal;
}

void GameHallView::DrawTable(CDC* dc, const CPoint& origin, GSC_RoomData* table) {
    if (!dc || !table || !GetClient()) return;
    TablePicture(table).Draw(dc, origin.x, origin.y);
    DrawTableUsers(dc, origin, table);
}

void GameHallView::DrawTableUsers(CDC* dc, const CPoint& origin, GSC_RoomData* table) {
    GameServerClient* client = GetClient();
    // Tables with no users draw nothing.
    if (!dc || !table || !client || table->GetUserCount() < 1) return;
    const int seatsPerTable = std::clamp(client->GetRoomMaxUserNums(), 0, MAX_SEATS);
    const bool money = MoneyGame();
    int lowest = kLowestStart;
    for (int n = 1; n <= seatsPerTable; ++n) {
        GS_UserData* user = table->GetUser(BYTE(n));
        if (!user) continue;
        // Users in seats beyond the layout are not drawn, but they still count toward the lowest
        // value used for stars.
        if (n <= m_layout.seats) {
            DrawUserLogo(dc, CPoint(origin.x + m_layout.seat[n - 1].left, origin.y + m_layout.seat[n - 1].top), user,
                         seatsPerTable >= 5);
            const int handY = origin.y + m_layout.start[n - 1].top;
            // The hand appears only for a ready user who is not playing and whose own table is not
            // playing.
            if (user->IsReady() && !user->IsPlaying() && user->wRoomID != 0 &&
                Reaches(handY, handY + m_bmpHand.GetBitmapH())) {
                GSC_RoomData* own = client->GetRoomData(user->wRoomID);
                if (own && !own->IsPlaying()) m_bmpHand.Draw(dc, origin.x + m_layout.start[n - 1].left, handY);
            }
            if (!m_anonymous)
                DrawText(dc, user->szNickName, origin.x + m_layout.name[n - 1].left,
                         origin.y + m_layout.name[n - 1].top, kWhite);
        }
        lowest = std::min(lowest, money ? user->nMoney : user->nScore);
    }
    // Stars appear only in money games and never in anonymous rooms.
    if (!money || m_anonymous) return;
    int full = 0, half = 0;
    StarsOf(m_tableLevel.GetUserLevelLogo(lowest), full, half);
    const int stars = full + half;
    if (stars == 0) return;
    // Stars are centred as if they were 16 wide each, but they are placed 17 apart. Example: W=200
    // with 3 stars starts 76 in, giving stars at 76, 93 and 110.
    int x = origin.x + (m_cell.Width() - kStarCell * stars) / 2;
    const int y = origin.y + m_cell.Height() - kStarRise;
    if (!Reaches(y, y + kStarCell)) return;
    for (int i = 0; i < stars; ++i, x += kStarStep) {
        // Full stars come from x=0 of the star picture and half stars from x=16.
        const UINT src = i < full ? 0 : kStarCell;
        m_bmpTableLevel.Draw(dc, CRect(x, y, x + kStarCell, y + kStarCell), src, 0, SRCCOPY);
    }
}

void GameHallView::DrawUserLogo(CDC* dc, const CPoint& position, GS_UserData* const user, int small) {
    GameServerClient* client = GetClient();
    const UserLevel* levels = GameLevel();
    if (!dc || !user || !client || !levels || levels->GetLevelNums() == 0 || !m_bmpLogo.IsValidate()) return;
    // The logo picture has one row per level and 4 or 16 columns.
    const int rowH = m_bmpLogo.GetBitmapH() / int(levels->GetLevelNums());
    const int colW = m_bmpLogo.GetBitmapW() / (small ? 4 : 16);
    if (rowH <= 0 || colW <= 0 || !Reaches(position.y, position.y + rowH)) return;
    const int row = levels->GetUserLevelLogo(MoneyGame() ? user->nMoney : user->nScore);
    const int col = LogoColumn(small != 0, client->GetRoomMaxUserNums(), user->byStation, user->byBase50 != 0,
                               user->IsPlaying());
    // A column outside the picture draws nothing.
    if (col < 0 || col >= (small ? 4 : 16)) return;
    m_bmpLogo.Draw(dc, CRect(position.x, position.y, position.x + colW, position.y + rowH), UINT(col * colW),
                   UINT(row * rowH), SRCCOPY);
}

void GameHallView::DrawUserTips(CDC* dc, const CPoint& position, const _ROOM_ADDRESS& address) {
    GameServerClient* client = GetClient();
    // Match rooms show no card. The address is checked against the table count and the clamped
    // seat count before any data is read.
    if (!dc || !client || MatchRoom()) return;
    if (address.wTable == 0 || address.wTable > client->GetRoomNums()) return;
    if (address.bySeat == 0 || address.bySeat > std::clamp(client->GetRoomMaxUserNums(), 0, MAX_SEATS)) return;
    GSC_RoomData* table = client->GetRoomData(address.wTable);
    if (!table) return;
    GS_UserData* user = table->GetUser(address.bySeat);
    if (!user) {
        // An empty seat gets only a frame around its button: sunken while pressed, raised
        // otherwise.
        CRect seat = m_hoverSeat;
        seat.OffsetRect(0, -m_scroll);
        if (m_pressed)
            dc->Draw3dRect(&seat, kGrey, kWhite);
        else
            dc->Draw3dRect(&seat, kWhite, kGrey);
        return;
    }
    if (m_anonymous) return;
    if (Reaches(position.y, position.y + m_bmpTips.GetBitmapH())) m_bmpTips.Draw(dc, position.x, position.y);
    const int x = position.x + 10;
    // Each line: the label (code page 936) and the value.
    auto line = [&](int k, int dx, const char* label, const std::string& value) {
        const std::string text = std::string(HallGbk(label)) + value;
        DrawText(dc, text.c_str(), x + dx, position.y + 10 + kCardLine * k, kWhite);
    };
    auto number = [](long v) { return std::to_string(v); };
    // Reads at most the field's size, so a field with no terminating zero still ends inside it.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    line(0, 0, "玩家ID:", number(long(user->dwUserID)));
    line(1, 0, "昵称:", text(user->szNickName, sizeof user->szNickName));
    const int member = user->MemberLevel();
    line(2, 0, "会员:", GetMemberTypeName(member));
    // Only member levels 1 to 8 get the level glyph.
    if (member >= 1 && member <= 8) UserLevel::DrawLevelChar(dc, position.x + 90, position.y + 41, member);
    line(3, 0, "等级:", number(user->Level()));
    line(4, 0, "家族:", text(user->szText2, sizeof user->szText2));
    if (MoneyGame()) {
        const GameCreator::_Param& p = m_pCreator->GetParam();
        // In money games the label is the creator's money name.
        line(5, 0, "", text(p.szMoneyName, sizeof p.szMoneyName) + ":" + number(user->nMoney));
    } else {
        line(5, 0, "积分:", number(user->nScore));
    }
    line(6, 0, "赢:", number(user->nWins));
    line(6, 60, "输:", number(user->nLosses));
    line(7, 0, "逃跑:", number(user->byRunAwayRate) + "%");
    line(7, 60, "掉线率:", number(user->byCutRate) + "%");
}

void GameHallView::OnSize(UINT, int cx, int cy) {
    // A resize rebuilds the grid, drops the hover (cells may have moved) and pulls the scroll back
    // inside the new range.
    if (cx <= 0 || cy <= 0 || !GetClient()) return;
    Grid grid;
    if (!Grid::Compute(m_cell.Width(), m_cell.Height(), GetClient()->GetRoomNums(), cx, cy, grid)) return;
    m_grid = grid;
    ClearHover();
    SetScrollRange(SB_VERT, 0, m_grid.range, FALSE);
    if (m_scroll > m_grid.range) m_scroll = m_grid.range;
    SetScrollPos(SB_VERT, m_scroll, TRUE);
}

void GameHallView::RecaluTableNumber() {
    GameServerClient* client = GetClient();
    // GMs keep their current m_anonymous. For other users the view is anonymous when there is no
    // client or the room is anonymous.
    if (!IAmGM()) {
        NetCore2::GameServerInfo info;
        if (client) client->CopyGameServerInfo(info);
        m_anonymous = !client || info.IsAnonymousRoom();
    }
    if (!m_hWnd || !client) return;
    CRect rect;
    GetClientRect(&rect);
    Grid grid;
    if (!Grid::Compute(m_cell.Width(), m_cell.Height(), client->GetRoomNums(), rect.Width(), rect.Height(), grid))
        return;
    m_grid = grid;
    ClearHover();
    // A recount always returns to the top.
    m_scroll = 0;
    SetScrollRange(SB_VERT, 0, m_grid.range, FALSE);
    SetScrollPos(SB_VERT, 0, TRUE);
    Invalidate(FALSE);
}

void GameHallView::RefreshTable(unsigned short table) {
    GameServerClient* client = GetClient();
    if (!m_hWnd || !client || m_grid.columns <= 0 || table < 1 || table > m_grid.tables) return;
    CPoint origin = m_grid.CellOrigin(table);
    CRect r(origin.x, origin.y - m_scroll, origin.x + m_cell.Width(), origin.y - m_scroll + m_cell.Height());
    // The margin repaints drawing that runs up to 10 pixels past the cell's edges.
    r.InflateRect(kRefreshMargin, kRefreshMargin);
    InvalidateRect(&r, FALSE);
}

void GameHallView::ScrollTo(int position) {
    // The position is clamped to 0 through the range; an unchanged position does nothing.
    position = std::clamp(position, 0, std::max(0, m_grid.range));
    if (position == m_scroll) return;
    m_scroll = position;
    // The hover belongs to the old position: the next move finds it again.
    ClearHover();
    SetScrollPos(SB_VERT, m_scroll, TRUE);
    Invalidate(FALSE);
}

void GameHallView::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    switch (code) {
    case SB_LINEUP: ScrollTo(m_scroll - LINE_STEP); break;
    case SB_LINEDOWN: ScrollTo(m_scroll + LINE_STEP); break;
    case SB_THUMBPOSITION:
    // The thumb position comes from the message, so it holds 16 bits.
    case SB_THUMBTRACK: ScrollTo(int(pos)); break;
    default: break;
    }
}

BOOL GameHallView::OnMouseWheel(UINT, short delta, CPoint) {
    // Any positive delta scrolls up by one WHEEL_STEP, whatever its size.
    ScrollTo(delta > 0 ? m_scroll - WHEEL_STEP : m_scroll + WHEEL_STEP);
    return TRUE;
}

void GameHallView::ClearHover() {
    // A repaint is requested only when there was a hover to remove.
    const bool had = m_hover.wTable || m_hover.bySeat;
    m_hover = _ROOM_ADDRESS();
    m_hoverTable.SetRectEmpty();
    m_hoverSeat.SetRectEmpty();
    if (had && m_hWnd) Invalidate(FALSE);
}

void GameHallView::OnMouseMove(UINT, CPoint point) {
    if (!m_tracking) {
        // Asks once for WM_MOUSELEAVE (and hover). OnMouseLeave clears m_tracking, so the next
        // move asks again.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        m_tracking = TrackMouseEvent(&track) != FALSE;
    }
    // In match rooms only GMs get a hover.
    if (MatchRoom() && !IAmGM()) return;
    const CPoint view(point.x, point.y + m_scroll);
    // While the pointer stays in the hovered table the table lookup is skipped. On the same seat
    // nothing changes.
    if (m_hover.wTable && m_hoverTable.PtInRect(view)) {
        if (m_hover.bySeat && m_hoverSeat.PtInRect(view)) return;
    } else {
        const int t = m_grid.TableAt(view.x, view.y);
        if (t == 0) {
            ClearHover();
            ::SetCursor(CursorNow());
            return;
        }
        m_hover.wTable = uint16(t);
        const CPoint origin = m_grid.CellOrigin(t);
        m_hoverTable = CRect(origin.x, origin.y, origin.x + m_cell.Width(), origin.y + m_cell.Height());
    }
    // The seat under the pointer in the hovered table, if any.
    const bool hadSeat = m_hover.bySeat != 0;
    m_hover.bySeat = 0;
    m_hoverSeat.SetRectEmpty();
    // Seats are matched by their button rectangles moved to the table's origin; the first match
    // wins.
    for (int n = 1; n <= m_layout.seats; ++n) {
        CRect button = m_layout.button[n - 1];
        button.OffsetRect(m_hoverTable.left, m_hoverTable.top);
        if (button.PtInRect(view)) {
            m_hover.bySeat = uint8(n);
            m_hoverSeat = button;
            break;
        }
    }
    ::SetCursor(CursorNow());
    // Because an unchanged seat already returned above, this repaints whenever a seat was or is
    // now hovered.
    if (hadSeat || m_hover.bySeat) Invalidate(FALSE);
}

HCURSOR GameHallView::CursorNow() const {
    return m_hover.bySeat && m_hoverCursor ? m_hoverCursor : m_arrowCursor;
}

LRESULT GameHallView::OnMouseLeave(WPARAM, LPARAM) {
    m_tracking = false;
    m_pressed = false;
    ClearHover();
    Invalidate(FALSE);
    return 0;
}

void GameHallView::PostCommand(WPARAM code, LPARAM value) {
    CWnd* parent = GetParent();
    if (parent) parent->PostMessage(WM_ROOM_HALLVIEWMSG, code, value);
}

void GameHallView::OnLButtonDown(UINT, CPoint) {
    SetFocus();
    if (!m_hover.wTable || !m_hover.bySeat) return;
    if (!m_hoverTable.IsRectEmpty() && !m_hoverSeat.IsRectEmpty()) {
        m_pressed = true;
        RefreshTable(m_hover.wTable);
    }
    // Packs the table into the high word and the seat into the low word. Example: table 12, seat 3
    // gives 0x000C0003.
    PostCommand(ROOM_HALLVIEW_SIT, LPARAM((DWORD(m_hover.wTable) << 16) | m_hover.bySeat));
}

void GameHallView::OnLButtonUp(UINT, CPoint) {
    m_pressed = false;
    Invalidate(FALSE);
}

void GameHallView::OnRButtonDown(UINT, CPoint point) {
    GameServerClient* client = GetClient();
    // The menu is offered only for an occupied seat outside match rooms. GMs get submenu 1; other
    // users get submenu 0, whose first item shows the nickname.
    if (MatchRoom() || !client || !m_hover.wTable || !m_hover.bySeat) return;
    if (m_hover.wTable > client->GetRoomNums() ||
        m_hover.bySeat > std::clamp(client->GetRoomMaxUserNums(), 0, MAX_SEATS))
        return;
    GSC_RoomData* table = client->GetRoomData(m_hover.wTable);
    GS_UserData* user = table ? table->GetUser(m_hover.bySeat) : nullptr;
    if (!user || !m_menu.GetSafeHmenu()) return;
    // Kept for OnMenuCommand, which posts this user pointer as the LPARAM.
    m_menuAddress = m_hover;
    m_menuUser = user;
    CRect window;
    GetWindowRect(&window);
    const bool gm = IAmGM();
    CMenu* sub = m_menu.GetSubMenu(gm ? 1 : 0);
    if (!sub) return;
    if (!gm) {
        std::string nick;
        {
            // The nickname is copied under the lock, while the user data is read.
            UserTableLock lock(client);
            nick.assign(user->szNickName, strnlen(user->szNickName, sizeof user->szNickName));
        }
        const std::u16string wide = platform::GbkToUtf16(std::string(HallGbk("昵称:")) + nick + HallGbk("  单击复制"));
        sub->ModifyMenu(0, MF_BYPOSITION | MF_STRING, ID_MENU_USER, reinterpret_cast<LPCWSTR>(wide.c_str()));
    }
    sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, window.left + point.x, window.top + point.y, this);
}

// Maps a menu id to its request code. GM commands are posted only while the user is still a GM.
// Any known id returns true, even when nothing is posted, so WindowProc does not pass it on.
bool GameHallView::OnMenuCommand(UINT id) {
    static const struct {
        UINT id;
        WPARAM code;
        bool gm;
    } kCommands[] = {{ID_MENU_FRIEND, ROOM_HALLVIEW_FRIEND, false},
                     {ID_MENU_ENEMY, ROOM_HALLVIEW_ENEMY, false},
                     {ID_MENU_INVITE, ROOM_HALLVIEW_INVITE, false},
                     {ID_MENU_PRIVATECHAT, ROOM_HALLVIEW_PRIVATECHAT, false},
                     {ID_MENU_WATCH, ROOM_HALLVIEW_WATCH, false},
                     {ID_MENU_USER, ROOM_HALLVIEW_COPYNAME, false},
                     {ID_MENU_GM_KICK, ROOM_HALLVIEW_GM_KICK, true},
                     {ID_MENU_GM_CUT, ROOM_HALLVIEW_GM_CUT, true},
                     {ID_MENU_GM_JINYAN, ROOM_HALLVIEW_GM_MUTE, true},
                     {ID_MENU_GM_ENDGAME, ROOM_HALLVIEW_GM_ENDGAME, true},
                     {ID_MENU_GM_BLOCKADE, ROOM_HALLVIEW_GM_FREEZE, true}};
    for (const auto& c : kCommands) {
        if (c.id != id) continue;
        if (m_menuUser && (!c.gm || IAmGM())) PostCommand(c.code, reinterpret_cast<LPARAM>(m_menuUser));
        return true;
    }
    return false;
}

LRESULT GameHallView::OnStateMsg(WPARAM wParam, LPARAM lParam) {
    auto* user = reinterpret_cast<GS_UserData*>(lParam);
    GameServerClient* client = GetClient();
    // Only wParam 0 is handled. It scrolls the user's table row to the top and frames their seat.
    if (wParam != 0 || MatchRoom() || !user || !client || m_grid.columns <= 0) return 0;
    int t;
    int seat;
    {
        UserTableLock lock(client);
        // Read under the lock, because the client updates this user's data.
        t = user->wRoomID;
        seat = user->byStation;
    }
    if (t < 1 || t > m_grid.tables) return 0;
    const int row = (t - 1) / m_grid.columns;
    // Example: cellH=120 with 4 columns puts table 10 in row 2, so the scroll is 240, clamped to
    // the range.
    m_scroll = std::clamp(m_grid.cellH * row, 0, std::max(0, m_grid.range));
    SetScrollPos(SB_VERT, m_scroll, TRUE);
    ClearHover();
    m_highlight.SetRectEmpty();
    if (seat >= 1 && seat <= m_layout.seats) {
        const CPoint origin = m_grid.CellOrigin(t);
        m_highlight = m_layout.button[seat - 1];
        m_highlight.OffsetRect(origin.x, origin.y - m_scroll);
        m_highlight.InflateRect(kHighlightGrow, kHighlightGrow);
    }
    Invalidate(FALSE);
    return 0;
}

void GameHallView::OnTimer(UINT_PTR id) {
    // Each tick shrinks the frame until its height is no larger than the first seat button's, then
    // clears it.
    if (id != TIMER_HIGHLIGHT || m_highlight.IsRectEmpty()) return;
    CRect old = m_highlight;
    // Grown by one pixel so that invalidating it takes in the old frame's edges.
    old.InflateRect(1, 1);
    const int minimum = m_layout.seats > 0 ? m_layout.button[0].Height() : 0;
    if (m_highlight.Height() > minimum)
        m_highlight.DeflateRect(kHighlightShrink, kHighlightShrink);
    else
        m_highlight.SetRectEmpty();
    if (m_highlight.Height() <= 0) m_highlight.SetRectEmpty();
    InvalidateRect(&old, FALSE);
}
