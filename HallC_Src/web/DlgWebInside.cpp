#include "DlgWebInside.h"

#include "HallConfig.h"
#include "HallFormat.h"
#include "HallText.h"

#include "controls/KitResources.h"


namespace {

constexpr DWORD kKey = 0xFF00FF;

}  // namespace

// ---- DlgClose -----------------------------------------------------------------

DlgClose::DlgClose(CWnd* parent, DWORD theme, const char* url)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk(":::关闭"), COD::kTemplateEmptyPopup, parent, theme), m_url(url ? url : "") {}

DlgClose::~DlgClose() {
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgClose::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        m_font.CreateFontW();
        const int top = GetTitleBitmap().GetBitmapH() + 12;
        if (!m_pane.Create(this, kIdPane, CRect(12, top, 12 + 277, top + 278), true, u"WebLuckyDraw")) return -1;
        m_pane.Navigate(m_url);
        const struct {
            UINT id;
            int x;
            const char* text;
            int visible;
        } buttons[4] = {{kIdCloseHall, 30, "关闭大厅", 1},
                        {kIdCloseRoom, 90, "关闭房间", 0},
                        {kIdSwitchAccount, 118, "切换帐号", 1},
                        {kIdCancel, 210, "取  消", 1}};
        for (int i = 0; i < 4; ++i) {
            if (!m_buttons[i].LoadButton("common\\button.bmp", buttons[i].x, 340, this, buttons[i].id, GetThemeColor(),
                                         kKey, buttons[i].visible))
                return -1;
            m_buttons[i].SetBtnText(HallGbk(buttons[i].text));
        }
        FitWindow(this, 300, 380);
        SetDefaultButton(kIdCancel);
        return 0;
    }
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_font.DrawTextW(&dc, HallGbk("请选择您要做的操作？"), 96, 320, 0);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case kIdCloseHall: m_option = CLOSE_HALL; EndDialog(IDOK); return 0;
        case kIdCloseRoom: m_option = CLOSE_ROOM; EndDialog(IDOK); return 0;
        case kIdSwitchAccount: m_option = SWITCH_ACCOUNT; EndDialog(IDOK); return 0;
        case kIdCancel: EndDialog(IDCANCEL); return 0;
        default: break;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

// ---- DlgBossKey ---------------------------------------------------------------

LRESULT BossKeyEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        char16_t c = char16_t(wParam);
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z') return 0;
        const char16_t text[2] = {c, 0};
        SetWindowText(reinterpret_cast<LPCWSTR>(text));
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
        if (m_key) {
            const char16_t text[2] = {m_key, 0};
            m_edit.SetWindowText(reinterpret_cast<LPCWSTR>(text));
        }
        CenterWindow();
        m_edit.SetFocus();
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
            if (key.size() == 1) {
                m_key = key[0];
                EndDialog(IDOK);
            }
            return 0;
        }
        if (LOWORD(wParam) == kIdCancel) {
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

// ---- DlgWebInside -------------------------------------------------------------

DlgWebInside::DlgWebInside(const char* caption, CWnd* parent, const RECT& page, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), caption ? caption : "", COD::kTemplateEmptyPopup, parent, theme), m_page(page) {}

DlgWebInside::~DlgWebInside() {
    if (m_hWnd) DestroyWindow();
}

bool DlgWebInside::Create(CWnd* parent) {
    m_modeless = true;
    return CDialog::Create(COD::kTemplateEmptyPopup, parent) != FALSE;
}

void DlgWebInside::Navigate(const char* url) {
    if (!url) return;
    if (m_pane.GetSafeHwnd())
        m_pane.Navigate(url);
    else
        m_pending = url;
}

void DlgWebInside::OnCancel() {
    if (m_modeless)
        ShowWindow(SW_HIDE);
    else
        CDialog::OnCancel();
}

LRESULT DlgWebInside::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        const int title = GetTitleBitmap().GetBitmapH();
        const int w = m_page.Width(), h = m_page.Height();
        if (!m_pane.Create(this, kIdPane, CRect(12, title + 12, 12 + w, title + 12 + h), true, u"WebInside")) return -1;
        FitWindow(this, w + 24, h + 24 + title);
        CenterWindow();
        if (!m_pending.empty()) {
            m_pane.Navigate(m_pending);
            m_pending.clear();
        }
        return 0;
    }
    case WM_NOTIFY: {
        const std::string url = m_pane.EventAddress(reinterpret_cast<const NMHDR*>(lParam), DISPID_NAVIGATECOMPLETE2);
        if (!url.empty()) {
            if (url.find("FormClose.aspx") != std::string::npos) OnCancel();
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

// ---- DlgAbout -----------------------------------------------------------------

DlgAbout::DlgAbout(CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("关于..."), COD::kTemplateEmptyPopup, parent, theme) {}

DlgAbout::~DlgAbout() {
    if (m_hWnd) DestroyWindow();
}

std::string DlgAbout::Line(int index) {
    const HallConfig* config = GetHallConfig();
    switch (index) {
    case 0: return std::string(config->szSoftName[0] ? config->szSoftName : "Kestova Hall") + HallGbk(" 游戏大厅");
    case 1: return std::string(HallGbk("版本: ")) + std::to_string(config->nSoftVer);
    case 2: return config->szCopyRight;
    case 3: return std::string(HallGbk("保留所有权利。"));
    default: return {};
    }
}

LRESULT DlgAbout::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        m_font.CreateFontW();
        if (!m_picture.Init("common\\adver.bmp", 0xFFFFFFFF)) return -1;
        FitWindow(this, 322, 208);
        return 0;
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_picture.Draw(&dc, (322 - m_picture.GetBitmapW()) / 2, 40);
        const int ys[4] = {121, 136, 158, 172};
        for (int i = 0; i < 4; ++i) m_font.DrawTextW(&dc, Line(i).c_str(), 20, UINT(ys[i]), RGB(70, 70, 70));
        return 0;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
