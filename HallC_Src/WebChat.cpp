/*
 * Chat view inside a browser control. Lines, private lines and advert items reach the page as
 * UTF-16 arguments to its script functions. Faces caches the compiled face set and rebuilds it
 * when the face table's contents change. A right-click opens pop-up 2 of menu 139, whose commands
 * copy the selection, toggle auto-scroll or clear the list.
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
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace {
// "WebChatView" is the third pop-up of menu 139; the auto-scroll item is
// its second entry.
constexpr int kMenuPopup = 2;
// Zero-based position, used with MF_BYPOSITION when the item's text is rewritten.
constexpr UINT kAutoScrollPosition = 1;
}  // namespace

WebChat::WebChat() = default;

WebChat::~WebChat() = default;

const ChatHtml::FaceSet& WebChat::Faces() {
    // The compiled set is kept while the table's rows stay the same; a
    // reloaded table (same place in memory or not) is told by its contents.
    static ChatHtml::FaceSet set;
    static uint64_t builtFrom = 0;
    const std::vector<ChatFace>& faces = GetChatFaceTable().GetFaces();
    // FNV-1a over the count and every row. The value 0x100, which no byte can take, marks where
    // each code ends, so "ab"+"c" and "a"+"bc" hash differently.
    uint64_t hash = 1469598103934665603ull ^ faces.size();
    for (const ChatFace& face : faces) {
        for (unsigned char c : face.code) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0x100) * 1099511628211ull;
        for (unsigned char c : face.html) hash = (hash ^ c) * 1099511628211ull;
    }
    // The size check also forces a rebuild when two contents give the same hash but a face was
    // dropped, for example an empty code that Add refused.
    if (hash != builtFrom || set.Size() != faces.size()) {
        set.Clear();
        for (const ChatFace& face : faces) set.Add(face.code, face.html);
        builtFrom = hash;
    }
    return set;
}

void WebChat::Reload(const char*) {}

void WebChat::Call(const char16_t* function, const CStringArray& args) {
    // A failed call is only logged with the function's name; the chat text is not logged.
    if (!CallJScript(CString(function), args, nullptr))
        OutputLog("WebChat: the chat page did not run %s", platform::Utf16ToUtf8(function).c_str());
}

void WebChat::AddChat(const char* html, const char*) {
    if (!html || !*html) return;
    CStringArray args;
    args.Add(CString(platform::GbkToUtf16(html).c_str()));
    Call(u"addChat", args);
}

void WebChat::AddPrivateChat(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    // Empty lines and lines longer than 1024 bytes are ignored.
    if (length < 1 || length > 1024) return;
    std::string line(text, length);
    line += "<br>";
    CStringArray args;
    args.Add(CString(platform::GbkToUtf16(line).c_str()));
    Call(u"addChat", args);
}

void WebChat::ClearChatList() { Call(u"clear", CStringArray()); }

void WebChat::AddADItem(const char* text) {
    if (!text || !*text) return;
    CStringArray args;
    args.Add(CString(platform::GbkToUtf16(text).c_str()));
    Call(u"addADItem", args);
    // Playback starts once with the arguments "10000" and "1000"; later items are only added.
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
    // The text must be shorter than kCopyBlock, so the zero-filled block always keeps a
    // terminator.
    if (text.empty() || text.size() >= kCopyBlock) return;
    if (!::OpenClipboard(m_hWnd)) return;
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, kCopyBlock);
    if (block) {
        if (char* bytes = static_cast<char*>(::GlobalLock(block))) {
            std::memset(bytes, 0, kCopyBlock);
            std::memcpy(bytes, text.data(), text.size());
            ::GlobalUnlock(block);
            // On success the clipboard owns the block; only a failed hand-over frees it here.
            if (!::SetClipboardData(CF_TEXT, block)) ::GlobalFree(block);
        } else {
            ::GlobalFree(block);
        }
    }
    ::CloseClipboard();
}

bool WebChat::LoadContextMenu() {
    // The menu is loaded once; the hall resources are registered first so menu 139 can be found.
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
    // Rewrites the second entry of the pop-up with a tick that shows the current auto-scroll
    // state.
    popup->ModifyMenu(kAutoScrollPosition, MF_BYPOSITION | MF_STRING, kIdAutoScroll,
                      m_bAutoScroll ? u"自动滚屏 √" : u"自动滚屏  ");
    POINT at{};
    ::GetCursorPos(&at);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

int WebChat::OnCreate(LPCREATESTRUCT cs) {
    if (WndWebExplorer::OnCreate(cs) == -1) return -1;
    LoadContextMenu();
    return 0;
}

void WebChat::OnDestroy() {
    m_menu.DestroyMenu();
    WndWebExplorer::OnDestroy();
}

BOOL WebChat::DestroyWindow() {
    m_menu.DestroyMenu();
    // Auto-scroll goes back on, so a re-created view starts scrolling.
    m_bAutoScroll = 1;
    return WndWebExplorer::DestroyWindow();
}

void WebChat::OnRButtonDown(UINT, CPoint) { ShowContextMenu(); }

BOOL WebChat::PreTranslateMessage(MSG* msg) {
    // Only messages sent to this window are intercepted; the rest go to the base class.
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
    switch (LOWORD(wParam)) {
    case kIdCopy: OnMenuCopyData(); return TRUE;
    case kIdAutoScroll: OnMenuAutoscroll(); return TRUE;
    case kIdClear: OnMenuClearchatlist(); return TRUE;
    default: return WndWebExplorer::OnCommand(wParam, lParam);
    }
}
