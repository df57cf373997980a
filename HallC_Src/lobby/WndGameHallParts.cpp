// The room window's default parts: what the lobby itself supplies for the
// windows the room reaches through RoomParts (see WndGameHall.h).
#include "WndGameHallParts.h"

#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallConfig.h"
#include "DlgWebInside.h"
#include "HallText.h"

#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include <cstring>

#include "DlgComeInRoomPsw.h"
#include "DlgPropExchange.h"
#include "DlgPropSale.h"
#include "DlgQuene.h"
#include "DlgReCharge.h"
#include "DlgStrongBox.h"
#include "DlgWallet.h"
#include "MainServerClient.h"
#include "PrivateChatList.h"
#include "PropManager.h"
#include "WndGameFrame.h"
#include "WndGameHallView.h"
#include "WndHallRightFrame.h"
#include "WndHallFrame.h"

#include <algorithm>

namespace {

// One record of the frame's prop list as the client's catalogue record.
// The game server's catalogue names only the props it sells, each with a
// zeroed record; the frame's list (the main server's catalogue) gives them
// everything else: the kind (the second id), the price, the member price,
// the seconds per unit of a time prop and the exchange rate, in its four
// values in that order (the rate as the 32 bits of its float), and the
// texts. A prop the game server does not sell stays out (SetGamePropInfo
// stores only ids it has).
void ConvertPropRecord(PropCore::CPropManager& props, const NetCore2::PropInfoRecord& from) {
    // Value-initialised, so every byte the copies below leave untouched is zero; each text copy
    // takes at most the field size minus one, which keeps the last byte as the terminator. With a
    // 32-byte field and a 40-character source name, 31 bytes are copied and byte 31 stays 0.
    PropCore::GamePropInfoRecord rec{};
    rec.wKind = from.wSecondID;
    rec.nPrice = static_cast<int32>(from.dwValue[0]);
    rec.nMemberPrice = static_cast<int32>(from.dwValue[1]);
    rec.nSecondsPerUnit = static_cast<int32>(from.dwValue[2]);
    // The build stops here if the float and the stored value differ in size, so the memcpy below
    // never reads or writes past either one.
    static_assert(sizeof rec.fRate == sizeof from.dwValue[3], "the rate travels as 32 bits");
    std::memcpy(&rec.fRate, &from.dwValue[3], sizeof rec.fRate);
    // Cut within the fields, terminated: the catalogue refuses longer texts.
    std::memcpy(rec.szName, from.szName, strnlen(from.szName, std::min(sizeof from.szName, sizeof rec.szName - 1)));
    std::memcpy(rec.szDescription, from.szDesc,
                strnlen(from.szDesc, std::min(sizeof from.szDesc, sizeof rec.szDescription - 1)));
    props.SetGamePropInfo(from.wPropID, rec);
}


// Owns both panes as members and every dialog it opens. Each user-list, chat and table forward
// checks its pane's window handle first, so those calls do nothing before CreatePanes or after
// DestroyPanes.
class RoomPartsDefaults : public RoomParts {
public:
    // The panes and the private-chat list get the creator here but have no windows yet;
    // CreatePanes makes the windows.
    explicit RoomPartsDefaults(GameCreator* creator) : m_creator(creator), m_right(creator), m_view(creator), m_private(creator) {}


    // Each pane is created only when it has no window yet, so a second call keeps the existing
    // ones; both start with an empty rectangle, and nothing here sizes them. True only when both
    // windows exist afterwards.
    bool CreatePanes(WndGameHall& room) override {
        m_room = &room;
        const CRect none(0, 0, 0, 0);
        if (!m_right.GetSafeHwnd())
            m_right.Create(nullptr, u"GameHallRFrame", WS_CHILD | WS_VISIBLE, none, &room, IDC_ROOM_RIGHTFRAME);
        if (!m_view.GetSafeHwnd())
            m_view.Create(nullptr, u"GameHallViewWnd", WS_CHILD | WS_VISIBLE, none, &room, IDC_ROOM_HALLVIEW);
        return m_right.GetSafeHwnd() && m_view.GetSafeHwnd();
    }
    // The queue and the modeless dialogs go first, then the private-chat list, then the web
    // dialogs (each window destroyed before its object is freed), and the two panes last.
    void DestroyPanes() override {
        CloseQueue();
        m_strongBox.reset();
        m_wallet.reset();
        m_sale.reset();
        m_exchange.reset();
        m_recharge.reset();
        m_private.ReleaseList();
        for (auto& web : m_web)
            if (web && web->GetSafeHwnd()) web->DestroyWindow();
        for (auto& web : m_web) web.reset();
        if (m_right.GetSafeHwnd()) m_right.DestroyWindow();
        if (m_view.GetSafeHwnd()) m_view.DestroyWindow();
    }
    CWnd* GetRightFrameWnd() override { return m_right.GetSafeHwnd() ? &m_right : nullptr; }
    CWnd* GetHallViewWnd() override { return m_view.GetSafeHwnd() ? &m_view : nullptr; }
    // Zero without a window; otherwise the full frame width while IsShowRFrame is true, or only
    // the separator width when it is false.
    int GetRightFrameWidth() override {
        if (!m_right.GetSafeHwnd()) return 0;
        return m_right.IsShowRFrame() ? m_right.GetFrameWidth() : m_right.GetSeparateWidth();
    }

    // Null users and calls while the right frame has no window are dropped; the same window guard
    // is repeated in each forward down to RefreshPropBtn.
    void ListAddUser(NetCore2::GS_UserData* user) override {
        if (m_right.GetSafeHwnd() && user) m_right.AddUser(user);
    }
    void ListModUser(NetCore2::GS_UserData* user) override {
        if (m_right.GetSafeHwnd() && user) m_right.ModUser(user);
    }
    void ListDelUser(NetCore2::GS_UserData* user) override {
        if (m_right.GetSafeHwnd() && user) m_right.DelUser(user);
    }
    void ListRefill() override {
        if (m_right.GetSafeHwnd()) m_right.UpdateUserList();
    }
    void ListSort() override {
        if (m_right.GetSafeHwnd()) m_right.SortUserList();
    }
    void ListMoneyName(const char* name) override {
        if (m_right.GetSafeHwnd()) m_right.ChangeColumnMoneyName(name);
    }
    void InnerChat(const char* text, BYTE r, BYTE g, BYTE b) override {
        if (m_right.GetSafeHwnd()) m_right.InnerChat(text, r, g, b);
    }
    void SysChat(const char* text, BYTE r, BYTE g, BYTE b) override {
        if (m_right.GetSafeHwnd()) m_right.SysChat(text, r, g, b);
    }
    void SwitchChatSystem(int on) override {
        if (m_right.GetSafeHwnd()) m_right.SwitchChatSystem(on);
    }
    void UpdateChatList() override {
        if (m_right.GetSafeHwnd()) m_right.UpdateChatList();
    }
    void UpdateBugleMsg() override {
        if (m_right.GetSafeHwnd()) m_right.UpdateBugleMsg();
    }
    void RefreshPropBtn() override {
        if (m_right.GetSafeHwnd()) m_right.RefreshPropBtn();
    }

    // Only tables 1 to 65535 pass, since the view takes an unsigned short: 5 reaches RefreshTable
    // as 5, while 0 or 70000 is dropped.
    void RefreshTable(int table) override {
        if (m_view.GetSafeHwnd() && table > 0 && table <= 0xFFFF) m_view.RefreshTable(static_cast<unsigned short>(table));
    }
    void RecountTables() override {
        if (m_view.GetSafeHwnd()) m_view.RecaluTableNumber();
    }
    void DrawFindUser(NetCore2::GS_UserData* user) override {
        if (m_view.GetSafeHwnd() && user) m_view.DrawFindUser(user);
    }
    // Read from the view's configuration even when the view has no window; each flag is passed
    // back as an int.
    void GetPrivateChatRefusals(int& refuseAll, int& hideEnemies) override {
        refuseAll = static_cast<int>(m_view.GetConfigParam()->dwRefusePrivateChat);
        hideEnemies = static_cast<int>(m_view.GetConfigParam()->dwHideEnemyChat);
    }

    void OpenPrivateChat(NetCore2::GS_UserData* user) override { m_private.OnMyPrivateChat(user); }
    void PrivateChatArrived() override { m_private.SomeOnePrivateChat(); }
    void SetPrivateChatRefusals(int refuseAll, int hideEnemies) override {
        m_private.SetRefuseAll(refuseAll);
        m_private.SetRefuseEnemies(hideEnemies);
    }

    // Walks creator, frame, session and main server; if any link is missing the props are left as
    // they were. The list is read only between LockProps and UnlockProps, each record going
    // through ConvertPropRecord.
    void CopyPropNames(PropCore::CPropManager& props) override {
        WndHallFrame* frame = m_creator ? m_creator->GetParam().pHallFrame : nullptr;
        HallSession* session = frame ? frame->GetSession() : nullptr;
        NetCore2::MainServerClient* ms = session ? session->GetMainServer() : nullptr;
        if (!ms) return;
        ms->GetListService().LockProps();
        NetCore2::PropInfoZList& list = ms->GetPropInfoList();
        for (int i = 0; i < list.GetCount(); ++i) ConvertPropRecord(props, list[i]);
        ms->GetListService().UnlockProps();
    }

    HWND GetGameFrameWindow() override {
        WndGameFrame* frame = m_creator ? m_creator->GetWndGameFrame() : nullptr;
        return frame && frame->GetSafeHwnd() ? frame->GetSafeHwnd() : nullptr;
    }
    // Reuses the creator's game frame or asks it for a new one, creates the window only when it
    // has none, then shows it maximised and on top. False with no creator, no frame object or a
    // failed Create.
    bool OpenGameFrame(const char* title, DWORD theme) override {
        if (!m_creator) return false;
        WndGameFrame* frame = m_creator->GetWndGameFrame();
        if (!frame) frame = m_creator->CreateWndGameFrame();
        if (!frame) return false;
        if (!frame->GetSafeHwnd() && !frame->Create(title, CRect(0, 0, 0, 0), nullptr, 0, theme)) return false;
        frame->ShowWindow(SW_SHOWMAXIMIZED);
        ::BringWindowToTop(frame->GetSafeHwnd());
        return true;
    }
    void ExitGameFrame() override {
        WndGameFrame* frame = m_creator ? m_creator->GetWndGameFrame() : nullptr;
        if (frame && frame->GetSafeHwnd()) frame->ExitWindow();
    }

    void ShowInfomation(const char* text) override {
        if (m_creator) m_creator->ShowInfomation(text);
    }
    // The box lives on this stack frame; m_box points to it only while DoModal runs, so EndBox can
    // close it from another handler during the modal loop and finds null once the box is gone. The
    // result is DoModal's, e.g. 2 after EndBox.
    int ShowBox(const char* text, const char* caption, int seconds, bool twoButtons) override {
        CWnd* owner = m_room ? m_room->GetParent() : nullptr;
        COD::CODBBMsg box(text, caption, seconds, twoButtons ? COD::BBMSG_BTN_OKCANCEL : COD::BBMSG_BTN_OK,
                          COD::BBMSG_DEFAULT_OK, GetHallConfig()->dwThemeColor, owner);
        m_box = &box;
        const int answer = static_cast<int>(box.DoModal());
        m_box = nullptr;
        return answer;
    }
    // Ends the box shown by ShowBox with 2, which ShowBox then returns; does nothing when no box
    // is open.
    void EndBox() override {
        if (m_box && m_box->GetSafeHwnd()) m_box->EndDialog(2);
    }
    // The password is written only when the dialog ends with IDOK; otherwise it is left as it was
    // and false is returned.
    bool AskTablePassword(platform::SecretText& password) override {
        DlgComeInRoomPsw dialog(m_room, GetHallConfig()->dwThemeColor);
        if (dialog.DoModal() != IDOK) return false;
        password = dialog.GetRoomPassword();
        return true;
    }
    // Nothing happens without text, a room or an opened clipboard; once opened, the clipboard is
    // closed on every path below.
    void CopyToClipboard(const char* text) override {
        if (!text || !m_room || !::OpenClipboard(m_room->GetSafeHwnd())) return;
        ::EmptyClipboard();
        // Sized from the name and always terminated.
        const size_t n = strnlen(text, 255);
        // At most 255 bytes are taken, plus one for the terminator: a 300-character text gives a
        // 256-byte block holding its first 255.
        if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, n + 1)) {
            if (char* p = static_cast<char*>(::GlobalLock(block))) {
                std::memcpy(p, text, n);
                p[n] = 0;
                ::GlobalUnlock(block);
                ::SetClipboardData(CF_TEXT, block);
            }
        }
        ::CloseClipboard();
    }

    // Each Open method here deletes its previous dialog before building the new one, so one of
    // each kind exists at a time; when ShowModeless fails the pointer is cleared again. firstPage
    // passes 1, otherwise 0.
    void OpenStrongBox(bool firstPage) override {
        m_strongBox.reset();
        m_strongBox.reset(new DlgStrongBox(Client(), firstPage ? 1 : 0, m_room, GetHallConfig()->dwThemeColor));
        if (!ShowModeless(*m_strongBox)) m_strongBox.reset();
    }
    void OpenWallet() override {
        m_wallet.reset();
        m_wallet.reset(new DlgWallet(Client(), m_room, GetHallConfig()->dwThemeColor));
        if (!ShowModeless(*m_wallet)) m_wallet.reset();
    }
    void BankDialogsToPage(bool wallet, bool firstPage) override {
        // Each call only acts while its dialog waits for the answer.
        if (wallet) {
            if (m_wallet) m_wallet->BackToNormal();
        } else if (m_strongBox) {
            if (firstPage)
                m_strongBox->BackToFirst();
            else
                m_strongBox->BackToNormal();
        }
    }
    // Codes 0 and above 65535 are ignored, since the dialog takes a 16-bit code.
    void OpenPropSale(uint32 code, uint32 flag, uint32 value) override {
        if (code == 0 || code > 0xFFFF) return;
        m_sale.reset();
        m_sale.reset(new DlgPropSale(Client(), static_cast<uint16>(code), static_cast<int>(flag), value, m_room,
                                     GetHallConfig()->dwThemeColor));
        if (!ShowModeless(*m_sale)) m_sale.reset();
    }
    void OpenPropExchange(uint16 prop, uint32 amount) override {
        m_exchange.reset();
        m_exchange.reset(new DlgPropExchange(Client(), prop, amount, m_room, GetHallConfig()->dwThemeColor));
        if (!ShowModeless(*m_exchange)) m_exchange.reset();
    }
    void OpenReCharge() override {
        m_recharge.reset();
        // The room receives the dialog's check and pay requests.
        m_recharge.reset(new DlgReCharge(0, m_room, GetHallConfig()->dwThemeColor));
        if (!ShowModeless(*m_recharge)) m_recharge.reset();
    }
    bool ReadReCharge(std::string& userId, int32& grade, std::string& card) override {
        // The object outlives its window: pay ends the dialog before the room reads it.
        if (!m_recharge) return false;
        userId = m_recharge->GetUserID();
        grade = m_recharge->GetVipGrade();
        card = m_recharge->GetCardID();
        return true;
    }
    // 2 deletes the dialog; 1 passes the prop client's last card-check result to the dialog while
    // its window still exists; any other value does nothing.
    void ReChargeChecked(int result) override {
        if (!m_recharge) return;
        if (result == 2) {
            m_recharge.reset();
            return;
        }
        NetCore2::GameServerClient* client = Client();
        PropCore::CPropClient* prop = client ? client->GetPropClientLP() : nullptr;
        if (result == 1 && prop && m_recharge->GetSafeHwnd()) m_recharge->ConfirmResult(prop->GetLastEpayCheckCardResultLP());
    }
    // Built once, parented to the active window or, when none is active, to the room; later calls
    // only show the existing window. A failed Create drops the object.
    void OpenQueue() override {
        if (!m_queue) {
            CWnd* parent = CWnd::FromHandle(::GetActiveWindow());
            m_queue.reset(new DlgQuene(m_creator, parent ? parent : m_room, GetHallConfig()->dwThemeColor));
            if (!m_queue->Create(parent ? parent : m_room)) {
                m_queue.reset();
                return;
            }
        }
        m_queue->ShowWindow(SW_SHOW);
    }
    void CloseQueue() override {
        if (m_queue && m_queue->GetSafeHwnd()) m_queue->DestroyWindow();
        m_queue.reset();
    }
    // True for a queue that is hidden as well as shown; QueueVisible is the one that checks the
    // window.
    bool HasQueue() override { return m_queue != nullptr; }
    bool QueueVisible() override { return m_queue && m_queue->GetSafeHwnd() && m_queue->IsWindowVisible(); }
    void RefreshQueue() override {
        if (m_queue) m_queue->RefreshQueneInfo();
    }

    // Three slots, 0 to 2; an earlier dialog in the slot is destroyed before it is replaced.
    // Nothing happens for any other slot, without a room or with an empty address.
    void OpenWeb(int which, const char* caption, int width, int height, const std::string& url) override {
        if (which < 0 || which > 2 || !m_room || url.empty()) return;
        auto& web = m_web[which];
        if (web && web->GetSafeHwnd()) web->DestroyWindow();
        web.reset(new DlgWebInside(caption, m_room, CRect(0, 0, width, height), GetHallConfig()->dwThemeColor));
        if (!web->Create(m_room)) {
            web.reset();
            return;
        }
        web->Navigate(url.c_str());
        web->ShowWindow(SW_SHOW);
    }

private:
    // Null when there is no creator; the dialogs receive it as is.
    NetCore2::GameServerClient* Client() const { return m_creator ? m_creator->GetGameServerClient() : nullptr; }
    // Creates a room dialog modeless over the active window and shows it.
    bool ShowModeless(roomservice::RoomServiceDialog& dialog) {
        // The dialog is parented to the active window, or to the room when no window is active.
        CWnd* active = CWnd::FromHandle(::GetActiveWindow());
        CWnd* parent = active ? active : m_room;
        // The kit's resources are registered before Create, which builds the dialog from the kit's
        // empty pop-up template.
        COD::RegisterKitResources();
        if (!dialog.Create(COD::kTemplateEmptyPopup, parent)) return false;
        dialog.ShowWindow(SW_SHOW);
        return true;
    }

    GameCreator* m_creator;
    // Null until CreatePanes; dialogs and the clipboard use it as parent or owner.
    WndGameHall* m_room = nullptr;
    WndHallRightFrame m_right;
    WndGameHallView m_view;
    std::unique_ptr<DlgQuene> m_queue;
    std::unique_ptr<DlgStrongBox> m_strongBox;
    std::unique_ptr<DlgWallet> m_wallet;
    std::unique_ptr<DlgPropSale> m_sale;
    std::unique_ptr<DlgPropExchange> m_exchange;
    std::unique_ptr<DlgReCharge> m_recharge;
    PrivateChatList m_private;
    // Non-null only while ShowBox's modal loop runs.
    COD::CODBBMsg* m_box = nullptr;
    // One slot per value of OpenWeb's which.
    std::unique_ptr<DlgWebInside> m_web[3];
};

}  // namespace

// The caller owns the returned parts.
std::unique_ptr<RoomParts> MakeRoomPartsDefaults(GameCreator* creator) {
    return std::unique_ptr<RoomParts>(new RoomPartsDefaults(creator));
}

namespace {

class LobbyRoomPartsMaker final : public RoomPartsMaker {
public:
    std::unique_ptr<RoomParts> MakeDefaults(GameCreator* creator) override { return MakeRoomPartsDefaults(creator); }
};

// A namespace-scope object, so the pointer handed down below stays valid for the whole run.
LobbyRoomPartsMaker g_partsMaker;

// Static initialisation hands the maker down: every program that links the
// lobby has it before its first room, with no start-up call to forget.
const bool g_handedDown = (HandDownRoomPartsMaker(&g_partsMaker), true);

}  // namespace
