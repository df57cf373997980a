/*
 * Runs the strong box as a step machine on the shared room-service base. CreateControls builds
 * every button and box once, hidden, and ShowStepControls shows, hides and moves them to fit
 * m_step whenever it changes. Page buttons go through ShowPage, OK through OnOkCommand, which
 * checks the page and hands the values to Send. A request that went out leaves the dialog in the
 * processing step until the room calls BackToFirst or BackToNormal. Paint draws one of three
 * backgrounds plus the texts PaintedTexts lists for the step.
 */
#include "DlgStrongBox.h"

#include "DialogWebPane.h"

#include "GameServerClient.h"
#include "PropClient.h"

#include "platform/Secret.h"

using roomservice::Gbk;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {

constexpr int kWidth = 414, kHeight = 244;
// The three rows are shared between pages. The amount and the first new-password box both use row
// 2, and the old-password box moves between row 3 (withdraw) and row 1 (change password), so no
// step shows two boxes on one row.
const CRect kBoxRow1(220, 67, 345, 83), kBoxRow2(220, 97, 345, 113), kBoxRow3(220, 127, 345, 143);

// The UTF-8 template is converted to GBK, then the name replaces only the first "%s". The name
// goes in literally, so a "%" inside it is never read as a format; a template without "%s" comes
// back unchanged.
std::string Format(const char* utf8, const std::string& name) {
    std::string text = Gbk(utf8);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace

// A null client is allowed: the money name stays empty, the balances paint as 0, and OK closes the
// dialog as cancelled.
DlgStrongBox::DlgStrongBox(NetCore2::GameServerClient* client, int firstUse, CWnd* parent, DWORD theme)
    : RoomServiceDialog(":::保险柜", parent, theme),
      m_client(client),
      m_step(firstUse ? STRONGBOX_STEP_FIRST : STRONGBOX_STEP_NORMAL) {
    if (m_client) {
        m_moneyName = m_client->GetMoneyName();
    }
}

DlgStrongBox::~DlgStrongBox() {
    WipePasswords();
    if (m_hWnd) DestroyWindow();
}

void DlgStrongBox::WipePasswords() {
    platform::WipeString(m_password);
    platform::WipeString(m_newPassword);
}

int DlgStrongBox::CreateControls() {
    // Any failed load returns -1, which the base returns from WM_CREATE so the window is not
    // created. Buttons load hidden, and InitStep's first ShowStepControls decides what shows.
    if (!m_backs.Load("hall\\room\\strongbox_back", GetThemeColor())) return -1;
    if (!LoadButton(m_btnOk, "common\\button.bmp", 111, 159, kIdOk, "确定", false) ||
        !LoadButton(m_btnCancel, "common\\button.bmp", 232, 159, kIdCancel, "取消", false) ||
        !LoadButton(m_btnDraw, "hall\\room\\btn_strongbox_out_unselect.bmp", 139, 199, kIdDraw, "取  款", false) ||
        !LoadButton(m_btnSave, "hall\\room\\btn_strongbox_in_unselect.bmp", 18, 199, kIdSave, "存  款", false) ||
        !LoadButton(m_btnChangePsw, "hall\\room\\btn_modifypsw_unselect.bmp", 260, 199, kIdChangePsw, "修改密码", false) ||
        !LoadButton(m_btnAdd, "hall\\room\\btn_add.bmp", 352, 95, kIdAdd, nullptr, false) ||
        !LoadButton(m_btnSub, "hall\\room\\btn_sub.bmp", 373, 95, kIdSub, nullptr, false))
        return -1;
    if (!m_btnProtect.LoadButton(Gbk("密码保护").c_str(), 177, 157, this, kIdProtect, 0xFF0000, 0)) return -1;
    const size_t pswMax = PropCore::PROP_BANK_PASSWORD_MAX;
    if (!CreateEdit(m_amount, kBoxRow2, kIdAmount, ServiceEdit::Accept::Digits, 10) ||
        !CreateEdit(m_oldPsw, kBoxRow3, kIdPassword, ServiceEdit::Accept::Text, pswMax, ES_PASSWORD) ||
        !CreateEdit(m_psw1, kBoxRow2, kIdNewPassword, ServiceEdit::Accept::Text, pswMax, ES_PASSWORD) ||
        !CreateEdit(m_psw2, kBoxRow3, kIdConfirm, ServiceEdit::Accept::Text, pswMax, ES_PASSWORD))
        return -1;
    for (ServiceEdit* box : {&m_amount, &m_oldPsw, &m_psw1, &m_psw2})
        box->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    Resize(kWidth, kHeight);
    // With OK as the default, Enter anywhere posts an OK click even on steps where the button is
    // hidden. That is why OnOkCommand ignores the normal and processing steps.
    SetDefaultButton(kIdOk);
    return 0;
}

void DlgStrongBox::ShowStepControls() {
    const _STRONGBOX_STEP s = m_step;
    // page is true for steps 2 to 5, so the three page buttons vanish on first use and while
    // processing. entry is true for first use and the three entry pages, the steps where OK and
    // Cancel show.
    const bool page = s >= STRONGBOX_STEP_NORMAL && s <= STRONGBOX_STEP_CHANGEPSW;
    const bool entry = s != STRONGBOX_STEP_NORMAL && s != STRONGBOX_STEP_PROCESSING;
    auto show = [](CWnd& w, bool visible) { w.ShowWindow(visible ? SW_SHOW : SW_HIDE); };

    roomservice::SelectPageButton(m_btnDraw, "hall\\room\\btn_strongbox_out", s == STRONGBOX_STEP_DRAW);
    roomservice::SelectPageButton(m_btnSave, "hall\\room\\btn_strongbox_in", s == STRONGBOX_STEP_SAVE);
    roomservice::SelectPageButton(m_btnChangePsw, "hall\\room\\btn_modifypsw", s == STRONGBOX_STEP_CHANGEPSW);
    for (CWnd* w : {static_cast<CWnd*>(&m_btnDraw), static_cast<CWnd*>(&m_btnSave), static_cast<CWnd*>(&m_btnChangePsw)})
        show(*w, page);
    // The protect link sits in the run of spaces that the normal page's bottom text leaves at the
    // same height, y 157.
    show(m_btnProtect, s == STRONGBOX_STEP_NORMAL);
    show(m_btnOk, entry);
    show(m_btnCancel, entry);
    show(m_btnAdd, s == STRONGBOX_STEP_SAVE || s == STRONGBOX_STEP_DRAW);
    show(m_btnSub, s == STRONGBOX_STEP_SAVE || s == STRONGBOX_STEP_DRAW);
    show(m_amount, s == STRONGBOX_STEP_SAVE || s == STRONGBOX_STEP_DRAW);

    // One old-password box serves two pages, so it is moved on every call: to row 1, above the new
    // pair, when changing the password, and to row 3, under the amount, for a withdrawal.
    const CRect& oldPlace = s == STRONGBOX_STEP_CHANGEPSW ? kBoxRow1 : kBoxRow3;
    m_oldPsw.MoveWindow(oldPlace.left, oldPlace.top, oldPlace.Width(), oldPlace.Height(), TRUE);
    show(m_oldPsw, s == STRONGBOX_STEP_DRAW || s == STRONGBOX_STEP_CHANGEPSW);
    m_psw1.MoveWindow(kBoxRow2.left, kBoxRow2.top, kBoxRow2.Width(), kBoxRow2.Height(), TRUE);
    m_psw2.MoveWindow(kBoxRow3.left, kBoxRow3.top, kBoxRow3.Width(), kBoxRow3.Height(), TRUE);
    show(m_psw1, s == STRONGBOX_STEP_FIRST || s == STRONGBOX_STEP_CHANGEPSW);
    show(m_psw2, s == STRONGBOX_STEP_FIRST || s == STRONGBOX_STEP_CHANGEPSW);

    const char* okText = s == STRONGBOX_STEP_SAVE ? "存入" : s == STRONGBOX_STEP_DRAW ? "取出" : "确定";
    m_btnOk.SetBtnText(Gbk(okText).c_str());
    Invalidate();
}

// All four boxes are cleared first so that a value typed on one page does not carry to another;
// deposit and withdraw share m_amount.
void DlgStrongBox::ShowPage(_STRONGBOX_STEP step) {
    for (ServiceEdit* box : {&m_amount, &m_oldPsw, &m_psw1, &m_psw2}) box->Wipe();
    m_step = step;
    ShowStepControls();
    if (step == STRONGBOX_STEP_CHANGEPSW)
        m_oldPsw.SetFocus();
    else
        m_amount.SetFocus();
}

// The call is ignored unless an answer is awaited and the window still exists, so a late or
// repeated call from the room does nothing.
void DlgStrongBox::BackToFirst() {
    if (m_step != STRONGBOX_STEP_PROCESSING || !m_hWnd) return;
    for (ServiceEdit* box : {&m_amount, &m_oldPsw, &m_psw1, &m_psw2}) box->Wipe();
    m_step = STRONGBOX_STEP_FIRST;
    ShowStepControls();
    m_psw1.SetFocus();
}

void DlgStrongBox::BackToNormal() {
    if (m_step != STRONGBOX_STEP_PROCESSING || !m_hWnd) return;
    for (ServiceEdit* box : {&m_amount, &m_oldPsw, &m_psw1, &m_psw2}) box->Wipe();
    m_step = STRONGBOX_STEP_NORMAL;
    ShowStepControls();
}

// The mismatch is checked first, and the minimum length only when `minimum` is set (first use).
// Length is the text's byte count, so a five-letter password is refused on first use but accepted
// as a change. On refusal only the two new boxes are cleared.
bool DlgStrongBox::CheckPasswordPair(const std::string& first, const std::string& second, bool minimum) {
    if (first != second) {
        Tell("您两次输入的密码不一致，请重新输入！");
    } else if (minimum && first.size() < kMinFirstPassword) {
        Tell("保险箱密码至少需要6位，请重新设置！");
    } else {
        return true;
    }
    m_psw1.Wipe();
    m_psw2.Wipe();
    m_psw1.SetFocus();
    return false;
}

void DlgStrongBox::OnOkCommand() {
    if (!m_client) {
        EndWith(IDCANCEL);
        return;
    }
    auto refuse = [this](const char* utf8, CWnd* focus) {
        Tell(utf8);
        if (focus && m_hWnd) focus->SetFocus();
    };
    int64_t amount = 0;
    switch (m_step) {
    case STRONGBOX_STEP_FIRST: {
        const std::string first = m_psw1.GetText(), second = m_psw2.GetText();
        if (first.empty()) return refuse("请设置一个保险箱密码！", &m_psw1);
        if (second.empty()) return refuse("请再次输入保险箱密码！", &m_psw2);
        if (!CheckPasswordPair(first, second, true)) return;
        m_newPassword = first;
        break;
    }
    case STRONGBOX_STEP_SAVE: {
        // A deposit is refused while the user's own game is running (playing, not watching),
        // before the amount is read; withdrawal has no such check.
        if (roomservice::MyGameRunning(m_client)) return refuse("抱歉，游戏过程中不能存入！", nullptr);
        const std::string text = m_amount.GetText();
        if (text.empty()) return refuse("请输入存入数量！", &m_amount);
        if (!CheckAmount(m_amount, roomservice::MyMoney(m_client), "请输入正确的存入数量！",
                         Format("您现有的%s数量不足！", m_moneyName), amount))
            return;
        break;
    }
    case STRONGBOX_STEP_DRAW: {
        const std::string text = m_amount.GetText();
        if (text.empty()) return refuse("请输入取出数量！", &m_amount);
        if (m_oldPsw.GetText().empty()) return refuse("请输入保险箱管理密码！", &m_oldPsw);
        if (!CheckAmount(m_amount, roomservice::MyBankMoney(m_client), "请输入正确的取出数量！",
                         Format("保险箱的%s数量不足！", m_moneyName), amount))
            return;
        m_password = m_oldPsw.GetText();
        break;
    }
    case STRONGBOX_STEP_CHANGEPSW: {
        const std::string old = m_oldPsw.GetText(), first = m_psw1.GetText(), second = m_psw2.GetText();
        if (old.empty()) return refuse("请输入原保险箱管理密码！", &m_oldPsw);
        if (first.empty()) return refuse("请输入新设置的管理密码！", &m_psw1);
        if (second.empty()) return refuse("请再次输入新设置的管理密码！", &m_psw2);
        if (!CheckPasswordPair(first, second, false)) return;
        m_password = old;
        m_newPassword = first;
        break;
    }
    default:
        // The normal page has nothing to send, and the processing step
        // waits for the server: Enter does nothing there.
        return;
    }
    // CheckAmount accepts only 1 up to the limit and never more than INT32_MAX, so the cast keeps
    // the value. The password steps leave amount, and so m_money, at 0.
    m_money = int(amount);
    Send();
}

void DlgStrongBox::Send() {
    PropCore::CPropClient* prop = m_client->GetPropClientLP();
    int32 sent = ZFAIL;
    switch (m_step) {
    case STRONGBOX_STEP_FIRST: sent = prop->SendMsg_BankChgPsw("", m_newPassword.c_str()); break;
    case STRONGBOX_STEP_SAVE: sent = prop->SendMsg_SaveMoney(m_money); break;
    case STRONGBOX_STEP_DRAW: sent = prop->SendMsg_DrawMoney(m_money, m_password.c_str()); break;
    case STRONGBOX_STEP_CHANGEPSW: sent = prop->SendMsg_BankChgPsw(m_password.c_str(), m_newPassword.c_str()); break;
    default: break;
    }
    // Passwords are wiped whether or not the request went out. After a failed send the boxes still
    // hold what was typed, so OK can simply be pressed again.
    WipePasswords();
    if (sent != ZOK) {
        // Nothing went out: no answer will come, so the page stays.
        Tell("请求未能发送，请稍后再试！");
        return;
    }
    for (ServiceEdit* box : {&m_amount, &m_oldPsw, &m_psw1, &m_psw2}) box->Wipe();
    m_step = STRONGBOX_STEP_PROCESSING;
    ShowStepControls();
}

// Balances are read from the client under its user table lock at every paint, so they follow the
// latest data on each redraw; an unknown step paints nothing.
std::vector<PaintedText> DlgStrongBox::PaintedTexts() const {
    using roomservice::kBlue;
    using roomservice::kGrey;
    using roomservice::kRed;
    const std::string& name = m_moneyName;
    switch (m_step) {
    case STRONGBOX_STEP_FIRST:
        return {{Gbk("您第一次使用保险箱，请设置至少6位管理密码"), 0, 67, 97, kBlue, TextFont::Label},
                {Gbk("    保险箱密码："), 56, 97, 0, kGrey, TextFont::Label},
                {Gbk("      确认密码："), 56, 127, 0, kGrey, TextFont::Label}};
    case STRONGBOX_STEP_NORMAL:
        return {{Format("您当前保险箱的%s数量", name), 0, 67, 97, kBlue, TextFont::Label},
                {std::to_string(roomservice::MyBankMoney(m_client)), 0, 97, 127, kRed, TextFont::Big},
                {Gbk("为了您帐号安全请进行        ，并经常修改保险箱密码！"), 56, 157, 0, kGrey, TextFont::Default}};
    case STRONGBOX_STEP_SAVE:
        return {{Format("您现有的%s数量：", name), 56, 67, 0, kGrey, TextFont::Label},
                {std::to_string(roomservice::MyMoney(m_client)), 220, 61, 0, kRed, TextFont::Big},
                {Format("要存入%s的数量：", name), 56, 97, 0, kGrey, TextFont::Label}};
    case STRONGBOX_STEP_DRAW:
        return {{Format("保险箱的%s数量：", name), 56, 67, 0, kGrey, TextFont::Label},
                {std::to_string(roomservice::MyBankMoney(m_client)), 220, 61, 0, kRed, TextFont::Big},
                {Format("要取出%s的数量：", name), 56, 97, 0, kGrey, TextFont::Label},
                {Gbk("      保险箱密码："), 56, 127, 0, kGrey, TextFont::Label}};
    case STRONGBOX_STEP_CHANGEPSW:
        return {{Gbk("  现有保险箱密码："), 56, 67, 0, kGrey, TextFont::Label},
                {Gbk("    新保险箱密码："), 56, 97, 0, kGrey, TextFont::Label},
                {Gbk("      确认新密码："), 56, 127, 0, kGrey, TextFont::Label}};
    case STRONGBOX_STEP_PROCESSING:
        return {{Gbk("正在处理中，请稍候..."), 0, 67, 97, kRed, TextFont::Label}};
    }
    return {};
}

void DlgStrongBox::Paint(CDC& dc) {
    using Page = roomservice::PageBackgrounds::Page;
    // Deposit and withdraw have their own backgrounds; every other step, including first use and
    // change password, uses the normal one.
    m_backs.Draw(dc, m_step == STRONGBOX_STEP_SAVE   ? Page::In
                     : m_step == STRONGBOX_STEP_DRAW ? Page::Out
                                                     : Page::Normal);
    DrawTexts(dc, PaintedTexts(), kWidth);
}

bool DlgStrongBox::OnCommandId(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case kIdOk: OnOkCommand(); break;
    case kIdCancel: EndWith(IDCANCEL); break;
    case kIdDraw: ShowPage(STRONGBOX_STEP_DRAW); break;
    case kIdSave: ShowPage(STRONGBOX_STEP_SAVE); break;
    case kIdChangePsw: ShowPage(STRONGBOX_STEP_CHANGEPSW); break;
    case kIdAdd:
    case kIdSub:
        StepAmountIn(m_amount, m_step == STRONGBOX_STEP_SAVE ? roomservice::MyMoney(m_client)
                                                             : roomservice::MyBankMoney(m_client),
                     id == kIdAdd);
        break;
    case kIdProtect:
        roomservice::OpenWebPage(roomservice::SortPageUrl("/AccountCenter/SafeinfoReSet.aspx?SortID=%d"));
        break;
    default: return false;
    }
    return true;
}

// On first use, focus goes to the new-password box and FALSE is returned so the dialog keeps that
// focus; the other steps return TRUE.
BOOL DlgStrongBox::InitStep() {
    ShowStepControls();
    if (m_step != STRONGBOX_STEP_FIRST) return TRUE;
    m_psw1.SetFocus();
    return FALSE;
}
