/*
 * Builds the table-settings dialog: the controls are created on WM_CREATE, filled from m_param on
 * WM_INITDIALOG, and m_param is rewritten from them when OK is pressed. Four checks each enable a
 * limit edit, a fifth enables the IP-prefix list, and three stand alone. A limit of 0 means that
 * limit is off, both when loading and when saving. Callers read m_param only after IDOK.
 */
#include "DlgConfig.h"

#include "HallFormat.h"
#include "HallText.h"
#include "RoomDialogControls.h"
#include "UserLevel.h"

#include "controls/KitResources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace roomdialogs;

namespace {

// A limit from its edit text: digits only (the box takes nothing else),
// capped at `maximum`; anything else counts as 0.
uint32 LimitValue(const std::string& text, uint32 maximum) {
    // An empty box reads 0. Text longer than ten characters gives the cap without being read, so
    // 11 digits yields maximum.
    if (text.empty() || text.size() > 10) return text.empty() ? 0 : maximum;
    // 64-bit, so any ten digits, up to 9999999999, fit before the cap; "5000000000" yields
    // maximum, not a wrapped value.
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + uint64_t(c - '0');
    }
    return v > maximum ? maximum : uint32(v);
}

}  // namespace

DlgConfig::DlgConfig(CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk(":::设置"), COD::kTemplateEmptyPopup, parent, theme), m_param(Defaults()) {}

DlgConfig::~DlgConfig() {
    if (m_hWnd) DestroyWindow();
}

DlgConfig::_PARAM_CONFIG DlgConfig::Defaults() {
    // Value-initialized, so every limit is 0 (off) and the password field is empty; only the IP
    // limit and the two chat refusals start on.
    _PARAM_CONFIG p{};
    p.dwIpLimit = 1;
    p.dwRefusePrivateChat = 1;
    p.dwHideEnemyChat = 1;
    return p;
}

namespace {

// The check boxes in the order of DlgConfig::m_checks, with their y and the
// control each one enables (0: none).
const struct {
    UINT id;
    int y;
    // The id of the single control this check enables; 0 for the last three checks, which enable
    // nothing and are not routed to OnCheck.
    UINT controls;
} kConfigChecks[8] = {{DlgConfig::kIdChkRunAway, 60, DlgConfig::kIdRunAway},
                      {DlgConfig::kIdChkCutRate, 88, DlgConfig::kIdCutRate},
                      {DlgConfig::kIdChkScoreLimit, 116, DlgConfig::kIdScoreLimit},
                      {DlgConfig::kIdChkDifScore, 144, DlgConfig::kIdDifScore},
                      {DlgConfig::kIdChkIpLimit, 172, DlgConfig::kIdIpPrefix},
                      {DlgConfig::kIdChkPrivateChat, 214, 0},
                      {DlgConfig::kIdChkEnemyChat, 242, 0},
                      {DlgConfig::kIdChkInvite, 270, 0}};

const struct {
    UINT id;
    CRect rect;
    // How many characters the edit accepts: 3 for the two percentages and 10 for the scores, which
    // LimitValue still caps.
    int digits;
} kConfigEdits[4] = {{DlgConfig::kIdRunAway, CRect(140, 60, 164, 76), 3},
                     {DlgConfig::kIdCutRate, CRect(140, 88, 164, 104), 3},
                     {DlgConfig::kIdScoreLimit, CRect(130, 116, 210, 132), 10},
                     {DlgConfig::kIdDifScore, CRect(130, 144, 210, 160), 10}};

}  // namespace

// Returns WM_CREATE's result: 0 on success, -1 as soon as any control fails, which aborts
// creation.
int DlgConfig::CreateControls() {
    const DWORD theme = GetThemeColor();
    if (!m_font.CreateFontW()) return -1;
    // m_checks[i] pairs with kConfigChecks[i], and the first four pair with m_edits[i];
    // InitControls and OnBtnConfig rely on this order.
    for (int i = 0; i < 8; ++i)
        if (!m_checks[i].LoadButton("common\\check.bmp", 30, kConfigChecks[i].y, this, kConfigChecks[i].id, theme, kKey, 1))
            return -1;
    for (int i = 0; i < 4; ++i) {
        if (!MakeEdit(m_edits[i], ES_NUMBER, kConfigEdits[i].rect, this, kConfigEdits[i].id, theme)) return -1;
        m_edits[i].SetLimitText(UINT(kConfigEdits[i].digits));
    }
    if (!MakeEdit(m_password, 0, CRect(167, 296, 227, 312), this, kIdPassword, theme)) return -1;
    m_password.SetLimitText(UINT(PASSWORD_MAX));
    if (!m_prefix.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(100, 168, 140, 232), this,
                         kIdIpPrefix))
        return -1;
    m_prefix.SetThemeColor(theme);
    // Entry 1 stands for dwIpPrefix 1 and entry 0 for 0, as InitControls and OnBtnConfig map them.
    m_prefix.AddString(reinterpret_cast<LPCWSTR>(u"三"));
    m_prefix.AddString(reinterpret_cast<LPCWSTR>(u"四"));
    if (!MakeButton(m_ok, "设置", 70, 332, this, kIdOk, theme) ||
        !MakeButton(m_cancel, "取消", 170, 332, this, kIdCancel, theme))
        return -1;
    FitWindow(this, 312, 367);
    SetDefaultButton(kIdOk);
    return 0;
}

void DlgConfig::InitControls() {
    const uint32 limits[4] = {m_param.dwRunAway, m_param.dwCutRate, m_param.dwMinScore, m_param.dwMaxScoreDif};
    for (int i = 0; i < 4; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%u", limits[i]);
        SetDialogItemText(m_edits[i], text);
        // A nonzero limit turns its check on and its edit on; 0 leaves both off, with "0" in the
        // box.
        m_edits[i].EnableWindow(limits[i] != 0);
        m_checks[i].SetCheck(limits[i] != 0);
    }
    m_checks[4].SetCheck(m_param.dwIpLimit != 0);
    m_prefix.EnableWindow(m_param.dwIpLimit != 0);
    // With the IP limit off the list shows entry 0, whatever dwIpPrefix holds.
    m_prefix.SetCurSel(m_param.dwIpLimit && m_param.dwIpPrefix == 1 ? 1 : 0);
    // One spare zero byte ends the text even when the field is full with no terminator.
    // GbkFitLength then cuts it to at most PASSWORD_MAX bytes.
    char password[sizeof m_param.szPassword + 1] = {};
    std::memcpy(password, m_param.szPassword, sizeof m_param.szPassword);
    SetSecretItemText(m_password, std::string_view(password, GbkFitLength(password, PASSWORD_MAX)));
    // The stack copy holds the password, so it is wiped before returning.
    platform::WipeSecret(password, sizeof password);
    m_checks[5].SetCheck(m_param.dwRefusePrivateChat != 0);
    m_checks[6].SetCheck(m_param.dwHideEnemyChat != 0);
    m_checks[7].SetCheck(m_param.dwRefuseInvite != 0);
}

void DlgConfig::OnCheck(UINT check) {
    for (int i = 0; i < 8; ++i) {
        if (kConfigChecks[i].id != check || !kConfigChecks[i].controls) continue;
        if (CWnd* item = GetDlgItem(int(kConfigChecks[i].controls))) item->EnableWindow(m_checks[i].IsChecked());
    }
}

void DlgConfig::OnBtnConfig() {
    const uint32 maxima[4] = {MAX_PERCENT, MAX_PERCENT, MAX_SCORE, MAX_SCORE};
    uint32 values[4];
    // An unchecked limit saves 0 whatever its box holds, and a checked but empty box also saves 0,
    // turning that limit off.
    for (int i = 0; i < 4; ++i) values[i] = m_checks[i].IsChecked() ? LimitValue(DialogItemText(m_edits[i]), maxima[i]) : 0;
    m_param.dwRunAway = values[0];
    m_param.dwCutRate = values[1];
    m_param.dwMinScore = values[2];
    m_param.dwMaxScoreDif = values[3];
    m_param.dwIpLimit = m_checks[4].IsChecked() ? 1 : 0;
    // With the IP limit off, dwIpPrefix keeps its earlier value rather than being reset.
    if (m_param.dwIpLimit) m_param.dwIpPrefix = m_prefix.GetCurSel() == 1 ? 1 : 0;
    m_param.dwRefusePrivateChat = m_checks[5].IsChecked() ? 1 : 0;
    m_param.dwHideEnemyChat = m_checks[6].IsChecked() ? 1 : 0;
    m_param.dwRefuseInvite = m_checks[7].IsChecked() ? 1 : 0;
    const platform::SecretText password = SecretItemText(m_password);
    // The whole field is cleared first, so a shorter new password leaves no bytes of the old one
    // and stays zero-ended after the copy.
    std::memset(m_param.szPassword, 0, sizeof m_param.szPassword);
    std::memcpy(m_param.szPassword, password.data(), GbkFitLength(password, PASSWORD_MAX));
    EndDialog(IDOK);
}

LRESULT DlgConfig::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        return CreateControls();
    case WM_INITDIALOG: {
        // The base's answer is returned, so the dialog's own focus handling still applies after
        // the controls are filled.
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        InitControls();
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        const struct {
            int x, y;
            const char* text;
        } labels[] = {{50, 60, "不与逃跑率大于      %的玩家游戏"},   {50, 88, "不与断线率大于      %的玩家游戏"},
                      {50, 116, "不与分值小于               的玩家游戏"}, {50, 144, "不与分差大于               的玩家游戏"},
                      {50, 172, "禁止IP前      %位相同的玩家游戏"},  {50, 214, "不接受其他玩家的私聊消息"},
                      {50, 242, "不显示在黑名单中的玩家的私聊消息"}, {50, 270, "不接受其他玩家的邀请"},
                      {30, 298, "第一个坐下时设置密码为"}};
        for (const auto& l : labels) m_font.DrawTextW(&dc, HallGbk(l.text), UINT(l.x), UINT(l.y), kBlack);
        return 0;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (OkOrCancel(this, wParam, kIdOk, kIdCancel, [this] { OnBtnConfig(); })) return 0;
        if (HIWORD(wParam) != BN_CLICKED) break;
        // These five checks are the ones that enable a control. The base handles the click first;
        // OnCheck then reads the check's state. The chat and invite checks go straight to the
        // base.
        if (id == kIdChkRunAway || id == kIdChkCutRate || id == kIdChkScoreLimit || id == kIdChkDifScore ||
            id == kIdChkIpLimit) {
            CODDialog::WindowProc(message, wParam, lParam);
            OnCheck(id);
            return 0;
        }
        break;
    }
    default: break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
