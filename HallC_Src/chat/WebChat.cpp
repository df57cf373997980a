/*
 * Drives the embedded chat page by calling its script functions. AddChat converts each code page
 * 936 line to UTF-16 and passes it to "addChat". While the page has no document, lines wait in
 * m_waiting, capped at kMaxWaiting with the oldest dropped. OnPageLoaded flushes the queue in one
 * call, and AddChat calls it after each queued line, so lines reach the page in arrival order. A
 * context menu from menu 139, loaded on first use, clears the page, toggles auto-scroll (mirrored
 * into the page through "SetbScroll") and copies the page's selection to the clipboard.
 */
#include "WebChat.h"

#include "ChatTables.h"
#include "HallResources.h"

#include "Base/ZDebug.h"
#include "platform/Browser.h"
#include "platform/CodePage.h"

#include <cstring>

IMPLEMENT_DYNCREATE(WebChat, WndWebExplorer)

BEGIN_MESSAGE_MAP(WebChat, WndWebExplorer)
    ON_WM_DESTROY()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace {
// "WebChatView" is the third pop-up of menu 139; the auto-scroll item is
// its second entry.
constexpr int kMenuPopup = 2;
constexpr UINT kAutoScrollPosition = 1;
}  // namespace

WebChat::WebChat() = default;

WebChat::~WebChat() = default;

// Compares the table row by row with the copy taken at the last build, by code and html, so a
// table reloaded into the same storage is still noticed. For example, a three-row table whose
// second html changed fails the check at i = 1, and the set is rebuilt from all three rows.
const ChatHtml::FaceSet& WebChat::Faces() {
    // The compiled set is kept while the table holds the same rows; a
    // reloaded table is told by its texts (it may reuse the same memory).
    static ChatHtml::FaceSet set;
    static std::vector<ChatFace> seen;
    const std::vector<ChatFace>& faces = GetChatFaceTable().GetFaces();
    bool same = faces.size() == seen.size();
    for (size_t i = 0; same && i < faces.size(); ++i)
        same = faces[i].code == seen[i].code && faces[i].html == seen[i].html;
    if (same) return set;
    set.Clear();
    for (const ChatFace& face : faces) set.Add(face.code, face.html);
    seen = faces;
    return set;
}

void WebChat::Reload(const char*) {}

// Failures are only logged and the caller gets no result, so lobby-side state such as
// m_bAutoScroll is changed whether or not the page ran the function.
void WebChat::Call(const char16_t* function, const CStringArray& args) {
    if (!CallJScript(CString(function), args, nullptr))
        OutputLog("WebChat: the chat page did not run %s", platform::Utf16ToUtf8(function).c_str());
}

bool WebChat::ShowLines(const std::vector<std::u16string>& lines) {
    if (!m_hWnd) return false;
    // Each string becomes its own argument of one "addChat" call.
    const platform::BrowserCallResult called = platform::BrowserCall(m_hWnd, u"addChat", lines, nullptr);
    if (called == platform::BrowserCallResult::NoSuchFunction)
        OutputLog("WebChat: the chat page has no function addChat");
    // Only NoDocument counts as not shown: a loaded page without addChat gets a log line, and its
    // lines are treated as delivered rather than queued.
    return called != platform::BrowserCallResult::NoDocument;
}

void WebChat::AddChat(const char* html, const char*) {
    if (!html || !*html) return;
    std::u16string line = platform::GbkToUtf16(html);
    // A new line goes straight to the page only when nothing is queued; otherwise it joins the
    // queue so it cannot overtake older lines.
    if (m_waiting.empty() && ShowLines({line})) return;
    m_waiting.push_back(std::move(line));
    // The cap drops the oldest line: the 501st queued line pushes out the first.
    if (m_waiting.size() > kMaxWaiting) m_waiting.pop_front();
    // Whoever shows lines first after the page has come shows the waiting
    // ones before, in order.
    OnPageLoaded();
}

void WebChat::OnPageLoaded() {
    if (m_waiting.empty()) return;
    // One call for all of them: the page appends each argument as a line.
    if (ShowLines(std::vector<std::u16string>(m_waiting.begin(), m_waiting.end()))) m_waiting.clear();
}

void WebChat::AddPrivateChat(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    // The length check runs before "<br>" is added, so the line handed to AddChat can be up to
    // 1028 bytes.
    if (length < 1 || length > 1024) return;
    std::string line(text, length);
    line += "<br>";
    AddChat(line.c_str(), nullptr);
}

void WebChat::ClearChatList() {
    // Queued lines are dropped as well, so text that arrived before the page loaded does not
    // reappear after a clear.
    m_waiting.clear();
    Call(u"clear", CStringArray());
}

void WebChat::AddADItem(const char* text) {
    if (!text || !*text) return;
    CStringArray args;
    args.Add(CString(platform::GbkToUtf16(text).c_str()));
    Call(u"addADItem", args);
    // m_bADPlaying is set after the first "playADItems" call and is not reset in this class, so
    // later advertisements are only appended.
    if (m_bADPlaying) return;
    CStringArray timing;
    timing.Add(CString(u"10000"));
    timing.Add(CString(u"1000"));
    Call(u"playADItems", timing);
    m_bADPlaying = 1;
}

void WebChat::PageEnd() {
    if (m_hWnd) platform::BrowserScrollToEnd(m_hWnd);
}

void WebChat::OnMenuAutoscroll() {
    m_bAutoScroll = !m_bAutoScroll;
    CStringArray args;
    args.Add(CString(m_bAutoScroll ? u"true" : u"false"));
    Call(u"SetbScroll", args);
}

void WebChat::OnMenuClearchatlist() { ClearChatList(); }

void WebChat::OnMenuCopyData() {
    CString selected;
    if (!CallJScript(CString(u"GetSelectedText"), &selected)) return;
    const std::string text = platform::Utf16ToGbk(selected.GetString());
    // A selection of kCopyBlock bytes or more is not copied at all, which keeps room for the zero
    // terminator in the fixed block.
    if (text.empty() || text.size() >= kCopyBlock) return;
    if (!::OpenClipboard(m_hWnd)) return;
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, kCopyBlock);
    if (block) {
        if (char* bytes = static_cast<char*>(::GlobalLock(block))) {
            std::memset(bytes, 0, kCopyBlock);
            std::memcpy(bytes, text.data(), text.size());
            ::GlobalUnlock(block);
            // Once SetClipboardData succeeds the clipboard owns the block; it is freed here only
            // when that call fails.
            if (!::SetClipboardData(CF_TEXT, block)) ::GlobalFree(block);
        } else {
            ::GlobalFree(block);
        }
    }
    ::CloseClipboard();
}

bool WebChat::LoadContextMenu() {
    // The menu is loaded once; later calls reuse it until OnDestroy or DestroyWindow destroys it.
    if (m_menu.GetSafeHmenu()) return true;
    RegisterHallResources();
    if (m_menu.LoadMenu(139)) return true;
    OutputLog("WebChat: menu 139 not found");
    return false;
}

void WebChat::ShowContextMenu() {
    if (!LoadContextMenu()) return;
    CMenu* popup = m_menu.GetSubMenu(kMenuPopup);
    if (!popup) return;
    // The auto-scroll item is rewritten by position on every show so its text follows
    // m_bAutoScroll; choosing it comes back as kIdAutoScroll through OnCommand.
    popup->ModifyMenu(kAutoScrollPosition, MF_BYPOSITION | MF_STRING, kIdAutoScroll,
                      m_bAutoScroll ? u"自动滚屏 √" : u"自动滚屏  ");
    POINT at{};
    ::GetCursorPos(&at);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void WebChat::OnDestroy() {
    m_menu.DestroyMenu();
    WndWebExplorer::OnDestroy();
}

BOOL WebChat::DestroyWindow() {
    m_menu.DestroyMenu();
    // Auto-scroll goes back to on, so a window created again starts with the default.
    m_bAutoScroll = 1;
    return WndWebExplorer::DestroyWindow();
}

void WebChat::OnRButtonDown(UINT, CPoint) { ShowContextMenu(); }

BOOL WebChat::PreTranslateMessage(MSG* msg) {
    if (msg && m_hWnd && msg->hwnd == m_hWnd) {
        // The down press is swallowed; the menu opens on release, once.
        if (msg->message == WM_RBUTTONDOWN) return TRUE;
        if (msg->message == WM_RBUTTONUP) {
            ShowContextMenu();
            return TRUE;
        }
    }
    return WndWebExplorer::PreTranslateMessage(msg);
}

BOOL WebChat::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only the low word is compared, so the notification code in the high word does not matter.
    switch (LOWORD(wParam)) {
    case kIdCopy: OnMenuCopyData(); return TRUE;
    case kIdAutoScroll: OnMenuAutoscroll(); return TRUE;
    case kIdClear: OnMenuClearchatlist(); return TRUE;
    default: return WndWebExplorer::OnCommand(wParam, lParam);
    }
}
