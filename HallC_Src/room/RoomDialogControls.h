// What the room's dialogs (preferences, seat search, table password, queue
// box) share: their skinned buttons and edit boxes, and how an OK-like or
// cancel click ends them.
#pragma once

#include "HallText.h"

#include "controls/CODButton.h"
#include "controls/CODEditBox.h"
#include "platform/classlib/ClassLib.h"

namespace roomdialogs {

// The buttons' and pictures' colour key (magenta) and the labels' colour.
constexpr DWORD kKey = 0xFF00FF;
constexpr COLORREF kBlack = 0x000000;

// A bordered edit box of the dialog's theme; `style` adds to the usual ones.
inline bool MakeEdit(COD::CODEditBox& box, DWORD style, const CRect& rect, CWnd* parent, UINT id, DWORD theme) {
    if (!box.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | style,
                      rect, parent, id))
        return false;
    box.SetThemeColor(theme);
    return true;
}

// A "common\button.bmp" button at (x, y) with its text (UTF-8).
inline bool MakeButton(COD::CODNormalButton& button, const char* text, int x, int y, CWnd* parent, UINT id,
                       DWORD theme) {
    if (!button.LoadButton("common\\button.bmp", x, y, parent, id, theme, kKey, 1)) return false;
    button.SetBtnText(HallGbk(text));
    return true;
}

// A click on a dialog's OK-like button runs `ok`; its cancel button ends it
// as cancelled. False for any other message.
template <class Ok>
bool OkOrCancel(CDialog* dialog, WPARAM wParam, UINT okId, UINT cancelId, Ok ok) {
    if (HIWORD(wParam) != BN_CLICKED) return false;
    if (LOWORD(wParam) == okId) {
        ok();
        return true;
    }
    if (LOWORD(wParam) == cancelId) {
        dialog->EndDialog(IDCANCEL);
        return true;
    }
    return false;
}

}  // namespace roomdialogs
