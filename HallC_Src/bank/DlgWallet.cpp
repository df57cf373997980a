/*
 * Runs the wallet as a four-step machine with one amount box. ShowStepControls fits the controls
 * to m_step, and the page buttons go through ShowPage. OK checks the amount against the money in
 * hand or the wallet balance and sends a save or draw request with an empty password. A request
 * that went out leaves the dialog processing until the room calls BackToNormal.
 */
#include "DlgWallet.h"

#include "GameServerClient.h"
#include "PropClient.h"

using roomservice::Gbk;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {
constexpr int kWidth = 414, kHeight = 244;
// The labels end before the amount box and the amount at x 230: nine and
// seven characters of the 18-pixel font.
constexpr int kLabelX9 = 226 - 9 * 18, kLabelX7 = 226 - 7 * 18;
}

DlgWallet::DlgWallet(NetCore2::GameServerClient* client, CWnd* parent, DWORD theme)
    : RoomServiceDialog(":::钱包", parent, theme), m_client(client) {
    if (m_client) m_moneyName = m_client->GetMoneyName();
}

DlgWallet::~DlgWallet() {
    if (m_hWnd) DestroyWindow();
}

int DlgWallet::CreateControls() {
    if (!m_backs.Load("hall\\room\\wallet_back", GetThemeColor())) return -1;
    if (!LoadButton(m_btnOk, "common\\button.bmp", 111, 152, kIdOk, "确定", false) ||
        !LoadButton(m_btnCancel, "common\\button.bmp", 232, 152, kIdCancel, "取消", false) ||
        !LoadButton(m_btnDraw, "hall\\room\\btn_wallet_out_unselect.bmp", 208, 199, kIdDraw, "取  款", false) ||
        !LoadButton(m_btnSave, "hall\\room\\btn_wallet_in_unselect.bmp", 18, 199, kIdSave, "存  款", false) ||
        !LoadButton(m_btnAdd, "hall\\room\\btn_add.bmp", 320, 107, kIdAdd, nullptr, false) ||
        !LoadButton(m_btnSub, "hall\\room\\btn_sub.bmp", 341, 107, kIdSub, nullptr, false))
        return -1;
    if (!CreateEdit(m_amount, CRect(230, 109, 315, 125), kIdAmount, ServiceEdit::Accept::Digits, 10)) return -1;
    m_amount.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    Resize(kWidth, kHeight);
    SetDefaultButton(kIdOk);
    return 0;
}

void DlgWallet::ShowStepControls() {
    const _WALLET_STEP s = m_step;
    // The entry controls show only on deposit and withdraw; the two page buttons hide only while
    // processing.
    const bool entry = s == WALLET_STEP_SAVE || s == WALLET_STEP_DRAW;
    auto show = [](CWnd& w, bool visible) { w.ShowWindow(visible ? SW_SHOW : SW_HIDE); };
    roomservice::SelectPageButton(m_btnDraw, "hall\\room\\btn_wallet_out", s == WALLET_STEP_DRAW);
    roomservice::SelectPageButton(m_btnSave, "hall\\room\\btn_wallet_in", s == WALLET_STEP_SAVE);
    show(m_btnDraw, s != WALLET_STEP_PROCESSING);
    show(m_btnSave, s != WALLET_STEP_PROCESSING);
    for (CWnd* w : {static_cast<CWnd*>(&m_btnOk), static_cast<CWnd*>(&m_btnCancel), static_cast<CWnd*>(&m_btnAdd),
                    static_cast<CWnd*>(&m_btnSub), static_cast<CWnd*>(&m_amount)})
        show(*w, entry);
    // Withdraw's label is also set on the normal and processing steps, where OK is hidden.
    m_btnOk.SetBtnText(Gbk(s == WALLET_STEP_SAVE ? "存入" : "取出").c_str());
    Invalidate();
}

// Clearing first keeps an amount typed for one page from carrying to the other, since both share
// m_amount.
void DlgWallet::ShowPage(_WALLET_STEP step) {
    m_amount.Wipe();
    m_step = step;
    ShowStepControls();
    m_amount.SetFocus();
}

void DlgWallet::BackToNormal() {
    // The call is ignored unless an answer is awaited and the window exists, so a late or repeated
    // call from the room does nothing.
    if (m_step != WALLET_STEP_PROCESSING || !m_hWnd) return;
    m_amount.Wipe();
    m_step = WALLET_STEP_NORMAL;
    ShowStepControls();
}

void DlgWallet::OnOkCommand() {
    if (!m_client) {
        EndWith(IDCANCEL);
        return;
    }
    // The normal page has nothing to send, and the processing step waits
    // for the server: Enter does nothing there.
    if (m_step != WALLET_STEP_SAVE && m_step != WALLET_STEP_DRAW) return;
    const bool save = m_step == WALLET_STEP_SAVE;
    // Only deposits are blocked while the user's own game runs; the check comes before the amount
    // is read.
    if (save && roomservice::MyGameRunning(m_client)) {
        Tell("抱歉，游戏过程中不能存入！");
        return;
    }
    if (m_amount.GetText().empty()) {
        Tell(save ? "请输入存入数量！" : "请输入取出数量！");
        m_amount.SetFocus();
        return;
    }
    int64_t amount = 0;
    const bool ok = save ? CheckAmount(m_amount, roomservice::MyMoney(m_client), "请输入正确的存入数量！",
                                       Gbk("您现有的游戏币数量不足！"), amount)
                         : CheckAmount(m_amount, roomservice::MyBankMoney(m_client), "请输入正确的取出数量！",
                                       Gbk("钱包的游戏币数量不足！"), amount);
    if (!ok) return;
    // CheckAmount accepts 1 up to the limit, capped at INT32_MAX, so the cast keeps the value. If
    // the send fails, the step and typed amount stay so OK can be retried; the box is cleared only
    // once the request went out.
    m_money = int(amount);
    PropCore::CPropClient* prop = m_client->GetPropClientLP();
    const int32 sent = save ? prop->SendMsg_SaveMoney(m_money) : prop->SendMsg_DrawMoney(m_money, "");
    if (sent != ZOK) {
        Tell("请求未能发送，请稍后再试！");
        return;
    }
    m_amount.Wipe();
    m_step = WALLET_STEP_PROCESSING;
    ShowStepControls();
}

std::vector<PaintedText> DlgWallet::PaintedTexts() const {
    using roomservice::kBlue;
    using roomservice::kGrey;
    using roomservice::kRed;
    switch (m_step) {
    case WALLET_STEP_NORMAL:
        return {{Gbk("您当前钱包的游戏币数量："), 0, 67, 97, kBlue, TextFont::Label},
                {std::to_string(roomservice::MyBankMoney(m_client)), 0, 97, 127, kRed, TextFont::Big}};
    case WALLET_STEP_SAVE:
        // kLabelX9 is 226 - 162 = 64 and kLabelX7 is 226 - 126 = 100, so a nine- or
        // seven-character label ends just left of x 230.
        return {{Gbk("您现有游戏币数量："), kLabelX9, 79, 0, kGrey, TextFont::Label},
                {std::to_string(roomservice::MyMoney(m_client)), 230, 73, 0, kRed, TextFont::Big},
                {Gbk("您存入游戏币数量："), kLabelX9, 109, 0, kGrey, TextFont::Label}};
    case WALLET_STEP_DRAW:
        return {{Gbk("钱包游戏币数："), kLabelX7, 79, 0, kGrey, TextFont::Label},
                {std::to_string(roomservice::MyBankMoney(m_client)), 230, 73, 0, kRed, TextFont::Big},
                {Gbk("您取出游戏币数量："), kLabelX9, 109, 0, kGrey, TextFont::Label}};
    case WALLET_STEP_PROCESSING:
        return {{Gbk("正在处理中，请稍候..."), 0, 67, 97, kRed, TextFont::Label}};
    }
    return {};
}

bool DlgWallet::OnCommandId(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case kIdOk: OnOkCommand(); break;
    case kIdCancel: EndWith(IDCANCEL); break;
    case kIdDraw: ShowPage(WALLET_STEP_DRAW); break;
    case kIdSave: ShowPage(WALLET_STEP_SAVE); break;
    case kIdAdd:
    case kIdSub:
        StepAmountIn(m_amount,
                     m_step == WALLET_STEP_SAVE ? roomservice::MyMoney(m_client) : roomservice::MyBankMoney(m_client),
                     id == kIdAdd);
        break;
    default: return false;
    }
    return true;
}

BOOL DlgWallet::InitStep() {
    // Returns TRUE so the dialog keeps its default focus; the normal page has no box to focus.
    ShowStepControls();
    return TRUE;
}

void DlgWallet::Paint(CDC& dc) {
    using Page = roomservice::PageBackgrounds::Page;
    m_backs.Draw(dc, m_step == WALLET_STEP_SAVE ? Page::In : m_step == WALLET_STEP_DRAW ? Page::Out : Page::Normal);
    DrawTexts(dc, PaintedTexts(), kWidth);
}
