// The room window's right frame (see WndRightFrame.h): every user of the
// room in a ListGameUserForHall, the room chat in a WebChatWndForHall, and
// a row of up to six prop buttons (props 2 to 8 that have a picture) with
// the user's count of each.
#pragma once

#include "HallApi.h"
#include "WndRightFrame.h"

#include "controls/CODFont.h"

#include <memory>
#include <string>

class WebChatWndForHall;

// A prop button of the room frame: it remembers its prop and draws the
// user's count of it at its bottom right.
class RoomPropButton : public COD::CODNormalButton {
public:
    explicit RoomPropButton(GameCreator* creator) : m_pCreator(creator) {}

    uint16 GetPropID() const { return m_wPropID; }
    int GetLocalID() const { return m_nLocalID; }
    // The prop and its local picture index (the picture is loaded here).
    void SetProp(uint16 prop, int local);
    // The count drawn on the button (the user's number of the prop); -1
    // when none is drawn (no prop, or a time-limited one).
    int GetShownCount() const;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    GameCreator* m_pCreator;
    uint16 m_wPropID = 0;
    int m_nLocalID = -1;
    COD::CODBitmap m_picture;
};

class HALL_API WndHallRightFrame : public WndRightFrame {
public:
    static constexpr int PROP_BUTTONS = 6;
    static constexpr UINT IDC_PROP_FIRST = 9527;
    // Prop buttons stand this far apart.
    static constexpr int PROP_STEP = 38;

    explicit WndHallRightFrame(GameCreator* creator);
    ~WndHallRightFrame() override;

    int GetFrameWidth() override;
    // Repaints the prop buttons (counts changed).
    void RefreshPropBtn();
    // The creator's props are known (WM_ROOM_PROPINFOMSG 1).
    bool IsPropReady() const { return m_bPropReady; }
    // Turns the room chat input on or off (game masters use it).
    void SwitchChatSystem(int enable);
    WebChatWndForHall* GetHallChat() const;
    RoomPropButton* GetPropButton(int index) const;
    // The local picture index of a prop (2 to 8), or -1 without a picture.
    static int GetLocalPropID(uint16 prop);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate() override;
    void OnSize(int cx, int cy) override;
    void OnPaint(CDC* dc) override;
    LRESULT OnChatWndMsg(WPARAM code, LPARAM value) override;
    LRESULT OnUserListMsg(WPARAM code, LPARAM value) override;
    LRESULT OnRenderThemeMsg(DWORD theme) override;
    bool OnButton(UINT id) override;
    ListGameUser* MakeUserList() override;
    WebChatWnd* MakeChatWnd() override;
    void ShowChildren(bool show) override;

    LRESULT OnPropInfoMsg(WPARAM code, LPARAM value);
    // The loudspeaker: the dialog with one or more, else the prop-3 button.
    void OnBugle();
    // The loudspeaker dialog for a user owning `owned` loudspeakers: true
    // with the text to send when the user confirmed.
    virtual bool AskBugleText(int owned, std::string& text);
    // The online award notice once the page has loaded.
    void OnPageReady();

private:
    void BuildPropButtons();

    COD::CODThemeBitmap m_bmpQueueBack;
    COD::CODThemeBitmap m_bmpPropBack;
    std::unique_ptr<RoomPropButton> m_props[PROP_BUTTONS];
    int m_nPropCount = 0;
    bool m_bPropReady = false;
    COD::CODFont m_font;
};
