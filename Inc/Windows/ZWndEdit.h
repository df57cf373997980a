// ZWndEdit: a single-line text box. The editing itself (caret keys,
// Backspace, selection, clipboard) is done by one process-wide hidden
// 8-bit "EDIT" window, which the box that has the keyboard focus borrows:
// on focus the box hands it its text (GBK, at most 255 bytes) and
// selection, and reads them back each time it is drawn. The shared editor
// has no parent window and is made again when it has gone.
//
// The toolkit's windows are wide, so characters arrive as UTF-16; each is
// passed on as its code page 936 bytes, lead byte first (characters GBK
// cannot represent are dropped). TAB posts WM_COMMAND (own id, 1) and
// Enter WM_COMMAND (destination id, 0) to the parent window.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#endif

constexpr DWORD ZWNDEDIT_KEYED = 0x1;
constexpr DWORD ZWNDEDIT_IMAGE = 0x8;
constexpr DWORD ZWNDEDIT_READONLY = 0x400;
constexpr DWORD ZWNDEDIT_PASSWORD = 0x800;

class OSTREL_API ZWndEdit : public OstrelWnd {
public:
    ZWndEdit() = default;
    ~ZWndEdit() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    // 0x80004005 with "ZWndEdit::Create create EDIT controls fail" when the
    // shared editor cannot be made, or when the box's window cannot.
    LONG Create(const char* text, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    LONG Create(const char* text, DWORD style, int x, int y, int w, int h, HWND parent, UINT id);

    const char* GetText() const { return m_szText; }
    // Cut to 255 bytes on a character boundary.
    void SetText(const char* text);
    void ClearText() { SetText(""); }
    void LimitText(int n) { m_nLimit = n > 1 ? (n - 1 > 255 ? 255 : n - 1) : 0; }
    void SetColor(DWORD c1, DWORD text, DWORD selection, DWORD c4) {
        m_dwColor[0] = c1;
        m_dwColor[1] = text;
        m_dwColor[2] = selection;
        m_dwColor[3] = c4;
    }
    void SetDstWndID(UINT id) { m_nDstID = id; }
    LONG GetDefaultHeight() const;
    void SetSprite(ZSprite* sprite);
    LONG LoadBitmapW(const char* file, bool key, LONG kx, LONG ky);
    void Active(LONG x);
    LONG GetSelStart() const { return m_nSelStart; }
    LONG GetSelEnd() const { return m_nSelEnd; }
    LONG GetFirstShown() const { return m_nFirst; }
    bool IsHolder() const;
    void Release();

    // The shared editor's window, or null before the first box.
    static HWND GetSharedEditor();

    void DrawWndItem(RECT* rect) override;

    int OnSetFoucs(DWORD wParam, DWORD lParam);
    int OnLButtonClk(DWORD wParam, DWORD lParam);
    int OnLButtonDblClk(DWORD wParam, DWORD lParam);
    int OnTimer(DWORD wParam, DWORD lParam);
    int OnChar(DWORD wParam, DWORD lParam);
    int OnKeyDown(DWORD wParam, DWORD lParam);
    int OnImeChar(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);

private:
    template <class Parent>
    LONG CreateAny(const char* text, DWORD style, int x, int y, int w, int h, Parent parent, UINT id);
    LONG IndexAt(LONG x);
    void PushSelection();
    bool Blocked() const { return IsHide() || IsDisable() || (m_dwState & ZWNDEDIT_READONLY); }

    DWORD m_dwBlink = 0;
    LONG m_nSelStart = 0;
    LONG m_nSelEnd = 0;
    LONG m_nFirst = 0;
    LONG m_nAnchor = 0;
    char m_szText[256] = {};
    LONG m_nLimit = 255;
    DWORD m_dwColor[4] = {0xFFFFFFFF, 0, 0xF7F7F7F7, 0};
    ZSprite* m_pImage = nullptr;
    UINT m_nDstID = 0;
};
