/*
 * Implements the base table window that game modules derive from. It keeps the names and avatar
 * sprites of the user's table seats, draws each frame through the render engine, and passes lines
 * to the in-game frame's chat. Room events arriving as WM_GAME_CLIENTMSG refresh seat names and
 * avatar requests before the module's OnClientMsg sees them. An avatar goes through two
 * asynchronous steps, each answered by a window message: DrawUser starts a download,
 * OnAvatarDownloaderMsg hands the file to the seat-keyed loader, and OnAvatarDecodedMsg turns the
 * decoded pixels into a sprite.
 */
#include "CWndGame.h"

#include "CreatorWindows.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallPaths.h"
#include "PostedTexts.h"
#include "HallMessages.h"
#include "UserTableLock.h"

#include "Download/DownloadFile.h"
#include "graphics/ColorFunc.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using NetCore2::GameServerClient;
using NetCore2::GS_UserData;
using NetCore2::GSC_RoomData;

namespace {

// The text cut to fewer than `size` bytes, never inside a two-byte
// character of code page 936.
std::string CutGbk(const char* text, size_t size) {
    // Text shorter than size is kept whole. Otherwise up to size minus one bytes are kept, and a
    // lead byte of 0x81 or above takes its next byte along. A pair that would cross the limit is
    // dropped: with size 4 and a two-byte character starting at index 2, only the first 2 bytes
    // stay.
    const size_t length = strnlen(text, size);
    if (length < size) return std::string(text, length);
    size_t end = 0;
    for (size_t i = 0; i < size - 1;) {
        const size_t step = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + step > size - 1) break;
        i += step;
        end = i;
    }
    return std::string(text, end);
}

std::string WideToGbk(const CString& text) {
    return platform::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.GetString()),
                                                    static_cast<size_t>(text.GetLength())));
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndGame, CZWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_GAME_CLIENTMSG, OnGameClientMsg)
    ON_MESSAGE(WM_AVATAR_DOWNLOADMSG, OnAvatarDownloaderMsg)
    ON_MESSAGE(WM_AVATAR_DECODEDMSG, OnAvatarDecodedMsg)
END_MESSAGE_MAP()

CWndGame::CWndGame(GameCreator* creator) : CZWnd(AfxGetInstanceHandle(), nullptr), m_pCreator(creator) {}

// OnDestroy frees only the module blocks, so sprites are released here through ClearSeat.
CWndGame::~CWndGame() {
    for (SeatRecord& seat : m_seats) ClearSeat(seat);
}

// ---- virtual operations ----

void CWndGame::Draw(RECT*) {}

DWORD CWndGame::OnClientMsg(DWORD, DWORD_PTR) { return 0; }

// Nothing is drawn without a graph or a window. The order matters: the back screen is cleared to
// 0, then the module's Draw records the game, then the toolkit window draws over it, and Render
// presents the result.
void CWndGame::RenderGameWnd() {
    ZGraph* graph = GetGraph();
    if (!graph || !m_hWnd) return;
    RECT rect{};
    ::GetClientRect(m_hWnd, &rect);
    if (ZRenderEngine* engine = graph->GetRenderEngine())
        engine->Clear(graph->GetBackScreenData(), rect.left, rect.top, rect.right, rect.bottom, 0);
    Draw(&rect);
    GetOstrelWnd()->Draw(&rect);
    Render(rect);
}

BOOL CWndGame::CanClose() { return TRUE; }

void CWndGame::LoadRes() { m_bLoad = TRUE; }

void CWndGame::ReleaseRes() { m_bLoad = FALSE; }

void CWndGame::ConfigGame() {}

// ---- the table ----

GameServerClient* CWndGame::GetClient() const { return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr; }

int CWndGame::SeatsPerTable() {
    GameServerClient* client = GetClient();
    if (!client) return 0;
    // A server announcing 10 seats reads as 8, so seat loops never run past m_seats.
    return std::clamp(static_cast<int>(client->GetRoomMaxUserNums()), 0, kSeats);
}

WORD CWndGame::OwnTable() {
    GameServerClient* client = GetClient();
    if (!client) return 0;
    const WORD table = client->GetMyRoomID();
    // A table number outside 1..GetRoomNums, or one with no room data, answers 0, which every
    // caller here treats as no table.
    if (table < 1 || table > client->GetRoomNums() || !client->GetRoomData(table)) return 0;
    return table;
}

const char* CWndGame::GetUserName(int seat) const {
    if (seat < 1 || seat > kSeats) return "";
    return m_szUserName[seat - 1];
}

GS_UserData* CWndGame::GetUserData(int seat) {
    if (seat < 1 || seat > kSeats) return nullptr;
    const WORD table = OwnTable();
    if (!table) return nullptr;
    GSC_RoomData* room = GetClient()->GetRoomData(table);
    return room ? room->GetUser(static_cast<BYTE>(seat)) : nullptr;
}

int CWndGame::StationToLocal(int station) {
    GameServerClient* client = GetClient();
    if (!client || station < 0 || station > 0xFF) return 0;
    return client->StationToLocal(static_cast<BYTE>(station));
}

void CWndGame::CopySeatNames() {
    const WORD table = OwnTable();
    if (!table) return;
    GameServerClient* client = GetClient();
    UserTableLock lock(client);
    if (GSC_RoomData* room = client->GetRoomData(table)) {
        for (int seat = 1; seat <= kSeats; ++seat) {
            // A vacated seat keeps the name it showed last.
            if (GS_UserData* user = room->GetUser(static_cast<BYTE>(seat))) {
                // CutGbk keeps fewer than kNameSize bytes, so the name and its terminator always
                // fit the row.
                std::snprintf(m_szUserName[seat - 1], kNameSize, "%s", CutGbk(user->szNickName, kNameSize).c_str());
            }
        }
    }
}

// ---- chat ----

void CWndGame::AddChat(const char* text, BYTE red, BYTE green, BYTE blue) {
    // Null or empty text, no creator, or a frame without a window drop the line silently.
    if (!text || !*text || !m_pCreator) return;
    CWnd* frame = GameFrameWindow(m_pCreator);
    if (!frame || !frame->GetSafeHwnd()) return;
    GameFrameAddChat(m_pCreator, CutGbk(text, kChatSize).c_str(), red, green, blue);
}

void CWndGame::AddChat(const CString& text, BYTE red, BYTE green, BYTE blue) {
    AddChat(WideToGbk(text).c_str(), red, green, blue);
}

void CWndGame::AddUserResultInfo(GS_UserData*, const char* text, BYTE red, BYTE green, BYTE blue) {
    AddChat(text, red, green, blue);
}

void CWndGame::AddUserResultInfo(GS_UserData* user, const CString& text, BYTE red, BYTE green, BYTE blue) {
    AddUserResultInfo(user, WideToGbk(text).c_str(), red, green, blue);
}

DWORD CWndGame::GetThemeColor() const { return GetHallConfig()->dwThemeColor; }

// ---- message boxes ----

int CWndGame::BBMessage(const char* text, const char* caption, int seconds, COD::_BBMSG_BTN buttons,
                        COD::_BBMSG_DEFAULT_BTN defaultButton) {
    COD::CODBBMsg box(text, caption, seconds, buttons, defaultButton, GetThemeColor(), this);
    // DoModal runs its own message loop, so boxes can nest. The outer pointer is saved and
    // restored so EndActiveDialog reaches the innermost box shown. This also clears the pointer to
    // this stack object before the object is destroyed.
    COD::CODBBMsg* outer = m_pActiveBox;
    m_pActiveBox = &box;
    const int result = static_cast<int>(box.DoModal());
    m_pActiveBox = outer;
    return result;
}

void CWndGame::EndActiveDialog() {
    if (m_pActiveBox && ::IsWindow(m_pActiveBox->GetSafeHwnd())) m_pActiveBox->EndDialog(0);
}

// ---- avatars ----

bool CWndGame::HasAvatar(int seat) const {
    return seat >= 1 && seat <= kSeats && m_seats[seat - 1].avatar != nullptr;
}

// Resets a seat to having nothing asked for. The module block is freed, and the sprite goes back
// to the graph, or is deleted when there is no graph. A decode pending under seat number index
// plus one is forgotten, and requested and userId are zeroed so the next DrawUser asks anew.
void CWndGame::ClearSeat(SeatRecord& seat) {
    std::free(seat.block);
    seat.block = nullptr;
    if (seat.avatar) {
        if (ZGraph* graph = GetGraph())
            graph->ReleaseZSprite(seat.avatar);
        else
            delete seat.avatar;
    }
    seat.avatar = nullptr;
    seat.uploadedAsked = false;
    if (&seat >= m_seats && &seat < m_seats + kSeats) m_avatarLoader.Forget(uint32(&seat - m_seats + 1));
    seat.requested = 0;
    seat.userId = 0;
}

void CWndGame::RequestAvatar(uint32 userId, bool uploaded) {
    std::string host, path;
    // Without an uploaded picture, or an address to fetch it from, the
    // stock picture stands in.
    if (!uploaded || !SplitHostPath(GetHallConfig()->GetAvatarDownloadUrl(static_cast<int>(userId)), host, path)) {
        // The failure is posted to this window, so the stock picture is loaded later by
        // OnAvatarDownloaderMsg, on the same path as a failed download.
        PostMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FAILED, static_cast<LPARAM>(userId));
        return;
    }
    // The downloader writes into an existing folder.
    CreateDirectoryA("avatar", nullptr);
    CreateDirectoryA("avatar\\user", nullptr);
    char target[64];
    std::snprintf(target, sizeof target, "avatar\\user\\%u.png", userId);
    Ostrel3::DownloadFile::Instance().Task_Append(userId, host.c_str(), path.c_str(), target, m_hWnd,
                                                  WM_AVATAR_DOWNLOADMSG, false, AVATAR_DOWNLOAD_MAX_SIZE);
}

void CWndGame::DrawUser(BYTE seat, ZSprite* surface, LONG x, LONG y, LONG sx, LONG sy, LONG w, LONG h) {
    if (seat < 1 || seat > SeatsPerTable() || !surface) return;
    GS_UserData* user = GetUserData(seat);
    if (!user) return;
    GameServerClient* client = GetClient();
    uint32 id;
    bool uploaded;
    {
        UserTableLock lock(client);
        id = user->dwUserID;
        uploaded = user->byBase50 == 1;
    }
    SeatRecord& record = m_seats[seat - 1];
    // Someone else sits there now: that user's picture, not the last one's.
    if (record.userId != id) {
        ClearSeat(record);
        record.userId = id;
    }
    // The first call for a user only starts the request and draws nothing. Later calls draw once
    // the decoded sprite is in place. Because requested stays set, a user is asked for once until
    // ClearSeat or EV_GS_I_ENTERED_ROOM resets it.
    if (record.requested) {
        if (record.avatar) surface->Blt_ck(x, y, record.avatar, sx, sy, sx + w, sy + h);
        return;
    }
    record.requested = 1;
    RequestAvatar(id, uploaded);
}

void CWndGame::LoadAvatar(int seat, const char* path, bool uploaded) {
    // Remembered so that a failed decode of an uploaded picture falls back to the stock one, while
    // a failed stock picture does not retry.
    m_seats[seat - 1].uploadedAsked = uploaded;
    // Modules draw a part of the picture, unscaled.
    m_avatarLoader.Request(m_hWnd, uint32(seat), path, AvatarFit::Whole, 0, 0);
}

void CWndGame::LoadStockAvatar(int seat) {
    GS_UserData* user = GetUserData(seat);
    if (!user) return;
    char path[64];
    std::snprintf(path, sizeof path, "avatar\\%u.png", static_cast<unsigned>(user->wBase52));
    LoadAvatar(seat, path, false);
}

LRESULT CWndGame::OnAvatarDownloaderMsg(WPARAM code, LPARAM value) {
    // The user id travels in lParam; 0, negative values and values wider than 32 bits are ignored.
    // So are downloader codes other than finished, failed and unknown status.
    if (value <= 0 || value > 0xFFFFFFFFll) return 0;
    const auto id = static_cast<uint32>(value);
    const bool done = code == Ostrel3::DownloadFile::DOWNLOAD_FINISHED;
    const bool failed =
        code == Ostrel3::DownloadFile::DOWNLOAD_FAILED || code == Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS;
    if (!done && !failed) return 0;
    const int seats = SeatsPerTable();
    // Only the first seat holding that user is served.
    for (int seat = 1; seat <= seats; ++seat) {
        GS_UserData* user = GetUserData(seat);
        if (!user || user->dwUserID != id) continue;
        if (done) {
            char path[64];
            std::snprintf(path, sizeof path, "avatar\\user\\%u.png", id);
            LoadAvatar(seat, path, true);
        } else {
            LoadStockAvatar(seat);
        }
        return 0;
    }
    return 0;
}

LRESULT CWndGame::OnAvatarDecodedMsg(WPARAM seat, LPARAM number) {
    std::unique_ptr<AvatarPicture> picture;
    // Nothing happens unless the loader accepts this seat and request number; a seat outside 1..8
    // is dropped after Take.
    if (!m_avatarLoader.Take(seat, number, &picture) || seat < 1 || seat > WPARAM(kSeats)) return 0;
    SeatRecord& record = m_seats[seat - 1];
    ZGraph* graph = GetGraph();
    ZSprite* sprite = nullptr;
    if (picture && graph) {
        // A 16-bit colour-keyed sprite of the picture's size is made. One that does not come out
        // 16-bit at exactly that size is released and counts as a failure.
        sprite = graph->CreateSprite(picture->width, picture->height, OSTREL_COLOR_R5G6B5, SPRITE_FLAG_COLORKEY);
        SPRITE_DATA* data = sprite ? sprite->GetData() : nullptr;
        if (data && SpriteIs16(data) && data->nWidth == picture->width && data->nHeight == picture->height) {
            for (LONG y = 0; y < data->nHeight; ++y) {
                uint16* out = SpriteRow16(data, y);
                const uint32_t* in = picture->pixels.data() + size_t(y) * size_t(picture->width);
                for (LONG x = 0; x < data->nWidth; ++x)
                    out[x] = ColorPack565(int(in[x] >> 16 & 0xFF), int(in[x] >> 8 & 0xFF), int(in[x] & 0xFF));
            }
        } else if (sprite) {
            graph->ReleaseZSprite(sprite);
            sprite = nullptr;
        }
    }
    if (sprite) {
        // The previous sprite is released only once its replacement exists, so the seat keeps
        // drawing the old picture until then.
        if (record.avatar) graph->ReleaseZSprite(record.avatar);
        record.avatar = sprite;
        record.requested = 1;
        return 0;
    }
    // An uploaded picture refused or broken: the stock one instead.
    if (record.uploadedAsked) LoadStockAvatar(int(seat));
    return 0;
}

// ---- window messages ----

int CWndGame::OnCreate(LPCREATESTRUCT cs) {
    if (CZWnd::OnCreate(cs) == -1) return -1;
    if (!m_bLoad) {
        LoadRes();
        m_bLoad = TRUE;
    }
    return 0;
}

void CWndGame::OnDestroy() {
    // The room's system texts still queued will never be handled.
    PostedTexts::Drop(m_hWnd);
    CZWnd::OnDestroy();
    // Module blocks are freed now; sprites stay until the destructor's ClearSeat.
    for (SeatRecord& seat : m_seats) {
        std::free(seat.block);
        seat.block = nullptr;
    }
    if (ZGraph* graph = GetGraph()) graph->Redraw();
}

void CWndGame::OnLButtonDown(UINT flags, CPoint point) { CZWnd::OnLButtonDown(flags, point); }

void CWndGame::OnMouseMove(UINT flags, CPoint point) { CZWnd::OnMouseMove(flags, point); }

// The window is drawn by RenderGameWnd when the frame calls it. Validating keeps Windows from
// sending WM_PAINT again and again.
void CWndGame::OnPaint() { ValidateRect(nullptr); }

LRESULT CWndGame::OnGameClientMsg(WPARAM event, LPARAM value) {
    const auto code = static_cast<DWORD>(event);
    if (code == NetCore2::EV_GS_I_ENTERED_ROOM || code == NetCore2::EV_GS_USER_ENTERED_ROOM ||
        code == NetCore2::EV_GS_GAMEBEGIN) {
        CopySeatNames();
        // Every seat is asked for again on its next DrawUser; a seat's old sprite stays drawn
        // until its replacement is decoded.
        if (code == NetCore2::EV_GS_I_ENTERED_ROOM)
            for (SeatRecord& seat : m_seats) seat.requested = 0;
        if (code == NetCore2::EV_GS_USER_ENTERED_ROOM && value) {
            // The user came (back) into the room: the picture is asked for anew.
            const uint32 id = reinterpret_cast<const GS_UserData*>(value)->dwUserID;
            for (SeatRecord& seat : m_seats)
                if (seat.userId == id) ClearSeat(seat);
        }
    }
    OnClientMsg(code, static_cast<DWORD_PTR>(value));
    if (event == ROOM_GAME_SYSTEXT) {
        // The in-game frame passed its copy of the room's text on to this window.
        std::string done;
        // The text is taken from this window's queue into done, which nothing here reads.
        PostedTexts::Take(m_hWnd, value, done);
    }
    return 0;
}
