// CWndGame: the base of a game module's table window, the child "GameWnd"
// (id 33) of the in-game frame in which the game is drawn with the engine.
// A module derives from it, overrides the virtual operations below and
// returns an instance from GameCreator::CreateWndGame.
//
// The base keeps the names and avatars of the eight seats of the user's
// table (from the events the room forwards as WM_GAME_CLIENTMSG), renders
// through CZWnd's render engine (RenderGameWnd, called ten times a second
// by the frame), passes chat and result lines to the frame's chat panel,
// shows modal message boxes the frame can end, and maps server seats to
// local ones.
//
// Seats are 1..8; a server announcing more seats per table is read as 8.
// Avatars: a user with an uploaded picture (avatar byte 1) is fetched into
// "avatar\user\<id>.png" (apart from the stock pictures, so no user id can
// replace one); any other user, and a failed download, is drawn from the
// stock picture "avatar\<face number>.png". Both are decoded off the window
// thread within the avatar bounds (AvatarPicture.h) and made sprites with
// black as the colour key.
//
// User-interface thread only; the critical section is the module's.
#pragma once

#include "AvatarPicture.h"
#include "HallApi.h"

#include "CZWnd.h"

#include "Base/ZLock.h"
#include "controls/CODBBMsg.h"
#include "platform/Types.h"

class GameCreator;
class ZSprite;

namespace NetCore2 {
class GameServerClient;
struct GS_UserData;
}

class HALL_API CWndGame : public CZWnd {
public:
    static constexpr int kSeats = 8;
    static constexpr int kNameSize = 48;
    // Chat and result lines are cut to this many bytes, the end included.
    static constexpr size_t kChatSize = 1024;

    explicit CWndGame(GameCreator* creator);
    ~CWndGame() override;

    // ---- virtual operations, in slot order after CZWnd's ----
    // The module draws its game here (recorded on the render engine).
    virtual void Draw(RECT* rect);
    // Every event the in-game frame passes on (WM_GAME_CLIENTMSG), for the
    // module's own use; answers 0. `value` is the event's lParam whole: for
    // the events that name a user it is the GS_UserData* of the client's
    // user table (read it inside a UserTableLock), so it has a pointer's
    // width, where a 32-bit value would cut the address.
    virtual DWORD OnClientMsg(DWORD event, DWORD_PTR value);
    // Clears the back screen over the client area, calls Draw, lets the
    // toolkit window draw, then renders and presents.
    virtual void RenderGameWnd();
    // The frame asks before it closes; 0 keeps it open.
    virtual BOOL CanClose();
    // Run once when the window is created; sets the loaded flag.
    virtual void LoadRes();
    // Clears the loaded flag (the module's to call).
    virtual void ReleaseRes();
    virtual void ConfigGame();

    BOOL IsLoad() const { return m_bLoad; }
    GameCreator* GetCreator() const { return m_pCreator; }
    NetCore2::GameServerClient* GetClient() const;
    ZCriticalSection& GetLock() { return m_lock; }

    // The last name seen at seat 1..8 of the user's table ("" otherwise).
    const char* GetUserName(int seat) const;
    // The record seated at seat 1..8 of the user's table, or null.
    NetCore2::GS_UserData* GetUserData(int seat);
    // The client's StationToLocal: the user's seat becomes 1.
    int StationToLocal(int station);

    // A non-empty line for the in-game frame's chat (when it has a window).
    void AddChat(const char* text, BYTE red, BYTE green, BYTE blue);
    void AddChat(const CString& text, BYTE red, BYTE green, BYTE blue);
    void AddUserResultInfo(NetCore2::GS_UserData* user, const char* text, BYTE red, BYTE green, BYTE blue);
    void AddUserResultInfo(NetCore2::GS_UserData* user, const CString& text, BYTE red, BYTE green, BYTE blue);

    DWORD GetThemeColor() const;
    // A modal skinned box owned by this window, remembered while shown;
    // answers its result (1 OK, 2 Cancel, 0 when ended by EndActiveDialog,
    // -1 when it could not be shown).
    int BBMessage(const char* text, const char* caption, int seconds, COD::_BBMSG_BTN buttons,
                  COD::_BBMSG_DEFAULT_BTN defaultButton);
    // Ends the box BBMessage shows with 0; nothing when none is shown.
    void EndActiveDialog();
    bool HasActiveDialog() const { return m_pActiveBox != nullptr; }

    // Draws the avatar of the user at `seat` (1 to the seats per table of
    // the user's table) onto `surface` at (x, y), the part (sx, sy, w, h)
    // of the picture, colour-keyed; the first call for a user asks for the
    // picture. Nothing for an empty seat or without a table.
    void DrawUser(BYTE seat, ZSprite* surface, LONG x, LONG y, LONG sx, LONG sy, LONG w, LONG h);
    // Whether seat 1..8 has its avatar picture (for tests and modules).
    bool HasAvatar(int seat) const;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnPaint();
    // WM_GAME_CLIENTMSG: the seat names, then the virtual OnClientMsg (the
    // handler has a name of its own so the two are never confused).
    LRESULT OnGameClientMsg(WPARAM event, LPARAM value);
    // WM_AVATAR_DOWNLOADMSG: wParam the downloader's code, lParam the user id.
    LRESULT OnAvatarDownloaderMsg(WPARAM code, LPARAM value);
    // WM_AVATAR_DECODEDMSG: wParam the seat, lParam the loader's request number.
    LRESULT OnAvatarDecodedMsg(WPARAM seat, LPARAM number);
    DECLARE_MESSAGE_MAP()

    // The seats per table of the room, clamped to 0..8.
    int SeatsPerTable();
    // The user's table when it exists (1..tables), else 0.
    WORD OwnTable();

    struct SeatRecord {
        void* block = nullptr;      // the module's; freed with the window
        ZSprite* avatar = nullptr;  // from the graph
        DWORD requested = 0;
        DWORD userId = 0;           // whose picture was asked for
        bool uploadedAsked = false; // the picture being decoded is the uploaded one
    };

    GameCreator* m_pCreator;
    // The lobby never takes it: the window and everything the lobby does
    // with it run on the user-interface thread. It stays, with GetLock, in
    // the layout modules build on, for a module that shares state of its
    // own with threads of its own.
    ZCriticalSection m_lock;
    char m_szUserName[kSeats][kNameSize] = {};
    BOOL m_bLoad = FALSE;
    SeatRecord m_seats[kSeats];
    AvatarLoader m_avatarLoader;  // keyed by seat
    COD::CODBBMsg* m_pActiveBox = nullptr;

private:
    void CopySeatNames();
    void ClearSeat(SeatRecord& seat);
    // Asks the loader for the picture of the user at `seat`.
    void LoadAvatar(int seat, const char* path, bool uploaded);
    // The user's stock picture at `seat`.
    void LoadStockAvatar(int seat);
    void RequestAvatar(uint32 userId, bool uploaded);
};
