// Text boxes sharing one hidden 8-bit editor.
#include "Windows/ZWndEdit.h"

#include "Base/ZDebug.h"
#include "Windows/WndWidget.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/CodePage.h"
#include "platform/User.h"

#include <algorithm>
#include <cstring>
#include <string>

// Text boxes that draw their own text but do their editing through one hidden ANSI EDIT control.
// Whichever box has focus becomes the holder: it loads its text, limit and selection into the
// editor, and key and character messages are forwarded to it. On each draw the holder copies the
// editor's text and selection back into m_szText and m_nSelStart/m_nSelEnd, then works out the
// scroll offset m_nFirst, the highlight and the caret. When focus moves to another box, the old
// holder first saves what was typed into it. A 300 ms timer makes the caret blink.
const ZMessageFunc ZWndEdit::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_SETFOCUS, ZWndEdit, OnSetFoucs),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndEdit, OnLButtonClk),
    ZWND_MSG(WM_LBUTTONDBLCLK, ZWndEdit, OnLButtonDblClk),
    ZWND_MSG(WM_TIMER, ZWndEdit, OnTimer),
    ZWND_MSG(WM_CHAR, ZWndEdit, OnChar),
    ZWND_MSG(WM_KEYDOWN, ZWndEdit, OnKeyDown),
    ZWND_MSG(WM_SYSKEYDOWN, ZWndEdit, OnKeyDown),
    ZWND_MSG(WM_IME_CHAR, ZWndEdit, OnImeChar),
    ZWND_MSG(WM_MOUSEMOVE, ZWndEdit, OnMouseMove),
    ZWND_MSG_END,
};

namespace {

// The shared editor and the box that holds it (this thread's UI only).
HWND g_editor = nullptr;
// Reset to null whenever the editor is recreated, and when the holding box is released, so EditOf
// is never asked about a box that is gone.
HWND g_holder = nullptr;

// ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_WANTRETURN and a
// border; hidden and without a parent window.
constexpr DWORD kEditorStyle = 0x008010C4;

// A new editor holds no box's text, so the holder is forgotten and the next focused box must load
// itself into the editor.
bool EnsureEditor() {
    if (g_editor && IsWindow(g_editor)) return true;
    g_editor = CreateWindowExA(0, "EDIT", "", kEditorStyle, 0, 0, 1, 1, nullptr, nullptr, OstrelWnd::m_hInst, nullptr);
    g_holder = nullptr;
    return g_editor != nullptr;
}

// Byte index of the character start at or before `index`.
LONG CharStart(const char* text, LONG index) {
    // Walks whole characters from the start with ZFont::NextChar and stops before one that would
    // cross `index`. Example: a 2-byte character at 0 and a 1-byte one at 2, index 1 gives 0 and
    // index 3 gives 2.
    LONG at = 0;
    for (;;) {
        unsigned int code = 0;
        const int n = ZFont::NextChar(text, static_cast<size_t>(at), code);
        if (n == 0 || at + n > index) return at;
        at += n;
    }
}

// Number of characters that start before byte `index`.
LONG CharsBefore(const char* text, LONG index) {
    // A character counts when it starts before `index`. An index past the end gives the total
    // count, e.g. "ab" with index 2 or more gives 2.
    LONG at = 0, count = 0;
    for (;;) {
        unsigned int code = 0;
        const int n = ZFont::NextChar(text, static_cast<size_t>(at), code);
        if (n == 0 || at >= index) return count;
        at += n;
        ++count;
    }
}

// Treats the window's GWLP_USERDATA as an OstrelWnd pointer; the dynamic_cast gives null when that
// object is not a ZWndEdit.
ZWndEdit* EditOf(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    return dynamic_cast<ZWndEdit*>(reinterpret_cast<OstrelWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
}

}  // namespace

// Null when the editor was never made or has been destroyed; every use of g_editor below is
// guarded by this call or by EnsureEditor.
HWND ZWndEdit::GetSharedEditor() { return g_editor && IsWindow(g_editor) ? g_editor : nullptr; }

ZWndEdit::~ZWndEdit() { ZWndEdit::Release(); }

// The text is stored before the window exists, so SetText only fills m_szText here. Timer 1 every
// 300 ms drives the caret blink in OnTimer.
template <class Parent>
LONG ZWndEdit::CreateAny(const char* text, DWORD style, int x, int y, int w, int h, Parent parent, UINT id) {
    if (text && *text) SetText(text);
    if (!EnsureEditor()) return ZRet(ZFAIL, "ZWndEdit::Create create EDIT controls fail");
    m_nLimit = 255;
    const LONG r = wndwidget::Create(*this, "", style, x, y, w, h, parent, id);
    if (r != 0) return r;
    SetTimer(m_hWnd, 1, 300, nullptr);
    return 0;
}

LONG ZWndEdit::Create(const char* text, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    return CreateAny(text, style, x, y, w, h, parent, id);
}

LONG ZWndEdit::Create(const char* text, DWORD style, int x, int y, int w, int h, HWND parent, UINT id) {
    return CreateAny(text, style, x, y, w, h, parent, id);
}

// The editor is shared, so it stays alive; only this box's hold on it is given up.
void ZWndEdit::Release() {
    if (m_hWnd) {
        KillTimer(m_hWnd, 1);
        if (g_holder == m_hWnd) g_holder = nullptr;
    }
    wndwidget::FreeSprite(m_pGraph, m_pImage);
    OstrelWnd::Release();
}

// The holder pushes the new text into the editor at once, or the next DrawWndItem would copy the
// editor's old text back over it.
void ZWndEdit::SetText(const char* text) {
    wndwidget::CopyText(m_szText, sizeof m_szText, text);
    const LONG len = static_cast<LONG>(std::strlen(m_szText));
    m_nSelStart = std::min(m_nSelStart, len);
    m_nSelEnd = std::min(m_nSelEnd, len);
    m_nAnchor = std::min(m_nAnchor, len);
    m_nFirst = 0;
    if (IsHolder() && GetSharedEditor()) {
        SetWindowTextA(g_editor, m_szText);
        PushSelection();
    }
}

LONG ZWndEdit::GetDefaultHeight() const { return m_pFont ? m_pFont->GetHeight() + 2 : 2; }

void ZWndEdit::SetSprite(ZSprite* sprite) {
    if (!sprite) return;
    wndwidget::FreeSprite(m_pGraph, m_pImage);
    m_pImage = sprite;
    AddState(ZWNDEDIT_IMAGE);
}

// On failure the current image is kept. Keyed loads also set ZWNDEDIT_KEYED, so DrawWndItem draws
// with Draw_ck.
LONG ZWndEdit::LoadBitmapW(const char* file, bool key, LONG kx, LONG ky) {
    ZSprite* image = m_pGraph ? m_pGraph->Load(file, key ? 0x10 : 0) : nullptr;
    if (!image) return ZRet(ZFAIL, "ZWndEdit::LoadBitmap(%s)", file ? file : "");
    if (key) {
        image->SetColorKey(kx, ky);
        AddState(ZWNDEDIT_KEYED);
    }
    SetSprite(image);
    return 0;
}

bool ZWndEdit::IsHolder() const { return m_hWnd && g_holder == m_hWnd; }

void ZWndEdit::PushSelection() {
    if (GetSharedEditor()) SendMessageA(g_editor, EM_SETSEL, static_cast<WPARAM>(m_nSelStart), m_nSelEnd);
}

// The font's GetStringEnd measures from the first visible byte up to `x`, and the result is
// snapped to a character start. Example: m_nFirst 3 and GetStringEnd 4 give byte 7. Without a font
// the end of the text is returned.
LONG ZWndEdit::IndexAt(LONG x) {
    const LONG len = static_cast<LONG>(std::strlen(m_szText));
    if (!m_pFont) return len;
    const LONG first = std::clamp(m_nFirst, LONG(0), len);
    const LONG n = m_pFont->GetStringEnd(m_szText + first, x - m_rect.left);
    return CharStart(m_szText, std::min(first + n, len));
}

// The editor is limited to 255 bytes, so the 256-byte buffer holds all of its text.
int ZWndEdit::OnSetFoucs(DWORD, DWORD) {
    if (!EnsureEditor()) return -1;
    // The box that held the editor keeps what was typed into it.
    if (g_holder && g_holder != m_hWnd) {
        if (ZWndEdit* old = EditOf(g_holder)) {
            char text[256] = {};
            GetWindowTextA(g_editor, text, sizeof text);
            wndwidget::CopyText(old->m_szText, sizeof old->m_szText, text);
        }
    }
    g_holder = m_hWnd;
    SendMessageA(g_editor, EM_LIMITTEXT, static_cast<WPARAM>(m_nLimit), 0);
    SetWindowTextA(g_editor, m_szText);
    PushSelection();
    return -1;
}

// When SetFocus did not make this box the holder, it takes the editor directly, and the selection
// then collapses to the clicked point.
void ZWndEdit::Active(LONG x) {
    if (IsHide() || IsDisable() || !m_hWnd) return;
    SetFocus(m_hWnd);
    if (!IsHolder()) OnSetFoucs(0, 0);
    m_nSelStart = m_nSelEnd = m_nAnchor = IndexAt(x);
    PushSelection();
}

int ZWndEdit::OnLButtonClk(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable()) return -1;
    Active(wndwidget::X(lParam));
    return -1;
}

int ZWndEdit::OnLButtonDblClk(DWORD, DWORD) {
    if (IsHide() || IsDisable()) return -1;
    m_nSelStart = 0;
    m_nSelEnd = m_nAnchor = static_cast<LONG>(std::strlen(m_szText));
    PushSelection();
    return -1;
}

// The anchor stays fixed while the other end follows the mouse. Example: anchor 5 and mouse at 2
// give 2..5; mouse at 8 gives 5..8.
int ZWndEdit::OnMouseMove(DWORD wParam, DWORD lParam) {
    if (IsHide() || IsDisable() || !(wParam & MK_LBUTTON)) return -1;
    const LONG i = IndexAt(wndwidget::X(lParam));
    if (i <= m_nAnchor) {
        m_nSelStart = i;
        m_nSelEnd = m_nAnchor;
    } else {
        m_nSelStart = m_nAnchor;
        m_nSelEnd = i;
    }
    PushSelection();
    return -1;
}

int ZWndEdit::OnTimer(DWORD wParam, DWORD) {
    if (wParam == 1) m_dwBlink = !m_dwBlink;
    return -1;
}

// Both WM_KEYDOWN and WM_SYSKEYDOWN come here, so the editor moves the cursor and deletes text
// itself.
int ZWndEdit::OnKeyDown(DWORD wParam, DWORD lParam) {
    if (Blocked() || !GetSharedEditor()) return -1;
    SendMessageA(g_editor, WM_KEYDOWN, wParam, lParam);
    return -1;
}

// Tab posts m_nID with 1 to the parent and Enter posts m_nDstID with 0. Other UTF-16 units are
// converted to CP_GBK bytes and fed one by one as WM_CHAR to the ANSI editor. Lone surrogates and
// characters with no mapping (usedDefault) are dropped.
int ZWndEdit::OnChar(DWORD wParam, DWORD lParam) {
    if (Blocked()) return -1;
    const WCHAR c = static_cast<WCHAR>(wParam & 0xFFFF);
    if (c == 9) {
        PostTo(::GetParent(m_hWnd), WM_COMMAND, m_nID, 1);
        return -1;
    }
    if (c == 13) {
        PostTo(::GetParent(m_hWnd), WM_COMMAND, m_nDstID, 0);
        return -1;
    }
    if (!GetSharedEditor() || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    char bytes[4] = {};
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_GBK, 0, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return -1;
    for (int i = 0; i < n; ++i)
        SendMessageA(g_editor, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(bytes[i])), lParam);
    return -1;
}

int ZWndEdit::OnImeChar(DWORD, DWORD) { return 0; }

// Only the holder shows a selection, because only its selection lives in the editor.
void ZWndEdit::DrawWndItem(RECT*) {
    if (IsHide() || !m_pGraph) return;
    const bool holder = IsHolder() && GetSharedEditor();
    if (holder) {
        char text[256] = {};
        GetWindowTextA(g_editor, text, sizeof text);
        wndwidget::CopyText(m_szText, sizeof m_szText, text);
        DWORD start = 0, end = 0;
        SendMessageA(g_editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const LONG len = static_cast<LONG>(std::strlen(m_szText));
        m_nSelStart = std::min(static_cast<LONG>(start), len);
        m_nSelEnd = std::min(static_cast<LONG>(end), len);
    } else {
        m_nSelStart = m_nSelEnd = 0;
    }
    ZSprite* screen = m_pGraph->GetBackScreen();
    const LONG width = GetWidth();
    LONG caretX = 0;
    if (m_szText[0] && m_pFont) {
        if ((m_dwState & ZWNDEDIT_IMAGE) && m_pImage) {
            if (m_dwState & ZWNDEDIT_KEYED)
                m_pImage->Draw_ck(m_rect.left, m_rect.top);
            else
                m_pImage->Draw(m_rect.left, m_rect.top);
        }
        // What is shown: the text, or one '*' per character.
        std::string shown = m_szText;
        LONG selStart = m_nSelStart, selEnd = m_nSelEnd;
        if (m_dwState & ZWNDEDIT_PASSWORD) {
            // Password boxes show one '*' per character, so the byte selection is turned into
            // character counts to match.
            shown.assign(static_cast<size_t>(CharsBefore(m_szText, static_cast<LONG>(std::strlen(m_szText)))), '*');
            selStart = CharsBefore(m_szText, selStart);
            selEnd = CharsBefore(m_szText, selEnd);
        }
        const char* s = shown.c_str();
        const LONG len = static_cast<LONG>(shown.size());
        if (m_pFont->GetStringWidth(s) <= width) {
            m_nFirst = 0;
        } else {
            // The start is the smallest of the font's GetStringBegin for the box width, the
            // selection start and the old offset, so the start of the selection stays in view. The
            // loop below then moves forward only as far as the caret needs.
            m_nFirst = std::min({static_cast<LONG>(m_pFont->GetStringBegin(s, width)), selStart,
                                 std::clamp(m_nFirst, LONG(0), len)});
            m_nFirst = CharStart(s, m_nFirst);
            // Scroll forward, a character at a time, until the caret fits.
            while (m_nFirst < selEnd &&
                   m_pFont->GetStringWidth(s + m_nFirst, static_cast<unsigned>(selEnd - m_nFirst)) > width) {
                unsigned int code = 0;
                const int n = ZFont::NextChar(s, static_cast<size_t>(m_nFirst), code);
                if (n == 0) break;
                m_nFirst += n;
            }
        }
        // Pixel offset of an index from the first shown byte, clamped to the box width; indexes at
        // or before m_nFirst give 0.
        auto xOf = [&](LONG index) {
            if (index <= m_nFirst) return LONG(0);
            return std::clamp(static_cast<LONG>(m_pFont->GetStringWidth(s + m_nFirst,
                                                                       static_cast<unsigned>(index - m_nFirst))),
                              LONG(0), width);
        };
        caretX = xOf(selEnd);
        if (selStart != selEnd)
            screen->Clear(RECT{m_rect.left + xOf(selStart), m_rect.top, m_rect.left + caretX, m_rect.bottom},
                          m_dwColor[2]);
        screen->Printf(m_pFont, m_rect.left, m_rect.top + 1, m_dwColor[1], m_rect.right, "%s", s + m_nFirst);
    }
    // The caret is drawn one pixel left of caretX, and only while it blinks on in an editable
    // holder.
    if (holder && m_dwBlink && !IsDisable() && !(m_dwState & ZWNDEDIT_READONLY))
        screen->Line(m_rect.left + caretX - 1, m_rect.top, m_rect.left + caretX - 1, m_rect.bottom, m_dwColor[1]);
    DrawChildren();
}
