// The in-game frame's right frame (see WndRightFrame.h): a card of one
// user (avatar, id, name, member type, money, charm, level bar, score and
// results), six buttons for the in-game frame, the users of the own table
// in a ListGameUserForGameWnd and the table chat in a WebChatWndForGame.
// Game modules may derive from it.
#pragma once

#include "AvatarPicture.h"
#include "HallApi.h"
#include "WndRightFrame.h"

#include "controls/CODFont.h"

class WebChatWndForGame;

class HALL_API WndGameRightFrame : public WndRightFrame {
public:
    // Buttons, in the order of kButtons in the source.
    enum : UINT {
        IDC_STRONGBOX = 258,
        IDC_CONFIG = 259,
        IDC_HALL = 260,
        IDC_EXCHANGEJETTON = 261,
        IDC_EXIT = 262,
        IDC_ROSEEXCHANGE = 263,
    };
    static constexpr int BUTTONS = 6;
    // The avatar's box on the card.
    static constexpr RECT AVATAR_BOX = {20, 10, 93, 95};

    explicit WndGameRightFrame(GameCreator* creator);
    ~WndGameRightFrame() override;

    int GetFrameWidth() override;
    void UpdateUserList() override;
    using WndRightFrame::UpdateUserList;
    // Shows `user` on the card (another user's record is copied), refreshes
    // the roses and fetches the avatar.
    virtual void UpdateShowUser(NetCore2::GS_UserData* user);
    // The card background and the six buttons; 0 when one cannot be loaded.
    virtual int LoadRes(DWORD theme);

    // The own card again and the roses received ("×%d" on the exchange button).
    void UpdateReceivedRose();
    // When `user` is the shown one: its new record on the card.
    void UpdateUserExperience(NetCore2::GS_UserData* user);
    // Silences (1) or lets talk (0) a watcher in the chat panel.
    void WatcherJingyan(int silence);

    const NetCore2::GS_UserData& GetShowUser() const { return m_showUser; }
    int GetReceivedRose() const { return m_nReceivedRose; }
    COD::CODBitmap& GetAvatar() { return m_avatar; }
    // Whether a picture asked for is still being decoded.
    bool IsAvatarLoading() const { return m_avatarLoader.Pending(); }
    COD::CODNormalButton& GetButton(int index) { return m_buttons[index]; }
    WebChatWndForGame* GetGameChat() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(CDC* dc) override;
    LRESULT OnChatWndMsg(WPARAM code, LPARAM value) override;
    LRESULT OnUserListMsg(WPARAM code, LPARAM value) override;
    LRESULT OnRenderThemeMsg(DWORD theme) override;
    bool OnButton(UINT id) override;
    ListGameUser* MakeUserList() override;
    WebChatWnd* MakeChatWnd() override;
    bool ShowsUser(const NetCore2::GS_UserData& user) override;
    bool TakeChatLine(NetCore2::_GS_Hall_UserChat& line) override;
    void ShowChildren(bool show) override;

    LRESULT OnAvatarDownloaderMsg(WPARAM code, LPARAM value);
    // A picture the loader decoded off the window thread (WM_AVATAR_DECODEDMSG).
    LRESULT OnAvatarDecodedMsg(WPARAM key, LPARAM number);
    // The card at (0, 0) of the frame.
    void DrawUserInfo(CDC* dc);
    // Whether the module's parameter block hides the score.
    bool IsScoreHidden() const;

private:
    // Asks the loader for the shown user's uploaded picture or stock one.
    void LoadAvatar(const char* path, bool uploaded);
    void InvalidateCard();

    NetCore2::GS_UserData m_showUser;
    COD::CODThemeBitmap m_bmpCard;
    COD::CODBitmap m_avatar;
    AvatarLoader m_avatarLoader;
    bool m_avatarUploaded = false;  // the picture asked for is the uploaded one
    COD::CODFont m_font;
    COD::CODNormalButton m_buttons[BUTTONS];
    int m_nReceivedRose = 0;
};
