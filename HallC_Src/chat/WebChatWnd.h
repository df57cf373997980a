// The chat panels: the chat page (WebChat) above an input line with its
// buttons. WebChatWnd holds what both panels share: the page, the input
// (a drop-down combo whose list holds the game's phrases), the screenshot,
// face, action and options buttons, the chat colour, the local echo and the
// checks before a line goes out. WebChatWndForHall is the room's panel (a
// loudspeaker button; its input serves game masters and the room switches
// it on), WebChatWndForGame the in-game panel (a send button; watchers may
// be silenced).
//
// A panel never talks to the server: it leaves the text in its send buffer
// (GetInputChat) and hands WM_ROOM_CHATWNDMSG to its parent, the right
// frame, with one of the codes below in wParam (lParam 0). A line to send
// is handed over with SendMessage, and the parent answers whether it went
// out: the panel echoes only a line the server was sent, and otherwise
// shows the refusal as a system line and keeps the input for the user.
// The other codes are posted.
//
// A chat line's limit is the protocol's (GS_CHAT_MAX_TEXT, beside the
// chat records of Varnick25): the input's edit stops there (it counts
// characters, as a Windows edit does, so a line of double-byte characters
// may still be longer), and the client refuses any longer line, which the
// panel then shows as too long.
//
// Lines shown on the page are built by ChatHtml: AddChatData takes PLAIN
// texts (the text and the speaker's name, code page 936) and escapes them;
// faces go into the message part only. Do not escape before calling it.
#pragma once

#include "ChatHtml.h"
#include "HallMessages.h"
#include "WebChat.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODFont.h"
#include "platform/classlib/ClassLib.h"

#include <memory>
#include <string>

class GameCreator;
class DlgChatFace;
class DlgChatAction;
namespace NetCore2 {
class GameServerClient;
}

class WebChatWnd : public CWnd {
public:
    // Codes handed to the parent with WM_ROOM_CHATWNDMSG.
    enum : WPARAM {
        kCodeTableChat = 100,  // a line passed Send's checks: send it as table chat
        kCodeRoomChat = 101,   // a game master's line: send it as room chat
        kCodeBugle = 102,      // the loudspeaker button: open the loudspeaker dialog
        kCodePageReady = 103,  // the chat page has loaded
    };
    // The parent's answer to kCodeTableChat and kCodeRoomChat. A parent
    // that sends no chat answers 0: nothing was sent.
    enum : LRESULT {
        kChatNotSent = 0,  // no connection, or the server does not take requests yet
        kChatSent = 1,     // the whole line went to the server
        kChatTooLong = 2,  // longer than the protocol carries: nothing sent
    };
    // The refusals a chat line can meet on its way out, in UTF-8 (the room
    // and the private chat show the same words).
    static constexpr const char* kNotSentText = "您的发言未能发送，请稍后再试！";
    // "请控制字符在[1-<limit>字节之内]之内！" for a limit in bytes (code page 936).
    static std::string TooLongText(size_t limit);
    // Child ids and commands.
    enum : UINT {
        kIdChat = 1,
        kIdInput = 2,
        kIdPrintScr = 3,
        kIdFace = 4,
        kIdAction = 5,
        kIdBox = 6,
        kIdBugle = 51,
        kIdSend = 67,  // the game's send button, the room's game-master send, and Enter
        kIdMenuColor = 32799,
        kIdMenuPhrases = 32800,
    };
    // The send buffer: a line of at most 1023 bytes and its terminator.
    static constexpr size_t kSendBuffer = 1024;
    static constexpr UINT_PTR kTickTimer = 1;
    static constexpr UINT kTickMs = 100;
    // Ticks that must pass between two lines.
    static constexpr DWORD kMinTicks = 2;

    explicit WebChatWnd(GameCreator* creator);
    ~WebChatWnd() override;

    // The checks before a line goes out, in this order (each refusal is a
    // red system line): creator and client present; 1 to 1023 bytes; two
    // ticks since the last line (the text stays in the input); the server
    // allows chat, and the rights word's "may talk" bit (0x02) is set (else
    // the input is cleared). Then the text is filtered into the send
    // buffer and handed to the parent as kCodeTableChat. When the parent
    // answers that it was sent, the filtered line is echoed with the user's
    // name, the input cleared and the ticks restarted, and 1 is returned;
    // otherwise the refusal is shown, the input kept, and 0 returned.
    int Send(const char* text);

    // Shows one line on the page (see the top: plain texts). `speaker`: null
    // for no speaker, "【系统】" for a system line, else the speaker's name.
    void AddChatData(const char* text, BYTE red, BYTE green, BYTE blue, const char* speaker);
    // The same with a speaker that carries a picture (ChatHtml::Speaker::
    // GameMaster, Bugle).
    void AddChatData(const char* text, BYTE red, BYTE green, BYTE blue, const ChatHtml::Speaker& speaker);

    // Addresses a user: a non-empty name makes the input "name, ".
    void SetDstUser(const char* name);
    // The last text handed to the parent (code page 936).
    const char* GetInputChat() const { return m_szSend; }
    COLORREF GetChatColor() const { return m_crChat; }
    void SetChatColor(COLORREF color) { m_crChat = color; }
    NetCore2::GameServerClient* GetClient() const;

    // The strip background and the four buttons for the theme colour; 0 on
    // any failure.
    int LoadRes(DWORD theme);
    // The phrases of the game (config.txt row "chatScript") into the input's list.
    void LoadChatScript();

    WebChat& GetWebChat() { return m_webChat; }
    // The pickers, once the face or action button made them (else null).
    DlgChatFace* GetFacePicker() const { return m_pFace.get(); }
    DlgChatAction* GetActionPicker() const { return m_pAction.get(); }
    COD::CODComboBox& GetInput() { return m_input; }
    // The input text (code page 936) and setting it.
    std::string GetInputText() const;
    void SetInputText(const char* text);
    DWORD GetTicks() const { return m_dwTicks; }

    // Enter in the input becomes the panel's command 67.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Handlers (public so the owner and tests can drive them as commands).
    void OnBtnPrintScr();
    void OnBtnFace();
    void OnBtnAction();
    void OnBtnBox();
    void OnMenuSetFont();        // "设置颜色": the chat colour
    void OnMenuSetNormalText();  // "常用短语": the phrase editor
    // The whole screen as a JPEG in `folder` (relative to the current
    // directory, made when missing), named by the system time (UTC)
    // "%04d%02d%02d_%02d%02d%02d.jpg"; `path` gets the relative path.
    enum class Shot { Saved, Exists, Failed };
    Shot TakeScreenshot(const char* folder, std::string* path);

protected:
    DECLARE_MESSAGE_MAP()
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT OnFaceMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnActionMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnRenderThemeMsg(WPARAM theme, LPARAM);
    void NavigateCompleteWebLogin(const char16_t* url);

    // What differs between the panels.
    virtual int CreateExtra() { return 0; }
    virtual int InputLeft() const = 0;
    // The buttons of the strip from the right edge leftwards.
    virtual std::vector<COD::CODNormalButton*> StripButtons() = 0;
    virtual void OnEnterCommand() = 0;

    void PostToParent(WPARAM code);
    // Hands the send buffer to the parent as `code` (kCodeTableChat or
    // kCodeRoomChat); true when it went out, else the refusal is shown.
    bool HandOver(WPARAM code);
    // The refusal of a line longer than the protocol carries.
    void RefuseTooLong();
    // A red system line.
    void SystemLine(const char* utf8);
    // The user's own name (code page 936), read under the user table's lock.
    std::string MyName() const;
    bool LoadButton(COD::CODNormalButton& button, const char* path, UINT id, DWORD theme);
    void LayOut(int cx, int cy);

    WebChat m_webChat;
    COD::CODThemeBitmap m_opBack;
    COD::CODComboBox m_input;
    COD::CODNormalButton m_btnPrintScr;
    COD::CODNormalButton m_btnFace;
    COD::CODNormalButton m_btnAction;
    COD::CODNormalButton m_btnBox;
    COD::CODFont m_font;
    DWORD m_dwTicks = 0;
    COLORREF m_crChat = 0;
    char m_szSend[kSendBuffer] = {};
    CMenu m_menu;
    std::unique_ptr<DlgChatFace> m_pFace;
    std::unique_ptr<DlgChatAction> m_pAction;
    GameCreator* m_pCreator;
};
