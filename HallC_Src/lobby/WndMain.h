// WndMain: the main frame's pane (child "MainWindow", id 64). Its left side
// holds the user card (avatar, id, nickname, member type, wealth, charm and
// experience bar), a row of small buttons and the game/service tree with
// its two switch buttons; a switch button collapses or expands that side;
// the rest is the framed web pane. The pane forwards the tree's requests and
// its own buttons to the frame as WM_HALL_WNDMAINMSG (MainPaneRequest): enter
// or update a game (lParam the tree's), colour theme, account binding,
// history.
//
// User data fields the card reads (NetCore2::MS_BaseUserData): the
// nickname is the first text; the member code the byte at 49; the avatar
// kind bit 0 of the byte at 50 (1: a picture uploaded by the user, fetched
// from the avatar server; else the stock picture whose number is the word
// at 60); wealth the value at 8 and charm the value at 12; the experience
// bar's spare, maximum, current and level values are the first four of the
// six values at 508.
//
// A downloaded avatar is stored as "avatar\user\<id>.png", apart from the
// stock pictures "avatar\<n>.png", so a user id never replaces a stock one.
// Either is decoded off the window thread within the avatar bounds
// (AvatarPicture.h) and scaled once to the card's box.
#pragma once

#include "WebMainWnd.h"
#include "WndMain_TreeCtrl.h"

#include "AvatarPicture.h"
#include "MainServerData.h"
#include "HallMessages.h"
#include "ServerDataList.h"

#include "Base/ZThreadSystem.h"
#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODFont.h"

#include <string>


class WndMain : public CWnd {
public:
    enum : UINT {
        IDC_GAMELIST = 49, IDC_SERVICELIST = 50, IDC_BINDACCOUNT = 52, IDC_SWITCH = 53, IDC_AVATAR = 54,
        IDC_THEME = 57, IDC_HISTORY = 64, IDC_EXPMONEY = 65, IDC_EXCHANGE = 66, IDC_PRESENT = 67,
        IDC_TREE = 81, IDC_WEB = 82,
    };
    // The card's parts, in client coordinates.
    static constexpr int kCardTextX = 104, kCardLineStep = 18, kButtonRowY = 123;
    static constexpr int kTreeX = 37, kTreeWidth = 249;
    static constexpr RECT kAvatarBox = {17, 10, 90, 95};
    static constexpr RECT kExperienceTip = {21, 108, 171, 124};

    explicit WndMain(ZThreadSystem* threads = nullptr);
    ~WndMain() override;

    // Creates the pane as a visible child "MainWindow" of `parent`; FALSE
    // when a skin picture or a child window cannot be made.
    BOOL CreatePane(CWnd* parent, const RECT& rect, UINT id = 64);

    void LoginUser(NetCore2::MS_BaseUserData data);
    void LogoutUser();
    void ChangeUserExperienceLevel(NetCore2::MS_BaseUserData data);
    // A non-zero argument shows the bind picture, else the release one.
    void ChangeBtnBindAccount(int bind);
    void UpdateGameList(NetCore2::ServerDataList* list);
    void ClearList();
    WndMain_TreeCtrl* GetTreeCtrl() { return &m_tree; }
    int IsUserLogin() const { return m_loggedIn; }
    void Navigate(const char* url) { m_web.Navigate(url); }

    WebMainWnd& GetWebPane() { return m_web; }
    // The thread system given at construction (the frame's).
    ZThreadSystem* GetThreadSystem() const { return m_threads; }
    bool IsExpanded() const { return m_expanded; }
    bool IsServiceListShown() const { return m_serviceShown; }
    bool HasAvatar() const { return m_avatar.IsValidate() != 0; }
    // The picture as painted: already the card box's size.
    const COD::CODBitmap& GetAvatar() const { return m_avatar; }
    const NetCore2::MS_BaseUserData& GetUserData() const { return m_user; }
    const std::u16string& GetExperienceTip() const { return m_experienceTip; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    DECLARE_MESSAGE_MAP()
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTreeMainMsg(WPARAM code, LPARAM value);
    LRESULT OnAvatarDownloaderMsg(WPARAM code, LPARAM value);
    LRESULT OnAvatarDecodedMsg(WPARAM key, LPARAM number);
    LRESULT OnRenderThemeMsg(WPARAM theme, LPARAM);

private:
    void ResizeFrame();
    void ShowLeftSide(bool show);
    void ShowGameList(bool service);
    void PostToFrame(WPARAM code, LPARAM value);
    // Asks the loader for the user's uploaded picture or the stock one.
    void LoadAvatar(const char* path, bool uploaded);
    void DrawCurrentUserInfo(CDC* dc);
    std::string ServiceHost() const;

    ZThreadSystem* m_threads;
    COD::CODThemeBitmap m_card, m_treeBack, m_title, m_separator;
    COD::CODBitmap m_wealth;
    COD::CODBitmap m_avatar;  // scaled to kAvatarBox when it arrives
    AvatarLoader m_avatarLoader;
    bool m_avatarUploaded = false;  // the picture asked for is the uploaded one
    COD::CODNormalButton m_buttons[10];
    WndMain_TreeCtrl m_tree;
    WebMainWnd m_web;
    CToolTipCtrl m_toolTip;
    COD::CODFont m_font;
    NetCore2::ServerDataList* m_list = nullptr;
    NetCore2::MS_BaseUserData m_user{};
    std::u16string m_experienceTip;
    int m_loggedIn = 0;
    bool m_expanded = true;
    bool m_serviceShown = false;
    bool m_tipAdded = false;
};
