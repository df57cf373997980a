// DlgPrivateChat: one private conversation, a top-level skinned dialog
// ("hall\room\pchat.ini", owned by the desktop so it outlives the room
// window's focus changes) with the chat page (WebChat, id 82), the input
// box (81), the send button (80; Enter sends too), and the peer's name and
// picture. Esc only hides it; its PrivateChatList destroys it.
//
// Lines: every text from the peer or the user is escaped before it enters
// the page (only the dialog's own markup stays HTML). Byte limits count
// code page 936. A line is shown whole however long (the page has no
// limit); a line for a dialog whose page is still loading waits until the
// page reports it has loaded, after the safety notice.
//
// Sending: the input must not be empty; it is filtered (Lexmund) and sent
// to the peer's id. The game server carries at most the protocol's
// GS_PRIVATECHAT_MAX_TEXT bytes: the input box stops there (in characters)
// and a filtered text longer than that is refused (TooLongText) and stays
// in the box, nothing is cut unseen. Only a line the client sent is
// echoed; one it could not send is refused the same way.
//
// Picture: a peer with an uploaded picture (flag byte 50 of the record) is
// fetched from the hall's avatar address into "avatar\user\<id>.png";
// otherwise, and when that fails, the stock picture "avatar\<n>.png" of
// the record's picture number (the word at 52) is shown.
#pragma once

#include "AvatarPicture.h"
#include "GS_UserData.h"
#include "HallMessages.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODFont.h"

#include <memory>
#include <string>
#include <vector>

class GameCreator;
class WebChat;

class DlgPrivateChat : public COD::CODDialog {
public:
    enum : UINT { kIdSend = 80, kIdInput = 81, kIdPage = 82 };
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 445;
    // The refusal of a line longer than the game server carries (code page 936).
    static std::string TooLongText();
    // The longest line WebChat::AddPrivateChat takes.
    static constexpr size_t kPageLineBytes = 1024;
    static constexpr size_t kMaxPending = 64;

    DlgPrivateChat(GameCreator* creator, CWnd* parent, DWORD theme);
    ~DlgPrivateChat() override;

    // Creates the window from template 102 (parent the desktop when null),
    // hidden; the caller shows it.
    using COD::CODDialog::Create;
    BOOL Create(CWnd* parent);

    // Copies the peer's whole record.
    void SetDestUser(const NetCore2::GS_UserData* peer);
    unsigned long GetDestUser() const { return m_peer.dwUserID; }
    unsigned long GetDestUserID() const { return m_peer.dwUserID; }

    // Keeps an HTML line (already escaped) to show once the page has
    // loaded (up to kMaxPending lines, the oldest go first); an empty line
    // is ignored.
    void SetChatInfo(const char* line);
    const std::vector<std::string>& GetPending() const { return m_pending; }
    // Shows an HTML line (already escaped) on the page now; an empty line
    // is ignored. The second argument is not used.
    void AddChatInfo(const char* line, unsigned long = 0);
    // The red safety notice.
    void AddWarningMessage();
    // The page has loaded: notice and pending line, once.
    bool IsPageReady() const { return m_pageReady; }

    // "(hh:mm:ss) name 说：text" and "(hh:mm:ss) 我说：text": the name and
    // text escaped, the time from `clock` (local time).
    static std::string FormatPeerLine(const SYSTEMTIME& clock, const char* name, const char* text);
    static std::string FormatOwnLine(const SYSTEMTIME& clock, const char* text);
    // The notice as it goes to the page.
    static std::string WarningLine();
    // `html` (code page 936, escaped text without tags) in pieces of at
    // most `limit` bytes, cut between characters and entities.
    static std::vector<std::string> SplitForPage(const std::string& html, size_t limit);

    WebChat* GetChatPage() const { return m_page.get(); }
    COD::CODBitmap& GetPicture() { return m_picture; }
    // Whether a picture asked for is still being decoded.
    bool IsPictureLoading() const { return m_pictureLoader.Pending(); }
    // The send command (button 80 and Enter).
    void OnBtnSend();

    void OnOK() override {}
    // Esc hides the dialog; it stays in its list.
    void OnCancel() override { ShowWindow(SW_HIDE); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The kit's message box with the caption "提示"; tests replace it.
    virtual void ShowMessage(const char* text);
    // The local time of the user's own lines; tests fix it.
    virtual SYSTEMTIME Now() const;

private:
    int OnCreateWindow();
    void OnInitDialogDone();
    void Paint(CDC* dc);
    void OnPageLoaded(const std::u16string& url);
    LRESULT OnAvatarMsg(WPARAM code, LPARAM taskId);
    LRESULT OnAvatarDecoded(WPARAM key, LPARAM number);
    // Asks the loader for the peer's uploaded picture or stock one.
    void LoadPicture(const char* path, bool uploaded);
    void LoadStockPicture();

    GameCreator* m_pCreator;
    NetCore2::GS_UserData m_peer;
    COD::CODFont m_font;
    COD::CODEditBox m_input;
    COD::CODNormalButton m_send;
    std::unique_ptr<WebChat> m_page;
    COD::CODBitmap m_title1;
    COD::CODBitmap m_title2;
    COD::CODBitmap m_picture;
    AvatarLoader m_pictureLoader;
    bool m_pictureUploaded = false;  // the picture asked for is the uploaded one
    std::vector<std::string> m_pending;
    bool m_pageReady = false;
    bool m_downloading = false;
};
