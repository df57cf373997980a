/*
 * Implements the chat panel shared by the room and the game. OnCreate creates the chat page and
 * points it at chat/msg.htm under the current directory; LayOut places a combo-box input and a
 * strip of bitmap buttons under it. Outgoing text goes through Send, which checks the client,
 * length, tick spacing and rights, filters the text into m_szSend and hands it synchronously to
 * the parent through HandOver; a line is echoed only when the parent accepts it. A 100 ms timer
 * advances m_dwTicks, which Send compares with kMinTicks and resets on each accepted line. Derived
 * panels supply the button strip, the input's left edge, extra children and the Enter action.
 */
#include "WebChatWnd.h"

#include "ChatTables.h"
#include "DlgChatAction.h"
#include "DlgChatFace.h"
#include "DlgSetupChat.h"
#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "HallResources.h"
#include "UserTableLock.h"

#include "Base/FileUtil.h"
#include "Base/ZDebug.h"
#include "image/ZImage.h"
#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Handles.h"
#include "platform/Lexmund.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

BEGIN_MESSAGE_MAP(WebChatWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_CHAT_FACEMSG, OnFaceMsg)
    ON_MESSAGE(WM_CHAT_ACTIONMSG, OnActionMsg)
    ON_MESSAGE(WM_RENDERTHEME, OnRenderThemeMsg)
END_MESSAGE_MAP()

namespace {

// The same key is passed to the strip background and to every button bitmap.
constexpr DWORD kKey = 0xFF00FF;
// "WebChatWndBox" is the fourth pop-up of menu 139.
constexpr int kBoxPopup = 3;
// The rights word's "may talk" bit.
constexpr uint32 kMayTalk = 0x02;
// Drop-down height of the input's list.
constexpr int kInputDropHeight = 160;
// The longest face code and action text a picker hands over.
constexpr size_t kMaxFaceCode = 16;
constexpr size_t kMaxAction = 256;

// A host path as the path of a file: address (unreserved bytes and '/'
// kept, everything else %XX), so any folder name gives a well-formed URL.
std::string FileUrl(const std::string& hostPath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : hostPath) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            url += char(c);
        } else {
            url += '%';
            // High nibble first, then low: byte 0xE5 gives "%E5".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string CurrentHostDirectory() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // An error yields an empty string, which OnCreate treats as a failed creation.
    return ec ? std::string() : cwd.string();
}

}  // namespace

// The send buffer holds any line the protocol carries.
static_assert(NetCore2::GS_CHAT_MAX_TEXT < WebChatWnd::kSendBuffer, "a chat line fits the send buffer");

WebChatWnd::WebChatWnd(GameCreator* creator) : m_pCreator(creator) {}

WebChatWnd::~WebChatWnd() = default;

NetCore2::GameServerClient* WebChatWnd::GetClient() const {
    return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
}

std::string WebChatWnd::MyName() const {
    NetCore2::GameServerClient* client = GetClient();
    if (!client) return std::string();
    // The lock is held only while the name is copied out.
    UserTableLock lock(client);
    const NetCore2::GS_UserData& me = client->GetMyData();
    // strnlen bounds the read by the field size, so a nickname that fills the whole array without
    // a terminator is cut at the array's end.
    return std::string(me.szNickName, strnlen(me.szNickName, sizeof me.szNickName));
}

std::string WebChatWnd::GetInputText() const {
    if (!m_input.GetSafeHwnd()) return std::string();
    CString text;
    m_input.GetWindowText(text);
    return platform::Utf16ToGbk(text.GetString());
}

void WebChatWnd::SetInputText(const char* text) {
    if (!m_input.GetSafeHwnd()) return;
    // A null text clears the input.
    m_input.SetWindowText(platform::GbkToUtf16(text ? text : "").c_str());
}

void WebChatWnd::PostToParent(WPARAM code) {
    CWnd* parent = GetParent();
    // Posted codes get no answer and are dropped when there is no parent window.
    if (parent && parent->GetSafeHwnd()) parent->PostMessage(WM_ROOM_CHATWNDMSG, code, 0);
}

void WebChatWnd::SystemLine(const char* utf8) {
    // System lines are always drawn in red, 255, 0, 0.
    AddChatData(platform::Utf8ToGbk(utf8).c_str(), 255, 0, 0, ChatHtml::Speaker::System());
}

std::string WebChatWnd::TooLongText(size_t limit) {
    return "请控制字符在[1-" + std::to_string(limit) + "字节之内]之内！";
}

void WebChatWnd::RefuseTooLong() { SystemLine(TooLongText(NetCore2::GS_CHAT_MAX_TEXT).c_str()); }

// SendMessage is used so the parent's answer decides the echo; no parent window counts as
// kChatNotSent.
bool WebChatWnd::HandOver(WPARAM code) {
    CWnd* parent = GetParent();
    const LRESULT answer =
        parent && parent->GetSafeHwnd() ? parent->SendMessage(WM_ROOM_CHATWNDMSG, code, 0) : LRESULT(kChatNotSent);
    if (answer == kChatSent) return true;
    // Any answer other than kChatSent or kChatTooLong, including 0 from a parent that sends no
    // chat, shows kNotSentText.
    if (answer == kChatTooLong)
        RefuseTooLong();
    else
        SystemLine(kNotSentText);
    return false;
}

void WebChatWnd::AddChatData(const char* text, BYTE red, BYTE green, BYTE blue, const char* speaker) {
    AddChatData(text, red, green, blue, ChatHtml::Speaker::FromText(speaker));
}

void WebChatWnd::AddChatData(const char* text, BYTE red, BYTE green, BYTE blue, const ChatHtml::Speaker& speaker) {
    if (!text) return;
    // Only a speaker that shows faces gets the shared face set; any other speaker is built with no
    // face set.
    const ChatHtml::FaceSet* faces = speaker.ShowsFaces() ? &WebChat::Faces() : nullptr;
    const std::string line = ChatHtml::Line(text, red, green, blue, speaker, faces);
    // The speaker is already part of the built line, so none is passed on.
    m_webChat.AddChat(line.c_str(), nullptr);
}

int WebChatWnd::Send(const char* text) {
    NetCore2::GameServerClient* client = GetClient();
    if (!client || !text) return 0;
    const size_t length = std::strlen(text);
    // 1024 bytes or more is refused so the line and its terminator fit m_szSend.
    if (length < 1 || length >= kSendBuffer) return 0;
    // Unlike the refusals below, this one keeps the text in the input. With kTickMs at 100 and
    // kMinTicks at 2, a line needs at least two ticks (about 200 ms) after the last accepted one;
    // since m_dwTicks starts at 0, this also holds right after creation.
    if (m_dwTicks < kMinTicks) {
        SystemLine("您发言过快，请稍后再发！");
        return 0;
    }
    if (!client->CanChat()) {
        SystemLine("对不起,您暂时无法在本服务器聊天！");
        SetInputText("");
        return 0;
    }
    bool mayTalk;
    {
        // The block scope releases the user table lock before any system line is shown.
        UserTableLock lock(client);
        mayTalk = (client->GetMyData().Rights() & kMayTalk) != 0;
    }
    if (!mayTalk) {
        SystemLine("您已经被管理员禁言！");
        SetInputText("");
        return 0;
    }
    // The text may be the input's own copy; filter from a copy of it.
    const std::string line(text, length);
    // Zeroing the whole buffer first leaves the copy terminated, since it is at most 1023 bytes.
    std::memset(m_szSend, 0, sizeof m_szSend);
    std::memcpy(m_szSend, line.data(), line.size());
    Lexmund::Filtrate(m_szSend, kSendBuffer, line.c_str());
    // m_szSend, filtered, is what the parent sends and what is echoed below.
    if (!HandOver(kCodeTableChat)) return 0;
    AddChatData(m_szSend, GetRValue(m_crChat), GetGValue(m_crChat), GetBValue(m_crChat),
                ChatHtml::Speaker::User(MyName()));
    SetInputText("");
    // The ticks restart only for an accepted line; refused lines do not delay the next attempt.
    m_dwTicks = 0;
    return 1;
}

void WebChatWnd::SetDstUser(const char* name) {
    if (!name || !*name) return;
    // For example, "Tom" makes the input "Tom, ", replacing whatever was typed.
    SetInputText((std::string(name) + ", ").c_str());
}

bool WebChatWnd::LoadButton(COD::CODNormalButton& button, const char* path, UINT id, DWORD theme) {
    // A button that already has a window only swaps its bitmap, so LoadRes can run again for a new
    // theme without recreating children.
    if (button.GetSafeHwnd()) return button.ChangeBitmap(path, kKey) != 0;
    return button.LoadButton(path, 0, 0, this, id, theme, kKey, 1) != 0;
}

// The skin folder is spelt "Hall": the program `hall` lies in the same
// installation folder, and a name that exists as written (the program) is
// not looked up in another case, so "hall\..." would never reach the folder.
int WebChatWnd::LoadRes(DWORD theme) {
    if (!m_opBack.Init("Hall\\room\\chatopback.bmp", theme, kKey)) {
        OutputLog("WebChatWnd: load file <Hall\\room\\chatopback.bmp> failed!");
        return 0;
    }
    struct Button {
        COD::CODNormalButton& button;
        const char* path;
        UINT id;
    } const buttons[] = {
        {m_btnPrintScr, "Hall\\room\\printscr.bmp", kIdPrintScr},
        {m_btnFace, "Hall\\room\\face.bmp", kIdFace},
        {m_btnAction, "Hall\\room\\action.bmp", kIdAction},
        {m_btnBox, "Hall\\room\\box.bmp", kIdBox},
    };
    // Loading stops at the first failing button; buttons loaded before it stay as they are.
    for (const Button& b : buttons) {
        if (LoadButton(b.button, b.path, b.id, theme)) continue;
        OutputLog("WebChatWnd: load file <%s> failed!", b.path);
        return 0;
    }
    return 1;
}

int WebChatWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    const DWORD theme = GetHallConfig()->dwThemeColor;
    // The zero rectangle is replaced by LayOut on the first WM_SIZE.
    if (!m_webChat.Create(nullptr, u"Hall Chat", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kIdChat))
        return -1;
    const std::string cwd = CurrentHostDirectory();
    if (cwd.empty()) return -1;
    // The load completion arrives later through OnNotify; until then, lines added to the page wait
    // in WebChat.
    m_webChat.CWebBrowser2::Navigate(platform::Utf8ToUtf16(FileUrl(cwd + "/chat/msg.htm")).c_str());

    if (!m_font.CreateFontW(platform::Utf8ToGbk("宋体").c_str(), -12, false, 0)) return -1;
    if (!m_input.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                        CRect(0, 0, 100, kInputDropHeight), this, kIdInput))
        return -1;
    m_input.SetThemeColor(theme);
    m_input.LimitText(int(NetCore2::GS_CHAT_MAX_TEXT));
    m_input.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    if (!LoadRes(theme)) return -1;

    SetTimer(kTickTimer, kTickMs, nullptr);
    RegisterHallResources();
    // A missing menu is only logged; OnBtnBox then does nothing.
    if (!m_menu.LoadMenu(139)) OutputLog("WebChatWnd: menu 139 not found");
    LoadChatScript();
    // The creation result is whatever CreateExtra returns, so a derived panel returns 0 on success
    // and -1 to fail creation, as OnCreate requires.
    return CreateExtra();
}

void WebChatWnd::OnDestroy() {
    KillTimer(kTickTimer);
    // The pickers and the page are destroyed before the menu and the base window.
    if (m_pFace && m_pFace->GetSafeHwnd()) m_pFace->DestroyWindow();
    if (m_pAction && m_pAction->GetSafeHwnd()) m_pAction->DestroyWindow();
    if (m_webChat.GetSafeHwnd()) m_webChat.DestroyWindow();
    m_menu.DestroyMenu();
    CWnd::OnDestroy();
}

BOOL WebChatWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // Without a valid strip bitmap the strip height is 0 and the whole client area is painted
    // white.
    const int strip = m_opBack.IsValidate() ? m_opBack.GetBitmapH() : 0;
    dc->FillSolidRect(CRect(0, 0, client.right, client.bottom - strip), RGB(255, 255, 255));
    if (strip > 0) {
        const CRect dest(0, client.bottom - strip, client.right, client.bottom);
        m_opBack.DrawStretch(dc, dest, CRect());
    }
    return TRUE;
}

void WebChatWnd::LayOut(int cx, int cy) {
    const int strip = m_opBack.IsValidate() ? m_opBack.GetBitmapH() : 0;
    const int stripTop = cy - strip;
    // The page fills everything above the strip, inset by one pixel on the left and right;
    // std::max keeps sizes non-negative when the panel is shorter than the strip.
    if (m_webChat.GetSafeHwnd()) m_webChat.MoveWindow(1, 0, std::max(0, cx - 2), std::max(0, stripTop));
    int right = cx;
    int top = 0;
    bool first = true;
    // Buttons go from right to left, each directly left of the previous one, on the row taken from
    // the first button with a window: 3 pixels above the bottom. For example, with cx 400 and
    // buttons 30 and 24 wide, they sit at x 370 and 346, and the input ends at 336.
    for (COD::CODNormalButton* button : StripButtons()) {
        if (!button->GetSafeHwnd()) continue;
        if (first) top = cy - 3 - button->GetHeight();
        first = false;
        right -= button->GetWidth();
        button->SetPlace(right, top);
    }
    if (m_input.GetSafeHwnd()) {
        // The box keeps its closed height; its list drops below it.
        CRect box;
        m_input.GetWindowRect(&box);
        const int left = InputLeft();
        // The input starts 2 pixels below the strip top and stops 10 pixels short of the leftmost
        // button.
        m_input.MoveWindow(left, stripTop + 2, std::max(0, right - 10 - left), box.Height());
    }
}

void WebChatWnd::OnSize(UINT, int cx, int cy) {
    // Zero sizes, such as when minimised, leave the layout unchanged.
    if (cx < 1 || cy < 1) return;
    LayOut(cx, cy);
    Invalidate();
}

void WebChatWnd::OnTimer(UINT_PTR id) {
    // Only the tick timer counts; other timer ids are ignored.
    if (id == kTickTimer) ++m_dwTicks;
}

BOOL WebChatWnd::PreTranslateMessage(MSG* msg) {
    // Only Enter typed into the combo or into its child edit is caught. It is posted as kIdSend,
    // so OnEnterCommand runs after this key message is dropped, and the combo never receives the
    // return character.
    if (msg && msg->message == WM_CHAR && msg->wParam == VK_RETURN && m_input.GetSafeHwnd() &&
        (msg->hwnd == m_input.GetSafeHwnd() || ::IsChild(m_input.GetSafeHwnd(), msg->hwnd))) {
        PostMessage(WM_COMMAND, kIdSend, 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

BOOL WebChatWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kIdPrintScr: OnBtnPrintScr(); return TRUE;
    case kIdFace: OnBtnFace(); return TRUE;
    case kIdAction: OnBtnAction(); return TRUE;
    case kIdBox: OnBtnBox(); return TRUE;
    case kIdSend: OnEnterCommand(); return TRUE;
    case kIdMenuColor: OnMenuSetFont(); return TRUE;
    case kIdMenuPhrases: OnMenuSetNormalText(); return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
    }
}

BOOL WebChatWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // For this id and code, the same lParam is read as an NMBROWSER to get the URL.
    if (hdr && hdr->idFrom == kIdChat && hdr->code == DISPID_NAVIGATECOMPLETE2) {
        NavigateCompleteWebLogin(reinterpret_cast<const NMBROWSER*>(lParam)->url);
        if (result) *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

void WebChatWnd::NavigateCompleteWebLogin(const char16_t* url) {
    if (!url) return;
    // Queued lines are flushed on every completed navigation, while the parent is told only for
    // the chat page.
    m_webChat.OnPageLoaded();
    const size_t at = std::u16string_view(url).find(u"msg.htm");
    // A URL that begins with "msg.htm" does not count; a file URL always has a path before the
    // name.
    if (at != std::u16string_view::npos && at > 0) PostToParent(kCodePageReady);
}

void WebChatWnd::OnBtnFace() {
    // A picker is made once and kept; if creation fails, the pointer stays null and the next click
    // tries again.
    if (!m_pFace) {
        auto face = std::make_unique<DlgChatFace>(this);
        if (!face->Create(this)) {
            OutputLog("WebChatWnd: the face picker cannot be made");
            return;
        }
        m_pFace = std::move(face);
    }
    CRect button;
    m_btnFace.GetWindowRect(&button);
    // The picker is anchored to the face button's right and top edges in screen coordinates.
    m_pFace->SetDialogRightBottom(button.right, button.top);
    m_pFace->ShowWindow(SW_SHOW);
}

void WebChatWnd::OnBtnAction() {
    if (!m_pAction) {
        auto action = std::make_unique<DlgChatAction>(this, GetHallConfig()->dwThemeColor);
        if (!action->Create(this)) {
            OutputLog("WebChatWnd: the action picker cannot be made");
            return;
        }
        m_pAction = std::move(action);
    }
    m_pAction->ShowWindow(SW_SHOW);
}

void WebChatWnd::OnBtnBox() {
    if (!m_menu.GetSafeHmenu()) return;
    CMenu* popup = m_menu.GetSubMenu(kBoxPopup);
    if (!popup) return;
    CRect button;
    m_btnBox.GetWindowRect(&button);
    // TPM_BOTTOMALIGN makes the menu open upwards from the button's top-left corner.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, button.left, button.top, this);
}

LRESULT WebChatWnd::OnFaceMsg(WPARAM wParam, LPARAM) {
    // Only wParam 0 is acted on; the code itself is read back from the picker, not from the
    // message.
    if (wParam != 0 || !m_pFace) return 0;
    const char* code = m_pFace->GetSelectFaceName();
    const size_t length = code ? std::strlen(code) : 0;
    if (length < 1 || length > kMaxFaceCode) return 0;
    // The code is appended to the current input text, and focus returns to the input.
    SetInputText((GetInputText() + code).c_str());
    m_input.SetFocus();
    return 0;
}

LRESULT WebChatWnd::OnActionMsg(WPARAM wParam, LPARAM) {
    if (wParam != 0 || !m_pAction) return 0;
    const char* action = m_pAction->GetSelectAction();
    const size_t length = action ? std::strlen(action) : 0;
    if (length < 1 || length > kMaxAction) return 0;
    // An action line is the user's name, a space and the action text, shown with no speaker, so no
    // name prefix or faces are added.
    const std::string line = MyName() + " " + action;
    AddChatData(line.c_str(), 0, 103, 153, ChatHtml::Speaker::None());
    return 0;
}

LRESULT WebChatWnd::OnRenderThemeMsg(WPARAM theme, LPARAM) {
    // The background, buttons and input are re-tinted, then every child is erased and redrawn.
    m_opBack.RenderTheme(static_cast<DWORD>(theme));
    for (COD::CODNormalButton* button : StripButtons())
        if (button->GetSafeHwnd()) button->SendMessage(WM_RENDERTHEME, theme, 0);
    if (m_input.GetSafeHwnd()) m_input.SendMessage(WM_RENDERTHEME, theme, 0);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return 0;
}

void WebChatWnd::LoadChatScript() {
    if (!m_input.GetSafeHwnd()) return;
    // The list is emptied first, so a reload replaces the phrases rather than adding to them; it
    // stays empty when there is no creator or path, or the read fails.
    m_input.ResetContent();
    if (!m_pCreator) return;
    const std::string path = ChatPhrases::PathFromConfig(m_pCreator->GetParam().szConfigPath);
    if (path.empty()) return;
    std::vector<std::string> phrases;
    if (!ChatPhrases::Read(path.c_str(), phrases)) return;
    for (const std::string& phrase : phrases) m_input.AddString(platform::GbkToUtf16(phrase).c_str());
}

void WebChatWnd::OnMenuSetFont() {
    CColorDialog dialog(m_crChat, 0, this);
    // The colour changes only on IDOK; it is used for the user's own echo in Send.
    if (dialog.DoModal() == IDOK) m_crChat = dialog.GetColor();
}

void WebChatWnd::OnMenuSetNormalText() {
    if (!m_pCreator) return;
    const std::string path = ChatPhrases::PathFromConfig(m_pCreator->GetParam().szConfigPath);
    if (path.empty()) {
        OutputLog("WebChatWnd: the game names no phrase file");
        return;
    }
    DlgSetupChat dialog(path.c_str(), this, GetHallConfig()->dwThemeColor);
    dialog.DoModal();
    // The list is reloaded after the dialog whatever it returned.
    LoadChatScript();
}

WebChatWnd::Shot WebChatWnd::TakeScreenshot(const char* folder, std::string* path) {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    char name[64];
    // The name has one-second resolution, so a second shot within the same second finds the same
    // name and returns Exists.
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.jpg", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::string relative = std::string(folder) + "\\" + name;
    if (path) *path = relative;
    // An existing file is reported before any capture or folder creation.
    if (HasFile(relative.c_str())) return Shot::Exists;
    // CreateDirectoryA makes only the last folder level.
    if (::GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES && !::CreateDirectoryA(folder, nullptr)) {
        OutputLog("WebChatWnd: cannot make the folder <%s>", folder);
        return Shot::Failed;
    }

    bool saved = false;
    const platform::WindowDc screen(nullptr);
    if (screen) {
        // The bitmap is sized to the device's HORZRES and VERTRES.
        const int width = ::GetDeviceCaps(screen.get(), HORZRES), height = ::GetDeviceCaps(screen.get(), VERTRES);
        const platform::UniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
        const platform::UniqueGdiObject<HBITMAP> bitmap(
            width > 0 && height > 0 ? ::CreateCompatibleBitmap(screen.get(), width, height) : nullptr);
        if (memory && bitmap) {
            BOOL copied = FALSE;
            {
                // The image is read from the bitmap once it is out of the DC.
                const platform::SelectedObject selected(memory.get(), bitmap.get());
                copied = ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY);
            }
            ZImage image;
            // The image is saved only when the copy succeeded and the bitmap was taken into the
            // image.
            saved = copied && image.CreateFromHBITMAP(bitmap.get()) && image.Save(relative.c_str(), 3);
        }
    }
    if (!saved) {
        OutputLog("WebChatWnd: the screenshot <%s> was not saved", relative.c_str());
        return Shot::Failed;
    }
    return Shot::Saved;
}

void WebChatWnd::OnBtnPrintScr() {
    std::string relative;
    switch (TakeScreenshot("snap", &relative)) {
    case Shot::Exists: return;  // one picture a second
    case Shot::Failed: SystemLine("截图失败！"); return;
    case Shot::Saved: break;
    }
    // A link to the snap folder whose text is the picture's full path.
    const std::string cwd = CurrentHostDirectory();
    // relative is the folder, a backslash and the name, so the text after the first backslash is
    // the file name.
    const std::string fileName = relative.substr(relative.find('\\') + 1);
    // cwd is converted to code page 936 so it can be joined with the file name; the shown path
    // uses forward slashes.
    const std::string shown = platform::Utf8ToGbk(cwd + "/snap/") + fileName;
    std::string html = platform::Utf8ToGbk("截图成功!图片已经被保存到<a href='");
    // The URL is HTML-escaped as well, because it sits inside a single-quoted attribute.
    ChatHtml::AppendEscaped(html, FileUrl(cwd + "/snap"));
    html += "' target=blank>";
    ChatHtml::AppendEscaped(html, shown);
    html += "</a>";
    // The line is the lobby's own markup with the escaped path in it.
    std::string line = "<font color=\"#ff0000\">";
    line += ChatHtml::SystemSpeakerName();
    line += html;
    line += "</font><br>";
    // The finished markup goes straight to the page, bypassing AddChatData, which would escape it
    // again.
    m_webChat.AddChat(line.c_str(), nullptr);
}
