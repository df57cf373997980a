/*
 * Implements the prop exchange dialog. On start it reads, under the user-table lock, how many
 * units can be exchanged, and it checks whether the prop is exchangeable. The exchange button
 * checks the typed amount and sends one use request through the prop client. The dialog ends with
 * OK only once that request has gone out. Every refusal shows a message and returns focus to the
 * amount box.
 */
#include "DlgPropExchange.h"

#include "GameServerClient.h"
#include "PropClient.h"
#include "UserTableLock.h"

using roomservice::AmountRead;
using roomservice::Gbk;
using roomservice::GbkPrintf;
using roomservice::PaintedText;
using roomservice::ServiceEdit;
using roomservice::TextFont;

namespace {
constexpr int kWidth = 280, kHeight = 155;
}

DlgPropExchange::DlgPropExchange(NetCore2::GameServerClient* client, uint16 propId, uint32 minimum, CWnd* parent,
                                 DWORD theme)
    : RoomServiceDialog("兑换道具", parent, theme), m_client(client), m_propId(propId), m_minimum(minimum) {}

DlgPropExchange::~DlgPropExchange() {
    if (m_hWnd) DestroyWindow();
}

int DlgPropExchange::CreateControls() {
    if (!LoadButton(m_btnExchange, "common\\button.bmp", 70, 110, kIdExchange, "兑换", true) ||
        !LoadButton(m_btnCancel, "common\\button.bmp", 165, 110, kIdCancel, "取消", true))
        return -1;
    // Digits only, at most 10 characters. OnExchange still checks the value's range.
    if (!CreateEdit(m_box, CRect(132, 64, 184, 82), kIdAmount, ServiceEdit::Accept::Digits, 10, 0, true)) return -1;
    m_box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()));
    Resize(kWidth, kHeight);
    return 0;
}

void DlgPropExchange::OnInit() {
    // Without a client or a prop manager nothing is read. m_available stays 0 and m_exchangeable
    // stays false, so the exchange button does nothing.
    PropCore::CPropManager* manager = m_client ? m_client->GetPropManagerLP() : nullptr;
    if (!manager) return;
    int32 charm;
    int32 exchange;
    {
        UserTableLock lock(m_client);
        const PropCore::CPropInfoMap& mine = m_client->GetMyData().props;
        charm = mine.GUIGetPropNum(PropCore::PROP_ID_CHARM);
        exchange = mine.GUIGetPropNum(PropCore::PROP_ID_EXCHANGE_B);
    }
    // Clamped at 0 so the unsigned result never wraps. E.g. PROP_ID_CHARM 50 and
    // PROP_ID_EXCHANGE_B 20 give 30, while 10 and 20 give 0.
    m_available = charm > exchange ? uint32(charm - exchange) : 0;
    if (PropCore::CPropManager::IsExchangeProp(m_propId) && manager->GetGamePropInfoRecord(m_propId, m_record)) {
        // Terminates the name even when the record fills the array, since it is printed with %s.
        m_record.szName[sizeof m_record.szName - 1] = '\0';
        m_exchangeable = true;
        SetDefaultButton(kIdExchange);
    }
}

void DlgPropExchange::OnExchange() {
    // Only an exchangeable prop is exchanged here: the same request would
    // use up any other prop.
    if (!m_exchangeable || !m_client) return;
    int64_t value = 0;
    // ReadAmount is given m_available as its limit. Empty and zero input ask for an amount. Any
    // other non-Ok result, and any amount below m_minimum, gets the "not enough" message. E.g.
    // with minimum 5, typing 3 is refused.
    const AmountRead read = roomservice::ReadAmount(m_box.GetText(), m_available, value);
    const char* refusal = nullptr;
    if (read == AmountRead::Empty || read == AmountRead::Zero)
        refusal = "请输入兑换数量";
    else if (read != AmountRead::Ok || uint64_t(value) < m_minimum)
        refusal = "您所拥有的道具不够兑换";
    else if (value > kMaxExchange)
        refusal = "每次最多兑换32767个，请分次兑换";
    // Sent only when every check passed. A send failure is reported like a refusal, and the dialog
    // stays open.
    if (!refusal && m_client->GetPropClientLP()->UseProp(m_propId, int16(value)) != ZOK)
        refusal = "请求未能发送，请稍后再试！";
    if (refusal) {
        Tell(refusal);
        if (m_hWnd) m_box.SetFocus();
        return;
    }
    EndWith(IDOK);
}

std::vector<PaintedText> DlgPropExchange::PaintedTexts() const {
    std::vector<PaintedText> texts = {
        {GbkPrintf("您现在拥有【%s】数量:%u", m_record.szName, m_available), 40, 51, 0, RGB(0, 0, 0), TextFont::Default},
        {Gbk("请输入兑换数量:"), 40, 67, 0, RGB(0, 0, 0), TextFont::Default}};
    // The minimum line is added only when a minimum was given, in red beside the prompt.
    if (m_minimum)
        texts.push_back({GbkPrintf("最低兑换量(%u)", m_minimum), 188, 67, 0, roomservice::kRed, TextFont::Default});
    return texts;
}

BOOL DlgPropExchange::InitStep() {
    // The counts and the prop record are read here, when the dialog starts, not in the
    // constructor.
    OnInit();
    m_box.SetFocus();
    return FALSE;
}

void DlgPropExchange::Paint(CDC& dc) { DrawTexts(dc, PaintedTexts(), kWidth); }

bool DlgPropExchange::OnCommandId(UINT id, UINT code) {
    // Only button clicks are handled. Notifications from the amount box fall through to the base.
    if (code != BN_CLICKED) return false;
    if (id == kIdExchange)
        OnExchange();
    else if (id == kIdCancel)
        EndWith(IDCANCEL);
    else
        return false;
    return true;
}
