/*
 * Builds and runs the room window's upper pane. On WM_CREATE it makes the table grid, seven
 * skinned buttons, the frame bitmap and the title font. It lays the buttons out along the title
 * band on WM_SIZE and paints the frame and title while erasing. Most button clicks post a
 * ROOM_HALLVIEW_* code to the parent room window through PostToRoom. Config and seat search first
 * run a modal dialog, and match and queue rooms refuse both. FindTable and ApplyConfig work on the
 * game server client's room and own-user records under UserTableLock, and ApplyConfig sends the
 * result with Config29 once the lock is released.
 */
#include "WndGameHallView.h"

#include "CreatorWindows.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallText.h"
#include "UserLevel.h"
#include "UserTableLock.h"

#include "controls/CODBBMsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


using NetCore2::GameServerClient;
using NetCore2::GS_UserData;
using NetCore2::GS_MyData;
using NetCore2::GSC_RoomData;

namespace {

// Key colour passed to every bitmap load in this file: the buttons, the frame and the wallet
// picture.
constexpr DWORD kKey = 0xFF00FF;
// Frame geometry in pixels, shared by OnSize and OnEraseBkgnd. The title band ends at
// kTitleBottom, and the grid starts at (kTitleLeft, kTitleBottom). The right and bottom borders
// are kEdge wide, and the top-left corner piece is one pixel taller than the band.
constexpr int kTitleLeft = 12, kTitleBottom = 21, kTitleCornerBottom = 22, kEdge = 6;
constexpr int kButtonGap = 4;
// Upper bound for the 16-bit wSetWord; a dwMaxScoreDif of 70000, for example, is stored as 65535.
constexpr uint32 kMaxScoreWord = 0xFFFF;

// Indexed by control id minus one: kIdExit (1) uses element 0 and kIdQueue (7) uses element 6, so
// this order must follow the kId enum.
const char* const kButtonFiles[7] = {"hall\\room\\btn_exit.bmp",     "hall\\room\\btn_config.bmp",
                                     "hall\\room\\btn_findtable.bmp", "hall\\room\\btn_strongbox.bmp",
                                     "hall\\room\\btn_game.bmp",      "hall\\room\\btn_exchangejetton.bmp",
                                     "hall\\room\\btn_queue.bmp"};

}  // namespace

WndGameHallView::WndGameHallView(GameCreator* creator)
    : m_pCreator(creator),
      m_view(creator),
      m_config(DlgConfig::Defaults()),
      m_callGM(HallGbk("呼叫GM"), nullptr, CRect(0, 0, 370, 274), GetHallConfig()->dwThemeColor) {}

// Destroying the window here, while m_buttons and m_view still exist, takes their child windows
// down before the members themselves are destroyed.
WndGameHallView::~WndGameHallView() {
    if (m_hWnd) DestroyWindow();
}

// Null when there is no creator, and every caller in this file checks for that.
GameServerClient* WndGameHallView::GetClient() const {
    return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
}

// A nonzero dwMatchServer in the creator's parameters marks a match room.
bool WndGameHallView::MatchRoom() const { return m_pCreator && m_pCreator->GetParam().dwMatchServer != 0; }

// Reads a fresh copy of the server information on each call, so the answer follows the client's
// current data.
bool WndGameHallView::QueueRoom() const {
    GameServerClient* client = GetClient();
    if (!client) return false;
    NetCore2::GameServerInfo info;
    client->CopyGameServerInfo(info);
    return info.IsQueueServer();
}

DWORD WndGameHallView::Theme() const { return GetHallConfig()->dwThemeColor; }

// Posts rather than sends, so the room window acts after this handler has returned. Without a
// parent the command is dropped.
void WndGameHallView::PostToRoom(WPARAM code, LPARAM value) {
    CWnd* parent = GetParent();
    if (parent) parent->PostMessage(WM_ROOM_HALLVIEWMSG, code, value);
}

// Routes messages by hand. Anything not handled here, including WM_COMMAND notifications other
// than button clicks, goes to CWnd::WindowProc.
LRESULT WndGameHallView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The base class runs first so the window exists before its children are created. A -1
        // from either step aborts creation.
        if (CWnd::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_ERASEBKGND: {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        return OnEraseBkgnd(dc);
    }
    case WM_PAINT: {
        // Everything is drawn while erasing.
        CPaintDC dc(this);
        return 0;
    }
    case WM_ROOM_HALLVIEWMSG: return OnHallViewMsg(wParam, lParam);
    case WM_RENDERTHEME: return OnRenderThemeMsg(wParam, lParam);
    case WM_COMMAND:
        // Button ids 1..7 map one-to-one to the click handlers below; any other id falls through
        // to the base class.
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kIdExit: OnBtnExit(); return 0;
            case kIdConfig: OnBtnConfig(); return 0;
            case kIdFindTable: OnBtnFindTable(); return 0;
            case kIdStrongBox: OnBtnStrongBox(); return 0;
            case kIdGame: OnBtnGame(); return 0;
            case kIdExchange: OnBtnExchangeJetton(); return 0;
            case kIdQueue: OnBtnQuene(); return 0;
            default: break;
            }
        }
        break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

int WndGameHallView::OnCreate(LPCREATESTRUCT) {
    // The grid starts with an empty rectangle; OnSize gives it its real place.
    if (!m_view.Create(nullptr, u"GameHallView", WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 0, 0), this, kIdGrid))
        return -1;
    const DWORD theme = Theme();
    // Button i gets control id kIdExit + i and file kButtonFiles[i]. Only the last (queue) button
    // passes 0 as the final argument, and every other button passes 1.
    for (int i = 0; i < 7; ++i)
        if (!m_buttons[i].LoadButton(kButtonFiles[i], 0, 0, this, UINT(kIdExit + i), theme, kKey, i == 6 ? 0 : 1))
            return -1;
    // Any load failure returns -1, which makes WindowProc fail the creation.
    if (!m_frame.Init("hall\\room\\viewframe.bmp", theme, kKey)) return -1;
    if (!m_font.CreateFontW()) return -1;
    return 0;
}

void WndGameHallView::OnSize(UINT, int cx, int cy) {
    // A zero or negative size, as when the window is minimised, leaves the layout as it was.
    if (cx <= 0 || cy <= 0) return;
    int right = cx - kEdge;
    // Buttons are placed from the right edge leftwards, bottom-aligned to the title band, with
    // 4-pixel gaps. With cx 800 and a 60-pixel exit button, exit lands at x 734 and the next
    // button's right edge becomes 730.
    for (COD::CODNormalButton& button : m_buttons) {
        // A button whose window does not exist takes no space in the row.
        if (!button.GetSafeHwnd()) continue;
        const int x = right - button.GetWidth();
        button.SetPlace(x, kTitleBottom - button.GetHeight());
        right = x - kButtonGap;
    }
    // The grid takes the rest of the client area; std::max keeps its size at zero rather than
    // negative when the window is smaller than the borders.
    if (m_view.GetSafeHwnd())
        m_view.MoveWindow(kTitleLeft, kTitleBottom, std::max(0, cx - kEdge - kTitleLeft),
                          std::max(0, cy - kEdge - kTitleBottom));
}

BOOL WndGameHallView::OnEraseBkgnd(CDC* dc) {
    // Without a loaded frame nothing is drawn, but TRUE still tells Windows the background was
    // erased.
    if (!dc || !m_frame.IsValidate()) return TRUE;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // Right and bottom pieces come from the last kEdge pixels of the source bitmap, so the
    // bitmap's own size sets where each slice is read.
    const int bw = m_frame.GetBitmapW(), bh = m_frame.GetBitmapH();
    // Corners at their size.
    m_frame.Draw(dc, CRect(0, 0, kTitleLeft, kTitleCornerBottom), 0, 0, SRCCOPY);
    // The top-right corner is only kTitleBottom tall, one pixel shorter than the top-left piece.
    m_frame.Draw(dc, CRect(w - kEdge, 0, w, kTitleBottom), UINT(bw - kEdge), 0, SRCCOPY);
    m_frame.Draw(dc, CRect(0, h - kEdge, kTitleLeft, h), 0, UINT(bh - kEdge), SRCCOPY);
    m_frame.Draw(dc, CRect(w - kEdge, h - kEdge, w, h), UINT(bw - kEdge), UINT(bh - kEdge), SRCCOPY);
    // Edges stretched.
    m_frame.DrawStretch(dc, CRect(kTitleLeft, 0, w - kEdge, kTitleBottom), CRect(kTitleLeft, 0, bw - kEdge, kTitleBottom));
    m_frame.DrawStretch(dc, CRect(kTitleLeft, h - kEdge, w - kEdge, h), CRect(kTitleLeft, bh - kEdge, bw - kEdge, bh));
    m_frame.DrawStretch(dc, CRect(0, kTitleBottom, kTitleLeft, h - kEdge), CRect(0, kTitleBottom, kTitleLeft, bh - kEdge));
    m_frame.DrawStretch(dc, CRect(w - kEdge, kTitleBottom, w, h - kEdge), CRect(bw - kEdge, kTitleBottom, bw, bh - kEdge));
    // The title is drawn last, in black at (10, 6), over the stretched top edge.
    if (m_pCreator) m_font.DrawTextW(dc, GetTitleText().c_str(), 10, 6, 0x000000);
    return TRUE;
}

// Static, so a caller with only a creator can build the same text. strnlen stops at the array's
// end even when a name fills its whole array without a terminator.
std::string WndGameHallView::TitleOf(const GameCreator* creator) {
    if (!creator) return std::string();
    const GameCreator::_Param& p = creator->GetParam();
    return std::string(p.szGameName, strnlen(p.szGameName, sizeof p.szGameName)) + " >>> " +
           std::string(p.szRoomName, strnlen(p.szRoomName, sizeof p.szRoomName)) + HallGbk(" [房间]");
}

// The grid's commands are relayed to the room window unchanged; FALSE means there was no parent.
LRESULT WndGameHallView::OnHallViewMsg(WPARAM wParam, LPARAM lParam) {
    CWnd* parent = GetParent();
    return parent ? parent->PostMessage(WM_ROOM_HALLVIEWMSG, wParam, lParam) : FALSE;
}

// wParam carries the new theme colour. The redraw erases and repaints this window and all its
// children at once, so the frame is redrawn through OnEraseBkgnd.
LRESULT WndGameHallView::OnRenderThemeMsg(WPARAM wParam, LPARAM) {
    m_frame.RenderTheme(DWORD(wParam));
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
}

// Guarded because the grid's window exists only after OnCreate.
void WndGameHallView::RefreshTable(unsigned short table) {
    if (m_view.GetSafeHwnd()) m_view.RefreshTable(table);
}

// The grid recalculates first. The queue button is then shown only for a queue server. In a wallet
// room the strong-box button takes the wallet picture, and nothing here swaps it back.
void WndGameHallView::RecaluTableNumber() {
    m_view.RecaluTableNumber();
    GameServerClient* client = GetClient();
    if (!client) return;
    NetCore2::GameServerInfo info;
    client->CopyGameServerInfo(info);
    // Buttons are indexed by id minus one, as in GetButton.
    COD::CODNormalButton& queue = m_buttons[kIdQueue - 1];
    if (queue.GetSafeHwnd()) queue.ShowWindow(info.IsQueueServer() ? SW_SHOW : SW_HIDE);
    COD::CODNormalButton& box = m_buttons[kIdStrongBox - 1];
    if (info.IsWalletRoom() && box.GetSafeHwnd()) box.ChangeBitmap("hall\\room\\btn_wallet.bmp", kKey);
}

void WndGameHallView::DrawFindUser(GS_UserData* user) {
    // The user pointer travels in lParam as it is, so the grid reads the record when it handles
    // the posted message, not now.
    if (m_view.GetSafeHwnd()) m_view.PostMessage(WM_ROOM_VIEWSTATEMSG, 0, reinterpret_cast<LPARAM>(user));
}

// Scans tables 1..GetRoomNums in order, skipping playing and locked ones. It returns the first
// free seat of the first table that fits. ONE and TWO want a table exactly one or two users short
// of full, NOTEMPTY wants anyone seated, and EMPTY wants nobody. With 4 seats, FINDTABLE_ONE takes
// a table with 3 users.
int WndGameHallView::FindTable(__FINDTABLE_OPTION_ option, unsigned short& table, unsigned char& seat) {
    GameServerClient* client = GetClient();
    // The range check relies on FINDTABLE_ONE and FINDTABLE_EMPTY being the ends of the option
    // enum.
    if (!client || option < FINDTABLE_ONE || option > FINDTABLE_EMPTY) return 0;
    const int tables = client->GetRoomNums();
    // Seats past 8 do not exist, whatever the server says.
    const int seats = std::clamp(client->GetRoomMaxUserNums(), 0, GSC_RoomData::MAX_SEATS);
    // The lock is held for the whole scan, so the room records stay unchanged between the count
    // and the seat checks.
    UserTableLock lock(client);
    for (int t = 1; t <= tables; ++t) {
        GSC_RoomData* room = client->GetRoomData(t);
        if (!room || room->IsPlaying() || room->IsLocked()) continue;
        const int n = room->GetUserCount();
        const bool fits = (option == FINDTABLE_ONE && n + 1 == seats) || (option == FINDTABLE_TWO && n + 2 == seats) ||
                          (option == FINDTABLE_NOTEMPTY && n > 0) || (option == FINDTABLE_EMPTY && n == 0);
        if (!fits) continue;
        // Seat numbers are 1-based, as are table numbers.
        for (int s = 1; s <= seats; ++s) {
            if (room->GetUser(BYTE(s))) continue;
            table = static_cast<unsigned short>(t);
            seat = static_cast<unsigned char>(s);
            return 1;
        }
    }
    return 0;
}

// A match room takes precedence over a queue room. The message box is modal, and true tells the
// caller to skip its dialog.
bool WndGameHallView::Refused(const char* matchText, const char* queueText) {
    const char* text = MatchRoom() ? matchText : QueueRoom() ? queueText : nullptr;
    if (!text) return false;
    COD::BBMessage(HallGbk(text), HallGbk("提示"), Theme(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
    return true;
}

void WndGameHallView::ApplyConfig(const DlgConfig::_PARAM_CONFIG& param) {
    // Stored before the client check, so the next dialog starts from these values even without a
    // client.
    m_config = param;
    GameServerClient* client = GetClient();
    if (!client) return;
    {
        UserTableLock lock(client);
        GS_MyData& me = client->GetMyData();
        // Each value is clamped to its field: the percentages to MAX_PERCENT, the minimum score to
        // MAX_SCORE and the score difference to 16 bits.
        me.bySetByte1 = uint8(std::min<uint32>(param.dwRunAway, DlgConfig::MAX_PERCENT));
        me.bySetByte2 = uint8(std::min<uint32>(param.dwCutRate, DlgConfig::MAX_PERCENT));
        me.dwSetValue = std::min<uint32>(param.dwMinScore, DlgConfig::MAX_SCORE);
        me.wSetWord = uint16(std::min<uint32>(param.dwMaxScoreDif, kMaxScoreWord));
        // Private chat is accepted unless refused.
        me.bySetFlags = uint8((me.bySetFlags & ~1u) | (param.dwRefusePrivateChat ? 0u : 1u));
        // The three setting bits are cleared first, so an option turned off in the dialog does not
        // stay set. IP limit then sets BIT4 when dwIpPrefix is 1 and BIT2 otherwise, and
        // refuse-invite sets BIT0.
        me.byFlags = uint8(me.byFlags & ~(NetCore2::GSU_FLAG_BIT2 | NetCore2::GSU_FLAG_BIT4 | NetCore2::GSU_FLAG_BIT0));
        if (param.dwIpLimit) me.byFlags |= param.dwIpPrefix == 1 ? NetCore2::GSU_FLAG_BIT4 : NetCore2::GSU_FLAG_BIT2;
        if (param.dwRefuseInvite) me.byFlags |= NetCore2::GSU_FLAG_BIT0;
        // The field is zeroed first because the copy below writes only `length` bytes, leaving the
        // rest as terminators.
        std::memset(me.szTablePassword, 0, sizeof me.szTablePassword);
        const size_t length =
            GbkFitLength(std::string_view(param.szPassword, strnlen(param.szPassword, sizeof param.szPassword)),
                         DlgConfig::PASSWORD_MAX);
        std::memcpy(me.szTablePassword, param.szPassword, length);
    }
    // Sent after the lock's scope has ended, so the send does not run under the table lock.
    client->Config29();
}

void WndGameHallView::OnBtnExit() { PostToRoom(ROOM_HALLVIEW_LEAVE); }

// The dialog is seeded from m_config, and only OK applies the result. The CONFIG post then lets
// the room window reapply its private-chat refusals.
void WndGameHallView::OnBtnConfig() {
    if (Refused("抱歉，比赛服务器不开放设置功能！", "抱歉，排队服务器不开放设置功能！")) return;
    DlgConfig dialog(this, Theme());
    dialog.SetParam(m_config);
    if (dialog.DoModal() != IDOK) return;
    ApplyConfig(dialog.GetParam());
    PostToRoom(ROOM_HALLVIEW_CONFIG);
}

void WndGameHallView::OnBtnFindTable() {
    if (Refused("抱歉，比赛服务器不开放找座位功能！", "抱歉，排队服务器不开放找座位功能！")) return;
    DlgFindTable dialog(this, Theme());
    if (dialog.DoModal() != IDOK) return;
    unsigned short table = 0;
    unsigned char seat = 0;
    if (FindTable(dialog.GetFindOption(), table, seat)) {
        // The table goes in the high 16 bits and the seat in the low bits: table 12 and seat 3
        // become 0x000C0003.
        PostToRoom(ROOM_HALLVIEW_SIT, LPARAM((DWORD(table) << 16) | seat));
        return;
    }
    COD::BBMessage(HallGbk("抱歉，没能找到合适的座位！"), HallGbk("提示"), Theme(), 0, COD::BBMSG_BTN_OK,
                   COD::BBMSG_DEFAULT_OK);
}

void WndGameHallView::OnBtnStrongBox() { PostToRoom(ROOM_HALLVIEW_STRONGBOX); }

void WndGameHallView::OnBtnGame() {
    // When no game frame window is returned, the click does nothing.
    CWnd* frame = GameFrameWindow(m_pCreator);
    if (frame && frame->GetSafeHwnd()) frame->BringWindowToTop();
}

void WndGameHallView::OnBtnExchangeJetton() { PostToRoom(ROOM_HALLVIEW_EXCHANGE); }

void WndGameHallView::OnBtnQuene() { PostToRoom(ROOM_HALLVIEW_QUEUE); }
