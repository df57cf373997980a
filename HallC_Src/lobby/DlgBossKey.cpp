/*
 * Asks for the boss key's letter in a skinned dialog with OK and Cancel buttons and a one-letter
 * edit. The edit's own character handling keeps at most one capital letter in it. OK copies that
 * letter into m_key and ends the dialog, and the caller reads it with GetBossKey after DoModal.
 */
#include "DlgBossKey.h"

#include "HallFormat.h"
#include "HallText.h"

#include "controls/KitResources.h"

#include <string>

namespace {

// The buttons' pictures are keyed on magenta.
constexpr DWORD kKey = 0xFF00FF;

}  // namespace

LRESULT BossKeyEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        // Typing q shows Q; backspace and digits fall outside A to Z and are swallowed, so the
        // letter can be replaced but not erased by typing.
        char16_t c = char16_t(wParam);
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z') return 0;
        const char16_t text[2] = {c, 0};
        SetWindowText(reinterpret_cast<LPCWSTR>(text));
        // Puts the caret after the letter.
        SetSel(1, 1, TRUE);
        return 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

DlgBossKey::DlgBossKey(char16_t current, CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("设置老板键"), COD::kTemplateEmptyPopup, parent, theme), m_key(current) {}

DlgBossKey::~DlgBossKey() {
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgBossKey::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        m_font.CreateFontW();
        if (!m_ok.LoadButton("common\\button.bmp", 70, 110, this, kIdOk, GetThemeColor(), kKey, 1)) return -1;
        m_ok.SetBtnText(HallGbk("确定"));
        if (!m_cancel.LoadButton("common\\button.bmp", 165, 110, this, kIdCancel, GetThemeColor(), kKey, 1)) return -1;
        m_cancel.SetBtnText(HallGbk("取消"));
        if (!m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_CENTER, CRect(144, 44, 184, 60), this, kIdKey)) return -1;
        FitWindow(this, 280, 155);
        SetDefaultButton(kIdOk);
        return 0;
    }
    case WM_INITDIALOG: {
        CODDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        // A current key of 0 leaves the edit empty.
        if (m_key) {
            const char16_t text[2] = {m_key, 0};
            m_edit.SetWindowText(reinterpret_cast<LPCWSTR>(text));
        }
        CenterWindow();
        m_edit.SetFocus();
        // FALSE because the focus was just set to the edit here.
        return FALSE;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_font.DrawTextW(&dc, HallGbk("老板键: Alt + "), 44, 48, 0);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == kIdOk) {
            CString text;
            m_edit.GetWindowText(text);
            const std::u16string key = text.GetString();
            // Only exactly one character is taken; an empty edit leaves the dialog open and m_key
            // unchanged.
            if (key.size() == 1) {
                m_key = key[0];
                EndDialog(IDOK);
            }
            return 0;
        }
        if (LOWORD(wParam) == kIdCancel) {
            // Cancel keeps m_key as it came in.
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
