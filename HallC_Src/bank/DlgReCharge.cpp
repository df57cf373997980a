/*
 * Implements the recharge dialog, which moves through steps. CHOOSE offers five recharge kinds and
 * three links. The card kind leads to CARD, where a user id, member type and card number are
 * entered. OK there moves to CHECKING and posts a check request to the owner. ConfirmResult
 * carries the answer and moves to CONFIRM, where a second OK posts a pay request and ends the
 * dialog. ShowStepControls sets visibility and the default button for each step, and PaintedTexts
 * draws the matching labels.
 */
#include "DlgReCharge.h"

#include "HallConfig.h"

#include "platform/CodePage.h"
#include "platform/Secret.h"

#include "PropClient.h"

#include <cstring>

using roomservice::Gbk;
using roomservice::GbkPrintf;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {

constexpr int kWidth = 414, kHeight = 348;
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kNote = RGB(90, 90, 90);
constexpr COLORREF kLink = 0xFF8000;

// Indexed by m_grade minus 1. The combo box lists them in the same order.
const char* const kMemberTypes[5] = {"普通会员", "高级会员", "超级会员", "钻石会员", "至尊会员"};

struct Kind {
    UINT id;
    const char* picture;
    const char* caption;
    int y;
    const char* note;
};
// Each kind's button is at x 32 and its own y. Its note is painted at x 140, two pixels lower.
const Kind kKinds[5] = {
    {DlgReCharge::kIdCard, "hall\\room\\btn_rechargecard.bmp", "游戏卡充值", 104,
     "[使用任何途径获得的充值密码均可在此处充值。(包含实体卡充值)]"},
    {DlgReCharge::kIdFast, "hall\\room\\btn_rechargefast.bmp", "快速充值", 143, "[直充会员获得银子，方便快捷]"},
    {DlgReCharge::kIdEpay, "hall\\room\\btn_rechargeweb.bmp", "网上充值", 182,
     "[其它网上充值，包含：宽带账户、银行卡、手机充值卡]"},
    {DlgReCharge::kIdShop, "hall\\room\\btn_propshop.bmp", "道具商城", 221, "[使用金币购买道具、会员，获赠银子]"},
    {DlgReCharge::kIdScoreCard, "hall\\room\\btn_rechargenewscorecard.bmp", "游戏币充值", 260,
     "[可以为某个游戏进行游戏币充值]"},
};

// Copies up to the first zero byte or width bytes, whichever comes first, so a field that fills
// its array without a terminator stays within it.
std::string FieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

}  // namespace

DlgReCharge::DlgReCharge(uint32 value, CWnd* parent, DWORD theme)
    : RoomServiceDialog("充值", parent, theme), m_value(value) {}

DlgReCharge::~DlgReCharge() {
    // The card number is wiped before the string is destroyed.
    platform::WipeString(m_cardId);
    if (m_hWnd) DestroyWindow();
}

int DlgReCharge::CreateControls() {
    for (int i = 0; i < 5; ++i)
        if (!LoadButton(m_kinds[i], kKinds[i].picture, 32, kKinds[i].y, kKinds[i].id, kKinds[i].caption, false))
            return -1;
    const struct {
        UINT id;
        const char* text;
        int x;
    } links[3] = {{kIdHowTo, "[如何获得游戏卡]", 58}, {kIdFaq, "[充值详细说明]", 166}, {kIdMember, "[会员详细说明]", 262}};
    for (int i = 0; i < 3; ++i)
        if (!m_links[i].LoadButton(Gbk(links[i].text).c_str(), links[i].x, 306, this, links[i].id, kLink, 0)) return -1;
    if (!LoadButton(m_btnOk, "common\\button.bmp", 112, 306, kIdOk, "充值", false) ||
        !LoadButton(m_btnClose, "common\\button.bmp", 230, 306, kIdClose, "关闭", false))
        return -1;
    if (!CreateEdit(m_userBox, CRect(160, 137, 330, 155), kIdUserId, ServiceEdit::Accept::Digits, 10) ||
        !CreateEdit(m_cardBox, CRect(160, 207, 330, 225), kIdCardNumber, ServiceEdit::Accept::Text,
                    PropCore::PROP_EPAY_TEXT_MAX))
        return -1;
    // A drop-down list, so no free text can be typed as the member type.
    if (!m_memberType.Create(WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(160, 171, 330, 300), this,
                             kIdMemberType))
        return -1;
    m_memberType.SetThemeColor(GetThemeColor());
    for (const char* type : kMemberTypes) m_memberType.AddString(platform::Utf8ToUtf16(type).c_str());
    // Starts on the first entry. m_grade changes only on a selection change in the card step.
    m_memberType.SetCurSel(0);
    for (CWnd* w : {static_cast<CWnd*>(&m_userBox), static_cast<CWnd*>(&m_cardBox), static_cast<CWnd*>(&m_memberType)})
        w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    Resize(kWidth, kHeight);
    return 0;
}

void DlgReCharge::ShowStepControls() {
    auto show = [](CWnd& w, bool visible) { w.ShowWindow(visible ? SW_SHOW : SW_HIDE); };
    // Choose shows the kind buttons and links, and every other step shows OK and Close. The edit
    // boxes and combo box appear only in the card step.
    const bool choose = m_step == RECHARGE_STEP_CHOOSE, card = m_step == RECHARGE_STEP_CARD;
    for (auto& kind : m_kinds) show(kind, choose);
    for (auto& link : m_links) show(link, choose);
    show(m_btnOk, !choose);
    show(m_btnClose, !choose);
    show(m_userBox, card);
    show(m_cardBox, card);
    show(m_memberType, card);
    // OK reads 充值 in the card step and 确认 in checking and confirm. It is disabled while checking.
    m_btnOk.SetBtnText(Gbk(card ? "充值" : "确认").c_str());
    m_btnOk.EnableWindow(m_step != RECHARGE_STEP_CHECKING);
    // No default button at choose, kIdOk in every other step.
    SetDefaultButton(choose ? 0u : UINT(kIdOk));
    Invalidate();
}

void DlgReCharge::OnOk() {
    if (m_step == RECHARGE_STEP_CARD) {
        uint32 id = 0;
        // The id is checked as a number but handed on as text in m_userId.
        if (!roomservice::ReadUserId(m_userBox.GetText(), id)) {
            Tell("请输入充值ID！");
            m_userBox.SetFocus();
            return;
        }
        const std::string card = m_cardBox.GetText();
        // The same limit as the box's own cap. An empty or over-long number is refused.
        if (card.empty() || card.size() > PropCore::PROP_EPAY_TEXT_MAX) {
            Tell("请输入充值卡号！");
            m_cardBox.SetFocus();
            return;
        }
        m_userId = std::to_string(id);
        // The previous card number is wiped before it is replaced.
        platform::WipeString(m_cardId);
        m_cardId = card;
        // The box is cleared now that the number is held in m_cardId.
        m_cardBox.Wipe();
        m_step = RECHARGE_STEP_CHECKING;
        ShowStepControls();
        // The check is posted to the owner. The dialog waits in CHECKING, with OK disabled, until
        // ConfirmResult moves it on.
        if (Owner() && Owner()->m_hWnd) Owner()->PostMessage(WM_ROOM_RECHARGEMSG, kCheckCard, 0);
    } else if (m_step == RECHARGE_STEP_CONFIRM) {
        // The pay request is posted before EndWith, so it is queued even though the dialog then
        // closes.
        if (Owner() && Owner()->m_hWnd) Owner()->PostMessage(WM_ROOM_RECHARGEMSG, kPay, 0);
        EndWith(IDOK);
    }
}

void DlgReCharge::ConfirmResult(const PropCore::_Prop_Epay_CheckCard_Result* result) {
    // A null result, or one that arrives when the dialog is not in CHECKING, is ignored.
    if (!result || m_step != RECHARGE_STEP_CHECKING) return;
    // The id, card number and nickname shown for confirmation come from the result and replace
    // what was typed.
    m_userId = std::to_string(result->dwUserID);
    platform::WipeString(m_cardId);
    m_cardId = FieldText(result->szCardNo, sizeof result->szCardNo);
    m_nickName = FieldText(result->szNickName, sizeof result->szNickName);
    m_step = RECHARGE_STEP_CONFIRM;
    // When the window is gone, only the fields and the step are updated.
    if (m_hWnd) ShowStepControls();
}

bool DlgReCharge::OnCommandId(UINT id, UINT code) {
    if (id == kIdMemberType && code == CBN_SELCHANGE) {
        const int chosen = m_memberType.GetCurSel();
        // m_grade is 1-based: selection 0 gives grade 1, and selection 4 gives 5. Changes outside
        // the card step are not kept.
        if (m_step == RECHARGE_STEP_CARD && chosen >= 0 && chosen < 5) m_grade = chosen + 1;
        return true;
    }
    // Only clicks on ids from kIdCard to kIdClose are handled here.
    if (code != BN_CLICKED || id < kIdCard || id > kIdClose) return false;
    const HallConfig* config = GetHallConfig();
    switch (id) {
    case kIdCard:
        m_step = RECHARGE_STEP_CARD;
        ShowStepControls();
        m_userBox.SetFocus();
        break;
    case kIdFast:
    case kIdShop:
    case kIdScoreCard: {
        const char* path = id == kIdFast   ? "/chargethrough/green.aspx?sortid=%d "
                           : id == kIdShop ? "/chargethrough/ItemShop.aspx?sortid=%d "
                                           : "/GamePoint/GByPointCard.aspx?sortid=%d ";
        // These kinds close the dialog as cancelled and then open their web page.
        EndWith(IDCANCEL);
        roomservice::OpenWebPage(roomservice::SortPageUrl(path));
        break;
    }
    case kIdEpay:
        EndWith(IDCANCEL);
        roomservice::OpenWebPage(config->GetEpayUrl());
        break;
    // The FAQ and member links open a page but leave the dialog open.
    case kIdFaq: roomservice::OpenWebPage(config->GetFaqUrl()); break;
    case kIdMember: roomservice::OpenWebPage(config->GetMemberUrl()); break;
    case kIdOk: OnOk(); break;
    case kIdClose: EndWith(IDCANCEL); break;
    default: break;  // kIdHowTo: nothing
    }
    return true;
}

std::vector<PaintedText> DlgReCharge::PaintedTexts() const {
    using roomservice::kBlue;
    std::vector<PaintedText> texts;
    switch (m_step) {
    case RECHARGE_STEP_CHOOSE: {
        texts = {{Gbk("欢迎充值游戏会员"), 0, 40, 66, kBlue, TextFont::Label},
                 {Gbk("请选择您要充值的种类："), 32, 80, 0, kText, TextFont::Default}};
        for (const Kind& kind : kKinds) {
            PaintedText note{Gbk(kind.note), 140, kind.y + 2, 0, kNote, TextFont::Default};
            note.wrapRight = kWidth - 20;
            texts.push_back(note);
        }
        texts.push_back({Gbk("注：游戏币充值卡可以免费领取"), 140, 280, 0, roomservice::kRed, TextFont::Default});
        break;
    }
    case RECHARGE_STEP_CARD:
        texts = {{Gbk("欢迎使用游戏会员充值"), 0, 40, 66, kBlue, TextFont::Label},
                 {Gbk("游戏卡充值："), 40, 100, 0, kText, TextFont::Default},
                 {Gbk("  充值用户ID"), 72, 140, 0, kText, TextFont::Default},
                 {Gbk("购买会员类型"), 72, 175, 0, kText, TextFont::Default},
                 {Gbk("  充值卡卡号"), 72, 210, 0, kText, TextFont::Default}};
        break;
    case RECHARGE_STEP_CHECKING:
        texts = {{Gbk("欢迎使用游戏会员充值"), 0, 40, 66, kBlue, TextFont::Label},
                 {Gbk("正在验证冲值卡，请稍后..."), 0, 150, 180, roomservice::kRed, TextFont::Label}};
        break;
    case RECHARGE_STEP_CONFIRM: {
        // A grade outside 1 to 5 shows an empty type instead of reading past the table.
        const char* type = m_grade >= 1 && m_grade <= 5 ? kMemberTypes[m_grade - 1] : "";
        texts = {{Gbk("确认会员充值信息"), 0, 40, 66, kBlue, TextFont::Label},
                 {GbkPrintf("  充值用户ID：%s", m_userId.c_str()), 72, 120, 0, kText, TextFont::Default},
                 {GbkPrintf("        昵称：%s", m_nickName.c_str()), 72, 150, 0, kText, TextFont::Default},
                 {GbkPrintf("购买会员类型：   %s", Gbk(type).c_str()), 72, 180, 0, kText, TextFont::Default},
                 {GbkPrintf("  充值卡卡号：%s", m_cardId.c_str()), 72, 210, 0, kText, TextFont::Default}};
        break;
    }
    }
    return texts;
}

BOOL DlgReCharge::InitStep() {
    // Controls are set for the current step before the first paint.
    ShowStepControls();
    return TRUE;
}

void DlgReCharge::Paint(CDC& dc) { DrawTexts(dc, PaintedTexts(), kWidth); }
