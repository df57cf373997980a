// The kit's skinned message box.
#include "controls/CODBBMsg.h"

#include "controls/KitResources.h"

#include "platform/CodePage.h"
#include "platform/User.h"

#include <algorithm>
#include <string>

namespace COD {

IMPLEMENT_DYNAMIC(CODBBMsg, CODDialog)

namespace {

// A null parent falls back to the thread's active window, or null when there is none.
CWnd* OwnerOrActive(CWnd* parent) {
    if (parent) return parent;
    HWND active = ::GetActiveWindow();
    return active ? CWnd::FromHandle(active) : nullptr;
}

// Runs while the base-class argument is evaluated, so the kit's resources are registered before
// CODDialog is constructed.
const char* RegisteredSkin() {
    RegisterKitResources();
    return "common\\default.ini";
}

}  // namespace

// The countdown is clamped to 0..65535 seconds, and a null text becomes empty.
CODBBMsg::CODBBMsg(const char* text, const char* caption, int seconds, _BBMSG_BTN buttons,
                   _BBMSG_DEFAULT_BTN defaultButton, DWORD theme, CWnd* parent)
    : CODDialog(RegisteredSkin(), caption, kTemplateMessageBox, OwnerOrActive(parent), theme),
      m_text(text ? text : ""),
      m_nSeconds(std::clamp(seconds, 0, 0xFFFF)),
      m_buttons(buttons),
      m_default(defaultButton) {}

CODBBMsg::~CODBBMsg() {
    if (m_hWnd) DestroyWindow();
}

// "ab\ncd" gives 2 lines: the first line is 2 bytes, then the count restarts at 1 for the line
// feed and reaches 3, so longest is 3. Empty text gives 1 line, longest 0.
CODBBMsg::TextExtent CODBBMsg::MeasureText(const std::string& text) {
    TextExtent extent{1, 0};
    int current = 0;
    for (char c : text) {
        if (c == '\n') {
            ++extent.lines;
            extent.longest = std::max(extent.longest, current);
            current = 1;
        } else {
            ++current;
        }
    }
    extent.longest = std::max(extent.longest, current);
    return extent;
}

std::string CODBBMsg::FormatText() const {
    // While counting, two spaces and the seconds left are appended, e.g. "Saved  5".
    if (m_counting) return m_text + "  " + std::to_string(m_nSeconds);
    return m_text;
}

int CODBBMsg::CreateContent() {
    char path[255] = {};
    // The button image path comes from the skin's GeneralInfo section; when it is missing or
    // empty, -1 is returned and WM_CREATE fails.
    if (m_ini.GetProfileStringW("GeneralInfo", "ButtondefaultPath", path, sizeof path) <= 0 || !path[0]) return -1;
    constexpr DWORD kKey = 0xFF00FF;
    if (!m_btnOK.LoadButton(path, 0, 0, this, kIdMessageOk, 0, kKey)) return -1;
    // Captions are converted to code page 936, like every text of the box.
    m_btnOK.SetBtnText(platform::Utf8ToGbk("确定").c_str());
    // OK is the default unless there are two buttons and Cancel is chosen as the default.
    SetDefaultButton(kIdMessageOk);
    if (m_buttons == BBMSG_BTN_OKCANCEL) {
        if (!m_btnCancel.LoadButton(path, 0, 0, this, kIdMessageCancel, 0, kKey)) return -1;
        m_btnCancel.SetBtnText(platform::Utf8ToGbk("取消").c_str());
        if (m_default == BBMSG_DEFAULT_CANCEL) {
            m_btnCancel.SetSelected(1);
            SetDefaultButton(kIdMessageCancel);
        } else {
            m_btnOK.SetSelected(1);
        }
    } else {
        m_btnOK.SetSelected(1);
    }
    // The font and icon are loaded only for a non-empty text; an icon that fails to load fails
    // creation.
    if (!m_text.empty()) {
        m_textFont.CreateFontW();
        if (!m_bmpIcon.Init("common\\info.bmp", 0)) return -1;
    }
    const TextExtent extent = MeasureText(m_text);
    const int iconW = m_bmpIcon.GetBitmapW();
    // About 6 pixels per byte and 12 per line, starting 40 pixels past the icon width: with iconW
    // 32 and "ab\ncd", the text rect is (72, 50, 90, 74) and the window is 120 x 124.
    m_rcText = CRect(iconW + 40, 50, iconW + 40 + extent.longest * 6, 50 + extent.lines * 12);
    MoveWindow(0, 0, m_rcText.Width() + iconW + 70, m_rcText.Height() + 100);
    if (m_nSeconds > 0) {
        m_counting = true;
        // Fires once a second; WM_TIMER counts down and ends the box.
        SetTimer(kMessageCountdownTimer, 1000);
    }
    return 0;
}

int CODBBMsg::DefaultAnswer() const {
    // IDCANCEL only when there are two buttons and Cancel is the default; every other case answers
    // IDOK.
    return m_buttons == BBMSG_BTN_OKCANCEL && m_default == BBMSG_DEFAULT_CANCEL ? IDCANCEL : IDOK;
}

int CODBBMsg::AnswerUnseen() const {
    const int answer = DefaultAnswer();
    platform::SayBoxAnswered(platform::GbkToUtf8(GetCaption()), platform::GbkToUtf8(m_text), answer);
    return answer;
}

INT_PTR CODBBMsg::DoModal() {
    // The box is never created in this case; m_modalRun is set only around the real modal loop, so
    // WM_CREATE and WM_NULL can tell.
    if (platform::BoxesGoUnanswered()) return AnswerUnseen();
    m_modalRun = true;
    const INT_PTR answer = CODDialog::DoModal();
    m_modalRun = false;
    return answer;
}

void CODBBMsg::PlaceButtons() {
    RECT window{};
    GetWindowRect(&window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    // Nothing is placed until the OK button's window exists.
    if (!m_btnOK.m_hWnd) return;
    const int bw = m_btnOK.GetWidth(), bh = m_btnOK.GetHeight();
    if (m_btnCancel.m_hWnd) {
        // Two buttons are set 10 pixels to each side of the centre and 10 above the bottom; with w
        // = 200 and bw = 60, OK is at x 30 and Cancel at x 110.
        m_btnOK.SetPlace(w / 2 - 10 - bw, h - bh - 10);
        m_btnCancel.SetPlace(w / 2 + 10, h - m_btnCancel.GetHeight() - 10);
    } else {
        m_btnOK.SetPlace((w - bw) / 2, h - bh - 10);
    }
}

LRESULT CODBBMsg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The base creates the dialog first; its failure aborts creation before any watching
        // starts.
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        if (m_modalRun) platform::WatchBoxAnswerers(m_hWnd, true);
        return CreateContent();
    case WM_DESTROY:
        platform::WatchBoxAnswerers(m_hWnd, false);
        break;
    case WM_NULL:
        // The input script that could have answered the box has ended.
        if (m_modalRun && platform::BoxesGoUnanswered()) {
            EndDialog(AnswerUnseen());
            return 0;
        }
        break;
    case WM_PAINT: {
        CPaintDC dc(this);
        if (m_bmpIcon.IsValidate()) {
            const int iconW = m_bmpIcon.GetBitmapW(), iconH = m_bmpIcon.GetBitmapH();
            // The icon goes 10 pixels left of the text, centred on the text's height.
            m_bmpIcon.Draw(&dc, m_rcText.left - 10 - iconW, m_rcText.top + (m_rcText.Height() - iconH) / 2);
        }
        const std::string text = FormatText();
        if (!text.empty()) {
            CRect rect = m_rcText;
            m_textFont.DrawTextA(&dc, text.c_str(), rect, DT_WORDBREAK | DT_NOCLIP, 0);
        }
        return 0;
    }
    case WM_SIZE: {
        // The base resizes first, then the buttons follow the new window size.
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        PlaceButtons();
        return result;
    }
    case WM_TIMER:
        if (wParam == kMessageCountdownTimer) {
            // Counts down and repaints so the text shows the new number; at zero it stops the
            // timer and ends the box with the default answer.
            if (m_nSeconds > 0) --m_nSeconds;
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            if (m_nSeconds == 0) {
                KillTimer(kMessageCountdownTimer);
                m_counting = false;
                EndDialog(DefaultAnswer());
            }
            return 0;
        }
        break;
    case WM_COMMAND:
        // Each button id is routed to the base's OK or Cancel ending.
        if (LOWORD(wParam) == kIdMessageOk) {
            CDialog::OnOK();
            return 0;
        }
        if (LOWORD(wParam) == kIdMessageCancel) {
            CDialog::OnCancel();
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

int BBMessage(const char* text, const char* caption, DWORD theme, int seconds, _BBMSG_BTN buttons,
              _BBMSG_DEFAULT_BTN defaultButton) {
    // A null parent makes the owner the active window; the modal answer is returned as it comes.
    CODBBMsg box(text, caption, seconds, buttons, defaultButton, theme, nullptr);
    return int(box.DoModal());
}

}  // namespace COD
