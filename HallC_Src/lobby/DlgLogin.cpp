// The login dialog, its on-screen keyboard and the login-failure box.
#include "DlgLogin.h"

#include "DlgRegister.h"
#include "HallConfig.h"
#include "HallFormat.h"
#include "WebClosingAddress.h"

#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Handles.h"
#include "platform/Secret.h"
#include "platform/Shell.h"

#include <cstring>
#include <unistd.h>

namespace {

// Key colour passed with each button and tab bitmap this file loads from the skin; the keyboard
// bitmaps and the info icon pass their own values instead.
constexpr DWORD kKey = 0xFF00FF;
// Client size given to FitWindow; only the height changes, by 112 (290 to 402) when the proxy
// panel opens, which is what brings the proxy controls at y 290 to 370 into view.
constexpr int kWidth = 340;
constexpr int kHeight = 290;
constexpr int kHeightWithProxy = 402;

// Called inside the base-class initializer of DlgLogin, so the kit's resources are registered
// before the CODDialog constructor reads this skin file; the constructor body would run too late.
const char* LoginSkin() {
    COD::RegisterKitResources();
    return "login\\login.ini";
}

// Every Chinese literal here is written as UTF-8 and turned into GBK before it reaches the kit's
// ANSI drawing and caption calls.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The keyboard's table: cell = column + 15 x row.
const char kSoftKeys[76] =
    "~!@#$%^&*()_+  "
    "`1234567890-=  "
    "uvwxyzabcd{}[] "
    "efghijklm:\";'  "
    "nopqrst<>,.|?/ ";

}  // namespace

// Maps a grid cell to its action. Cells 13 and 14 together form the delete key, and cells 44, 58
// and 59 form the login key, so a wide key answers for each cell it covers. For example, cell 16
// is row 1, column 1, and types '1'.
SoftKey SoftKeyAt(int cell) {
    // Out-of-range cells, including the -1 used for "no key", do nothing, so callers may pass an
    // unchecked index.
    if (cell < 0 || cell >= kSoftKeyColumns * kSoftKeyRows) return {SoftKey::Nothing, 0};
    if (cell == 13 || cell == 14) return {SoftKey::Delete, 0};
    if (cell == 28 || cell == 29) return {SoftKey::Nothing, 0};
    if (cell == 44 || cell == 58 || cell == 59) return {SoftKey::Login, 0};
    // Cell 74 is the table's character 0, which would type nothing visible.
    if (cell == 74) return {SoftKey::Nothing, 0};
    // Any remaining cell types its table character, spaces included, so the spare cells of rows 3
    // and 4 type a space.
    return {SoftKey::Type, kSoftKeys[cell]};
}

// The delete, blank and login keys get one fixed rectangle each in the bitmap's right-hand column,
// so the whole key lights up, not one cell of it. Other cells get a square at their column and
// row.
CRect SoftKeyHighlight(int cell) {
    if (cell == 13 || cell == 14) return CRect(247, 0, 285, 19);
    if (cell == 28 || cell == 29) return CRect(247, 19, 285, 38);
    if (cell == 44 || cell == 58 || cell == 59) return CRect(247, 57, 285, 76);
    // Cell -1, or any cell outside the grid, gives an empty rectangle; the keyboard uses that to
    // mean nothing is lit.
    if (cell < 0 || cell >= kSoftKeyColumns * kSoftKeyRows) return CRect();
    // For example, cell 16 gives a square whose corner is one cell right and one cell down from
    // the origin.
    const int x = (cell % kSoftKeyColumns) * kSoftKeyCell, y = (cell / kSoftKeyColumns) * kSoftKeyCell;
    return CRect(x, y, x + kSoftKeyCell, y + kSoftKeyCell);
}

// ---- TokenEditBox -------------------------------------------------------------

LRESULT TokenEditBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base runs first, so the text length read below already includes the change this message
    // made.
    const LRESULT result = COD::CODEditBox::WindowProc(message, wParam, lParam);
    if (message == WM_SETTEXT || message == WM_CHAR || message == WM_KEYDOWN || message == EM_REPLACESEL ||
        message == WM_CLEAR || message == WM_CUT || message == WM_PASTE) {
        // Repaints only when the box moves between empty and non-empty, not on every keystroke.
        const bool empty = GetWindowTextLength() == 0;
        if (empty != m_empty) {
            m_empty = empty;
            Invalidate();
        }
    } else if (message == WM_PAINT && m_empty) {
        // The base has already handled WM_PAINT, so the cue is drawn through a client DC over the
        // finished box rather than through a second paint DC.
        CClientDC dc(this);
        CRect client;
        CWnd::GetClientRect(&client);
        // Converted once and kept for every later paint.
        static const std::u16string cue = platform::Utf8ToUtf16("<仅限密宝用户输入动态密码>");
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
        // A box that has no font of its own draws the cue in the stock GUI font.
        if (!font) font = ::GetStockObject(DEFAULT_GUI_FONT);
        const platform::SelectedObject selected(dc.m_hDC, font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(0x737373);
        CRect text(client.left + 4, client.top + 3, client.right, client.bottom);
        ::DrawTextW(dc.m_hDC, cue.c_str(), int(cue.size()), &text, DT_SINGLELINE | DT_NOPREFIX);
    }
    // The base's result is returned unchanged for every message, including the ones the cue code
    // reacts to.
    return result;
}

// ---- DlgSoftKeyBoard ----------------------------------------------------------

DlgSoftKeyBoard::DlgSoftKeyBoard(DlgLogin* owner) : CDialog(COD::kTemplateEmptyPopup, owner), m_owner(owner) {}

// The keyboard is an owned popup, so its window is destroyed here if it still exists rather than
// being left to the owner.
DlgSoftKeyBoard::~DlgSoftKeyBoard() {
    if (m_hWnd) DestroyWindow();
}

bool DlgSoftKeyBoard::Create() {
    // Both the plain and the lit pictures must load before any window exists, so a failed load
    // leaves nothing to clean up; OnPasswordFocus then drops the object.
    if (!m_keys.Init("login\\keyboard.bmp", 0xFFFFFFFF) || !m_lit.Init("login\\keyboard1.bmp", 0xFFFFFFFF)) return false;
    m_font.CreateFontW();
    return CDialog::Create(COD::kTemplateEmptyPopup, m_owner) != FALSE;
}

// Puts the keyboard's bottom-left corner at the point. With the login dialog's bottom-right
// corner, it sits beside the dialog with the two bottoms lined up.
void DlgSoftKeyBoard::ShowAt(POINT point) {
    const int w = m_keys.GetBitmapW(), h = m_keys.GetBitmapH();
    // Positioning and showing without activation keep focus in the login dialog, so the password
    // box stays the focused control while keys are clicked.
    SetWindowPos(nullptr, point.x, point.y - h, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
}

LRESULT DlgSoftKeyBoard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Erasing is skipped because the key bitmap covers the whole client area; erasing first
        // would only cause flicker.
        return 1;
    case WM_PAINT: {
        CPaintDC dc(this);
        m_keys.Draw(&dc, 0, 0);
        // The lit picture is copied from the same spot it covers, because the source origin is the
        // highlight's own top-left corner.
        if (!m_highlight.IsRectEmpty()) m_lit.Draw(&dc, m_highlight, UINT(m_highlight.left), UINT(m_highlight.top), SRCCOPY);
        // The key labels over the pictures.
        constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        for (int cell = 0; cell < kSoftKeyColumns * kSoftKeyRows; ++cell) {
            const SoftKey key = SoftKeyAt(cell);
            // Only typing cells get a drawn label; the wide keys get theirs from the two fixed
            // rectangles below.
            if (key.kind != SoftKey::Type) continue;
            const char label[2] = {key.character, 0};
            CRect r = SoftKeyHighlight(cell);
            m_font.DrawTextA(&dc, label, r, kCentred, 0x202020);
        }
        CRect erase(247, 0, 285, 19), login(247, 57, 285, 76);
        m_font.DrawTextA(&dc, Gbk("删除").c_str(), erase, kCentred, 0x202020);
        m_font.DrawTextA(&dc, Gbk("登录").c_str(), login, kCentred, 0x202020);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Mouse-leave tracking is asked for once per entry; the flag is cleared on WM_MOUSELEAVE
        // so the next entry asks again.
        if (!m_tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&track);
            m_tracking = true;
        }
        // The coordinates go through short so that a negative position, seen during capture, stays
        // negative and fails the grid check.
        const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // While the pointer stays inside the lit rectangle, including across the cells of a wide
        // key, nothing is recomputed or redrawn.
        if (!m_highlight.PtInRect(at)) {
            const int column = at.x / kSoftKeyCell, row = at.y / kSoftKeyCell;
            m_index = (column >= 0 && column < kSoftKeyColumns && row >= 0 && row < kSoftKeyRows)
                          ? column + kSoftKeyColumns * row
                          : -1;
            m_highlight = SoftKeyHighlight(m_index);
            CRect redraw = m_highlight;
            // The margin is redrawn along with the new key, so a neighbouring key the pointer has
            // just left is repainted unlit.
            redraw.InflateRect(19, 38, 38, 19);
            RedrawWindow(&redraw, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        // Leaving the window clears the highlight and repaints the whole keyboard unlit.
        m_highlight.SetRectEmpty();
        m_tracking = false;
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        const int column = at.x / kSoftKeyCell, row = at.y / kSoftKeyCell;
        // A click outside the grid keeps the index from the last mouse move instead of resetting
        // it.
        if (column >= 0 && column < kSoftKeyColumns && row >= 0 && row < kSoftKeyRows) m_index = column + kSoftKeyColumns * row;
        // The check stops at 75 cells and also needs an owner to notify.
        if (!m_owner || m_index < 0 || m_index >= 75) return 0;
        const SoftKey key = SoftKeyAt(m_index);
        switch (key.kind) {
        case SoftKey::Type:
            // Posted rather than sent, so the owner handles it after this click returns. The
            // character travels sign-extended in LPARAM, and OnSoftKey narrows it back to its
            // byte.
            m_owner->PostMessage(WM_HALL_SOFTKEYBOARD, SOFTKEY_TYPE, LPARAM(static_cast<signed char>(key.character)));
            break;
        case SoftKey::Delete: m_owner->PostMessage(WM_HALL_SOFTKEYBOARD, SOFTKEY_DELETE, 0); break;
        case SoftKey::Login:
            // Hidden before the login request is posted, so the keyboard is gone by the time the
            // dialog may end.
            ShowWindow(SW_HIDE);
            m_owner->PostMessage(WM_HALL_SOFTKEYBOARD, SOFTKEY_LOGIN, 0);
            break;
        case SoftKey::Nothing: break;
        }
        return 0;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- DlgLogin -----------------------------------------------------------------

DlgLogin::DlgLogin(CWnd* parent, DWORD theme)
    : CODDialog(LoginSkin(), Gbk(":::登录").c_str(), COD::kTemplateEmptyPopup, parent, theme) {
    // m_normalLogin becomes false only when web login is on and normal login is off; every other
    // setting keeps the account tab.
    const HallConfig* config = GetHallConfig();
    m_webLoginOn = config->bWebLogin;
    m_normalLogin = !(config->bWebLogin && !config->bNormalLogin);
}

DlgLogin::~DlgLogin() {
    // The keyboard popup is destroyed before its owner window.
    m_keyboard.reset();
    if (m_hWnd) DestroyWindow();
}

int DlgLogin::GetAccount(_LOGIN_ACCOUNT_INFO& out) const {
    // Returns 0 and leaves out untouched until a login has filled a valid record.
    if (!m_record.IsValid()) return 0;
    out = m_record;
    return 1;
}

// Names are converted back to GBK, the same encoding LoadAllUser put in. The list is empty if the
// combo box has not been created yet.
std::vector<std::string> DlgLogin::GetListedAccounts() const {
    std::vector<std::string> names;
    if (!m_account.m_hWnd) return names;
    for (int i = 0; i < m_account.GetCount(); ++i) {
        CString text;
        m_account.GetLBText(i, text);
        names.push_back(platform::Utf16ToGbk(text.GetString()));
    }
    return names;
}

bool DlgLogin::CreateEditBox(COD::CODEditBox& box, DWORD style, const CRect& rect, UINT id) {
    // Creates the plain system edit class with a client edge; the kit's box draws its frame inside
    // that edge.
    return box.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", style, rect, this, id) != FALSE;
}

// Returns -1 as soon as any control or bitmap fails, and WindowProc hands that back from
// WM_CREATE, which stops the window from being created.
int DlgLogin::CreateContent() {
    const DWORD theme = GetThemeColor();
    m_font.CreateFontW();
    const DWORD list = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // The rectangle's height, 80 against a 24-pixel field, also sets how far the drop-down list
    // extends.
    if (!m_server.Create(list | CBS_DROPDOWNLIST, CRect(70, 120, 244, 200), this, kIdLoginServer)) return -1;
    if (!m_account.Create(list | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL, CRect(70, 144, 244, 224), this,
                          kIdLoginAccount))
        return -1;
    // The kit's boxes draw their frame in the window edge.
    const DWORD edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    if (!CreateEditBox(m_password, edit | ES_PASSWORD, CRect(71, 170, 243, 188), kIdLoginPassword)) return -1;
    m_password.SetPasswordChar(u'*');
    // The 47-character cap matches the one applied to typed soft keys and to names chosen from the
    // account list.
    m_password.SetLimitText(47);
    if (!CreateEditBox(m_token, edit, CRect(71, 198, 243, 216), kIdLoginToken)) return -1;
    m_token.SetLimitText(8);

    if (!m_btnLogin.LoadButton("common\\button.bmp", 182, 256, this, kIdLoginOk, theme, kKey, 1)) return -1;
    m_btnLogin.SetBtnText(Gbk("登录").c_str());
    if (!m_btnExit.LoadButton("common\\button.bmp", 260, 256, this, kIdLoginExit, theme, kKey, 1)) return -1;
    m_btnExit.SetBtnText(Gbk("退出").c_str());
    if (!m_btnProxy.LoadButton("login\\btn_setproxy.bmp", 18, 256, this, kIdLoginProxy, theme, kKey, 1)) return -1;
    m_btnProxy.SetBtnText(Gbk("代理设置").c_str());
    if (!m_btnRegister.LoadButton("login\\btn_register.bmp", 250, 120, this, kIdLoginRegister, theme, kKey, 1))
        return -1;
    m_btnRegister.SetBtnText(Gbk("注册新用户").c_str());
    if (!m_remember.LoadButton("common\\check.bmp", 50, 230, this, kIdLoginRemember, theme, kKey, 1)) return -1;
    if (!m_btnClear.LoadButton(Gbk("清除记录").c_str(), 250, 149, this, kIdLoginClear, 0xff8000, 1)) return -1;
    if (!m_btnMember.LoadButton(Gbk("如何成为游戏会员？").c_str(), 202, 230, this, kIdLoginMember, 0xff8000, 1))
        return -1;
    if (!m_btnLostPass.LoadButton(Gbk("忘记了密码..").c_str(), 250, 174, this, kIdLoginLostPass, 0x0000ff, 1))
        return -1;
    // The last argument depends on the config flags, so a tab that is switched off is loaded with
    // a different final value.
    if (!m_tabNormal.LoadButton("login\\btn_normal1.bmp", 6, 87, this, kIdLoginTabNormal, theme, kKey,
                                m_normalLogin ? 1 : 0))
        return -1;
    m_tabNormal.SetBtnText(Gbk("帐号登录").c_str());
    // With account login off, the web tab moves to x 6, the normal tab's place; otherwise it sits
    // right after the normal tab.
    const int webX = m_normalLogin ? 6 + m_tabNormal.GetWidth() : 6;
    if (!m_tabWeb.LoadButton("login\\btn_kd2.bmp", webX, 87, this, kIdLoginTabWeb, theme, kKey, m_webLoginOn ? 1 : 0))
        return -1;
    m_tabWeb.SetBtnText(Gbk("网页登录").c_str());

    // Proxy controls leave out WS_VISIBLE and sit below the 290-pixel height, so they stay unseen
    // until ToggleProxy.
    const DWORD hidden = WS_CHILD | WS_TABSTOP;
    if (!m_proxyType.Create(hidden | CBS_DROPDOWNLIST, CRect(80, 290, 254, 370), this, kIdLoginProxyType))
        return -1;
    if (!m_proxyIp.CreateEx(WS_EX_CLIENTEDGE, WC_IPADDRESSW, u"", hidden, CRect(80, 316, 190, 332), this,
                            kIdLoginProxyIp))
        return -1;
    if (!CreateEditBox(m_proxyPort, hidden | ES_AUTOHSCROLL | ES_NUMBER, CRect(230, 316, 320, 332),
                       kIdLoginProxyPort))
        return -1;
    m_proxyPort.SetLimitText(5);
    if (!CreateEditBox(m_proxyUser, hidden | ES_AUTOHSCROLL, CRect(80, 342, 190, 358), kIdLoginProxyUser)) return -1;
    m_proxyUser.SetLimitText(47);
    if (!CreateEditBox(m_proxyPass, hidden | ES_AUTOHSCROLL | ES_PASSWORD, CRect(230, 342, 320, 358),
                       kIdLoginProxyPass))
        return -1;
    m_proxyPass.SetPasswordChar(u'*');
    m_proxyPass.SetLimitText(47);
    for (COD::CODEditBox* box : {&m_password, static_cast<COD::CODEditBox*>(&m_token), &m_proxyPort, &m_proxyUser,
                                 &m_proxyPass})
        box->SetThemeColor(theme);
    for (COD::CODComboBox* box : {&m_server, &m_account, &m_proxyType}) box->SetThemeColor(theme);
    m_proxyIp.SetThemeColor(theme);
    if (!m_btnNoProxy.LoadButton(Gbk("没有可用代理服务器，怎么办？").c_str(), 20, 370, this, kIdLoginNoProxy, 0xff8000, 0))
        return -1;

    if (!m_tab1.Init("login\\tab1.bmp", theme, kKey) || !m_tab2.Init("login\\tab2.bmp", theme, kKey)) return -1;

    const HallConfig* config = GetHallConfig();
    if (!m_webLogin.Create(this, kIdLoginWebPane, CRect(12, 114, 326, 250), false, u"WebLogin")) return -1;
    m_webLogin.Navigate(config->GetWebLoginUrl());
    const int h = GetTitleBitmap().GetBitmapH();
    // The advert pane goes directly under the title bitmap, 60 pixels tall across the dialog's
    // width.
    if (!m_advert.Create(this, kIdLoginAdPane, CRect(2, h, 338, h + 60), true, u"Advertisement1")) return -1;
    m_advert.Navigate(ServiceHostUrl("/jump/GameClient.aspx?sort=" + std::to_string(config->nDefaultSort) +
                                     "&part=33&userid=0&nameid=0"));

    FitWindow(this, kWidth, kHeight);
    // Enter triggers the login button on the account tab; ShowWebTab clears this default and
    // ShowAccountTab restores it.
    SetDefaultButton(kIdLoginOk);
    return 0;
}

BOOL DlgLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    // Dropping WS_EX_APPWINDOW means the dialog no longer forces a taskbar button.
    ModifyStyleEx(WS_EX_APPWINDOW, 0);
    m_webLogin.Move(CRect(12, 114, 12 + 314, 114 + 136));
    CenterWindow();

    const HallConfig* config = GetHallConfig();
    // Entry 0 is the "automatic, fastest server" choice, so configured server i is at index i + 1
    // and valid indices run from 0 to nServerCount.
    m_server.AddString(platform::Utf8ToUtf16("自动选择最快的服务器").c_str());
    for (int i = 0; i < config->nServerCount; ++i) {
        const HallServerEntry* server = config->GetServer(i);
        // A missing server entry still adds an empty line, so the indices stay aligned with the
        // config.
        m_server.AddString(platform::GbkToUtf16(server ? server->szServerCName : "").c_str());
    }
    m_server.SetCurSel(0);
    for (int i = 0; i < kProxyTypeCount; ++i) m_proxyType.AddString(platform::GbkToUtf16(ProxyTypeText(i)).c_str());
    m_proxyType.SetCurSel(0);
    LoadAllUser();

    LastLoginInfo info;
    const bool haveInfo = ::LoadServerInfo(info) != 0;
    if (haveInfo) {
        // A saved index is used only while it still fits the current list, for example at most 3
        // when three servers are configured.
        if (int(info.server) <= config->nServerCount) m_server.SetCurSel(int(info.server));
        if (info.useProxy) {
            m_proxyType.SetCurSel(TransProxyTypeToID(info.socksType));
            m_proxyIp.SetAddress(DWORD(info.proxyIp));
            SetDialogItemText(m_proxyPort, std::to_string(info.proxyPort));
            SetDialogItemText(m_proxyUser, info.proxyUser);
            SetSecretItemText(m_proxyPass, info.proxyPassword);
        }
        // The web tab is restored only if web login is still enabled.
        if (info.tab == 1 && m_webLoginOn) ShowWebTab();
        m_remember.SetCheck(info.remember ? 1 : 0);
    }
    m_account.SetFocus();

    // When a lastuser.dat handover file exists, its account takes priority over the saved
    // remembered account.
    const bool handOver = ::access(platform::MapPath("lastuser.dat").c_str(), F_OK) == 0;
    if (handOver) {
        char account[kAccountFieldSize] = {};
        // A failed handover read ends initialization early; FALSE still keeps the focus given to
        // the account box.
        if (!TakeLastUser(account)) return FALSE;
        // The handed-over account is shown only if a stored password exists, because needPassword
        // is true. If it is shown, the remembered account below is skipped.
        if (account[0] && ShowRememberedAccount(account, true)) {
            if (!m_normalLogin) ShowWebTab();
            return FALSE;
        }
    }
    // The remembered account is filled in only when the box was ticked at the last login and a
    // name was saved.
    if (haveInfo && m_remember.IsChecked() && info.account[0]) ShowRememberedAccount(info.account, true);
    if (!m_normalLogin) ShowWebTab();
    return FALSE;
}

void DlgLogin::LoadAllUser() {
    m_account.ResetContent();
    // Each stored name is GBK and is converted to UTF-16 for the combo box.
    for (const std::string& name : ::LoadAllUser()) m_account.AddString(platform::GbkToUtf16(name).c_str());
}

std::string DlgLogin::AccountText() const { return DialogItemText(m_account); }

void DlgLogin::ShowMessage(const std::string& text) {
    COD::BBMessage(text.c_str(), Gbk("提示").c_str(), GetThemeColor(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

int DlgLogin::RunRegister(std::string& account, std::string& password) {
    DlgRegister dialog(this, GetThemeColor());
    const INT_PTR answer = dialog.DoModal();
    // Any answer other than IDOK, such as a cancel, is passed through and leaves both strings
    // untouched.
    if (answer != IDOK) return int(answer);
    account = dialog.GetUserNameW();
    password = dialog.GetUserPassword();
    return IDOK;
}

void DlgLogin::OpenAddress(const std::string& url) {
    // An empty address opens nothing.
    if (!url.empty()) ::ShellExecuteA(m_hWnd, "open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

void DlgLogin::OnLogin() {
    LoginForm form;
    form.account = AccountText();
    form.password = SecretItemText(m_password);
    form.token = SecretItemText(m_token);
    form.server = m_server.GetCurSel();
    form.proxyIndex = m_proxyType.GetCurSel();
    DWORD ip = 0;
    m_proxyIp.GetAddress(ip);
    form.proxyIp = uint32(ip);
    form.proxyPort = DialogItemText(m_proxyPort);
    form.proxyUser = DialogItemText(m_proxyUser);
    form.proxyPassword = SecretItemText(m_proxyPass);
    // CheckLoginForm checks the form against the server count and fills m_record. A non-empty
    // result is shown and nothing is saved or closed.
    const std::string refusal = CheckLoginForm(form, GetHallConfig()->nServerCount, m_record);
    if (!refusal.empty()) {
        ShowMessage(refusal);
        return;
    }

    // The settings saved for next time come from the checked record, not the raw fields, so only
    // accepted values are stored.
    LastLoginInfo info;
    info.tab = uint32(m_tab);
    info.server = m_record.server;
    info.useProxy = m_record.useProxy;
    info.socksType = m_record.socksType;
    info.proxyIp = m_record.proxyIp;
    info.proxyPort = m_record.proxyPort;
    std::memcpy(info.proxyUser, m_record.proxyUser, sizeof info.proxyUser);
    std::memcpy(info.proxyPassword, m_record.proxyPassword, sizeof info.proxyPassword);
    info.remember = m_remember.IsChecked() ? 1 : 0;
    std::memcpy(info.account, m_record.account, sizeof info.account);
    ::SaveServerInfo(info);
    // A password is kept only while the user asks for it.
    if (info.remember)
        ::SaveAccount(m_record.account, m_record.password);
    else
        ::ForgetAccountPassword(m_record.account);
    // The caller reads the record afterwards through GetAccount.
    EndDialog(IDOK);
}

void DlgLogin::NavigateCompleteWebLogin(const std::string& url) {
    const std::string host = GetHallConfig()->szLoginVqServer;
    // Only a completed page whose address contains "gamelogin" (searched from the second character
    // on) and lies on the configured login host is treated as a login answer.
    if (url.find("gamelogin", 1) == std::string::npos || !IsAddressOnHost(url, host)) return;
    WebCredentials credentials;
    // Parsing goes into a copy, so a failed or invalid answer leaves m_record as it was.
    _LOGIN_ACCOUNT_INFO record = m_record;
    if (!ParseWebLoginAddress(url, host, credentials) || !CopyAccountField(record.account, credentials.account) ||
        !CopyAccountField(record.password, credentials.password) || !record.IsValid()) {
        ShowMessage(Gbk("很抱歉,页面登录失败！"));
        return;
    }
    m_record = record;
    const int server = m_server.GetCurSel();
    // The same 0 to nServerCount range as the server list. m_record already holds the web account
    // if this check fails.
    if (server < 0 || server > GetHallConfig()->nServerCount) {
        ShowMessage(Gbk("您选择的前台服务器无效"));
        return;
    }
    m_record.server = uint32(server);
    EndDialog(IDOK);
}

void DlgLogin::ShowAccountControls(bool show) {
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_server, &m_account, &m_password, &m_token, &m_btnLogin, &m_btnExit,
                                                &m_btnProxy, &m_remember, &m_btnRegister, &m_btnClear, &m_btnMember,
                                                &m_btnLostPass})
        w->ShowWindow(cmd);
}

void DlgLogin::ShowAccountTab() {
    // Choosing the current tab again does nothing.
    if (m_tab == 0) return;
    m_tab = 0;
    m_tabNormal.ChangeBitmap("login\\btn_normal1.bmp", kKey);
    m_tabWeb.ChangeBitmap("login\\btn_kd2.bmp", kKey);
    ShowAccountControls(true);
    m_webLogin.Show(false);
    SetDefaultButton(kIdLoginOk);
    Invalidate();
}

void DlgLogin::ShowWebTab() {
    if (m_tab == 1) return;
    // The proxy panel is closed first, so the window shrinks back before the account controls are
    // hidden.
    if (m_proxyShown) ToggleProxy();
    m_tab = 1;
    m_tabNormal.ChangeBitmap("login\\btn_normal2.bmp", kKey);
    m_tabWeb.ChangeBitmap("login\\btn_kd1.bmp", kKey);
    ShowAccountControls(false);
    m_webLogin.Show(true);
    // No default button on the web tab, so Enter does not fire the hidden login button.
    SetDefaultButton(0);
    Invalidate();
}

void DlgLogin::ToggleProxy() {
    m_proxyShown = !m_proxyShown;
    const int cmd = m_proxyShown ? SW_SHOW : SW_HIDE;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_proxyType, &m_proxyIp, &m_proxyPort, &m_proxyUser, &m_proxyPass,
                                                &m_btnNoProxy})
        w->ShowWindow(cmd);
    // For example, opening the panel fits the window to 340 by 402; closing it goes back to 340 by
    // 290.
    FitWindow(this, kWidth, m_proxyShown ? kHeightWithProxy : kHeight);
    Invalidate();
}

void DlgLogin::OnAccountChosen() {
    // The record's account is cleared first, so an empty or rejected choice leaves no stale name.
    std::memset(m_record.account, 0, sizeof m_record.account);
    const int chosen = m_account.GetCurSel();
    if (chosen < 0) return;
    CString text;
    m_account.GetLBText(chosen, text);
    const std::string name = platform::Utf16ToGbk(text.GetString());
    // Names of more than 47 GBK bytes are skipped, matching the password and proxy-user limits.
    if (name.empty() || name.size() > 47) return;
    // needPassword is false here, so a known account is shown even with no saved password, and
    // that replaces whatever was typed in the password box.
    ShowRememberedAccount(name.c_str(), false);
}

bool DlgLogin::ShowRememberedAccount(const char* account, bool needPassword) {
    char name[kAccountFieldSize] = {}, password[kAccountFieldSize] = {};
    // The buffer starts zeroed and at most size - 1 bytes are copied, so name always ends in a
    // terminator even for a long account.
    std::strncpy(name, account, sizeof name - 1);
    const bool shown = ::LoadAccount(name, password) && (password[0] || !needPassword);
    if (shown) {
        SetDialogItemText(m_account, name);
        SetSecretItemText(m_password, password);
    }
    // The password copy is wiped whether or not it was shown.
    platform::WipeSecret(password, sizeof password);
    return shown;
}

void DlgLogin::OnClearRecords() {
    const std::string name = AccountText();
    if (name.empty()) return;
    // Only a folder the list shows goes: a typed "..\.." deletes nothing.
    if (DeleteAccountDirectory(name.c_str(), GetListedAccounts())) {
        // The box is emptied and the list reloaded only when a folder was actually deleted.
        SetDialogItemText(m_account, "");
        LoadAllUser();
    }
}

void DlgLogin::OnRegister() {
    const HallConfig* config = GetHallConfig();
    // With web registration on, the registration page opens instead of the dialog.
    if (config->bWebRegister) {
        OpenAddress(config->GetRegUrl());
        return;
    }
    std::string account, password;
    if (RunRegister(account, password) != IDOK) return;
    SetDialogItemText(m_account, account);
    SetSecretItemText(m_password, password);
    // A successful registration logs in at once through the same checks and saving as the login
    // button.
    OnLogin();
}

void DlgLogin::OnPasswordFocus() {
    // The keyboard is created on first focus. If creation fails it is dropped, so the next focus
    // tries again.
    if (!m_keyboard) {
        m_keyboard = std::make_unique<DlgSoftKeyBoard>(this);
        if (!m_keyboard->Create()) {
            m_keyboard.reset();
            return;
        }
    }
    // Focus coming back while the keyboard is shown does nothing, so the keyboard is not moved.
    if (m_keyboard->IsWindowVisible()) return;
    RECT window{};
    GetWindowRect(&window);
    m_keyboard->ShowAt(POINT{window.right, window.bottom});
    m_password.SetFocus();
}

void DlgLogin::OnSoftKey(WPARAM action, LPARAM character) {
    switch (action) {
    case SOFTKEY_TYPE: {
        const int length = m_password.GetWindowTextLength();
        // Stops at the same 47-character limit that SetLimitText sets.
        if (length >= 47) return;
        // Turns the sign-extended LPARAM back into its byte, 0 to 255. For example, '~' arrives as
        // 126 and is typed as character 126.
        const char16_t typed[2] = {char16_t(static_cast<unsigned char>(static_cast<signed char>(character))), 0};
        // Characters are always added at the end of the text, wherever the caret is; TRUE keeps
        // the box from scrolling the caret.
        m_password.SetSel(length, length, TRUE);
        m_password.ReplaceSel(reinterpret_cast<LPCWSTR>(typed));
        break;
    }
    case SOFTKEY_DELETE: {
        const int length = m_password.GetWindowTextLength();
        if (length <= 0) return;
        // Only the last character is removed, whatever the selection was.
        m_password.SetSel(length - 1, length, TRUE);
        m_password.ReplaceSel(u"");
        break;
    }
    case SOFTKEY_LOGIN: OnLogin(); break;
    default: break;
    }
}

void DlgLogin::Paint(CDC* dc) {
    COD::CODThemeBitmap& tab = m_tab == 0 ? m_tab1 : m_tab2;
    // The tab picture is drawn under the tab buttons; if a button reports height 0, 24 is used so
    // the picture still sits below row 87.
    const int tabTop = 87 + (m_tabNormal.GetHeight() ? m_tabNormal.GetHeight() : 24);
    if (tab.IsValidate()) tab.Draw(dc, 6, tabTop);
    // The web tab shows no labels, since its controls are hidden behind the web pane.
    if (m_tab != 0) return;
    struct Label {
        int x, y;
        const char* text;
    };
    static const Label account[] = {{20, 124, "服务器:"}, {20, 148, "用户名:"}, {20, 174, "密  码:"},
                                    {20, 202, "密  宝:"}, {66, 231, "记住密码"}};
    // These label positions line up with the proxy controls created in CreateContent, for example
    // the port label at x 196 beside the port box at x 230.
    static const Label proxy[] = {{20, 294, "代理类型:"}, {20, 320, "代理地址:"}, {196, 320, "端口:"},
                                  {20, 346, "用户名:"},   {196, 346, "密码:"}};
    for (const Label& l : account) m_font.DrawTextW(dc, Gbk(l.text).c_str(), UINT(l.x), UINT(l.y), 0);
    if (m_proxyShown)
        for (const Label& l : proxy) m_font.DrawTextW(dc, Gbk(l.text).c_str(), UINT(l.x), UINT(l.y), 0);
}

LRESULT DlgLogin::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The base creates its frame first; only after that does CreateContent add the controls,
        // and its -1 aborts creation.
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        return CreateContent();
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_HALL_SOFTKEYBOARD:
        OnSoftKey(wParam, lParam);
        return 0;
    case WM_NOTIFY: {
        // EventAddress gives a non-empty address only for the web pane's document-complete event;
        // every other notification goes on to the base.
        const std::string url = m_webLogin.EventAddress(reinterpret_cast<const NMHDR*>(lParam), DISPID_DOCUMENTCOMPLETE);
        if (!url.empty()) {
            NavigateCompleteWebLogin(url);
            return 0;
        }
        break;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kIdLoginAccount && code == CBN_SELCHANGE) {
            OnAccountChosen();
            return 0;
        }
        if (id == kIdLoginPassword && code == EN_SETFOCUS) {
            OnPasswordFocus();
            return 0;
        }
        if (code != BN_CLICKED) break;
        const HallConfig* config = GetHallConfig();
        switch (id) {
        case kIdLoginOk: OnLogin(); return 0;
        // CDialog::OnCancel ends the dialog with IDCANCEL, so the caller finds no account.
        case kIdLoginExit: CDialog::OnCancel(); return 0;
        case kIdLoginProxy: ToggleProxy(); return 0;
        case kIdLoginRegister: OnRegister(); return 0;
        case kIdLoginClear: OnClearRecords(); return 0;
        case kIdLoginMember: OpenAddress(config->GetMemberUrl()); return 0;
        case kIdLoginLostPass: OpenAddress(config->GetLostPassUrl()); return 0;
        case kIdLoginNoProxy: OpenAddress(config->GetAgentUrl()); return 0;
        case kIdLoginTabNormal: ShowAccountTab(); return 0;
        case kIdLoginTabWeb: ShowWebTab(); return 0;
        default: break;
        }
        break;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

// ---- DlgLoginFail -------------------------------------------------------------

DlgLoginFail::DlgLoginFail(CWnd* parent, const char* text, DWORD theme)
    : CODDialog((COD::RegisterKitResources(), "common\\default.ini"), Gbk("登录失败").c_str(), COD::kTemplateEmptyPopup,
                parent, theme),
      m_text(text ? text : "") {}

// The window is destroyed here if it still exists, so the dialog never outlives this object.
DlgLoginFail::~DlgLoginFail() {
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgLoginFail::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The base builds its frame first, then the icon and the two buttons are added; any failed
        // load returns -1 and stops creation.
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        const DWORD theme = GetThemeColor();
        m_font.CreateFontW();
        if (!m_info.Init("common\\info.bmp", 0)) return -1;
        if (!m_btnCheck.LoadButton("common\\button.bmp", 81, 98, this, 101, theme, kKey, 1)) return -1;
        m_btnCheck.SetBtnText(Gbk("校验密保").c_str());
        if (!m_btnRelogin.LoadButton("common\\button.bmp", 196, 98, this, 102, theme, kKey, 1)) return -1;
        m_btnRelogin.SetBtnText(Gbk("重新登录").c_str());
        // Button 101, which answers IDOK, is the default; button 102 answers IDCANCEL.
        SetDefaultButton(101);
        FitWindow(this, 347, 140);
        return 0;
    }
    case WM_INITDIALOG: {
        // The base handles initialization first; the taskbar style is dropped and the box centred
        // after that.
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_info.Draw(&dc, 19, 49);
        CRect text(60, 49, 320, 89);
        // The message wraps inside a 260 by 40 box to the right of the icon, and lines beyond that
        // height are cut off.
        m_font.DrawTextA(&dc, m_text.c_str(), text, DT_WORDBREAK | DT_NOPREFIX, 0);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 101) {
            EndDialog(IDOK);
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 102) {
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
