/*
 * Implements the loudspeaker dialog. The edit box drops pasting, the context menu and line breaks.
 * The dialog builds its controls and redraws the bytes-left counter on every edit change. On send
 * it checks the line's length and angle brackets, then keeps the text for GetBugleMessage and ends
 * with OK.
 */
#include "DlgPropBugle.h"

using roomservice::Gbk;
using roomservice::GbkPrintf;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {
// The dialog's client size. kWidth also bounds the wrapped note and is passed to DrawTexts.
constexpr int kWidth = 319, kHeight = 232;
}

LRESULT BugleEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
    case WM_PASTE:
        return 0;
    case WM_KEYDOWN:
        // Ctrl+V as a key press. The high bit of GetKeyState is set while Ctrl is held down.
        if (wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000)) return 0;
        break;
    case WM_CHAR:
        // Ctrl+V, and Enter, which sends the line instead of breaking it.
        if (wParam == 0x16 || wParam == '\r' || wParam == '\n') return 0;
        break;
    default:
        break;
    }
    return ServiceEdit::WindowProc(message, wParam, lParam);
}

DlgPropBugle::DlgPropBugle(uint32 owned, CWnd* parent, DWORD theme)
    : RoomServiceDialog("道具-金喇叭", parent, theme), m_owned(owned) {}

DlgPropBugle::~DlgPropBugle() {
    if (m_hWnd) DestroyWindow();
}

std::string DlgPropBugle::LengthRefusal() { return GbkPrintf("字数请控制在[1-%u]字节内!", unsigned(kMaxBytes)); }

size_t DlgPropBugle::GetTypedBytes() const { return m_box.m_hWnd ? m_box.GetText().size() : 0; }

int DlgPropBugle::CreateControls() {
    if (!LoadButton(m_btnSend, "common\\button.bmp", 216, 192, kIdSend, "发送", true)) return -1;
    // The box caps input at kMaxBytes. OnSend still checks the length, so an over-long line is
    // refused whatever way it reached the box.
    if (!CreateEdit(m_box, CRect(14, 82, 305, 160), kIdMessage, ServiceEdit::Accept::Text, kMaxBytes,
                    ES_MULTILINE | ES_AUTOVSCROLL, true))
        return -1;
    m_box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    m_picture.Init("hall\\room\\prop\\btn_speaker.bmp", 0);
    Resize(kWidth, kHeight);
    SetDefaultButton(kIdSend);
    return 0;
}

void DlgPropBugle::OnSend() {
    const std::string text = m_box.GetText();
    // Lines of 1 to kMaxBytes bytes pass. An empty line and a line of kMaxBytes+1 bytes get the
    // same range message, and focus goes back to the box.
    if (text.empty() || text.size() > kMaxBytes) {
        TellGbk(LengthRefusal());
        m_box.SetFocus();
        return;
    }
    // Refused only when both brackets occur: a line holding '<' alone passes. Focus is not moved
    // here.
    if (text.find('<') != std::string::npos && text.find('>') != std::string::npos) {
        Tell("您的发言中带有非法字符'<>'！无法发送！");
        return;
    }
    // Stored before EndWith, so GetBugleMessage holds the line once the modal run returns IDOK.
    m_message = text;
    EndWith(IDOK);
}

std::vector<PaintedText> DlgPropBugle::PaintedTexts() const {
    // Bytes still free, e.g. kMaxBytes minus 20 after 20 bytes are typed. It is signed, so an
    // over-long box shows a negative count instead of wrapping.
    const int left = int(kMaxBytes) - int(GetTypedBytes());
    PaintedText note{Gbk("注：金喇叭消息将在房间及房间的所有游戏桌上以醒目的方式显示出来"), 14, 164, 0,
                     RGB(120, 120, 120), TextFont::Default};
    note.wrapRight = kWidth - 14;
    return {{GbkPrintf("您目前拥有的【金喇叭】数量：%u", m_owned), 14, 40, 0, RGB(0, 0, 0), TextFont::Default},
            {GbkPrintf("您还可以输入%d个字符", left), 14, 62, 0, RGB(0, 0, 0), TextFont::Default},
            note};
}

BOOL DlgPropBugle::InitStep() {
    m_box.SetFocus();
    // Focus goes to the message box by hand, and FALSE is returned with it.
    return FALSE;
}

void DlgPropBugle::Paint(CDC& dc) {
    if (m_picture.IsValidate()) m_picture.Draw(&dc, 255, 30);
    DrawTexts(dc, PaintedTexts(), kWidth);
}

bool DlgPropBugle::OnCommandId(UINT id, UINT code) {
    if (id == kIdMessage && code == EN_CHANGE) {
        // Only the counter line, painted at y 62, is invalidated on each change, not the whole
        // dialog.
        const CRect counter(14, 60, 250, 80);
        InvalidateRect(&counter);
        return true;
    }
    // Any other id or notification returns false and is left to the base dialog.
    if (id != kIdSend || code != BN_CLICKED) return false;
    OnSend();
    return true;
}
