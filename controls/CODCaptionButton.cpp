// The kit's strip buttons for captions and message boxes.
#include "controls/CODCaptionButton.h"

#include "platform/CodePage.h"

namespace COD {

CODCaptionButton::~CODCaptionButton() {
    if (m_hWnd) DestroyWindow();
}

int CODCaptionButton::LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key) {
    if (!stripPath || !*stripPath || !parent) return 0;
    // An existing window keeps its id and parent: only the strip is reloaded, the button moved and
    // repainted, so calling this again changes the skin without making a second window.
    if (m_hWnd) {
        if (!LoadBitmapW(stripPath, theme, key)) return 0;
        SetPlace(x, y);
        Invalidate();
        return 1;
    }
    return CODNormalButton::LoadButton(stripPath, x, y, parent, id, theme, key, 1);
}

int CODCaptionButton::SetToolTipText(const char* text) {
    if (!text || !*text) return 0;
    m_tip = text;
    CToolTipCtrl* tip = GetToolTip();
    // With no tooltip control or no tool yet, the base class registers one; later calls land below
    // and only update that tool's text.
    if (!tip || tip->GetToolCount() == 0) return CODButton::SetToolTipText(text);
    // The tool is there: only its text changes (the maximise button swaps
    // between "最大化" and "向下还原").
    const std::u16string wide = platform::GbkToUtf16(text);
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = ::GetParent(m_hWnd);
    // TTM_UPDATETIPTEXTW finds the tool by hwnd and uId, so these must be the parent and this
    // button's handle for the text to change.
    info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    info.lpszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(wide.c_str()));
    tip->SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    return 1;
}

void CODCaptionButton::SetSelected(int selected) {
    CODNormalButton::SetSelected(selected);
    if (m_hWnd) Invalidate();
}

void CODCaptionButton::RenderTheme(DWORD theme) {
    GetStrip().RenderTheme(theme);
    if (m_hWnd) Invalidate();
}

int CODCaptionButton::CurrentCell() const {
    // Without a window the button counts as enabled and unpressed, so the cell rests on hover and
    // selection alone; e.g. selected and not hovered gives cell 3.
    const bool disabled = m_hWnd && !IsWindowEnabled();
    const bool pressed = m_hWnd && (GetState() & BST_PUSHED) != 0;
    return NormalButtonCell(disabled, pressed, IsHover() != 0, GetSelected() != 0);
}

}  // namespace COD
