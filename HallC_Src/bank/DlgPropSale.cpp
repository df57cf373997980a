/*
 * Implements the prop sale dialog as a state machine over m_step. CHOOSE sets a count and picks
 * buy or present. CONFIRM shows the cost, and a second click sends a buy request. PRESENT takes a
 * recipient id and sends a present request. Buttons are hidden, moved and relabelled as the step
 * changes, and PaintedTexts draws a different set of lines for each step. The user data is read
 * under UserTableLock. A failed send leaves the dialog open with a message.
 */
#include "DlgPropSale.h"

#include "GameServerClient.h"
#include "PropClient.h"
#include "UserTableLock.h"

#include "platform/Clock.h"

#include <cstring>

using roomservice::Gbk;
using roomservice::GbkPrintf;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {

constexpr int kWidth = 300, kHeight = 280;
// The count's arrows, right of the count line ("【购买数量】  01" ends near
// x 236 in the default font).
constexpr int kArrowX = 240;
// The text column, right of the 100-pixel picture at x 25.
constexpr int kTextX = 132;
// Colour of the cost line in the confirm and present steps.
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kText = RGB(0, 0, 0);

}  // namespace

DlgPropSale::DlgPropSale(NetCore2::GameServerClient* client, uint16 propId, int option, uint32 targetUser,
                         CWnd* parent, DWORD theme)
    : RoomServiceDialog("购买道具", parent, theme),
      m_client(client),
      m_propId(propId),
      m_step(option ? PROP_SALE_CHOOSE : PROP_SALE_PRESENT),
      m_target(targetUser),
      m_givenTarget(targetUser != 0) {
    if (m_client) {
        uint8 member;
        {
            UserTableLock lock(m_client);
            // Read under the table lock, like every access to the client's user data in this file.
            member = m_client->GetMyData().byBase51;
        }
        // Levels 6 to 13 pay the member price. E.g. level 5 or 14 pays the normal price.
        m_memberPrice = member >= 6 && member <= 13;
    }
}

DlgPropSale::~DlgPropSale() {
    if (m_hWnd) DestroyWindow();
}

// Index into the picture table in OnInit. E.g. prop 8 gives 3, the rose picture. -1 leaves the
// picture unloaded.
int DlgPropSale::GetLocalPropID(uint16 propId) {
    switch (propId) {
    case 2: return 1;
    case 3: return 0;
    case 4: return 2;
    case 5: return 4;
    case 8: return 3;
    default: return -1;
    }
}

int DlgPropSale::CreateControls() {
    if (!LoadButton(m_btnBuy, "common\\button.bmp", 43, 234, kIdBuy, "购买", true) ||
        !LoadButton(m_btnPresent, "common\\button.bmp", 120, 234, kIdPresent, "赠送", true) ||
        !LoadButton(m_btnCancel, "common\\button.bmp", 197, 234, kIdCancel, "取消", true) ||
        !LoadButton(m_btnDecrease, "hall\\room\\btn_left.bmp", kArrowX, 114, kIdDecrease, nullptr, true) ||
        !LoadButton(m_btnIncrease, "hall\\room\\btn_right.bmp", kArrowX + 28, 114, kIdIncrease, nullptr, true))
        return -1;
    // Shown only once EnterPresentStep begins the present step.
    if (!CreateEdit(m_targetBox, CRect(106, 167, 226, 185), kIdTarget, ServiceEdit::Accept::Digits, 10)) return -1;
    m_targetBox.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    Resize(kWidth, kHeight);
    return 0;
}

void DlgPropSale::OnInit() {
    PropCore::CPropManager* manager = m_client ? m_client->GetPropManagerLP() : nullptr;
    if (manager) {
        manager->GetGamePropInfoRecord(m_propId, m_record);
        // The name and description are terminated at their last byte, since both are printed as C
        // strings.
        m_record.szName[sizeof m_record.szName - 1] = '\0';
        m_record.szDescription[sizeof m_record.szDescription - 1] = '\0';
        m_timeProp = manager->IsTimeProp(m_propId);
        PropCore::PropNumRecord held;
        UserTableLock lock(m_client);
        // m_owned and m_expiry stay 0 when the user holds no record for this prop.
        if (PropCore::CPropManager::GetUserPropNumRecord(&m_client->GetMyData().props, m_propId, held)) {
            m_owned = held.sNum;
            m_expiry = held.dtExpire;
        }
    }
    const int local = GetLocalPropID(m_propId);
    static const char* const kPictures[] = {"hall\\room\\prop\\speaker.bmp", "hall\\room\\prop\\dscore.bmp",
                                            "hall\\room\\prop\\amulet.bmp", "hall\\room\\prop\\rose.bmp",
                                            "hall\\room\\prop\\redbag.bmp"};
    // A prop without a local picture loads none, and Paint draws it only if IsValidate.
    if (local >= 0) m_picture.Init(kPictures[local], 0);

    // The present step is kept only if the user owns at least one unit. Otherwise the dialog opens
    // at choose, whatever the opener asked for.
    if (m_step == PROP_SALE_PRESENT && m_owned >= 1) {
        EnterPresentStep(m_givenTarget);
    } else {
        m_step = PROP_SALE_CHOOSE;
        SetDefaultButton(kIdBuy);
    }
}

void DlgPropSale::EnterPresentStep(bool givenTarget) {
    m_step = PROP_SALE_PRESENT;
    m_btnBuy.ShowWindow(SW_HIDE);
    // The arrows move up to the present layout's count line, at y 78 instead of 114.
    m_btnDecrease.SetPlace(kArrowX, 78);
    m_btnIncrease.SetPlace(kArrowX + 28, 78);
    // The present button becomes the confirm button. The next click runs the sending part of
    // OnPresent.
    m_btnPresent.SetBtnText(Gbk("确认").c_str());
    m_targetBox.ShowWindow(SW_SHOW);
    if (givenTarget) {
        // The id is shown unless the recipient is found in the room. In that case the nickname
        // replaces it.
        std::string shown = std::to_string(m_target);
        if (m_client) {
            UserTableLock lock(m_client);
            if (const NetCore2::GS_UserData* user = m_client->FindUser(m_target)) {
                // One extra zero byte ends the name even when szNickName fills its array.
                char name[sizeof user->szNickName + 1] = {};
                std::memcpy(name, user->szNickName, sizeof user->szNickName);
                shown = name;
            }
        }
        m_targetBox.SetText(shown);
        // Disabled, so a recipient given by the opener cannot be changed.
        m_targetBox.EnableWindow(FALSE);
    } else {
        m_targetBox.SetFocus();
    }
    SetDefaultButton(kIdPresent);
    Invalidate();
}

void DlgPropSale::OnBuy() {
    if (m_step == PROP_SALE_CHOOSE) {
        // Buying is refused while the user's game runs, and the dialog stays at choose.
        if (roomservice::MyGameRunning(m_client)) {
            Tell("游戏中不能购买道具");
            return;
        }
        // The first click only moves to confirm. The relabelled buy button sends on the next
        // click.
        m_step = PROP_SALE_CONFIRM;
        m_btnPresent.ShowWindow(SW_HIDE);
        m_btnDecrease.ShowWindow(SW_HIDE);
        m_btnIncrease.ShowWindow(SW_HIDE);
        m_btnBuy.SetBtnText(Gbk("确认").c_str());
        Invalidate();
        return;
    }
    if (m_step != PROP_SALE_CONFIRM) return;
    if (!m_client) {
        EndWith(IDCANCEL);
        return;
    }
    // m_count never exceeds kMaxCount (99), so the int16 cast keeps it.
    if (m_client->GetPropClientLP()->BuyProp(m_propId, int16(m_count)) != ZOK) {
        Tell("请求未能发送，请稍后再试！");
        return;
    }
    EndWith(IDOK);
}

void DlgPropSale::OnPresent() {
    if (m_step == PROP_SALE_CHOOSE) {
        EnterPresentStep(false);
        return;
    }
    if (m_step != PROP_SALE_PRESENT) return;
    if (!m_client) {
        EndWith(IDCANCEL);
        return;
    }
    // ChangeCount caps the count at the number owned only in the present step. A count raised at
    // choose is checked here: e.g. owning 2 with count 5 is refused.
    if (int(m_count) > m_owned) {
        Tell("您所拥有的数量不够赠送！");
        return;
    }
    if (!m_givenTarget) {
        // Read on every attempt, so a corrected id counts.
        uint32 typed = 0;
        // When the typed text does not read as a user id, the user is asked for one and focus
        // returns to the box.
        if (!roomservice::ReadUserId(m_targetBox.GetText(), typed)) {
            Tell("请输入赠与玩家ID！");
            m_targetBox.SetFocus();
            return;
        }
        m_target = typed;
    }
    bool present;
    {
        UserTableLock lock(m_client);
        // The recipient must be found on this server at the moment of sending. This is checked on
        // each attempt.
        present = m_client->FindUser(m_target) != nullptr;
    }
    if (!present) {
        TellGbk(GbkPrintf("用户【ID = %u】不在此服务器或已离开，无法完成赠送！", m_target));
        return;
    }
    if (m_client->GetPropClientLP()->PresentProp(m_target, m_propId, int16(m_count)) != ZOK) {
        Tell("请求未能发送，请稍后再试！");
        return;
    }
    EndWith(IDOK);
}

void DlgPropSale::ChangeCount(bool up) {
    if (up) {
        // Up stops at 99, and in the present step also at the number owned. Down stops at 1. E.g.
        // owning 3 while presenting, the count goes 1, 2, 3 and stays there.
        if (m_count < kMaxCount && (m_step != PROP_SALE_PRESENT || int(m_count) < m_owned)) ++m_count;
    } else if (m_count > 1) {
        --m_count;
    }
    Invalidate();
}

std::string DlgPropSale::HoldingText() const {
    // Counted props show how many are held. Time props show their expiry date instead.
    if (!m_timeProp) return GbkPrintf("【现存数量】%d个", m_owned);
    SYSTEMTIME date{};
    // An expiry of 0, or one that fails to convert, is shown as dashes.
    if (m_expiry == 0 || !VariantTimeToSystemTime(m_expiry, &date)) return Gbk("【截止日期】--年--月--日");
    return GbkPrintf("【截止日期】%04d年%02d月%02d日", date.wYear, date.wMonth, date.wDay);
}

std::vector<PaintedText> DlgPropSale::PaintedTexts() const {
    // The unit price follows the member flag. The cost is computed in 64 bits, e.g. price 500
    // times count 3 gives 1500.
    const int64_t unit = m_memberPrice ? m_record.nMemberPrice : m_record.nPrice;
    const long long cost = static_cast<long long>(unit * int64_t(m_count));
    const std::string name = GbkPrintf("【名称】%s", m_record.szName);
    switch (m_step) {
    case PROP_SALE_CHOOSE: {
        // The choose step lists both prices whatever the membership. Only the cost uses the member
        // flag.
        std::vector<PaintedText> texts = {
            {name, kTextX, 60, 0, kText, TextFont::Default},
            {GbkPrintf("【价格】%d", m_record.nPrice), kTextX, 78, 0, kText, TextFont::Default},
            {GbkPrintf("【会员价格】%d", m_record.nMemberPrice), kTextX, 96, 0, kText, TextFont::Default},
            {GbkPrintf("【购买数量】  %02u", m_count), kTextX, 114, 0, kText, TextFont::Default},
            {HoldingText(), kTextX, 132, 0, kText, TextFont::Default},
            {Gbk("【功能描述】"), 24, 160, 0, kText, TextFont::Default}};
        PaintedText description{m_record.szDescription, 24, 178, 0, kText, TextFont::Default};
        // The description wraps 24 pixels short of the right edge.
        description.wrapRight = kWidth - 24;
        texts.push_back(description);
        return texts;
    }
    case PROP_SALE_CONFIRM:
        return {{name, kTextX, 60, 0, kText, TextFont::Default},
                {GbkPrintf("【购买数量】%u", m_count), kTextX, 78, 0, kText, TextFont::Default},
                {GbkPrintf(" 您需要支付 %lld 两", cost), kTextX, 96, 0, kDarkRed, TextFont::Default},
                {Gbk("确认购买？"), 24, 170, 0, kText, TextFont::Default}};
    case PROP_SALE_PRESENT:
        return {{name, kTextX, 60, 0, kText, TextFont::Default},
                {GbkPrintf("【赠送数量】  %02u", m_count), kTextX, 78, 0, kText, TextFont::Default},
                {HoldingText(), kTextX, 96, 0, kText, TextFont::Default},
                {GbkPrintf(" 价值 %lld 两", cost), kTextX, 114, 0, kDarkRed, TextFont::Default},
                {Gbk("赠与玩家ID:"), 24, 170, 0, kText, TextFont::Default}};
    }
    // Reached only for a step value outside the three handled cases.
    return {};
}

BOOL DlgPropSale::InitStep() {
    OnInit();
    // FALSE exactly when EnterPresentStep(false) has put focus in the id box, TRUE otherwise.
    return m_step == PROP_SALE_PRESENT && !m_givenTarget ? FALSE : TRUE;
}

void DlgPropSale::Paint(CDC& dc) {
    if (m_picture.IsValidate()) m_picture.Draw(&dc, 25, 50);
    DrawTexts(dc, PaintedTexts(), kWidth);
}

bool DlgPropSale::OnCommandId(UINT id, UINT code) {
    // Only clicks are handled. Notifications from the id box fall through.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case kIdBuy: OnBuy(); return true;
    case kIdPresent: OnPresent(); return true;
    case kIdCancel: EndWith(IDCANCEL); return true;
    case kIdDecrease: ChangeCount(false); return true;
    case kIdIncrease: ChangeCount(true); return true;
    default: return false;
    }
}
