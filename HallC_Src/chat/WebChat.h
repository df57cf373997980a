// WebChat: the chat page. Chat lines are shown in the local page
// "chat/msg.htm" in the embedded browser; the lobby never draws chat text
// itself. It calls the page's functions: "addChat" (each argument one line,
// in order), "clear",
// "SetbScroll" ("true"/"false"), "GetSelectedText", "addADItem" and, for
// the first advertisement only, "playADItems" ("10000", "1000"). The page
// decides how many lines it keeps, and when it lays them out: under a
// flood the built-in page takes lines in slices between the user's input
// (platform/Browser.h).
//
// Lines are HTML the lobby built: WebChatWnd::AddChatData (ChatHtml::Line)
// escapes what users and servers wrote and puts the faces of the face table
// into the message part, so the page gets nothing raw from outside.
//
// The right-click menu "WebChatView" (third pop-up of menu 139, loaded on
// first use): "清空"
// clears the page, "自动滚屏" toggles scrolling to new lines (its text shows
// a tick while on), "复制文本" copies the selection (1 to 1023 bytes) to the
// clipboard as 8-bit text.
#pragma once

#include "ChatHtml.h"
#include "WndWebExplorer.h"

#include <deque>
#include <string>
#include <vector>

class WebChat : public WndWebExplorer {
    DECLARE_DYNCREATE(WebChat)
public:
    // Menu commands of "WebChatView".
    enum : UINT { kIdClear = 32794, kIdAutoScroll = 32795, kIdCopy = 32852 };
    // The selection copied is at most this many bytes (a 1024-byte block
    // with its terminator).
    static constexpr size_t kCopyBlock = 1024;

    WebChat();
    ~WebChat() override;

    // Does nothing (the page is loaded once by the owner).
    void Reload(const char* url);
    // Appends one finished line (code page 936 HTML, see the top). An empty
    // or null line is ignored. `speaker` is the line's speaker as the caller
    // knows it; faces are already in the line, so it is not used here.
    // Lines that come before the page has loaded wait (the last
    // kMaxWaiting of them) and are shown, in order, by OnPageLoaded or
    // before the next line.
    void AddChat(const char* html, const char* speaker = nullptr);
    // The page has loaded: the lines that waited for it are shown.
    void OnPageLoaded();
    size_t GetWaitingLines() const { return m_waiting.size(); }
    static constexpr size_t kMaxWaiting = 500;
    // Appends a line of 1 to 1024 bytes followed by "<br>", as given: the
    // caller escapes what others wrote (ChatHtml::Escape). No faces.
    void AddPrivateChat(const char* text);
    void ClearChatList();
    // Appends an advertisement (the installation's own text, kept as given);
    // the first one also starts the ticker.
    void AddADItem(const char* text);
    // Scrolls the page to its end.
    void PageEnd();

    void OnMenuAutoscroll();
    void OnMenuClearchatlist();
    void OnMenuCopyData();

    int GetAutoScroll() const { return m_bAutoScroll; }
    int IsADPlaying() const { return m_bADPlaying; }
    // The right-click menu (loaded with the window; null before).
    CMenu* GetContextMenu() { return m_menu.GetSafeHmenu() ? m_menu.GetSubMenu(2) : nullptr; }

    BOOL DestroyWindow() override;
    // Takes right clicks aimed at the page (the browser would eat them) to
    // show the menu, then the browser's own keys.
    BOOL PreTranslateMessage(MSG* msg) override;

    // The process-wide face table in the form lines are built with; rebuilt
    // when the table changed.
    static const ChatHtml::FaceSet& Faces();

protected:
    DECLARE_MESSAGE_MAP()
    void OnDestroy();
    void OnRButtonDown(UINT flags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool LoadContextMenu();
    void ShowContextMenu();
    void Call(const char16_t* function, const CStringArray& args);

    // Shows lines, in order, in one call of the page; false when the page
    // is not there yet.
    bool ShowLines(const std::vector<std::u16string>& lines);

    CMenu m_menu;
    std::deque<std::u16string> m_waiting;
    int m_bAutoScroll = 1;
    int m_bADPlaying = 0;
};
