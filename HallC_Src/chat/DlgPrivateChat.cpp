#include "DlgPrivateChat.h"

#include "ChatHtml.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallFormat.h"
#include "HallPaths.h"
#include "HallText.h"
#include "WebChat.h"
#include "WebChatWnd.h"

#include "Base/ZDebug.h"
#include "Download/DownloadFile.h"
#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Lexmund.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kKey = 0xFF00FF;
constexpr COLORREF kGrey = RGB(70, 70, 70);
constexpr size_t kFilterBuffer = 1024;
// The picture box beside the page: 91 x 143 pixels, raised by 10.
constexpr RECT kPictureBox = {357, 70, 448, 213};

// Builds "(hh:mm:ss) " in 11 characters plus the terminator. The % 100u keeps each field to two
// digits, so the 16-byte buffer always holds it; e.g. 9:05:30 gives "(09:05:30) ".
std::string TimePrefix(const SYSTEMTIME& clock) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "(%02u:%02u:%02u) ", unsigned(clock.wHour) % 100u,
                  unsigned(clock.wMinute) % 100u, unsigned(clock.wSecond) % 100u);
    return prefix;
}

// Draws a one-pixel outline of `box` in `colour`; the brush is freed when it goes out of scope.
void FrameBox(CDC* dc, const CRect& box, COLORREF colour) {
    CBrush brush;
    brush.CreateSolidBrush(colour);
    dc->FrameRect(&box, &brush);
}

}  // namespace

// The comma expression registers the kit's resources before the base class reads the skin file
// named by its second operand.
DlgPrivateChat::DlgPrivateChat(GameCreator* creator, CWnd* parent, DWORD theme)
    : CODDialog((COD::RegisterKitResources(), "hall\\room\\pchat.ini"), "", COD::kTemplateEmptyPopup, parent, theme),
      m_pCreator(creator) {}

DlgPrivateChat::~DlgPrivateChat() {
    // A download still in flight was registered under the peer id and this window in
    // OnInitDialogDone. Removing that task here, before the window is destroyed, ends the
    // registration.
    if (m_downloading && m_peer.dwUserID) Ostrel3::DownloadFile::Instance().Task_Delete(m_peer.dwUserID, m_hWnd);
    if (m_hWnd) DestroyWindow();
}

BOOL DlgPrivateChat::Create(CWnd* parent) {
    // A null parent falls back to the desktop, so the dialog is a top-level window not tied to the
    // room window.
    return CDialog::Create(COD::kTemplateEmptyPopup, parent ? parent : CWnd::FromHandle(::GetDesktopWindow()));
}

void DlgPrivateChat::SetDestUser(const NetCore2::GS_UserData* peer) {
    // A null peer leaves the previous record, and so the current peer id, unchanged.
    if (peer) m_peer = *peer;
}

void DlgPrivateChat::SetChatInfo(const char* line) {
    if (!line || !*line) return;
    // This is a bounded queue: with kMaxPending (64) lines already kept, a 65th drops the oldest
    // before it is added.
    if (m_pending.size() >= kMaxPending) m_pending.erase(m_pending.begin());
    m_pending.emplace_back(line);
}

std::vector<std::string> DlgPrivateChat::SplitForPage(const std::string& html, size_t limit) {
    std::vector<std::string> parts;
    // start is where the current piece begins, and cut is the end of the last whole unit. A piece
    // is closed at cut only when the next unit would push it past `limit`.
    size_t start = 0, cut = 0, i = 0;
    while (i < html.size()) {
        // One character or entity: never split inside either.
        size_t next = i + 1;
        const unsigned char c = static_cast<unsigned char>(html[i]);
        // A byte from 0x81 to 0xFE leads a double-byte character of code page 936, so it and its
        // trail byte move together. A lead byte that is the very last byte counts alone.
        if (c >= 0x81 && c <= 0xFE && i + 1 < html.size()) {
            next = i + 2;
        } else if (c == '&') {
            const size_t end = html.find(';', i);
            // An entity counts as one unit only when its ';' is at most 8 bytes on. A lone '&'
            // with no close ';' is one byte.
            if (end != std::string::npos && end - i <= 8) next = end + 1;
        }
        // The cut > start test means a unit longer than `limit` on its own is never cut; it forms
        // a piece by itself. Example, limit 4 on "ab&amp;c": "ab", then "&amp;" (5 bytes, kept
        // whole), then "c".
        if (next - start > limit && cut > start) {
            parts.push_back(html.substr(start, cut - start));
            start = cut;
        }
        i = next;
        cut = next;
    }
    // This pushes the tail piece; an empty input gives no pieces at all.
    if (start < html.size()) parts.push_back(html.substr(start));
    return parts;
}

void DlgPrivateChat::AddChatInfo(const char* line, unsigned long) {
    // Nothing is shown before the page window exists; lines that must wait go through SetChatInfo
    // instead.
    if (!line || !*line || !m_page || !m_page->GetSafeHwnd()) return;
    // The page takes lines of up to kPageLineBytes; a longer one is shown
    // whole on several lines.
    for (const std::string& part : SplitForPage(line, kPageLineBytes)) m_page->AddPrivateChat(part.c_str());
}

std::string DlgPrivateChat::WarningLine() {
    std::string notice = HallGbk("【系统提示】游戏中心不会通过私聊消息公告任何获奖消息！");
    notice += "<br>";
    notice += HallGbk("【系统提示】游戏中心举办的任何活动不需要玩家提供汇款和游戏ID、密码！");
    notice += "<br>";
    notice += HallGbk("【系统提示】游戏中心唯一客服电话：400-800-1234，请勿轻信其他号码！");
    // The three notices are joined by <br> and wrapped in one red font tag, so the whole block
    // shows in red.
    return "<font color=\"#ff0000\">" + notice + "</font>";
}

void DlgPrivateChat::AddWarningMessage() { AddChatInfo(WarningLine().c_str()); }

std::string DlgPrivateChat::FormatPeerLine(const SYSTEMTIME& clock, const char* name, const char* text) {
    // Only the name and the text are escaped; the time prefix is digits and the label is the
    // dialog's own text.
    return TimePrefix(clock) + ChatHtml::Escape(name) + HallGbk(" 说：") + ChatHtml::Escape(text);
}

std::string DlgPrivateChat::FormatOwnLine(const SYSTEMTIME& clock, const char* text) {
    return TimePrefix(clock) + HallGbk("我说：") + ChatHtml::Escape(text);
}

void DlgPrivateChat::ShowMessage(const char* text) {
    COD::BBMessage(text, HallGbk("提示"), GetThemeColor(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

SYSTEMTIME DlgPrivateChat::Now() const {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

int DlgPrivateChat::OnCreateWindow() {
    ModifyStyle(0, WS_MINIMIZEBOX | WS_SYSMENU);
    FitWindow(this, kWidth, kHeight);
    // The font is made before the input box, so WM_SETFONT below has a handle to pass.
    m_font.CreateFontW();
    // Both title bitmaps are required because the page rectangle and Paint use their sizes; a
    // missing file fails WM_CREATE with -1.
    if (!m_title1.Init("hall\\room\\pchatitle1.bmp", kKey) || !m_title2.Init("hall\\room\\pchatitle2.bmp", kKey)) {
        Debug("DlgPrivateChat: load file <hall\\room\\pchatitle*.bmp> failed!");
        return -1;
    }
    if (!m_input.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL,
                        CRect(16, 330, 344, 400), this, kIdInput))
        return -1;
    m_input.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    m_input.SetThemeColor(RGB(255, 255, 255));
    // The edit counts characters, so a line of double-byte ones may still
    // be longer than the protocol carries: the send refuses that.
    m_input.SetLimitText(UINT(NetCore2::GS_PRIVATECHAT_MAX_TEXT));
    // The page sits inside the frame Paint draws from 41 + title height down to 323, inset 2
    // pixels. It stops 24 pixels short of the bottom to leave the hint strip framed at 299 to 323.
    const CRect page(13 + 2, 41 + m_title1.GetBitmapH() + 2, 347 - 2, 323 - 24);
    m_page = std::make_unique<WebChat>();
    if (!m_page->Create(nullptr, u"PrivateChat", WS_VISIBLE, page, this, kIdPage)) return -1;
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof directory, directory);
    char url[MAX_PATH + 32];
    // This builds a file URL to chat/msg.htm under the current directory. OnPageLoaded waits for a
    // navigate-complete whose URL contains that name.
    std::snprintf(url, sizeof url, "file:///%s/%s", directory, "chat/msg.htm");
    m_page->Navigate(url);
    if (!m_send.LoadButton("hall\\room\\btn_sendpchat.bmp", 357, 337, this, kIdSend, GetThemeColor(), kKey, 1))
        return -1;
    SetDefaultButton(kIdSend);
    return 0;
}

void DlgPrivateChat::OnInitDialogDone() {
    // Without a peer (id 0) there is no caption and no picture request.
    if (m_peer.dwUserID == 0) return;
    // The nickname field may fill its whole size without a terminator. Copying it into a zeroed
    // buffer one byte longer always ends it.
    char name[sizeof m_peer.szNickName + 1] = {};
    std::memcpy(name, m_peer.szNickName, sizeof m_peer.szNickName);
    const std::string caption = std::string(HallGbk("正在与 ")) + name + HallGbk(" 亲密私聊中");
    SetCaption(caption.c_str());
    // Only a peer whose flag is 1 and whose avatar URL splits into host and path is downloaded.
    // The early return below keeps the stock picture from being requested as well.
    if (m_peer.byBase50 == 1) {
        std::string host, path;
        if (SplitHostPath(GetHallConfig()->GetAvatarDownloadUrl(int(m_peer.dwUserID)), host, path)) {
            // The downloader writes into an existing folder.
            CreateDirectoryA("avatar", nullptr);
            CreateDirectoryA("avatar\\user", nullptr);
            char target[64];
            std::snprintf(target, sizeof target, "avatar\\user\\%u.png", m_peer.dwUserID);
            m_downloading = true;
            // The task id is the peer id, which OnAvatarMsg gets back as lParam to rebuild the
            // same target path.
            Ostrel3::DownloadFile::Instance().Task_Append(m_peer.dwUserID, host.c_str(), path.c_str(), target, m_hWnd,
                                                          WM_AVATAR_DOWNLOADMSG, false, AVATAR_DOWNLOAD_MAX_SIZE);
            return;
        }
    }
    // Every other case posts a failed result to this window, so the stock picture is loaded
    // through the same path as a failed download.
    PostMessage(WM_AVATAR_DOWNLOADMSG, Ostrel3::DownloadFile::DOWNLOAD_FAILED, 0);
}

void DlgPrivateChat::LoadPicture(const char* path, bool uploaded) {
    // Recorded so OnAvatarDecoded knows whether a failed decode may fall back to the stock
    // picture.
    m_pictureUploaded = uploaded;
    // The box shows the picture's top left part, unscaled.
    m_pictureLoader.Request(m_hWnd, 0, path, AvatarFit::Whole, 0, 0);
}

void DlgPrivateChat::LoadStockPicture() {
    char path[64];
    // The stock picture is chosen by the record's picture number; e.g. 7 gives avatar\7.png.
    std::snprintf(path, sizeof path, "avatar\\%u.png", unsigned(m_peer.wBase52));
    LoadPicture(path, false);
}

LRESULT DlgPrivateChat::OnAvatarMsg(WPARAM code, LPARAM taskId) {
    // Codes other than finished, failed and unknown status are ignored here.
    if (code == Ostrel3::DownloadFile::DOWNLOAD_FINISHED) {
        m_downloading = false;
        // A non-positive task id cannot name a file, so nothing is loaded.
        if (taskId <= 0) return 0;
        char path[64];
        std::snprintf(path, sizeof path, "avatar\\user\\%u.png", unsigned(taskId));
        LoadPicture(path, true);
    } else if (code == Ostrel3::DownloadFile::DOWNLOAD_FAILED || code == Ostrel3::DownloadFile::DOWNLOAD_UNKNOWNSTATUS) {
        m_downloading = false;
        LoadStockPicture();
    }
    return 0;
}

LRESULT DlgPrivateChat::OnAvatarDecoded(WPARAM key, LPARAM number) {
    std::unique_ptr<AvatarPicture> picture;
    // Take returns false for a result this loader does not hand over, and that result is then
    // ignored.
    if (!m_pictureLoader.Take(key, number, &picture)) return 0;
    if (picture && m_picture.LoadPixels(picture->pixels.data(), picture->width, picture->height)) {
        Invalidate();
    } else if (m_pictureUploaded) {
        // An uploaded picture refused or broken: the stock one instead.
        LoadStockPicture();
    } else {
        // A stock picture that fails clears the box instead. Since m_pictureUploaded is false at
        // that point, the fallback cannot loop.
        m_picture.Release();
        Invalidate();
    }
    return 0;
}

void DlgPrivateChat::OnPageLoaded(const std::u16string& url) {
    // m_pageReady makes this run only once; later navigations are ignored.
    if (m_pageReady || url.find(u"msg.htm") == std::u16string::npos || url.find(u"msg.htm") == 0) return;
    m_pageReady = true;
    // With nothing pending the notice is not shown here; PrivateChatList adds it with each line
    // once the page is ready.
    if (m_pending.empty()) return;
    AddWarningMessage();
    // Pending lines go out in arrival order, after the notice.
    for (const std::string& line : m_pending) AddChatInfo(line.c_str());
    m_pending.clear();
}

std::string DlgPrivateChat::TooLongText() {
    return std::string(HallGbk("所发送内容超过允许最大发送量（")) + std::to_string(NetCore2::GS_PRIVATECHAT_MAX_TEXT) +
           HallGbk("字节），请删除部分内容！");
}

void DlgPrivateChat::OnBtnSend() {
    const std::string text = DialogItemText(m_input);
    if (text.empty()) {
        ShowMessage(HallGbk("不允许发送空消息！"));
        return;
    }
    char filtered[kFilterBuffer] = {};
    // The filtered text, not the typed one, is what gets sent and echoed.
    Lexmund::Filtrate(filtered, sizeof filtered, text.c_str());
    // The filtered line goes out whole or not at all: the client refuses
    // one longer than the protocol carries, and only a line it sent is
    // echoed. A refused line stays in the box for the user to shorten.
    NetCore2::GameServerClient* client = m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
    // Without a creator or client the result is ZFAIL, which leads to the not-sent message below.
    const int32 result = client ? client->SendPrivateChatData(filtered, m_peer.dwUserID, 255, 0, 0) : ZFAIL;
    // VARNICK_E_INVALIDARG is the client's refusal of an over-long line; the input is left as
    // typed.
    if (result == NetCore2::VARNICK_E_INVALIDARG) {
        ShowMessage(TooLongText().c_str());
        return;
    }
    if (result != ZOK) {
        ShowMessage(HallGbk(WebChatWnd::kNotSentText));
        return;
    }
    // The echo is stamped with Now() and escaped by FormatOwnLine. The box is cleared only after a
    // successful send.
    AddChatInfo(FormatOwnLine(Now(), filtered).c_str());
    m_input.SetWindowText(u"");
    m_input.SetFocus();
}

void DlgPrivateChat::Paint(CDC* dc) {
    const int t1 = m_title1.GetBitmapH();
    m_title1.Draw(dc, 13, 41);
    m_title2.Draw(dc, 350, 41);
    char name[sizeof m_peer.szNickName + 1] = {};
    std::memcpy(name, m_peer.szNickName, sizeof m_peer.szNickName);
    // A name is the user's own text: '&' is a character, not a mnemonic.
    CRect nameBox(41, 47, 347, 47 + std::max(t1, 16));
    // DT_NOCLIP lets a long name run past nameBox, whose height is at least 16 pixels.
    m_font.DrawTextA(dc, name, nameBox, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, RGB(0, 0, 0));
    // These frame the page area and its hint strip, the input area and its hint strip, and the
    // right column under the second title.
    FrameBox(dc, CRect(13, 41 + t1, 347, 323), kGrey);
    FrameBox(dc, CRect(13, 299, 347, 323), kGrey);
    FrameBox(dc, CRect(13, 327, 347, 426), kGrey);
    FrameBox(dc, CRect(13, 402, 347, 426), kGrey);
    FrameBox(dc, CRect(350, 41 + t1, 350 + m_title2.GetBitmapW(), 426), kGrey);
    m_font.DrawTextW(dc, HallGbk("此窗口仅供玩家之间交流，不会发送任何官方消息！"), 19, 303, RGB(128, 0, 0));
    m_font.DrawTextW(dc, HallGbk("小提示：直接按回车键即可快速发送"), 143, 406, kGrey);
    if (m_picture.IsValidate()) {
        const CRect box(kPictureBox);
        // The picture is clipped, not scaled, to the 91 x 143 box and centred. E.g. 120 x 100
        // gives w 91, h 100, x 357, y 70 + 21 = 91, drawn from the source's top left.
        const int w = std::min(m_picture.GetBitmapW(), box.Width());
        const int h = std::min(m_picture.GetBitmapH(), box.Height());
        const int x = box.left + (box.Width() - w) / 2, y = box.top + (box.Height() - h) / 2;
        m_picture.Draw(dc, CRect(x, y, x + w, y + h), 0, 0, SRCCOPY);
        FrameBox(dc, CRect(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1), RGB(0, 0, 0));
    }
}

LRESULT DlgPrivateChat::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The base must create the dialog first; its -1 fails creation before any child is built.
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreateWindow();
    case WM_INITDIALOG: {
        // The base runs first, then the peer setup; the base's result is returned unchanged.
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        OnInitDialogDone();
        return result;
    }
    case WM_PAINT: {
        // Painting is done here in full, so the base never sees WM_PAINT.
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_AVATAR_DOWNLOADMSG:
        return OnAvatarMsg(wParam, lParam);
    case WM_AVATAR_DECODEDMSG:
        return OnAvatarDecoded(wParam, lParam);
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only navigate-complete from the page (id 82) counts. The same lParam is then read as the
        // NMBROWSER that carries the URL.
        if (header && header->idFrom == kIdPage && header->code == UINT(DISPID_NAVIGATECOMPLETE2)) {
            const NMBROWSER* event = reinterpret_cast<const NMBROWSER*>(lParam);
            OnPageLoaded(event->url ? std::u16string(reinterpret_cast<const char16_t*>(event->url)) : std::u16string());
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        // Clicks on the send id go to OnBtnSend; other commands reach the base.
        if (LOWORD(wParam) == kIdSend && HIWORD(wParam) == BN_CLICKED) {
            OnBtnSend();
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
